#!/usr/bin/env bash
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. Left out: the hour-long soak,
# which runs from the release build (stage 15), and the runs in real hosts (Ardour, Qtractor, MusE), which are not instrumented and
# cannot load a plug-in that is (the ASan runtime must come first in the process); stages 40, 42 and 45 run them.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" all
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS"
ctest --preset asan -j "$JOBS" -LE '^(soak|ardour|lv2-ardour|hosts)$'
