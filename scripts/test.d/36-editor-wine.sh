#!/usr/bin/env bash
# The 32-bit DLL's editor under wine in Xvfb: our Windows host opens it in a window of its own with
# the bitmaps from the DLL's resources, a click on preset 2 reaches the host as automation, and the
# window matches the headless golden image, without and with a window manager; then, under one and with
# the real pointer, a click that chooses or dismisses a scale menu reaches the menu only; the 32- and
# 64-bit DLLs' editor at 150 and 200 % (given, asked for as hosts do, chosen in its title's menu and kept). The 32- and 64-bit
# VST3 views and CLAP GUIs in our format host's Windows builds against the golden images, at 100, 150 and
# 200 %. Skipped where the cross compilers, wine or Xvfb are missing.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base editor delivery
for tool in i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ wine Xvfb; do
    if ! command -v "$tool" >/dev/null; then
        echo "editor-wine: $tool not installed, stage skipped"
        exit 0
    fi
done
for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    targets=(format-editor-shot tolvane_vst3_plugin tolvane_clap_plugin tolvane_plugin tolvane-host)
    cmake --build --preset "$preset" -j "$JOBS" --target "${targets[@]}"
done
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target editor-image-compare golden-bank tolvane_plugin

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
status=0
tests/editor/real-window.sh --wm --wine build/win32/bin/tolvane-host.exe build/win32/bin/Tolvane.dll \
    build/dev/bin/editor-image-compare tests/editor/golden/editor-preset2.png build/editor-wine-wm || status=$?
[ $status -eq 0 ] || [ $status -eq 77 ] # 77: no window manager installed
tests/editor/menu-window.sh --wine build/win32/bin/tolvane-host.exe build/win32/bin/Tolvane.dll \
    build/dev/bin/editor-image-compare build/editor-wine-menu || status=$?
[ $status -eq 0 ] || [ $status -eq 77 ] # 77: no window manager installed
# The editor at 150 and 200 % in the golden images' state, which the native build writes as a bank.
mkdir -p build/editor-wine-scale
build/dev/bin/golden-bank build/dev/lib/Tolvane.so build/editor-wine-scale/golden.fxb
for preset in win32 win64; do
    scaled=0
    tests/editor/scale-wine.sh "build/$preset/bin/tolvane-host.exe" "build/$preset/bin/Tolvane.dll" \
        build/editor-wine-scale/golden.fxb build/dev/bin/editor-image-compare tests/editor/golden \
        "build/editor-wine-scale/$preset" || scaled=$?
    [ $scaled -eq 0 ] || [ $scaled -eq 77 ] # 77: no window manager installed
done
formats=0
for preset in win32 win64; do
    tests/formats/editor-wine.sh "build/$preset" build/dev/bin/editor-image-compare tests/editor/golden \
        "build/format-editor-wine-$preset" || formats=1
done
exit $formats
