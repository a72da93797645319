#!/usr/bin/env bash
# Installs what the tests need (Debian packages, when run as root) and runs every test stage.
# Stages are the numbered scripts in scripts/test.d, run in order; any failing stage fails the run.
# Packages are listed one a line in scripts/packages.d/*.txt (scripts/install-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS="${JOBS:-$(nproc)}"

bash scripts/install-packages.sh

failed=()
for stage in scripts/test.d/[0-9]*.sh; do
    echo "== stage $(basename "$stage")"
    start=$SECONDS
    if bash "$stage"; then
        echo "== stage $(basename "$stage") passed in $((SECONDS - start)) s"
    else
        echo "== stage $(basename "$stage") FAILED after $((SECONDS - start)) s"
        failed+=("$(basename "$stage")")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "failed stages: ${failed[*]}"
    exit 1
fi
echo "all stages passed"
