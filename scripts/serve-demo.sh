#!/usr/bin/env bash
# Starts the cube service on the demo data: installs the packages, builds the
# release form of Pellandrix2Services in build/, writes the demo fact table
# (scripts/make_demo_data.py; PLX_DEMO_ROWS rows, default 1,000,000), and
# starts the daemon in build/demo-service/ on 127.0.0.1:8888 with a new SQLite
# repository that holds the data source "Demo sales", the cube "Demo" and the
# user "admin", whose new random password is printed once. The cube is
# processed as the desktop processes it, into its cache file
# build/demo-service/Cache/Demo.cube, so the service loads its rows once and
# keeps them between calls; the report call printed at the end is answered in
# milliseconds. A daemon that an earlier run started is stopped first. Stop it
# with the kill command printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/build/demo-service
rows=${PLX_DEMO_ROWS:-1000000}
python=/usr/bin/python3

bash "$root/scripts/install-deps.sh"

if [ -f "$demo/daemon.pid" ]; then
  pid=$(cat "$demo/daemon.pid")
  if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$demo/Pellandrix2Services" ]; then
    echo "Stopping the demo service an earlier run started (pid $pid)"
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
fi

# The daemon, and the cube-file writer that caches the demo cube.
bash "$root/scripts/build_release.sh" Pellandrix2Services cube_layout_tool

rm -rf "$demo"
mkdir -p "$demo"
cp "$root/build/service/Pellandrix2Services" "$demo/"
echo "Writing the demo fact table ($rows rows)"
$python "$root/scripts/make_demo_data.py" "$demo/demo.sqlite" "$rows"
$python "$root/scripts/demo_service.py" "$demo" "$demo/demo.sqlite" --port 8888 \
  --password-file "$demo/.password" --cube-tool "$root/build/tests/service/container/cube_layout_tool"
password=$(cat "$demo/.password")
rm -f "$demo/.password"

cat <<TEXT

Pellandrix2Services is running (pid $(cat "$demo/daemon.pid"); log lines in $demo/daemon.log).
  Service page: http://127.0.0.1:8888/
  WSDL:         http://127.0.0.1:8888/wsdl/IPellandrixServices
  User admin, password $password  (shown this once; only its hash is stored)
TEXT
# The service stays up whatever the calls answer, and says how to stop it.
calls=0
bash "$root/scripts/demo_calls.sh" "$demo" http://127.0.0.1:8888 "$password" || calls=$?
echo
echo "Stop it with: kill $(cat "$demo/daemon.pid")"
exit "$calls"
