"""The Debian package that scripts/package makes, installed as a user would:
dpkg -i into a scratch root, then the installed tool packs a folder of
photos with the installed player (found by the tool itself) and the show
runs under a real X server.

    python3 test_package.py PACKAGE.deb [unittest arguments]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from e2e.checks import PATIENCE, wait_until  # noqa: E402
from e2e.media import make_png  # noqa: E402
from e2e.xsession import XSession  # noqa: E402

PACKAGE = None


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120, **kwargs)


@unittest.skipUnless(os.geteuid() == 0, "dpkg --root needs root")
class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="slidesaver-package-")
        cls.root = os.path.join(cls.dir, "root")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(cls.root, "var", "lib", "dpkg", sub))
        open(os.path.join(cls.root, "var", "lib", "dpkg", "status"), "w").close()
        # The scratch root has none of the libraries: their presence is
        # checked against this machine's own packages below.
        installed = run(["dpkg", "--root=" + cls.root, "--force-depends", "-i", PACKAGE])
        if installed.returncode != 0:
            raise AssertionError("dpkg -i failed:\n" + installed.stdout + installed.stderr)
        cls.tool = os.path.join(cls.root, "usr", "bin", "slidesaver-tool")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_files_are_where_a_linux_program_keeps_them(self):
        # What the package holds (a machine may keep dpkg from unpacking manual
        # pages, so they are looked for in the package itself).
        listed = [line.split()[-1].lstrip(".") for line in run(["dpkg-deb", "-c", PACKAGE]).stdout.splitlines()]
        for path in ("/usr/bin/slidesaver-tool", "/usr/lib/slidesaver/slidesaver",
                     "/usr/share/man/man1/slidesaver.1.gz", "/usr/share/man/man1/slidesaver-tool.1.gz",
                     "/usr/share/doc/slidesaver/copyright"):
            self.assertIn(path, listed)
        for path in ("/usr/bin/slidesaver-tool", "/usr/bin/slidesaver-idle", "/usr/lib/slidesaver/slidesaver"):
            self.assertIn(path, listed)
            self.assertTrue(os.access(self.root + path, os.X_OK), path)
        # Nothing of the build tree or of the tests comes along.
        self.assertEqual([p for p in listed if "test" in os.path.basename(p) or p.endswith(".debug")], [])

    def test_the_tools_manual_has_every_command_and_option_of_its_help(self):
        unpacked = os.path.join(self.dir, "unpacked")
        run(["dpkg-deb", "-x", PACKAGE, unpacked]).check_returncode()
        page = os.path.join(unpacked, "usr", "share", "man", "man1", "slidesaver-tool.1.gz")
        shown = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8"))
        self.assertEqual(shown.stderr, "")
        manual = shown.stdout.replace("\u2010\n", "").replace("\u2010", "-")
        overview = run([self.tool, "--help"]).stdout
        commands = sorted({line.split()[0] for line in overview.split("commands:")[1].split("\n\n")[0].splitlines()
                           if line.strip()})
        self.assertIn("pack", commands)
        for command in commands:
            help_text = run([self.tool, command, "--help"]).stdout
            options = set(re.findall(r"^ {2}(--[a-z-]+)", help_text, re.M))
            if command == "pack":
                self.assertIn("--out", options)
            for option in options:
                self.assertRegex(manual, r"(?m)^ +%s\b" % re.escape(option), "%s %s" % (command, option))

    def test_dependencies_are_the_libraries_the_programs_load(self):
        depends = run(["dpkg-deb", "-f", PACKAGE, "Depends"]).stdout
        names = {d.split()[0] for d in depends.replace("|", ",").split(",") if d.strip()}
        # The player's, the tool's and the idle watcher's (Wayland, sd-bus, the screen saver extension).
        for library in ("libc6", "libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libvips42", "libx11-6",
                        "libwayland-client0", "libsystemd0", "libxss1"):
            self.assertIn(library, names, depends)
        # dpkg itself finds every dependency met on this machine.
        dry = run(["dpkg", "--dry-run", "-i", PACKAGE])
        self.assertNotIn("dependency problems", dry.stdout + dry.stderr, dry.stdout + dry.stderr)

    def test_lintian_finds_no_error(self):
        if shutil.which("lintian") is None:
            self.fail("lintian is not installed (scripts/debian-packages.txt lists it)")
        checked = run(["lintian", "--fail-on", "error", PACKAGE])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotIn("E:", checked.stdout)

    def test_the_installed_tool_packs_a_folder_that_the_installed_player_shows(self):
        photos = os.path.join(self.dir, "photos")
        os.mkdir(photos)
        make_png(os.path.join(photos, "a.png"), 320, 240, "#ff0000")
        make_png(os.path.join(photos, "b.png"), 320, 240, "#ff0000")
        show = os.path.join(self.dir, "photos.scr")
        # No --player: the tool finds the one installed beside it.
        packed = run([self.tool, "pack", photos, "--out", show, "--canvas", "320x240", "--time", "60000"])
        self.assertEqual(packed.returncode, 0, packed.stdout + packed.stderr)
        with open(os.path.join(self.root, "usr", "lib", "slidesaver", "slidesaver"), "rb") as f:
            player = f.read()
        with open(show, "rb") as f:
            self.assertEqual(f.read(len(player)), player, "the show does not carry the installed player")
        os.chmod(show, 0o755)
        with XSession(1024, 768) as x:
            process = x.start([show, "/S"])
            self.assertTrue(wait_until(lambda: x.screenshot().at(512, 384) == (255, 0, 0), PATIENCE, interval=0.1),
                            XSession.output_of(process))
            x.xdotool("key", "Escape")
            process.wait(timeout=PATIENCE)
            self.assertEqual(process.returncode, 0, XSession.output_of(process))
            self.assertEqual(x.private_files(), [])

    def test_the_installed_windows_player_makes_windows_shows(self):
        windows = os.path.join(self.root, "usr", "lib", "slidesaver", "slidesaver.scr")
        if not os.path.exists(windows):
            self.skipTest("the package was made without the Windows player")
        photos = os.path.join(self.dir, "win-photos")
        os.mkdir(photos)
        make_png(os.path.join(photos, "a.png"), 64, 48, "#00ff00")
        show = os.path.join(self.dir, "win.scr")
        packed = run([self.tool, "pack", photos, "--out", show, "--player", windows, "--canvas", "64x48"])
        self.assertEqual(packed.returncode, 0, packed.stdout + packed.stderr)
        with open(show, "rb") as f:
            self.assertEqual(f.read(2), b"MZ")


if __name__ == "__main__":
    PACKAGE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
