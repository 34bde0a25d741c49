#!/usr/bin/env bash
# Fails on any C++ file of the tree that differs from the committed .clang-format style.
# `clang-format -i` on the files it names brings them in line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
git ls-files -z '*.cpp' '*.h' '*.h.in' | xargs -0 clang-format --dry-run --Werror
