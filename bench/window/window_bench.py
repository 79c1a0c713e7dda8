#!/usr/bin/env python3
"""The game in a real window: main-thread CPU and the intervals between drawn frames.

Three phases of 20 s each, every one in a fresh process: the menu, play (autoplay's runs: aiming,
flight, results) and the menu minimised. For each: the main thread's CPU (user + system, from
/proc), the frames drawn, frames a second and the interval between them (p50, p99, max).

    bench/window/window_bench.py [--exe build/tumblet] [--display :17] [--seconds 20]

Needs an X server with a window manager on the display (Xvfb + openbox) and xdotool; the frames
are timed by a small library preloaded into the game (present_clock.c, built here with cc).
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def main_thread_ticks(pid):
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = (len(sorted_values) - 1) * p / 100
    lo = int(k)
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (sorted_values[hi] - sorted_values[lo]) * (k - lo)


def window_of(pid, display):
    for _ in range(100):
        found = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True,
                               text=True, env=dict(os.environ, DISPLAY=display))
        ids = found.stdout.split()
        if ids:
            return ids[-1]
        time.sleep(0.1)
    return None


def run_phase(args, shim, name, extra, minimise):
    work = tempfile.mkdtemp(prefix=f"tumblet_window_bench_{name}_")
    log = os.path.join(work, "presents.txt")
    env = dict(os.environ, DISPLAY=args.display, LD_PRELOAD=shim, TUMBLET_PRESENT_LOG=log,
               SDL_AUDIODRIVER="dummy", XDG_STATE_HOME=os.path.join(work, "state"),
               XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CACHE_HOME=os.path.join(work, "cache"))
    command = [args.exe, "--data-dir", os.path.join(work, "data"), "--window", "540x960",
               "--seed", "7"] + extra
    if args.res_dir:
        command += ["--res-dir", args.res_dir]
    game = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        win = window_of(game.pid, args.display)
        time.sleep(args.warmup)
        if minimise and win:
            subprocess.run(["xdotool", "windowminimize", win], env=env)
            time.sleep(2)
        t0, c0 = time.monotonic_ns(), main_thread_ticks(game.pid)
        time.sleep(args.seconds)
        t1, c1 = time.monotonic_ns(), main_thread_ticks(game.pid)
    finally:
        game.send_signal(signal.SIGTERM)
        try:
            game.wait(timeout=15)
        except subprocess.TimeoutExpired:
            game.kill()
            game.wait()
    stamps = []
    if os.path.exists(log):
        with open(log) as f:
            stamps = [int(line) for line in f if line.strip()]
    stamps = [t for t in stamps if t0 <= t <= t1]
    intervals = sorted((b - a) / 1e6 for a, b in zip(stamps, stamps[1:]))
    cpu = (c1 - c0) / os.sysconf("SC_CLK_TCK") / ((t1 - t0) / 1e9) * 100
    seconds = (t1 - t0) / 1e9
    return {"phase": name, "cpu": cpu, "frames": len(stamps), "fps": len(stamps) / seconds,
            "p50": percentile(intervals, 50), "p99": percentile(intervals, 99),
            "max": intervals[-1] if intervals else float("nan")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", default=os.path.join(ROOT, "build", "tumblet"))
    parser.add_argument("--res-dir", default=os.path.join(ROOT, "res"))
    parser.add_argument("--display", default=os.environ.get("DISPLAY", ":17"))
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--warmup", type=float, default=4)
    args = parser.parse_args()

    shim = os.path.join(tempfile.mkdtemp(prefix="tumblet_present_clock_"), "present_clock.so")
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", shim,
                    os.path.join(HERE, "present_clock.c"), "-ldl"], check=True)
    phases = [("menu", [], False), ("play", ["--autoplay", "1000"], False),
              ("minimised", [], True)]
    print(f"{'phase':<10} {'main CPU %':>10} {'frames':>7} {'fps':>7} {'p50 ms':>8} "
          f"{'p99 ms':>8} {'max ms':>8}")
    for name, extra, minimise in phases:
        r = run_phase(args, shim, name, extra, minimise)
        print(f"{r['phase']:<10} {r['cpu']:>10.2f} {r['frames']:>7} {r['fps']:>7.2f} "
              f"{r['p50']:>8.2f} {r['p99']:>8.2f} {r['max']:>8.2f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
