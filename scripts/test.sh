#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. BUILD_DIR chooses the build directory; extra
# arguments go to CMake (the sanitizer build passes -DSFP_SANITIZE=ON).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
BUILD_DIR=${BUILD_DIR:-build} bash "$here/scripts/build.sh" -DSFP_WERROR=${SFP_WERROR:-OFF} "$@"
cd "$here/${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)"
