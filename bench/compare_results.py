#!/usr/bin/env python3
"""Compares the results files that bench_sky_opening copies with
BQ_BENCH_EXPORT, one directory per build: for each file of both, the float
records (read back from the end of the file, where the point records are)
that differ, and the largest difference.

  bench/compare_results.py BEFORE_DIR AFTER_DIR
"""
import math
import os
import struct
import sys


def floats(path):
    data = open(path, "rb").read()
    start = len(data) % 4
    return struct.unpack("<%df" % ((len(data) - start) // 4), data[start:])


def main(before, after):
    worst = 0.0
    for name in sorted(os.listdir(before)):
        other = os.path.join(after, name)
        if not os.path.exists(other):
            print("%-28s missing in %s" % (name, after))
            continue
        a, b = floats(os.path.join(before, name)), floats(other)
        if len(a) != len(b):
            print("%-28s sizes differ: %d and %d floats" % (name, len(a), len(b)))
            continue
        diffs = [abs(x - y) for x, y in zip(a, b)
                 if x != y and math.isfinite(x) and math.isfinite(y) and abs(x) < 1e6 and abs(y) < 1e6]
        top = max(diffs) if diffs else 0.0
        worst = max(worst, top)
        print("%-28s %6d floats, %5d differ, largest difference %.5f" % (name, len(a), len(diffs), top))
    print("largest difference over all files: %.5f" % worst)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
