#!/usr/bin/env bash
# The desktop program under Xvfb, as a user meets it: started from a program
# folder of its own, the login typed with xdotool after the splash, the main
# window with its cube list saved as a screenshot for a person to look at;
# then a second start in which Alt+F4 in the login dialog ends the program.
#
#   run_program.sh PROGRAM SCREENSHOT_FOLDER    (on an X display: scripts/with_xvfb.sh)
set -euo pipefail
program=${1:?program}
shots=${2:?screenshot folder}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$shots"
folder=$(mktemp -d "${TMPDIR:-/tmp}/plx-xvfb-XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT
password='Xvfb-pass-1'
cp "$program" "$folder/Pellandrix2"
/usr/bin/python3 "$here/make_program_folder.py" "$folder" "$password"
export QT_QPA_PLATFORM=xcb

# The login dialog appears once the splash has closed itself (2 s).
wait_window() {  # title regex, seconds
  local deadline=$(( $(date +%s) + $2 ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "no window named $1" >&2
  return 1
}

"$folder/Pellandrix2" > "$folder/run1.log" 2>&1 &
pid=$!
login=$(wait_window '^Login$' 60)
xdotool windowfocus --sync "$login"
xdotool type --delay 20 admin
xdotool key Tab
xdotool type --delay 20 -- "$password"
xdotool key Return
# The main window appears with the cube list after the login.
wait_window '^Pellandrix2 v' 30 > /dev/null || true
sleep 1
if xdotool search --onlyvisible --name '^Login$' > /dev/null 2>&1; then
  import -window root "$shots/login-refused.png"
  echo "the login dialog is still open" >&2
  exit 1
fi
import -window root "$shots/main-window.png"
kill -0 "$pid"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
if grep -q "$password" "$folder/run1.log"; then
  echo "the password was written to the program's output" >&2
  exit 1
fi

# Alt+F4 in the login dialog ends the program.
"$folder/Pellandrix2" > "$folder/run2.log" 2>&1 &
pid=$!
login=$(wait_window '^Login$' 60)
xdotool windowfocus --sync "$login"
xdotool key alt+F4
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  import -window root "$shots/alt-f4.png"
  echo "Alt+F4 did not end the program" >&2
  exit 1
fi
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { cat "$folder/run2.log" >&2; echo "exit code $status" >&2; exit 1; }
echo "screenshot: $shots/main-window.png"
