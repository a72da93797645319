#!/usr/bin/env bash
# The toolkit's Win32 layer: cross-build the gallery for i686 and x86_64 and run it under wine in
# Xvfb. The gallery embeds itself in a window, takes a synthetic click, captures its window and
# compares the capture with the headless render of the same click (it exits non-zero on any
# differing pixel). Skipped, with a message, where the cross compilers, wine or Xvfb are missing.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" delivery

for tool in i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ wine Xvfb; do
    if ! command -v "$tool" >/dev/null; then
        echo "toolkit-wine: $tool not installed, stage skipped"
        exit 0
    fi
done

for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$JOBS" --target tolvane_gallery
done

# Xvfb picks a free display itself and writes its number to fd 3: no race with other stages.
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
[ -s "$number_file" ] || { echo "toolkit-wine: Xvfb did not start"; exit 1; }
display=":$(head -n1 "$number_file")"

export DISPLAY="$display" WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wine-prefix}"
out=build/toolkit-wine
mkdir -p "$out"
status=0
for preset in win32 win64; do
    echo "== gallery under wine ($preset)"
    if ! timeout 300 wine "build/$preset/bin/tolvane_gallery.exe" --selftest "$out/gallery-$preset.bmp"; then
        echo "toolkit-wine: $preset gallery does not match its headless render (see $out)"
        status=1
    fi
done
exit $status
