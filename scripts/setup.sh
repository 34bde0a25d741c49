#!/usr/bin/env bash
# Installs the Debian packages that are missing, for one of two uses:
#   setup.sh panel   what building and running the panel needs (scripts/run.sh), without the
#                    packages' recommendations
#   setup.sh         that and what the tests, the benchmarks, the checks and the fuzzers need
# As root it runs apt-get, one line per step on the terminal and apt's whole output in a log file
# that the lines name; otherwise it prints the exact apt-get line and stops.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/build-dir.sh"
use=${1:-all}

panel_packages=(g++ cmake ninja-build pkg-config qt6-base-dev libxcb1-dev libyaml-cpp-dev libre2-dev libtirpc-dev
  rpcsvc-proto)
# Installed without their recommendations in either use: the window manager of the real-window
# tests would bring its settings programs and their toolkit.
lean_packages=()

# The sanitizer and fuzzer runtimes of the clang that is installed, or of the one apt would install.
clang_major() {
  if command -v clang >/dev/null 2>&1; then
    clang -dumpversion | cut -d. -f1
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
  fi
}

case "$use" in
  panel)
    packages=("${panel_packages[@]}")
    apt_options=(--no-install-recommends)
    ;;
  all)
    clang_version=$(clang_major)
    if [ -z "$clang_version" ]; then
      echo "setup.sh: no clang installed and none that apt-get knows of" >&2
      exit 1
    fi
    packages=(
      "${panel_packages[@]}" clang "libclang-rt-$clang_version-dev" clang-format clang-tidy
      libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev lintian
      xvfb xdotool x11-utils imagemagick python3 python3-pyvisa python3-pyvisa-py python3-pytest rpcbind lxi-tools strace
      bash-completion iproute2
    )
    lean_packages=(openbox)
    apt_options=()
    ;;
  *)
    echo "usage: setup.sh [panel]" >&2
    exit 2
    ;;
esac

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
missing_lean=()
for package in "${lean_packages[@]}"; do
  installed "$package" || missing_lean+=("$package")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  commands=()
  [ ${#missing[@]} -eq 0 ] || commands+=("apt-get install -y ${apt_options[*]:+${apt_options[*]} }${missing[*]}")
  [ ${#missing_lean[@]} -eq 0 ] || commands+=("apt-get install -y --no-install-recommends ${missing_lean[*]}")
  # A bare Debian has no sudo: root's own password through su is the way there.
  if command -v sudo >/dev/null 2>&1; then
    as_root="sudo ${commands[0]}${commands[1]:+ && sudo ${commands[1]}}"
  else
    as_root="su -c '${commands[0]}${commands[1]:+ && ${commands[1]}}'"
  fi
  echo "Missing packages. Install them as root with:" >&2
  echo "  $as_root" >&2
  exit 1
fi

build="$(sfp_build_dir "$here")"
mkdir -p "$build"
log="$build/setup.log"
: >"$log"
# One line per step; apt's own output goes to the log, shown in full only when a step fails.
step() {
  local what=$1
  shift
  echo "setup.sh: $what (log: $log)"
  if ! "$@" >>"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "setup.sh: failed while $what; the whole output is in $log" >&2
    exit 1
  fi
}
step "updating the package lists" apt-get update
if [ ${#missing[@]} -ne 0 ]; then
  step "installing ${missing[*]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${apt_options[@]}" "${missing[@]}"
fi
if [ ${#missing_lean[@]} -ne 0 ]; then
  step "installing ${missing_lean[*]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing_lean[@]}"
fi
