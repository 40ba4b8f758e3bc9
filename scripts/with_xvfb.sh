#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb picks a free display and
# tells its number through -displayfd, so any number of these may start at
# once (xvfb-run -a guesses a free number and two runs may take the same).
#
#   with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/plx-xvfb-XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# The cookie keeps other users' programs off this display, as xvfb-run's does.
export XAUTHORITY="$dir/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads its cookies when it starts, before its number is known:
# the cookie goes in under a placeholder name, and under the real one after.
xauth -q -f "$XAUTHORITY" add "plx-xvfb/unix:0" . "$cookie"
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" \
  3> "$dir/display" > "$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 30 number < "$dir/display"; then
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
export DISPLAY=":$number"
rc=0
"$@" || rc=$?
exit "$rc"
