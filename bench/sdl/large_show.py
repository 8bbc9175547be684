#!/usr/bin/env python3
"""Shows of many large pictures on the Linux player: start-up, memory, frames.

Makes shows of N distinct 1920x1080 JPEG slides (N = 4, 100, 400 by default;
one fractal-noise picture, rolled by a different amount for each slide, so
that no two are alike), 2 s each, every transition a slide-in from the left
(frames 50 ms apart), on a 1920x1080 canvas under a 1920x1080 Xvfb. For each
N it runs the player several times and reports:

- exec to first frame: from just before the exec until the canvas's centre,
  read from the X server over and over, first shows the first slide;
- peak RSS (VmHWM) after the show has run for a while (a 100- or 400-slide
  show decodes ahead all that time, beyond the default picture budget);
- the lateness of transition frames: the player logs the time of every
  make-visible (SLIDESAVER_FRAME_LOG); a transition's frame is due 51 ms
  after the one before it (more than 50 ms of whole-millisecond ticks), and
  its lateness is how much later than that it came. Reported as the largest
  over all transitions, and beside the 4-slide show's (which decodes nothing
  while it runs);
- CPU of the player while showing, as a fraction of one core;
- whether the largest show runs with the player's address space capped at
  1 GiB, less than its decoded pictures take (as a show larger than the
  machine's memory would).

    cmake --preset release && cmake --build --preset release --target slidesaver slidesaver-tool
    python3 bench/sdl/large_show.py [build/release] [runs] [N ...]
"""

import concurrent.futures
import json
import os
import resource
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_time import PixelReader  # noqa: E402
from xvfb import Xvfb, process_cpu_seconds  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
SHOW_TIME = 2000
FRAME_MS = 50  # the slide-in's frame interval
RUN_SECONDS = 14


def make_pictures(work, count):
    base = os.path.join(work, "base.jpg")
    if not os.path.exists(base):
        subprocess.run(["convert", "-seed", "7", "-size", "%dx%d" % (WIDTH, HEIGHT), "plasma:", "-quality", "85",
                        base], check=True, capture_output=True)
    names = []
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        for i in range(count):
            name = os.path.join(work, "p%04d.jpg" % i)
            names.append(name)
            if not os.path.exists(name):
                # Rolled and tinted: distinct pictures, never black at the centre.
                jobs.append(pool.submit(subprocess.run, ["convert", base, "-roll", "+%d+%d" % (i * 37, i * 11),
                                                         "-modulate", "100,%d" % (60 + i % 80), "-quality", "85",
                                                         name], check=True, capture_output=True))
        for job in jobs:
            job.result()
    return names


def pack(tool, player, work, pictures, show):
    slides = [{"picture": os.path.basename(p), "time": SHOW_TIME, "transition": "slide-from-left"}
              for p in pictures]
    manifest = os.path.join(work, "show-%d.json" % len(pictures))
    with open(manifest, "w") as f:
        json.dump({"canvas": {"width": WIDTH, "height": HEIGHT}, "background": "#000000", "slides": slides}, f)
    subprocess.run([tool, "pack", manifest, "--out", show, "--player", player], check=True, capture_output=True)


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def latenesses_ms(times_us):
    """Largest lateness of transition frames against their pacing.

    A transition's frame waits until more than 50 ms of the tick count have
    passed since the frame before it began, so its model time is 51 ms after
    the frame before it (the tick count moves in whole milliseconds). The
    first present of a slide comes after a 2 s wait, so a gap of more than a
    second starts a new transition; the present of the incoming slide right
    after a transition's closing copy is not a frame of it."""
    late = []
    for previous, now in zip(times_us, times_us[1:]):
        gap = (now - previous) / 1000.0
        if gap > 1000 or gap < FRAME_MS / 2:
            continue
        late.append(gap - (FRAME_MS + 1))
    return late


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else 0.0


def run_once(show, x, reader, log):
    env = dict(x.env, SLIDESAVER_FRAME_LOG=log)
    centre = (WIDTH // 2, HEIGHT // 2)
    if reader.pixel(*centre) != 0:
        raise RuntimeError("the screen is not black before the run")
    start = time.perf_counter()
    process = subprocess.Popen([show, "/S"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    while reader.pixel(*centre) in (0, None):
        if process.poll() is not None:
            raise RuntimeError("the show ended before its first frame")
        if time.perf_counter() - start > 120:
            raise RuntimeError("no first frame within 120 s")
    first = time.perf_counter() - start
    cpu_start = process_cpu_seconds(process.pid)
    wall_start = time.perf_counter()
    time.sleep(RUN_SECONDS)
    cpu = (process_cpu_seconds(process.pid) - cpu_start) / (time.perf_counter() - wall_start)
    peak = peak_rss_kb(process.pid)
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)
    with open(log) as f:
        times = [int(line) for line in f if line.strip()]
    os.remove(log)
    time.sleep(0.5)
    return first, peak, latenesses_ms(times), cpu


def runs_in_capped_memory(show, x, reader, limit=1 << 30, seconds=10):
    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    process = subprocess.Popen([show, "/S"], env=x.env, preexec_fn=cap, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.perf_counter()
    while reader.pixel(WIDTH // 2, HEIGHT // 2) in (0, None):
        if process.poll() is not None or time.perf_counter() - start > 60:
            process.kill()
            process.wait()
            return False
    time.sleep(seconds)
    running = process.poll() is None
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)
    time.sleep(0.5)
    return running and process.returncode == 0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    counts = [int(n) for n in sys.argv[3:]] or [4, 100, 400]
    player = os.path.join(build, "apps", "slidesaver", "slidesaver")
    tool = os.path.join(build, "apps", "slidesaver-tool", "slidesaver-tool")
    with Xvfb(WIDTH, HEIGHT) as x:
        work = os.path.join(x.root, "show")
        os.mkdir(work)
        pictures = make_pictures(work, max(counts))
        reader = PixelReader(x.display)
        results = {n: [] for n in counts}
        shows = {}
        for n in counts:
            shows[n] = os.path.join(work, "Show%d.scr" % n)
            pack(tool, player, work, pictures[:n], shows[n])
        try:
            # Rounds over all sizes, so that the machine's other load falls on each alike.
            for _ in range(runs):
                for n in counts:
                    results[n].append(run_once(shows[n], x, reader, os.path.join(work, "frames.log")))
            for n in counts:
                measured = results[n]
                size = os.path.getsize(shows[n])
                firsts = [m[0] * 1000 for m in measured]
                peaks = [m[1] / 1024 for m in measured]
                late = [x for m in measured for x in m[2]]
                cpus = [m[3] for m in measured]
                print("%4d slides (%.0f MB show, %.2f GB decoded): first frame median %.0f ms (%.0f-%.0f), "
                      "peak RSS median %.0f MB (%.0f-%.0f), transition frames late by median %.1f ms, 99th %%ile %.1f ms, "
                      "worst %.1f ms (%d frames), CPU %.4f of a core"
                      % (n, size / 1e6, n * WIDTH * HEIGHT * 4 / 1e9, statistics.median(firsts), min(firsts),
                         max(firsts), statistics.median(peaks), min(peaks), max(peaks), statistics.median(late),
                         percentile(late, 0.99), max(late), len(late), statistics.median(cpus)), flush=True)
            largest = max(counts)
            print("%4d slides with the address space capped at 1 GiB: %s" % (
                largest, "runs" if runs_in_capped_memory(shows[largest], x, reader) else "FAILS"), flush=True)
        finally:
            reader.close()
    if 4 in results and len(results) > 1:
        base_first = statistics.median(m[0] * 1000 for m in results[4])
        base_peak = statistics.median(m[1] / 1024 for m in results[4])
        base_late = percentile([x for m in results[4] for x in m[2]], 0.99)
        for n in results:
            if n == 4:
                continue
            first = statistics.median(m[0] * 1000 for m in results[n])
            peak = statistics.median(m[1] / 1024 for m in results[n])
            late = percentile([x for m in results[n] for x in m[2]], 0.99)
            print("%4d vs 4 slides: first frame %.2f times (+%.0f ms; target at most 1.3 times + 200 ms), "
                  "peak RSS +%.0f MB (target at most +64 MB), 99th percentile of transition frame lateness %+.1f ms "
                  "(target: none later than +2 ms)" % (n, first / base_first, first - base_first, peak - base_peak,
                                              late - base_late))


if __name__ == "__main__":
    main()
