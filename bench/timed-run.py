#!/usr/bin/env python3
"""Runs a command and writes its wall time, in thousandths of a second, to a file.

   timed-run.py OUTPUT COMMAND [ARGS...]

GNU time gives the wall time in hundredths of a second, too coarse for a run of a tenth of a
second; the benchmarks run GNU time (for peak memory and CPU time) under this. The exit status is
the command's (128 + the signal's number when a signal ended it).
"""
import os
import sys
import time


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    output, command = sys.argv[1], sys.argv[2:]
    started = time.perf_counter()
    try:
        pid = os.posix_spawnp(command[0], command, os.environ)
    except OSError as e:
        sys.stderr.write("timed-run: cannot run %s: %s\n" % (command[0], e))
        return 127
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - started
    with open(output, "w") as f:
        f.write("%.3f\n" % elapsed)
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


if __name__ == "__main__":
    sys.exit(main())
