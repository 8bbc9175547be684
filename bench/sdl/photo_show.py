#!/usr/bin/env python3
"""A show of camera photos stored as they are, on the Linux player.

Makes N JPEG photos (default 69 of 3000 x 2000, quality 90: 1.66 GB decoded,
beyond the default picture budget) with bench/authoring's make_bench_photos,
packs them without a fit onto a 1920 x 1080 canvas (slides of 2 s, cuts) and
runs the player under a 1920 x 1080 Xvfb, reporting for each way:

- exec to first frame (the canvas's centre read from the X server until it
  shows the first photo);
- peak RSS (VmHWM) after 10 s of the show;
- CPU while showing, as a fraction of one core;

once with the default budget (the first slides decoded before the window,
the rest ahead while the show runs) and once with a budget that holds every
photo (all decoded before the window, on every core).

    cmake --preset release && cmake --build --preset release
    python3 bench/sdl/photo_show.py [build/release] [runs] [count] [width] [height]
"""

import json
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from large_show import peak_rss_kb, start_to_first_frame, thread_cpu_seconds  # noqa: E402
from startup_time import PixelReader  # noqa: E402
from xvfb import Xvfb  # noqa: E402

SCREEN = (1920, 1080)
RUN_SECONDS = 10


def run_once(show, x, reader, budget):
    env = dict(x.env)
    if budget is not None:
        env["SLIDESAVER_PICTURE_BUDGET"] = str(budget)
    process, first = start_to_first_frame(show, env, reader, (SCREEN[0] // 2, SCREEN[1] // 2))
    time.sleep(1.0)
    cpu_start = sum(thread_cpu_seconds(process.pid))
    wall = time.perf_counter()
    time.sleep(RUN_SECONDS)
    cpu = (sum(thread_cpu_seconds(process.pid)) - cpu_start) / (time.perf_counter() - wall)
    peak = peak_rss_kb(process.pid) / 1024
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=60)
    time.sleep(0.5)
    return first, peak, cpu


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 69
    width = int(sys.argv[4]) if len(sys.argv) > 4 else 3000
    height = int(sys.argv[5]) if len(sys.argv) > 5 else 2000
    player = os.path.join(build, "apps", "slidesaver", "slidesaver")
    tool = os.path.join(build, "apps", "slidesaver-tool", "slidesaver-tool")
    maker = os.path.join(build, "bench", "authoring", "make_bench_photos")
    with Xvfb(*SCREEN) as x:
        work = os.path.join(x.root, "photos")
        os.mkdir(work)
        subprocess.run([maker, work, str(count), str(width), str(height)], check=True, capture_output=True)
        photos = sorted(n for n in os.listdir(work) if n.lower().endswith(".jpg"))
        manifest = os.path.join(work, "show.json")
        with open(manifest, "w") as f:
            json.dump({"canvas": {"width": SCREEN[0], "height": SCREEN[1]}, "background": "#000000",
                       "slides": [{"picture": p, "time": 2000, "offset": "center", "transition": "cut"}
                                  for p in photos]}, f)
        show = os.path.join(work, "Photos.scr")
        subprocess.run([tool, "pack", manifest, "--out", show, "--player", player], check=True, capture_output=True)
        decoded = count * width * height * 4
        show_bytes = os.path.getsize(show)
        reader = PixelReader(x.display)
        ways = [("default budget (decoding ahead)", None), ("every photo held", 1 << 40)]
        results = {label: [] for label, _ in ways}
        try:
            for _ in range(runs):
                for label, budget in ways:
                    results[label].append(run_once(show, x, reader, budget))
        finally:
            reader.close()
    print("%d photos of %dx%d (%.0f MB show, %.2f GB decoded), 1920x1080 canvas, slides of 2 s, cuts:"
          % (count, width, height, show_bytes / 1e6, decoded / 1e9))
    for label, measured in results.items():
        firsts = [m[0] * 1000 for m in measured]
        peaks = [m[1] for m in measured]
        cpus = [m[2] for m in measured]
        print("  %-32s first frame median %.0f ms (%.0f-%.0f), peak RSS median %.0f MB (%.0f-%.0f), "
              "CPU %.4f of a core" % (label, statistics.median(firsts), min(firsts), max(firsts),
                                      statistics.median(peaks), min(peaks), max(peaks), statistics.median(cpus)))


if __name__ == "__main__":
    main()
