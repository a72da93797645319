#!/usr/bin/env bash
# Native debug build with warnings as errors, then the whole unit and integration suite.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" all
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS"
ctest --preset dev -j "$JOBS"
