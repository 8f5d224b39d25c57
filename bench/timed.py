#!/usr/bin/env python3
"""Runs a command and writes how long it took to REPORT, to the microsecond.

  timed.py REPORT COMMAND [ARG...]

REPORT gets one line: elapsed seconds, user seconds and system seconds of
the command and its children. The clock starts just before the fork and
stops when the command has been reaped, so the figure holds nothing of
Python's own start. GNU time prints times in hundredths of a second, too
coarse for runs of a tenth of a second. (A peak resident set taken here
would be Python's own, which the forked child holds until its exec: let
GNU time, a small program, be the COMMAND for that.) The command's exit
status is this script's.
"""
import os
import sys
import time


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: timed.py REPORT COMMAND [ARG...]\n")
        return 2
    report, command = sys.argv[1], sys.argv[2:]
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    with open(report, "w") as out:
        out.write("%.6f %.6f %.6f\n" % (elapsed, usage.ru_utime, usage.ru_stime))
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
