#!/usr/bin/env bash
# Native debug build with warnings as errors, then the whole unit and integration suite but for the labels
# that stages of their own run (Ardour, the live app on JACK, the LV2 plug-in, the VST3 and CLAP builds in
# real hosts).
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" all
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS"
ctest --preset dev -j "$JOBS" -LE '^(ardour|live|lv2|lv2-ardour|formats-hosts|hosts)$'
# The engine's tests again with every instruction set's lanes forced in turn (the default run took the
# fastest); those the processor lacks are named and skipped.
for isa in sse2 avx2 avx512; do
    flag=$isa
    [[ $isa == avx512 ]] && flag=avx512f
    if [[ $isa != sse2 ]] && ! grep -qw "$flag" /proc/cpuinfo; then
        echo "skipped: the engine's tests on $isa (this processor has no $flag)"
        continue
    fi
    log=build/dev/engine-tests-$isa.log
    if ! TOLVANE_ISA=$isa ctest --preset dev -j "$JOBS" -L '^engine$' --output-on-failure --no-tests=error >"$log"; then
        cat "$log"
        exit 1
    fi
    echo "the engine's tests on $isa: $(grep 'tests passed' "$log")"
done
