#!/bin/bash
# The editor loops of the two-thread host in real windows: a virtual X server with a window manager,
# both started here and stopped by their process ids.
# usage: real-windows.sh THREADS_TESTS WORKDIR     (exit 77: skipped)
set -u
tests=$1 work=$2
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$work"
rm -f "$work/display"
# Xvfb picks a free display itself and writes its number to fd 3: no race with other tests.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
wm=
trap '[ -n "$wm" ] && kill $wm 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 200); do [ -s "$work/display" ] && break; kill -0 $xvfb 2>/dev/null || break; sleep 0.05; done
display=$(tr -dc 0-9 <"$work/display" 2>/dev/null)
[ -n "$display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
DISPLAY=:$display openbox --sm-disable --config-file /dev/null >"$work/openbox.log" 2>&1 &
wm=$!
sleep 0.3
DISPLAY=:$display TOLVANE_THREADS_REAL_WINDOW=1 timeout 300 "$tests" --gtest_filter='EditorAgainstAudio.*'
