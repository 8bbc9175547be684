"""A private Xvfb for the Linux player's benchmark scripts."""

import os
import shutil
import subprocess
import tempfile
import time


class Xvfb:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.root = tempfile.mkdtemp(prefix="slidesaver-bench-")
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb ended before reporting its display")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime, TMPDIR=self.runtime,
                        SDL_AUDIODRIVER="dummy")

    def cpu_seconds(self):
        return process_cpu_seconds(self.server.pid)

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def process_cpu_seconds(pid):
    """User plus system CPU time of a live process, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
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
