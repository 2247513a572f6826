#!/usr/bin/env bash
# The program's start-up and footprint, measured on a private X server and session bus with a
# local Discord IPC peer in a temporary runtime folder:
#   1. launch -> first SET_ACTIVITY at the Discord peer, the median of 5 runs (goal: 800 ms;
#      the engine's first pass comes after its first 500 ms tick), and the CPU time spent by
#      then: by the program's own process, and by it with its web-view processes;
#   2. 60 s after a start with "--minimized": the RSS, PSS and CPU time so far of the program
#      and of each of its web-view processes (goal: total PSS under 200 MB).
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

# A Discord IPC peer: answers the handshake with READY and every command with its nonce. When
# the first SET_ACTIVITY arrives it writes the wall-clock time (ns), the CPU time (ms) the
# sending process has used, and the CPU time of that process and every process below it.
cat >"$work/discord.py" <<'PY'
import json, os, socket, struct, sys, threading, time
path, report = sys.argv[1], sys.argv[2]
tick_ms = 1000 / os.sysconf("SC_CLK_TCK")
def stat_of(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return int(fields[1]), (int(fields[11]) + int(fields[12])) * tick_ms  # ppid, utime + stime
def cpu_ms(root):
    processes = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                processes[int(entry)] = stat_of(entry)
            except (OSError, IndexError, ValueError):
                pass
    def under_root(pid):
        while pid > 1:
            if pid == root:
                return True
            pid = processes.get(pid, (0, 0))[0]
        return False
    own = processes.get(root, (0, 0))[1]
    total = sum(cpu for pid, (_, cpu) in processes.items() if under_root(pid))
    return own, total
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
    sender = struct.unpack("3i", connection.getsockopt(
        socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))[0]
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
                            arrived = time.time_ns()
                            own, total = cpu_ms(sender)
                            with open(report + ".tmp", "w") as out:
                                out.write(f"{arrived} {own:.0f} {total:.0f}\n")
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
own_cpu=()
all_cpu=()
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
    read -r arrived own total <"$run/first"
    elapsed=$(((arrived - started) / 1000000))
    echo "run $index: ${elapsed} ms; CPU by then: ${own} ms in the program, ${total} ms with" \
        "its web-view processes"
    times+=("$elapsed")
    own_cpu+=("$own")
    all_cpu+=("$total")
    stop_pid "$program_pid"
    stop_pid "$peer"
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
echo "median: $(median "${times[@]}") ms (goal: 800 ms); CPU by then: $(median "${own_cpu[@]}")" \
    "ms in the program, $(median "${all_cpu[@]}") ms with its web-view processes"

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
total=0
tick_ms=$((1000 / $(getconf CLK_TCK)))
echo "process                          RSS (kB)  PSS (kB)  CPU so far (ms)"
for pid in $(tree "$program_pid"); do
    rss=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    name=$(tr -d '\0' <"/proc/$pid/comm")
    # utime and stime: the 14th and 15th fields, the 12th and 13th after the name's ")".
    cpu=$(sed 's/.*) //' "/proc/$pid/stat" | awk -v tick="$tick_ms" '{print ($12 + $13) * tick}')
    printf '%-32s %8s  %8s  %8s\n' "$pid $name" "$rss" "$pss" "$cpu"
    total=$((total + pss))
done
echo "total PSS: $((total / 1024)) MB (goal: under 200 MB)"
stop_pid "$program_pid"
stop_pid "$peer"
