# Sourced by the Wine test scripts: boot_wine_prefix <log> builds the prefix in $WINEPREFIX.
#
# The first start of a prefix builds it (the slow part). Bounded, so a Wine that hangs while
# setting up fails the run instead of holding it. On a loaded machine Wine now and then comes up
# without its own programs in a new prefix ("Application could not be started" for wineboot
# itself); that prefix is ended and emptied, and built once more before the run gives up.
boot_wine_prefix() {
    local log=$1 attempt
    for attempt in 1 2; do
        if timeout 600 wine wineboot -i >"$log" 2>&1; then
            return 0
        fi
        cat "$log" >&2
        echo "wineboot failed (attempt $attempt)" >&2
        # Only this prefix's wineserver: WINEPREFIX is set, so -k reaches no other.
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
        if [ -d "$WINEPREFIX" ]; then find "$WINEPREFIX" -mindepth 1 -delete; fi
    done
    return 1
}
