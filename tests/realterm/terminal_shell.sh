#!/bin/sh
# The program a test terminal runs: it carries out the commands the test writes, one
# a line, into the fifo DIR/commands, in DIR, and answers each on the fifo DIR/acks.
#   print FILE  writes the bytes of FILE to the terminal
#   run         runs $TORGEN in the foreground, its process id in torgen.pid; the
#               terminal's settings (stty -g) before and after go to stty.before and
#               stty.after, its exit status into the answer "ran STATUS"
#   quit        ends
dir=$1
cd "$dir" || exit 1
# A break reaches the whole foreground group; the shell outlives it.
trap : INT
stty size > stty.size
echo ready > acks
while read -r command argument < commands; do
  case $command in
    print)
      cat "$argument"
      echo printed > acks ;;
    run)
      stty -g > stty.before
      # Standard error as found for torgen, but not for the shell's own note on
      # a program ended by a signal.
      { sh -c 'echo $$ > torgen.pid; exec "$TORGEN" 2>&3 3>&-'; } 3>&2 2>/dev/null
      status=$?
      stty -g > stty.after
      echo "ran $status" > acks ;;
    quit)
      echo bye > acks
      exit 0 ;;
  esac
done
