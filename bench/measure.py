#!/usr/bin/env python3
# Runs one command under GNU time and writes "wall-seconds peak-kbytes
# processor-seconds" (user and system) to a file: bench/scaling.sh's
# measurement of one run. The peak memory is GNU time's (the command's own,
# not this script's); the times are taken here to the microsecond, where
# GNU time gives hundredths.
#   measure.py RESULT STDOUT STDERR COMMAND [ARGUMENTS...]
# The exit status is the command's.
import resource
import subprocess
import sys
import time


def main():
    result, out, err, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    peak = result + ".peak"
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(out, "wb") as o, open(err, "wb") as e:
        start = time.perf_counter_ns()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak] + command, stdout=o, stderr=e)
        wall = (time.perf_counter_ns() - start) / 1e9
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(peak) as p:
        kbytes = int(p.read().split()[-1])
    with open(result, "w") as r:
        r.write("%.6f %d %.6f\n" % (wall, kbytes, cpu))
    sys.exit(status)


if __name__ == "__main__":
    main()
