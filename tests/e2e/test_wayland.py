"""The Linux player and the idle watcher in a real Wayland session: Debian's
sway, headless, with Xwayland; keys from wtype, screenshots from grim.

    python3 test_wayland.py --player PLAYER --tool TOOL [unittest arguments]

Without sway, wtype, grim or Xwayland every case is skipped, saying which
is missing.
"""

import argparse
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_player import BLACK, END_WITHIN, GREEN, PATIENCE, RED, SESSION_ENV, ShowFolder, two_slide_show  # noqa: E402
import test_player  # noqa: E402
from waylandsession import GREY, SwaySession, missing_programs  # noqa: E402
from xsession import XSession, wait_until  # noqa: E402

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
                # The key goes to the window once sway has given it the keyboard.
                self.assertTrue(wait_until(lambda: [v[5] for v in self.sway.views()] == [True], PATIENCE),
                                self.sway.views())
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
                self.sway.key()
                self.assertTrue(wait_until(lambda: self.sway.screenshot().at(2, 2) == GREY, PATIENCE, 0.1),
                                "the show did not end on the key")
        watcher = self.watcher_pid()
        self.assertIsNotNone(watcher)
        removed = self.tool("uninstall", show, env=env)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(self.is_watcher(watcher), "the watcher still runs: " + removed.stdout.decode())
        self.assertEqual(sorted(os.listdir(autostart)), ["mine.desktop"])
        self.assertFalse(os.path.exists(os.path.join(self.sway.home, ".local/share/slidesaver/Show.scr")))
        self.assertEqual(self.sway.private_files(), ["tune.mid"])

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


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--tool", required=True)
    args, rest = parser.parse_known_args()
    TOOL = test_player.TOOL = os.path.abspath(args.tool)
    test_player.PLAYER = os.path.abspath(args.player)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
