# Ending the window mode: the window manager's close request, a console interrupt (SIGINT) and
# the window destroyed by another X client (while drawing, and while unmapped) each end the
# process normally, with code 0, soon, and without an X error report.
source "$2/native/kivran/tests/support/window.bash"
start_xvfb

# Ends the running program's window in one of the ways above.
end_by() {
  case $1 in
    close) close_request "$window" ;;
    interrupt) kill -INT "$app_pid" ;;
    destroy) timeout 10 xdotool windowclose "$window" ;;
    destroy-unmapped)
      timeout 10 xdotool windowunmap --sync "$window"
      sleep 3  # long enough to have stopped drawing: nothing more is asked of the window
      timeout 10 xdotool windowclose "$window"
      ;;
  esac
}

ways=(close interrupt destroy destroy-unmapped)
for way in "${ways[@]}"; do
  start_app 240
  window=$(find_window 120)
  sleep 2
  end_by "$way"
  wait_app_within 20 || fail "$way: the program still runs 20 s later"
  [ "$app_code" = 0 ] || fail "$way ended the program with code $app_code"
  if grep -E 'X Error|BadWindow|BadDrawable' "$work/err" >&2; then fail "$way: an X error was reported"; fi
done
echo "lifecycle: ${#ways[@]} passed, 0 failed"
