#!/usr/bin/env bash
# Long fuzzing run, by hand: at least RUNS executions (default 10 million) of the host-call fuzzer over the
# plug-in without its editor, shared among WORKERS independent processes with different seeds, and beside
# them EDITOR_WORKERS processes over the plug-in as shipped (with its editor) for the same time.
# Prints executions, time and findings; crash, leak and sanitizer reports stay in build/fuzz-long/out.
#   tools/fuzz/run-long.sh                 # 10 M executions on nproc-2 workers
#   RUNS=1000000 WORKERS=4 tools/fuzz/run-long.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS="${RUNS:-10000000}"
WORKERS="${WORKERS:-$(( $(nproc) > 3 ? $(nproc) - 2 : 1 ))}"
EDITOR_WORKERS="${EDITOR_WORKERS:-1}"
MAX_LEN="${MAX_LEN:-4096}"
BUILD=build/fuzz-long
OUT="$BUILD/out"

cmake --preset fuzz -B "$BUILD" -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target tolvane_host_fuzzer $( [ "$EDITOR_WORKERS" -gt 0 ] && echo tolvane_editor_host_fuzzer ) >/dev/null
rm -rf "$OUT" && mkdir -p "$OUT"

per=$(( (RUNS + WORKERS - 1) / WORKERS ))
start=$SECONDS
pids=()
for w in $(seq 1 "$WORKERS"); do
    mkdir -p "$OUT/corpus-$w" "$OUT/artifacts-$w"
    "$BUILD/bin/tolvane_host_fuzzer" -seed="$w" -runs="$per" -max_len="$MAX_LEN" -print_final_stats=1 \
        -artifact_prefix="$OUT/artifacts-$w/" "$OUT/corpus-$w" fuzz/corpus >"$OUT/worker-$w.log" 2>&1 &
    pids+=($!)
done
editor_pids=()
if [ "$EDITOR_WORKERS" -gt 0 ] && [ -x "$BUILD/bin/tolvane_editor_host_fuzzer" ]; then
    for w in $(seq 1 "$EDITOR_WORKERS"); do
        mkdir -p "$OUT/editor-corpus-$w" "$OUT/editor-artifacts-$w"
        "$BUILD/bin/tolvane_editor_host_fuzzer" -seed="$((1000 + w))" -max_len="$MAX_LEN" -print_final_stats=1 \
            -artifact_prefix="$OUT/editor-artifacts-$w/" "$OUT/editor-corpus-$w" fuzz/corpus \
            >"$OUT/editor-$w.log" 2>&1 &
        editor_pids+=($!)
    done
fi

failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=$((failed + 1))
done
for pid in "${editor_pids[@]}"; do
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
elapsed=$((SECONDS - start))

sum() { cat "$@" 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}'; }
total=$(sum "$OUT"/worker-*.log)
editor_total=$(sum "$OUT"/editor-*.log)
findings=$(find "$OUT" -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' | wc -l)
echo "executions without editor: $total ($WORKERS workers)"
echo "executions with editor:    $editor_total ($EDITOR_WORKERS workers)"
echo "time: ${elapsed} s"
echo "findings: $findings (workers that stopped early: $failed)"
grep -h -E "^(==[0-9]+==ERROR|SUMMARY|host script:)" "$OUT"/*.log 2>/dev/null | sort | uniq -c || true
[ "$findings" -eq 0 ] && [ "$failed" -eq 0 ]
