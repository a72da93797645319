#!/usr/bin/env bash
# The VST3 and CLAP builds with the real hosts (Ardour, installed by 40-ardour; Qtractor's scanner), the
# VST3 view and the CLAP GUI under Xvfb, the 32- and 64-bit Windows VST3 and CLAP under wine in our host, and
# a short fixed-seed fuzzing run over both formats' entry points. Our own hosts' tests of both builds run in
# 10-native and, under the sanitizers, in 20-asan.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base delivery editor formats
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target format_scanner_tests format_ardour_tests format-editor-shot \
    editor-image-compare tolvane_vst3_plugin tolvane_clap_plugin
ctest --test-dir build/dev -L '^formats-hosts$' --output-on-failure --no-tests=error

if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then
    for preset in win32 win64; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j "$JOBS" --target tolvane_vst3_plugin tolvane_clap_plugin tolvane-format-render
    done
    cmake --build --preset dev -j "$JOBS" --target format_wine_tests
    # The prefix of the Windows stages when they ran; a fresh one otherwise.
    export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -d "$WINEPREFIX" ]; then
        wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
    trap 'wineserver -k 2>/dev/null || true' EXIT
    TOLVANE_WIN64_BIN="$PWD/build/win64/bin" TOLVANE_WIN32_BIN="$PWD/build/win32/bin" ctest --test-dir build/dev -L '^formats-wine$' --output-on-failure --no-tests=error
else
    echo "skipped the wine run: mingw-w64 or wine is not installed"
fi

BUILD=build/fuzz
cmake --preset fuzz -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build --preset fuzz -j "$JOBS" --target tolvane_format_fuzzer
work="$BUILD/fuzz-work/tolvane_format_fuzzer"
rm -rf "$work" && mkdir -p "$work"
"$BUILD/bin/tolvane_format_fuzzer" -seed=1 -max_total_time=20 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" 2>&1 | grep -E "INITED|DONE|ERROR|SUMMARY|format script|stat::number_of_executed_units"
exit "${PIPESTATUS[0]}"
