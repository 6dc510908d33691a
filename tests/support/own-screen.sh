#!/usr/bin/env bash
# Runs a test program that opens windows on a screen of its own: an X server (Xvfb) that no other
# program uses and a Wine desktop named after the program, so that test programs running side by
# side never cover each other's windows, take each other's foreground or receive each other's
# mouse and keyboard. The programs it starts (the main application, the tray) inherit both.
# Usage: own-screen.sh wine test-program.exe [arguments...]   (in the tests' Wine prefix)
set -u
wine=$1
program=$2
shift 2
name=$(basename "$program")

# Xvfb chooses a free display itself and writes its number once it accepts connections.
fifo=$(mktemp -u "${TMPDIR:-/tmp}/vyx-screen.XXXXXX")
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
display=""
read -r -t 30 display <"$fifo" || true
rm -f "$fifo"
if [ -z "$display" ]; then
  echo "own-screen: no X server could be started for $name" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
stop_screen() {
  # The desktop's process ends with its X server.
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}
trap stop_screen EXIT
export DISPLAY=":$display"

# A program starts in the desktop its settings name; one of its own for each test program.
"$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$name\\Explorer" /v Desktop /d "vyx-${name%.exe}" /f >/dev/null 2>&1 ||
  echo "own-screen: the desktop of $name could not be set" >&2

# Run in the background, so that a time-out's signal ends the program as well as the screen.
"$wine" "$program" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; exit 143' TERM INT
wait "$child"
