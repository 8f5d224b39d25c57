#!/usr/bin/env bash
# Peak memory of one batch of 2,000 tiny files (encode jobs), run through
# kestal-bench under GNU time. Prints the peak resident set and fails when it
# passes 300 MB.
#
# usage: bench/manyfiles.sh [BINDIR]
#   BINDIR  where kestal-bench is (default: build/bin)
set -euo pipefail

bindir=$(cd "${1:-build/bin}" && pwd)
[ -x "$bindir/kestal-bench" ] || { echo "manyfiles.sh: $bindir/kestal-bench is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "manyfiles.sh: GNU time (/usr/bin/time) is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/kestal-manyfiles.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
for i in $(seq 1 2000); do
  printf 'tiny file number %d\n' "$i" > "$work/in/f$i.txt"
done

peak=$(cd "$work/in" && /usr/bin/time -v "$bindir/kestal-bench" "$work/out" f*.txt 2>&1 >/dev/null |
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
outputs=$(find "$work/out" -type f | wc -l)
echo "2000 tiny files: $outputs outputs, peak resident set $((peak / 1024)) MB"
[ "$outputs" -eq 2000 ] || { echo "manyfiles.sh: expected 2000 outputs" >&2; exit 1; }
[ "$peak" -le $((300 * 1024)) ] || { echo "manyfiles.sh: over 300 MB" >&2; exit 1; }
