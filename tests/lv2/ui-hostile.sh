#!/bin/bash
# The LV2 UI in our LV2 host under a virtual X server, given what a careless host may give it: a parent
# window that does not exist (the UI must refuse it and the host live on), malformed snapshots on its
# notify port (no read past what the host gave), and a parent destroyed before the UI's cleanup.
# usage: ui-hostile.sh UIHOST BUNDLE WORKDIR     (exit 77: skipped)
set -u
uihost=$1 bundle=$2 work=$3
source "$(dirname "$0")/../support/x-server.sh"
start_x_server "$work"

check() {
  local name=$1 expect=$2; shift 2
  if ! DISPLAY=:$DISPLAY_NUMBER timeout 120 "$uihost" "$bundle" --idle 100 "$@" >"$work/$name.log" 2>&1; then
    echo "FAIL: $name: the host ended with an error"; cat "$work/$name.log"; exit 1
  fi
  grep -q "^$expect\$" "$work/$name.log" || { echo "FAIL: $name: no \"$expect\""; cat "$work/$name.log"; exit 1; }
  echo "ok: $name"
}
check bad-parent "bad parent: refused" --bad-parent
check hostile-snapshots "hostile snapshots: survived" --hostile-snapshots
check parent-gone "parent gone: cleaned up" --parent-gone
echo "PASS"
