#!/usr/bin/env bash
# Prints the folder-to-folder edges of the tree's #include "..." lines, one "from -> to (count)"
# a line, sorted. A folder is the first two levels below the root (src/app, tests/support, driver),
# three in simvisa/src (simvisa/src/api), whose folders are parts of one library. Then checks that
# simvisa's folders include one another in layers: a circle among them is printed, and fails the
# script.
# An include names a file relative to an include root; it is resolved against the including file's
# folder first, then against the roots src/, tests/, visa/, driver/, card/, simvisa/ (and its src/
# and include/) and the root.
# Usage: scripts/include-graph.sh [TREE] (default: this checkout)
set -euo pipefail
tree=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$tree"
edges=$(mktemp)
trap 'rm -f "$edges" "$edges.circle"' EXIT
folder_of() {
    local path=$1
    case "$path" in
    simvisa/src/*/*) echo "$path" | cut -d/ -f1-3 ;;
    */*/*) echo "${path%%/*}/$(echo "$path" | cut -d/ -f2)" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "." ;;
    esac
}
find . \( -name 'build*' -o -name '.git' \) -prune -o \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print |
    sed 's|^\./||' | while read -r file; do
    dir=$(dirname "$file")
    { grep -o '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' "$file" || true; } | sed 's/.*"\(.*\)"/\1/' |
        while read -r name; do
            target=""
            for root in "$dir" src tests visa driver card simvisa simvisa/src simvisa/include .; do
                if [ -f "$root/$name" ]; then
                    target=$(realpath --relative-to=. "$root/$name")
                    break
                fi
            done
            [ -n "$target" ] || continue
            from=$(folder_of "$file")
            to=$(folder_of "$target")
            [ "$from" = "$to" ] || echo "$from -> $to"
        done
done | sort | uniq -c | awk '{ printf "%s %s %s (%d)\n", $2, $3, $4, $1 }' >"$edges"
cat "$edges"
# tsort names the folders of a circle on standard error.
if ! awk '$1 ~ /^simvisa\// && $3 ~ /^simvisa\// { print $1, $3 }' "$edges" | tsort >/dev/null 2>"$edges.circle"; then
    echo "simvisa's folders include one another in a circle:" >&2
    sed -n 's/^tsort: \([^-].*\)/  \1/p' "$edges.circle" | grep -v 'input contains a loop' >&2
    exit 1
fi
