"""scripts/install-deps installs only the packages that are missing.

The script runs from a scratch copy of scripts/ with a package list of its
own, as an unprivileged user (so it would need sudo), against the machine's
real dpkg database; sudo and apt-get are stand-ins that record their calls.

    python3 test_install_deps.py SCRIPTS_DIR [unittest arguments]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = None
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
STAND_IN = '#!/bin/sh\necho "$(basename "$0") $*" >>"$CALLS"\n[ "$(basename "$0")" = apt-get ] || exec "$@"\n'


def installed(package):
    run = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", package], capture_output=True, text=True)
    return run.returncode == 0 and run.stdout == "installed"


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv (to run as nobody)")
class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slidesaver-deps-")
        os.chmod(self.dir, 0o755)
        shutil.copy(os.path.join(SCRIPTS, "install-deps"), self.dir)
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        # The script runs as nobody: what it reads is open to it whatever the umask.
        os.chmod(self.bin, 0o755)
        for name in ("sudo", "apt-get"):
            with open(os.path.join(self.bin, name), "w") as f:
                f.write(STAND_IN)
            os.chmod(os.path.join(self.bin, name), 0o755)
        self.calls = os.path.join(self.dir, "calls")
        open(self.calls, "w").close()
        os.chmod(self.calls, 0o666)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_with(self, listing):
        with open(os.path.join(self.dir, "debian-packages.txt"), "w") as f:
            f.write(listing)
        os.chmod(os.path.join(self.dir, "debian-packages.txt"), 0o644)
        env = dict(os.environ, PATH=self.bin + ":/usr/bin:/bin", CALLS=self.calls)
        run = subprocess.run(NOBODY + ["bash", os.path.join(self.dir, "install-deps")], env=env,
                             capture_output=True, text=True, timeout=60)
        with open(self.calls) as f:
            return run, f.read().splitlines()

    def test_nothing_missing_asks_for_nothing(self):
        with open(os.path.join(SCRIPTS, "debian-packages.txt")) as f:
            listing = f.read()
        packages = [line.strip() for line in listing.splitlines() if line.strip() and not line.lstrip().startswith("#")]
        if not all(installed(package) for package in packages):
            self.skipTest("not every package of the project is installed here")
        run, calls = self.run_with(listing)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(calls, [])

    def test_only_the_missing_ones_are_installed(self):
        if not installed("bash") or not installed("coreutils"):
            self.skipTest("needs bash and coreutils installed")
        run, calls = self.run_with("# a comment\nbash\n\nslidesaver-no-such-package  \ncoreutils\n"
                                   "slidesaver-no-such-package-either\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(calls, ["sudo apt-get update", "apt-get update",
                                 "sudo apt-get install -y --no-install-recommends "
                                 "slidesaver-no-such-package slidesaver-no-such-package-either",
                                 "apt-get install -y --no-install-recommends "
                                 "slidesaver-no-such-package slidesaver-no-such-package-either"])


def main():
    global SCRIPTS
    SCRIPTS = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])


if __name__ == "__main__":
    main()
