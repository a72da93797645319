#!/usr/bin/env bash
# A short fuzzing run with a fixed seed over the committed corpora: about 40 s over the plug-in without its
# editor (shell and engine, fast), 20 s over the plug-in as shipped, 15 s over the LV2 plug-in and its UI's
# snapshot reader (fuzz/lv2-corpus: a seed for each way an atom can lie), 10 s over the VST3 and CLAP
# shells (fuzz/format-corpus: misordered and negative times, dense queues, made-up counts) and 10 s over the
# renderer's MIDI file reader. Any crash, leak or sanitizer report fails the stage; the longer run is
# tools/fuzz/run-long.sh.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base hardening
BUILD=build/fuzz
cmake --preset fuzz -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_TOOLS=OFF >/dev/null
targets="tolvane_host_fuzzer tolvane_midi_file_fuzzer"
# The list is read whole first: grep -q leaving early would break make's pipe, and pipefail the test.
available=$(cmake --build --preset fuzz --target help)
for optional in tolvane_editor_host_fuzzer tolvane_lv2_fuzzer tolvane_format_fuzzer; do
    if grep -q "^\.\.\. $optional\$" <<<"$available"; then
        targets="$targets $optional"
    fi
done
cmake --build --preset fuzz -j "$JOBS" --target $targets
run() {
    local fuzzer=$1 seconds=$2 work="$BUILD/fuzz-work/$1"
    shift 2
    rm -rf "$work" && mkdir -p "$work"
    # The committed corpora are read only: new inputs go to the work folder, listed first.
    "$BUILD/bin/$fuzzer" -seed=1 -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work" "${@:-fuzz/corpus}" 2>&1 |
        grep -E "INITED|DONE|ERROR|SUMMARY|host script|lv2 script|format script|stat::number_of_executed_units"
    return "${PIPESTATUS[0]}"
}
run tolvane_host_fuzzer 40
if [ -x "$BUILD/bin/tolvane_editor_host_fuzzer" ]; then
    run tolvane_editor_host_fuzzer 20
fi
if [ -x "$BUILD/bin/tolvane_lv2_fuzzer" ]; then
    # The VST 2.x corpus serves the LV2 scripts as plain seed bytes, beside their own.
    run tolvane_lv2_fuzzer 15 fuzz/lv2-corpus fuzz/corpus
fi
if [ -x "$BUILD/bin/tolvane_format_fuzzer" ]; then
    run tolvane_format_fuzzer 10 fuzz/format-corpus
fi
# The renderer's Standard MIDI File reader, from its own seeds.
run tolvane_midi_file_fuzzer 10 fuzz/corpus-midi
