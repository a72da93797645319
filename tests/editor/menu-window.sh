#!/bin/bash
# The editor's scale menu in a real window of our host under a window manager (openbox), clicked with
# the real pointer: choosing an entry that lies over the first harmony's solo button sets the scale and
# nothing else, and a click outside the open menu, on the second harmony's switch, only closes it. Each
# window must match the host's own rendering of the state the click should leave (set by --set).
# usage: menu-window.sh [--wine] HOST PLUGIN COMPARE WORKDIR     (exit 77: skipped)
# With --wine, HOST and PLUGIN are the Windows builds, run by wine in the caller's WINEPREFIX.
set -u
runner=("$(dirname "$0")/../support/under-window-manager.sh")
tools=(Xvfb openbox)
ext=png
if [ "${1:-}" = --wine ]; then
  runner+=(wine)
  tools+=(wine)
  ext=bmp
  shift
fi
host=$1 plugin=$2 compare=$3 work=$4
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$(dirname "$0")/../support/x-server.sh"
start_x_server "$work"
display=$DISPLAY_NUMBER

run() { # NAME HOST-ARGS...: runs the host, its output in $work/NAME.log
  local name=$1
  shift
  rm -f "$work/$name.$ext"
  if ! DISPLAY=:$display timeout 120 "${runner[@]}" "$host" "$plugin" --editor --idle 400 --screenshot "$work/$name.$ext" \
      "$@" >"$work/$name.log" 2>&1; then
    echo "FAIL: the host failed ($name)"; tr -d '\r' <"$work/$name.log"; exit 1
  fi
}
status=0
check() { # NAME EXPECTED-AUTOMATION REFERENCE
  local name=$1 expected=$2 reference=$3 got
  got=$(tr -d '\r' <"$work/$name.log" | grep '^automate ' || true)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $name: automation \"$got\", expected \"$expected\""; status=1
  fi
  "$compare" "$work/$name.$ext" "$work/$reference.$ext" || { echo "FAIL: $name differs from $reference"; status=1; }
}

# The scale menu of the first harmony opens below its face; its third entry, "Low Octave", lies over the
# first harmony's solo button, and the second harmony's on switch lies outside the list.
run plain
run low-octave --set "h1 scale=Low Octave"
run chosen --pointer --automation --click 80,251 --click 40,286
run dismissed --pointer --automation --click 80,251 --click 174,338
check chosen 'automate 17 "h1 scale" 0.055556' low-octave
check dismissed '' plain
[ $status -eq 0 ] && echo "PASS"
exit $status
