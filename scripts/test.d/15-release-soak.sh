#!/usr/bin/env bash
# The whole release build, as the README has musicians build it (warnings as errors there too, benchmarks
# included), then the hour-long soak session (label soak) from it: about ten seconds there.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base
cmake --preset release >/dev/null
cmake --build --preset release -j "$JOBS"
ctest --test-dir build/release -L '^soak$' --output-on-failure
