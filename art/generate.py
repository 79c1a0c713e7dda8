#!/usr/bin/python3
"""Regenerates every file under res/ (images, sheet descriptors, fonts, sounds, music).
Usage: generate.py RES_DIR [JOB ...]   (no job: all of them)"""

import multiprocessing
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tumbleart import jobs  # noqa: E402


def run(args):
    name, res = args
    t = time.time()
    note = jobs.JOBS[name](res)
    return name, time.time() - t, note


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    res = os.path.abspath(sys.argv[1])
    names = sys.argv[2:] or list(jobs.JOBS)
    unknown = [n for n in names if n not in jobs.JOBS]
    if unknown:
        print("unknown jobs:", " ".join(unknown))
        return 2
    # Slow jobs first so the pool stays busy.
    names.sort(key=lambda n: (n not in jobs.SLOW, n))
    with multiprocessing.Pool(min(len(names), os.cpu_count() or 2)) as pool:
        for name, secs, note in pool.imap_unordered(run, [(n, res) for n in names]):
            print("%-28s %5.1fs  %s" % (name, secs, note or ""), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
