#!/usr/bin/env bash
# Starts the desktop designer Pellandrix2 on the demo data: installs the
# packages, builds the release form of Pellandrix2 in build/ (with the cube
# service and the cube-file writer, which set the demo up), writes the demo
# fact table (scripts/make_demo_data.py; PLX_DEMO_ROWS rows, default
# 1,000,000) and the program folder build/desktop-demo/, and starts the
# program from there on the display in $DISPLAY.
#
# The folder is set up in server mode on the demo SQLite file: its
# Pellandrix.xpn names build/desktop-demo/demo.sqlite, which holds both the
# fact table "sales" and the repository tables with the data source "Demo
# sales", the cube "Demo" (rows Region, the sum of Amount; cached in
# Cache/Demo.cube) and the user "admin", whose new random password is printed
# once (only its hash is stored). scripts/demo_service.py writes it as it
# does for scripts/serve-demo.sh, through a cube service started on a free
# loopback port for the set-up and stopped after it.
#
#   bash scripts/desktop-demo.sh
#   bash scripts/desktop-demo.sh --folder-only BUILD FOLDER
#
# --folder-only writes the program folder FOLDER (new or empty) from the
# programs of the build folder BUILD and prints the password; it installs,
# builds and starts nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${PLX_DEMO_ROWS:-1000000}
python=/usr/bin/python3

if [ "${1:-}" = "--folder-only" ]; then
  build=$(cd "${2:?build folder}" && pwd)
  demo=${3:?program folder}
  start=0
  if [ -e "$demo" ] && [ -n "$(ls -A "$demo")" ]; then
    echo "desktop-demo.sh: $demo is not empty" >&2
    exit 1
  fi
else
  build=$root/build
  demo=$build/desktop-demo
  start=1
  bash "$root/scripts/install-deps.sh"
  bash "$root/scripts/build_release.sh" Pellandrix2 Pellandrix2Services cube_layout_tool
fi

rm -rf "$demo"
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
cp "$build/service/Pellandrix2Services" "$demo/"
echo "Writing the demo fact table ($rows rows)"
$python "$root/scripts/make_demo_data.py" "$demo/demo.sqlite" "$rows"
$python "$root/scripts/demo_service.py" "$demo" "$demo/demo.sqlite" --port 0 --stop \
  --password-file "$demo/.password" --cube-tool "$build/tests/service/container/cube_layout_tool"
password=$(cat "$demo/.password")
rm -f "$demo/.password"
cp "$build/desktop/Pellandrix2" "$demo/"

cat <<TEXT

The program folder $demo is ready:
  Pellandrix2       the program; it reads its settings from the files beside it:
  Pellandrix.ini    [Params] Mode=1 (server mode) and the stored form of admin's password
  Pellandrix.xpn    the server database: the SQLite file demo.sqlite (kind SQLite)
  demo.sqlite       the fact table "sales" and the repository (cube "Demo", data source "Demo sales")
  Cache/            the cube's cache file Demo.cube
  User admin, password $password  (shown this once; only its hash is stored)
TEXT

[ "$start" -eq 1 ] || exit 0
if [ -z "${DISPLAY:-}" ] || ! xdotool getdisplaygeometry > /dev/null 2>&1; then
  cat <<TEXT

There is no display to show the program on (DISPLAY is "${DISPLAY:-}"). Start it on one, or
under Xvfb and look at the screen as a picture:
  Xvfb :99 -screen 0 1280x1024x24 &
  DISPLAY=:99 $demo/Pellandrix2 &
  DISPLAY=:99 import -window root screen.png
TEXT
  exit 0
fi
echo
echo "Starting Pellandrix2 on $DISPLAY: log in as admin with the password above."
exec "$demo/Pellandrix2"
