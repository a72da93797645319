#!/usr/bin/env bash
# A real DAW: Ardour 7 hosts the built Linux plug-in headless (ardour7-lua, dummy backend). Ardour is
# installed here rather than with the other packages, so that a machine without it still runs everything else.
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base
if ! command -v ardour7-lua >/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "== installing ardour"
        start=$SECONDS
        export DEBIAN_FRONTEND=noninteractive
        # The package lists may be missing when no other package needed installing.
        apt-get install -y -qq --no-install-recommends ardour >/dev/null 2>&1 ||
            { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq --no-install-recommends ardour >/dev/null 2>&1; } ||
            echo "ardour could not be installed; the Ardour test will say it is skipped"
        echo "ardour installed in $((SECONDS - start)) s"
    else
        echo "ardour is not installed and this is not root: the Ardour test will say it is skipped"
    fi
fi
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target delivery_ardour_tests
ctest --test-dir build/dev -R '^Ardour(Install)?\.' --output-on-failure --no-tests=error
