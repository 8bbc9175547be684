#!/usr/bin/env python3
"""CPU time of a running show, as a ratio to wall time.

Packs a show of four 640x480 JPEG slides, 2 s each, joined by cuts (display
waits and cuts only), runs it for 20 s under Xvfb and reports the player's
CPU time (user + system) over that time divided by the wall time; the X
server's share is reported beside it. Target: <= 0.02.

The show's waits yield until their deadline (a second at most), so the
player wakes only for deadlines and input. For scale, a process that does
nothing but 1 ms waits (poll on an idle pipe) runs beside the show over the
same 20 s, and its ratio is reported too.

    cmake --preset release && cmake --build --preset release --target slidesaver slidesaver-tool
    python3 bench/sdl/show_cpu.py [build/release] [seconds]
"""

import json
import os
import signal
import subprocess
import sys
import time

FLOOR = """
import os, select, time
r, w = os.pipe()
p = select.poll()
p.register(r, select.POLLIN)
while True:
    p.poll(1)
"""

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import Xvfb, make_picture, process_cpu_seconds  # noqa: E402


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    player = os.path.join(build, "apps", "slidesaver", "slidesaver")
    tool = os.path.join(build, "apps", "slidesaver-tool", "slidesaver-tool")
    with Xvfb(1920, 1080) as x:
        work = os.path.join(x.root, "show")
        os.mkdir(work)
        slides = []
        for i in range(4):
            name = "slide%d.jpg" % i
            make_picture(os.path.join(work, name), 640, 480, seed=i + 1)
            slides.append({"picture": name, "time": 2000, "offset": "center", "transition": "cut"})
        with open(os.path.join(work, "show.json"), "w") as f:
            json.dump({"canvas": {"width": 640, "height": 480}, "background": "#000000", "slides": slides}, f)
        show = os.path.join(work, "Cpu.scr")
        subprocess.run([tool, "pack", os.path.join(work, "show.json"), "--out", show, "--player", player],
                       check=True, capture_output=True)
        process = subprocess.Popen([show, "/S"], env=x.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        floor = subprocess.Popen([sys.executable, "-c", FLOOR], stdin=subprocess.DEVNULL)
        try:
            time.sleep(2.0)  # past start-up: decoding and the first frame
            player_start, server_start = process_cpu_seconds(process.pid), x.cpu_seconds()
            floor_start = process_cpu_seconds(floor.pid)
            wall_start = time.monotonic()
            time.sleep(seconds)
            player_cpu = process_cpu_seconds(process.pid) - player_start
            server_cpu = x.cpu_seconds() - server_start
            floor_cpu = process_cpu_seconds(floor.pid) - floor_start
            wall = time.monotonic() - wall_start
            if process.poll() is not None:
                raise RuntimeError("the show ended by itself")
        finally:
            floor.kill()
            floor.wait()
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=10)
    ratio = player_cpu / wall
    print("show of %.1f s: player CPU %.3f s, ratio %.4f (target <= 0.02: %s)" %
          (wall, player_cpu, ratio, "met" if ratio <= 0.02 else "NOT met"))
    print("  X server CPU %.3f s, ratio %.4f" % (server_cpu, server_cpu / wall))
    print("  floor, a process doing nothing but 1 ms waits: ratio %.4f; player / floor %.2f" %
          (floor_cpu / wall, ratio / (floor_cpu / wall) if floor_cpu else float("inf")))


if __name__ == "__main__":
    main()
