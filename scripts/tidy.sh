#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the project's own sources, as the build compiles them
# (BUILD_DIR's compile_commands.json; default: build), in parallel, and fails on any finding.
# Tests, benchmarks and the test seams run without the static analyzer (see .clang-tidy).
# Usage: scripts/tidy.sh [FILE...]   (default: every source of the build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/build-dir.sh"
build=$(sfp_build_dir "$here")
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy.sh: no $build/compile_commands.json: build first (bash scripts/build.sh)" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(python3 - "$build/compile_commands.json" "$here" <<'PY'
import json, os, sys
commands, top = sys.argv[1], sys.argv[2]
roots = ("src", "tests", "bench", "fuzz", "driver", "simvisa", "card", "visa")
seen = set()
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, top)
    if relative.split(os.sep)[0] in roots and path not in seen:
        seen.add(path)
        print(path)
PY
)
fi

# The probe that proves Qt private to the framework cannot compile, by design.
skip='/tests/layers/IncludesQt\.cpp$'
# Tests, benchmarks and test seams: no static analyzer (see .clang-tidy), and not the checks that
# their tables and fixtures trip by design: loops that fill small vectors, literals that
# clang-format splits across lines, texts with a zero in them, GoogleTest's protected fixture
# destructors.
test_code='/(tests|bench|fuzz)/|/src/framework/testing/'
test_checks='-clang-analyzer-*,-performance-inefficient-vector-operation,-bugprone-suspicious-missing-comma,-bugprone-string-constructor,-cppcoreguidelines-virtual-class-destructor'

# One pool for every file, the slow analyzer runs first, each line "checks file".
for file in "${files[@]}"; do
  [[ "$file" =~ $skip ]] && continue
  [[ "$file" =~ $test_code ]] || echo "- $file"
done > "$build/tidy-files.txt"
for file in "${files[@]}"; do
  [[ "$file" =~ $skip ]] && continue
  [[ "$file" =~ $test_code ]] && echo "$test_checks $file"
done >> "$build/tidy-files.txt"

# clang-tidy prints "N warnings generated" for what it filters out: only its findings are shown.
export build
if xargs -P "$(nproc)" -L 1 sh -c '
    if [ "$0" = "-" ]; then clang-tidy -p "$build" --quiet "$1"; else clang-tidy -p "$build" --quiet --checks="$0" "$1"; fi
  ' < "$build/tidy-files.txt" 2> >(grep -v "warnings\? generated\.$" >&2); then
  exit 0
fi
echo "tidy.sh: clang-tidy has findings" >&2
exit 1
