#!/usr/bin/env bash
# Runs one test command of a sanitizer build (CTest puts it in front of every
# test there). The AddressSanitizer, LeakSanitizer and ThreadSanitizer
# reports of the command and of every program it starts (a server, a client, a helper) go to
# files of its own instead of whatever stderr those programs have; afterwards
# they are printed on this stderr and fail the test, even when the program
# that wrote one exited 0 or its exit code was never looked at.
#
#   run_sanitized.sh COMMAND [ARGS...]
#
# Options already in ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS or
# TSAN_OPTIONS are kept; tests/sanitizer/lsan.supp lists the leaks of other
# libraries that LeakSanitizer ignores, tests/sanitizer/tsan.supp the races
# inside other libraries that ThreadSanitizer ignores (never one of ours).
set -uo pipefail
# It runs once for each of hundreds of tests, so it starts no program of its
# own unless there is a report: every report file is this prefix and the
# writer's process id.
top=${BASH_SOURCE[0]%/*}/..
logs=${TMPDIR:-/tmp}/plx-sanitizer.$$
shopt -s nullglob
stale=("$logs".*)
[ ${#stale[@]} -eq 0 ] || rm -f "${stale[@]}"

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$logs"
# g++ 12's UBSan beside ASan writes to stderr whatever log_path says; its
# reports stop the program (-fno-sanitize-recover) with exit code 1.
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# GLib's slice allocator keeps freed blocks in magazines of its own and
# hands them to other threads, which the sanitizers do not see: a block one
# thread filled and another thread is given again looks raced on (our reads
# of Pango's layout lines) or never freed. Every block comes from malloc.
export G_SLICE=always-malloc
# Every race is reported (a run goes on after one); the report file fails
# the test.
export TSAN_OPTIONS="suppressions=$top/tests/sanitizer/tsan.supp:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}:log_path=$logs"

"$@"
rc=$?

reports=("$logs".*)
if [ ${#reports[@]} -gt 0 ]; then
  for r in "${reports[@]}"; do
    echo "==== sanitizer report of process ${r##*.} (under: $*)" >&2
    cat "$r" >&2
  done
  rm -f "${reports[@]}"
  [ "$rc" -eq 0 ] && rc=1
fi
exit "$rc"
