#!/usr/bin/env python3
"""Digests of the streams bench_mpeg_encoder keeps (BQ_MPEG_BENCH_KEEP=dir):
the whole file less its user data (which holds the date of the run), the
picture data alone (every slice, from its start code to the
next start code: group headers and temporal references left out) and the
pictures ffmpeg decodes from it. Compare the lines of two runs to see what a
change of the encoder changed.

    bench/mpeg_stream_digest.py DIR > digests.txt
    bench/mpeg_stream_digest.py DIR --check bench/mpeg_encoder_streams.txt
"""
import hashlib
import os
import subprocess
import sys


def segments(data):
    """(start code, bytes from it to the next start code) in stream order."""
    i, n = 0, len(data)
    starts = []
    while True:
        i = data.find(b"\x00\x00\x01", i)
        if i < 0 or i + 3 >= n:
            break
        starts.append(i)
        i += 3
    starts.append(n)
    return [(data[a + 3], data[a:b]) for a, b in zip(starts, starts[1:])]


def without_user_data(data):
    return b"".join(seg for code, seg in segments(data) if code != 0xB2)


def slice_data(data):
    return b"".join(seg for code, seg in segments(data) if 0x01 <= code <= 0xAF)


def decoded_md5(path):
    r = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-fps_mode",
                        "passthrough", "-f", "md5", "-"], capture_output=True, text=True)
    return r.stdout.strip().replace("MD5=", "") if r.returncode == 0 else "undecodable"


def digests(folder):
    lines = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".mpg"):
            continue
        path = os.path.join(folder, name)
        data = open(path, "rb").read()
        lines.append("%s file=%s pictures=%s decoded=%s" % (
            name, hashlib.md5(without_user_data(data)).hexdigest(), hashlib.md5(slice_data(data)).hexdigest(),
            decoded_md5(path)))
    return lines


def main():
    lines = digests(sys.argv[1])
    if len(sys.argv) == 4 and sys.argv[2] == "--check":
        want = {l.split()[0]: l.split()[1:] for l in open(sys.argv[3]) if l.strip()}
        for l in lines:
            name, got = l.split()[0], l.split()[1:]
            if name not in want:
                print(name, "not in the reference")
                continue
            same = [a.split("=")[0] for a, b in zip(got, want[name]) if a == b]
            print(name, "same:", " ".join(same) or "nothing")
        return
    print("\n".join(lines))


main()
