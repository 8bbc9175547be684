#!/usr/bin/env python3
"""The Linux player beside picture viewers (feh, sxiv) on the same photos.

Makes 1920 x 1080 photos with bench/authoring's make_bench_photos (libjpeg,
quality 90), packs the first N of them into shows as they are (no fit, a
1920 x 1080 canvas, slides of 2 s, cuts) and runs, under one 1920 x 1080
Xvfb, the player (`SHOW /S`) and each viewer as a full-screen slide show of
the same files, 2 s a picture, in interleaved rounds (every program and every
N once per round, so the machine's other load falls on each alike). For each
run it measures

- exec to first frame: from just before the exec until the screen's centre,
  read from the X server over and over, first shows a photo;
- peak resident memory (VmHWM) after the show has run for a while;
- CPU of the program while slides change (user + system over wall time),
  and the X server's;

and reports the medians, the ratios against feh and the targets:

- peak resident memory at most 100 MiB for every N;
- CPU while slides change at most feh's;
- exec to first frame at most 2 x feh's at 40 photos, and growing at most
  1.3 x from 40 photos to the largest N.

With --wine SCR (the Windows player) the same 40-photo show packed onto it
runs under Wine too, for its peak memory and its first frame.

    sudo apt-get install feh sxiv        # (in scripts/debian-packages.txt)
    cmake --preset release && cmake --build --preset release
    python3 bench/sdl/beside_viewers.py [--build build/release] [--runs 3] [--seconds 10]
        [--counts 4 40 60 400 2000] [--photos DIR] [--peers feh sxiv]
        [--wine build/mingw/apps/slidesaver/slidesaver.scr]

--photos keeps the made photos in DIR for later runs (made only where missing).
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from large_show import peak_rss_kb  # noqa: E402
from startup_time import PixelReader  # noqa: E402
from xvfb import Xvfb, process_cpu_seconds  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
SLIDE_SECONDS = 2


def photos_in(directory, count, maker):
    names = sorted(n for n in os.listdir(directory) if n.endswith(".jpg")) if os.path.isdir(directory) else []
    if len(names) < count:
        subprocess.run([maker, directory, str(count), str(WIDTH), str(HEIGHT)], check=True, capture_output=True)
        names = sorted(n for n in os.listdir(directory) if n.endswith(".jpg"))
    return [os.path.join(directory, n) for n in names[:count]]


def pack(tool, player, work, photos, out):
    manifest = os.path.join(work, os.path.basename(out) + ".json")
    with open(manifest, "w") as f:
        json.dump({"canvas": {"width": WIDTH, "height": HEIGHT}, "background": "#000000",
                   "slides": [{"picture": p, "time": SLIDE_SECONDS * 1000, "offset": "center", "transition": "cut"}
                              for p in photos]}, f)
    subprocess.run([tool, "pack", manifest, "--out", out, "--player", player], check=True, capture_output=True)
    return out


def command_of(program, show, photos, listing):
    if program == "slidesaver":
        return [show, "/S"]
    if program == "feh":
        return ["feh", "--fullscreen", "--hide-pointer", "--slideshow-delay", str(SLIDE_SECONDS), "--filelist",
                listing]
    if program == "sxiv":
        # No window manager under Xvfb: the window is given the whole screen itself.
        return ["sxiv", "-f", "-b", "-g", "%dx%d+0+0" % (WIDTH, HEIGHT), "-S", str(SLIDE_SECONDS), "-i"]
    raise ValueError(program)


def measure(command, env, reader, seconds, stdin=None, settle=1.0):
    """Exec to first frame (s), peak RSS (MiB), the program's and the X server's CPU while showing."""
    centre = (WIDTH // 2, HEIGHT // 2)
    if reader.pixel(*centre) != 0:
        raise RuntimeError("the screen is not black before the run")
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if stdin:
        process.stdin.write(stdin)
        process.stdin.close()
    try:
        while reader.pixel(*centre) in (0, None):
            if process.poll() is not None:
                raise RuntimeError("%s ended before its first frame" % command[0])
            if time.perf_counter() - start > 120:
                raise RuntimeError("%s: no first frame within 120 s" % command[0])
        first = time.perf_counter() - start
        time.sleep(settle)
        cpu, server, wall = process_cpu_seconds(process.pid), reader_server_cpu(env), time.perf_counter()
        time.sleep(seconds)
        wall = time.perf_counter() - wall
        cpu = (process_cpu_seconds(process.pid) - cpu) / wall
        server = (reader_server_cpu(env) - server) / wall
        peak = peak_rss_kb(process.pid) / 1024
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    time.sleep(0.5)
    return first, peak, cpu, server


_server_pid = {}


def reader_server_cpu(env):
    pid = _server_pid.get(env["DISPLAY"])
    return process_cpu_seconds(pid) if pid else 0.0


def median_of(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--counts", type=int, nargs="+", default=[4, 40, 60, 400, 2000])
    parser.add_argument("--photos", default=None)
    parser.add_argument("--peers", nargs="*", default=["feh", "sxiv"])
    parser.add_argument("--wine", default=None)
    args = parser.parse_args()
    peers = [p for p in args.peers if shutil.which(p)]
    for missing in sorted(set(args.peers) - set(peers)):
        print("%s is not installed: left out" % missing)
    player = os.path.join(args.build, "apps", "slidesaver", "slidesaver")
    tool = os.path.join(args.build, "apps", "slidesaver-tool", "slidesaver-tool")
    maker = os.path.join(args.build, "bench", "authoring", "make_bench_photos")
    programs = ["slidesaver"] + peers
    results = {(p, n): [] for p in programs for n in args.counts}
    wine_results = []
    with Xvfb(WIDTH, HEIGHT) as x:
        _server_pid[x.env["DISPLAY"]] = x.server.pid
        work = os.path.join(x.root, "bench")
        os.mkdir(work)
        photo_dir = args.photos or os.path.join(work, "photos")
        photos = photos_in(photo_dir, max(args.counts), maker)
        shows, listings = {}, {}
        for n in args.counts:
            shows[n] = pack(tool, player, work, photos[:n], os.path.join(work, "Photos%d.scr" % n))
            listings[n] = os.path.join(work, "photos%d.txt" % n)
            with open(listings[n], "w") as f:
                f.write("".join(p + "\n" for p in photos[:n]))
        wine = None
        if args.wine:
            sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "wine"))
            import winerun  # noqa: E402
            prefix = os.path.join(tempfile.gettempdir(), "slidesaver-bench-wine-prefix")
            winerun.prepare_prefix(prefix)
            wine_count = 40 if 40 in args.counts else args.counts[0]
            wine_show = pack(tool, args.wine, work, photos[:wine_count], os.path.join(work, "WinePhotos.scr"))
            wine = (winerun, prefix, wine_show, wine_count)
        reader = PixelReader(x.display)
        try:
            for _ in range(args.runs):
                for n in args.counts:
                    for program in programs:
                        listing = listings[n]
                        stdin = "".join(p + "\n" for p in photos[:n]).encode() if program == "sxiv" else None
                        results[(program, n)].append(measure(command_of(program, shows[n], photos, listing), x.env,
                                                             reader, args.seconds, stdin))
                if wine:
                    winerun_module, prefix, wine_show, _ = wine
                    env = winerun_module.wine_environment(prefix, x.display)
                    wine_results.append(measure(["wine", wine_show, "/S"], env, reader, args.seconds, settle=2.0))
                    winerun_module.kill_wineserver(prefix)
        finally:
            reader.close()

    summary = {key: tuple(median_of([m[i] for m in measured]) for i in range(4)) for key, measured in results.items()}
    print("1920x1080 photos (JPEG, quality 90), 1920x1080 Xvfb, slides of %d s with cuts, %d interleaved rounds, "
          "medians (ranges):" % (SLIDE_SECONDS, args.runs))
    for n in args.counts:
        for program in programs:
            measured = results[(program, n)]
            first, peak, cpu, server = summary[(program, n)]
            print("  %5d photos %-10s first frame %5.0f ms (%.0f-%.0f)  peak RSS %6.1f MiB (%.1f-%.1f)  "
                  "CPU %.4f of a core, X server %.4f" % (
                      n, program, first * 1000, min(m[0] for m in measured) * 1000,
                      max(m[0] for m in measured) * 1000, peak, min(m[1] for m in measured),
                      max(m[1] for m in measured), cpu, server))
    if wine_results:
        firsts = [m[0] * 1000 for m in wine_results]
        peaks = [m[1] for m in wine_results]
        print("  %5d photos Windows player under Wine: first frame %.0f ms (%.0f-%.0f), peak RSS %.1f MiB "
              "(%.1f-%.1f), CPU %.4f" % (wine[3], median_of(firsts), min(firsts), max(firsts), median_of(peaks),
                                         min(peaks), max(peaks), median_of([m[2] for m in wine_results])))
    print("targets:")
    worst_peak = max(summary[("slidesaver", n)][1] for n in args.counts)
    print("  peak RSS at most 100 MiB for every N: largest %.1f MiB  %s" % (
        worst_peak, "met" if worst_peak <= 100 else "NOT MET"))
    if "feh" in peers:
        for n in args.counts:
            own, feh = summary[("slidesaver", n)][2], summary[("feh", n)][2]
            ratio = own / feh if feh > 0 else float("inf")
            print("  %5d photos: CPU %.4f against feh's %.4f: %.2f x (target at most 1)  %s" % (
                n, own, feh, ratio, "met" if own <= feh else "NOT MET"))
        if 40 in args.counts:
            own, feh = summary[("slidesaver", 40)][0], summary[("feh", 40)][0]
            print("  40 photos: first frame %.0f ms against feh's %.0f ms: %.2f x (target at most 2)  %s" % (
                own * 1000, feh * 1000, own / feh, "met" if own <= 2 * feh else "NOT MET"))
    if 40 in args.counts and max(args.counts) > 40:
        largest = max(args.counts)
        growth = summary[("slidesaver", largest)][0] / summary[("slidesaver", 40)][0]
        print("  first frame from 40 to %d photos: %.2f x (target at most 1.3)  %s" % (
            largest, growth, "met" if growth <= 1.3 else "NOT MET"))


if __name__ == "__main__":
    main()
