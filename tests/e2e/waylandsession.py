"""A private headless sway session (Wayland, with Xwayland) for one test.

SwaySession starts Debian's sway on its headless backend (software
rendering, no input devices: wtype's virtual keyboard is the seat's only
one) in a runtime directory of its own, and gives the programs it runs
an environment as a sway session's are: WAYLAND_DISPLAY (the socket's
path), DISPLAY (its Xwayland), a runtime directory and a HOME of their own.
sway refuses to run as root, so under root it runs as nobody; the
programs run as the test's user. Screenshots come from grim, keys from
wtype, the windows from swaymsg.
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from e2e.checks import wait_until
from e2e.xsession import _die_with_parent

NEEDED = ("sway", "swaymsg", "swaybg", "wtype", "grim", "Xwayland", "xhost")
GREY = (128, 128, 128)  # the output's background, where no window covers it


def missing_programs():
    return [p for p in NEEDED if shutil.which(p) is None]


class SwaySession:
    def __init__(self, width=1024, height=768, extra_env=None):
        self.width = width
        self.height = height
        self.root = tempfile.mkdtemp(prefix="slidesaver-sway-")
        os.chmod(self.root, 0o711)
        self.sway_runtime = os.path.join(self.root, "sway-runtime")
        self.runtime = os.path.join(self.root, "runtime")
        self.home = os.path.join(self.root, "home")
        for path in (self.sway_runtime, self.runtime, self.home):
            os.mkdir(path, 0o700)
        self.extra_env = dict(extra_env or {})
        self.processes = []
        self.sway = None
        self.env = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self):
        prefix = []
        if os.geteuid() == 0:
            os.chown(self.sway_runtime, 65534, 65534)
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        told = os.path.join(self.sway_runtime, "display")
        config = os.path.join(self.root, "sway.config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution %dx%d bg #808080 solid_color\n" % (self.width, self.height))
            f.write("xwayland enable\n")
            f.write("default_border none\n")
            # sway's environment, as the programs of its session get it; its
            # Xwayland lets in nobody but sway's user unless told.
            grant = "xhost +si:localuser:root >/dev/null; " if prefix else ""
            f.write("exec sh -c '%secho \"$WAYLAND_DISPLAY $DISPLAY\" > %s.new && mv %s.new %s'\n"
                    % (grant, told, told, told))
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.sway_runtime,
               "XDG_RUNTIME_DIR": self.sway_runtime, "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        self.sway_log = open(os.path.join(self.root, "sway.log"), "wb")
        self.sway = subprocess.Popen(prefix + ["sway", "-c", config], env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.sway_log, stderr=subprocess.STDOUT, start_new_session=True,
                                     preexec_fn=_die_with_parent)
        if not wait_until(lambda: os.path.exists(told) or self.sway.poll() is not None, 30):
            raise RuntimeError("sway did not start")
        if self.sway.poll() is not None:
            raise RuntimeError("sway ended: " + self.log())
        with open(told) as f:
            wayland, display = f.read().split()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
        env.update({
            "WAYLAND_DISPLAY": os.path.join(self.sway_runtime, wayland),
            "DISPLAY": display,
            "SWAYSOCK": self._ipc_socket(),
            "XDG_RUNTIME_DIR": self.runtime,
            "TMPDIR": self.runtime,
            "HOME": self.home,
            "SDL_AUDIODRIVER": "dummy",
        })
        for unset in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(unset, None)
        env.update(self.extra_env)
        self.env = env

    def _ipc_socket(self):
        for name in os.listdir(self.sway_runtime):
            if name.startswith("sway-ipc."):
                return os.path.join(self.sway_runtime, name)
        raise RuntimeError("sway has no IPC socket")

    def log(self):
        with open(os.path.join(self.root, "sway.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")[-4000:]

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
                process.wait()
        if self.sway is not None and self.sway.poll() is None:
            os.killpg(self.sway.pid, signal.SIGTERM)
            try:
                self.sway.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.sway.pid, signal.SIGKILL)
                self.sway.wait()
        if self.sway is not None:
            self.sway_log.close()
        shutil.rmtree(self.root, ignore_errors=True)

    # --- programs ---
    def _env_with(self, env):
        full = dict(self.env)
        full.update(env or {})
        return {k: v for k, v in full.items() if v is not None}

    def start(self, argv, env=None):
        log = os.path.join(self.root, "process-%d.log" % len(self.processes))
        with open(log, "wb") as output:
            process = subprocess.Popen(argv, env=self._env_with(env), stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT, start_new_session=True,
                                       preexec_fn=_die_with_parent)
        process.log = log
        self.processes.append(process)
        return process

    def run(self, argv, timeout=60, check=True, env=None):
        return subprocess.run(argv, env=self._env_with(env), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, check=check)

    def key(self, name="space"):
        self.run(["wtype", "-k", name])

    def screenshot(self):
        """The output as (width, height, rgb bytes), from grim."""
        ppm = self.run(["grim", "-t", "ppm", "-"]).stdout
        header = ppm.split(b"\n", 3)
        width, height = map(int, header[1].split())
        return Shot(width, height, header[3])

    def views(self):
        """(name, x, y, width, height, focused) of every window sway shows."""
        tree = json.loads(self.run(["swaymsg", "-t", "get_tree", "-r"]).stdout)
        found = []

        def walk(node):
            if node.get("pid") and node.get("visible", True):
                rect = node["rect"]
                found.append((node.get("name"), rect["x"], rect["y"], rect["width"], rect["height"],
                              bool(node.get("focused"))))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return found

    # --- the player's files ---
    @property
    def private_dir(self):
        return os.path.join(self.runtime, "slidesaver")

    def private_files(self):
        found = []
        for top, folders, files in os.walk(self.private_dir):
            found += [n for n in files if not n.startswith("instance-") and n != ":lock"]
            if top == self.private_dir:
                folders[:] = [f for f in folders if f.startswith("host-")]
            else:
                folders[:] = []
        return sorted(found)


class Shot:
    def __init__(self, width, height, raw):
        self.width = width
        self.height = height
        self.raw = raw

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.raw[i:i + 3])
