#!/usr/bin/env bash
# Installs what the tests need (Debian packages, when run as root) and runs every test stage.
# Stages are the numbered scripts in scripts/test.d, run in order; any failing stage fails the run.
# Packages are listed one a line in scripts/packages.d/*.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS="${JOBS:-$(nproc)}"

install_packages() {
    local wanted=() missing=() pkg
    mapfile -t wanted < <(cat scripts/packages.d/*.txt 2>/dev/null | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages (run as root to install them): ${missing[*]}" >&2
        return 0
    fi
    echo "== installing: ${missing[*]}"
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_packages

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
