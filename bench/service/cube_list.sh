#!/usr/bin/env bash
# GetCubeList against the real daemon as the operations are written: every
# call builds its container, reads the repository (SQLite, one cube) and
# logs in (one password hash check at the stored count of 100,000), at 1, 8
# and 32 connections, with wrk on loopback only.
#
# Manual, bounded: each run lasts DURATION seconds (default 10) after a 3 s
# warm-up. On 8 or more cores the daemon runs on cores 0-5 and wrk on 6-7.
#   bash bench/service/cube_list.sh [build/service/Pellandrix2Services]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
program=${1:-$root/build/service/Pellandrix2Services}
duration=${DURATION:-10}
python=/usr/bin/python3
command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-deps.sh)"; exit 1; }

server_cpus="" wrk_cpus=""
if [ "$(nproc)" -ge 8 ]; then
  server_cpus="taskset -c 0-5" wrk_cpus="taskset -c 6,7"
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/plx-bench-svc-XXXXXX")
cleanup() {
  [ -f "$folder/daemon.pid" ] && kill "$(cat "$folder/daemon.pid")" 2>/dev/null || true
  sleep 0.5
  rm -rf "$folder"
}
trap cleanup EXIT
cp "$program" "$folder/Pellandrix2Services"
port=$($python -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
$python "$root/scripts/make_demo_data.py" "$folder/facts.sqlite" 1000 > /dev/null
$server_cpus $python "$root/scripts/demo_service.py" "$folder" "$folder/facts.sqlite" \
  --port "$port" --password-file "$folder/password"
PLX_BENCH_PASSWORD=$(cat "$folder/password")
export PLX_BENCH_PASSWORD
pid=$(cat "$folder/daemon.pid")

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
run() {  # threads connections seconds
  local before line requests
  before=$(ticks)
  line=$($wrk_cpus wrk --latency -t"$1" -c"$2" -d"$3"s -s "$here/cube_list.lua" \
    "http://127.0.0.1:$port/soap/IPellandrixServices" | grep RESULT)
  requests=${line##* }
  echo "GetCubeList -c$2: ${line#RESULT } $(awk -v t=$(( $(ticks) - before )) -v n="$requests" \
    -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "  server CPU %.1f us/request", t / hz * 1e6 / (n ? n : 1) }')"
}
run 2 8 3 > /dev/null  # warm-up
for c in 1 8 32; do
  run $(( c == 1 ? 1 : 4 )) "$c" "$duration"
done
