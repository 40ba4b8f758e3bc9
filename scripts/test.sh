#!/usr/bin/env bash
# Installs dependencies, builds and runs every test suite; then runs the
# platform and engine suites once more in a sanitizer build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$top/scripts/install-deps.sh"

# The MariaDB tests fail, rather than skip, when the server is missing.
export PLX_REQUIRE_MARIADB=1

bash "$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$top/build" && ctest --output-on-failure -j "$jobs")

if [ "${PLX_SKIP_SANITIZE:-0}" != "1" ]; then
  bash "$top/scripts/build.sh" "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DPLX_SANITIZE=ON -DPLX_BENCH=OFF
  (cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs" -R '^(platform|engine)\.')
fi
