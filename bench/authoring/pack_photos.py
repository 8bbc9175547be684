#!/usr/bin/env python3
"""Packing folders of photos onto a 1920x1080 canvas: time beside ImageMagick,
and peak memory that must not grow with the folder.

Makes the folders by code, then in the same run measures the wall time and
peak RSS of slidesaver-tool pack FOLDER --out show.scr for each:
  - camera: 100 JPEG photos of 4000x3000 (quality 90), also prepared by
    ImageMagick's convert -auto-orient -resize 1920x1080 -quality 90, one
    process per photo, as many at once as there are cores (peak RSS: the
    largest single process). Target: pack at most half of ImageMagick's time.
  - mixed: 55 large pictures of other kinds: 30 PNGs of 5120x2880, 24 WebPs
    of 4096x4096 and a PNG panorama of 12000x2000.
  - mixed-324: 324 of the same mix (180, 143, 1): the same peak as 55.
  - kept: 2000 JPEG photos of 1920x1080, each stored as it is, so the show
    is some 0.5 GB: the peak may not follow the show's size.
Target for every folder: peak RSS under 300 MB.

    cmake --preset release && cmake --build --preset release
    python3 bench/authoring/pack_photos.py [build/release] [--only camera,mixed,...]
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

RSS_TARGET_MIB = 300 * 1000 * 1000 / 2**20  # 300 MB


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


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))


def make(maker, folder, count, width, height, kind="jpg", prefix="photo"):
    if count > 0:
        subprocess.run([maker, folder, str(count), str(width), str(height), kind, prefix], check=True)


def make_webp(maker, folder, count, width, height, prefix):
    """PNGs made by the maker, each turned into a WebP (quality 90) by vips."""
    vips = shutil.which("vips")
    if vips is None:
        sys.exit("vips is needed (the libvips-tools package)")
    scratch = os.path.join(folder, ".png-for-webp")
    make(maker, scratch, count, width, height, "png", prefix)
    pngs = sorted(os.listdir(scratch))

    def convert(name):
        webp = os.path.join(folder, name[:-len(".png")] + ".webp")
        subprocess.run([vips, "copy", os.path.join(scratch, name), webp + "[Q=90]"], check=True)

    with concurrent.futures.ThreadPoolExecutor(max(1, (os.cpu_count() or 2) // 2)) as pool:
        list(pool.map(convert, pngs))
    shutil.rmtree(scratch)


def make_mixed(maker, folder, count):
    pngs = count * 30 // 55
    webps = count - pngs - 1
    make(maker, folder, pngs, 5120, 2880, "png", "screen")
    make_webp(maker, folder, webps, 4096, 4096, "square")
    make(maker, folder, 1, 12000, 2000, "png", "panorama")


def pack(tool, folder, work):
    return run_measured([tool, "pack", folder, "--out", os.path.join(work, "show.scr"), "--canvas", "1920x1080"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--only", default="camera,mixed,mixed-324,kept",
                        help="the folders to measure, of camera, mixed, mixed-324, kept")
    options = parser.parse_args()
    build = options.build
    folders = options.only.split(",")
    tool = os.path.join(build, "apps", "slidesaver-tool", "slidesaver-tool")
    maker = os.path.join(build, "bench", "authoring", "make_bench_photos")
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")
    if "camera" in folders and convert is None:
        sys.exit("ImageMagick's convert is needed (the imagemagick package)")
    cores = os.cpu_count() or 1
    ok = True
    print(f"{cores} cores; peak RSS target under {RSS_TARGET_MIB:.0f} MiB")
    for name in folders:
        with tempfile.TemporaryDirectory(prefix="slidesaver-pack-bench-") as work:
            photos = os.path.join(work, "photos")
            if name == "camera":
                make(maker, photos, 100, 4000, 3000)
            elif name == "mixed":
                make_mixed(maker, photos, 55)
            elif name == "mixed-324":
                make_mixed(maker, photos, 324)
            elif name == "kept":
                make(maker, photos, 2000, 1920, 1080)
            else:
                sys.exit(f"unknown folder {name}")
            count, size = len(os.listdir(photos)), folder_bytes(photos)
            wall, rss = pack(tool, photos, work)
            show = os.path.getsize(os.path.join(work, "show.scr"))
            print(f"{name}: {count} pictures ({size / 2**20:.0f} MiB), show {show / 2**20:.0f} MiB: "
                  f"pack {wall:6.2f} s wall, peak RSS {rss:6.1f} MiB")
            ok = ok and rss < RSS_TARGET_MIB
            if name == "camera":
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
                ratio = wall / magick_wall
                print(f"  ImageMagick x{cores}: {magick_wall:6.2f} s wall, peak RSS {magick_rss:6.1f} MiB per process;"
                      f" ratio (pack / ImageMagick wall time) {ratio:.2f} (target <= 0.5)")
                ok = ok and ratio <= 0.5
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
