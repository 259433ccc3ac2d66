#!/usr/bin/env bash
# Window-mode figures under Xvfb: time from start to the first presented frame, frames per second
# over the next `seconds`, and the peak resident memory. Usage:
#   window-bench.bash <kivran-binary> [seconds=30] [cores]   (cores: run under taskset with that many)
set -euo pipefail
kivran=$1
seconds=${2:-30}
cores=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

cc -shared -fPIC -O2 -o "$work/present_timing.so" "$here/present_timing.c" -ldl
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
until grep -q '^[0-9]' "$work/display"; do sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY

run=()
if [ -n "$cores" ]; then
  run=(taskset -c "0-$((cores - 1))")
  export LP_NUM_THREADS=$cores
fi
limit=$((seconds + 300))
KIVRAN_PRESENT_LOG="$work/presents" LD_PRELOAD="$work/present_timing.so" \
  timeout -s INT "$limit" "${run[@]}" "$kivran" >/dev/null 2>"$work/err" &
pid=$!
# Stop `seconds` after the first frame; the peak memory is read just before.
until [ -s "$work/presents" ] || ! kill -0 $pid 2>/dev/null; do sleep 0.2; done
sleep "$seconds"
program=$(pgrep -P $pid | head -n 1)
rss=$(awk '/^VmHWM/ { print $2 }' "/proc/$program/status" 2>/dev/null || echo 0)
kill -INT $pid
wait $pid || true
awk -v rss="$rss" '
  NR == 1 { first = $1 } { last = $1; n = NR }
  END {
    if (n == 0) { print "no frame was presented"; exit 1 }
    printf "first frame presented after %.2f s\n", first
    if (n > 1) printf "%d frames in %.2f s after it: %.2f frames per second\n", n - 1, last - first, (n - 1) / (last - first)
    printf "peak resident memory %.0f MiB\n", rss / 1024
  }' "$work/presents"
