# Sourced by the real-window test scripts: start_xvfb WORKDIR starts a virtual X server on a display it
# picks itself (no race with other tests), sets $display to its number, and stops it, by its process id,
# when the script exits.
start_xvfb() {
  local work=$1
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
  for _ in $(seq 200); do [ -s "$work/display" ] && break; kill -0 $xvfb 2>/dev/null || break; sleep 0.05; done
  display=$(tr -dc 0-9 <"$work/display" 2>/dev/null)
  [ -n "$display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
}
