#!/usr/bin/env bash
# Takes docs/panel.png, the README's picture of the panel, from a program already built: live on
# the build's simulated card, as the run command shows it.
# Usage: scripts/screenshot.sh [BUILD_DIR [OUTPUT.png]]   (defaults: build, docs/panel.png)
# Needs Xvfb, xdotool and ImageMagick (scripts/setup.sh installs them); builds nothing itself.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
output="${2:-$here/docs/panel.png}"
program="$build/bin/kvm4410sfp"
if [ ! -x "$program" ]; then
  echo "no program at $program: build it first (bash scripts/build.sh)" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"
exec /usr/bin/python3 -B "$here/tests/realwindow/panel_screenshot.py" "$program" "$build/lib" "$output"
