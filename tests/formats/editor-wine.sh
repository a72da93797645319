#!/bin/bash
# The Windows VST3 view and CLAP GUI in our format host's Windows build, under wine in a virtual X server:
# both pages, a click that reaches the host as an edit, the host's scale (VST3 content scale, CLAP
# gui.set_scale) at 150 and 200 %, and the CLAP GUI in a host without the timer extension; each window
# against the editor's golden images. All runs of one build go through one wine process (wine's start
# is the cost).
# usage: editor-wine.sh BUILD COMPARE GOLDEN-DIR WORKDIR     (exit 77: skipped)
#        BUILD: a Windows build folder (bin/format-editor-shot.exe, lib/Tolvane.vst3, lib/Tolvane.clap);
#        wine runs in the caller's WINEPREFIX.
set -u
build=$1 compare=$2 golden=$3 work=$4
command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }
source "$(dirname "$0")/../support/x-server.sh"
# Room for the editor at 200 %.
X_SERVER_SCREEN=1280x1200x24 start_x_server "$work"

# NAME|FORMAT|GOLDEN|EXPECTED LINE|OPTIONS
cases=(
  "Vst3MainPageOfAKnownStateWithItsMeter|vst3|editor-main.png||--known-state --sing"
  "Vst3UserScalePageOfAKnownState|vst3|editor-userscale.png||--known-state --click 249,19"
  "Vst3ClickReachesTheHostAsAnEdit|vst3|editor-preset2.png|edit 0 0.333333|--click 309,59"
  "Vst3MainPageAt200|vst3|editor-main-200.png||--known-state --sing --scale 200"
  "Vst3UserScalePageAt150ByAScaledClick|vst3|editor-userscale-150.png||--known-state --scale 150 --click 374,28"
  "Vst3RescaledWhileAttachedTo150|vst3|editor-main-150.png||--known-state --sing --rescale 150"
  "ClapMainPageOfAKnownStateWithItsMeter|clap|editor-main.png||--known-state --sing"
  "ClapMainPageInAHostWithoutTimers|clap|editor-main.png||--known-state --sing --no-host-timers"
  "ClapUserScalePageOfAKnownState|clap|editor-userscale.png||--known-state --click 249,19"
  "ClapClickReachesTheHostAsAnEvent|clap|editor-preset2.png|edit 0 1.000000|--click 309,59"
  "ClapMainPageAt150|clap|editor-main-150.png||--known-state --sing --scale 150"
  "ClapUserScalePageAt200ByAScaledClick|clap|editor-userscale-200.png||--known-state --scale 200 --click 498,38"
)
list="$work/runs.txt"
: >"$list"
names=()
for c in "${cases[@]}"; do
  IFS='|' read -r name format image expect options <<<"$c"
  plugin="$build/lib/Tolvane.$format"
  rm -f "$work/$name.bmp"
  # Wine maps drive Z: to the Unix root.
  echo "$name $format Z:$(realpath "$plugin") Z:$(realpath "$work")/$name.bmp $options" >>"$list"
  names+=("$name|$image|$expect")
done
# A wine server left by an earlier run keeps that run's display, and its screen's size: windows larger
# than that would be cut. This prefix's server ends first.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
log="$work/shot.log"
start=$SECONDS
DISPLAY=:$DISPLAY_NUMBER timeout 300 wine "$build/bin/format-editor-shot.exe" --batch "Z:$(realpath "$list")" \
  >"$log" 2>&1
echo "${#names[@]} runs in one wine process: $((SECONDS - start)) s"
tr -d '\r' <"$log" >"$log.txt"
status=0
for n in "${names[@]}"; do
  IFS='|' read -r name image expect <<<"$n"
  section=$(sed -n "/^== $name\$/,/^== $name: /p" "$log.txt")
  if ! grep -qx "== $name: ok" <<<"$section"; then
    echo "FAIL: $name: the host failed"; echo "$section"; status=1; continue
  fi
  if [ -n "$expect" ] && ! grep -qx "$expect" <<<"$section"; then
    echo "FAIL: $name: the host received no \"$expect\""; echo "$section"; status=1; continue
  fi
  if ! "$compare" "$work/$name.bmp" "$golden/$image" >"$work/$name.compare" 2>&1; then
    echo "FAIL: $name: the window differs from $image (see $work/$name.bmp)"; cat "$work/$name.compare"; status=1
    continue
  fi
  echo "ok: $name"
done
[ $status -eq 0 ] && echo "PASS"
exit $status
