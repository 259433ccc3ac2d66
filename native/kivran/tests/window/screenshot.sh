# The window mode's screenshot: a PNG of the journey after --after seconds, then a normal end;
# a screenshot that cannot be written ends the process with code 1.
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
echo "screenshot: 2 passed, 0 failed"
