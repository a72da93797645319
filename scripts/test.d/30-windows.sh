#!/usr/bin/env bash
# Cross builds for 32- and 64-bit Windows (mingw-w64), then the DLL checks and our host and plug-in
# under wine, compared with the native build.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base delivery
for tool in i686-w64-mingw32-g++ x86_64-w64-mingw32-g++ wine; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/packages.d/delivery.txt lists what this stage needs)"
        exit 0
    fi
done
for preset in win32 win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$JOBS" --target tolvane_plugin tolvane-host tolvane-render
done
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target delivery_wine_tests

export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
start=$SECONDS
wineboot -i >/dev/null 2>&1
wineserver -w                # the server wineboot started ends
wineserver -p 2>/dev/null || true # one server kept for all runs: each wine start is then quick
echo "wine prefix ready in $((SECONDS - start)) s"
trap 'wineserver -k 2>/dev/null || true' EXIT
export TOLVANE_WIN32_BIN="$PWD/build/win32/bin" TOLVANE_WIN64_BIN="$PWD/build/win64/bin"
status=0
ctest --test-dir build/dev -R '^Windows/' -E 'Editor' --output-on-failure --no-tests=error || status=1
# The editor runs need a display: a server started without one (as above) has no window driver for them.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
ctest --test-dir build/dev -R '^Windows/.*Editor' --output-on-failure --no-tests=error || status=1
exit $status
