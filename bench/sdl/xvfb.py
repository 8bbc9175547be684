"""A private Xvfb for the Linux player's benchmark scripts."""

import os
import subprocess
import sys
import time

# The end-to-end tests' X session: a private Xvfb and the environment to reach it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from e2e.xsession import XSession  # noqa: E402


class Xvfb(XSession):
    """The tests' X session, with what the benchmarks read of it besides."""

    @property
    def display(self):
        return self.env["DISPLAY"]

    def cpu_seconds(self):
        return process_cpu_seconds(self.server.pid)


def process_cpu_seconds(pid):
    """User plus system CPU time of a live process, in seconds."""
    return stat_cpu_seconds("/proc/%d/stat" % pid)


def stat_cpu_seconds(stat_path):
    """User plus system CPU time from a /proc stat file (a process's or a thread's), in seconds."""
    with open(stat_path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is the state (field 3); utime and stime are fields 14 and 15.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def make_picture(path, width, height, colour=None, seed=None):
    """A solid PNG, or a JPEG of fractal noise when no colour is given."""
    if colour is not None:
        source = ["-size", "%dx%d" % (width, height), "xc:%s" % colour]
    else:
        source = ["-seed", str(seed or 1), "-size", "%dx%d" % (width, height), "plasma:"]
    subprocess.run(["convert"] + source + ["-quality", "85", path], check=True, capture_output=True)


def wait(seconds):
    time.sleep(seconds)
