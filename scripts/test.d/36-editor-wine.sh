#!/usr/bin/env bash
# The 32-bit DLL's editor under wine in Xvfb: our Windows host opens it in a window of its own with
# the bitmaps from the DLL's resources, a click on preset 2 reaches the host as automation, and the
# window matches the headless golden image. Skipped where the cross compiler, wine or Xvfb is missing.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base editor delivery
for tool in i686-w64-mingw32-g++ wine Xvfb; do
    if ! command -v "$tool" >/dev/null; then
        echo "editor-wine: $tool not installed, stage skipped"
        exit 0
    fi
done
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$JOBS" --target tolvane_plugin tolvane-host
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target editor-image-compare

export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX" ]; then
    start=$SECONDS
    wineboot -i >/dev/null 2>&1
    wineserver -w
    echo "wine prefix ready in $((SECONDS - start)) s"
fi
trap 'wineserver -k 2>/dev/null || true' EXIT
tests/editor/real-window.sh --wine build/win32/bin/tolvane-host.exe build/win32/bin/Tolvane.dll \
    build/dev/bin/editor-image-compare tests/editor/golden/editor-preset2.png build/editor-wine
