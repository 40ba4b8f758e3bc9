#!/usr/bin/env bash
# runner_test.sh RUNNER PROBE KIND: the sanitizer runner fails a test whose
# programs wrote a report, shows the report, and otherwise keeps the test's
# own exit code. KIND is the build's sanitizer: address (with leaks and
# undefined behaviour) or thread.
set -uo pipefail
runner=$1 probe=$2 kind=${3:-address}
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

if [ "$kind" = thread ]; then
  # A data race in a program the test starts, whose exit code the test
  # ignores, and in the test's own program.
  expect race-in-child fail 'ThreadSanitizer: data race' bash -c "'$probe' race; exit 0"
  expect race-in-test fail 'ThreadSanitizer: data race' "$probe" race
else
  # A leak in a program the test starts, whose exit code the test ignores.
  expect leak-in-child fail 'detected memory leaks' bash -c "'$probe' leak; exit 0"
  # The test's own program: a leak, and undefined behaviour, which stops it.
  expect leak-in-test fail 'detected memory leaks' "$probe" leak
  expect overflow-in-test fail 'signed integer overflow' "$probe" overflow
fi
# Clean runs keep their exit code.
expect clean 0 '' "$probe" none
expect exit-code 3 '' bash -c "'$probe' none; exit 3"
exit "$failed"
