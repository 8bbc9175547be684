"""End-to-end tests of the Linux player in a real X server.

Each test case starts its own Xvfb, packs its shows with slidesaver-tool and
runs them as a user would: NAME.scr /S, /C, /A, /P. It looks at the screen
through screenshots and at the player's private temporary directory.

    python3 test_player.py --player PLAYER --tool TOOL [unittest arguments]
"""

import contextlib
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import runner  # noqa: E402
from e2e.checks import PATIENCE, wait_until  # noqa: E402
from e2e.media import TUNE, make_png  # noqa: E402
from e2e.xsession import PlainWindow, XSession, leak_check_env, listing  # noqa: E402

PLAYER = None
TOOL = None
HERE = os.path.dirname(os.path.abspath(__file__))
SESSION_ENV = leak_check_env()

BLACK = (0, 0, 0)
RED = (255, 0, 0)
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)

# How long the player may take to end after a stop request, and how long
# anything else may take on a loaded machine. The shows of these tests run
# until they are stopped (their last slide lasts a minute or they loop), so a
# stop that is missed or only taken at the next slide still fails; the bound
# itself leaves room for LeakSanitizer's scan at exit on a machine running
# the whole suite at once, which alone has taken two seconds.
END_WITHIN = 10.0


class ShowFolder:
    """A temporary folder in which shows are packed."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="slidesaver-shows-")

    def picture(self, name, width, height, colour):
        make_png(os.path.join(self.dir, name), width, height, colour)
        return name

    def pack(self, name, manifest):
        """Packs the manifest into NAME.scr and returns its path."""
        with open(os.path.join(self.dir, name + ".json"), "w") as f:
            json.dump(manifest, f)
        out = os.path.join(self.dir, name + ".scr")
        subprocess.run([TOOL, "pack", os.path.join(self.dir, name + ".json"), "--out", out, "--player", PLAYER],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        return out

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def two_slide_show(folder, name="Show", time_ms=500, music=True):
    """Red then green, cut to cut, on a 320 by 240 canvas."""
    manifest = {
        "canvas": {"width": 320, "height": 240}, "background": "#0000ff",
        "slides": [
            {"picture": folder.picture("red.png", 320, 240, "#ff0000"), "time": time_ms, "offset": [0, 0],
             "transition": "cut"},
            {"picture": folder.picture("green.png", 320, 240, "#00ff00"), "time": time_ms, "offset": [0, 0],
             "transition": "cut"},
        ],
    }
    if music:
        with open(os.path.join(folder.dir, "tune.mid"), "wb") as f:
            f.write(TUNE)
        manifest["music"] = "tune.mid"
    return folder.pack(name, manifest)


class PlayerCase(unittest.TestCase):
    def setUp(self):
        self.folder = ShowFolder()
        self.addCleanup(self.folder.close)

    def session(self, width=1024, height=768, monitors=None, alongside=False):
        """A new X session for the test; the one it opened before is closed
        now (a subtest's session ends when the next begins), so a test holds
        one X server at a time, unless this one is to run alongside it."""
        previous = getattr(self, "_session", None)
        if previous is not None and not alongside:
            previous.close()
        session = XSession(width, height, extra_env=SESSION_ENV, monitors=monitors)
        session.__enter__()
        self.addCleanup(session.close)
        self._session = session
        return session

    def wait_for_colour(self, x, point, colour, timeout=PATIENCE):
        """Waits for the colour at the point; returns the screenshot that showed it."""
        def shot_with_colour():
            shot = x.screenshot()
            return shot if shot.at(*point) == colour else None
        found = wait_until(shot_with_colour, timeout, interval=0.1)
        self.assertIsNotNone(found, "no %s at %s on the screen" % (colour, point))
        return found

    def assert_ends(self, process, within, message):
        try:
            process.wait(timeout=within)
        except subprocess.TimeoutExpired:
            self.fail(message + ": still running after %.1f s; output so far:\n" % within +
                      XSession.output_of(process)[-4000:])
        self.assertEqual(process.returncode, 0,
                         message + ": exit status; output:\n" + XSession.output_of(process)[-4000:])

    def start_show(self, x, show):
        """Starts show /S and waits until its first slide (red) is on the screen."""
        process = x.start([show, "/S"])
        self.wait_for_colour(x, (x.width // 2, x.height // 2), RED)
        return process


class ShowPlacement(PlayerCase):
    """The canvas is centred (each half truncated on its own), drawn in its
    colours, with black around it; the next slide replaces it at its time."""

    CASES = [
        # screen, canvas, picture size, picture offset
        ((1024, 768), (641, 481), (320, 240), (10, 20)),
        # A canvas larger than the screen reaches past both edges.
        ((800, 600), (1001, 701), (700, 500), (200, 120)),
    ]

    def expected(self, point, canvas_place, canvas, picture_place, picture):
        x, y = point
        cx, cy = canvas_place
        if not (cx <= x < cx + canvas[0] and cy <= y < cy + canvas[1]):
            return BLACK
        px, py = cx + picture_place[0], cy + picture_place[1]
        if px <= x < px + picture[0] and py <= y < py + picture[1]:
            return RED
        return BLUE

    def test_layout_colours_and_cut(self):
        for screen, canvas, picture, offset in self.CASES:
            with self.subTest(screen=screen, canvas=canvas):
                name = "Place%dx%d" % canvas
                show = self.folder.pack(name, {
                    "canvas": {"width": canvas[0], "height": canvas[1]}, "background": "#0000ff",
                    "slides": [
                        {"picture": self.folder.picture("r%d.png" % canvas[0], picture[0], picture[1], "#ff0000"),
                         "time": 3000, "offset": list(offset), "transition": "cut"},
                        {"picture": self.folder.picture("g%d.png" % canvas[0], canvas[0], canvas[1], "#00ff00"),
                         "time": 60000, "offset": [0, 0], "transition": "cut"},
                    ],
                })
                x = self.session(*screen)
                x.start([show, "/S"])
                cx = screen[0] // 2 - canvas[0] // 2
                cy = screen[1] // 2 - canvas[1] // 2
                px, py = cx + offset[0], cy + offset[1]
                shot = self.wait_for_colour(x, (px + 1, py + 1), RED)
                xs = sorted({0, cx - 1, cx, cx + canvas[0] - 1, cx + canvas[0], px - 1, px, px + picture[0] - 1,
                             px + picture[0], screen[0] - 1})
                ys = sorted({0, cy - 1, cy, cy + canvas[1] - 1, cy + canvas[1], py - 1, py, py + picture[1] - 1,
                             py + picture[1], screen[1] - 1})
                wrong = []
                for sx in xs:
                    for sy in ys:
                        if 0 <= sx < screen[0] and 0 <= sy < screen[1]:
                            want = self.expected((sx, sy), (cx, cy), canvas, offset, picture)
                            if shot.at(sx, sy) != want:
                                wrong.append(((sx, sy), shot.at(sx, sy), want))
                self.assertEqual(wrong, [], "pixels (point, seen, expected)")
                # The second slide covers the whole canvas and nothing else.
                shot = self.wait_for_colour(x, (max(cx, 0), max(cy, 0)), GREEN)
                inside = shot.count(GREEN, cx, cy, canvas[0], canvas[1])
                visible = (min(screen[0], cx + canvas[0]) - max(0, cx)) * (min(screen[1], cy + canvas[1]) - max(0, cy))
                self.assertEqual(inside, visible)
                self.assertEqual(shot.count(GREEN, 0, 0, screen[0], screen[1]), visible)
                if cx > 0:
                    self.assertEqual(shot.at(cx - 1, cy), BLACK)


class TransitionFrames(PlayerCase):
    """The frames of an animated transition reach the screen one by one: a
    slide-in shows a band of the incoming slide that grows from its edge, and
    nothing of it anywhere else (each frame pushes out only the part of the
    canvas it changed, at that part's place; from the bottom that part starts
    below the canvas's top)."""

    def test_slides_in_show_their_frames(self):
        for transition, edge in (("slide-from-left", "left"), ("slide-from-right", "right"),
                                 ("slide-from-bottom", "bottom")):
            with self.subTest(transition):
                self.slide_in_frames(transition, edge)

    def slide_in_frames(self, transition, edge):
        width, height = 1280, 160
        show = self.folder.pack("Slide-" + transition, {
            "canvas": {"width": width, "height": height}, "background": "#000000",
            "slides": [
                {"picture": self.folder.picture("wr.png", width, height, "#ff0000"), "time": 1000,
                 "offset": [0, 0], "transition": transition},
                {"picture": self.folder.picture("wg.png", width, height, "#00ff00"), "time": 60000,
                 "offset": [0, 0], "transition": "cut"},
            ],
        })
        x = self.session(1280, 720)
        # A loaded machine may take a screenshot as long as the whole slide-in
        # (a second): a run in which no frame between the slides was caught
        # is run again, every frame caught checked as it is.
        bands = wait_until(lambda: self.bands_of_one_run(x, show, width, height, edge), PATIENCE, interval=0)
        self.assertGreater(len(bands), 0, "no frame between the two slides was seen")

    def bands_of_one_run(self, x, show, width, height, edge):
        """Runs the show through its slide-in, checking each frame caught;
        the widths of the incoming slide's band in them."""
        process = x.start([show, "/S"])
        top = 360 - height // 2
        self.wait_for_colour(x, (width - 1, top), RED)
        # Across the band's way: the middle row, or from the bottom the middle column.
        line = (width // 2, top, 1, height) if edge == "bottom" else (0, 360, width, 1)
        across = height if edge == "bottom" else width

        def across_band(edge):
            return width if edge == "bottom" else height
        bands = []
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            shot = x.screenshot()
            green = shot.count(GREEN, *line)
            red = shot.count(RED, *line)
            if green == across:
                break
            if green > 0 and red > 0:
                self.assertEqual(green + red, across)
                if edge == "bottom":
                    # Whole rows, one block, at the bottom edge (the effect may keep the outgoing
                    # slide's last row until its end).
                    rows = [y for y in range(top, top + height) if shot.count(GREEN, 0, y, width, 1) == width]
                    self.assertEqual(rows, list(range(rows[0], rows[0] + green)) if rows else [], "not one band")
                    self.assertGreaterEqual(rows[-1] if rows else 0, top + height - 2, "the band is not at the bottom")
                else:
                    band = (0, green) if edge == "left" else (width - green, width)
                    self.assertEqual(shot.count(GREEN, band[0], top, green, height), green * height,
                                     "the band is not whole at its edge")
                self.assertEqual(shot.count(GREEN, 0, 0, shot.width, shot.height), green * across_band(edge),
                                 "green outside the band")
                bands.append(green)
        self.assertEqual(shot.count(GREEN, 0, top, width, height), width * height, "the slide-in did not finish")
        self.assertEqual(bands, sorted(bands), "the band shrank")
        x.xdotool("key", "space")
        self.assert_ends(process, END_WITHIN, "after a key")
        return bands


class PictureColours(PlayerCase):
    """On the screen, a picture's transparency shows the canvas's background
    colour (PNG alpha, GIF transparency, a BMP with an alpha mask; a 32-bit
    BMP without one stays opaque), and a CMYK JPEG its true colours."""

    def test_transparent_and_cmyk_pictures(self):
        background = (0x20, 0x80, 0x40)
        white = (255, 255, 255)
        # Blue and magenta at coverage 0.6 over the background, in integers
        # (each slide its own colour, so none can pass for another as the show loops).
        blue_over, magenta_over = (13, 51, 179), (166, 51, 179)
        cases = [
            ("alpha.png", "PNG32", "rgba(0,0,255,0.6)", [], blue_over, 0),
            ("clear.gif", "GIF", "rgba(255,255,255,0)", [], background, 0),
            ("alpha.bmp", "BMP", "rgba(255,0,255,0.6)", [], magenta_over, 0),
            ("plain32.bmp", "BMP3", "rgba(255,255,255,0)", ["-define", "bmp3:alpha=true"], white, 0),
            ("cmyk.jpg", "JPEG", "rgb(40,200,230)", ["-colorspace", "CMYK"], (40, 200, 230), 16),
        ]
        slides = []
        for name, coder, right, options, _, _ in cases:
            subprocess.run(["convert", "-size", "100x100", "xc:red", "-size", "100x100", "xc:" + right, "+append",
                            *options, "-quality", "95", "%s:%s" % (coder, os.path.join(self.folder.dir, name))],
                           check=True, capture_output=True, stdin=subprocess.DEVNULL)
            slides.append({"picture": name, "time": 2500, "offset": [10, 20], "transition": "cut"})
        show = self.folder.pack("Colours", {"canvas": {"width": 320, "height": 240},
                                            "background": "#%02x%02x%02x" % background, "slides": slides})
        x = self.session(640, 480)
        x.start([show, "/S"])
        left, top = 320 - 160, 240 - 120
        for name, _, _, _, colour, tolerance in cases:
            def slide_shown():
                shot = x.screenshot()
                seen = shot.at(left + 160, top + 70)
                return shot if all(abs(a - b) <= tolerance for a, b in zip(seen, colour)) else None
            shot = wait_until(slide_shown, PATIENCE, interval=0.05)
            self.assertIsNotNone(shot, "%s: not %s at the right half" % (name, colour))
            self.assertEqual(shot.at(left + 5, top + 5), background, name)
            self.assertTrue(all(abs(a - b) <= 16 for a, b in zip(shot.at(left + 60, top + 70), RED)), name)


class StopInput(PlayerCase):
    """While the show runs the cursor is hidden. A key, a button, a one-pixel
    move or a request to close the window ends the show within two seconds: the pictures are removed
    from the private directory, the music stays."""

    def check_stop(self, action, settle=0.0):
        x = self.session()
        self.assertGreater(x.cursor_visible_pixels(), 0)
        process = self.start_show(x, two_slide_show(self.folder))
        self.assertEqual(x.private_files(), ["green.png", "red.png", "tune.mid"])
        self.assertEqual(x.cursor_visible_pixels(), 0, "the cursor is shown during the show")
        if settle:
            time.sleep(settle)
            self.assertIsNone(process.poll(), "a show left alone ended by itself")
        action(x)
        self.assert_ends(process, END_WITHIN, "after the input")
        self.assertEqual(x.private_files(), ["tune.mid"])
        self.assertEqual(x.top_level_windows(), [])

    def test_key(self):
        self.check_stop(lambda x: x.xdotool("key", "space"))

    def test_a_key_seen_only_released(self):
        # Xwayland delivers some first keys to a new window as a release alone.
        def release(x):
            windows = x.top_level_windows()
            self.assertEqual(len(windows), 1, windows)
            x.send_key_release(windows[0][0])
        self.check_stop(release)

    def test_mouse_button(self):
        self.check_stop(lambda x: x.xdotool("click", "1"))

    def test_window_close_request(self):
        def close(x):
            windows = x.top_level_windows()
            self.assertEqual(len(windows), 1, windows)
            x.request_close(windows[0][0])
        self.check_stop(close)

    def test_show_left_alone_runs_until_mouse_moves_one_pixel(self):
        self.check_stop(lambda x: x.xdotool("mousemove_relative", "--", "1", "0"), settle=4.0)


class StopSignals(PlayerCase):
    """SIGTERM, SIGINT and SIGHUP end the show the normal way."""

    def test_signals(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                x = self.session()
                process = self.start_show(x, two_slide_show(self.folder, name="Sig%d" % sig))
                process.send_signal(sig)
                self.assert_ends(process, END_WITHIN, "after %s" % sig.name)
                self.assertEqual(x.private_files(), ["tune.mid"])


class SwitchBoxes(PlayerCase):
    """/C and /A answer with their box before any window exists; the Japanese
    text is drawn even when the environment's locale is plain C."""

    TEXT = (209, 207, 205)  # the box's text colour

    def check_box(self, switch, env):
        x = self.session()
        process = x.start([two_slide_show(self.folder, name="Box", music=False), switch], env=env)
        boxes = wait_until(lambda: [w for w in x.top_level_windows() if w[1] == "スクリーンセーバー"], PATIENCE,
                           interval=0.1)
        self.assertEqual(len(boxes), 1, x.top_level_windows())
        self.assertEqual(len(x.top_level_windows()), 1)
        wid, name, left, top, width, height = boxes[0]
        # The prompt's glyphs above the button: several hundred pixels of text.
        text_pixels = wait_until(lambda: x.screenshot().count(self.TEXT, left, top, width, height // 2) > 200,
                                 PATIENCE, interval=0.1)
        self.assertTrue(text_pixels, "the prompt is not drawn")
        self.assertIsNone(process.poll(), "the box does not wait for the user")
        self.assertEqual(x.private_files(), [])
        x.xdotool("windowfocus", wid)
        x.xdotool("key", "Return")
        self.assert_ends(process, PATIENCE, "after the box was closed")

    def test_settings_and_password(self):
        for switch, env in (("/C", {}), ("/c:1234", {"LC_ALL": "C"}), ("/A", {"LANG": "C", "LC_ALL": ""}),
                            ("/a", {"LC_ALL": "POSIX"})):
            with self.subTest(switch=switch, env=env):
                self.check_box(switch, env)


def undecodable_show(folder, name="Show"):
    """The two-slide show with its second picture broken: /S ends in the error box."""
    show = two_slide_show(folder, name=name, music=False)
    with open(show, "r+b") as f:
        data = f.read()
        last_png = data.rindex(b"\x89PNG")  # the second slide's picture
        f.seek(last_png)
        f.write(b"JUNK")
    return show


class ErrorBox(PlayerCase):
    """A slide picture that cannot be decoded: the error box comes before the
    show window, and once it is closed the pictures are removed."""

    def test_undecodable_picture(self):
        show = undecodable_show(self.folder)
        x = self.session()
        process = x.start([show, "/S"])
        boxes = wait_until(lambda: [w for w in x.top_level_windows() if w[1] == "エラー"], PATIENCE, interval=0.1)
        self.assertEqual(len(boxes), 1, x.top_level_windows())
        self.assertEqual(len(x.top_level_windows()), 1, "only the box is on the screen")
        wid, _, left, top, width, height = boxes[0]
        drawn = wait_until(lambda: x.screenshot().count(SwitchBoxes.TEXT, left, top, width, height // 2) > 200,
                           PATIENCE, interval=0.1)
        self.assertTrue(drawn, "the message is not drawn")
        self.assertEqual(x.private_files(), ["green.png", "red.png"])
        x.xdotool("windowfocus", wid)
        x.xdotool("key", "Return")
        self.assert_ends(process, PATIENCE, "after the box was closed")
        self.assertEqual(x.private_files(), [])


class QuietSwitches(PlayerCase):
    """/P, other texts and no argument end at once: no window, no file."""

    def test_end_at_once(self):
        show = two_slide_show(self.folder)
        for args in (["/P", "1234"], [], ["-s"], ["S"]):
            with self.subTest(args=args):
                x = self.session()
                process = x.start([show] + args)
                self.assert_ends(process, END_WITHIN, "with %s" % args)
                self.assertEqual(x.top_level_windows(), [])
                self.assertEqual(x.private_files(), [])


class NoDisplay(PlayerCase):
    """/S with no display to show on ends at once and leaves no picture."""

    def test_no_display(self):
        x = self.session()
        process = x.start([two_slide_show(self.folder), "/S"], env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
        self.assert_ends(process, PATIENCE, "without a display")
        self.assertEqual(x.private_files(), ["tune.mid"])


class SecondInstance(PlayerCase):
    """A second instance of a running show ends at once, whatever its switch."""

    def test_second_instance_ends(self):
        x = self.session()
        show = two_slide_show(self.folder)
        first = self.start_show(x, show)
        for switch in ("/S", "/C"):
            with self.subTest(switch=switch):
                second = x.start([show, switch])
                self.assert_ends(second, END_WITHIN, "the second instance")
                self.assertEqual(len(x.top_level_windows()), 1)
                self.assertIsNone(first.poll(), "the first instance ended")
        x.xdotool("key", "Escape")
        self.assert_ends(first, END_WITHIN, "the first instance")


class TwoShowsAtOnce(PlayerCase):
    """Two different shows of the same user, each in its own window on a
    display of its own, run at once: neither the second's start nor its end
    touches the pictures of the first, which shows its own slides to the end
    (decoding them again as it goes, where the budget says so)."""

    # Four pictures each: more than a show decoding ahead holds at once, so
    # it reads its files again as it goes round.
    FIRST = ("#ff0000", "#00ff00", "#00ffff", "#ff00ff")
    SECOND = ("#0000ff", "#ffff00", "#ffffff", "#808080")

    def show(self, name, colours):
        # Both shows name their pictures alike, as shows made from folders do.
        folder = ShowFolder()
        self.addCleanup(folder.close)
        slides = [{"picture": folder.picture("%d.png" % i, 320, 240, colour), "time": 300, "offset": [0, 0],
                   "transition": "cut"} for i, colour in enumerate(colours)]
        with open(os.path.join(folder.dir, "tune.mid"), "wb") as f:
            f.write(TUNE)
        show = folder.pack(name, {"canvas": {"width": 320, "height": 240}, "background": "#000000",
                                  "music": "tune.mid", "slides": slides})
        with open(os.path.join(folder.dir, "0.png"), "rb") as f:
            return show, f.read()

    def files_holding(self, root, data):
        """The files under root (the user's private directory) that hold exactly data."""
        found = []
        for where, _, names in os.walk(root):
            for name in names:
                path = os.path.join(where, name)
                with contextlib.suppress(OSError), open(path, "rb") as f:
                    if f.read() == data:
                        found.append(path)
        return found

    def colours_seen(self, x, seconds, until=frozenset()):
        """The colours seen at the screen's centre for the seconds, and
        after them until every colour of until has been seen (a loaded
        machine takes its screenshots slowly) or PATIENCE has passed."""
        point = (x.width // 2, x.height // 2)
        seen = set()
        start = time.monotonic()
        while True:
            elapsed = time.monotonic() - start
            if elapsed >= PATIENCE or (elapsed >= seconds and until <= seen):
                return seen
            seen.add(x.screenshot().at(*point))
            time.sleep(0.05)

    def test_neither_touches_the_others_pictures(self):
        first_show, first_picture = self.show("First", self.FIRST)
        second_show, second_picture = self.show("Second", self.SECOND)
        x = self.session()
        # The second display's player is the same user's: the same private directory.
        y = self.session(alongside=True)
        y.env["XDG_RUNTIME_DIR"] = x.runtime
        own = {tuple(int(c[i:i + 2], 16) for i in (1, 3, 5)) for c in self.FIRST}
        first = self.start_show(x, first_show)
        second = y.start([second_show, "/S"])
        self.wait_for_colour(y, (y.width // 2, y.height // 2), (0, 0, 255))
        self.assertEqual(len(self.files_holding(x.private_dir, first_picture)), 1,
                         "the second show's start took the first one's picture")
        self.assertEqual(len(self.files_holding(x.private_dir, second_picture)), 1)
        self.assertLessEqual(self.colours_seen(x, 2.0), own, "the first show showed the second one's slides")
        y.xdotool("key", "Escape")
        self.assert_ends(second, END_WITHIN, "the second show")
        self.assertEqual(self.files_holding(x.private_dir, second_picture), [])
        self.assertEqual(len(self.files_holding(x.private_dir, first_picture)), 1,
                         "the second show's end took the first one's picture")
        self.assertEqual(self.colours_seen(x, 2.0, until=own), own, "the first show did not go on with its own slides")
        self.assertIsNone(first.poll(), "the first show ended")
        self.assertEqual([w for w in x.top_level_windows() if w[1] == "エラー"], [])
        x.xdotool("key", "Escape")
        self.assert_ends(first, END_WITHIN, "the first show")
        self.assertEqual(self.files_holding(x.private_dir, first_picture), [])
        # The music stays for the next start, in the lasting directory; the players' own folders have gone.
        self.assertEqual([n for n in listing(x.private_dir) if not n.startswith("instance-")], ["tune.mid"])


class PrivateDirectories(PlayerCase):
    """Without a runtime directory or a home, the media go into a directory of
    a fresh name in the shared temporary directory: a name planted there by
    another user first stops nothing, and the directory goes at the end. With
    no private directory at all the player says it cannot run."""

    def shared_tmp(self, x):
        shared = os.path.join(x.root, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        return shared

    def no_home(self, x, tmp):
        return {"XDG_RUNTIME_DIR": "", "XDG_CACHE_HOME": "", "HOME": os.path.join(x.root, "no-home"), "TMPDIR": tmp}

    def test_a_squatted_name_does_not_stop_the_show(self):
        x = self.session()
        shared = self.shared_tmp(x)
        uid = os.geteuid()
        squatted = os.path.join(shared, "slidesaver-%d" % uid)
        os.mkdir(squatted, 0o755)
        if uid == 0:
            os.chown(squatted, 12345, 12345)  # someone else's
        os.symlink(x.root, os.path.join(shared, "slidesaver-%d.lock" % uid))
        planted = sorted(os.listdir(shared))
        process = x.start([two_slide_show(self.folder), "/S"], env=self.no_home(x, shared))
        self.wait_for_colour(x, (x.width // 2, x.height // 2), RED)
        fresh = [n for n in os.listdir(shared) if n not in planted]
        self.assertEqual(len(fresh), 1, os.listdir(shared))
        self.assertTrue(fresh[0].startswith("slidesaver-%d-" % uid), fresh)
        self.assertEqual(os.stat(os.path.join(shared, fresh[0])).st_mode & 0o7777, 0o700)
        x.xdotool("key", "Escape")
        self.assert_ends(process, END_WITHIN, "after the key")
        # The run's directory has gone, its music file with it; the planted names are untouched.
        self.assertEqual(sorted(os.listdir(shared)), planted)

    def test_a_killed_players_directory_is_swept_by_the_next_start(self):
        """A player killed with SIGKILL leaves its fresh directory; the next
        start sweeps this user's such directories that no player holds, never
        another user's and never through a link."""
        x = self.session()
        shared = self.shared_tmp(x)
        uid = os.geteuid()
        elsewhere = os.path.join(x.root, "elsewhere")
        os.mkdir(elsewhere)
        open(os.path.join(elsewhere, "keep"), "w").close()
        os.symlink(elsewhere, os.path.join(shared, "slidesaver-%d-L1nked" % uid))
        if uid == 0:
            theirs = os.path.join(shared, "slidesaver-%d-Th3irs" % uid)
            os.mkdir(theirs, 0o700)
            open(os.path.join(theirs, "0"), "w").close()
            for path in (os.path.join(theirs, "0"), theirs):
                os.chown(path, 12345, 12345)
        planted = sorted(os.listdir(shared))
        show = two_slide_show(self.folder, time_ms=60000)
        killed = []
        for run in range(3):
            process = x.start([show, "/S"], env=self.no_home(x, shared))
            self.wait_for_colour(x, (x.width // 2, x.height // 2), RED)
            # The killed player's directory has gone; the running one's alone is there.
            fresh = [n for n in os.listdir(shared) if n not in planted]
            self.assertEqual(len(fresh), 1, fresh)
            self.assertNotIn(fresh[0], killed)
            if run == 2:
                break
            process.kill()
            process.wait()
            # Its window gone, so that the next red seen is the next player's.
            self.assertTrue(wait_until(lambda: x.screenshot().at(x.width // 2, x.height // 2) != RED, PATIENCE))
            self.assertIn("tune.mid", os.listdir(os.path.join(shared, fresh[0])))
            killed.append(fresh[0])
        x.xdotool("key", "Escape")
        self.assert_ends(process, END_WITHIN, "after the key")
        self.assertEqual(sorted(os.listdir(shared)), planted)
        self.assertTrue(os.path.exists(os.path.join(elsewhere, "keep")))
        if uid == 0:
            self.assertEqual(os.listdir(theirs), ["0"])

    def test_no_private_directory_at_all_cannot_run(self):
        x = self.session()
        process = x.start([two_slide_show(self.folder), "/S"],
                          env=self.no_home(x, os.path.join(x.root, "no-such-tmp")))
        boxes = wait_until(lambda: [w for w in x.top_level_windows() if w[1] == "ポルメロ"], PATIENCE, interval=0.1)
        self.assertEqual(len(boxes), 1, x.top_level_windows())
        self.assertIsNone(process.poll(), "the box does not wait for the user")
        x.xdotool("windowfocus", boxes[0][0])
        x.xdotool("key", "Return")
        self.assert_ends(process, PATIENCE, "after the box was closed")


class RoomForTheMedia(PlayerCase):
    """The runtime directory is a small tmpfs: media that do not fit there with
    room to spare go to ~/.cache/slidesaver on disk; media that fit nowhere
    end in the cannot-run box before anything is written. The small file
    systems are mounted in a mount namespace of the player's own."""

    SMALL = "2m"

    def setUp(self):
        super().setUp()
        probe = subprocess.run(["unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=1m none /mnt"],
                               capture_output=True, stdin=subprocess.DEVNULL, timeout=30)
        if probe.returncode != 0:
            self.skipTest("no mount namespace to be had: " + probe.stderr.decode(errors="replace").strip())

    def large_show(self):
        """A red first slide, then 1.3 MB of pictures that do not compress."""
        slides = [{"picture": self.folder.picture("red.png", 320, 240, "#ff0000"), "time": 60000, "offset": [0, 0],
                   "transition": "cut"}]
        for i in range(4):
            name = "noise%d.png" % i
            subprocess.run(["convert", "-size", "400x400", "xc:gray", "-seed", str(i + 1), "+noise", "Random",
                            os.path.join(self.folder.dir, name)], check=True, capture_output=True,
                           stdin=subprocess.DEVNULL)
            slides.append({"picture": name, "time": 60000, "transition": "cut"})
        size = sum(os.path.getsize(os.path.join(self.folder.dir, s["picture"])) for s in slides)
        self.assertGreater(size, 1_100_000)  # more than half of the small file system
        with open(os.path.join(self.folder.dir, "tune.mid"), "wb") as f:
            f.write(TUNE)
        return self.folder.pack("Large", {"canvas": {"width": 320, "height": 240}, "background": "#0000ff",
                                          "music": "tune.mid", "slides": slides}), [s["picture"] for s in slides]

    def start_in_small_runtime(self, x, show, home, small_cache, window=None):
        """The show /S with $XDG_RUNTIME_DIR (and ~/.cache, if asked) on small
        tmpfs mounts; with a window, the show -root in that window (a host's)."""
        runtime = os.path.join(x.root, "small-runtime")
        os.makedirs(runtime, 0o700)
        os.makedirs(os.path.join(home, ".cache"), 0o700)
        mounts = "mount -t tmpfs -o size=%s,mode=0700 none \"$1\"" % self.SMALL
        if small_cache:
            mounts += " && mount -t tmpfs -o size=%s,mode=0700 none \"$2/.cache\"" % self.SMALL
        script = mounts + " && exec \"$3\" %s" % ("/S" if window is None else "-root")
        env = {"XDG_RUNTIME_DIR": runtime, "XDG_CACHE_HOME": "", "HOME": home}
        if window is not None:
            env["XSCREENSAVER_WINDOW"] = str(window)
        return x.start(["unshare", "-rm", "sh", "-c", script, "sh", runtime, home, show], env=env)

    def test_a_show_too_large_for_the_runtime_directory_goes_to_the_cache(self):
        x = self.session()
        show, pictures = self.large_show()
        home = os.path.join(x.root, "home")
        process = self.start_in_small_runtime(x, show, home, small_cache=False)
        self.wait_for_colour(x, (x.width // 2, x.height // 2), RED)
        cache = os.path.join(home, ".cache", "slidesaver")
        # The pictures are in the player's folder of its own there, the music beside it.
        entries = sorted(n for n in listing(cache) if not n.startswith("instance-"))
        self.assertEqual(len(entries), 2, entries)
        self.assertTrue(entries[0].startswith("host-") and entries[1] == "tune.mid", entries)
        self.assertEqual(sorted(n for n in os.listdir(os.path.join(cache, entries[0])) if n != ":lock"),
                         sorted(pictures))
        self.assertEqual(os.stat(cache).st_mode & 0o7777, 0o700)
        x.xdotool("key", "Escape")
        self.assert_ends(process, END_WITHIN, "after the key")
        # The music went with the pictures to the disk, and stays there for the next start.
        self.assertEqual([n for n in listing(cache) if not n.startswith("instance-")], ["tune.mid"])

    def test_in_a_hosts_window_the_cache_gets_a_folder_of_the_players_own(self):
        x = self.session()
        show, pictures = self.large_show()
        home = os.path.join(x.root, "home")
        pane = PlainWindow(x.env["DISPLAY"], 0, 0, x.width, x.height)
        self.addCleanup(pane.close)
        process = self.start_in_small_runtime(x, show, home, small_cache=False, window=pane.id)
        self.wait_for_colour(x, (x.width // 2, x.height // 2), RED)
        cache = os.path.join(home, ".cache", "slidesaver")
        folders = listing(cache)
        self.assertEqual(len(folders), 1, folders)
        self.assertTrue(folders[0].startswith("host-"), folders)
        # In a host's window the music is in the player's folder too, and goes with it.
        self.assertEqual(sorted(n for n in os.listdir(os.path.join(cache, folders[0])) if n != ":lock"),
                         sorted(pictures + ["tune.mid"]))
        process.send_signal(signal.SIGTERM)
        self.assert_ends(process, END_WITHIN, "after SIGTERM")
        self.assertEqual(listing(cache), [])

    def test_a_show_that_fits_nowhere_cannot_run(self):
        x = self.session()
        show, pictures = self.large_show()
        home = os.path.join(x.root, "home")
        process = self.start_in_small_runtime(x, show, home, small_cache=True)
        boxes = wait_until(lambda: [w for w in x.top_level_windows() if w[1] == "ポルメロ"], PATIENCE, interval=0.1)
        self.assertEqual(len(boxes), 1, x.top_level_windows())
        self.assertEqual([w for w in x.top_level_windows() if w[1] == "slidesaver"], [])
        x.xdotool("windowfocus", boxes[0][0])
        x.xdotool("key", "Return")
        self.assert_ends(process, PATIENCE, "after the box was closed")


class StopDuringStartUp(PlayerCase):
    """A stop signal while a large show is still being written and decoded
    ends the player promptly, with no window and no picture left behind."""

    PICTURES = 100000

    @staticmethod
    def append_block(player, out, pictures):
        """The player with a show block of one slide per (name, bytes) appended."""
        def text(value):
            return struct.pack("<H", len(value)) + value

        def byte_array(value):
            return struct.pack("<Hii", 1, len(value), 0) + value
        parts = [struct.pack("<iiii", 320, 240, 0xFF0000, len(pictures)), text(b""), byte_array(b""),
                 struct.pack("<Hii", 1, len(pictures), 0)]
        for name, data in pictures:
            parts.append(text(name) + struct.pack("<iiii", 1000, 0, 0, 0) + byte_array(data))
        block = b"".join(parts)
        with open(player, "rb") as f:
            program = f.read()
        with open(out, "wb") as f:
            f.write(program + block + struct.pack("<i", len(block) + 4))
        os.chmod(out, 0o755)

    def test_sigterm_while_the_media_are_written(self):
        x = self.session()
        with open(os.path.join(self.folder.dir, self.folder.picture("one.png", 4, 4, "#ff0000")), "rb") as f:
            png = f.read()
        show = os.path.join(self.folder.dir, "Large.scr")
        self.append_block(PLAYER, show, [(b"p%06d.png" % i, png) for i in range(self.PICTURES)])
        process = x.start([show, "/S"])
        # Once the first pictures are in the private directory, the start-up is under way.
        self.assertTrue(wait_until(lambda: len(x.private_files()) >= 10 or process.poll() is not None, PATIENCE,
                                   interval=0.01))
        self.assertIsNone(process.poll(), "the player ended by itself")
        stopped = time.monotonic()
        process.send_signal(signal.SIGTERM)
        self.assert_ends(process, END_WITHIN, "after SIGTERM during start-up")
        print("ended %.2f s after SIGTERM" % (time.monotonic() - stopped), file=sys.stderr)
        self.assertEqual(x.private_files(), [])
        self.assertEqual([w for w in x.top_level_windows() if w[1] == "slidesaver"], [])


def media_in(private):
    """The media files in a private directory: the music there and the
    pictures in the players' folders of their own (not their locks)."""
    found = []
    for name in listing(private):
        path = os.path.join(private, name)
        if name.startswith("host-") and os.path.isdir(path):
            found += [n for n in os.listdir(path) if n != ":lock"]
        elif not name.startswith("instance-"):
            found.append(name)
    return sorted(found)


class LibraryExits(PlayerCase):
    """A library that cannot go on ends the process with exit(), past the
    show's own end: the pictures go all the same (in a host's window the
    whole media folder). With few threads to be had the music's synthesizer
    starts none of its own, so such a show plays on, music and all."""

    def test_a_show_with_music_runs_on_a_few_threads(self):
        if os.geteuid() != 0:
            self.skipTest("the thread limit binds only a user of its own, which needs root to become")
        # A user of its own (the limit counts all its processes), whose
        # processes are the player's alone.
        uid = 20000 + os.getpid() % 20000
        for threads in (2, 4):
            with self.subTest(threads=threads):
                x = self.session()
                home, prefix, env = x.unprivileged_home(uid=uid, name="user")
                os.chmod(self.folder.dir, 0o755)
                recording = os.path.join(home, "audio.raw")
                env.update({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": recording})
                show = two_slide_show(self.folder, name="Threads%d" % threads)
                process = x.start(prefix + ["prlimit", "--nproc=%d" % threads, "--", show, "/S"], env=env)
                self.wait_for_colour(x, (x.width // 2, x.height // 2), RED)
                self.wait_for_colour(x, (x.width // 2, x.height // 2), GREEN)
                private = os.path.join(env["XDG_RUNTIME_DIR"], "slidesaver")
                self.assertEqual(media_in(private), ["green.png", "red.png", "tune.mid"])
                x.xdotool("key", "space")
                self.assert_ends(process, END_WITHIN, "after the key")
                self.assertNotIn("Thread creation failed", XSession.output_of(process))
                self.assertEqual(media_in(private), ["tune.mid"])
                with open(recording, "rb") as f:
                    samples = struct.unpack("<%dh" % (os.path.getsize(recording) // 2),
                                            f.read(os.path.getsize(recording) // 2 * 2))
                self.assertGreater(max(abs(s) for s in samples), 200, "the tune was heard")

    def test_the_x_server_going_away(self):
        # Xlib's answer to a lost connection is exit(1).
        for way in (["/S"], ["-root"]):
            with self.subTest(way=way[0]):
                x = self.session()
                process = x.start([two_slide_show(self.folder, name="Gone" + way[0][1:]), *way])
                self.wait_for_colour(x, (x.width // 2, x.height // 2), RED)
                self.assertIn("red.png", x.private_files() + [n for d in x.private_files() if d.startswith("host-")
                                                               for n in os.listdir(os.path.join(x.private_dir, d))])
                x.server.kill()
                x.server.wait()
                try:
                    process.wait(timeout=PATIENCE)
                except subprocess.TimeoutExpired:
                    self.fail("the player outlived its X server")
                self.assertIn("X connection", XSession.output_of(process))
                self.assertEqual(x.private_files(), ["tune.mid"] if way == ["/S"] else [],
                                 "the pictures (in a host's window, the media folder) are gone")


class UnderValgrind(PlayerCase):
    """A whole show (start, slides, a transition, a key, the clean-up) under
    memcheck, with a player built without sanitizers: no definite leak."""

    def test_no_definite_leak(self):
        x = self.session()
        manifest = {
            "canvas": {"width": 320, "height": 240}, "background": "#000000",
            "slides": [
                {"picture": self.folder.picture("red.png", 320, 240, "#ff0000"), "time": 300,
                 "transition": "spiral-tiles"},
                {"picture": self.folder.picture("green.png", 160, 120, "#00ff00"), "time": 300,
                 "transition": "cut"},
            ],
        }
        show = self.folder.pack("Leaks", manifest)
        process = x.start(["valgrind", "--leak-check=full", "--errors-for-leak-kinds=definite",
                           "--show-leak-kinds=definite", "--error-exitcode=99",
                           "--suppressions=" + os.path.join(HERE, "valgrind.supp"), show, "/S"],
                          env={"LSAN_OPTIONS": ""})
        self.wait_for_colour(x, (x.width // 2, x.height // 2), RED, timeout=120)
        self.wait_for_colour(x, (x.width // 2, x.height // 2), GREEN, timeout=120)
        x.xdotool("key", "space")
        try:
            process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.fail("still running under memcheck two minutes after the key")
        output = XSession.output_of(process)
        # Any definite leak (or memory error) makes memcheck exit with 99.
        self.assertEqual(process.returncode, 0, output[-6000:])
        self.assertTrue("LEAK SUMMARY" in output or "All heap blocks were freed" in output, output[-2000:])
        self.assertEqual(x.private_files(), [])


class AbsoluteMoves(PlayerCase):
    """A pointer put somewhere else without a device's motion (a warp, as from
    an absolute pointer, VNC or xdotool mousemove) ends the show, one pixel
    away as much as across the screen."""

    def test_warp_ends_the_show(self):
        for step in ((1, 0), (0, -1), (-500, -300)):
            with self.subTest(step=step):
                x = self.session()
                process = self.start_show(x, two_slide_show(self.folder, name="Warp%d_%d" % step, time_ms=60000))
                location = dict(item.split(":") for item in x.xdotool("getmouselocation").split()[:2])
                time.sleep(0.5)
                self.assertIsNone(process.poll(), "a show left alone ended by itself")
                x.xdotool("mousemove", int(location["x"]) + step[0], int(location["y"]) + step[1])
                self.assert_ends(process, END_WITHIN, "after the warp")
                self.assertEqual(x.private_files(), ["tune.mid"])


class StillSlideWakeUps(PlayerCase):
    """A still slide costs the player's show thread a wake-up for each of its
    waits' deadlines (a second at most apart) or input, not a periodic one."""

    @staticmethod
    def wake_ups(pid):
        """The times the process's main thread has gone to sleep and been
        woken so far (its voluntary context switches: a load beside it adds
        to the others, preemptions, not to these), and the CPU seconds it
        has used."""
        with open("/proc/%d/task/%d/status" % (pid, pid)) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        with open("/proc/%d/task/%d/stat" % (pid, pid), "rb") as f:
            times = f.read().rsplit(b")", 1)[1].split()[11:13]
        return int(fields["voluntary_ctxt_switches"]), sum(map(int, times)) / os.sysconf("SC_CLK_TCK")

    def test_few_wake_ups_on_a_still_slide(self):
        x = self.session()
        process = self.start_show(x, two_slide_show(self.folder, time_ms=60000, music=False))
        time.sleep(1.0)
        before, cpu_before = self.wake_ups(process.pid)
        time.sleep(6.0)
        after, cpu_after = self.wake_ups(process.pid)
        self.assertIsNone(process.poll())
        # Six one-second waits, and a few for the screenshots' traffic; a 50 ms
        # pump would be 120 and more, and a wait that spins would sleep
        # seldom but use most of the six seconds.
        self.assertLess(after - before, 30, "wake-ups in 6 s of a still slide")
        self.assertLess(cpu_after - cpu_before, 1.0, "CPU seconds in 6 s of a still slide")
        x.xdotool("key", "space")
        self.assert_ends(process, END_WITHIN, "after the key")


class BoxesAndSignals(PlayerCase):
    """A stop signal closes an open box (the error box, /C, /A) and the player
    ends the normal way, the pictures removed; a player killed while its box
    is open takes the box and its windows with it."""

    def open_box(self, x, args, caption, name):
        show = undecodable_show(self.folder, name=name) if caption == "エラー" else \
            two_slide_show(self.folder, name=name, music=False)
        process = x.start([show] + args)
        boxes = wait_until(lambda: [w for w in x.top_level_windows() if w[1] == caption], PATIENCE, interval=0.1)
        self.assertEqual(len(boxes), 1, x.top_level_windows())
        return process

    ERROR = (["/S"], "エラー")
    SETTINGS = (["/C"], "スクリーンセーバー")
    PASSWORD = (["/A"], "スクリーンセーバー")

    def test_stop_signal_closes_the_box(self):
        for (args, caption), sig in ((self.ERROR, signal.SIGTERM), (self.ERROR, signal.SIGHUP),
                                     (self.ERROR, signal.SIGINT), (self.SETTINGS, signal.SIGTERM),
                                     (self.SETTINGS, signal.SIGHUP), (self.PASSWORD, signal.SIGTERM)):
            with self.subTest(args=args, signal=sig.name):
                x = self.session()
                process = self.open_box(x, args, caption, "Box%s%d" % (args[0][1], sig))
                process.send_signal(sig)
                self.assert_ends(process, END_WITHIN, "after %s with the box open" % sig.name)
                self.assertEqual(x.private_files(), [])
                self.assertEqual(x.top_level_windows(), [])

    def test_killed_player_leaves_no_box(self):
        for args, caption in (self.ERROR, self.SETTINGS):
            with self.subTest(args=args):
                x = self.session()
                process = self.open_box(x, args, caption, "Kill%s" % args[0][1])
                process.kill()
                process.wait()
                self.assertEqual(wait_until(lambda: x.top_level_windows() == [], END_WITHIN, interval=0.1), True,
                                 x.top_level_windows())


class SessionBus(PlayerCase):
    """Started with no session bus set, the player starts none (libdbus would
    launch a daemon for the display that outlives the player and the server):
    in its own window, in a host's window, with music, and the tool measuring
    the screen."""

    def test_no_bus_daemon_is_started(self):
        show = two_slide_show(self.folder)
        for way in ("own window", "host window", "tool"):
            with self.subTest(way=way):
                x = self.session()
                home = os.path.join(x.root, "home")
                os.mkdir(home)
                env = {"HOME": home, "DBUS_SESSION_BUS_ADDRESS": None}
                if way == "tool":
                    photos = os.path.join(x.root, "photos")
                    os.mkdir(photos)
                    make_png(os.path.join(photos, "red.png"), 64, 48, "#ff0000")
                    x.run([TOOL, "pack", photos, "--canvas", "screen",
                           "--out", os.path.join(x.root, "screen.scr"), "--player", PLAYER], env=env, timeout=120)
                else:
                    process = x.start([show, "/S" if way == "own window" else "-root"], env=env)
                    self.wait_for_colour(x, (x.width // 2, x.height // 2), RED)
                    time.sleep(1.0)  # the music is playing: its synthesizer is up
                    process.send_signal(signal.SIGTERM)
                    self.assert_ends(process, END_WITHIN, way)
                launched = os.path.join(home, ".dbus", "session-bus")
                self.assertEqual(os.listdir(launched) if os.path.isdir(launched) else [], [],
                                 "a session bus was launched for the display")
                self.assertEqual(x.session_bus_daemons(), [])


def tiny_gif(path, width, height, colour):
    """A GIF of that size whose every pixel is colour, in a few bytes: one
    pixel's code and the end code, the rest left to the decoder's blank."""
    data = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + bytes(colour) + b"\0\0\0"
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02\x02\x44\x01\x00\x3b"
    with open(path, "wb") as f:
        f.write(data)


class MemoryBound(PlayerCase):
    """What the show holds and decodes at once stays within half of the
    memory available when it starts: the player runs in a mount namespace
    in which /proc/meminfo says so, in a window given to it (so a refusal
    goes to standard error and the player ends), and its peak resident size
    is measured."""

    COLOURS = [RED, GREEN, BLUE, (255, 255, 0)]

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("needs root for a mount namespace")

    def run_bounded(self, x, show, available, pane):
        """Runs the show with that much memory available; returns its exit
        status, its output and its peak resident size in bytes."""
        with open("/proc/meminfo") as f:
            lines = [line for line in f if not line.startswith("MemAvailable:")]
        fake = os.path.join(self.folder.dir, "meminfo")
        with open(fake, "w") as f:
            f.write("".join(lines[:2]) + "MemAvailable: %d kB\n" % (available >> 10) + "".join(lines[2:]))
        log = os.path.join(self.folder.dir, "player.log")
        with open(log, "wb") as output:
            process = subprocess.Popen(
                ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /proc/meminfo && exec "$@"', fake,
                 show, "/S", "--window-id", "0x%x" % pane.id],
                env=x.env, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                start_new_session=True)
        return process, log

    @staticmethod
    def ended(process, log):
        """Its exit status, output and peak resident size in bytes once it has
        ended; None while it runs."""
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == 0:
            return None
        process.returncode = os.waitstatus_to_exitcode(status)
        with open(log, "rb") as f:
            return process.returncode, f.read().decode("utf-8", "replace"), usage.ru_maxrss << 10

    def test_peak_stays_within_the_bound(self):
        mib = 1 << 20
        cases = [
            # side of four distinct GIFs, memory available, whether it is refused
            (16384, 7000 * mib, True),   # a gigabyte each: what is held ahead alone exceeds the bound
            (4096, 600 * mib, True),
            (4096, 1000 * mib, False),   # decoded one at a time within the bound
            (1024, 200 * mib, False),    # four at once
        ]
        for side, available, refused in cases:
            with self.subTest(side=side, available=available >> 20):
                x = self.session(640, 480)
                pane = PlainWindow(x.env["DISPLAY"], 0, 0, 640, 480)
                x.on_close(pane.close)
                slides = []
                for i, colour in enumerate(self.COLOURS):
                    name = "big%d.gif" % i
                    tiny_gif(os.path.join(self.folder.dir, name), side, side, colour)
                    slides.append({"picture": name, "time": 300, "offset": [0, 0], "transition": "cut"})
                show = self.folder.pack("Big%d" % side, {"canvas": {"width": 320, "height": 240},
                                                         "background": "#000000", "slides": slides})
                process, log = self.run_bounded(x, show, available, pane)
                # Twice round the show (every picture decoded twice), unless it ends first.
                order = self.COLOURS * 2
                shown = 0
                result = None
                deadline = time.monotonic() + 2 * PATIENCE
                while shown < len(order) and time.monotonic() < deadline:
                    result = self.ended(process, log)
                    if result is not None:
                        break
                    if x.screenshot().at(320, 240) == order[shown]:
                        shown += 1
                if result is None:
                    pane.destroy()
                    result = wait_until(lambda: self.ended(process, log), PATIENCE, interval=0.05)
                if result is None:
                    process.kill()
                    process.wait()
                    self.fail("the player did not end")
                status, output, peak = result
                self.assertLessEqual(peak, available // 2, "peak %d MiB" % (peak >> 20))
                self.assertEqual(status, 0, output)
                self.assertEqual("this machine can spare now" in output, refused, output)
                if not refused:
                    self.assertEqual(shown, len(order), "not every slide was shown twice")


def take_programs(player, tool):
    global PLAYER, TOOL
    PLAYER, TOOL = player, tool


if __name__ == "__main__":
    runner.run_tests(take_programs)
