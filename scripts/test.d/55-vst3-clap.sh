#!/usr/bin/env bash
# The VST3 and CLAP builds with the real hosts (Ardour, installed by 40-ardour; Qtractor's scanner), the
# VST3 view and the CLAP GUI under Xvfb, and a short fixed-seed fuzzing run over both formats' entry
# points. Our own hosts' tests of both builds run in 10-native and, under the sanitizers, in 20-asan.
set -euo pipefail
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target format_scanner_tests format_ardour_tests format-editor-shot \
    editor-image-compare tolvane_vst3_plugin tolvane_clap_plugin
ctest --test-dir build/dev -R '^(Scanners|ArdourVst3|FormatEditor)\.' --output-on-failure --no-tests=error

BUILD=build/fuzz
cmake --preset fuzz -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build --preset fuzz -j "$JOBS" --target tolvane_format_fuzzer
work="$BUILD/fuzz-work/tolvane_format_fuzzer"
rm -rf "$work" && mkdir -p "$work"
"$BUILD/bin/tolvane_format_fuzzer" -seed=1 -max_total_time=20 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" 2>&1 | grep -E "INITED|DONE|ERROR|SUMMARY|format script|stat::number_of_executed_units"
exit "${PIPESTATUS[0]}"
