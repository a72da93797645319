#!/bin/bash
# The editor loops of the two-thread host in real windows: a virtual X server with a window manager,
# both started here and stopped by their process ids.
# usage: real-windows.sh THREADS_TESTS WORKDIR     (exit 77: skipped)
set -u
tests=$1 work=$2
source "$(dirname "$0")/../support/x-server.sh"
start_x_server "$work" openbox
DISPLAY=:$DISPLAY_NUMBER TOLVANE_THREADS_REAL_WINDOW=1 timeout 300 "$tests" --gtest_filter='EditorAgainstAudio.*'
