#!/usr/bin/env bash
# Times kestal-bench against sharutils uuencode/uudecode on the same files in
# one run and prints the ratios:
#   - decode throughput in MB/s of encoded input (Kestal and sharutils decode
#     the same Kestal-encoded file);
#   - encode time against a bare loop of 63-byte write calls of the same count
#     (bench/writeloop), the floor for an encoder that writes line by line;
#   - peak resident memory for a 1 GiB input, encode and decode (GNU time);
#   - with --large, a sparse input past 4 GiB: its size line and part count.
#
# usage: bench/compare.sh [--large] [BINDIR] [WORKDIR]
#   BINDIR   where kestal-bench and writeloop are (default: build/bin)
#   WORKDIR  where to make the scratch directory, about 4 GiB free (default:
#            /tmp; 16 GiB more with --large); only that directory is removed
set -euo pipefail

large=0
if [ "${1:-}" = "--large" ]; then
  large=1
  shift
fi
bindir=$(cd "${1:-build/bin}" && pwd)
# The scratch directory is always one made here (inside WORKDIR when given),
# so the removal at the end never takes a directory the caller owns.
if [ -n "${2:-}" ]; then
  mkdir -p "$2"
  work=$(mktemp -d "$2/kestal-compare.XXXXXX")
else
  work=$(mktemp -d /tmp/kestal-compare.XXXXXX)
fi
trap 'rm -rf "$work"' EXIT

for tool in "$bindir/kestal-bench" "$bindir/writeloop"; do
  [ -x "$tool" ] || { echo "compare.sh: $tool is missing; build kestal-bench and writeloop first" >&2; exit 1; }
done
for tool in uuencode uudecode; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (package sharutils)" >&2; exit 1; }
done

# Seconds a command takes, its output discarded.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mbps() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / 1000000 / b }'; }
# Peak resident set in KiB of a command, from GNU time.
peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

mkdir -p "$work/enc" "$work/dec" "$work/sh"
input="$work/random.bin"
head -c $((200 * 1024 * 1024)) /dev/urandom > "$input"
size=$(stat -c %s "$input")
sync

echo "input: $size bytes of random data"

# Encode, one output file each. Each figure is the best of three runs, which
# keeps other load on the machine out of it as far as possible. The encode
# job's worker runs in the idle scheduling class by design, so the write loop
# runs there too: the ratio then measures the encoder's own work. OUTPUT is
# removed before each run, so no tool is timed emptying the previous run's.
best_of_3_fresh() {
  local output=$1 best="" t
  shift
  for _ in 1 2 3; do
    rm -f "$output"
    sync
    t=$(seconds "$@")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}
idle=()
command -v chrt > /dev/null && idle=(chrt --idle 0)
t_kestal_enc=$(best_of_3_fresh "$work/enc/random.000" "$bindir/kestal-bench" --no-split "$work/enc" "$input")
encoded="$work/enc/random.000"
t_sh_enc=$(best_of_3_fresh "$work/sh/random.uue" sh -c 'uuencode "$1" random.bin > "$2"' sh "$input" "$work/sh/random.uue")
lines=$(( (size + 44) / 45 + 1 ))
t_loop=$(best_of_3_fresh "$work/sh/loop.out" "${idle[@]}" "$bindir/writeloop" "$work/sh/loop.out" "$lines")
rm -f "$work/sh/loop.out"

echo
echo "encode                    seconds (best of 3)"
printf '  kestal-bench            %.3f\n' "$t_kestal_enc"
printf '  sharutils uuencode      %.3f\n' "$t_sh_enc"
printf '  %d writes of 63 bytes %.3f\n' "$lines" "$t_loop"
echo "  kestal / write loop     $(ratio "$t_kestal_enc" "$t_loop")   (target: at most 1.10)"
if [ -x /usr/bin/time ]; then
  # Processor time (user + system) waits for nobody, so other load on the
  # machine disturbs it less than the elapsed time.
  cpu_best_of_3() {
    local best="" t
    for _ in 1 2 3; do
      t=$(/usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.3f", $1 + $2 }')
      if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
  }
  c_kestal=$(cpu_best_of_3 "$bindir/kestal-bench" --no-split "$work/enc" "$input")
  c_loop=$(cpu_best_of_3 "$bindir/writeloop" "$work/sh/loop.out" "$lines")
  rm -f "$work/sh/loop.out"
  echo "  processor seconds       kestal-bench $c_kestal, write loop $c_loop, ratio $(ratio "$c_kestal" "$c_loop")"
fi
echo "  kestal / uuencode       $(ratio "$t_kestal_enc" "$t_sh_enc")"

# Both decoders read the same Kestal-encoded file.
encoded_size=$(stat -c %s "$encoded")
t_kestal_dec=$(best_of_3_fresh "$work/dec/random.bin" "$bindir/kestal-bench" "$work/dec" "$encoded")
cmp -s "$input" "$work/dec/random.bin" || { echo "compare.sh: Kestal's decode differs from the input" >&2; exit 1; }
t_sh_dec=$(best_of_3_fresh "$work/sh/random.bin" uudecode -o "$work/sh/random.bin" "$encoded")
cmp -s "$input" "$work/sh/random.bin" || { echo "compare.sh: uudecode's decode differs from the input" >&2; exit 1; }
rm -f "$work/sh/random.bin" "$work/dec/random.bin"

kestal_rate=$(mbps "$encoded_size" "$t_kestal_dec")
sh_rate=$(mbps "$encoded_size" "$t_sh_dec")
echo
echo "decode ($encoded_size bytes encoded)   MB/s of encoded input (best of 3)"
echo "  kestal-bench            $kestal_rate"
echo "  sharutils uudecode      $sh_rate"
echo "  kestal / uudecode       $(ratio "$kestal_rate" "$sh_rate")   (target: at least 1.5)"
rm -rf "$work/enc" "$work/sh" "$input"
mkdir -p "$work/enc"

if [ -x /usr/bin/time ]; then
  big="$work/big.bin"
  head -c $((1024 * 1024 * 1024)) /dev/urandom > "$big"
  enc_kib=$(peak_kib "$bindir/kestal-bench" --no-split "$work/enc" "$big")
  rm -f "$big"
  dec_kib=$(peak_kib "$bindir/kestal-bench" "$work/dec" "$work/enc/big.000")
  echo
  echo "peak resident memory, 1 GiB input (target: under 20480 KiB)"
  echo "  encode                  $enc_kib KiB"
  echo "  decode                  $dec_kib KiB"
  rm -rf "$work/enc" "$work/dec"
else
  echo
  echo "peak resident memory: /usr/bin/time is missing (package time)"
fi

if [ "$large" = 1 ]; then
  mkdir -p "$work/large"
  sparse="$work/sparse.bin"
  truncate -s $(( (4 << 30) + 1000 )) "$sparse"
  # 1 GiB parts: the part-size test must keep counting past 4 GiB.
  "$bindir/kestal-bench" --part-size 1048576 "$work/large" "$sparse" > "$work/parts.txt"
  parts=$(wc -l < "$work/parts.txt")
  last=$(tail -n 1 "$work/parts.txt")
  echo
  echo "input past 4 GiB ($(stat -c %s "$sparse") bytes, sparse)"
  echo "  parts of 1 GiB          $parts (expected 6)"
  echo "  size line               $(tail -n 1 "$last" | tr -d '\r')"
fi
