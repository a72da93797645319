# Sourced by the tests that need real windows: start_x_server WORKDIR [openbox] starts a virtual X server
# of its own (its screen X_SERVER_SCREEN, 800x600x24 unless set; Xvfb chooses a free display and writes
# its number to fd 3: no race with other tests) and, when asked, the openbox window manager on it; both
# are stopped by their process ids when the script exits. Sets DISPLAY_NUMBER. Exits 77 (skipped) when
# a program is missing, 1 when the server fails.
start_x_server() {
  local work=$1 wm_wanted=${2:-}
  for tool in Xvfb $wm_wanted; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  mkdir -p "$work"
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${X_SERVER_SCREEN:-800x600x24}" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  x_server_pid=$!
  wm_pid=
  trap '[ -n "$wm_pid" ] && kill $wm_pid 2>/dev/null; kill $x_server_pid 2>/dev/null; wait 2>/dev/null' EXIT
  for _ in $(seq 200); do [ -s "$work/display" ] && break; kill -0 $x_server_pid 2>/dev/null || break; sleep 0.05; done
  DISPLAY_NUMBER=$(tr -dc 0-9 <"$work/display" 2>/dev/null)
  [ -n "$DISPLAY_NUMBER" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  if [ -n "$wm_wanted" ]; then
    DISPLAY=:$DISPLAY_NUMBER openbox --sm-disable --config-file /dev/null >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 0.3
  fi
}
