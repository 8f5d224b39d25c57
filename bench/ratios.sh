#!/usr/bin/env bash
# Kestal's decode and encode timed in one interleaved run against their
# floors and peers, and the ratios between them:
#   - the decode of one large file written by sharutils uuencode, against
#     sharutils uudecode on the same file and against the read and write
#     floor (bench/readwrite: the encoded file read and the decoded size
#     written, nothing decoded); Kestal also with its scalar line decoder,
#     which shows what the vector forms gain;
#   - the decode of the same data as Kestal's own parts of 32 KB, against the
#     decode of the one file (and Python's binascii on the parts, for
#     reference), beside what the parts cost the machine itself: the read
#     and write floor of the parts against that of the one file, and the
#     least the parts can take against the one file (their floor with each
#     part's start read first, as finding what each dropped file is does,
#     plus what the one file's decode adds to its own floor);
#   - the decode of 2,000 files of 1 KiB in one batch, against
#     `uudecode FILE...` on the same files, and its peak resident memory;
#   - the encode of 2,000 tiny files in one batch, against a Python loop that
#     writes one file each with binascii, and its peak resident memory;
#   - the encode of the large file, as one file and in parts of 32 KB, against
#     the floor of an encoder that writes line by line (bench/writeloop).
# Every command is a whole process, pinned to one processor; the commands
# take turns, a round each. The commands that a ratio compares run one right
# after the other, first one then the other way round, and each ratio is the
# median of the rounds' own ratios: on a machine whose speed drifts over
# minutes (a virtual machine's host at work), two runs seconds apart still
# compare like with like. The ratios of the medians are printed too. The jobs' workers run in the idle
# scheduling class by design, so every command runs there too. Besides the
# elapsed time each run's processor time (user + system, as the kernel counts it) is
# taken: on a busy machine the elapsed times mostly measure the wait for the
# processor, and the processor times still measure the work. Every output is
# compared with what it must be, byte for byte, before and after the rounds.
#
# usage: bench/ratios.sh [BINDIR] [WORKDIR]
#   BINDIR   where kestal-bench, readwrite and writeloop are (default:
#            build/bin)
#   WORKDIR  where to make the scratch directory (default: /dev/shm, which
#            keeps the disk out of the figures; else /tmp); about 6 times
#            SIZE_MIB free; only that directory is removed
# environment:
#   ROUNDS (default 5), SIZE_MIB (default 200), FILES (default 2000, the
#   count of small files), CPU (the processor to pin to; default the last one),
#   CLASS (idle, the default, or normal: on a machine busy with other work the
#   idle class waits behind all of it)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bindir=$(cd "${1:-build/bin}" && pwd)
workdir=${2:-}
if [ -z "$workdir" ]; then
  workdir=/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && workdir=/dev/shm
fi
rounds=${ROUNDS:-5}
size_mib=${SIZE_MIB:-200}
files=${FILES:-2000}
cpu=${CPU:-$(( $(nproc) - 1 ))}

for tool in "$bindir/kestal-bench" "$bindir/readwrite" "$bindir/writeloop"; do
  [ -x "$tool" ] || { echo "ratios.sh: $tool is missing; build kestal-bench, readwrite and writeloop first" >&2; exit 1; }
done
for tool in uuencode uudecode taskset /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "ratios.sh: $tool is missing" >&2; exit 1; }
done
peer=(python3 "$here/uupeer.py")

mkdir -p "$workdir"
work=$(mktemp -d "$workdir/kestal-ratios.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The inputs, made once.
input="$work/data.bin"
encoded="$work/data.uue"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$input"
uuencode "$input" data.bin > "$encoded"
size=$(stat -c %s "$input")
encoded_size=$(stat -c %s "$encoded")
# Kestal's own parts of 32 KB of the same data.
mkdir "$work/parts"
"$bindir/kestal-bench" --part-size 32 "$work/parts" "$input" >/dev/null
parts=("$work"/parts/*)
# Small files: encoded ones to decode, tiny plain ones to encode.
"${peer[@]}" make-encoded "$work/small" "$files" 1024
small=("$work"/small/encoded/*)
mkdir "$work/tiny"
for ((i = 1; i <= files; i++)); do
  printf 'tiny file number %d\n' "$i" > "$work/tiny/t$i.txt"
done
tiny=("$work"/tiny/*)
# The writes of 63 bytes an encoder of the large file makes: its lines.
lines=$(( (size + 44) / 45 + 1 ))

# The commands by name; each writes fresh outputs of its own, in the
# directory out/NAME, emptied before each run.
names=(kestal scalar uudecode floor parts partsfloor partshead pyparts many uumany tiny pytiny encode encparts writeloop)
# The order of a round: the commands a ratio compares side by side. Odd
# rounds run it backwards.
order=(scalar uudecode floor kestal parts partsfloor partshead pyparts many uumany tiny pytiny encode writeloop encparts)
declare -A label=(
  [kestal]="kestal-bench, one file"
  [scalar]="kestal-bench, scalar line decoder"
  [uudecode]="sharutils uudecode"
  [floor]="read+write floor"
  [partsfloor]="read+write floor, the parts"
  [partshead]="the same, each part's start read first"
  [parts]="kestal-bench, ${#parts[@]} parts"
  [pyparts]="Python binascii, the parts"
  [many]="kestal-bench, $files files of 1 KiB"
  [uumany]="uudecode FILE..., the same"
  [tiny]="kestal-bench, encode $files tiny"
  [pytiny]="Python loop, encode the same"
  [encode]="kestal-bench, encode one file"
  [encparts]="kestal-bench, encode parts of 32 KB"
  [writeloop]="write loop, $lines lines"
)
for name in "${names[@]}"; do mkdir -p "$work/out/$name"; done
pin=(taskset -c "$cpu")
class="normal"
if [ "${CLASS:-idle}" = idle ] && command -v chrt >/dev/null; then
  pin+=(chrt --idle 0)
  class="idle"
fi
# The command line of each name, in the array cmd; taskset and chrt exec
# into it, so the time taken is the command's own.
command_for() {
  local out="$work/out/$1"
  case "$1" in
    kestal) cmd=("$bindir/kestal-bench" "$out" "$encoded") ;;
    scalar) cmd=("$bindir/kestal-bench" --line-decoder scalar "$out" "$encoded") ;;
    uudecode) cmd=(uudecode -o "$out/data.bin" "$encoded") ;;
    floor) cmd=("$bindir/readwrite" "$out/data.bin" "$size" "$encoded") ;;
    partsfloor) cmd=("$bindir/readwrite" "$out/data.bin" "$size" "${parts[@]}") ;;
    # What finding each dropped file's kind adds: its first 4 KiB read
    # before the batch's jobs read the parts.
    partshead) cmd=("$bindir/readwrite" --head 4096 "$out/data.bin" "$size" "${parts[@]}") ;;
    parts) cmd=("$bindir/kestal-bench" "$out" "${parts[@]}") ;;
    pyparts) cmd=("${peer[@]}" decode-parts "$out/data.bin" "${parts[@]}") ;;
    many) cmd=("$bindir/kestal-bench" "$out" "${small[@]}") ;;
    # uudecode writes where the begin lines say, in its current directory.
    uumany) cmd=(sh -c 'cd "$1" && shift && exec uudecode "$@"' sh "$out" "${small[@]}") ;;
    tiny) cmd=("$bindir/kestal-bench" "$out" "${tiny[@]}") ;;
    pytiny) cmd=("${peer[@]}" encode-each "$out" "${tiny[@]}") ;;
    encode) cmd=("$bindir/kestal-bench" --no-split "$out" "$input") ;;
    encparts) cmd=("$bindir/kestal-bench" --part-size 32 "$out" "$input") ;;
    writeloop) cmd=("$bindir/writeloop" "$out/loop" "$lines") ;;
  esac
}
# Elapsed and processor seconds and the peak resident set in KiB of one run
# of a command ("E P M"), its outputs removed first.
measure() {
  find "$work/out/$1" -mindepth 1 -delete
  local report="$work/time.txt"
  command_for "$1"
  # GNU time for the peak resident set, timed.py for the times.
  python3 "$here/timed.py" "$report" /usr/bin/time -o "$report.peak" -f '%M' "${pin[@]}" "${cmd[@]}" \
    >/dev/null 2>"$work/stderr.txt" || {
    echo "ratios.sh: ${label[$1]} failed:" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  }
  awk -v peak="$(cat "$report.peak")" '{ printf "%.4f %.4f %d\n", $1, $2 + $3, peak }' "$report"
}
# Whether the outputs of a command are what they must be.
check() {
  local out="$work/out/$1" differs=""
  case "$1" in
    floor|partsfloor|partshead) [ "$(stat -c %s "$out/data.bin")" -eq "$size" ] || differs=1 ;;
    kestal|scalar|uudecode|parts|pyparts) cmp -s "$input" "$out/data.bin" || differs=1 ;;
    many|uumany)
      [ "$(find "$out" -type f | wc -l)" -eq "$files" ] && diff -rq "$work/small/plain" "$out" >/dev/null || differs=1 ;;
    tiny|pytiny)
      [ "$(find "$out" -type f | wc -l)" -eq "$files" ] && "${peer[@]}" check-encoded "$work/tiny" "$out"/* || differs=1 ;;
    encode) uudecode -o - "$out"/* | cmp -s "$input" - || differs=1 ;;
    encparts) diff -rq "$work/parts" "$out" >/dev/null || differs=1 ;;
  esac
  [ -z "$differs" ] || { echo "ratios.sh: ${label[$1]}: the output differs from what it must be" >&2; exit 1; }
}

# A round that is not counted: it warms the caches and checks every output.
for name in "${names[@]}"; do
  measure "$name" >/dev/null
  check "$name"
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A elapsed processor memory run_e run_p
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < ${#order[@]}; k++)); do
    if ((r % 2 == 0)); then name=${order[$k]}; else name=${order[$(( ${#order[@]} - 1 - k ))]}; fi
    read -r e p m < <(measure "$name")
    elapsed[$name]+="$e "
    processor[$name]+="$p "
    memory[$name]+="$m "
    run_e[$name,$r]=$e
    run_p[$name,$r]=$p
    # The last round's outputs are checked as well.
    [ "$r" -lt $((rounds - 1)) ] || check "$name"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -A med proc peak
echo "data: $size bytes ($encoded_size encoded by sharutils), ${#parts[@]} parts of 32 KB by Kestal; $files small files; in $work"
echo "pinned to processor $cpu, $class scheduling class; median of $rounds interleaved rounds; $(nproc) processors,"
echo "load average (1, 5, 15 min) $load_before before, $load_after after"
echo
printf '  %-40s %10s %13s %12s %13s %10s\n' "" "elapsed s" "min-max" "processor s" "min-max" "peak KiB"
for name in "${names[@]}"; do
  # shellcheck disable=SC2086
  med[$name]=$(median ${elapsed[$name]})
  # shellcheck disable=SC2086
  proc[$name]=$(median ${processor[$name]})
  # shellcheck disable=SC2086
  peak[$name]=$(median ${memory[$name]} | cut -d. -f1)
  # shellcheck disable=SC2086
  printf '  %-40s %10s %13s %12s %13s %10s\n' "${label[$name]}" "${med[$name]}" "$(spread ${elapsed[$name]})" \
    "${proc[$name]}" "$(spread ${processor[$name]})" "${peak[$name]}"
done
echo
printf '  %-40s %12s %12s %12s\n' "ratios (medians of the rounds' ratios)" "elapsed" "processor" "of medians"
# The median of the rounds' ratios of A to B, elapsed (e) or processor (p) time.
paired() {
  local -n runs="run_$3"
  local values=() r
  for ((r = 0; r < rounds; r++)); do
    values+=("$(awk -v a="${runs[$1,$r]}" -v b="${runs[$2,$r]}" 'BEGIN { printf "%.4f", a / b }')")
  done
  median "${values[@]}"
}
ratios() {
  printf '  %-40s %12.2f %12.2f %12s   %s\n' "$1" "$(paired "$2" "$3" e)" "$(paired "$2" "$3" p)" \
    "$(ratio "${med[$2]}" "${med[$3]}")" "$4"
}
ratios "one file / read+write floor" kestal floor "(target: at most 1.25)"
ratios "uudecode / one file" uudecode kestal "(target: at least 3)"
ratios "scalar / vector line decoder" scalar kestal ""
ratios "parts / one file" parts kestal "(target: at most 1.5)"
ratios "parts floor / one-file floor" partsfloor floor "(the machine's own cost of the parts)"
ratios "parts / parts floor" parts partsfloor ""
# The least the parts can take against the one file: the parts' floor with
# each part's start read first, plus what the one file takes beyond its own
# floor (the decoding, the start of the program), in the same round.
least() {
  local -n runs="run_$1"
  local values=() r
  for ((r = 0; r < rounds; r++)); do
    values+=("$(awk -v h="${runs[partshead,$r]}" -v k="${runs[kestal,$r]}" -v f="${runs[floor,$r]}" \
      'BEGIN { printf "%.4f", (h + k - f) / k }')")
  done
  median "${values[@]}"
}
printf '  %-40s %12.2f %12.2f %12s   %s\n' "least the parts can take / one file" "$(least e)" "$(least p)" \
  "$(awk -v h="${med[partshead]}" -v k="${med[kestal]}" -v f="${med[floor]}" 'BEGIN { printf "%.2f", (h + k - f) / k }')" \
  "(parts floor with heads + one file - floor)"
ratios "Python binascii parts / parts" pyparts parts ""
ratios "$files files / uudecode FILE..." many uumany "(target: at most 3)"
ratios "encode tiny / Python loop" tiny pytiny "(target: at most 2)"
ratios "encode one file / write loop" encode writeloop "(target: at most 1.1)"
ratios "encode parts / write loop" encparts writeloop "(target: at most 1.1)"
echo
echo "  peak resident memory: $files files decoded ${peak[many]} KiB, $files tiny encoded ${peak[tiny]} KiB (target: under 40960 KiB)"
