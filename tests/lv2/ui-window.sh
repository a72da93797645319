#!/bin/bash
# The LV2 UI in a window of our LV2 host under a virtual X server with a window manager (openbox): a click
# on the preset 2 button must reach the plug-in (the host's "preset" port is written and the plug-in
# reports preset 2 current), and the window's pixels must match the golden image of that state; the same
# with the preset hotkey "2" typed into the window; the link switch, which the plug-in takes as a command
# of its own; both pages in the golden images' state, at the host's scales and at a scale chosen in the
# editor's title menu.
# usage: ui-window.sh UIHOST BUNDLE COMPARE GOLDEN WORKDIR     (exit 77: skipped)
set -u
uihost=$1 bundle=$2 compare=$3 golden=$4 work=$5
source "$(dirname "$0")/../support/x-server.sh"
# Room for the editor at 200 %.
X_SERVER_SCREEN=1280x1200x24 start_x_server "$work" openbox

shot="$work/lv2-ui-preset2.png"
rm -f "$shot"
if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" --idle 400 --click 309,59 --screenshot "$shot" \
    >"$work/host.log" 2>&1; then
  echo "FAIL: the host failed"; cat "$work/host.log"; exit 1
fi
cat "$work/host.log"
grep -q '^port preset 1$' "$work/host.log" || { echo "FAIL: the UI did not write the preset port"; exit 1; }
grep -q '^current preset 2$' "$work/host.log" || { echo "FAIL: the plug-in did not recall preset 2"; exit 1; }
"$compare" "$shot" "$golden" || { echo "FAIL: the window differs from $golden (see $shot)"; exit 1; }

# The preset hotkeys ("1 - 2 - 3 - 4" by default) while the window has the focus: the same state.
shot="$work/lv2-ui-hotkey2.png"
rm -f "$shot"
if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" --idle 400 --key 2 --screenshot "$shot" \
    >"$work/hotkey.log" 2>&1; then
  echo "FAIL: the host failed"; cat "$work/hotkey.log"; exit 1
fi
cat "$work/hotkey.log"
grep -q '^current preset 2$' "$work/hotkey.log" || { echo "FAIL: the hotkey did not recall preset 2"; exit 1; }
"$compare" "$shot" "$golden" || { echo "FAIL: the window differs from $golden (see $shot)"; exit 1; }

# The link switch is no host parameter: the UI sends it as a command of its own, and the plug-in turns
# link on in every preset.
if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" --idle 400 --click 354,77 >"$work/link.log" 2>&1; then
  echo "FAIL: the host failed"; cat "$work/link.log"; exit 1
fi
cat "$work/link.log"
grep -q '^global link 1$' "$work/link.log" || { echo "FAIL: the plug-in did not turn link on"; exit 1; }

# Both pages in the state of the editor's golden images, the meter lit by the input's level.
for page in main userscale; do
  shot="$work/lv2-ui-$page.png"
  rm -f "$shot"
  click=()
  [ "$page" = userscale ] && click=(--click 249,19)
  if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" --golden --level 0.7 --idle 400 "${click[@]}" \
      --screenshot "$shot" >"$work/$page.log" 2>&1; then
    echo "FAIL: the host failed"; cat "$work/$page.log"; exit 1
  fi
  "$compare" "$shot" "$(dirname "$golden")/editor-$page.png" ||
    { echo "FAIL: the $page page differs from its golden image (see $shot)"; exit 1; }
done

# The host's ui:scaleFactor: 2 and 1.5 give the editor at 200 and 150 % (the user page reached by a click
# at its scaled place), sized through ui:resize.
for run in "2.0 main 200" "1.5 userscale 150 374,28"; do
  read -r factor page percent at <<<"$run"
  shot="$work/lv2-ui-$page-$percent.png"
  rm -f "$shot"
  click=()
  [ -n "${at:-}" ] && click=(--click "$at")
  if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" --golden --level 0.7 --scale "$factor" --idle 400 \
      "${click[@]}" --screenshot "$shot" >"$work/$page-$percent.log" 2>&1; then
    echo "FAIL: the host failed"; cat "$work/$page-$percent.log"; exit 1
  fi
  grep -q "^resize: " "$work/$page-$percent.log" || { echo "FAIL: the UI asked for no size"; exit 1; }
  "$compare" "$shot" "$(dirname "$golden")/editor-$page-$percent.png" ||
    { echo "FAIL: the $page page at $percent % differs from its golden image (see $shot)"; exit 1; }
done
# The editor's own scale menu, with the real pointer: a right click on the title area, then its third entry,
# "200 %". The UI resizes through ui:resize and shows the golden images' state at 200 %; the plug-in keeps
# the choice in its saved state, and that state opens the UI at 200 % again.
for run in chosen restored; do
  args=(--golden --right-click 400,18 --click 400,63)
  [ "$run" = restored ] && args=(--load-state "$work/lv2-ui-chosen.bank")
  shot="$work/lv2-ui-$run.png"
  rm -f "$shot"
  if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" --level 0.7 --idle 400 "${args[@]}" \
      --screenshot "$shot" --save-state "$work/lv2-ui-$run.bank" >"$work/$run.log" 2>&1; then
    echo "FAIL: the host failed ($run)"; cat "$work/$run.log"; exit 1
  fi
  cat "$work/$run.log"
  grep -qx "resize: 1128 x 1112" "$work/$run.log" || { echo "FAIL: $run: the UI asked for no 200 % size"; exit 1; }
  grep -qx "editor_scale 200" "$work/$run.log" || { echo "FAIL: $run: the plug-in's state does not keep 200 %"; exit 1; }
  "$compare" "$shot" "$(dirname "$golden")/editor-main-200.png" ||
    { echo "FAIL: $run: the window differs from the golden image at 200 % (see $shot)"; exit 1; }
done
# A host that does not run the plug-in while stopped: the UI opened before the first run() shows the state
# the host's ports hold, as the UI of a running plug-in shows it from the plug-in's snapshot.
ports=(--port h1=1 --port h1_level=-6 --port tune=445 --port h2_pan=30)
for mode in running stopped stopped-default; do
  args=("${ports[@]}")
  [ "$mode" = stopped ] && args+=(--stopped)
  [ "$mode" = stopped-default ] && args=(--stopped)
  if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" --idle 400 "${args[@]}" \
      --screenshot "$work/lv2-ui-$mode.png" >"$work/$mode.log" 2>&1; then
    echo "FAIL: the host failed ($mode)"; cat "$work/$mode.log"; exit 1
  fi
done
grep -q "^current preset" "$work/stopped.log" && { echo "FAIL: the stopped host ran the plug-in"; exit 1; }
"$compare" "$work/lv2-ui-stopped.png" "$work/lv2-ui-running.png" ||
  { echo "FAIL: the UI opened before the first run shows another state (see $work/lv2-ui-stopped.png)"; exit 1; }
if "$compare" "$work/lv2-ui-stopped.png" "$work/lv2-ui-stopped-default.png" >/dev/null 2>&1; then
  echo "FAIL: the ports set before the UI opened do not show"; exit 1
fi

echo "PASS"
