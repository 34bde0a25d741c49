#!/usr/bin/env bash
# Sets up, builds and starts the panel against the bundled simulated card.
# Arguments are passed to the panel, e.g. `-l mylabels.lbl` or `-n`.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
source "$here/scripts/build-dir.sh"
build="$(sfp_build_dir "$here")"
export SFP_VISA_LIBRARY="${SFP_VISA_LIBRARY:-$build/lib/libsimvisa.so}"
export SFP_DRIVER_LIBRARY="${SFP_DRIVER_LIBRARY:-$build/lib/libkvm4410_32.so}"
exec "$build/bin/kvm4410sfp" "$@"
