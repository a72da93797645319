#!/bin/bash
# The Windows DLL's editor scaled, in our Windows host under wine with a window manager (openbox), in the
# state of the editor's golden images (a bank file): --scale 150 and the scale request hosts on scaled
# screens send (--host-scale) open it at that size, and a click at scaled coordinates reaches the user
# scale page; a right click on the title opens the scale menu, whose choice resizes the host's window
# (audioMasterSizeWindow), moves no host parameter and is saved with the bank, which opens the editor at
# it again. Each window against the golden image of its scale.
# usage: scale-wine.sh HOST PLUGIN BANK COMPARE GOLDEN-DIR WORKDIR     (exit 77: skipped)
#        HOST and PLUGIN are the Windows builds; wine runs in the caller's WINEPREFIX.
set -u
runner=("$(dirname "$0")/../support/under-window-manager.sh" wine)
host=$1 plugin=$2 bank=$3 compare=$4 golden=$5 work=$6
for tool in Xvfb openbox wine; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$(dirname "$0")/../support/x-server.sh"
# Room for the editor at 200 %.
X_SERVER_SCREEN=1280x1200x24 start_x_server "$work"
# A wine server left by an earlier run keeps that run's display and its screen's size.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

status=0
run() { # NAME HOST-ARGS...: runs the host, its output in $work/NAME.log
  local name=$1
  shift
  rm -f "$work/$name.bmp"
  if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "${runner[@]}" "$host" "$plugin" --editor --idle 400 "$@" \
      >"$work/$name.out" 2>&1; then
    echo "FAIL: the host failed ($name)"; tr -d '\r' <"$work/$name.out"; exit 1
  fi
  tr -d '\r' <"$work/$name.out" >"$work/$name.log"
}
expect() { # NAME LINE
  grep -qx "$2" "$work/$1.log" || { echo "FAIL: $1: no line \"$2\""; cat "$work/$1.log"; status=1; }
}
looks() { # NAME GOLDEN
  "$compare" "$work/$1.bmp" "$golden/$2" || { echo "FAIL: $1 differs from $2 (see $work/$1.bmp)"; status=1; }
}
rm -f "$work/chosen.fxb"

# The user page tab at 150 %.
run given --load-state "$bank" --scale 150 --click 374,28 --screenshot "$work/given.bmp"
expect given "editor: 846 x 834"
looks given editor-userscale-150.png
# At 200 % as a host on a scaled screen asks, the tab at 200 %.
run host --load-state "$bank" --host-scale 200 --click 498,38 --screenshot "$work/host.bmp"
expect host "editor: 1128 x 1112"
looks host editor-userscale-200.png
# The title's menu: a right click on the title, then its third entry, "200 %".
run chosen --load-state "$bank" --pointer --automation --right-click 400,18 --click 400,63 \
  --save-bank "$work/chosen.fxb"
expect chosen "editor: 564 x 556"
expect chosen "window resized to 1128 x 1112"
if grep -q '^automate ' "$work/chosen.log"; then echo "FAIL: the choice moved a host parameter"; status=1; fi
run restored --load-state "$work/chosen.fxb" --click 498,38 --screenshot "$work/restored.bmp"
expect restored "editor: 1128 x 1112"
looks restored editor-userscale-200.png
[ $status -eq 0 ] && echo "PASS"
exit $status
