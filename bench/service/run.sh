#!/usr/bin/env bash
# The ceiling of the cube service's wire: HTTP server, SOAP reader, dispatch,
# writer, with the recording implementation of the interface behind it (no
# work of its own). A SOAP call (GetCubeDimensions, answered with a one-item
# array holding the cube name it was sent: an echo) and GET of the WSDL, at
# 1, 8 and 32 connections, with wrk on loopback only.
#
# Manual, bounded: each run lasts DURATION seconds (default 10) after a 3 s
# warm-up. On 8 or more cores the server runs on cores 0-5 and wrk on 6-7.
#   bash bench/service/run.sh [build/tests/service/intf/soap_test_server]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
server=${1:-$here/../../build/tests/service/intf/soap_test_server}
duration=${DURATION:-10}
command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-deps.sh)"; exit 1; }

server_cpus="" wrk_cpus=""
if [ "$(nproc)" -ge 8 ]; then
  server_cpus="taskset -c 0-5" wrk_cpus="taskset -c 6,7"
fi

coproc SERVER { exec $server_cpus "$server"; }
trap 'exec {SERVER[1]}>&-; wait "$SERVER_PID" 2>/dev/null || true' EXIT
read -r word port <&"${SERVER[0]}"
[ "$word" = port ] || { echo "the server did not start"; exit 1; }
say() { echo "$*" >&"${SERVER[1]}"; read -r _ <&"${SERVER[0]}"; }
say record 0
say strings "$(printf Demo1M | od -An -tx1 | tr -d ' \n')"

# The server's CPU time in clock ticks (user + system).
ticks() { awk '{print $14 + $15}' "/proc/$SERVER_PID/stat"; }
run() {  # target path threads connections seconds
  local before line requests
  before=$(ticks)
  line=$(PLX_BENCH_TARGET=$1 $wrk_cpus wrk --latency -t"$3" -c"$4" -d"$5"s \
    -s "$here/soap_call.lua" "http://127.0.0.1:$port$2" | grep RESULT)
  requests=${line##* }
  # CPU per request does not depend on what else the machine runs.
  echo "$1 -c$4: ${line#RESULT } $(awk -v t=$(( $(ticks) - before )) -v n="$requests" \
    -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "  server CPU %.1f us/request", t / hz * 1e6 / n }')"
}
for target in soap wsdl; do
  path=/soap/IPellandrixServices
  [ "$target" = wsdl ] && path=/wsdl/IPellandrixServices
  run "$target" "$path" 2 8 3 >/dev/null  # warm-up
  for c in 1 8 32; do
    t=$(( c == 1 ? 1 : 2 ))
    run "$target" "$path" "$t" "$c" "$duration"
  done
done
