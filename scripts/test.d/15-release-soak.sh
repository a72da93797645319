#!/usr/bin/env bash
# The hour-long soak session (label soak), from the release build: about ten seconds there.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base
cmake --preset release >/dev/null
cmake --build --preset release -j "$JOBS" --target hardening_soak
ctest --test-dir build/release -L soak --output-on-failure
