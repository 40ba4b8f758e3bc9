#!/usr/bin/env bash
# The client calls a user of the demo service is shown (scripts/serve-demo.sh
# runs this once the service is up): the cube list of the user admin and the
# demo cube's pivot as an HTML page, each run once through
# scripts/soap_call.py and printed as a command to type again.
#
#   demo_calls.sh FOLDER URL PASSWORD
#
# FOLDER receives the page (demo.html). Every password works, also one that
# begins with "-": it follows "--" in every command, and the printed
# commands have each word quoted for the shell.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=${1:?folder}
url=${2:?service address}
password=${3?password}
python=/usr/bin/python3

call=("$python" "$root/scripts/soap_call.py")
[ "$url" = "http://127.0.0.1:8888" ] || call+=(--url "$url")
# A command as the shell reads it back.
shown() { printf '%q ' "$@" | sed 's/ $//'; }

cat <<TEXT

A client call with zeep (the cube list of the user admin):
  $(shown "${call[@]}" -- GetCubeList admin "$password")
TEXT
echo -n "  -> "
"${call[@]}" -- GetCubeList admin "$password"
echo
# The first report loads the cache file and computes the pivot; the service
# keeps both for the calls after it.
"${call[@]}" -- GetCubeReport rtHTML Demo admin "$password" > "$demo/demo.html"
cat <<TEXT

The demo cube's pivot as an HTML page that a browser opens (its rows come from the cache
file $demo/Cache/Demo.cube, which the service keeps loaded):
  $(shown "${call[@]}" --time -- GetCubeReport rtHTML Demo admin "$password") > demo.html
TEXT
echo -n "  -> "
"${call[@]}" --time -- GetCubeReport rtHTML Demo admin "$password" 2>&1 > "$demo/demo.html"
