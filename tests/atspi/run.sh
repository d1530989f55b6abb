#!/bin/sh
# Runs the program on a private screen with the desktop's accessibility bus and reads it as a
# screen reader does (walk.py). Run inside dbus-run-session. Usage: run.sh PROGRAM
set -eu
trap "" PIPE # a walker that stops early must not stop the report of why
program=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
app= xvfb= bus=
trap 'kill $app $xvfb $bus 2>/dev/null || true; rm -rf "$work"' EXIT
for tool in Xvfb xdotool dbus-send /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (run scripts/deps --test)"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing: python3-pyatspi (run scripts/deps --test)"; exit 1; }
# A free display, as the X server picks it.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 40); do [ -s "$work/display" ] && break; sleep 0.25; done
export DISPLAY=:$(cat "$work/display")
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
# The accessibility bus is up once its launcher hands out the bus's address.
address=
for _ in $(seq 1 100); do
  address=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p') || true
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "$address" ] || { echo "the accessibility bus did not start within 10 s"; exit 1; }
# A program folder with the password "prova" ([Accesso] Valore, enciphered) and no cards.
printf '[Accesso]\r\nValore=9E25935DB1\r\n' > "$work/unins000.dll"
CARTUVIA_FOLDER=$work QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
  QT_ACCESSIBILITY=1 "$program" >/dev/null 2>&1 &
app=$!
mkfifo "$work/answers"
/usr/bin/python3 -u "$here/walk.py" < "$work/answers" > "$work/out" &
walker=$!
exec 3> "$work/answers"
# The password is typed as from a keyboard, once the login has been read.
for _ in $(seq 1 60); do grep -q READY-LOGIN "$work/out" 2>/dev/null && break; sleep 0.5; done
xdotool type --delay 50 prova
xdotool key Return
echo go >&3
status=0
wait $walker || status=$?
cat "$work/out"
exit $status
