#!/bin/bash
# The LV2 UI in a window of our LV2 host under a virtual X server with a window manager (openbox): a click
# on the preset 2 button must reach the plug-in (the host's "preset" port is written and the plug-in
# reports preset 2 current), and the window's pixels must match the golden image of that state; the same
# with the preset hotkey "2" typed into the window; the link switch, which the plug-in takes as a command
# of its own; both pages in the golden images' state, at the host's scales and at a scale chosen in the
# editor's title menu; a scale menu choice shown at once while the host echoes the port; Tab, Shift+Tab,
# arrows and Return typed and sent as suil sends them; and 200 UI closes and opens with nothing leaked
# and no growth of the heap.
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

# A scale chosen in the menu while the host echoes each port the UI writes (Ardour 7 does): the menu's face
# must show the choice at once, exactly as the UI opened on that port value shows it.
run_host() { # NAME HOST-ARGS...: the host's output in $work/NAME.log
  local name=$1
  shift
  if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" "$@" >"$work/$name.log" 2>&1; then
    echo "FAIL: the host failed ($name)"; cat "$work/$name.log"; exit 1
  fi
}
run_host scale-chosen --echo-ports --idle 400 --click 80,251 --click 40,286 --screenshot "$work/scale-chosen.png"
run_host scale-port --idle 400 --port h1_scale=2 --screenshot "$work/scale-port.png"
grep -q '^port h1_scale 2$' "$work/scale-chosen.log" || { echo "FAIL: the menu choice wrote no h1_scale 2"; exit 1; }
"$compare" "$work/scale-chosen.png" "$work/scale-port.png" | grep -q '^0 pixels off' ||
  { echo "FAIL: the scale menu shows another scale than the one chosen (see $work/scale-chosen.png)"; exit 1; }

# Keyboard reach, with the keys typed into the window and with the keys sent to the UI's widget as suil's
# GTK wrapper sends them: six Tabs reach the key menu, Right steps it, two Shift+Tabs go back to the
# preset 2 button and Return presses it.
for how in type host-key; do
  keys=()
  for key in Tab Tab Tab Tab Tab Tab Right Shift+Tab Shift+Tab Return; do keys+=("--$how" "$key"); done
  run_host "keys-$how" --idle 150 "${keys[@]}"
  grep -q '^port key 1$' "$work/keys-$how.log" || { echo "FAIL: $how: Tab and Right did not step the key"; exit 1; }
  grep -q '^current preset 2$' "$work/keys-$how.log" ||
    { echo "FAIL: $how: Shift+Tab and Return did not press the preset 2 button"; exit 1; }
done

# 200 closes and opens of the UI while the plug-in runs: nothing leaks (LeakSanitizer in the sanitizer
# build ends the host when something does) and the heap does not grow over the second hundred.
run_host cycles --idle 100 --level 0.5 --cycles 200
mid=$(sed -n 's/^heap after cycle 100: //p' "$work/cycles.log")
end=$(sed -n 's/^heap after cycle 200: //p' "$work/cycles.log")
[ -n "$mid" ] && [ -n "$end" ] || { echo "FAIL: the host reported no heap"; cat "$work/cycles.log"; exit 1; }
echo "heap after 100 cycles $mid, after 200 $end"
[ $((end - mid)) -lt 4096 ] || { echo "FAIL: the heap grew $((end - mid)) bytes over 100 UI cycles"; exit 1; }

echo "PASS"
