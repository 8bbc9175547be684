"""A private X server and a private temporary directory for one end-to-end test.

XSession starts Xvfb on a free display (-displayfd), gives the player an
environment of its own (DISPLAY, XDG_RUNTIME_DIR and TMPDIR in a fresh
directory, so the player's private temporary directory is known), runs
programs in it and kills whatever it started when it closes, also when the
test fails.
"""

import contextlib
import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time



# The sanitizer builds of the player report what the X and D-Bus libraries
# keep until exit: the players of the end-to-end cases run with these
# suppressions (a copy where the player's user may not read the checkout).
LEAK_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e", "lsan.supp")


def leak_check_env(suppressions=LEAK_SUPPRESSIONS):
    return {"LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % os.path.abspath(suppressions)}


def _die_with_parent():
    """In the child before exec: SIGKILL when the test process goes away, so
    nothing outlives a test that was killed (a CTest time-out)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _start_time(pid):
    """When the process started, in clock ticks since boot (None if it is gone)."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            return int(f.read().rsplit(b")", 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None


def start_xvfb(width, height, xinerama=False):
    """Xvfb on a free display (it names the one it took through -displayfd),
    in a session of its own and killed with the test process; returns the
    server's process and its DISPLAY text."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp",
             "-noreset"] + (["+xinerama"] if xinerama else []),
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_die_with_parent)
    finally:
        os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:  # it ended
                break
            number += chunk
    finally:
        os.close(read_end)
    if not number.endswith(b"\n"):
        stop_xvfb(server)
        raise RuntimeError("Xvfb did not report its display")
    return server, ":" + number.decode().strip()


def stop_xvfb(server):
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def screenshot(display, width, height, keep=None):
    """The root window of the display as a Screen; keep names a file to save
    it to as well (its type by its ending)."""
    raw = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "rgb:-"],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=True).stdout
    if len(raw) != width * height * 3:
        raise RuntimeError("unexpected screenshot size %d" % len(raw))
    if keep is not None:
        subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "rgb:-", str(keep)], input=raw,
                       capture_output=True, timeout=60, check=False)
    return Screen(width, height, raw)


class XSession:
    """monitors: None for one screen-sized monitor, or a list of
    (x, y, width, height, primary) that Xinerama and RandR report."""

    def __init__(self, width=1024, height=768, extra_env=None, monitors=None):
        self.width = width
        self.height = height
        self.monitors = monitors
        self.root = tempfile.mkdtemp(prefix="slidesaver-e2e-")
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.processes = []
        self.closers = []
        self.server = None
        self.env = None
        self.extra_env = dict(extra_env or {})

    # --- life ---
    def __enter__(self):
        try:
            self._start_server()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start_server(self):
        self.server, display = start_xvfb(self.width, self.height, xinerama=bool(self.monitors))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
        env.update({
            "DISPLAY": display,
            "XDG_RUNTIME_DIR": self.runtime,
            "TMPDIR": self.runtime,
            "SDL_AUDIODRIVER": "dummy",
        })
        env.update(self.extra_env)
        self.env = env
        for i, (x, y, width, height, primary) in enumerate(self.monitors or []):
            # Xvfb has one output; each monitor is a part of it.
            self.run(["xrandr", "--setmonitor", ("*" if primary else "") + "M%d" % i,
                      "%d/270x%d/200+%d+%d" % (width, height, x, y), "screen" if i == 0 else "none"])

    def session_bus_daemons(self):
        """The D-Bus daemons started for this display (libdbus launches one
        where no session bus is set; it would outlive the server)."""
        display = ("DISPLAY=" + self.env["DISPLAY"]).encode()
        # Display numbers come again: a daemon is this display's only if it
        # started after this server.
        since = _start_time(self.server.pid)
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/comm" % pid, "rb") as f:
                    if f.read().strip() != b"dbus-daemon":
                        continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if display in f.read().split(b"\0") and _start_time(int(pid)) >= since:
                        found.append(int(pid))
            except (OSError, TypeError):
                continue
        return found

    def on_close(self, callback):
        """Runs callback first when the session closes (a connection of the
        test's own to the server, a daemon it started in it)."""
        self.closers.append(callback)

    def close(self):
        while self.closers:
            self.closers.pop()()
        for window in [w for w in _open_windows if self.env and w.display == self.env["DISPLAY"]]:
            window.close()
        # A bus daemon started for this display goes with it.
        for pid in self.session_bus_daemons() if self.env and self.server else []:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        for process in self.processes:
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
                process.wait()
        if self.server is not None:
            stop_xvfb(self.server)
        shutil.rmtree(self.root, ignore_errors=True)

    # --- programs ---
    def start(self, argv, env=None, cwd=None):
        """Starts a program in its own process group; it is killed at close.
        In env a value of None takes the variable out."""
        full_env = self._env_with(env)
        log = os.path.join(self.root, "process-%d.log" % len(self.processes))
        with open(log, "wb") as output:
            process = subprocess.Popen(argv, env=full_env, cwd=cwd, stdin=subprocess.DEVNULL,
                                       stdout=output, stderr=subprocess.STDOUT, start_new_session=True,
                                       preexec_fn=_die_with_parent)
        process.log = log
        self.processes.append(process)
        return process

    @staticmethod
    def output_of(process):
        """What the process has written to its stdout and stderr so far."""
        with open(process.log, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def _env_with(self, env):
        full_env = dict(self.env)
        full_env.update(env or {})
        return {k: v for k, v in full_env.items() if v is not None}

    def run(self, argv, timeout=30, check=True, env=None):
        full_env = self._env_with(env)
        return subprocess.run(argv, env=full_env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, check=check)

    def xdotool(self, *args, check=True):
        return self.run(["xdotool"] + [str(a) for a in args], check=check).stdout.decode()

    def unprivileged_home(self, uid=65534, name="home"):
        """A home (with its runtime directory) for a daemon that refuses to run
        as root, and how to start programs as its user: a prefix for argv and
        the environment to add. Without root, the current user serves."""
        home = os.path.join(self.root, name)
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, 0o700)
        prefix = []
        if os.geteuid() == 0:
            os.chmod(self.root, 0o711)
            for path in (home, runtime):
                os.chown(path, uid, uid)
            prefix = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"]
        return home, prefix, {"HOME": home, "XDG_RUNTIME_DIR": runtime, "TMPDIR": runtime}

    # --- the player's files ---
    @property
    def private_dir(self):
        """The player's private temporary directory in this session."""
        return os.path.join(self.runtime, "slidesaver")

    def private_files(self):
        """The media files in the private directory: the music there, the
        pictures in the players' folders of their own (host-XXXXXX/, each
        with the lock its player holds, which is no media file)."""
        found = []
        for top, folders, files in os.walk(self.private_dir):
            found += [n for n in files if not n.startswith("instance-") and n != ":lock"]
            if top == self.private_dir:
                folders[:] = [f for f in folders if f.startswith("host-")]
            else:
                folders[:] = []
        return sorted(found)

    # --- the screen ---
    def screenshot(self):
        """The root window as a Screen of RGB pixels."""
        return screenshot(self.env["DISPLAY"], self.width, self.height)

    def cursor_visible_pixels(self):
        return cursor_visible_pixels(self.env["DISPLAY"])

    def request_close(self, window_id):
        request_close(self.env["DISPLAY"], int(window_id, 16))

    def send_key_release(self, window_id):
        send_key_release(self.env["DISPLAY"], int(window_id, 16))

    def save_screenshot(self, path):
        self.run(["import", "-window", "root", path], timeout=60)

    def top_level_windows(self):
        """(id, name, x, y, width, height) of every mapped child of the root."""
        out = self.run(["xwininfo", "-root", "-children"], env={"LC_ALL": "C.UTF-8"}).stdout.decode("utf-8", "replace")
        windows = []
        for line in out.splitlines():
            line = line.strip()
            if not line.startswith("0x"):
                continue
            wid = line.split()[0]
            info = self.run(["xwininfo", "-id", wid], env={"LC_ALL": "C.UTF-8"}, check=False).stdout.decode("utf-8", "replace")
            if "Map State: IsViewable" not in info:
                continue
            fields = {}
            for row in info.splitlines():
                if ":" in row:
                    key, _, value = row.strip().partition(":")
                    fields[key.strip()] = value.strip()
            name = ""
            rest = line[len(wid):].strip()
            if rest.startswith('"') and '": (' in rest:
                name = rest[1:rest.index('": (')]
            windows.append((wid, name, int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                            int(fields["Width"]), int(fields["Height"])))
        return windows


class _VisualInfo(ctypes.Structure):
    _fields_ = [("visual", ctypes.c_void_p), ("visualid", ctypes.c_ulong), ("screen", ctypes.c_int),
                ("depth", ctypes.c_int), ("c_class", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("colormap_size", ctypes.c_int),
                ("bits_per_rgb", ctypes.c_int)]


class _SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


# The test's own windows that are open, closed by their session before its
# server goes (a connection to a server gone ends the test process).
_open_windows = []


class PlainWindow:
    """A mapped top-level window of the test's own, on a connection the
    object holds (the window lives as long as it). kind: None for a grey
    TrueColor window, "input-only" for an InputOnly one, "direct-colour"
    for a 24-bit DirectColor one."""

    def __init__(self, display, x, y, width, height, kind=None):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = x11.XOpenDisplay(display.encode())
        self.display = display
        _open_windows.append(self)
        if not self.connection:
            raise RuntimeError("cannot open display " + display)
        root = x11.XDefaultRootWindow(self.connection)
        if kind is None:
            # A grey background, so that what the player paints shows.
            self.id = x11.XCreateSimpleWindow(self.connection, root, x, y, width, height, 0, 0, 0x808080)
        else:
            x11.XCreateWindow.restype = ctypes.c_ulong
            x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                                          ctypes.c_ulong, ctypes.POINTER(_SetWindowAttributes)]
            attributes = _SetWindowAttributes()
            if kind == "input-only":
                InputOnly = 2
                self.id = x11.XCreateWindow(self.connection, root, x, y, width, height, 0, 0, InputOnly, None, 0,
                                            ctypes.byref(attributes))
            elif kind == "direct-colour":
                DirectColor, InputOutput, CWBorderPixel, CWColormap = 5, 1, 1 << 3, 1 << 13
                x11.XMatchVisualInfo.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                 ctypes.POINTER(_VisualInfo)]
                x11.XCreateColormap.restype = ctypes.c_ulong
                x11.XCreateColormap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int]
                info = _VisualInfo()
                if not x11.XMatchVisualInfo(self.connection, 0, 24, DirectColor, ctypes.byref(info)):
                    raise RuntimeError("no 24-bit DirectColor visual on " + display)
                attributes.colormap = x11.XCreateColormap(self.connection, root, info.visual, 0)
                self.id = x11.XCreateWindow(self.connection, root, x, y, width, height, 0, 24, InputOutput,
                                            info.visual, CWBorderPixel | CWColormap, ctypes.byref(attributes))
            else:
                raise ValueError(kind)
        x11.XMapWindow(self.connection, self.id)
        x11.XSync(self.connection, 0)

    def clear(self):
        """Paints the window in its background again (what a player drew goes)."""
        self.x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XClearWindow(self.connection, self.id)
        self.x11.XSync(self.connection, 0)

    def resize(self, width, height):
        self.x11.XResizeWindow(self.connection, self.id, width, height)
        self.x11.XSync(self.connection, 0)

    def destroy(self):
        if self.id:
            self.x11.XDestroyWindow(self.connection, self.id)
            self.x11.XSync(self.connection, 0)
            self.id = 0

    def close(self):
        if self in _open_windows:
            _open_windows.remove(self)
        if self.connection:
            self.x11.XCloseDisplay(self.connection)
            self.connection = None


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_visible_pixels(display):
    """How many pixels of the pointer's current cursor image are not fully
    transparent (XFixesGetCursorImage); 0 when the cursor is hidden."""
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open display " + display)
    try:
        pointer = xfixes.XFixesGetCursorImage(connection)
        if not pointer:
            raise RuntimeError("no cursor image")
        image = pointer.contents
        visible = sum(1 for i in range(image.width * image.height) if (image.pixels[i] >> 24) & 0xFF)
        x11.XFree(pointer)
        return visible
    finally:
        x11.XCloseDisplay(connection)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


@contextlib.contextmanager
def _sending_connection(display):
    """libX11 and a connection of its own to the display for sending an
    event; flushed and closed when done."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open display " + display)
    try:
        yield x11, connection
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


def request_close(display, window):
    """Asks a window to close the way a window manager does: a WM_PROTOCOLS
    client message carrying WM_DELETE_WINDOW."""
    with _sending_connection(display) as (x11, connection):
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        event = _ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")


class _KeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int), ("pad", ctypes.c_long * 12)]


def send_key_release(display, window, keysym=0x20):
    """Sends the window the release of a key that was never pressed (space
    by default), as Xwayland delivers some first keys. The server drops such
    a release from a device (xdotool's keyup), so it is sent as an event."""
    with _sending_connection(display) as (x11, connection):
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        event = _KeyEvent()
        event.type = 3  # KeyRelease
        event.window = window
        event.root = x11.XDefaultRootWindow(connection)
        event.keycode = x11.XKeysymToKeycode(connection, keysym)
        event.same_screen = 1
        if not x11.XSendEvent(connection, window, 1, 1 << 1, ctypes.byref(event)):  # KeyReleaseMask
            raise RuntimeError("XSendEvent failed")


class Screen:
    def __init__(self, width, height, raw):
        self.width = width
        self.height = height
        self.raw = raw

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.raw[i:i + 3])

    def count(self, colour, left, top, width, height):
        """How many pixels of that colour lie in the rectangle."""
        n = 0
        target = bytes(colour)
        for y in range(max(0, top), min(self.height, top + height)):
            row = self.raw[(y * self.width + max(0, left)) * 3:(y * self.width + min(self.width, left + width)) * 3]
            n += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == target)
        return n

    def region_colours(self, left, top, width, height):
        """The set of colours inside the rectangle."""
        colours = set()
        for y in range(top, top + height):
            row = self.raw[(y * self.width + left) * 3:(y * self.width + left + width) * 3]
            colours.update(struct.iter_unpack("3B", row))
        return colours


# The folder of the player's private directory where a show's progress is
# kept from run to run: no media, and it stays.
KEPT = "kept"


def listing(directory):
    """The names in a private directory, the kept progress aside."""
    return sorted(n for n in os.listdir(directory) if n != KEPT)
