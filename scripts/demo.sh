#!/usr/bin/env bash
# Builds the release preset and renders the harmonized demo phrase; prints where the files went.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
out="${1:-$PWD/build/demo/tolvane-demo.wav}"
mkdir -p "$(dirname "$out")"
build/release/bin/tolvane-demo "$out"
