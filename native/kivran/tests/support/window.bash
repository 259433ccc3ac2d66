# Shared by the window tests (sourced): a private Xvfb display, the program started under a time
# limit, the window found by its title, X input, screen grabs and a close request. Everything
# started here is ended when the sourcing script exits.
set -euo pipefail

kivran=$1
root=$2
work=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup() {
  local code=$?
  if [ -n "$app_pid" ]; then
    local child
    child=$(pgrep -P "$app_pid" 2>/dev/null || true)
    kill -KILL $child "$app_pid" 2>/dev/null || true
  fi
  [ -n "$xvfb_pid" ] && kill -CONT "$xvfb_pid" 2>/dev/null || true  # a stopped server takes no TERM
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  if [ $code -ne 0 ] && [ -s "$work/err" ]; then
    echo "--- the program's standard error:" >&2
    tail -n 40 "$work/err" >&2
  fi
  rm -rf "$work"
  exit $code
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts Xvfb on a free display number (Xvfb picks it and writes it to a pipe).
start_xvfb() {
  local size=${1:-1920x1080x24}
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local end=$((SECONDS + 20))
  while ! grep -q '^[0-9]' "$work/display"; do
    [ $SECONDS -lt $end ] && kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset WAYLAND_DISPLAY
}

# Starts the program in the background with the given arguments, killed after `limit` seconds.
# Its standard error goes to $work/err. Signals sent to $app_pid reach the program through timeout.
start_app() {
  local limit=$1
  shift
  timeout -s KILL "$limit" "$kivran" "$@" >"$work/out" 2>"$work/err" &
  app_pid=$!
}

# Waits for the program to end by itself; its exit code goes to $app_code.
app_code=""
wait_app() {
  app_code=0
  wait "$app_pid" || app_code=$?
  app_pid=""
}

app_running() { [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; }

# The program's own process id (timeout's child): a signal sent to it arrives once, where
# timeout would pass it on to the program and then to its whole group.
program_pid() {
  local pid
  pid=$(pgrep -P "$app_pid" -x kivran | head -n 1 || true)
  [ -n "$pid" ] || fail "the program is not running"
  echo "$pid"
}

# Whether signal `sig` (a name) sent to process `pid` is still waiting to be taken.
signal_pending() {
  local mask
  mask=$(awk '/^ShdPnd:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true)
  [ -n "$mask" ] && (((16#$mask >> ($(kill -l "$2") - 1)) & 1))
}

# Like wait_app, but false (the program left running) when it has not ended within `limit` seconds.
wait_app_within() {
  local end=$((SECONDS + $1))
  while app_running; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
  wait_app
}

# The window id of the piece's window, waiting up to `limit` seconds for it.
find_window() {
  local limit=${1:-60} id=""
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    id=$(timeout 5 xdotool search --name '^Kivran - Olvaten$' 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    app_running || fail "the program ended before its window appeared"
    sleep 0.2
  done
  fail "no window within $limit s"
}

# A grab of the whole screen into the given PNG file.
grab() { timeout 30 import -window root "$1" || fail "import failed"; }

# Mean brightness of an image, 0..1.
mean_of() { timeout 30 identify -format '%[fx:mean]' "$1"; }

# Normalised root-mean-square difference between two images of one size, 0..1, taken over
# 24 x 15 box averages: the twinkle of single particles averages out, the layout of the scene
# (where the camera stands) does not.
difference_of() {
  local text
  timeout 30 /usr/bin/convert "$1" -filter box -resize '24x15!' "$work/small-a.png"
  timeout 30 /usr/bin/convert "$2" -filter box -resize '24x15!' "$work/small-b.png"
  text=$(timeout 30 compare -metric RMSE "$work/small-a.png" "$work/small-b.png" null: 2>&1 || true)  # 1: differ
  sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' <<<"$text"
}

# True when `a` > `b` for two decimal numbers.
greater() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Waits until the screen shows something other than black (the first frames have been
# presented); at most `limit` seconds.
wait_for_picture() {
  local limit=${1:-120}
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    grab "$work/probe.png"
    greater "$(mean_of "$work/probe.png")" 0.02 && return 0
    app_running || fail "the program ended before anything was drawn"
    sleep 1
  done
  fail "nothing was drawn within $limit s"
}

# The processor time (user + system, in clock ticks) the program has used so far.
cpu_ticks() {
  local pid
  pid=$(pgrep -P "$app_pid" -x kivran | head -n 1 || true)
  [ -n "$pid" ] || pid=$app_pid
  awk '{ print $14 + $15 }' "/proc/$pid/stat"
}

# Sends the window manager's close request (WM_DELETE_WINDOW) to a window.
close_request() {
  local helper="$work/close-request"
  if [ ! -x "$helper" ]; then
    cat >"$work/close-request.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 2) return 1;
  Window w = (Window)strtoul(argv[1], NULL, 0);
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XCloseDisplay(d);
  return 0;
}
EOF
    cc -o "$helper" "$work/close-request.c" -lX11 || fail "could not build the close-request helper"
  fi
  timeout 10 "$helper" "$1" || fail "the close request could not be sent"
}
