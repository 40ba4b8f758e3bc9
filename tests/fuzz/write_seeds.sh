#!/usr/bin/env bash
# Writes the seeds of every fuzz target into tests/fuzz/<target>/ again, with
# the seed writers of a build (any build with the tests or the fuzz
# targets), e.g. after a format changed:
#
#   ninja -C build-asan make_cube_seeds make_legacy_layout_seeds make_fuzz_seeds
#   bash tests/fuzz/write_seeds.sh build-asan
#
# Files the writers do not make are kept: the hand-written seeds and the
# inputs that once crashed a target (crash-*).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: write_seeds.sh BUILD_DIR}
bin=$build/tests/fuzz
"$bin/make_cube_seeds" "$here"
mkdir -p "$here/slice_layout_legacy"
"$bin/make_legacy_layout_seeds" "$here/slice_layout_legacy"
"$bin/make_fuzz_seeds" "$here"
