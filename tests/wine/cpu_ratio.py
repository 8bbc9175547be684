"""CPU time over wall time of the Windows screen saver under Wine.

Runs two shows for --seconds each (20 by default) in Xvfb and reports, for the
player process and for every Wine process of the prefix together (the player,
wineserver, explorer, services...), the CPU seconds used per wall second:
  - still: one slide on show the whole time (the display wait's yields only);
  - cycling: 640 x 480 slides of 300 ms, each leaving by another transition.
Not a CTest case: the figure depends on the machine and its load.

usage: cpu_ratio.py --player SCR --tool TOOL [--prefix DIR] [--seconds N]
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import winerun
from e2e.media import make_png

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    try:
        fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def prefix_processes(prefix):
    marker = f"WINEPREFIX={prefix}".encode()
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if marker in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def is_wineserver(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip().startswith("wineserver")
    except OSError:
        return False


def pack(tool, player, work, slides, size):
    manifest = {"canvas": {"width": size[0], "height": size[1]}, "background": "#000000", "slides": slides}
    (work / "show.json").write_text(json.dumps(manifest))
    show = work / "show.scr"
    subprocess.run([tool, "pack", str(work / "show.json"), "--out", str(show), "--player", player], check=True,
                   timeout=120)
    return show


def measure(prefix, show, seconds):
    with winerun.session(prefix) as session:
        session.xdotool("mousemove", "1000", "700")
        process = session.start(show, "/S")
        if session.wait_for_window("^slidesaver$", timeout=90) is None:
            raise RuntimeError("the show window never appeared")
        time.sleep(2.0)  # past the start-up
        pids = prefix_processes(prefix)
        player0 = cpu_seconds(process.pid)
        all0 = {pid: cpu_seconds(pid) for pid in pids}
        wall0 = time.monotonic()
        time.sleep(seconds)
        wall = time.monotonic() - wall0
        player = cpu_seconds(process.pid) - player0
        total = sum(cpu_seconds(pid) - all0[pid] for pid in pids)
        server = sum(cpu_seconds(pid) - all0[pid] for pid in pids if is_wineserver(pid))
        if process.poll() is not None:
            raise RuntimeError("the show ended early")
        session.xdotool("key", "space")
        process.wait(60)
        return player / wall, server / wall, total / wall


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--prefix", default=str(pathlib.Path(tempfile.gettempdir()) / "slidesaver-wine-bench"))
    parser.add_argument("--seconds", type=float, default=20.0)
    args = parser.parse_args()
    prefix = pathlib.Path(args.prefix).resolve()
    winerun.prepare_prefix(prefix)
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        colours = ["#C04040", "#40C040", "#4040C0", "#C0C040", "#40C0C0"]
        for i, colour in enumerate(colours):
            make_png(work / f"bench{i}.png", 640, 480, colour, "PNG24")
        still = pack(args.tool, args.player, work,
                     [{"picture": "bench0.png", "time": 3600000, "offset": [0, 0], "transition": "cut"}], (640, 480))
        (work / "still.scr").write_bytes(still.read_bytes())
        cycling = pack(args.tool, args.player, work,
                       [{"picture": f"bench{i % 5}.png", "time": 300, "offset": [0, 0], "transition": i % 10 + 1}
                        for i in range(10)], (640, 480))
        results = {}
        for name, show in (("still", work / "still.scr"), ("cycling", cycling)):
            results[name] = measure(prefix, show, args.seconds)
    print(f"CPU time / wall time over {args.seconds:g} s (1.0 = one core busy)")
    for name, (player, server, total) in results.items():
        print(f"  {name:8s} player {player:.3f}   wineserver {server:.3f}   all Wine processes {total:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
