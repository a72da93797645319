#!/bin/bash
# Runs a command on $DISPLAY under openbox, as on a musician's desktop: a window manager reparents
# top-level windows and grabs clicks for click-to-focus, which changes when events reach a plug-in.
# Only the openbox started here is stopped, by its process id. Exit status: the command's, 77 when
# openbox is not installed.
# usage: under-window-manager.sh COMMAND [ARG...]
set -u
command -v openbox >/dev/null || { echo "SKIP: openbox is not installed (package openbox)" >&2; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "under-window-manager.sh: no DISPLAY" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-wm-XXXXXX")
# A configuration and cache of its own: nothing of the user's openbox is read or written.
XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work openbox --sm-disable --startup "touch $work/ready" \
    >"$work/openbox.log" 2>&1 &
wm=$!
stop() {
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT
for _ in $(seq 200); do
    [ -e "$work/ready" ] && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
done
if [ ! -e "$work/ready" ]; then
    echo "under-window-manager.sh: openbox did not start" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi
"$@"
