#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 30) on its corpus
# in fuzz/corpus/<name>/ (fuzz target fuzz_<name>). Fails on any finding: a crash, a leak, undefined
# behaviour (the build makes it fatal), or an allocation of more than 512 MiB.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
build="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSFP_FUZZ=ON -DSFP_BUILD_TESTS=OFF -DSFP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all
seconds=${FUZZ_SECONDS:-30}
for target in "$build"/bin/fuzz_*; do
  name=$(basename "$target")
  name=${name#fuzz_}
  work=$(mktemp -d)
  cp -r "$here/fuzz/corpus/$name/." "$work/"
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -malloc_limit_mb=512 -print_final_stats=1 "$work" 2> "$build/fuzz_$name.log" \
    || { tail -n 40 "$build/fuzz_$name.log"; exit 1; }
  grep -E '^stat::number_of_executed_units' "$build/fuzz_$name.log" || true
  rm -rf "$work"
done
