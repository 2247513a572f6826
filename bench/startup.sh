#!/usr/bin/env bash
# The program's start-up and footprint, measured on a private X server and session bus with a
# local Discord IPC peer in a temporary runtime folder:
#   1. launch -> first SET_ACTIVITY at the Discord peer, the median of 5 runs (goal: 800 ms;
#      the engine's first pass comes after its first 500 ms tick);
#   2. memory 60 s after a start with "--minimized": the back end's own RSS and the PSS of the
#      program with all its web-view processes (goal: total PSS under 200 MB).
# Every process it starts is ended by its pid.
#
# usage: bench/startup.sh [build folder] [seconds before the memory reading]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/linux}"
settle="${2:-60}"
program="$build/src/app/vantorel"

cmake --build "$build" --target vantorel >/dev/null
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# X server on a display it picks itself, and a session bus of our own.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1600x1000x24 >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
display=":$(tr -d '[:space:]' <"$work/display")"
dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S "$work/bus" ]] && break; sleep 0.05; done

# A Discord IPC peer: answers the handshake with READY and every command with its nonce, and
# writes the wall-clock time (ns) at which the first SET_ACTIVITY arrived.
cat >"$work/discord.py" <<'PY'
import json, os, socket, struct, sys, threading, time
path, report = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(8)
lock = threading.Lock()
def frame(connection, opcode, body):
    data = json.dumps(body).encode()
    connection.sendall(struct.pack("<II", opcode, len(data)) + data)
def read_exact(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data
def serve(connection):
    try:
        while True:
            opcode, length = struct.unpack("<II", read_exact(connection, 8))
            body = json.loads(read_exact(connection, length) or b"null")
            if opcode == 0:
                frame(connection, 1, {"cmd": "DISPATCH", "evt": "READY", "data": {"v": 1,
                      "user": {"id": "1", "username": "bench"}}})
            elif opcode == 1:
                if body.get("cmd") == "SET_ACTIVITY":
                    with lock:
                        if not os.path.exists(report):
                            with open(report + ".tmp", "w") as out:
                                out.write(str(time.time_ns()))
                            os.rename(report + ".tmp", report)
                frame(connection, 1, {"cmd": body.get("cmd"), "evt": None,
                      "nonce": body.get("nonce"), "data": body.get("args", {}).get("activity")})
            elif opcode == 3:
                frame(connection, 4, body)
            elif opcode == 2:
                return
    except (EOFError, OSError, ValueError):
        pass
    finally:
        connection.close()
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
PY

# One run's folders: a configuration that shows a custom status, an empty runtime folder.
prepare() {
    local run="$1"
    mkdir -p "$run/config/com.vantorel.app" "$run/runtime" "$run/home"
    chmod 700 "$run/runtime"
    cat >"$run/config/com.vantorel.app/settings.json" <<'JSON'
{
  "mode": "custom",
  "status": "mine-bench",
  "defaultApp": "1234567890123",
  "apps": [{"id": "1234567890123", "name": "Bench"}],
  "statuses": [{"id": "mine-bench", "name": "Bench", "kind": "playing",
                "details": "Measuring the start", "appId": "1234567890123"}],
  "readyVersion": 3
}
JSON
}

start_program() {
    local run="$1"
    shift
    env DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" \
        XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime" HOME="$run/home" \
        GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory GTK_USE_PORTAL=0 \
        "$program" "$@" >"$run/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}

stop_pid() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

echo "== Launch -> first SET_ACTIVITY (5 runs)"
times=()
for index in 1 2 3 4 5; do
    run="$work/run$index"
    prepare "$run"
    python3 "$work/discord.py" "$run/runtime/discord-ipc-0" "$run/first" &
    peer=$!
    pids+=("$peer")
    for _ in $(seq 100); do [[ -S "$run/runtime/discord-ipc-0" ]] && break; sleep 0.02; done
    started=$(date +%s%N)
    start_program "$run"
    for _ in $(seq 500); do [[ -s "$run/first" ]] && break; sleep 0.02; done
    if [[ ! -s "$run/first" ]]; then
        echo "run $index: no SET_ACTIVITY within 10 s" >&2
        cat "$run/program.log" >&2
        exit 1
    fi
    elapsed=$((($(cat "$run/first") - started) / 1000000))
    echo "run $index: ${elapsed} ms"
    times+=("$elapsed")
    stop_pid "$program_pid"
    stop_pid "$peer"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
echo "median: ${median} ms (goal: 800 ms)"

echo "== Memory ${settle} s after a start with --minimized"
run="$work/memory"
prepare "$run"
python3 "$work/discord.py" "$run/runtime/discord-ipc-0" "$run/first" &
peer=$!
pids+=("$peer")
start_program "$run" --minimized
sleep "$settle"

# The program and every process below it (the web view's processes).
tree() {
    local parent="$1"
    echo "$parent"
    for child in $(ps -o pid= --ppid "$parent"); do tree "$child"; done
}
rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$program_pid/status")
total=0
echo "process                          PSS (kB)"
for pid in $(tree "$program_pid"); do
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    name=$(tr -d '\0' <"/proc/$pid/comm")
    printf '%-32s %8s\n' "$pid $name" "$pss"
    total=$((total + pss))
done
echo "back end RSS: $((rss / 1024)) MB"
echo "total PSS: $((total / 1024)) MB (goal: under 200 MB)"
stop_pid "$program_pid"
stop_pid "$peer"
