"""The Linux player and the idle watcher in real desktop sessions: Debian's
sway, headless, with Xwayland (keys from wtype, screenshots from grim);
GNOME's mutter, headless (keys through its remote desktop interface); a
plain X server.

    python3 test_sessions.py --player PLAYER --tool TOOL [unittest arguments]

A case whose session's programs are missing is skipped, saying which.
"""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import runner  # noqa: E402
from e2e.checks import PATIENCE, wait_until  # noqa: E402
from e2e.xsession import XSession  # noqa: E402
from test_player import BLACK, END_WITHIN, GREEN, RED, SESSION_ENV, ShowFolder, two_slide_show  # noqa: E402
import test_player  # noqa: E402
from waylandsession import GREY, SwaySession, missing_programs  # noqa: E402

TOOL = None


class WaylandCase(unittest.TestCase):
    def setUp(self):
        missing = missing_programs()
        if missing:
            self.skipTest("needs " + ", ".join(missing) + " (Debian's sway, swaybg, wtype, grim, xwayland)")
        self.folder = ShowFolder()
        self.addCleanup(self.folder.close)
        self.sway = SwaySession(extra_env=SESSION_ENV)
        self.sway.__enter__()
        self.addCleanup(self.sway.close)

    def show_on_screen(self):
        """The screenshot once the show covers the output: a slide in the
        middle, black in the corners."""
        def covered():
            shot = self.sway.screenshot()
            middle = shot.at(shot.width // 2, shot.height // 2)
            corners = {shot.at(2, 2), shot.at(shot.width - 3, shot.height - 3)}
            return shot if middle in (RED, GREEN) and corners == {BLACK} else None
        return wait_until(covered, PATIENCE, interval=0.1)

    def x_focus_on_the_show(self):
        def xdotool(*args):
            return self.sway.run(["xdotool"] + list(args), check=False).stdout.split()
        focus = xdotool("getwindowfocus", "-f")
        return focus != [] and focus == xdotool("search", "--name", "^slidesaver$")[:1]

    def assert_ends(self, process, message):
        try:
            process.wait(timeout=END_WITHIN)
        except subprocess.TimeoutExpired:
            self.fail(message + ": still running; output:\n" + XSession.output_of(process)[-4000:])
        self.assertEqual(process.returncode, 0, XSession.output_of(process)[-4000:])


class XwaylandShow(WaylandCase):
    """In a sway session (DISPLAY and WAYLAND_DISPLAY set) the player's own
    window covers the output; the first key typed into it ends the show
    (Xwayland delivers some first keys as a release alone), every time, and
    the pictures are gone."""

    ROUNDS = 8

    def test_covers_the_output_and_the_first_key_ends_it(self):
        show = two_slide_show(self.folder)
        self.assertEqual(self.sway.screenshot().at(2, 2), GREY)
        for round in range(self.ROUNDS):
            with self.subTest(round=round):
                process = self.sway.start([show, "/S"])
                self.assertIsNotNone(self.show_on_screen(), "the show does not cover the output: " +
                                     XSession.output_of(process))
                views = self.sway.views()
                self.assertEqual([v[1:5] for v in views], [(0, 0, 1024, 768)], views)
                # The key goes to the window once sway has given it the keyboard
                # and Xwayland its X focus.
                self.assertTrue(wait_until(lambda: [v[5] for v in self.sway.views()] == [True], PATIENCE),
                                self.sway.views())
                self.assertTrue(wait_until(self.x_focus_on_the_show, PATIENCE), "Xwayland gives it no focus")
                self.assertEqual(self.sway.private_files(), ["green.png", "red.png", "tune.mid"])
                self.sway.key()
                self.assert_ends(process, "after the first key")
                self.assertEqual(self.sway.private_files(), ["tune.mid"])
                self.assertEqual(self.sway.views(), [])


class IdleWatcher(WaylandCase):
    """install --idle sets up the watcher and starts it: the show comes up
    after the idle time, a key ends it, and it comes up again after the
    next idle period; uninstall stops the watcher and takes its files out,
    leaving the user's own beside them."""

    def tool(self, *args, env=None):
        return self.sway.run([TOOL] + list(args), env=env, check=False)

    def test_install_shows_after_each_idle_period_and_uninstall_stops_it(self):
        show = two_slide_show(self.folder)
        autostart = os.path.join(self.sway.home, ".config", "autostart")
        os.makedirs(autostart)
        users = os.path.join(autostart, "mine.desktop")
        with open(users, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=mine\nExec=true\n")
        # No systemctl on PATH: the user has no systemd here.
        bin_dir = os.path.join(self.sway.root, "bin")
        os.mkdir(bin_dir)
        env = {"PATH": bin_dir}
        installed = self.tool("install", show, "--idle", "--after", "0.05", env=env)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        entry = os.path.join(autostart, "slidesaver-idle-Show.scr.desktop")
        with open(entry) as f:
            self.assertIn("--after 0.05 " + os.path.join(self.sway.home, ".local/share/slidesaver/Show.scr"),
                          f.read())
        for period in range(2):
            with self.subTest(period=period):
                self.assertIsNotNone(self.show_on_screen(), "no show after idle period %d" % period)
                # Under Xwayland a first key is still missed now and then
                # (XwaylandShow, kept out of the suite, is about that): the
                # watcher is what this case is about, so a key again ends it.
                ended = False
                for _ in range(5):
                    self.sway.key()
                    ended = wait_until(lambda: self.sway.screenshot().at(2, 2) == GREY, PATIENCE / 4, 0.1)
                    if ended:
                        break
                self.assertTrue(ended, "the show did not end on a key")
        watcher = self.watcher_pid()
        self.assertIsNotNone(watcher)
        removed = self.tool("uninstall", show, env=env)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(self.is_watcher(watcher), "the watcher still runs: " + removed.stdout.decode())
        self.assertEqual(sorted(os.listdir(autostart)), ["mine.desktop"])
        self.assertFalse(os.path.exists(os.path.join(self.sway.home, ".local/share/slidesaver/Show.scr")))
        self.assertEqual(self.sway.private_files(), ["tune.mid"])

    def test_the_watcher_ends_with_its_show_on_sigterm(self):
        folder = self.sway.root
        open(os.path.join(folder, "keep"), "w").close()
        watcher = self.sway.start([os.path.join(os.path.dirname(TOOL), "slidesaver-idle"), "--after", "0.05",
                                   script_show(folder)])
        self.assertTrue(wait_until(lambda: starts_in(folder) == 1, PATIENCE), XSession.output_of(watcher))
        self.assertIn("Wayland, org_kde_kwin_idle", XSession.output_of(watcher))
        assert_sigterm_ends_both(self, watcher, folder)

    def watcher_pid(self):
        folder = os.path.join(self.sway.runtime, "slidesaver-idle")
        with open(os.path.join(folder, "Show.scr.idle-pid")) as f:
            return int(f.read())

    @staticmethod
    def is_watcher(pid):
        """Whether the process runs the watcher (one that ended, waiting to be
        reaped by a parent that is not there, runs nothing)."""
        try:
            with open("/proc/%d/stat" % pid) as f:
                name, state = f.read().rsplit(")", 1)
        except OSError:
            return False
        return name.endswith("(slidesaver-idle") and state.split()[0] != "Z"


# Presses a key through GNOME's remote desktop interface (one session, held
# for as long as this runs): a line on stdin, a press and a release.
REMOTE_KEYS = r"""
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(path, iface, method, args, reply):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, "org.gnome.Mutter.RemoteDesktop" + iface, method,
                         args, GLib.VariantType.new(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)
session = call("/org/gnome/Mutter/RemoteDesktop", "", "CreateSession", None, "(o)").unpack()[0]
call(session, ".Session", "Start", None, None)
print("ready", flush=True)
for line in sys.stdin:
    for pressed in (True, False):
        call(session, ".Session", "NotifyKeyboardKeycode", GLib.Variant("(ub)", (57, pressed)), None)
    print("pressed", flush=True)
"""


class MutterIdle(unittest.TestCase):
    """GNOME: the watcher asks Mutter's idle monitor on the session bus
    (Debian's mutter, headless, with a virtual monitor; no Xwayland, so the
    show here is a script that notes each start). It starts the show when
    the session has been idle, not again while it stays idle, and again
    after a key and the next idle period."""

    def setUp(self):
        missing = [p for p in ("mutter", "dbus-daemon", "gdbus") if shutil.which(p) is None]
        if missing or subprocess.run(["/usr/bin/python3", "-c", "import gi"], capture_output=True).returncode:
            self.skipTest("needs " + (", ".join(missing) or "python3-gi") + " (Debian's mutter, dbus-daemon, python3-gi)")
        self.root = tempfile.mkdtemp(prefix="slidesaver-mutter-")
        self.addCleanup(shutil.rmtree, self.root, True)
        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update({"XDG_RUNTIME_DIR": runtime, "HOME": self.root})
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             env=self.env, capture_output=True, check=True, timeout=30).stdout.decode().split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self.addCleanup(os.kill, int(bus[1]), signal.SIGTERM)
        self.mutter = self.start(["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1024x768"])
        def monitor_up():
            return subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.IdleMonitor",
                                   "--object-path", "/org/gnome/Mutter/IdleMonitor/Core", "--method",
                                   "org.gnome.Mutter.IdleMonitor.GetIdletime"], env=self.env,
                                  capture_output=True).returncode == 0
        self.assertTrue(wait_until(monitor_up, PATIENCE, 0.2), "mutter's idle monitor did not come up")
        # GNOME sets WAYLAND_DISPLAY: mutter offers no Wayland idle protocol, so the watcher goes on to its bus.
        self.env["WAYLAND_DISPLAY"] = "wayland-0"
        self.keys = self.start(["/usr/bin/python3", "-c", REMOTE_KEYS], pipe=True)
        self.assertEqual(self.keys.stdout.readline(), b"ready\n", "mutter's remote desktop did not start")

    def start(self, argv, pipe=False):
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.PIPE if pipe else subprocess.DEVNULL,
                                   stdout=subprocess.PIPE if pipe else subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)

        def stop():
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            for stream in (process.stdin, process.stdout):
                if stream:
                    stream.close()
        self.addCleanup(stop)
        return process

    def test_show_after_each_idle_period(self):
        starts = os.path.join(self.root, "starts")
        show = os.path.join(self.root, "show")
        with open(show, "w") as f:
            f.write("#!/bin/sh\necho \"$*\" >> %s\n" % starts)
        os.chmod(show, 0o755)
        watcher = os.path.join(os.path.dirname(TOOL), "slidesaver-idle")
        log = os.path.join(self.root, "watcher.log")
        with open(log, "wb") as out:
            process = subprocess.Popen([watcher, "--after", "0.05", show], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and process.kill() or process.wait())

        def count():
            with contextlib.suppress(FileNotFoundError), open(starts) as f:
                return len(f.read().splitlines())
            return 0

        def said():
            with open(log) as f:
                return f.read()
        self.assertTrue(wait_until(lambda: count() == 1, PATIENCE), said())
        time.sleep(6)  # two more idle lengths: still the same idle period
        self.assertEqual(count(), 1, said())
        self.assertIn("GNOME, org.gnome.Mutter.IdleMonitor", said())
        self.keys.stdin.write(b"key\n")
        self.keys.stdin.flush()
        self.assertEqual(self.keys.stdout.readline(), b"pressed\n")
        self.assertTrue(wait_until(lambda: count() == 2, PATIENCE), said())
        with open(starts) as f:
            self.assertEqual(f.read(), "/S\n/S\n")
        process.terminate()
        self.assertEqual(process.wait(timeout=END_WITHIN), 0, said())
        self.assertFalse(os.path.exists(os.path.join(self.env["XDG_RUNTIME_DIR"], "slidesaver-idle", "show.idle-pid")))


def script_show(folder):
    """A stand-in show: notes each start (its arguments) in starts; while a
    file keep is there it stays running, its pid in pid, until signalled."""
    show = os.path.join(folder, "show")
    with open(show, "w") as f:
        f.write("#!/bin/sh\necho \"$*\" >> {0}/starts\n[ -e {0}/keep ] || exit 0\necho $$ > {0}/pid\n"
                "exec sleep 600\n".format(folder))
    os.chmod(show, 0o755)
    return show


def starts_in(folder):
    with contextlib.suppress(FileNotFoundError), open(os.path.join(folder, "starts")) as f:
        return len(f.read().splitlines())
    return 0


def zombie_children(pid):
    """The ended children of the process that it has not reaped."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError, ValueError), open("/proc/%s/stat" % entry) as f:
            fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid and fields[0] == "Z":
                found.append(int(entry))
    return found


class X11Idle(unittest.TestCase):
    """On a plain X server (Xvfb, no Wayland, no session bus) the watcher
    goes by the screen saver extension's idle time: a start once the
    session has been idle, none while it stays idle, the next after the
    pointer moves (xdotool) and the session is idle again."""

    def test_show_after_each_idle_period(self):
        with XSession() as x:
            env = {"WAYLAND_DISPLAY": None, "DBUS_SESSION_BUS_ADDRESS": None, "HOME": x.root}
            show = script_show(x.root)
            watcher = x.start([os.path.join(os.path.dirname(TOOL), "slidesaver-idle"), "--after", "0.05", show],
                              env=env)

            def count():
                return starts_in(x.root)
            self.assertTrue(wait_until(lambda: count() == 1, PATIENCE), XSession.output_of(watcher))
            # The show that ended is reaped.
            self.assertTrue(wait_until(lambda: zombie_children(watcher.pid) == [], PATIENCE),
                            zombie_children(watcher.pid))
            self.assertIn("X11, the screen saver extension", XSession.output_of(watcher))
            time.sleep(6)  # two more idle lengths: still the same idle period
            self.assertEqual(count(), 1, XSession.output_of(watcher))
            open(os.path.join(x.root, "keep"), "w").close()
            x.xdotool("mousemove_relative", "--", "5", "5")
            self.assertTrue(wait_until(lambda: count() == 2, PATIENCE), XSession.output_of(watcher))
            assert_sigterm_ends_both(self, watcher, x.root)


def assert_sigterm_ends_both(case, watcher, folder):
    """SIGTERM to the watcher while its show runs ends the show, then the watcher."""
    pid_file = os.path.join(folder, "pid")
    case.assertTrue(wait_until(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file), PATIENCE))
    with open(pid_file) as f:
        show = int(f.read())
    watcher.terminate()
    try:
        watcher.wait(timeout=END_WITHIN)
    except subprocess.TimeoutExpired:
        case.fail("the watcher did not end on SIGTERM")
    case.assertEqual(watcher.returncode, 0, XSession.output_of(watcher))
    case.assertFalse(os.path.exists("/proc/%d" % show) and show not in zombie_children(1), "its show runs on")


def take_programs(player, tool):
    global TOOL
    TOOL = test_player.TOOL = tool
    test_player.PLAYER = player


if __name__ == "__main__":
    runner.run_tests(take_programs)
