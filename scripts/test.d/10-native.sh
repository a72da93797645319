#!/usr/bin/env bash
# Native debug build with warnings as errors, then the whole unit and integration suite but for the labels
# that stages of their own run (Ardour, the live app on JACK, the LV2 plug-in, the VST3 and CLAP builds in
# real hosts).
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" all
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS"
ctest --preset dev -j "$JOBS" -LE '^(ardour|live|lv2|lv2-ardour|formats-hosts)$'
