# Ending the window mode: the window manager's close request, a console interrupt (SIGINT) and
# the window destroyed by another X client (while drawing, and while unmapped) each end the
# process soon and without an X error report: normally, with code 0, when no screenshot was
# asked for; with code 1, no file and the line that says why when one was asked for and not yet
# taken.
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

# way | a screenshot pending (--after 200) | exit code | the line on standard error
rows=(
  "close            - 0"
  "interrupt        - 0"
  "destroy          - 0"
  "destroy-unmapped - 0"
  "close            screenshot 1 Closed before the screenshot: no screenshot."
  "destroy          screenshot 1 Closed before the screenshot: no screenshot."
  "interrupt        screenshot 1 Stopped before the screenshot: no screenshot."
)
for row in "${rows[@]}"; do
  read -r way shot code line <<<"$row"
  what=$way
  [ "$shot" = - ] || what="$way with a screenshot pending"
  rm -f "$work/never.png"
  if [ "$shot" = screenshot ]; then start_app 240 --screenshot "$work/never.png" --after 200; else start_app 240; fi
  window=$(find_window 120)
  sleep 2
  end_by "$way"
  wait_app_within 20 || fail "$what: the program still runs 20 s later"
  [ "$app_code" = "$code" ] || fail "$what ended the program with code $app_code, not $code"
  if grep -E 'X Error|BadWindow|BadDrawable' "$work/err" >&2; then fail "$what: an X error was reported"; fi
  [ ! -e "$work/never.png" ] || fail "$what left a screenshot"
  if [ -n "$line" ]; then grep -qxF "$line" "$work/err" || fail "$what did not say \"$line\""; fi
done
echo "lifecycle: ${#rows[@]} passed, 0 failed"
