#!/usr/bin/env bash
# The engine's tests on a build without the SIMD grain lanes: the per-sample rules alone must give what
# the lanes give (the bit-exact tests compare both against the same plain rules).
set -euo pipefail
cmake --preset scalar >/dev/null
cmake --build --preset scalar -j "$JOBS" --target engine_tests
ctest --test-dir build/scalar -j "$JOBS" -R '^(Engine|ActivePathSets|PitchShifter|PitchTrack|Harmony|RandomDelay)' \
  --output-on-failure --no-tests=error
