#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. BUILD_DIR (relative to the checkout, or absolute)
# chooses the build directory; extra arguments go to CMake (the sanitizer build passes
# -DSFP_SANITIZE=ON). The tests and the benchmarks are turned on, in case the run command made the
# folder without them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/build-dir.sh"
bash "$here/scripts/setup.sh"
BUILD_DIR=${BUILD_DIR:-build} bash "$here/scripts/build.sh" -DSFP_WERROR=${SFP_WERROR:-OFF} -DSFP_BUILD_TESTS=ON -DSFP_BUILD_BENCH=ON "$@"
cd "$(sfp_build_dir "$here")"
ctest --output-on-failure -j"$(nproc)"
