#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build; relative to the checkout, or absolute):
# every target, or those that SFP_BUILD_TARGETS lists (separated by spaces). Extra arguments go to
# CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
# Quiet when it works; CMake's whole output when the configure fails.
if ! configure_output=$(cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" 2>&1); then
  echo "$configure_output" >&2
  echo "build.sh: CMake's configure failed in $build_dir" >&2
  exit 1
fi
read -r -a targets <<<"${SFP_BUILD_TARGETS:-}"
cmake --build "$build_dir" ${targets[@]+--target "${targets[@]}"}
