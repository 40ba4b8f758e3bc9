#!/usr/bin/env bash
# Configures and builds into build/ (or $1), extra CMake arguments after it,
# with warnings as errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
shift || true
cmake -S "$top" -B "$dir" -G Ninja -DPLX_WERROR=ON "$@"
cmake --build "$dir" -j "$(nproc)"
