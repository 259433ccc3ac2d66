# The piece under the viewer's hands, in one run: keys (Page Down, Space) and a drag move the
# journey; a key press starts the sound (SDL's disk audio driver); a minimised (unmapped) window
# draws nothing and pauses the sound, and the sound comes back with the window; a close request
# then ends the program with code 0.
source "$2/native/kivran/tests/support/window.bash"
start_xvfb
settle=8  # seconds for a few frames on a software GPU
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"

start_app 540
window=$(find_window 120)
wait_for_picture 240
[ ! -s "$work/audio.raw" ] || fail "sound started before any input"

# How much the picture changes by itself over a few seconds.
grab "$work/a.png"
cpu0=$(cpu_ticks)
sleep "$settle"
cpu_drawing=$(( $(cpu_ticks) - cpu0 ))
grab "$work/b.png"
still=$(difference_of "$work/a.png" "$work/b.png")

# A key that scrolls nothing still opens the audio output: the disk file grows with sound in it.
timeout 10 xdotool windowfocus --sync "$window" || true
timeout 10 xdotool key --window "$window" a
# The key is read between frames, which may be seconds apart on a loaded machine.
end=$((SECONDS + 60))
until [ -s "$work/audio.raw" ]; do
  [ $SECONDS -lt $end ] || fail "a key press did not start the sound (within 60 s)"
  sleep 0.2
done
sleep 1
size1=$(stat -c %s "$work/audio.raw")
sleep 1
size2=$(stat -c %s "$work/audio.raw")
[ "$size2" -gt "$size1" ] || fail "the sound does not play on"
# Distinct byte values written between two sizes of the file: silence is one value (0, or 0x80 for
# unsigned formats), sound many.
byte_values() { tail -c +"$(($1 + 1))" "$work/audio.raw" | head -c "$(($2 - $1))" | od -An -v -tx1 | tr -s ' ' '\n' | sort -u | grep -c . || true; }
[ "$(byte_values "$size1" "$size2")" -gt 1 ] || fail "the sound is only silence"
# Waits up to `limit` seconds for a one-second stretch of the file that is silence (`silent`) or
# sound (`sound`). The program reacts to the window only between frames, and a frame of the
# software GPU can take seconds on a loaded machine, so the change is waited for, not timed.
wait_for_audio() {
  local want=$1 end=$((SECONDS + $2)) a b
  while [ $SECONDS -lt $end ]; do
    a=$(stat -c %s "$work/audio.raw")
    sleep 1
    b=$(stat -c %s "$work/audio.raw")
    if [ "$(byte_values "$a" "$b")" -le 1 ]; then [ "$want" = silent ] && return 0
    else [ "$want" = sound ] && return 0; fi
  done
  return 1
}

# Dragging upward moves the journey forward (three strokes of most of the window).
grab "$work/b.png"
for stroke in 1 2 3; do
  timeout 10 xdotool mousemove --window "$window" 756 900 mousedown 1
  for y in 800 700 600 500 400 300 200 100 50; do timeout 10 xdotool mousemove --window "$window" 756 $y; sleep 0.02; done
  timeout 10 xdotool mouseup 1
done
sleep "$settle"
grab "$work/c.png"
drag=$(difference_of "$work/b.png" "$work/c.png")
greater "$drag" "$(awk -v s="$still" 'BEGIN { print 2 * s + 0.02 }')" ||
  fail "a drag did not move the journey (change $drag against $still standing still)"

# Page Down and Space move the journey forward (far: into the next scenes).
timeout 10 xdotool key --window "$window" Next Next Next Next Next Next Next space
sleep "$settle"
grab "$work/d.png"
keys=$(difference_of "$work/c.png" "$work/d.png")
greater "$keys" "$(awk -v s="$still" 'BEGIN { print 2 * s + 0.02 }')" ||
  fail "keys did not move the journey (change $keys against $still standing still)"

# Minimised: no frames (hardly any processor time) and paused sound (the disk driver writes
# silence while the device is paused), measured from the moment the sound has stopped.
timeout 10 xdotool windowunmap --sync "$window"
wait_for_audio silent 60 || fail "the sound plays on while the window is minimised (still after 60 s)"
cpu1=$(cpu_ticks)
size3=$(stat -c %s "$work/audio.raw")
sleep "$settle"
cpu_hidden=$(( $(cpu_ticks) - cpu1 ))
size4=$(stat -c %s "$work/audio.raw")
[ "$cpu_hidden" -lt $((cpu_drawing / 4 + 5)) ] ||
  fail "a minimised window still draws ($cpu_hidden ticks against $cpu_drawing while drawing)"
[ "$(byte_values "$size3" "$size4")" -le 1 ] || fail "the sound plays on while the window is minimised"

# Restored: the sound comes back.
timeout 10 xdotool windowmap --sync "$window"
wait_for_audio sound 60 || fail "the sound did not come back with the window (within 60 s)"

close_request "$window"
wait_app
[ "$app_code" = 0 ] || fail "a close request ended the program with code $app_code"
echo "input: 6 passed, 0 failed"
