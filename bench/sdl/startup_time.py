#!/usr/bin/env python3
"""Start-up time of the Linux player: from exec to the first visible frame.

Packs a show like the sample show (a 640x480 canvas, 39 JPEG slides: 640x480
pictures at (-1, -1) and 573x402 pictures at (33, 38), 5 s each, cut), then
runs it several times under Xvfb. Each run starts the clock just before the
exec and stops it when the pixel at the canvas's centre, read from the X
server over and over (XGetImage), first shows the first slide.

    cmake --preset release && cmake --build --preset release --target slidesaver slidesaver-tool
    python3 bench/sdl/startup_time.py [build/release] [runs]
"""

import ctypes
import json
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import Xvfb, make_picture  # noqa: E402

SLIDES = 39
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class PixelReader:
    """Reads one pixel of the root window straight from the X server."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def pixel(self, x, y):
        image = self.x11.XGetImage(self.display, self.root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        value = self.x11.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x11.XDestroyImage(image)
        return value

    def close(self):
        self.x11.XCloseDisplay(self.display)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    player = os.path.join(build, "apps", "slidesaver", "slidesaver")
    tool = os.path.join(build, "apps", "slidesaver-tool", "slidesaver-tool")
    with Xvfb(1024, 768) as x:
        work = os.path.join(x.root, "show")
        os.mkdir(work)
        slides = []
        for i in range(SLIDES):
            name = "photo%02d.jpg" % i
            full = i % 3 != 2
            make_picture(os.path.join(work, name), 640 if full else 573, 480 if full else 402, seed=i + 1)
            slides.append({"picture": name, "time": 5000, "offset": [-1, -1] if full else [33, 38],
                           "transition": "cut"})
        with open(os.path.join(work, "show.json"), "w") as f:
            json.dump({"canvas": {"width": 640, "height": 480}, "background": "#000000", "slides": slides}, f)
        show = os.path.join(work, "Sample.scr")
        subprocess.run([tool, "pack", os.path.join(work, "show.json"), "--out", show, "--player", player],
                       check=True, capture_output=True)
        size = os.path.getsize(show)
        reader = PixelReader(x.display)
        centre = (512, 384)
        times = []
        try:
            for _ in range(runs):
                if reader.pixel(*centre) != 0:
                    raise RuntimeError("the screen is not black before the run")
                start = time.perf_counter()
                process = subprocess.Popen([show, "/S"], env=x.env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                while True:
                    if reader.pixel(*centre) not in (0, None):
                        break
                    if process.poll() is not None:
                        raise RuntimeError("the show ended before its first frame")
                    if time.perf_counter() - start > 30:
                        raise RuntimeError("no first frame within 30 s")
                times.append(time.perf_counter() - start)
                process.send_signal(signal.SIGTERM)
                process.wait(timeout=10)
                time.sleep(0.3)
        finally:
            reader.close()
    print("show of %d JPEG slides (%.1f MB): exec to first visible frame, %d runs: median %.0f ms, min %.0f ms, "
          "max %.0f ms" % (SLIDES, size / 1e6, runs, statistics.median(times) * 1000, min(times) * 1000,
                           max(times) * 1000))


if __name__ == "__main__":
    main()
