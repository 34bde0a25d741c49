#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. BUILD_DIR (relative to the checkout, or absolute)
# chooses the build directory; extra arguments go to CMake (the sanitizer build passes
# -DSFP_SANITIZE=ON). The tests and the benchmarks are turned on, in case the run command made the
# folder without them.
# Under CI=true a test that did not run (skipped, disabled) fails the run, and the last line says
# how many ran. SFP_TRACE_NETWORK=1 runs CTest under strace and fails if any test connected or sent
# to an address beyond loopback and the network namespaces that tests made themselves.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/build-dir.sh"
bash "$here/scripts/setup.sh"
BUILD_DIR=${BUILD_DIR:-build} bash "$here/scripts/build.sh" -DSFP_WERROR=${SFP_WERROR:-OFF} -DSFP_BUILD_TESTS=ON -DSFP_BUILD_BENCH=ON "$@"
build="$(sfp_build_dir "$here")"
cd "$build"
ctest=(ctest --output-on-failure -j"$(nproc)")
if [ "${CI:-}" = true ]; then
  rm -f ctest-results*.xml
  ctest+=(--output-junit "$build/ctest-results.xml")
fi
status=0
if [ "${SFP_TRACE_NETWORK:-}" = 1 ]; then
  # Tests that do not hold under strace run after the others, untraced, their connections
  # unchecked. test_window_manager: traced, the panel's main window mostly never shows under
  # Openbox within the test's minute.
  untraced='^(test_window_manager)$'
  ctest --show-only=json-v1 > ctest-tests.json
  # Only these calls stop the tests (seccomp): process creation and namespaces, to tell which test
  # a call was made by and from which namespace (process ids in strace's PID namespace), and every
  # call that can name an address.
  strace -f --seccomp-bpf --decode-pids=pidns -qq -e signal=none -s 512 -o "$build/network-trace.txt" \
    -e trace=execve,clone,clone3,fork,vfork,unshare,setns,connect,sendto,sendmsg,sendmmsg \
    "${ctest[@]}" -E "$untraced" || status=$?
  python3 "$here/scripts/check-network-trace.py" ctest-tests.json network-trace.txt || status=1
  ctest=("${ctest[@]/ctest-results.xml/ctest-results-untraced.xml}" -R "$untraced")
fi
"${ctest[@]}" || status=$?
if [ "${CI:-}" = true ]; then
  python3 "$here/scripts/ctest-summary.py" ctest-results*.xml || status=1
fi
exit "$status"
