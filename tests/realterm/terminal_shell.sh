#!/bin/sh
# The program a test terminal runs: it carries out the commands the test writes, one
# a line, into the fifo DIR/commands, in DIR, and answers each on the fifo DIR/acks.
# The test holds both fifos open for as long as the terminal runs. The terminal's tty
# goes to DIR/tty.name, for the test's own writes to the terminal.
#   print FILE  writes the bytes of FILE to the terminal
#   run [CMD]   runs $TORGEN (or the command CMD, words split at blanks) in the
#               foreground, its process id in torgen.pid; the
#               terminal's settings (stty -g) before and after go to stty.before and
#               stty.after, its exit status into the answer "ran STATUS"
#   replies     runs $REPLY_DUMP, which writes the terminal's replies to the start-up
#               queries into the file replies; answers "replied"
#   quit        ends
dir=$1
cd "$dir" || exit 1
# A break reaches the whole foreground group; the shell outlives it.
trap : INT
exec 4< commands 5> acks
# A terminal whose compositor sizes its window after it starts (foot on sway) gets
# its 80 columns and $TERMINAL_ROWS rows a moment later: up to 5 s for them.
tries=0
while [ "$(stty size)" != "$TERMINAL_ROWS 80" ] && [ $tries -lt 100 ]; do
  sleep 0.05
  tries=$((tries + 1))
done
stty size > stty.size
tty > tty.name
echo ready >&5
while read -r command argument <&4; do
  case $command in
    print)
      cat "$argument"
      echo printed >&5 ;;
    run)
      stty -g > stty.before
      # Standard error as found for torgen, but not for the shell's own note on a
      # program ended by a signal; the fifos are the shell's own.
      # shellcheck disable=SC2086 # the command's words are split on purpose
      { sh -c 'echo $$ > torgen.pid; exec "$@" 2>&3 3>&-' sh ${argument:-"$TORGEN"} 4<&- 5>&-; } 3>&2 2>/dev/null
      status=$?
      stty -g > stty.after
      echo "ran $status" >&5 ;;
    replies)
      "$REPLY_DUMP" replies 4<&- 5>&-
      echo replied >&5 ;;
    quit)
      echo bye >&5
      exit 0 ;;
  esac
done
