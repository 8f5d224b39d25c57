#!/usr/bin/env bash
# How long the first part of a large input takes to appear: a sparse 2 GiB
# file encoded in parts of 32 KB (65,536 parts, whose names are claimed
# ahead), timed from the start of kestal-bench to the first part on disk,
# the program's start-up included. The tests only count the work before the
# first part (EncodeJob.ALargeInputNamesItsFirstPartAtOnce); the time is here.
# Naming the parts one by one, each compared with every earlier one, took
# 13.5 s; one claimed run takes a few milliseconds.
#
# usage: bench/firstpart.sh [BINDIR] [ROUNDS]
#   BINDIR  where kestal-bench is (default: build/bin)
#   ROUNDS  how many runs to take the median of (default: 5)
set -euo pipefail

bindir=$(cd "${1:-build/bin}" && pwd)
rounds="${2:-5}"
[ -x "$bindir/kestal-bench" ] || { echo "firstpart.sh: $bindir/kestal-bench is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/kestal-firstpart.XXXXXX)
trap 'rm -rf "$work"' EXIT
truncate -s 2G "$work/big.bin"

python3 - "$bindir/kestal-bench" "$work" "$rounds" <<'PY'
import os, shutil, statistics, subprocess, sys, time

bench, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = []
for _ in range(rounds):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    first = os.path.join(out, "big.000")
    start = time.monotonic()
    run = subprocess.Popen([bench, "--part-size", "32", out, os.path.join(work, "big.bin")],
                           stdout=subprocess.DEVNULL)
    while not os.path.exists(first) and run.poll() is None:
        time.sleep(0.0005)
    took = time.monotonic() - start
    run.kill()
    run.wait()
    if not os.path.exists(first):
        sys.exit("firstpart.sh: kestal-bench wrote no big.000")
    times.append(took * 1000)
print("first of 65,536 parts on disk after %.1f ms (median of %d; %s)"
      % (statistics.median(times), rounds, ", ".join("%.1f" % t for t in times)))
PY
