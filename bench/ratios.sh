#!/usr/bin/env bash
# The decode of one large file written by sharutils uuencode, timed in one
# interleaved run against sharutils uudecode on the same file and against the
# read and write floor (bench/readwrite: the encoded file read and the
# decoded size written, nothing decoded), and the ratios between them.
# Every command is a whole process, pinned to one processor; the commands
# take turns, a round each, starting with a different one each round, and
# each figure is the median of the rounds. The decode job's worker runs in
# the idle scheduling class by design, so uudecode and the floor run there
# too. Besides the elapsed time each run's processor time (user + system,
# from GNU time) is taken: on a busy machine the elapsed times mostly
# measure the wait for the processor, and the processor times still measure
# the work. Kestal runs twice per round: with
# the line decoder it chooses and with the scalar one, which shows what the
# vector forms gain. Every output is compared with the input.
#
# usage: bench/ratios.sh [BINDIR] [WORKDIR]
#   BINDIR   where kestal-bench and readwrite are (default: build/bin)
#   WORKDIR  where to make the scratch directory (default: /dev/shm, which
#            keeps the disk out of the figures; else /tmp); about 3 times
#            SIZE_MIB free; only that directory is removed
# environment:
#   ROUNDS (default 5), SIZE_MIB (default 200), CPU (the processor to pin to;
#   default the last one)
set -euo pipefail

bindir=$(cd "${1:-build/bin}" && pwd)
workdir=${2:-}
if [ -z "$workdir" ]; then
  workdir=/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && workdir=/dev/shm
fi
rounds=${ROUNDS:-5}
size_mib=${SIZE_MIB:-200}
cpu=${CPU:-$(( $(nproc) - 1 ))}

for tool in "$bindir/kestal-bench" "$bindir/readwrite"; do
  [ -x "$tool" ] || { echo "ratios.sh: $tool is missing; build kestal-bench and readwrite first" >&2; exit 1; }
done
for tool in uuencode uudecode taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "ratios.sh: $tool is missing" >&2; exit 1; }
done

mkdir -p "$workdir"
work=$(mktemp -d "$workdir/kestal-ratios.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/kestal" "$work/scalar" "$work/uudecode" "$work/floor"

input="$work/data.bin"
encoded="$work/data.uue"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$input"
uuencode "$input" data.bin > "$encoded"
size=$(stat -c %s "$input")
encoded_size=$(stat -c %s "$encoded")

# The commands by name; each writes a fresh output file of its own.
names=(kestal scalar uudecode floor)
declare -A label=(
  [kestal]="kestal-bench"
  [scalar]="kestal-bench, scalar line decoder"
  [uudecode]="sharutils uudecode"
  [floor]="read+write floor"
)
declare -A output=(
  [kestal]="$work/kestal/data.bin"
  [scalar]="$work/scalar/data.bin"
  [uudecode]="$work/uudecode/data.bin"
  [floor]="$work/floor/data.bin"
)
pin=(taskset -c "$cpu")
class="normal"
if command -v chrt >/dev/null; then
  pin+=(chrt --idle 0)
  class="idle"
fi
# The command line of each name, in the array cmd; taskset and chrt exec
# into it, so the time taken is the command's own.
command_for() {
  case "$1" in
    kestal) cmd=("$bindir/kestal-bench" "$work/kestal" "$encoded") ;;
    scalar) cmd=("$bindir/kestal-bench" --line-decoder scalar "$work/scalar" "$encoded") ;;
    uudecode) cmd=(uudecode -o "${output[uudecode]}" "$encoded") ;;
    floor) cmd=("$bindir/readwrite" "$encoded" "${output[floor]}" "$size") ;;
  esac
}
# Elapsed and processor seconds of one run of a command ("E P"), its output
# file removed first.
seconds() {
  rm -f "${output[$1]}"
  local report="$work/time.txt"
  command_for "$1"
  /usr/bin/time -o "$report" -f '%e %U %S' "${pin[@]}" "${cmd[@]}" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$report"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A round that is not counted: it warms the caches and checks every output.
for name in "${names[@]}"; do
  seconds "$name" >/dev/null
  if [ "$name" != floor ]; then
    cmp -s "$input" "${output[$name]}" || { echo "ratios.sh: ${label[$name]}: the output differs from the input" >&2; exit 1; }
  fi
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A elapsed processor
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < ${#names[@]}; k++)); do
    name=${names[$(( (r + k) % ${#names[@]} ))]}
    read -r e p < <(seconds "$name")
    elapsed[$name]+="$e "
    processor[$name]+="$p "
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
for name in kestal scalar uudecode; do
  cmp -s "$input" "${output[$name]}" || { echo "ratios.sh: ${label[$name]}: the output differs from the input" >&2; exit 1; }
done

declare -A med proc
echo "decode of one sharutils file: $size bytes ($encoded_size encoded) in $work"
echo "pinned to processor $cpu, $class scheduling class; median of $rounds interleaved rounds; $(nproc) processors,"
echo "load average (1, 5, 15 min) $load_before before, $load_after after"
echo
printf '  %-36s %10s %13s %12s %13s\n' "" "elapsed s" "min-max" "processor s" "min-max"
for name in "${names[@]}"; do
  # shellcheck disable=SC2086
  med[$name]=$(median ${elapsed[$name]})
  # shellcheck disable=SC2086
  proc[$name]=$(median ${processor[$name]})
  # shellcheck disable=SC2086
  printf '  %-36s %10s %13s %12s %13s\n' "${label[$name]}" "${med[$name]}" "$(spread ${elapsed[$name]})" \
    "${proc[$name]}" "$(spread ${processor[$name]})"
done
echo
printf '  %-36s %10s %26s\n' "ratios" "elapsed" "processor"
ratios() {
  printf '  %-36s %10s %26s   %s\n' "$1" "$(ratio "${med[$2]}" "${med[$3]}")" "$(ratio "${proc[$2]}" "${proc[$3]}")" "$4"
}
ratios "kestal / read+write floor" kestal floor "(target: at most 1.25)"
ratios "uudecode / kestal" uudecode kestal "(target: at least 3)"
ratios "scalar / vector line decoder" scalar kestal ""
