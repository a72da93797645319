#!/usr/bin/env bash
# Real hosts reopen sessions that hold the built plug-in: each opens a session file the test writes, saves
# it with its own save, quits, and a new process of it opens, saves and quits again; the plug-in's bank
# and sound must come back whole. Qtractor runs on a JACK server of the test's own (dummy backend).
set -euo pipefail
source "$(dirname "$0")/../stage-setup.sh" base hosts
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$JOBS" --target host_session_tests
ctest --test-dir build/dev -L '^hosts$' --output-on-failure --no-tests=error
