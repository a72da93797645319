#!/usr/bin/env bash
# Long fuzzing run, by hand: at least RUNS executions (default 10 million) of the host-call fuzzer over the
# plug-in without its editor, shared among WORKERS independent processes with different seeds, and beside
# them EDITOR_WORKERS processes over the plug-in as shipped (with its editor) for the same time. The
# workers are stopped together once their executions add up to RUNS (a fixed share each would leave the
# slowest running alone at the end). Prints executions, time and findings; crash, leak and sanitizer
# reports stay in build/fuzz-long/out.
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
targets=tolvane_host_fuzzer
if [ "$EDITOR_WORKERS" -gt 0 ] && cmake --build "$BUILD" --target help | grep -q tolvane_editor_host_fuzzer; then
    targets="$targets tolvane_editor_host_fuzzer"
else
    EDITOR_WORKERS=0
fi
cmake --build "$BUILD" -j "$(nproc)" --target $targets >/dev/null
rm -rf "$OUT" && mkdir -p "$OUT"

start=$SECONDS
pids=()
for w in $(seq 1 "$WORKERS"); do
    mkdir -p "$OUT/corpus-$w" "$OUT/artifacts-$w"
    "$BUILD/bin/tolvane_host_fuzzer" -seed="$w" -max_len="$MAX_LEN" -print_final_stats=1 \
        -artifact_prefix="$OUT/artifacts-$w/" "$OUT/corpus-$w" fuzz/corpus >"$OUT/worker-$w.log" 2>&1 &
    pids+=($!)
done
for w in $(seq 1 "$EDITOR_WORKERS"); do
    mkdir -p "$OUT/editor-corpus-$w" "$OUT/editor-artifacts-$w"
    "$BUILD/bin/tolvane_editor_host_fuzzer" -seed="$((1000 + w))" -max_len="$MAX_LEN" -print_final_stats=1 \
        -artifact_prefix="$OUT/editor-artifacts-$w/" "$OUT/editor-corpus-$w" fuzz/corpus \
        >"$OUT/editor-$w.log" 2>&1 &
    pids+=($!)
done

# libFuzzer prints "#N" (executions so far) with every new input and at every power of two.
progress() { for f in "$OUT"/worker-*.log; do grep -ao '^#[0-9]*' "$f" | tail -1 | tr -d '#'; done | awk '{s += $1} END {print s + 0}'; }
alive() { for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done; return 1; }
while alive && [ "$(progress)" -lt "$RUNS" ]; do
    # A worker that ends by itself has found something: stop the run there.
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || break 2; done
    sleep 10
done
for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
stopped_early=0
for pid in "${pids[@]}"; do
    # 72 is libFuzzer's exit after the interrupt: a clean stop.
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 72 ] || stopped_early=$((stopped_early + 1))
done
elapsed=$((SECONDS - start))

sum() { cat "$@" 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}'; }
total=$(sum "$OUT"/worker-*.log)
editor_total=$(sum "$OUT"/editor-*.log)
findings=$(find "$OUT" -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' | wc -l)
echo "executions without editor: $total ($WORKERS workers)"
echo "executions with editor:    $editor_total ($EDITOR_WORKERS workers)"
echo "time: ${elapsed} s"
echo "findings: $findings (workers that ended with an error: $stopped_early)"
grep -ah -E "^(==[0-9]+==ERROR|SUMMARY|host script:)" "$OUT"/*.log 2>/dev/null | sort | uniq -c || true
[ "$findings" -eq 0 ] && [ "$stopped_early" -eq 0 ] && [ "$total" -ge "$RUNS" ]
