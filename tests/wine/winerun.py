"""Running the Windows player under Wine in a private X server.

One Wine prefix per build directory, made once (`prepare_prefix`) and shared by
every case; each case gets its own Xvfb display and ends with `wineserver -k`
and the X server stopped, also when it fails.
"""

import contextlib
import fcntl
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from e2e import runner  # noqa: E402
from e2e.xsession import screenshot, start_xvfb, stop_xvfb  # noqa: E402

READY_MARK = ".slidesaver-ready"
SCREEN = (1024, 768)


def wine_environment(prefix, display=None):
    env = dict(os.environ)
    env.update(
        WINEPREFIX=str(prefix),
        WINEDEBUG="-all",
        # No Mono, no Gecko: nothing here needs them and they would be downloaded.
        WINEDLLOVERRIDES="mscoree,mshtml=",
        WINEARCH="win64",
        LC_ALL="C.UTF-8",
    )
    if display is not None:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    return env


@contextlib.contextmanager
def xvfb(width=SCREEN[0], height=SCREEN[1]):
    """An X server on a free display; yields its DISPLAY text."""
    server, display = start_xvfb(width, height)
    try:
        yield display
    finally:
        stop_xvfb(server)


def kill_wineserver(prefix):
    subprocess.run(["wineserver", "-k"], env=wine_environment(prefix), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60, check=False)


def prepare_prefix(prefix):
    """Creates the prefix once: wineboot -i, then a CJK font for the dialog fonts."""
    prefix = pathlib.Path(prefix)
    if (prefix / READY_MARK).exists():
        return
    if prefix.exists():
        shutil.rmtree(prefix)
    prefix.parent.mkdir(parents=True, exist_ok=True)
    env = wine_environment(prefix)
    try:
        subprocess.run(["wineboot", "-i"], env=env, check=True, timeout=600, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # Wine's dialog font has no Japanese glyphs and links to "MS UI Gothic",
        # which is not there: let Noto Sans CJK stand in for it.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "MS UI Gothic",
                        "/d", "Noto Sans CJK JP", "/f"], env=env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=120)
    finally:
        kill_wineserver(prefix)
    (prefix / READY_MARK).write_text("ok\n")


# How many prefixes the cases share out among themselves: each case holds one
# to itself while it runs, so this many run at once.
POOL_SIZE = int(os.environ.get("SLIDESAVER_WINE_POOL", "4"))


@contextlib.contextmanager
def pooled_prefix(base):
    """One prefix of the pool made from the prepared base, held by this case
    alone until it ends (an flock on a file beside it, so a case killed by a
    time-out lets it go). A member is copied from the base the first time it
    is taken; the base itself is the pool's first member."""
    base = pathlib.Path(base)
    members = [base] + [base.with_name(f"{base.name}-{i}") for i in range(1, max(POOL_SIZE, 1))]
    locks = [open(member.with_name(member.name + ".lock"), "a+") for member in members]
    try:
        held = None
        while held is None:
            for member, lock in zip(members, locks):
                try:
                    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                except BlockingIOError:
                    continue
                held = member
                break
            else:
                time.sleep(0.2)
        if not (base / READY_MARK).exists():
            raise RuntimeError(f"the prefix {base} is not prepared (the prefix case makes it)")
        if not (held / READY_MARK).exists():
            copy = held.with_name(held.name + ".copy")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.rmtree(held, ignore_errors=True)
            subprocess.run(["cp", "-a", str(base), str(copy)], check=True, timeout=600)
            copy.rename(held)
        yield held
    finally:
        for lock in locks:
            lock.close()


def temp_folder_setting(prefix):
    """The Wine user's TEMP setting (a Windows path) from the prefix's user.reg."""
    text = (pathlib.Path(prefix) / "user.reg").read_text(encoding="utf-8", errors="replace")
    section = re.search(r"^\[Environment\][^\n]*\n(.*?)(?:\n\n|\Z)", text, re.M | re.S)
    match = re.search(r'^"TEMP"="([^"]+)"', section.group(1) if section else "", re.M)
    # A value outside ASCII (written as \x escapes) is a test's own, left by a run that broke off.
    if match and "\\x" not in match.group(1):
        return match.group(1).replace("\\\\", "\\")
    return r"C:\users\%s\Temp" % os.environ.get("USER", "root")


def unix_path(prefix, windows):
    """Where a C: path of the prefix lies on the Unix side."""
    drive, rest = windows.split(":", 1)
    return pathlib.Path(prefix) / ("drive_" + drive.lower()) / pathlib.PureWindowsPath(rest.lstrip("\\")).as_posix()


def temp_folder(prefix):
    """The Wine user's temporary folder as a Unix path."""
    path = unix_path(prefix, temp_folder_setting(prefix))
    path.mkdir(parents=True, exist_ok=True)
    return path


def set_temp_folder(prefix, windows):
    """Points the Wine user's TEMP and TMP at a folder (a Windows path)."""
    env = wine_environment(prefix)
    for name in ("TEMP", "TMP"):
        subprocess.run(["wine", "reg", "add", r"HKCU\Environment", "/v", name, "/d", windows, "/f"], env=env,
                       check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=120)


class Session:
    """One case: an X server, the Wine prefix, and the processes started in it."""

    def __init__(self, prefix, display):
        self.prefix = pathlib.Path(prefix)
        self.display = display
        self.env = wine_environment(prefix, display)
        self.processes = []

    def start(self, program, *arguments, cwd=None, env=None):
        process = subprocess.Popen(["wine", str(program), *arguments], env={**self.env, **(env or {})}, cwd=cwd,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def run(self, program, *arguments, timeout=60):
        """Runs the program to its end; returns its exit status."""
        process = self.start(program, *arguments)
        return process.wait(timeout)

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True, text=True,
                                timeout=30, check=False)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout

    def windows_named(self, pattern):
        out = self.xdotool("search", "--onlyvisible", "--name", pattern, check=False)
        return [line for line in out.split() if line.strip()]

    def wait_for_window(self, pattern, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows_named(pattern)
            if found:
                return found[0]
            time.sleep(0.25)
        return None

    def screenshot(self, keep=None):
        """The root window as a Screen; keep names a PNG file to save it to as well."""
        return screenshot(self.display, *SCREEN, keep=keep)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
        kill_wineserver(self.prefix)
        for process in self.processes:
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.wait(10)


@contextlib.contextmanager
def session(prefix):
    # Whatever a case that was killed left running in the prefix goes first.
    kill_wineserver(prefix)
    with xvfb() as display:
        current = Session(prefix, display)
        try:
            yield current
        finally:
            current.close()


def windows_path(path):
    """A Unix path as Wine's Z: drive names it, the way Explorer passes it."""
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


@contextlib.contextmanager
def case_prefix(arguments):
    """A prefix of the pool held for the case, which arguments.prefix names
    from then on; whatever ran in it ends with the case."""
    with pooled_prefix(arguments.prefix) as prefix:
        arguments.prefix = str(prefix)
        try:
            yield
        finally:
            kill_wineserver(prefix)


def main(cases, options, make_case, without_wine=()):
    """A Wine script's main: the case named on the command line in a prefix
    of the pool (but for the cases without_wine names, which run nothing
    in it), or "prefix", which makes the pool's base for the cases."""
    def holding(arguments):
        return contextlib.nullcontext() if arguments.case in without_wine else case_prefix(arguments)

    return runner.run_case(cases, {"prefix": True, **options}, make_case, holding=holding,
                           other_cases={"prefix": lambda arguments: prepare_prefix(arguments.prefix)})
