#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (Debian's, with
# the repository's .clang-format) makes of it, and names the files with the
# command that formats them.
#
#   check_format.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
if ! command -v clang-format > /dev/null; then
  echo "check_format: clang-format is not installed" >&2
  exit 1
fi

list_sources() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find platform engine repository views workspace service desktop tests bench \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2> /dev/null
  fi
}

# clang-format --dry-run -Werror reports each difference as
# "FILE:LINE:COL: error: ... [-Wclang-format-violations]" and exits non-zero;
# any other failure (a file it cannot read) fails the check as it stands.
# Each batch writes its messages to a file of its own, so that the lines of
# batches running at once do not mix.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
rc=0
list_sources | xargs -0 -r -P "$jobs" -n 40 sh -c \
  'clang-format --dry-run -Werror "$@" 2> "$(mktemp -p "$0")"' "$dir" || rc=$?
mapfile -t differ < <(cat "$dir"/* |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*\[-Wclang-format-violations\]$/\1/p' | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  echo "check_format: ${#differ[@]} file(s) differ from .clang-format:" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "Format them with:" >&2
  echo "  clang-format -i ${differ[*]}" >&2
  exit 1
fi
if [ "$rc" -ne 0 ]; then
  cat "$dir"/* >&2
  exit 1
fi
