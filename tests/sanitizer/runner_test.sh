#!/usr/bin/env bash
# runner_test.sh RUNNER PROBE: the sanitizer runner fails a test whose
# programs wrote a report, shows the report, and otherwise keeps the test's
# own exit code.
set -uo pipefail
runner=$1 probe=$2
failed=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# expect NAME CODE PATTERN COMMAND...: the runner exits CODE (any non-zero
# for "fail") and its output matches PATTERN ("" for no sanitizer report).
expect() {
  local name=$1 code=$2 pattern=$3 rc
  shift 3
  "$runner" "$@" > "$out" 2>&1
  rc=$?
  if { [ "$code" = fail ] && [ "$rc" -eq 0 ]; } || { [ "$code" != fail ] && [ "$rc" -ne "$code" ]; }; then
    echo "FAIL $name: exit code $rc, expected $code"
    failed=1
  fi
  if [ -n "$pattern" ] && ! grep -q -- "$pattern" "$out"; then
    echo "FAIL $name: no \"$pattern\" in the output"
    failed=1
  fi
  if [ -z "$pattern" ] && grep -q 'sanitizer report' "$out"; then
    echo "FAIL $name: unexpected report"
    failed=1
  fi
  [ "$failed" -eq 0 ] || cat "$out"
}

# A leak in a program the test starts, whose exit code the test ignores.
expect leak-in-child fail 'detected memory leaks' bash -c "'$probe' leak; exit 0"
# The test's own program: a leak, and undefined behaviour, which stops it.
expect leak-in-test fail 'detected memory leaks' "$probe" leak
expect overflow-in-test fail 'signed integer overflow' "$probe" overflow
# Clean runs keep their exit code.
expect clean 0 '' "$probe" none
expect exit-code 3 '' bash -c "'$probe' none; exit 3"
exit "$failed"
