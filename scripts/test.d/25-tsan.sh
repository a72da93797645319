#!/usr/bin/env bash
# The plug-in, the two-thread host and the editor against an audio thread under ThreadSanitizer: every
# scenario of a host's audio and user-interface threads, pinned to one core and to two; and the LV2
# plug-in's runs against saves and restores on another thread. Any report fails the stage, except the
# single-value races listed with their reasons in tests/threads/tsan.supp.
set -euo pipefail
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$JOBS"
# The LV2 threads test is no target of the build preset (it exists only where lilv is): built here when it
# exists. The list is read whole first, as in stage 45.
available=$(cmake --build --preset tsan --target help)
if grep -q '^\.\.\. lv2_threads_tests$' <<<"$available"; then
    cmake --build --preset tsan -j "$JOBS" --target lv2_threads_tests
fi
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$PWD/tests/threads/tsan.supp}"
build/tsan/bin/threads_tests
build/tsan/bin/threads_editor_tests
# Built where lilv is (liblilv-dev).
if [ -x build/tsan/bin/lv2_threads_tests ]; then
    build/tsan/bin/lv2_threads_tests
else
    echo "skipped the LV2 threads test: no lilv in this build"
fi
