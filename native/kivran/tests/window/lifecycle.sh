# Ending the window mode: the window manager's close request, a console interrupt (SIGINT) and
# the window destroyed by another X client (while drawing, and while unmapped) each end the
# process soon and without an X error report: normally, with code 0, when no screenshot was
# asked for; with code 1, no file and the line that says why when one was asked for and not yet
# taken. With the display server stopped, so that the program waits on it, a second SIGTERM or
# SIGINT ends it at once, by that signal.
source "$2/native/kivran/tests/support/window.bash"
start_xvfb

# Stops the display server and sends the program two of the signal `sig` (lower case), the second
# once the first is taken. The server goes on once the program has ended.
twice_with_the_display_stopped() {
  local sig=${1^^} pid end
  pid=$(program_pid)
  kill -STOP "$xvfb_pid"
  kill -"$sig" "$pid"
  end=$((SECONDS + 20))
  while signal_pending "$pid" "$sig"; do
    [ $SECONDS -lt $end ] || fail "the program did not take SIG$sig"
    sleep 0.1
  done
  kill -"$sig" "$pid"
}

# Ends the running program's window in one of the ways above.
end_by() {
  case $1 in
    close) close_request "$window" ;;
    interrupt) kill -INT "$(program_pid)" ;;
    term-twice-stopped | int-twice-stopped) twice_with_the_display_stopped "${1%%-*}" ;;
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
  "term-twice-stopped - 143"
  "int-twice-stopped  - 130"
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
  kill -CONT "$xvfb_pid"
  [ "$app_code" = "$code" ] || fail "$what ended the program with code $app_code, not $code"
  if grep -E 'X Error|BadWindow|BadDrawable' "$work/err" >&2; then fail "$what: an X error was reported"; fi
  [ ! -e "$work/never.png" ] || fail "$what left a screenshot"
  if [ -n "$line" ]; then grep -qxF "$line" "$work/err" || fail "$what did not say \"$line\""; fi
done
echo "lifecycle: ${#rows[@]} passed, 0 failed"
