#!/usr/bin/env python3
"""How `slidesaver-tool pack` scales with the number of distinct picture names.

Packs shows of N and 4N slides, each slide the same 1x1 PNG under a name of
its own, and reports the times and their ratio per slide: 1.0 is linear, 4.0
quadratic. Target: at most 1.5 (linear or n log n).

    cmake --preset release && cmake --build --preset release --target slidesaver slidesaver-tool
    python3 bench/tool/pack_scaling.py [build/release] [N, default 20000]
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def tiny_png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0\xff\0\0")) + chunk(b"IEND", b"")


def pack_seconds(tool, player, work, slides):
    manifest = {"canvas": {"width": 64, "height": 48},
                "slides": [{"picture": "p.png", "name": "p%d.png" % i, "time": 1} for i in range(slides)]}
    path = os.path.join(work, "show%d.json" % slides)
    with open(path, "w") as out:
        json.dump(manifest, out)
    start = time.monotonic()
    subprocess.run([tool, "pack", path, "--out", os.path.join(work, "show.scr"), "--player", player],
                   check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    tool = os.path.join(build, "apps/slidesaver-tool/slidesaver-tool")
    player = os.path.join(build, "apps/slidesaver/slidesaver")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "p.png"), "wb") as out:
            out.write(tiny_png())
        small = min(pack_seconds(tool, player, work, n) for _ in range(3))
        large = min(pack_seconds(tool, player, work, 4 * n) for _ in range(3))
    ratio = (large / (4 * n)) / (small / n)
    print("pack, %d slides: %.2f s; %d slides: %.2f s; time per slide, large / small: %.2f" % (n, small, 4 * n, large, ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())
