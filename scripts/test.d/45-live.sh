#!/usr/bin/env bash
# tolvane-live on JACK: a singer's run (--connect on a dummy-backend server of this stage's own, ended by
# SIGTERM, the state saved), then the live tests, each on a server of its own, one at a time.
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS="${JOBS:-$(nproc)}"
command -v jackd >/dev/null || { echo "jackd is not installed (scripts/packages.d/live.txt): live stage skipped"; exit 0; }
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target tolvane-live live_tests live_alloc_tests
[ -x build/dev/bin/tolvane-live ] || { echo "tolvane-live was not built (no libjack?)"; exit 1; }

work=$(mktemp -d)
server="tolvane-stage-$$"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
live_pid=
cleanup() {
    [ -n "$live_pid" ] && kill "$live_pid" 2>/dev/null || true
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do JACK_DEFAULT_SERVER=$server jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done

JACK_DEFAULT_SERVER=$server XDG_CONFIG_HOME="$work/config" build/dev/bin/tolvane-live --no-editor --connect \
    --set "h1=on" --set "h1 scale=High 3rd|Modal 1" >"$work/live.log" 2>&1 &
live_pid=$!
for _ in $(seq 100); do grep -q "first period" "$work/live.log" && break; sleep 0.1; done
JACK_DEFAULT_SERVER=$server jack_lsp -c >"$work/ports.txt" 2>/dev/null
kill -TERM "$live_pid"
status=0
wait "$live_pid" || status=$?
live_pid=
cat "$work/live.log"
[ "$status" -eq 0 ] || { echo "FAIL: tolvane-live exited with $status"; exit 1; }
grep -A2 '^system:capture_1$' "$work/ports.txt" | grep -q 'tolvane:in_2' || { echo "FAIL: --connect did not connect the inputs"; exit 1; }
grep -A1 '^system:playback_2$' "$work/ports.txt" | grep -q 'tolvane:out_2' || { echo "FAIL: --connect did not connect the outputs"; exit 1; }
[ -s "$work/config/tolvane/live.fxb" ] || { echo "FAIL: no state saved at SIGTERM"; exit 1; }
echo "PASS: a singer's run"
cleanup
trap - EXIT

ctest --test-dir build/dev -L '^live$' -j "$JOBS" --output-on-failure --no-tests=error
