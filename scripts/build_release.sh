#!/usr/bin/env bash
# Configures the release form in build/ as the demo scripts use it (with the
# test programs, whose cube-file writer caches the demo cube) and builds the
# targets given.
#
#   build_release.sh TARGET...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLX_SANITIZE=OFF \
  -DPLX_BENCH=ON -DPLX_TESTS=ON -DPLX_WERROR=ON > /dev/null
cmake --build "$root/build" --target "$@"
