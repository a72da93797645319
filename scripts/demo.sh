#!/usr/bin/env bash
# Builds everything (release preset) and harmonizes the built-in sung phrase through the built plug-in,
# loaded as a host loads it: a third above, a fifth below and the dual voice, in C major.
# Prints where the harmonized phrase and the dry one went. Usage: scripts/demo.sh [OUT.wav]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh scripts/packages.d/base.txt
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
out="${1:-$PWD/build/demo/tolvane-demo.wav}"
mkdir -p "$(dirname "$out")"
build/release/bin/tolvane-render --demo "$out"
