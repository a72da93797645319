#!/bin/bash
# The VST3 view or the CLAP GUI in a window of our test host, under a virtual X server of its own,
# compared with the golden image (none when its name is "-"); with a hotkey, the key must recall its
# preset on screen; with --expect LINE (as many as given), the host's output must hold that line (an
# edit the host received).
# usage: editor-window.sh SHOT FORMAT PLUGIN COMPARE GOLDEN WORKDIR [--expect LINE] [SHOT OPTIONS]
#        (exit 77: skipped)
set -u
shot_tool=$1 format=$2 plugin=$3 compare=$4 golden=$5 work=$6
shift 6
expect=()
while [ "${1:-}" = --expect ]; do
  expect+=("$2")
  shift 2
done
source "$(dirname "$0")/../support/x-server.sh"
# Room for the editor at 200 %.
X_SERVER_SCREEN=1280x1200x24 start_x_server "$work"
shot="$work/$format.png"
rm -f "$shot"
if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$shot_tool" "$format" "$plugin" "$shot" "$@" >"$work/shot.log" 2>&1; then
  echo "FAIL: the host failed"; cat "$work/shot.log"; exit 1
fi
cat "$work/shot.log"
for line in "${expect[@]}"; do
  grep -qx "$line" "$work/shot.log" || { echo "FAIL: the host received no \"$line\""; exit 1; }
done
# A golden image named "-": the run's output is what is checked.
if [ "$(basename "$golden")" != - ]; then
  "$compare" "$shot" "$golden" || { echo "FAIL: the window differs from $golden (see $shot)"; exit 1; }
fi
echo "PASS"
