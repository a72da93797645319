#!/bin/bash
# The editor's scale in real windows of our host under a window manager (openbox): --scale opens it at
# that size; the scale is kept with a saved bank and the bank opens the editor at it again; a click at
# scaled coordinates reaches the control of the unscaled click; a right click on the title opens the
# scale menu, whose choice resizes the host's window (audioMasterSizeWindow) and is saved with the bank.
# usage: scale-window.sh HOST PLUGIN WORKDIR     (exit 77: skipped)
set -u
runner=("$(dirname "$0")/../support/under-window-manager.sh")
host=$1 plugin=$2 work=$3
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$(dirname "$0")/../support/x-server.sh"
# Room for the editor at 200 %.
X_SERVER_SCREEN=1280x1200x24 start_x_server "$work"
display=$DISPLAY_NUMBER

run() { # NAME HOST-ARGS...: runs the host, its output in $work/NAME.log
  local name=$1
  shift
  if ! DISPLAY=:$display timeout 120 "${runner[@]}" "$host" "$plugin" --editor --idle 400 "$@" \
      >"$work/$name.log" 2>&1; then
    echo "FAIL: the host failed ($name)"; cat "$work/$name.log"; exit 1
  fi
  cat "$work/$name.log"
}
expect() { # NAME LINE
  grep -qx "$2" "$work/$1.log" || { echo "FAIL: $1: no line \"$2\""; exit 1; }
}
rm -f "$work"/*.fxb

run given --scale 150 --save-bank "$work/given.fxb"
expect given "editor: 846 x 834"
run reopened --load-state "$work/given.fxb"
expect reopened "editor: 846 x 834"
# Preset 2's button at 200 %.
run clicked --scale 200 --automation --click 618,118
expect clicked "editor: 1128 x 1112"
expect clicked 'automate 0 "preset" 0.500000'
# The title's menu: a right click on the title, then its third entry, "200 %".
run chosen --pointer --automation --right-click 400,18 --click 400,63 --save-bank "$work/chosen.fxb"
expect chosen "editor: 564 x 556"
expect chosen "window resized to 1128 x 1112"
if grep -q '^automate ' "$work/chosen.log"; then echo "FAIL: the choice moved a host parameter"; exit 1; fi
run restored --load-state "$work/chosen.fxb"
expect restored "editor: 1128 x 1112"
echo "PASS"
