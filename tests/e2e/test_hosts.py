"""End-to-end tests of the Linux player in the windows that screen saver
hosts give it (xscreensaver, MATE, xsecurelock, a settings' preview pane),
and of its own window on several monitors.

Each case starts its own Xvfb (with Xinerama and RandR monitors where it
needs several), runs the real host daemon on it and looks at screenshots,
at the player processes and at their private directories.

    python3 test_hosts.py --player PLAYER --tool TOOL [unittest arguments]
"""

import os
import re
import shutil
import signal
import subprocess
import time

import test_player  # noqa: E402
from test_player import BLACK, END_WITHIN, GREEN, RED, PlayerCase  # noqa: E402
from e2e import runner  # noqa: E402
from e2e.checks import PATIENCE, wait_until  # noqa: E402
from e2e.xsession import KEPT, LEAK_SUPPRESSIONS, PlainWindow, XSession, leak_check_env, listing  # noqa: E402

TWO_MONITORS = [(0, 0, 1024, 768, False), (1024, 0, 1024, 768, False)]
CANVAS = (320, 240)
GREY = (128, 128, 128)  # the background of the test's own windows
FOLDER_LOCK = ":lock"  # in each player's media folder, held open while it runs


def player_pids(show):
    """The processes running this show file."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode("utf-8", "replace")
            with open("/proc/%s/stat" % entry) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if argv0 == show and state != "Z":
            pids.append(int(entry))
    return sorted(pids)


def holds_file(pid, path):
    """Whether the process has the file open."""
    try:
        return any(os.readlink("/proc/%d/fd/%s" % (pid, fd)) == path for fd in os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return False


def sound_output(runtime):
    """The environment in which SDL plays into a file (the disk audio
    driver): the player that plays the music holds that file open."""
    path = os.path.join(runtime, "audio.raw")
    return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": path}, path


def canvas_place(area, canvas=CANVAS):
    """Where the canvas lies when centred in area (x, y, width, height):
    each half truncated on its own, as the show lays it out."""
    x, y, width, height = area[:4]
    return x + width // 2 - canvas[0] // 2, y + height // 2 - canvas[1] // 2


class HostCase(PlayerCase):
    def show(self, time_ms=700, music=True):
        """A red and a green slide on a 320 by 240 canvas, readable by the
        daemon's user."""
        show = test_player.two_slide_show(self.folder, time_ms=time_ms, music=music)
        os.chmod(self.folder.dir, 0o755)
        os.chmod(show, 0o755)
        return show

    def assert_canvas(self, shot, left, top, colour, outside=BLACK, canvas=CANVAS):
        """The canvas's corners are in its colour; the pixels just outside
        them are the colour around it."""
        w, h = canvas
        wrong = []
        for x, y in ((left, top), (left + w - 1, top), (left, top + h - 1), (left + w - 1, top + h - 1)):
            if shot.at(x, y) != colour:
                wrong.append(((x, y), shot.at(x, y), colour))
        for x, y in ((left - 1, top), (left + w, top + h - 1), (left, top - 1), (left + w - 1, top + h)):
            if 0 <= x < shot.width and 0 <= y < shot.height and shot.at(x, y) != outside:
                wrong.append(((x, y), shot.at(x, y), outside))
        self.assertEqual(wrong, [], "canvas at (%d, %d): (point, seen, expected)" % (left, top))

    def wait_for_canvas(self, x, place, colour=RED):
        """Waits until the centre of the canvas at place shows the colour;
        returns that screenshot. Players on several monitors keep their own
        time (the first screen's opens the music before its first slide), so
        each canvas is waited for on its own, not all in one screenshot."""
        return self.wait_for_colour(x, (place[0] + CANVAS[0] // 2, place[1] + CANVAS[1] // 2), colour)

    def assert_both_slides_drawn(self, x, place, within=PATIENCE):
        """The canvas at place shows red and green in turn: a player draws there now."""
        point = (place[0] + CANVAS[0] // 2, place[1] + CANVAS[1] // 2)
        seen = set()
        wait_until(lambda: seen.add(x.screenshot().at(*point)) or {RED, GREEN} <= seen, within, interval=0.05)
        self.assertLessEqual({RED, GREEN}, seen, "no player draws at %s" % (place,))

    @staticmethod
    def media_left(private_dir):
        """Every file left under the private directory (its locks aside)."""
        found = []
        for top, folders, files in os.walk(private_dir):
            if top == private_dir:
                folders[:] = [f for f in folders if f != KEPT]
            found += [os.path.relpath(os.path.join(top, f), private_dir) for f in files
                      if not f.startswith("instance-") and f != FOLDER_LOCK]
        return sorted(found)

    @staticmethod
    def folder_of(pid, private_dir):
        """The media folder that the player holds (it keeps its lock file open)."""
        held = [n for n in os.listdir(private_dir) if holds_file(pid, os.path.join(private_dir, n, FOLDER_LOCK))]
        return held[0] if len(held) == 1 else None


class XScreenSaver:
    """The xscreensaver daemon in a session, as an unprivileged user (it
    refuses to run programs as root), set to run one show."""

    def __init__(self, x, show, command_line):
        self.x = x
        self.show = show
        home, self.prefix, self.env = x.unprivileged_home()
        sound, self.sound_file = sound_output(self.env["XDG_RUNTIME_DIR"])
        self.env.update(sound)
        with open(os.path.join(home, ".xscreensaver"), "w") as f:
            f.write("mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                    "timeout: 1:00:00\ncycle: 1:00:00\ndpmsEnabled: False\n"
                    "programs: \"Show\" %s \\n\n" % command_line)
        # The daemon's user may not reach the checkout: the players get their
        # leak suppressions from a copy in its home.
        suppressions = os.path.join(home, "lsan.supp")
        shutil.copyfile(LEAK_SUPPRESSIONS, suppressions)
        self.env.update(leak_check_env(suppressions))
        if self.prefix:
            for name in (".xscreensaver", "lsan.supp"):
                os.chown(os.path.join(home, name), 65534, 65534)
        self.private_dir = os.path.join(self.env["XDG_RUNTIME_DIR"], "slidesaver")
        self.daemon = x.start(self.prefix + ["xscreensaver", "-no-splash", "-verbose"], env=self.env)
        ready = wait_until(lambda: self.command("-time", check=False).returncode == 0, PATIENCE, interval=0.2)
        if not ready:
            raise RuntimeError("xscreensaver did not start:\n" + XSession.output_of(self.daemon))

    def command(self, *args, check=True):
        return self.x.run(self.prefix + ["xscreensaver-command"] + list(args), env=self.env, check=check)

    def log(self):
        return XSession.output_of(self.daemon)

    def launches(self):
        return self.log().count('forked "%s' % self.show)

    def player_of_screen(self, screen):
        """The pid the daemon last started on that screen (its log: 'N: forked "..." in pid P')."""
        found = re.findall(r'%d: forked "%s[^"]*" in pid (\d+)' % (screen, re.escape(self.show)), self.log())
        return int(found[-1]) if found else None

    def close(self):
        if self.daemon.poll() is None:
            self.command("-exit", check=False)
            try:
                self.daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass


class XScreenSaverHost(HostCase):
    """xscreensaver runs the show in its windows: one player per monitor,
    each canvas centred on its monitor, none of the player's own windows,
    the music from the first screen's player only; a cycle starts a new
    player that shows at once; a key ends them all, the pictures removed."""

    def daemon(self, x, show, command_line=None):
        daemon = XScreenSaver(x, show, command_line or show + " -root")
        x.on_close(daemon.close)
        return daemon

    def test_monitor_layouts(self):
        for name, size, monitors, command_line in (
                ("one monitor", (1024, 768), None, "%s -root"),
                ("two monitors", (2048, 768), TWO_MONITORS, "%s /S")):
            with self.subTest(name):
                x = self.session(*size, monitors=monitors)
                show = self.show()
                daemon = self.daemon(x, show, command_line % show)
                daemon.command("-activate")
                areas = monitors or [(0, 0) + size]
                places = [canvas_place(area) for area in areas]
                for place in places:
                    self.assert_canvas(self.wait_for_canvas(x, place), *place, RED)
                self.assertEqual(len(player_pids(show)), len(areas))
                windows = x.top_level_windows()
                self.assertEqual([w for w in windows if w[1] != "XScreenSaver"], [], windows)
                # Left alone for a while: nobody ended, nothing was restarted.
                time.sleep(3)
                self.assertEqual(daemon.launches(), len(areas), daemon.log())
                self.assertEqual(len(player_pids(show)), len(areas))
                pids = [daemon.player_of_screen(screen) for screen in range(len(areas))]
                self.assertNotIn(None, pids, "a screen's player is not in the daemon's log: " + daemon.log())
                playing = [screen for screen, pid in enumerate(pids) if holds_file(pid, daemon.sound_file)]
                self.assertEqual(playing, [0], "the screens whose players play the music")
                folders = os.listdir(daemon.private_dir)
                self.assertEqual(len([f for f in folders if f.startswith("host-")]), len(areas), folders)
                # A key deactivates: every player ends at once and takes its files along.
                x.xdotool("key", "space")
                gone = wait_until(lambda: not player_pids(show), END_WITHIN, interval=0.05)
                self.assertTrue(gone, "players still running after the key")
                self.assertEqual(self.media_left(daemon.private_dir), [])

    def test_cycle_starts_a_new_player_that_shows(self):
        x = self.session()
        show = self.show()
        daemon = self.daemon(x, show)
        daemon.command("-activate")
        place = canvas_place((0, 0, x.width, x.height))
        self.wait_for_canvas(x, place)
        for cycle in range(3):
            with self.subTest(cycle=cycle):
                old = player_pids(show)
                daemon.command("-cycle")
                fresh = wait_until(lambda: (lambda now: now and not set(now) & set(old))(player_pids(show)),
                                   PATIENCE, interval=0.05)
                self.assertTrue(fresh, "no new player after the cycle (before: %s, now: %s)"
                                % (old, player_pids(show)))
                self.assert_both_slides_drawn(x, place)
        x.xdotool("key", "space")
        self.assertTrue(wait_until(lambda: not player_pids(show), END_WITHIN, interval=0.05))
        self.assertEqual(self.media_left(daemon.private_dir), [])


class WindowIdHost(HostCase):
    """--window-id: the show in a 320 by 240 window the test made (a settings'
    preview pane): the canvas centred in it, black around it, nothing mapped,
    the cursor not hidden, no music; a resize lays it out again, the window's
    destruction ends the show the normal way."""

    def test_window_id(self):
        x = self.session()
        backdrop = PlainWindow(x.env["DISPLAY"], 0, 0, 700, 500)  # grey, to show what is drawn outside
        self.addCleanup(backdrop.close)
        pane = PlainWindow(x.env["DISPLAY"], 100, 50, 320, 240)
        self.addCleanup(pane.close)
        canvas = (200, 100)
        with open(os.path.join(self.folder.dir, "tune.mid"), "wb") as f:
            f.write(test_player.TUNE)
        show = self.folder.pack("Pane", {
            "canvas": {"width": canvas[0], "height": canvas[1]}, "background": "#0000ff", "music": "tune.mid",
            "slides": [{"picture": self.folder.picture("red.png", canvas[0], canvas[1], "#ff0000"), "time": 60000,
                        "offset": [0, 0], "transition": "cut"}],
        })
        sound, sound_file = sound_output(x.runtime)
        process = x.start([show, "/S", "--window-id", "0x%x" % pane.id], env=sound)
        place = canvas_place((100, 50, 320, 240), canvas)
        shot = self.wait_for_colour(x, (place[0] + 1, place[1] + 1), RED)
        self.assert_canvas(shot, *place, RED, canvas=canvas)
        self.assertEqual(shot.at(100, 50), BLACK)
        self.assertEqual(shot.at(100 + 319, 50 + 239), BLACK)
        self.assertEqual(shot.at(99, 49), GREY, "drawn outside the window")
        self.assertEqual(shot.at(100 + 320, 50 + 240), GREY, "drawn outside the window")
        self.assertEqual(sorted(w[0] for w in x.top_level_windows()), sorted("0x%x" % w.id for w in (backdrop, pane)))
        self.assertGreater(x.cursor_visible_pixels(), 0, "the cursor was hidden")
        self.assertEqual(len(self.media_left(x.private_dir)), 2)
        self.assertFalse(holds_file(process.pid, sound_file), "a preview plays the music")

        pane.resize(480, 300)
        place = canvas_place((100, 50, 480, 300), canvas)
        shot = self.wait_for_colour(x, (place[0], place[1]), RED)
        self.assert_canvas(shot, *place, RED, canvas=canvas)
        self.assertEqual(shot.at(100 + 479, 50), BLACK)
        self.assertEqual(shot.at(100 + 480, 50), GREY)

        pane.destroy()
        self.assert_ends(process, END_WITHIN, "after the window was destroyed")
        self.assertEqual(self.media_left(x.private_dir), [])


    def pane_show(self, name, canvas):
        """A show of one red slide that fills its canvas, for a minute."""
        return self.folder.pack(name, {
            "canvas": {"width": canvas[0], "height": canvas[1]}, "background": "#0000ff",
            "slides": [{"picture": self.folder.picture(name + ".png", canvas[0], canvas[1], "#ff0000"),
                        "time": 60000, "offset": [0, 0], "transition": "cut"}],
        })

    def test_odd_and_even_sizes_centre_each_half_truncated(self):
        """An odd canvas in an even window lies a pixel nearer the top left
        than halfway, an even one in an odd window a pixel nearer the bottom
        right: each half of the centring is truncated on its own."""
        x = self.session()
        for area, canvas in (((100, 50, 320, 240), (201, 101)), ((500, 60, 321, 241), (200, 100))):
            with self.subTest(window=area[2:], canvas=canvas):
                pane = PlainWindow(x.env["DISPLAY"], *area)
                self.addCleanup(pane.close)
                show = self.pane_show("Odd%dx%d" % canvas, canvas)
                process = x.start([show, "/S", "--window-id", "0x%x" % pane.id])
                place = canvas_place(area, canvas)
                shot = self.wait_for_colour(x, (place[0] + canvas[0] - 1, place[1] + canvas[1] - 1), RED)
                self.assert_canvas(shot, *place, RED, canvas=canvas)
                pane.destroy()
                self.assert_ends(process, END_WITHIN, "after the window was destroyed")

    def test_a_window_resized_on_one_side_lays_the_canvas_out_again(self):
        """xdotool makes the window only taller, then only wider: each time
        the canvas moves to the middle of the new size and the strip the
        window gained is painted black (the window's own grey would show
        through otherwise)."""
        x = self.session()
        backdrop = PlainWindow(x.env["DISPLAY"], 0, 0, 700, 500)  # grey, to show what is drawn outside
        self.addCleanup(backdrop.close)
        area = [100, 50, 320, 240]
        pane = PlainWindow(x.env["DISPLAY"], *area)
        self.addCleanup(pane.close)
        canvas = (201, 101)
        process = x.start([self.pane_show("Resized", canvas), "/S", "--window-id", "0x%x" % pane.id])
        place = canvas_place(area, canvas)
        self.wait_for_colour(x, (place[0] + canvas[0] - 1, place[1] + canvas[1] - 1), RED)
        for side, size, strip in (("taller", (320, 301), lambda a: (a[0], a[1] + 240, 320, 61)),
                                  ("wider", (481, 301), lambda a: (a[0] + 320, a[1], 161, 301))):
            with self.subTest(side):
                x.xdotool("windowsize", "0x%x" % pane.id, *size)
                area[2:] = size
                place = canvas_place(area, canvas)

                def laid_out_again():
                    shot = x.screenshot()
                    corners = (place[0], place[1]), (place[0] + canvas[0] - 1, place[1] + canvas[1] - 1)
                    moved = all(shot.at(*c) == RED for c in corners) and shot.at(place[0] - 1, place[1]) == BLACK
                    return shot if moved and shot.at(place[0], place[1] - 1) == BLACK else None
                shot = wait_until(laid_out_again, PATIENCE, interval=0.1)
                self.assertIsNotNone(shot, "the canvas was not moved to %s" % (place,))
                self.assert_canvas(shot, *place, RED, canvas=canvas)
                left, top, width, height = strip(area)
                # The canvas, placed right, may reach into the strip: the rest is black.
                self.assertEqual(shot.count(BLACK, left, top, width, height) + shot.count(RED, left, top, width, height),
                                 width * height, "the strip the window gained is not painted")
                self.assertEqual(shot.at(area[0] + area[2], area[1]), GREY, "drawn outside the window")
        pane.destroy()
        self.assert_ends(process, END_WITHIN, "after the window was destroyed")

    def test_a_window_it_cannot_use_is_said_on_stderr(self):
        """A window id naming no window, an InputOnly window or one without a
        TrueColor visual: one line on stderr (which the hosts log) says why,
        and the player ends, its media removed."""
        x = self.session()
        show = self.show(time_ms=60000)
        # A destroyed window whose connection stays open: no other client is
        # given its id again.
        gone = PlainWindow(x.env["DISPLAY"], 0, 0, 100, 100)
        self.addCleanup(gone.close)
        missing = gone.id
        gone.destroy()
        windows = {}
        for kind in ("input-only", "direct-colour"):
            windows[kind] = PlainWindow(x.env["DISPLAY"], 10, 10, 320, 240, kind=kind)
            self.addCleanup(windows[kind].close)
        for name, window, reason in (("no such window", missing, "does not exist"),
                                     ("InputOnly", windows["input-only"].id, "InputOnly"),
                                     ("DirectColor", windows["direct-colour"].id, "no TrueColor visual")):
            for argv in (["--window-id", "0x%x" % window], ["-root"]):
                with self.subTest(name, argv=argv[0]):
                    process = x.start([show] + argv, env={"XSCREENSAVER_WINDOW": "0x%x" % window})
                    self.assert_ends(process, PATIENCE, name)
                    lines = XSession.output_of(process).splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertRegex(lines[0], r"^slidesaver: .*0x%x.*%s" % (window, re.escape(reason)))
                    self.assertEqual(self.media_left(x.private_dir), [])

    def test_slide_in_frames_in_the_window(self):
        """Each frame puts only the part of the canvas it changed, at that
        part's place in the window: a slide-in from the right shows a band
        that grows from the canvas's right edge, and nothing of it elsewhere."""
        x = self.session()
        canvas = (800, 120)
        show = self.folder.pack("Band", {
            "canvas": {"width": canvas[0], "height": canvas[1]}, "background": "#000000",
            "slides": [
                {"picture": self.folder.picture("bred.png", canvas[0], canvas[1], "#ff0000"), "time": 1000,
                 "offset": [0, 0], "transition": "slide-from-right"},
                {"picture": self.folder.picture("bgreen.png", canvas[0], canvas[1], "#00ff00"), "time": 60000,
                 "offset": [0, 0], "transition": "cut"},
            ],
        })
        # A loaded machine may take a screenshot as long as the whole slide-in
        # (a second): a run in which no frame between the slides was caught
        # is run again, every frame caught checked as it is.
        bands = wait_until(lambda: self.bands_in_a_window(x, show, canvas), PATIENCE, interval=0)
        self.assertGreater(len(bands), 0, "no frame between the two slides was seen")

    def bands_in_a_window(self, x, show, canvas):
        """Runs the show in a window of its own through its slide-in,
        checking each frame caught; the widths of the band in them."""
        pane = PlainWindow(x.env["DISPLAY"], 40, 60, 900, 300)
        self.addCleanup(pane.close)
        process = x.start([show, "/S", "--window-id", "0x%x" % pane.id])
        left, top = canvas_place((40, 60, 900, 300), canvas)
        row = top + canvas[1] // 2
        self.wait_for_colour(x, (left, row), RED)
        bands = []
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            shot = x.screenshot()
            green = shot.count(GREEN, left, row, canvas[0], 1)
            if green == canvas[0]:
                break
            if green > 0:
                self.assertEqual(green + shot.count(RED, left, row, canvas[0], 1), canvas[0])
                self.assertEqual(shot.count(GREEN, left + canvas[0] - green, top, green, canvas[1]),
                                 green * canvas[1], "the band is not whole at the right edge")
                bands.append(green)
        self.assert_canvas(shot, left, top, GREEN, canvas=canvas)
        self.assertEqual(bands, sorted(bands), "the band shrank")
        pane.destroy()
        self.assert_ends(process, END_WITHIN, "after the window was destroyed")
        return bands


class HostSignals(HostCase):
    """In a host's window SIGUSR1 (xsecurelock's reset), SIGTERM, SIGINT and
    SIGHUP end the show the normal way: the pictures and the music removed."""

    def test_signals(self):
        for sig in (signal.SIGUSR1, signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                x = self.session()
                pane = PlainWindow(x.env["DISPLAY"], 0, 0, 1024, 768)
                x.on_close(pane.close)
                # A long slide: the signal, not a deadline, wakes the player.
                process = x.start([self.show(time_ms=60000), "-root"], env={"XSCREENSAVER_WINDOW": str(pane.id)})
                self.wait_for_colour(x, canvas_place((0, 0, 1024, 768)), RED)
                self.assertEqual(sorted(os.path.basename(f) for f in self.media_left(x.private_dir)),
                                 ["green.png", "red.png", "tune.mid"])
                process.send_signal(sig)
                self.assert_ends(process, END_WITHIN, "after %s" % sig.name)
                self.assertEqual(self.media_left(x.private_dir), [])

    def test_a_storm_of_stop_signals_through_the_exit(self):
        """A host that keeps sending SIGTERM until the player is gone: the
        signals that come while the player ends keep it from nothing, and
        its media folder goes all the same, with the lasting private
        directory (host-...) and with a fresh one in the temporary folder."""
        x = self.session()
        show = self.show(time_ms=60000)
        shared = os.path.join(x.root, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        no_lasting = {"XDG_RUNTIME_DIR": "", "XDG_CACHE_HOME": "", "HOME": os.path.join(x.root, "no-home"),
                      "TMPDIR": shared}
        for name, env, folder in (("lasting", {}, x.private_dir), ("fresh", no_lasting, shared)):
            for run in range(6):
                with self.subTest(name, run=run):
                    # A window of its own for each player: the red seen is its own.
                    pane = PlainWindow(x.env["DISPLAY"], 0, 0, 1024, 768)
                    self.addCleanup(pane.close)
                    process = x.start([show, "-root"], env=dict(env, XSCREENSAVER_WINDOW=str(pane.id)))
                    self.wait_for_colour(x, canvas_place((0, 0, 1024, 768)), RED)
                    self.assertNotEqual(self.media_left(folder), [])
                    deadline = time.monotonic() + PATIENCE
                    while process.poll() is None and time.monotonic() < deadline:
                        process.send_signal(signal.SIGTERM)
                    self.assertIsNotNone(process.poll(), "still running in the storm")
                    # Ended by the show or by a signal after it: either way
                    # nothing of its media is left.
                    left = sorted(n for n in listing(folder) if not n.startswith("instance-"))
                    self.assertEqual(left, [], XSession.output_of(process)[-2000:])
                    pane.destroy()


class HostFolders(HostCase):
    """Players in other PID namespaces (a container, unshare --pid) share the
    private directory: each has a folder of its own, and none sweeps a live
    one's, whatever its pid looks like from there."""

    def namespaced(self):
        """The prefix that runs a program in a PID namespace of its own (its
        pid there is 1), as this user may."""
        prefix = ["unshare", "--pid", "--fork"] + ([] if os.geteuid() == 0 else ["--user", "--map-root-user"])
        probe = subprocess.run(prefix + ["true"], capture_output=True, stdin=subprocess.DEVNULL, timeout=30)
        if probe.returncode != 0:
            self.skipTest("no PID namespace to be had: " + probe.stderr.decode(errors="replace").strip())
        return prefix

    def test_players_in_other_pid_namespaces_keep_their_media(self):
        unshare = self.namespaced()
        x = self.session()
        show = self.show(time_ms=60000)
        panes = [PlainWindow(x.env["DISPLAY"], 340 * i, 0, 320, 240) for i in range(3)]
        for pane in panes:
            self.addCleanup(pane.close)
        for i, pane in enumerate(panes):
            x.start(([] if i == 0 else unshare) + [show, "--window-id", "0x%x" % pane.id])
            self.wait_for_canvas(x, canvas_place((340 * i, 0, 320, 240)))
        pids = player_pids(show)
        self.assertEqual(len(pids), 3)
        media = self.media_left(x.private_dir)
        folders = sorted({path.split("/")[0] for path in media})
        self.assertEqual(media, sorted("%s/%s" % (folder, name) for folder in folders
                                       for name in ("green.png", "red.png", "tune.mid")))
        self.assertEqual(len(folders), 3, media)
        # One of the namespaced players ends: its folder goes, the others stay.
        ending = max(pids)
        folder = self.folder_of(ending, x.private_dir)
        self.assertIn(folder, folders)
        os.kill(ending, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: ending not in player_pids(show), END_WITHIN, interval=0.05))
        self.assertEqual(self.media_left(x.private_dir), [m for m in media if not m.startswith(folder + "/")])
        for pid in player_pids(show):
            os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not player_pids(show), END_WITHIN, interval=0.05))
        self.assertEqual(listing(x.private_dir), [])


class MateHost(HostCase):
    """mate-screensaver runs the show (a theme whose program is linked into
    MATE's own folder, which needs root): the canvas in MATE's window, the
    player left running (MATE restarts a player whose window it finds
    obscured), and deactivation ends it with its files."""

    HACK_DIR = "/usr/lib/mate-screensaver/mate-screensaver"

    def test_show_in_mate_window(self):
        if not os.access(self.HACK_DIR, os.W_OK):
            self.skipTest("MATE runs only programs in %s, which is not writable here" % self.HACK_DIR)
        x = self.session()
        show = self.show()
        link = os.path.join(self.HACK_DIR, "slidesaver-e2e-%d" % os.getpid())
        os.symlink(show, link)
        self.addCleanup(os.remove, link)
        share = os.path.join(x.root, "share")
        os.makedirs(os.path.join(share, "applications", "screensavers"))
        with open(os.path.join(share, "applications", "screensavers", "slidesaver-e2e.desktop"), "w") as f:
            f.write("[Desktop Entry]\nName=Show\nExec=%s -root\nTryExec=%s\nType=Application\n"
                    "Categories=Screensaver;\nOnlyShowIn=MATE;\n" % (link, link))
        bus = "unix:path=" + os.path.join(x.root, "bus")
        env = {"XDG_DATA_HOME": share, "XDG_CONFIG_HOME": os.path.join(x.root, "config"),
               "GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "MATE", "NO_AT_BRIDGE": "1", "DBUS_SESSION_BUS_ADDRESS": bus}
        x.start(["dbus-daemon", "--session", "--nofork", "--address=" + bus], env=env)
        for key, value in (("mode", "single"), ("themes", "['screensavers-slidesaver-e2e']"),
                           ("lock-enabled", "false")):
            self.assertTrue(wait_until(lambda: x.run(["gsettings", "set", "org.mate.screensaver", key, value],
                                                     env=env, check=False).returncode == 0, PATIENCE))
        daemon = x.start(["mate-screensaver", "--no-daemon", "--debug"], env=env)
        self.assertTrue(wait_until(lambda: x.run(["mate-screensaver-command", "--query"], env=env,
                                                 check=False).returncode == 0, PATIENCE, interval=0.2))
        x.run(["mate-screensaver-command", "--activate"], env=env)
        place = canvas_place((0, 0, x.width, x.height))
        shot = self.wait_for_canvas(x, place)
        self.assert_canvas(shot, *place, RED)
        time.sleep(4)
        self.assertEqual(len(player_pids(link)), 1)
        self.assertEqual(XSession.output_of(daemon).count("Starting job"), 1, "MATE restarted the player")
        self.assert_both_slides_drawn(x, place)
        self.assertEqual([w for w in x.top_level_windows() if w[1] == "slidesaver"], [])
        x.run(["mate-screensaver-command", "--deactivate"], env=env)
        self.assertTrue(wait_until(lambda: not player_pids(link), END_WITHIN, interval=0.05))
        self.assertEqual(self.media_left(x.private_dir), [])


class XSecureLockHost(HostCase):
    """xsecurelock runs the show as its saver (-root, the window in decimal):
    the canvas in its window; its reset signal SIGUSR1 ends the player the
    normal way, files removed, and the new player it starts shows."""

    def test_show_in_xsecurelock_window(self):
        x = self.session()
        show = self.show()
        x.start(["xsecurelock"], env={"XSECURELOCK_SAVER": show})
        place = canvas_place((0, 0, x.width, x.height))
        shot = self.wait_for_canvas(x, place)
        self.assert_canvas(shot, *place, RED)
        pids = player_pids(show)
        self.assertEqual(len(pids), 1)
        folder = self.folder_of(pids[0], x.private_dir)
        self.assertEqual(listing(x.private_dir), [folder])
        self.assertTrue(folder and folder.startswith("host-"), folder)
        os.kill(pids[0], signal.SIGUSR1)
        self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d/cmdline" % pids[0])
                                   or pids[0] not in player_pids(show), END_WITHIN, interval=0.05))
        self.assertFalse(os.path.exists(os.path.join(x.private_dir, folder)))
        restarted = wait_until(lambda: player_pids(show), PATIENCE, interval=0.1)
        self.assertTrue(restarted, "xsecurelock started no new player")
        self.assert_both_slides_drawn(x, place)


# Six slides of their own colours, for telling which one is on show.
SIX = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]
# Players started this far apart or more are not started together.
TOGETHER_S = 5.0


class ShowProgress(HostCase):
    """A show in a host's window begins where its last run on this machine
    left off: at the slide after the last one on the screen. Players started
    together begin at the same slide; an edited show begins at slide 0, and
    so does one whose kept record is damaged, another show's, beyond the
    show or a planted link."""

    PANE = (40, 30, 240, 180)

    def six_slide_show(self, time_ms=4000, name="Six"):
        return self.folder.pack(name, {
            "canvas": {"width": 160, "height": 120}, "background": "#000000",
            "slides": [{"picture": self.folder.picture("s%d.png" % i, 160, 120, "#%02x%02x%02x" % c),
                        "time": time_ms, "offset": [0, 0], "transition": "cut"} for i, c in enumerate(SIX)],
        })

    def pane(self, x, left=None):
        left = self.PANE[0] if left is None else left
        pane = PlainWindow(x.env["DISPLAY"], left, self.PANE[1], self.PANE[2], self.PANE[3])
        self.addCleanup(pane.close)
        pane.point = (left + self.PANE[2] // 2, self.PANE[1] + self.PANE[3] // 2)
        return pane

    @staticmethod
    def slide_at(x, point):
        colour = x.screenshot().at(*point)
        return SIX.index(colour) if colour in SIX else None

    def start(self, x, show, pane):
        """A player in the pane as xscreensaver starts one; returns it and its first slide."""
        process = x.start([show, "-root"], env={"XSCREENSAVER_WINDOW": "0x%x" % pane.id})
        # In a list: slide 0 is a value that wait_until must take as found.
        first = wait_until(lambda: (lambda slide: [slide] if slide is not None else None)(self.slide_at(x, pane.point)),
                           PATIENCE, interval=0.02)
        self.assertIsNotNone(first, "no slide in the pane: " + XSession.output_of(process)[-2000:])
        return process, first[0]

    def stop(self, x, process, pane):
        """Ends the player as a host does; returns the slide it left on the screen."""
        process.send_signal(signal.SIGTERM)
        self.assert_ends(process, END_WITHIN, "after SIGTERM")
        last = self.slide_at(x, pane.point)
        pane.clear()
        return last

    def run_for_a_while(self, x, show, pane):
        """A run longer than players started together are apart: (first, last)."""
        process, first = self.start(x, show, pane)
        time.sleep(TOGETHER_S + 1.5)
        return first, self.stop(x, process, pane)

    @staticmethod
    def record(x):
        """The name and text of the one record kept in the private directory."""
        kept = os.path.join(x.private_dir, KEPT)
        names = os.listdir(kept)
        if len(names) != 1:
            raise AssertionError("records kept: %s" % names)
        with open(os.path.join(kept, names[0])) as f:
            return os.path.join(kept, names[0]), f.read()

    def test_three_runs_go_on_where_each_left_off(self):
        x = self.session(320, 240)
        show = self.six_slide_show()
        pane = self.pane(x)
        firsts, lasts = [], []
        for run in range(3):
            first, last = self.run_for_a_while(x, show, pane)
            firsts.append(first)
            lasts.append(last)
        self.assertEqual(firsts, [0, (lasts[0] + 1) % 6, (lasts[1] + 1) % 6], "lasts: %s" % lasts)
        self.assertNotIn(0, firsts[1:], "each run moved on")
        path, text = self.record(x)
        self.assertEqual(text.split()[2], str(firsts[2]), text)
        self.assertEqual(text.split()[4], str((lasts[2] + 1) % 6), text)
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(path)).st_mode & 0o777, 0o700)

    def test_players_started_together_begin_at_the_same_slide(self):
        """One player per monitor, the second started once the first shows
        (the first has kept its record by then): both at the slide after the
        last run's last, and in step from there."""
        x = self.session(640, 240)
        show = self.six_slide_show()
        left, right = self.pane(x, 40), self.pane(x, 360)
        _, last = self.run_for_a_while(x, show, left)
        a, first_left = self.start(x, show, left)
        b, first_right = self.start(x, show, right)
        self.assertEqual((first_left, first_right), ((last + 1) % 6,) * 2)
        step = (first_left + 1) % 6
        seen = wait_until(lambda: (lambda shot: (SIX.index(shot.at(*left.point)) if shot.at(*left.point) in SIX else None,
                                                 SIX.index(shot.at(*right.point)) if shot.at(*right.point) in SIX
                                                 else None) == (step, step))(x.screenshot()), PATIENCE, interval=0.05)
        self.assertTrue(seen, "the two players never showed the next slide together")
        for process, pane in ((a, left), (b, right)):
            self.stop(x, process, pane)

    def test_xscreensaver_cycle_goes_on_in_step_on_both_monitors(self):
        """xscreensaver on two monitors, cycled: the new players go on from
        where the old ones were, both at the same slide, so each monitor
        shows the slides one after another through the cycle."""
        x = self.session(2048, 768, monitors=TWO_MONITORS)
        show = self.six_slide_show()
        os.chmod(self.folder.dir, 0o755)
        os.chmod(show, 0o755)
        daemon = XScreenSaver(x, show, show + " -root")
        x.on_close(daemon.close)
        daemon.command("-activate")
        points = [(lambda p: (p[0] + 80, p[1] + 60))(canvas_place(m, (160, 120))) for m in TWO_MONITORS]
        seen = [[], []]  # the slides each monitor showed, in turn

        def sample():
            shot = x.screenshot()
            for i, point in enumerate(points):
                colour = shot.at(*point)
                if colour in SIX and (not seen[i] or seen[i][-1] != SIX.index(colour)):
                    seen[i].append(SIX.index(colour))

        self.assertTrue(wait_until(lambda: sample() or all(seen), PATIENCE, interval=0.05), daemon.log())
        since = time.monotonic()
        wait_until(lambda: sample() or time.monotonic() - since > TOGETHER_S + 1.5, PATIENCE, interval=0.05)
        before = [len(slides) for slides in seen]
        old = player_pids(show)
        daemon.command("-cycle")
        fresh = wait_until(lambda: sample() or (lambda now: len(now) == 2 and not set(now) & set(old))(player_pids(show)),
                           PATIENCE, interval=0.05)
        self.assertTrue(fresh, "no new players after the cycle: " + daemon.log())
        # Two slides more on each monitor: the new players' first and the one after it.
        wait_until(lambda: sample() or all(len(s) >= n + 2 for s, n in zip(seen, before)), PATIENCE, interval=0.05)
        for slides, n in zip(seen, before):
            self.assertGreaterEqual(len(slides), n + 2, seen)
            self.assertEqual([(b - a) % 6 for a, b in zip(slides, slides[1:])], [1] * (len(slides) - 1),
                             "slides seen: %s (the cycle after %d)" % (seen, n))
        self.assertEqual(seen[0][:min(map(len, seen))], seen[1][:min(map(len, seen))])
        x.xdotool("key", "space")
        self.assertTrue(wait_until(lambda: not player_pids(show), END_WITHIN, interval=0.05))

    def test_an_edited_show_and_a_record_not_to_be_trusted_begin_at_slide_zero(self):
        x = self.session(320, 240)
        show = self.six_slide_show()
        pane = self.pane(x)
        _, last = self.run_for_a_while(x, show, pane)
        path, text = self.record(x)
        fields = text.split()
        self.assertEqual(fields[4], str((last + 1) % 6))
        other = self.six_slide_show(time_ms=4001, name="Other")
        with open(os.path.join(self.folder.dir, "theirs"), "w") as f:
            f.write("slidesaver-progress %s 0 0 3\n" % fields[1])
        for what, kept in (
                ("damaged", text[:-3] + "\x00\x00\n"),
                ("another show's", text.replace(fields[1], "%016x" % (int(fields[1], 16) ^ 1))),
                ("beyond the show", "slidesaver-progress %s 0 0 6\n" % fields[1]),
                ("a planted link", None)):
            with self.subTest(what):
                os.remove(path)
                if kept is None:
                    os.symlink(os.path.join(self.folder.dir, "theirs"), path)
                else:
                    with open(path, "w") as f:
                        f.write(kept)
                process, first = self.start(x, show, pane)
                self.assertEqual(first, 0)
                self.stop(x, process, pane)
        self.assertFalse(os.path.islink(path), "the link was followed, not replaced")
        with open(os.path.join(self.folder.dir, "theirs")) as f:
            self.assertEqual(f.read(), "slidesaver-progress %s 0 0 3\n" % fields[1])
        # The show edited (a time longer by 1 ms): a show of its own, from slide 0.
        os.replace(other, show)
        process, first = self.start(x, show, pane)
        self.assertEqual(first, 0)
        self.stop(x, process, pane)


class OwnWindowMonitors(HostCase):
    """/S on two monitors: one window covers both, black; the canvas is
    centred on the primary monitor (here the right one)."""

    def test_canvas_on_primary(self):
        monitors = [(0, 0, 1024, 768, False), (1024, 0, 1024, 768, True)]
        x = self.session(2048, 768, monitors=monitors)
        process = x.start([self.show(), "/S"])
        place = canvas_place(monitors[1])
        shot = self.wait_for_canvas(x, place)
        self.assert_canvas(shot, *place, RED)
        self.assertEqual(shot.count(RED, 0, 0, 2048, 768), CANVAS[0] * CANVAS[1])
        windows = x.top_level_windows()
        self.assertEqual([w[2:] for w in windows], [(0, 0, 2048, 768)], windows)
        self.assertEqual(shot.at(0, 0), BLACK)
        self.assertEqual(shot.at(1023, 384), BLACK)
        x.xdotool("key", "space")
        self.assert_ends(process, END_WITHIN, "after the key")


if __name__ == "__main__":
    runner.run_tests(test_player.take_programs)
