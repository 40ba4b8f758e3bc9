#!/usr/bin/env bash
# Installs dependencies, builds and runs every test suite.
#
#   bash scripts/test.sh [sanitize] [tsan] [release]
#
#   sanitize  one build with AddressSanitizer, LeakSanitizer and UBSan at -O1
#             in build-asan/, every suite
#   tsan      one build with ThreadSanitizer at -O1 in build-tsan/ of only
#             the libraries and suites that start threads (ctest label
#             "threads"), and those suites
#   release   the RelWithDebInfo build with the benchmarks in build/, every
#             suite (the benchmarks themselves are run by hand)
#
# Several words build and test each form, in the order given. Without words,
# PLX_TEST_BUILDS names them; the default, and what CI runs, is
# "sanitize tsan". Before any build every tracked C++ file is checked against
# .clang-format. PLX_JOBS overrides the number of parallel compilers and
# tests (default: the processors this script may run on). At the end it prints each step's wall and processor
# time; ctest prints each suite's time under "Label Time Summary".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${PLX_JOBS:-$(nproc)}

builds=("$@")
if [ ${#builds[@]} -eq 0 ]; then
  read -r -a builds <<< "${PLX_TEST_BUILDS:-sanitize tsan}"
fi
for b in "${builds[@]}"; do
  case $b in
    sanitize | tsan | release) ;;
    *)
      echo "usage: $0 [sanitize] [tsan] [release]" >&2
      exit 2
      ;;
  esac
done

# Step timings: wall time and the processor time of the step's processes
# (user + system of every child the step waited for).
times_file=$(mktemp)
report=()
# `times` must run in this shell, not in a command substitution's.
child_cpu() {
  awk 'NR == 2 { t = 0; for (i = 1; i <= NF; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } print t }' \
    "$times_file"
}
step() {
  local name=$1 t0 t1 c0 c1 rc=0
  shift
  t0=$EPOCHREALTIME
  times > "$times_file"
  c0=$(child_cpu)
  "$@" || rc=$?
  t1=$EPOCHREALTIME
  times > "$times_file"
  c1=$(child_cpu)
  report+=("$(awk -v n="$name" -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" \
    -v l="$(cut -d' ' -f1 /proc/loadavg)" \
    'BEGIN { printf "%-18s %8.1f s wall %8.1f s cpu   load %s", n, t1 - t0, c1 - c0, l }')")
  return "$rc"
}
summary() {
  local rc=$?
  if [ ${#report[@]} -gt 0 ]; then
    echo "---- step times ($jobs jobs)"
    printf '%s\n' "${report[@]}"
  fi
  rm -f "$times_file"
  exit "$rc"
}
trap summary EXIT

# No file includes a layer above its own (the layers: ARCHITECTURE.md).
step layers bash "$top/scripts/check_layers.sh"

step deps bash "$top/scripts/install-deps.sh"

# Every tracked C++ file is as clang-format makes it (.clang-format).
step format bash "$top/scripts/check_format.sh" "$jobs"

# The MariaDB tests fail, rather than skip, when the server is missing.
export PLX_REQUIRE_MARIADB=1

# run_suites DIR [CTEST ARGS...]
run_suites() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

for b in "${builds[@]}"; do
  case $b in
    sanitize)
      # Line tables (-g1) are all the reports need; full debug information
      # makes the compile half as long again.
      step "configure $b" cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DPLX_SANITIZE=ON -DPLX_BENCH=OFF -DPLX_FUZZ=OFF \
        -DPLX_WERROR=ON
      step "build $b" cmake --build "$top/build-asan" -j "$jobs"
      step "suites $b" run_suites "$top/build-asan"
      ;;
    tsan)
      # Only what starts threads (target plx_threads: the suites and the
      # programs their tests start, with the libraries they link).
      step "configure $b" cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DPLX_TSAN=ON -DPLX_SANITIZE=OFF -DPLX_BENCH=OFF -DPLX_FUZZ=OFF \
        -DPLX_WERROR=ON
      step "build $b" cmake --build "$top/build-tsan" -j "$jobs" --target plx_threads
      step "suites $b" run_suites "$top/build-tsan" -L threads
      ;;
    release)
      step "configure $b" cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPLX_SANITIZE=OFF -DPLX_BENCH=ON -DPLX_FUZZ=OFF -DPLX_WERROR=ON
      step "build $b" cmake --build "$top/build" -j "$jobs"
      step "suites $b" run_suites "$top/build"
      ;;
  esac
done
