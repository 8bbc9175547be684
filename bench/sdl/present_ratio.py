#!/usr/bin/env python3
"""The cost of one PresentCanvas, as a ratio to a bare SDL update-render-present.

Runs sdl_present_bench (Google Benchmark) under a 2560x1440 Xvfb and reports,
for a 640x480 and a 1920x1080 canvas, the real time of one make-visible of the
canvas and of one SDL_UpdateTexture + SDL_RenderCopy + SDL_RenderPresent of a
streaming texture of the same size on SDL's default renderer (OpenGL, llvmpipe
under Xvfb) and on its software renderer, measured in the same run.
Target: ratio <= 1.2 against both.

    cmake --preset release && cmake --build --preset release --target sdl_present_bench
    python3 bench/sdl/present_ratio.py [build/release]
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import Xvfb  # noqa: E402


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    bench = os.path.join(build, "bench", "sdl", "sdl_present_bench")
    with Xvfb(2560, 1440) as x:
        out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                              "--benchmark_report_aggregates_only=true"],
                             env=x.env, check=True, capture_output=True, timeout=600).stdout
    results = {}
    labels = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name, w, h = b["run_name"].split("/")[:3]
        results[(name, int(w), int(h))] = b["real_time"]
        labels[name] = b.get("label", "")
    ok = True
    for w, h in ((640, 480), (1920, 1080)):
        ours = results[("BM_PresentCanvas", w, h)]
        print("%4dx%-4d PresentCanvas (%s) %8.1f us" % (w, h, labels["BM_PresentCanvas"], ours))
        for bare_name in ("BM_BareUpdateRenderPresent", "BM_BareUpdateRenderPresentSoftware"):
            bare = results[(bare_name, w, h)]
            ratio = ours / bare
            ok = ok and ratio <= 1.2
            print("          bare update-render-present, %-17s %8.1f us  ratio %.3f" %
                  (labels[bare_name], bare, ratio))
    print("target ratio <= 1.2:", "met" if ok else "NOT met")


if __name__ == "__main__":
    main()
