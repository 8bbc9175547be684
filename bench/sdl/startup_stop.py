#!/usr/bin/env python3
"""A stop during the start-up of a large show: how soon the Linux player ends.

Packs a show of N pictures (10,000 by default: one small JPEG stored under N
names, so every slide has a file of its own; a 320x240 red canvas, cuts)
and runs it under Xvfb with its private directory on a tmpfs, as
$XDG_RUNTIME_DIR usually is. Each run sends SIGTERM at one moment after the
exec (0.1, 0.3, 1, 2 and 4 s; as soon as the last picture file is there,
when the pictures' headers are checked and the pictures decoded; and at the
first frame, seen when the canvas's red appears on the screen) and reports:

- where the start-up was: writing the media (how many files were there),
  checking and decoding the pictures (all written, nothing shown yet), or
  showing;
- the time from the signal to the player's end, against the target of
  0.5 s, and as a ratio to the baseline: removing the same number of files
  of the same size from the same kind of directory with a plain loop of
  unlink calls, measured in the same run (what a stop after the media are
  written cannot do without);
- that nothing was left in the private directory and that the player ended
  normally (exit status 0).

    cmake --preset release && cmake --build --preset release --target slidesaver slidesaver-tool
    python3 bench/sdl/startup_stop.py [build/release] [pictures] [rounds]
"""

import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_time import PixelReader  # noqa: E402
from xvfb import Xvfb, make_picture  # noqa: E402

SCREEN = (1024, 768)
CANVAS = (320, 240)
PICTURE = (64, 48)
RED = 0xFF0000
# Seconds after the exec; "written": as soon as every picture file is there
# (the pictures' checks and decoding begin); None: at the first frame.
MOMENTS = [0.1, 0.3, 1.0, 2.0, 4.0, "written", None]
TARGET = 0.5
# A point of the canvas outside the centred picture.
PROBE = (SCREEN[0] // 2 - CANVAS[0] // 2 + 10, SCREEN[1] // 2 - CANVAS[1] // 2 + 10)


def memory_folder():
    """A folder for the player's private directory on a tmpfs."""
    for base in ("/dev/shm", os.environ.get("XDG_RUNTIME_DIR") or ""):
        if base and os.path.isdir(base) and os.access(base, os.W_OK):
            return base
    return None


def pack_show(tool, player, work, count):
    base = os.path.join(work, "base.jpg")
    make_picture(base, PICTURE[0], PICTURE[1], seed=5)
    # One picture stored under a name of its own for each slide: a file each.
    slides = [{"picture": "base.jpg", "name": "p%06d.jpg" % i, "time": 1000, "transition": "cut"}
              for i in range(count)]
    manifest = os.path.join(work, "show.json")
    with open(manifest, "w") as f:
        json.dump({"canvas": {"width": CANVAS[0], "height": CANVAS[1]}, "background": "#ff0000", "slides": slides}, f)
    show = os.path.join(work, "Large.scr")
    subprocess.run([tool, "pack", manifest, "--out", show, "--player", player], check=True, capture_output=True)
    return show, os.path.getsize(base)


def pictures_in(private):
    try:
        return [n for n in os.listdir(private) if not n.startswith("instance-")]
    except FileNotFoundError:
        return []


def baseline_removal(folder, count, size):
    """Seconds a plain loop of unlink calls takes to remove count files of size bytes."""
    directory = tempfile.mkdtemp(prefix="slidesaver-bench-", dir=folder)
    data = b"\0" * size
    fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        names = ["p%06d.jpg" % i for i in range(count)]
        for name in names:
            with open(os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600, dir_fd=fd), "wb") as f:
                f.write(data)
        start = time.perf_counter()
        for name in names:
            os.unlink(name, dir_fd=fd)
        return time.perf_counter() - start
    finally:
        os.close(fd)
        shutil.rmtree(directory, ignore_errors=True)


def run_once(x, reader, show, folder, count, moment):
    runtime = tempfile.mkdtemp(prefix="slidesaver-bench-", dir=folder)
    private = os.path.join(runtime, "slidesaver")
    try:
        start = time.perf_counter()
        process = x.start([show, "/S"], env={"XDG_RUNTIME_DIR": runtime, "TMPDIR": runtime})
        shown = False
        while process.poll() is None:
            now = time.perf_counter() - start
            if moment == "written":
                if len(pictures_in(private)) >= count:
                    break
            elif moment is not None and now >= moment:
                break
            if reader.pixel(*PROBE) == RED:
                shown = True
                if moment is None:
                    break
            if now > 60:
                raise RuntimeError("no first frame within 60 s")
            time.sleep(0.002)
        if process.poll() is not None:
            raise RuntimeError("the player ended by itself: " + x.output_of(process)[-2000:])
        files = len(pictures_in(private))
        at = time.perf_counter() - start
        # Woken the moment the player ends (Popen.wait with a time-out polls,
        # up to 50 ms late).
        pidfd = os.pidfd_open(process.pid)
        try:
            signalled = time.perf_counter()
            process.send_signal(signal.SIGTERM)
            if not select.select([pidfd], [], [], 120)[0]:
                raise RuntimeError("still running 120 s after SIGTERM")
            ended = time.perf_counter() - signalled
        finally:
            os.close(pidfd)
        process.wait()
        if shown:
            phase = "showing"
        elif files < count:
            phase = "writing (%d files there)" % files
        else:
            phase = "checking and decoding"
        return {"at": at, "phase": phase, "ended": ended, "left": len(pictures_in(private)),
                "status": process.returncode}
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    player = os.path.join(build, "apps", "slidesaver", "slidesaver")
    tool = os.path.join(build, "apps", "slidesaver-tool", "slidesaver-tool")
    with Xvfb(*SCREEN) as x:
        folder = memory_folder() or x.root
        work = os.path.join(x.root, "show")
        os.mkdir(work)
        show, size = pack_show(tool, player, work, count)
        show_bytes = os.path.getsize(show)
        reader = PixelReader(x.display)
        results = {moment: [] for moment in MOMENTS}
        baselines = []
        try:
            for _ in range(rounds):
                baselines.append(baseline_removal(folder, count, size))
                for moment in MOMENTS:
                    result = run_once(x, reader, show, folder, count, moment)
                    results[moment].append(result)
                    print("  SIGTERM at %.2f s (%s): ended after %.0f ms" %
                          (result["at"], result["phase"], result["ended"] * 1000), file=sys.stderr)
                    time.sleep(0.2)
        finally:
            reader.close()
    baseline = statistics.median(baselines)
    print("show of %d %dx%d JPEG pictures (%.1f MB), private directory in %s, %d rounds" %
          (count, PICTURE[0], PICTURE[1], show_bytes / 1e6, folder, rounds))
    print("baseline: a plain unlink loop removes %d files of %d bytes in %.0f-%.0f ms (median %.0f ms)" %
          (count, size, min(baselines) * 1000, max(baselines) * 1000, baseline * 1000))
    worst = 0.0
    clean = True
    for moment in MOMENTS:
        runs = results[moment]
        ended = [r["ended"] for r in runs]
        worst = max(worst, max(ended))
        clean = clean and all(r["left"] == 0 and r["status"] == 0 for r in runs)
        label = ("at the first frame" if moment is None else "all written" if moment == "written" else
                 "%.1f s after exec" % moment)
        phases = sorted(set(r["phase"] for r in runs))
        print("SIGTERM %-19s (%s): ended after %.0f-%.0f ms (%.2f-%.2f of the baseline); files left %s; "
              "exit status %s" % (label, "; ".join(phases), min(ended) * 1000, max(ended) * 1000,
                                  min(ended) / baseline, max(ended) / baseline,
                                  sorted(set(r["left"] for r in runs)), sorted(set(r["status"] for r in runs))))
        if not isinstance(moment, float):
            print("  (%.2f-%.2f s after exec)" % (min(r["at"] for r in runs), max(r["at"] for r in runs)))
    print("worst %.0f ms against the target of %.0f ms: %s; %s" %
          (worst * 1000, TARGET * 1000, "met" if worst <= TARGET else "MISSED",
           "nothing left behind" if clean else "FILES LEFT OR A FAILED EXIT"))
    return 0 if worst <= TARGET and clean else 1


if __name__ == "__main__":
    sys.exit(main())
