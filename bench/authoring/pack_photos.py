#!/usr/bin/env python3
"""Packing 100 photos of 12 MP onto a 1920x1080 canvas, beside ImageMagick.

Makes 100 JPEG photos of 4000x3000 (quality 90) by code, then in the same run
measures the wall time and peak RSS of
  - slidesaver-tool pack PHOTOS --out show.scr (every core, libvips), and
  - ImageMagick's convert -auto-orient -resize 1920x1080 -quality 90 on each
    photo, as many processes at once as there are cores (peak RSS: the
    largest single process).
Target: pack at most half of ImageMagick's wall time, peak RSS under 300 MB.

    cmake --preset release && cmake --build --preset release
    python3 bench/authoring/pack_photos.py [build/release] [--count N]
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run_measured(command):
    """Wall seconds and peak RSS (MiB) of one process."""
    start = time.monotonic()
    # stderr goes to a file: a pipe left unread until the end could fill and stall the process.
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        wall = time.monotonic() - start
        errors.seek(0)
        err = errors.read().decode(errors="replace")
    if status != 0:
        sys.exit(f"{command[0]} failed: {err}")
    return wall, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--count", type=int, default=100)
    options = parser.parse_args()
    build, count = options.build, options.count
    tool = os.path.join(build, "apps", "slidesaver-tool", "slidesaver-tool")
    maker = os.path.join(build, "bench", "authoring", "make_bench_photos")
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")
    if convert is None:
        sys.exit("ImageMagick's convert is needed (the imagemagick package)")
    cores = os.cpu_count() or 1
    with tempfile.TemporaryDirectory(prefix="slidesaver-pack-bench-") as work:
        photos = os.path.join(work, "photos")
        subprocess.run([maker, photos, str(count), "4000", "3000"], check=True)
        size = sum(os.path.getsize(os.path.join(photos, f)) for f in os.listdir(photos))

        pack_wall, pack_rss = run_measured([tool, "pack", photos, "--out", os.path.join(work, "show.scr"),
                                            "--canvas", "1920x1080"])

        out = os.path.join(work, "magick")
        os.mkdir(out)
        files = sorted(os.listdir(photos))
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(cores) as pool:
            results = list(pool.map(lambda f: run_measured(
                [convert, os.path.join(photos, f), "-auto-orient", "-resize", "1920x1080", "-quality", "90",
                 os.path.join(out, f)]), files))
        magick_wall = time.monotonic() - start
        magick_rss = max(rss for _, rss in results)

    print(f"{count} photos of 4000x3000 ({size / 2**20:.0f} MiB of JPEG), {cores} cores")
    print(f"slidesaver-tool pack:  {pack_wall:6.2f} s wall, peak RSS {pack_rss:6.1f} MiB")
    print(f"ImageMagick x{cores}:      {magick_wall:6.2f} s wall, peak RSS {magick_rss:6.1f} MiB per process")
    ratio = pack_wall / magick_wall
    print(f"ratio (pack / ImageMagick wall time): {ratio:.2f}  (target <= 0.5; RSS target < 300 MiB)")
    return 0 if ratio <= 0.5 and pack_rss < 300 else 1


if __name__ == "__main__":
    sys.exit(main())
