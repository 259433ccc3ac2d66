# Ending the window mode: the window manager's close request and a console interrupt (SIGINT)
# each end the process normally, with code 0.
source "$2/native/kivran/tests/support/window.bash"
start_xvfb

start_app 240
window=$(find_window 120)
sleep 2
close_request "$window"
wait_app
[ "$app_code" = 0 ] || fail "a close request ended the program with code $app_code"

start_app 240
find_window 120 >/dev/null
sleep 2
kill -INT "$app_pid"
wait_app
[ "$app_code" = 0 ] || fail "SIGINT ended the program with code $app_code"
echo "lifecycle: 2 passed, 0 failed"
