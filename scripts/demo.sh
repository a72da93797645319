#!/usr/bin/env bash
# Builds the plug-in and the renderer (release preset, nothing else) and harmonizes the built-in sung
# phrase through the plug-in, loaded as a host loads it: in C major, a diatonic third above, the diatonic
# fifth an octave lower (mostly a fourth below) and the dual voice; the intervals follow the scale, so they
# are not fixed ones.
# The first run builds for a minute or two; a second run only renders. Usage: scripts/demo.sh [OUT.wav]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-$PWD/build/demo/tolvane-demo.wav}"
log=build/demo/build.log
mkdir -p build/demo "$(dirname "$out")"

bash scripts/install-packages.sh scripts/packages.d/base.txt
if [ ! -f build/release/CMakeCache.txt ]; then
    echo "== configuring the release build (build/release)"
    cmake --preset release >"$log" 2>&1 || { cat "$log"; exit 1; }
fi
echo "== building the plug-in and the renderer (build/release/lib/Tolvane.so, build/release/bin/tolvane-render)"
# Only the targets' own steps are shown; the whole output goes to the log.
set +e
cmake --build --preset release -j "${JOBS:-$(nproc)}" --target tolvane-render 2>&1 | tee "$log" |
    grep --line-buffered -E '^\[ *[0-9]+%\] Built target'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    echo "the build failed; the whole output is in $log" >&2
    exit 1
fi
echo "== rendering the sung phrase (4.5 s) through the plug-in"
build/release/bin/tolvane-render --demo "$out"
