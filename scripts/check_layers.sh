#!/usr/bin/env bash
# Fails when a file includes a folder of a layer above its own. The layers,
# lowest first:
#
#   platform/                  the ground: includes only platform/
#   engine/, repository/       over platform/; neither includes the other
#   views/                     over engine/ and repository/
#   workspace/                 over views/
#   service/, desktop/         the two programs; neither includes the other
#   tests/programs/            tests of the two programs together
#
# A test under tests/<folder>/ stands in its folder's layer: it may include
# that folder, the folders below it and their tests. Shipped code never
# includes tests/ (what tests of windows use reaches platform/widgets through
# its window hooks). tests/fuzz/, tests/sanitizer/ and bench/ may use anything.
#
# Within each program its folders are layers too, lowest first (shipped code
# only; a test may use any folder of its program):
#
#   service/: intf/, container/, impl/, host/, gui/ (the window mode), program/
#   desktop/: schema/, sql/, app/ (the program state), the windows (designer/,
#             editor/, forms/), program/ (the one place that creates the
#             windows, and main)
#
# The windows may include each other, but no circle of units (a header and
# its source files) runs through desktop/, and the main window's header is
# included only by its own sources and program/: the other windows reach it
# through app/main_window.h.
#
# Within engine/ the cube library stands below the slice library, and the
# topic folders of each are layers, lowest first (the files directly in a
# library's folder stand above its topics):
#
#   engine/cube/:  base/, values/, fields/, source/, filters/, file/, the cube
#   engine/slice/: base/, axes/, cells/, measures/, rules/, script/, slice/
#
# A header includes only headers of its own topic and of the topics below it.
# The cube's sources keep the same order; the slice's sources implement one
# component, whose topics reach each other through the slice, and may include
# any header of their library.
set -euo pipefail
cd "$(dirname "$0")/.."

# Crossings that stand for now, each with its reason ("file include").
known=(
)

mapfile -t files < <(find platform engine repository views workspace service desktop tests \
                       -type f \( -name '*.h' -o -name '*.cpp' \) 2> /dev/null | sort)
if [ "${#files[@]}" -eq 0 ]; then
  echo "check_layers: no sources found" >&2
  exit 1
fi

failed=0
if ! awk -v known="$(printf '%s\n' "${known[@]}")" '
  BEGIN {
    n = split("platform engine repository views workspace service desktop programs", order, " ")
    rank["platform"] = 0
    rank["engine"] = 1; rank["repository"] = 1
    rank["views"] = 2
    rank["workspace"] = 3
    rank["service"] = 4; rank["desktop"] = 4
    rank["programs"] = 5
    sub_order["service"] = "intf container impl host gui program"
    sub_order["desktop"] = "schema sql app windows program"
    for (top in sub_order) {
      m = split(sub_order[top], names, " ")
      for (i = 1; i <= m; i++) subrank[top "/" names[i]] = i
    }
    n_libs = split("engine/cube engine/slice", libs, " ")
    for (i = 1; i <= n_libs; i++) lib_rank[libs[i]] = i
    topic_order["engine/cube"] = "base values fields source filters file"
    topic_order["engine/slice"] = "base axes cells measures rules script slice"
    sources_ordered["engine/cube"] = 1
    for (lib in topic_order) {
      m = split(topic_order[lib], names, " ")
      for (i = 1; i <= m; i++) topic_rank[lib "/" names[i]] = i
      topic_rank[lib "/"] = m + 1
    }
    split("designer editor forms", names, " ")
    for (i in names) window_folder["desktop/" names[i]] = 1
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
  # The folder of a program a path stands in ("desktop/windows" for the
  # windows), or "" outside the folders of the programs.
  function program_folder(path, parts, f) {
    if (split(path, parts, "/") < 3) return ""
    f = parts[1] "/" parts[2]
    if (f in window_folder) f = parts[1] "/windows"
    return (f in subrank) ? f : ""
  }
  function program_below(f, top, i, m, names, out) {
    top = f
    sub(/\/.*/, "", top)
    m = split(sub_order[top], names, " ")
    out = ""
    for (i = 1; i <= m && top "/" names[i] != f; i++) out = out (out == "" ? "" : ", ") names[i] "/"
    return out
  }
  # The engine library of a path ("engine/cube"), or "" outside them.
  function engine_lib(path, parts) {
    if (split(path, parts, "/") < 3 || parts[1] != "engine") return ""
    return parts[1] "/" parts[2]
  }
  # The topic of a path in an engine library ("engine/cube/values"), or the
  # library with a slash ("engine/cube/") for a file directly in it.
  function engine_topic(path, parts, n) {
    n = split(path, parts, "/")
    return n == 3 ? parts[1] "/" parts[2] "/" : parts[1] "/" parts[2] "/" parts[3]
  }
  function topics_below(t, lib, i, m, names, out) {
    lib = engine_lib(t "/x")
    m = split(topic_order[lib], names, " ")
    out = ""
    for (i = 1; i <= m && lib "/" names[i] != t; i++) out = out (out == "" ? "" : ", ") names[i] "/"
    return out
  }
  FNR == 1 {
    from = layer(FILENAME)
    test = FILENAME ~ /^tests\//
    from_folder = test ? "" : program_folder(FILENAME)
    from_lib = test ? "" : engine_lib(FILENAME)
    from_topic = ""
    if (from_lib in topic_order) {
      from_topic = engine_topic(FILENAME)
      if (!(from_topic in topic_rank)) {
        printf "%s: %s/ is not in the topic order of %s/ (scripts/check_layers.sh)\n", FILENAME,
               from_topic, from_lib
        bad = 1
        from_topic = ""
      }
    }
    topic_checked = from_topic != "" && (FILENAME ~ /\.h$/ || from_lib in sources_ordered)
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
      next
    }
    to_lib = engine_lib(inc)
    if (from_topic != "" && (to_lib in lib_rank) && lib_rank[to_lib] > lib_rank[from_lib]) {
      printf "%s:%d includes %s: %s/ is below %s/\n", FILENAME, FNR, inc, from_lib, to_lib
      bad = 1
      next
    }
    if (topic_checked && to_lib == from_lib) {
      to_topic = engine_topic(inc)
      if (!(to_topic in topic_rank) || topic_rank[to_topic] > topic_rank[from_topic]) {
        lower = topics_below(from_topic)
        printf "%s:%d includes %s: within %s/, a %s of %s may include %s\n", FILENAME, FNR, inc,
               from_lib, (FILENAME ~ /\.h$/ ? "header" : "source"),
               (from_topic ~ /\/$/ ? "the top level" : substr(from_topic, length(from_lib) + 2) "/"),
               (lower == "" ? "its own topic only" : "only " lower " and its own topic")
        bad = 1
        next
      }
    }
    to_folder = program_folder(inc)
    if (from_folder != "" && to_folder != "" && subrank[to_folder] > subrank[from_folder]) {
      printf "%s:%d includes %s: within %s/, %s may include only %s and itself\n", FILENAME, FNR,
             inc, from, from_folder "/", program_below(from_folder)
      bad = 1
      next
    }
    if (inc == "desktop/forms/main_form.h" && !test && FILENAME !~ /^desktop\/forms\/main_form[_.]/ &&
        FILENAME !~ /^desktop\/program\//) {
      printf "%s:%d includes %s: the other windows use desktop/app/main_window.h\n", FILENAME, FNR, inc
      bad = 1
    }
  }
  END { exit bad }
' "${files[@]}"; then
  echo "check_layers: a file includes a layer above its own (the layers: ARCHITECTURE.md)" >&2
  failed=1
fi
# No circle of units in desktop/: a unit is a header with its sources
# (desktop/forms/main_form.h, main_form.cpp and main_form_sync.cpp are one),
# and it uses the units whose headers its files include.
mapfile -t desktop_files < <(printf '%s\n' "${files[@]}" | grep '^desktop/')
if ! awk '
  function unit(path) {
    sub(/\.(h|cpp)$/, "", path)
    if (!(path in header)) sub(/_[^_\/]*$/, "", path)
    return path
  }
  function visit(u, i, v) {
    state[u] = 1
    path_len++
    on_path[path_len] = u
    for (i = 1; i <= uses_count[u]; i++) {
      v = uses[u, i]
      if (state[v] == 1) {
        printf "check_layers: a circle of units in desktop/:"
        for (j = path_len; j >= 1 && on_path[j] != v; j--) ;
        for (; j <= path_len; j++) printf " %s ->", on_path[j]
        printf " %s\n", v
        bad = 1
      } else if (state[v] == 0) {
        visit(v)
      }
    }
    path_len--
    state[u] = 2
  }
  FNR == 1 && FILENAME ~ /\.h$/ { h = FILENAME; sub(/\.h$/, "", h); header[h] = 1 }
  { lines[FILENAME, FNR] = $0; count[FILENAME] = FNR }
  END {
    for (f in count) {
      u = unit(f)
      if (!(u in state)) { state[u] = 0; units[++n] = u }
      for (l = 1; l <= count[f]; l++) {
        line = lines[f, l]
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*"desktop\//) continue
        inc = line
        sub(/^[^"]*"/, "", inc)
        sub(/".*$/, "", inc)
        v = unit(inc)
        if (v == u || ((u, v) in seen)) continue
        seen[u, v] = 1
        uses[u, ++uses_count[u]] = v
        if (!(v in state)) { state[v] = 0; units[++n] = v }
      }
    }
    for (i = 1; i <= n; i++) if (state[units[i]] == 0) visit(units[i])
    exit bad
  }
' "${desktop_files[@]}"; then
  failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "check_layers: every include points down the layers"
