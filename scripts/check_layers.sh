#!/usr/bin/env bash
# Fails when a file includes a folder of a layer above its own. The layers,
# lowest first:
#
#   platform/                  the ground: includes only platform/
#   engine/, repository/       over platform/; neither includes the other
#   views/                     over engine/ and repository/
#   workspace/                 over views/
#   service/, desktop/         the two programs; neither includes the other
#
# A test under tests/<folder>/ stands in its folder's layer: it may include
# that folder, the folders below it and their tests. Shipped code never
# includes tests/. tests/fuzz/, tests/sanitizer/ and bench/ may use anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# Crossings that stand for now, each with its reason ("file include").
known=(
  # The cube editor's tests open what the editor saved as the service opens
  # it; the two programs do not share that workflow yet.
  "tests/desktop/editor/cube_editor_test.cpp service/container/cube_container.h"
)

mapfile -t files < <(find platform engine repository views workspace service desktop tests \
                       -type f \( -name '*.h' -o -name '*.cpp' \) 2> /dev/null | sort)
if [ "${#files[@]}" -eq 0 ]; then
  echo "check_layers: no sources found" >&2
  exit 1
fi

if ! awk -v known="$(printf '%s\n' "${known[@]}")" '
  BEGIN {
    n = split("platform engine repository views workspace service desktop", order, " ")
    rank["platform"] = 0
    rank["engine"] = 1; rank["repository"] = 1
    rank["views"] = 2
    rank["workspace"] = 3
    rank["service"] = 4; rank["desktop"] = 4
    split(known, lines, "\n")
    for (i in lines) if (lines[i] != "") allowed[lines[i]] = 1
    bad = 0
  }
  # The layer of a path: its top folder, or for a test the folder it tests.
  function layer(path, parts) {
    sub(/^tests\//, "", path)
    split(path, parts, "/")
    return parts[1]
  }
  # What a layer may include: itself and every layer below it.
  function below(l, i, out) {
    out = ""
    for (i = 1; i <= n; i++)
      if (order[i] == l || rank[order[i]] < rank[l]) out = out (out == "" ? "" : ", ") order[i] "/"
    return out
  }
  FNR == 1 {
    from = layer(FILENAME)
    test = FILENAME ~ /^tests\//
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    if (!(from in rank)) next
    inc = $0
    sub(/^[^"]*"/, "", inc)
    sub(/".*$/, "", inc)
    if ((FILENAME " " inc) in allowed) next
    if (!test && inc ~ /^tests\//) {
      printf "%s:%d includes %s: shipped code never includes tests/\n", FILENAME, FNR, inc
      bad = 1
      next
    }
    to = layer(inc)
    if (!(to in rank)) next
    if (rank[to] > rank[from] || (rank[to] == rank[from] && to != from)) {
      printf "%s:%d includes %s: %s/ may include only %s\n", FILENAME, FNR, inc, from, below(from)
      bad = 1
    }
  }
  END { exit bad }
' "${files[@]}"; then
  echo "check_layers: a file includes a layer above its own (the layers: ARCHITECTURE.md)" >&2
  exit 1
fi
echo "check_layers: every include points down the layers"
