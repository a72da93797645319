#!/bin/bash
# The plug-in's editor in a real window of our host, under a virtual X server: a click on the
# preset 2 button must reach the host as automation of "preset", and the window's pixels must
# match the headless rendering of the same state.
# usage: real-window.sh [--wm] [--wine] HOST PLUGIN COMPARE GOLDEN WORKDIR     (exit 77: skipped)
# With --wm the host runs under a window manager (openbox), as on a desktop. With --wine, HOST and
# PLUGIN are the Windows builds, run by wine in the caller's WINEPREFIX.
set -u
runner=()
tools=(Xvfb)
if [ "${1:-}" = --wm ]; then
  runner=("$(dirname "$0")/../support/under-window-manager.sh")
  tools+=(openbox)
  shift
fi
wine=false
if [ "${1:-}" = --wine ]; then
  runner+=(wine)
  tools+=(wine)
  wine=true
  shift
fi
host=$1 plugin=$2 compare=$3 golden=$4 work=$5
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$(dirname "$0")/../support/x-server.sh"
start_x_server "$work"
display=$DISPLAY_NUMBER

# A Windows host writes BMP screenshots, ours on Linux PNG; the comparer reads both.
shot="$work/editor-preset2.window.$($wine && echo bmp || echo png)"
rm -f "$shot"
if ! DISPLAY=:$display timeout 120 "${runner[@]}" "$host" "$plugin" --editor --click 309,59 --screenshot "$shot" \
    --automation --idle 300 >"$work/host.log" 2>&1; then
  echo "FAIL: the host failed"; cat "$work/host.log"; exit 1
fi
tr -d '\r' <"$work/host.log"
tr -d '\r' <"$work/host.log" | grep -q '^automate 0 "preset" 0.500000$' || { echo "FAIL: no automation of preset 2"; exit 1; }
"$compare" "$shot" "$golden" || { echo "FAIL: the window differs from $golden (see $shot)"; exit 1; }
echo "PASS"
