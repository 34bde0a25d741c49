#!/usr/bin/env bash
# Installs the Debian packages that the build, the panel and the tests need and that are missing.
# As root it runs apt-get; otherwise it prints the exact apt-get line and stops.
set -euo pipefail

# The sanitizer and fuzzer runtimes of the clang that is installed, or of the one apt would install.
clang_major() {
  if command -v clang >/dev/null 2>&1; then
    clang -dumpversion | cut -d. -f1
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
  fi
}
clang_version=$(clang_major)
if [ -z "$clang_version" ]; then
  echo "setup.sh: no clang installed and none that apt-get knows of" >&2
  exit 1
fi

packages=(
  g++ clang "libclang-rt-$clang_version-dev" clang-format clang-tidy cmake ninja-build pkg-config
  qt6-base-dev libyaml-cpp-dev libre2-dev libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev lintian
  xvfb xdotool imagemagick python3 python3-pyvisa python3-pyvisa-py
  libtirpc-dev rpcsvc-proto rpcbind lxi-tools
  libtirpc-dev rpcsvc-proto rpcbind lxi-tools
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
