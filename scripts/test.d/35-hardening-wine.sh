#!/usr/bin/env bash
# The hostile-host cases and the committed fuzz inputs against the 32-bit DLL under wine, from a small
# Windows host of our own (tests/hardening/wine). Reuses the wine prefix of stage 30.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" delivery
for tool in i686-w64-mingw32-g++ wine; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 0
    fi
done
# Stage 30 has built the DLL already; this is then only a check that it is up to date.
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$JOBS" --target tolvane_plugin
cmake -S tests/hardening/wine -B build/hardening-win32 -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-i686.cmake" >/dev/null
cmake --build build/hardening-win32 -j "$JOBS"

export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
wine build/hardening-win32/hardening-wine-host.exe build/win32/bin/Tolvane.dll fuzz/corpus/*.bin \
    $(ls fuzz/regressions/*.bin 2>/dev/null)
