#!/usr/bin/env bash
# Sets up, builds and starts the panel against the bundled simulated card: only the packages and
# the targets that the panel needs (scripts/test.sh brings the rest). Arguments are passed to the
# panel, e.g. `-l mylabels.lbl` or `-n`.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

# Said before anything slow: without a display the panel could only fail once built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): run it in a desktop session, under a private X server (xvfb-run bash scripts/run.sh, from package xvfb), or with QT_QPA_PLATFORM=offscreen" >&2
  exit 1
fi

bash "$here/scripts/setup.sh" panel
source "$here/scripts/build-dir.sh"
build="$(sfp_build_dir "$here")"
# A new build folder leaves the tests and the benchmarks out, whose packages setup.sh panel does
# not install; a folder that the test command configured keeps its settings.
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DSFP_BUILD_TESTS=OFF -DSFP_BUILD_BENCH=OFF)
SFP_BUILD_TARGETS="kvm4410sfp kvm4410_32 simvisa kvm4410-sim" bash "$here/scripts/build.sh" "${options[@]}"
export SFP_VISA_LIBRARY="${SFP_VISA_LIBRARY:-$build/lib/libsimvisa.so}"
export SFP_DRIVER_LIBRARY="${SFP_DRIVER_LIBRARY:-$build/lib/libkvm4410_32.so}"
exec "$build/bin/kvm4410sfp" "$@"
