#!/usr/bin/env bash
# Round trips through kestal-bench and the common peers:
#   - Kestal's split output decodes again through Kestal from its parts;
#   - Kestal's single-file output decodes with sharutils uudecode;
#   - what sharutils uuencode and Python's binascii write decodes with Kestal.
# usage: interop.sh BINDIR
set -euo pipefail
bin=${1:?usage: interop.sh BINDIR}
bench="$bin/kestal-bench"
work=$(mktemp -d /tmp/kestal-interop.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
passed=0
# The system's interpreter first: a python3 shim found first on PATH starts
# many times slower.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || true)

check() {  # label, expected file, actual file
  if cmp -s "$2" "$3"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $1" >&2
    failed=$((failed + 1))
  fi
}

for size in 0 1 2 44 45 46 89 90 91 100000 3000000; do
  dir="$work/s$size"
  mkdir -p "$dir/in" "$dir/split" "$dir/whole" "$dir/back" "$dir/peer"
  head -c "$size" /dev/urandom > "$dir/in/data.bin"

  # Split into 8 KB parts, then decode all parts as one drop. Fewer than
  # eight full lines make a plain file by design, which is encoded again.
  if [ "$size" -ge 360 ]; then
    "$bench" --part-size 8 "$dir/split" "$dir/in/data.bin" > "$dir/parts.txt"
    mapfile -t parts < "$dir/parts.txt"
    "$bench" "$dir/back" "${parts[@]}" > /dev/null 2>> "$work/messages.txt"
    check "split round trip, $size bytes (${#parts[@]} parts)" "$dir/in/data.bin" "$dir/back/data.bin"
  fi

  "$bench" --no-split "$dir/whole" "$dir/in/data.bin" > /dev/null
  if command -v uudecode > /dev/null; then
    uudecode -o "$dir/peer/sharutils.bin" "$dir/whole/data.000"
    check "sharutils uudecode of Kestal's output, $size bytes" "$dir/in/data.bin" "$dir/peer/sharutils.bin"
  fi

  # Peers' encodings of at least eight lines are classified as encoded
  # files and decoded.
  if [ "$size" -ge 360 ]; then
    if command -v uuencode > /dev/null; then
      mkdir -p "$dir/sh" "$dir/fromsh"
      uuencode "$dir/in/data.bin" data.bin > "$dir/sh/data.uue"
      "$bench" "$dir/fromsh" "$dir/sh/data.uue" > /dev/null
      check "Kestal decode of sharutils uuencode, $size bytes" "$dir/in/data.bin" "$dir/fromsh/data.bin"
    fi
    if [ -n "$python" ]; then
      mkdir -p "$dir/py" "$dir/frompy"
      "$python" - "$dir/in/data.bin" "$dir/py/data.uue" <<'PY'
import binascii, sys
data = open(sys.argv[1], 'rb').read()
with open(sys.argv[2], 'wb') as out:
    out.write(b'begin 644 data.bin\n')
    for i in range(0, len(data), 45):
        out.write(binascii.b2a_uu(data[i:i + 45], backtick=True))
    out.write(b'`\nend\n')
PY
      "$bench" "$dir/frompy" "$dir/py/data.uue" > /dev/null
      check "Kestal decode of Python binascii, $size bytes" "$dir/in/data.bin" "$dir/frompy/data.bin"
    fi
  fi
done

# A full disk (the file-size limit stands in for one) cuts the output short:
# kestal-bench neither lists the cut part among the files written nor leaves
# it behind, and says why.
full="$work/full"
mkdir -p "$full/in" "$full/out"
head -c 3000000 /dev/urandom > "$full/in/data.bin"
(trap '' XFSZ; ulimit -f 64; "$bench" --no-split "$full/out" "$full/in/data.bin" > "$full/listed.txt" 2> "$full/said.txt") || true
if [ ! -s "$full/listed.txt" ] && [ ! -e "$full/out/data.000" ] && grep -q 'data.000 failed' "$full/said.txt"; then
  passed=$((passed + 1))
else
  echo "FAIL: a part cut short by a full disk is listed or left behind" >&2
  failed=$((failed + 1))
fi

[ "$failed" -eq 0 ] || cat "$work/messages.txt" >&2 2>/dev/null || true
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
