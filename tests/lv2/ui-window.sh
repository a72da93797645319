#!/bin/bash
# The LV2 UI in a window of our LV2 host under a virtual X server with a window manager (openbox): a click
# on the preset 2 button must reach the plug-in (the host's "preset" port is written and the plug-in
# reports preset 2 current), and the window's pixels must match the golden image of that state.
# usage: ui-window.sh UIHOST BUNDLE COMPARE GOLDEN WORKDIR     (exit 77: skipped)
set -u
uihost=$1 bundle=$2 compare=$3 golden=$4 work=$5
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
DISPLAY=:$display openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do DISPLAY=:$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done

shot="$work/lv2-ui-preset2.png"
rm -f "$shot"
if ! DISPLAY=:$display timeout 120 "$uihost" "$bundle" --idle 400 --click 309,59 --screenshot "$shot" >"$work/host.log" 2>&1; then
  echo "FAIL: the host failed"; cat "$work/host.log"; exit 1
fi
cat "$work/host.log"
grep -q '^port preset 1$' "$work/host.log" || { echo "FAIL: the UI did not write the preset port"; exit 1; }
grep -q '^current preset 2$' "$work/host.log" || { echo "FAIL: the plug-in did not recall preset 2"; exit 1; }
"$compare" "$shot" "$golden" || { echo "FAIL: the window differs from $golden (see $shot)"; exit 1; }
echo "PASS"
