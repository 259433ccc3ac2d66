# The window mode's screenshot: a PNG of the journey after --after seconds, then a normal end;
# a screenshot that cannot be written ends the process with code 1 and a line naming it, and
# keeps the previous file; a descriptor name the caller did not hand over is refused; a window
# wider than the GPU can draw is clamped to its limit. (Ending before the screenshot is taken:
# lifecycle.sh.)
source "$2/native/kivran/tests/support/window.bash"
start_xvfb

start_app 240 --screenshot "$work/shot.png" --after 2
wait_app
[ "$app_code" = 0 ] || fail "--screenshot ended with code $app_code"
[ -s "$work/shot.png" ] || fail "no screenshot was written"
size=$(identify -format '%w %h' "$work/shot.png")
[ "$size" = "1512 945" ] || fail "the screenshot measures $size, not 1512 945"

# The folder for the file is a plain file: nothing can be written there.
: >"$work/blocker"
start_app 240 --screenshot "$work/blocker/shot.png" --after 0
wait_app
[ "$app_code" = 1 ] || fail "an unwritten screenshot ended with code $app_code, not 1"
grep -qxF "Couldn't write $work/blocker/shot.png: not a directory." "$work/err" || fail "an unwritten screenshot was not reported"
# A screenshot past the file-size limit (SIGXFSZ ignored, so the write fails instead of killing
# the process) leaves the previous file as it was, with code 1.
printf 'the previous screenshot' >"$work/kept.png"
code=0
(trap '' XFSZ; ulimit -f 1; exec timeout -s KILL 240 "$kivran" --screenshot "$work/kept.png" --after 0 2>"$work/err") ||
  code=$?
[ "$code" = 1 ] || fail "a screenshot past the file-size limit ended with code $code, not 1"
[ "$(cat "$work/kept.png")" = "the previous screenshot" ] || fail "a failed screenshot damaged the previous file"
grep -qxF "Couldn't write $work/kept.png: file too large." "$work/err" || fail "a screenshot past the file-size limit was not reported"

# A descriptor name is written only where the caller handed that descriptor over: the display
# connection takes 3 when the shell leaves it closed, and standard output closed at the start is
# held on the null device; both are refused at once, and nothing goes into the display connection.
for row in "/dev/fd/3|3" "/dev/stdout|1"; do
  name=${row%|*}
  code=0
  (eval "exec ${row#*|}>&-"; exec timeout -s KILL 60 "$kivran" --screenshot "$name" --after 0 2>"$work/err") ||
    code=$?
  [ "$code" = 1 ] || fail "--screenshot $name with nothing handed over there ended with code $code, not 1"
  grep -qxF "Couldn't write $name: bad file descriptor." "$work/err" || fail "--screenshot $name was not refused"
  if grep -q 'X Error' "$work/err"; then fail "--screenshot $name wrote into the display connection"; fi
done

# A window wider than the GPU's largest texture draws at that limit: no GPU error, a screenshot
# clamped to the limit (16384 on the software renderer), a normal end.
start_app 240 --screenshot "$work/wide.png" --after 4
window=$(find_window 120)
xdotool windowsize "$window" 16400 40
wait_app
[ "$app_code" = 0 ] || fail "the wide window ended with code $app_code"
grep -v '^\[gpu\] \(adapter\|surface\)' "$work/err" | grep -q '^\[gpu\] ' && fail "the wide window had GPU errors"
# (read from the PNG header: ImageMagick's default policy refuses images this wide)
size=$(printf '%d %d' "0x$(od -An -tx1 -j16 -N4 "$work/wide.png" | tr -d ' \n')" \
  "0x$(od -An -tx1 -j20 -N4 "$work/wide.png" | tr -d ' \n')")
[ "$size" = "16384 40" ] || fail "the wide window's screenshot measures $size, not 16384 40"
echo "screenshot: 5 passed, 0 failed"
