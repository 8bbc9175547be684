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
  make-visible and of every decode (SLIDESAVER_FRAME_LOG); a transition's
  frame is due 51 ms after the one before it (more than 50 ms of
  whole-millisecond ticks), and its lateness is how much later than that it
  came. Reported as median, 99th percentile and worst, beside the same
  100-slide show with a budget that holds all its pictures (decoded before
  the window, nothing decoded while it runs), and with the number of frames
  during which a picture was being decoded;
- CPU of the player while showing, as a fraction of one core: the show's
  thread and the other threads (the decoders) apart;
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
from xvfb import Xvfb, stat_cpu_seconds  # noqa: E402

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


def pack(tool, player, work, pictures, show, transition):
    slides = [{"picture": os.path.basename(p), "time": SHOW_TIME, "transition": transition} for p in pictures]
    manifest = os.path.join(work, "show-%d-%s.json" % (len(pictures), transition))
    with open(manifest, "w") as f:
        json.dump({"canvas": {"width": WIDTH, "height": HEIGHT}, "background": "#000000", "slides": slides}, f)
    subprocess.run([tool, "pack", manifest, "--out", show, "--player", player], check=True, capture_output=True)


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def transition_frames(times_us):
    """The (before, at) make-visible times of every transition frame.

    Each slide is made visible once and then waits 2 s, so a gap of more than
    a second ends a run of a transition's frames; the last make-visible of a
    run is the incoming slide's own (after the closing copy), not a frame of
    the transition."""
    frames = []
    run = []
    for previous, now in zip(times_us, times_us[1:]):
        if (now - previous) / 1000.0 > 1000:
            frames += run[:-1]
            run = []
        else:
            run.append((previous, now))
    return frames  # a run still going at the end is left out, as it may be cut short


def latenesses_ms(times_us):
    """Lateness of each transition frame against its pacing: a frame waits
    until more than 50 ms of the tick count have passed since the frame before
    it began, so it is due 51 ms after it (the tick count moves in whole
    milliseconds)."""
    return [(now - previous) / 1000.0 - (FRAME_MS + 1) for previous, now in transition_frames(times_us)]


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else 0.0


def thread_cpu_seconds(pid):
    """CPU seconds of the process's main thread and of all its other threads."""
    main = others = 0.0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            seconds = stat_cpu_seconds("/proc/%d/task/%s/stat" % (pid, tid))
        except FileNotFoundError:
            continue  # a thread that just ended
        if int(tid) == pid:
            main += seconds
        else:
            others += seconds
    return main, others


def read_frame_log(log):
    """The make-visible times and the decode intervals (microseconds)."""
    presents, decodes = [], []
    with open(log) as f:
        for line in f:
            words = line.split()
            if len(words) == 1:
                presents.append(int(words[0]))
            elif len(words) == 3 and words[0] == "decode":
                decodes.append((int(words[1]), int(words[2])))
    return presents, decodes


def frames_while_decoding(times_us, decodes):
    """How many transition frames were drawn while a picture was decoded."""
    return sum(1 for previous, now in transition_frames(times_us)
               if any(start < now and end > previous for start, end in decodes))


def start_to_first_frame(show, env, reader, centre, timeout=180):
    """Starts the show with /S; returns the process and the seconds from just
    before the exec until the point centre first shows something not black."""
    start = time.perf_counter()
    process = subprocess.Popen([show, "/S"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    while reader.pixel(*centre) in (0, None):
        if process.poll() is not None:
            raise RuntimeError("the show ended before its first frame")
        if time.perf_counter() - start > timeout:
            raise RuntimeError("no first frame within %d s" % timeout)
    return process, time.perf_counter() - start


def run_once(show, x, reader, log, budget=None):
    env = dict(x.env, SLIDESAVER_FRAME_LOG=log)
    if budget is not None:
        env["SLIDESAVER_PICTURE_BUDGET"] = str(budget)
    centre = (WIDTH // 2, HEIGHT // 2)
    if reader.pixel(*centre) != 0:
        raise RuntimeError("the screen is not black before the run")
    process, first = start_to_first_frame(show, env, reader, centre)
    time.sleep(1.0)  # past the first slide's own start-up work
    cpu_start = thread_cpu_seconds(process.pid)
    wall_start = time.perf_counter()
    time.sleep(RUN_SECONDS)
    cpu_end = thread_cpu_seconds(process.pid)
    wall = time.perf_counter() - wall_start
    cpu = ((cpu_end[0] - cpu_start[0]) / wall, (cpu_end[1] - cpu_start[1]) / wall)
    peak = peak_rss_kb(process.pid)
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)
    presents, decodes = read_frame_log(log)
    os.remove(log)
    time.sleep(0.5)
    return first, peak, latenesses_ms(presents), cpu, frames_while_decoding(presents, decodes)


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


def summary(measured):
    firsts = [m[0] * 1000 for m in measured]
    peaks = [m[1] / 1024 for m in measured]
    late = [x for m in measured for x in m[2]]
    return {
        "first": statistics.median(firsts), "first_range": (min(firsts), max(firsts)),
        "peak": statistics.median(peaks), "peak_range": (min(peaks), max(peaks)),
        "late_median": statistics.median(late) if late else 0.0, "late_99": percentile(late, 0.99),
        "late_worst": max(late) if late else 0.0, "frames": len(late),
        "cpu_main": statistics.median(m[3][0] for m in measured),
        "cpu_others": statistics.median(m[3][1] for m in measured),
        "cpu": statistics.median(m[3][0] + m[3][1] for m in measured),
        "while_decoding": sum(m[4] for m in measured),
    }


def report(label, size, decoded, r):
    print("%-28s (%.0f MB show, %.2f GB decoded): first frame median %.0f ms (%.0f-%.0f), peak RSS median %.0f MB "
          "(%.0f-%.0f), transition frames late by median %.1f ms, 99th %%ile %.1f ms, worst %.1f ms (%d frames, "
          "%d of them while a picture was decoded), CPU %.4f of a core (show's thread %.4f, decoders %.4f)"
          % (label, size / 1e6, decoded, r["first"], r["first_range"][0], r["first_range"][1], r["peak"],
             r["peak_range"][0], r["peak_range"][1], r["late_median"], r["late_99"], r["late_worst"], r["frames"],
             r["while_decoding"], r["cpu"], r["cpu_main"], r["cpu_others"]), flush=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    counts = [int(n) for n in sys.argv[3:]] or [4, 100, 400]
    player = os.path.join(build, "apps", "slidesaver", "slidesaver")
    tool = os.path.join(build, "apps", "slidesaver-tool", "slidesaver-tool")
    # The same 100-slide show with a budget that holds every picture: all are
    # decoded before the window, none while it runs. And the smallest and the
    # largest show with cuts, for the CPU of waits and cuts alone.
    held = 100 if 100 in counts else None
    slide_in, cut = "slide-from-left", "cut"
    runs_of = [(n, None, slide_in) for n in counts] + ([(held, 1 << 40, slide_in)] if held else []) + \
        [(n, None, cut) for n in sorted({min(counts), max(counts)})]
    with Xvfb(WIDTH, HEIGHT) as x:
        work = os.path.join(x.root, "show")
        os.mkdir(work)
        pictures = make_pictures(work, max(counts))
        reader = PixelReader(x.display)
        results = {key: [] for key in runs_of}
        shows = {}
        for n, _, transition in runs_of:
            if (n, transition) not in shows:
                shows[(n, transition)] = os.path.join(work, "Show%d-%s.scr" % (n, transition))
                pack(tool, player, work, pictures[:n], shows[(n, transition)], transition)
        try:
            # Rounds over all sizes, so that the machine's other load falls on each alike.
            for _ in range(runs):
                for key in runs_of:
                    n, budget, transition = key
                    results[key].append(run_once(shows[(n, transition)], x, reader,
                                                 os.path.join(work, "frames.log"), budget))
            summaries = {key: summary(measured) for key, measured in results.items()}
            for (n, budget, transition), r in summaries.items():
                label = "%4d slides" % n + (", all held" if budget else "") + (", cuts" if transition == cut else "")
                report(label, os.path.getsize(shows[(n, transition)]), n * WIDTH * HEIGHT * 4 / 1e9, r)
            largest = max(counts)
            print("%4d slides with the address space capped at 1 GiB: %s" % (
                largest, "runs" if runs_in_capped_memory(shows[(largest, slide_in)], x, reader) else "FAILS"),
                flush=True)
        finally:
            reader.close()
    if 4 in counts and len(counts) > 1:
        base = summaries[(4, None, slide_in)]
        for n in counts:
            if n == 4:
                continue
            r = summaries[(n, None, slide_in)]
            print("%4d vs 4 slides: first frame %.0f ms against %.0f (target at most 1.3 times that + 200 ms = "
                  "%.0f ms), peak RSS +%.0f MB (target at most +64 MB)"
                  % (n, r["first"], base["first"], 1.3 * base["first"] + 200, r["peak"] - base["peak"]))
    small, large = summaries[(min(counts), None, cut)], summaries[(max(counts), None, cut)]
    print("CPU while showing, waits and cuts, slides of 2 s: %d slides %.4f, %d slides (decoding ahead) %.4f of a "
          "core (target at most 0.02); with slide-ins %.4f and %.4f"
          % (min(counts), small["cpu"], max(counts), large["cpu"], summaries[(min(counts), None, slide_in)]["cpu"],
             summaries[(max(counts), None, slide_in)]["cpu"]))
    if held:
        ahead, whole = summaries[(held, None, slide_in)], summaries[(held, 1 << 40, slide_in)]
        print("%4d slides decoding ahead vs all held: transition frames late by 99th %%ile %+.1f ms, worst %+.1f ms; "
              "%d frames drawn while a picture was decoded (target: none later than +2 ms because of decoding ahead)"
              % (held, ahead["late_99"] - whole["late_99"], ahead["late_worst"] - whole["late_worst"],
                 ahead["while_decoding"]))


if __name__ == "__main__":
    main()
