"""slidesaver-tool install read by the real screen saver host.

The show is installed into a scratch HOME and xscreensaver's own daemon,
run as an unprivileged user (it refuses to run programs as root) in a
private X server, is asked to blank the screen: its log must show that it
started the installed copy in host mode, and after uninstall that it no
longer does.

    python3 test_install_hosts.py --player PLAYER --tool TOOL [unittest arguments]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xsession import XSession, make_png, wait_until  # noqa: E402

PLAYER = None
TOOL = None
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
PATIENCE = 20.0


def settings(path, **values):
    """Sets resources of a ~/.xscreensaver file, each on its own line."""
    with open(path) as f:
        lines = f.read().split("\n")
    for name, value in values.items():
        lines = [("%s:\t\t%s" % (name, value)) if line.startswith(name + ":") else line for line in lines]
    with open(path, "w") as f:
        f.write("\n".join(lines))


@unittest.skipUnless(shutil.which("xscreensaver") and shutil.which("setpriv") and os.geteuid() == 0,
                     "needs xscreensaver, setpriv and root (to run the daemon as nobody)")
class XScreenSaverHost(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slidesaver-install-")
        os.chmod(self.dir, 0o755)
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        make_png(os.path.join(self.dir, "red.png"), 32, 24, "#FF0000")
        with open(os.path.join(self.dir, "show.json"), "w") as f:
            json.dump({"canvas": {"width": 64, "height": 48},
                       "slides": [{"picture": "red.png", "time": 500}]}, f)
        self.show = os.path.join(self.dir, "garden.scr")
        self.tool("pack", os.path.join(self.dir, "show.json"), "--out", self.show, "--player", PLAYER)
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

    def test_daemon_runs_the_installed_show_and_forgets_it_after_uninstall(self):
        self.tool("install", self.show, "--xscreensaver")
        user_file = os.path.join(self.home, ".xscreensaver")
        settings(user_file, lock="False", fade="False", unfade="False", splash="False")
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
                return re.findall(r'forked "([^"]*)"', text())

            self.assertTrue(wait_until(lambda: command("-version").returncode == 0, PATIENCE),
                            "the daemon did not come up")
            command("-activate")
            launched = wait_until(lambda: [c for c in forked() if not c.startswith("xscreensaver-gl")], PATIENCE)
            self.assertTrue(launched, text())
            # xscreensaver writes the host switch its own way, -root as --root.
            self.assertEqual(launched[0].split()[0], self.copy)
            self.assertIn(launched[0].split()[1], ("-root", "--root"))

            command("-deactivate")
            self.tool("uninstall", "garden.scr")
            self.as_nobody()
            self.assertFalse(os.path.exists(self.copy))
            before = len(forked())
            command("-activate")
            later = wait_until(lambda: [c for c in forked()[before:] if not c.startswith("xscreensaver-gl")],
                               PATIENCE)
            self.assertTrue(later, text())
            self.assertNotIn(self.copy, later[0])


@unittest.skipUnless(shutil.which("mate-screensaver") and shutil.which("dbus-run-session") and os.geteuid() == 0,
                     "needs mate-screensaver, dbus-run-session and root (MATE's folders are the system's)")
class MateHost(unittest.TestCase):
    """MATE runs only programs in its system folders, so this case installs
    into them, under a name of its own, and takes the show out again."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slidesaver-install-")
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        make_png(os.path.join(self.dir, "red.png"), 32, 24, "#FF0000")
        with open(os.path.join(self.dir, "show.json"), "w") as f:
            json.dump({"canvas": {"width": 64, "height": 48},
                       "slides": [{"picture": "red.png", "time": 500}]}, f)
        self.name = "installtest%d" % os.getpid()
        self.show = os.path.join(self.dir, self.name + ".scr")
        self.env = dict(os.environ, HOME=self.home)
        self.env.pop("XDG_DATA_HOME", None)
        subprocess.run([TOOL, "pack", os.path.join(self.dir, "show.json"), "--out", self.show, "--player", PLAYER],
                       env=self.env, check=True, timeout=60)

    def tearDown(self):
        subprocess.run([TOOL, "uninstall", self.show, "--mate"], env=self.env, capture_output=True, timeout=60)
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_daemon_finds_the_theme_and_runs_it_in_host_mode(self):
        installed = subprocess.run([TOOL, "install", self.show, "--mate"], env=self.env, capture_output=True,
                                   text=True, timeout=60)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        theme = "screensavers-slidesaver-" + self.name
        self.assertIn(theme, installed.stdout)
        program = "/usr/lib/mate-screensaver/mate-screensaver/slidesaver-" + self.name
        self.assertEqual(os.readlink(program), os.path.join(self.home, ".local/share/slidesaver", self.name + ".scr"))
        # The settings the printed gsettings lines set, in a key file of the scratch HOME.
        settings_dir = os.path.join(self.home, ".config", "glib-2.0", "settings")
        os.makedirs(settings_dir)
        with open(os.path.join(settings_dir, "keyfile"), "w") as f:
            f.write("[org/mate/screensaver]\nmode='single'\nthemes=['%s']\nlock-enabled=false\n" % theme)
        with XSession(640, 480) as session:
            log = os.path.join(self.dir, "mate.log")
            script = ("mate-screensaver --no-daemon --debug >%s 2>&1 & daemon=$!; "
                      "for i in $(seq 100); do mate-screensaver-command --query >/dev/null 2>&1 && break; sleep 0.2; done; "
                      "mate-screensaver-command --activate; "
                      "for i in $(seq 100); do grep -q 'starting job' %s && break; sleep 0.2; done; "
                      "kill $daemon; wait $daemon") % (log, log)
            session.run(["dbus-run-session", "--", "sh", "-c", script], timeout=60, check=False,
                        env={"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                             "GSETTINGS_BACKEND": "keyfile"})
            with open(log, errors="replace") as f:
                text = f.read()
            self.assertIn("Setting command for job: '%s -root'" % program, text)
            self.assertIn("starting job", text)


def main():
    global PLAYER, TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--tool", required=True)
    args, rest = parser.parse_known_args()
    PLAYER = os.path.abspath(args.player)
    TOOL = os.path.abspath(args.tool)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
