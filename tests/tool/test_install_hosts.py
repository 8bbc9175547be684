"""slidesaver-tool install read by the real screen saver host.

The show is installed into a scratch HOME and xscreensaver's own daemon,
run as an unprivileged user (it refuses to run programs as root) in a
private X server, is asked to blank the screen: its log must show that it
started the installed copy in host mode, and after uninstall that it no
longer does.

    python3 test_install_hosts.py --player PLAYER --tool TOOL [unittest arguments]
"""

import contextlib
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import runner  # noqa: E402
from e2e.checks import PATIENCE, wait_until  # noqa: E402
from e2e.media import make_png  # noqa: E402
from e2e.xsession import XSession  # noqa: E402

PLAYER = None
TOOL = None
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
# The daemon's settings for a test: no lock, no fading, no splash.
QUIET = "lock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\n"
# A user's own file: a comment, a disabled entry, their saver chosen.
OWN_FILE = ("# my own settings\nmode:\t\tone\nselected:\t12\nprograms:\t\\\n" +
            "".join(("-  " if i == 3 else "   ") + hack + " -root \\n" + ("\\\n" if i < 13 else "\n")
                    for i, hack in enumerate(["abstractile", "binaryring", "cwaves", "deco", "distort", "fuzzyflakes",
                                              "hexadrop", "marbling", "metaballs", "penrose", "ripples", "scooter",
                                              "popsquares", "swirl"])) +
            "\n! the end\ncycle:\t\t0:10:00\n")


def settings(path, **values):
    """Sets resources of a ~/.xscreensaver file, each on its own line."""
    with open(path) as f:
        lines = f.read().split("\n")
    for name, value in values.items():
        lines = [("%s:\t\t%s" % (name, value)) if line.startswith(name + ":") else line for line in lines]
    with open(path, "w") as f:
        f.write("\n".join(lines))


def pack_small_show(folder, name):
    """A show of one small red picture, packed in the folder under that name."""
    make_png(os.path.join(folder, "red.png"), 32, 24, "#FF0000")
    with open(os.path.join(folder, "show.json"), "w") as f:
        json.dump({"canvas": {"width": 64, "height": 48}, "slides": [{"picture": "red.png", "time": 500}]}, f)
    show = os.path.join(folder, name)
    subprocess.run([TOOL, "pack", os.path.join(folder, "show.json"), "--out", show, "--player", PLAYER], check=True,
                   capture_output=True, timeout=60)
    return show


@unittest.skipUnless(shutil.which("xscreensaver") and shutil.which("setpriv") and os.geteuid() == 0,
                     "needs xscreensaver, setpriv and root (to run the daemon as nobody)")
class XScreenSaverHost(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slidesaver-install-")
        os.chmod(self.dir, 0o755)
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        self.show = pack_small_show(self.dir, "garden.scr")
        self.copy = os.path.join(self.home, ".local", "share", "slidesaver", "garden.scr")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def tool(self, *args):
        env = dict(os.environ, HOME=self.home)
        env.pop("XDG_DATA_HOME", None)
        run = subprocess.run([TOOL] + list(args), env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def as_nobody(self):
        subprocess.run(["chown", "-R", "65534:65534", self.home], check=True)

    def user_file(self, text):
        with open(os.path.join(self.home, ".xscreensaver"), "w") as f:
            f.write(QUIET + text)

    @contextlib.contextmanager
    def daemon(self):
        """xscreensaver's daemon as nobody in a private X server; yields a
        function that blanks the screen and returns the first saver it forked."""
        self.as_nobody()
        with XSession(640, 480) as session:
            env = {"HOME": self.home}
            log = os.path.join(self.dir, "daemon.log")
            with open(log, "wb") as output:
                daemon = subprocess.Popen(NOBODY + ["xscreensaver", "-no-splash", "-verbose"],
                                          env=dict(session.env, **env), stdin=subprocess.DEVNULL,
                                          stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
            session.processes.append(daemon)

            def command(*args):
                return session.run(NOBODY + ["xscreensaver-command"] + list(args), env=env, check=False)

            def text():
                with open(log, errors="replace") as f:
                    return f.read()

            def forked():
                return [c for c in re.findall(r'forked "([^"]*)"', text()) if not c.startswith("xscreensaver-gl")]

            def blank():
                self.as_nobody()
                # The daemon now and then misses an activation that follows a
                # deactivation closely (its graphics process still ending):
                # a pause, and a second try.
                for _ in range(2):
                    command("-deactivate")
                    time.sleep(1)
                    before = len(forked())
                    command("-activate")
                    launched = wait_until(lambda: forked()[before:], PATIENCE)
                    if launched:
                        return launched[0]
                self.fail(text())

            self.assertTrue(wait_until(lambda: command("-version").returncode == 0, PATIENCE),
                            "the daemon did not come up")
            yield blank

    def assert_runs_the_copy(self, command):
        # xscreensaver writes the host switch its own way, -root as --root.
        self.assertEqual(command.split()[0], self.copy)
        self.assertIn(command.split()[1], ("-root", "--root"))

    def test_daemon_runs_the_show_and_after_uninstall_the_users_own_saver(self):
        self.user_file(OWN_FILE)
        self.tool("install", self.show, "--xscreensaver")
        with self.daemon() as blank:
            self.assert_runs_the_copy(blank())
            self.tool("uninstall", "garden.scr")
            self.assertFalse(os.path.exists(self.copy))
            # selected: 12 of the user's list, as before install (twice: not by chance).
            self.assertEqual(blank().split()[0], "popsquares")
            self.assertEqual(blank().split()[0], "popsquares")
        with open(os.path.join(self.home, ".xscreensaver.bak")) as f:
            self.assertEqual(f.read(), QUIET + OWN_FILE)

    def test_daemon_runs_the_show_from_a_file_with_two_programs_lists(self):
        # A hand-merged file: the daemon goes by the later list.
        self.user_file("programs:\t\\\n  deco -root \\n\\\n  swirl -root \\n\n\n" + OWN_FILE.replace("selected:\t12", "selected:\t0"))
        self.tool("install", self.show, "--xscreensaver")
        with self.daemon() as blank:
            self.assert_runs_the_copy(blank())

    def test_daemon_runs_the_show_in_a_file_made_from_its_defaults(self):
        self.tool("install", self.show, "--xscreensaver")
        settings(os.path.join(self.home, ".xscreensaver"), lock="False", fade="False", unfade="False",
                 splash="False")
        with self.daemon() as blank:
            self.assert_runs_the_copy(blank())
            self.tool("uninstall", "garden.scr")
            self.assertNotIn(self.copy, blank())


@unittest.skipUnless(shutil.which("mate-screensaver") and shutil.which("dbus-run-session") and os.geteuid() == 0,
                     "needs mate-screensaver, dbus-run-session and root (MATE's folders are the system's)")
class MateHost(unittest.TestCase):
    """MATE runs only programs in its system folders, so this case installs
    into them, under a name of its own, and takes the show out again."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slidesaver-install-")
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        self.name = "installtest%d" % os.getpid()
        self.config = os.path.join(self.home, ".config")
        # MATE's settings in a key file of the scratch HOME, for the tool, the
        # printed gsettings lines and the daemon alike.
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config, GSETTINGS_BACKEND="keyfile")
        self.env.pop("XDG_DATA_HOME", None)
        self.show = pack_small_show(self.dir, self.name + ".scr")

    def tearDown(self):
        subprocess.run([TOOL, "uninstall", self.show, "--mate"], env=self.env, capture_output=True, timeout=60)
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_daemon(self):
        """MATE's daemon on a private D-Bus, asked to blank the screen: its log."""
        with XSession(640, 480) as session:
            log = os.path.join(self.dir, "mate.log")
            # Each wait inside is bounded by PATIENCE, however slowly the
            # daemon comes up on a loaded machine.
            script = ("mate-screensaver --no-daemon --debug >%s 2>&1 & daemon=$!; "
                      "timeout %d sh -c 'until mate-screensaver-command --query >/dev/null 2>&1; do sleep 0.2; done'; "
                      "mate-screensaver-command --activate; "
                      "timeout %d sh -c 'until grep -q \"starting job\" %s; do sleep 0.2; done'; "
                      "kill $daemon; wait $daemon") % (log, PATIENCE, PATIENCE, log)
            session.run(["dbus-run-session", "--", "sh", "-c", script], timeout=3 * PATIENCE + 30, check=False,
                        env={key: self.env[key] for key in ("HOME", "XDG_CONFIG_HOME", "GSETTINGS_BACKEND")})
            with open(log, errors="replace") as f:
                return f.read()

    def test_daemon_runs_the_theme_and_after_uninstall_the_users_own(self):
        settings_dir = os.path.join(self.config, "glib-2.0", "settings")
        os.makedirs(settings_dir)
        with open(os.path.join(settings_dir, "keyfile"), "w") as f:
            f.write("[org/mate/screensaver]\nmode='single'\nthemes=['screensavers-popsquares']\nlock-enabled=false\n")
        installed = subprocess.run([TOOL, "install", self.show, "--mate"], env=self.env, capture_output=True,
                                   text=True, timeout=60)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        program = "/usr/lib/mate-screensaver/mate-screensaver/slidesaver-" + self.name
        # Every user runs it: root's own copy, not a link into one user's home.
        status = os.lstat(program)
        self.assertTrue(stat.S_ISREG(status.st_mode))
        self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode)), (0, 0o755))
        # The gsettings lines it printed, run as they are.
        lines = [line.strip() for line in installed.stdout.splitlines() if line.strip().startswith("gsettings ")]
        self.assertEqual(len(lines), 2, installed.stdout)
        for line in lines:
            subprocess.run(["sh", "-c", line], env=self.env, check=True, timeout=30)
        text = self.run_daemon()
        self.assertIn("Setting command for job: '%s -root'" % program, text)
        self.assertIn("starting job", text)

        uninstalled = subprocess.run([TOOL, "uninstall", self.show, "--mate"], env=self.env, capture_output=True,
                                     text=True, timeout=60)
        self.assertEqual(uninstalled.returncode, 0, uninstalled.stderr)
        self.assertFalse(os.path.exists(program))
        text = self.run_daemon()
        self.assertIn("Setting command for job: '/usr/lib/mate-screensaver/mate-screensaver/popsquares", text)
        self.assertNotIn(program, text)


def take_programs(player, tool):
    global PLAYER, TOOL
    PLAYER, TOOL = player, tool


if __name__ == "__main__":
    runner.run_tests(take_programs)
