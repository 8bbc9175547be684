"""End-to-end cases of the Windows screen saver under Wine.

usage: wine_e2e.py --prefix DIR --player SCR --tool TOOL --work DIR CASE
"""

import json
import pathlib
import shutil
import subprocess
import sys
import time

import winerun
from e2e.checks import PATIENCE, Failure, ended, expect, near, wait_until
from e2e.media import make_png, write_tune
from e2e.xsession import cursor_visible_pixels, request_close
from winerun import windows_path

CANVAS = (320, 240)
# The canvas's place on the 1024 x 768 screen: each half truncated on its own.
LEFT = winerun.SCREEN[0] // 2 - CANVAS[0] // 2
TOP = winerun.SCREEN[1] // 2 - CANVAS[1] // 2
RED, GREEN, BLUE, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)


class Case:
    def __init__(self, args):
        self.prefix = pathlib.Path(args.prefix)
        self.player = pathlib.Path(args.player)
        self.tool = pathlib.Path(args.tool) if args.tool else None
        self.windows_tool = pathlib.Path(args.windows_tool) if args.windows_tool else None
        self.work = pathlib.Path(args.work)
        self.host = pathlib.Path(args.host) if args.host else None
        self.name = args.case
        if self.work.exists():
            shutil.rmtree(self.work)
        self.work.mkdir(parents=True)
        self.temp = winerun.temp_folder(self.prefix) if (self.prefix / "user.reg").exists() else None

    @property
    def private(self):
        """The player's lasting folder in the temporary folder: the music stays there."""
        return self.temp / "slidesaver"

    def run_folders(self):
        """The run folders of the players (the pictures of each run); not a test's link among them."""
        return [folder for folder in sorted(self.private.glob("run-*")) + sorted(self.temp.glob("slidesaver-run-*"))
                if not folder.is_symlink()]

    def media_files(self, name):
        """Every file of that name the player may have written: in the
        temporary folder, the lasting folder and the run folders."""
        return [folder / name for folder in [self.temp, self.private, *self.run_folders()]
                if (folder / name).exists()]

    def media_name(self, stem):
        # Names of their own per case, so that no other case's files count.
        return f"e2e-{self.name}-{stem}"

    def pack(self, slides, music=None, background="#0000FF", pictures=()):
        """Packs a show from (name, colour, width, height) pictures and slide entries."""
        for name, colour, width, height in pictures:
            make_png(self.work / name, width, height, colour, "PNG24")
        manifest = {"canvas": {"width": CANVAS[0], "height": CANVAS[1]}, "background": background,
                    "slides": slides}
        if music is not None:
            manifest["music"] = music
        (self.work / "show.json").write_text(json.dumps(manifest))
        show = self.work / "show.scr"
        result = subprocess.run([str(self.tool), "pack", str(self.work / "show.json"), "--out", str(show),
                                 "--player", str(self.player)], capture_output=True, text=True, timeout=120)
        expect(result.returncode == 0, f"pack failed: {result.stderr}")
        for name in [s["picture"] for s in slides] + ([music] if music else []):
            for path in self.media_files(name):
                path.unlink()
        return show

    def standard_show(self):
        """A red 160 x 120 picture at (0, 0) on a blue canvas, then a green slide; with music."""
        red, green, tune = self.media_name("red.png"), self.media_name("green.png"), self.media_name("tune.mid")
        write_tune(self.work / tune)
        show = self.pack(
            slides=[{"picture": red, "time": 60000, "offset": [0, 0], "transition": "cut"},
                    {"picture": green, "time": 1000, "offset": "center", "transition": 5}],
            music=tune,
            pictures=[(red, "#FF0000", 160, 120), (green, "#00FF00", CANVAS[0], CANVAS[1])])
        return show, [red, green], tune

    def wait_for_canvas(self, session, process, timeout=90):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            expect(process.poll() is None, f"the show ended by itself with status {process.returncode}")
            screen = session.screenshot()
            if screen.at(LEFT + 8, TOP + 8) == RED:
                return session.screenshot(keep=self.work / "show.png")
            time.sleep(0.5)
        session.screenshot(keep=self.work / "no-canvas.png")
        raise Failure("the canvas never showed (screenshot no-canvas.png)")

    def check_layout(self, screen):
        expect(screen.region_colours(LEFT, TOP, 160, 120) == {RED}, "the picture is not at the canvas's top left")
        expect(screen.region_colours(LEFT + 160, TOP, CANVAS[0] - 160, CANVAS[1]) == {BLUE} and
               screen.region_colours(LEFT, TOP + 120, 160, CANVAS[1] - 120) == {BLUE},
               "the canvas around the picture is not in the background colour")
        ring = [(LEFT - 2, TOP - 2, CANVAS[0] + 4, 2), (LEFT - 2, TOP + CANVAS[1], CANVAS[0] + 4, 2),
                (LEFT - 2, TOP, 2, CANVAS[1]), (LEFT + CANVAS[0], TOP, 2, CANVAS[1]),
                (0, 0, winerun.SCREEN[0], 8), (0, winerun.SCREEN[1] - 8, winerun.SCREEN[0], 8)]
        for rect in ring:
            expect(screen.region_colours(*rect) == {BLACK}, f"the window around the canvas is not black at {rect}")


def show_stopped_by(case, stop):
    show, pictures, tune = case.standard_show()
    with winerun.session(case.prefix) as session:
        # The pointer rests away from the canvas; the show takes its place as the start.
        session.xdotool("mousemove", "600", "600")
        expect(cursor_visible_pixels(session.display) > 0, "no cursor to begin with")
        process = session.start(show, "/S")
        screen = case.wait_for_canvas(session, process)
        case.check_layout(screen)
        expect(cursor_visible_pixels(session.display) == 0, "the cursor is shown during the show")
        runs = case.run_folders()
        expect(len(runs) == 1, f"not one run folder: {runs}")
        for name in pictures:
            expect((runs[0] / name).read_bytes() == (case.work / name).read_bytes(),
                   f"{name} was not extracted into the run folder")
        expect((case.private / tune).read_bytes() == (case.work / tune).read_bytes(),
               "the music was not extracted into the lasting folder")
        time.sleep(1.0)
        expect(process.poll() is None, "the show ended without input")
        window = session.wait_for_window("^slidesaver$", timeout=PATIENCE)
        expect(window is not None, "no show window")
        if stop == "key":
            session.xdotool("windowfocus", "--sync", window)
            session.xdotool("key", "space")
        elif stop == "close":
            request_close(session.display, int(window, 0))
        elif stop == "click":
            session.xdotool("click", "1")
        else:
            session.xdotool("mousemove_relative", "--", "1", "0")
        status = ended(process)
        expect(status == 0, f"exit status {status}")
        expect(not any(run.exists() for run in runs), "the run folder is still there")
        for name in pictures:
            expect(not case.media_files(name), f"{name} is still in the temporary folder")
        expect(case.media_files(tune) == [case.private / tune] and
               (case.private / tune).read_bytes() == (case.work / tune).read_bytes(),
               "the music file did not stay in the lasting folder")
        (case.private / tune).unlink()


def case_unicode_temp(case):
    """A temporary folder whose name the ANSI code page cannot hold: the show
    works in its short form, and the files come and go in that folder."""
    original = winerun.temp_folder_setting(case.prefix)
    folder = r"C:\e2e-一時フォルダー"
    case.temp = winerun.unix_path(case.prefix, folder)
    case.temp.mkdir(parents=True, exist_ok=True)
    winerun.set_temp_folder(case.prefix, folder)
    try:
        show_stopped_by(case, "key")
    finally:
        winerun.set_temp_folder(case.prefix, original)
        shutil.rmtree(case.temp, ignore_errors=True)


def make_picture(case, stem, coder, pixels, options=()):
    """A 200 x 100 picture made by ImageMagick from two 100 x 100 halves."""
    name = case.media_name(stem)
    halves = [arg for half in pixels for arg in ("-size", "100x100", f"xc:{half}")]
    subprocess.run(["convert", *halves, "+append", *options, "-quality", "95", f"{coder}:{case.work / name}"],
                   check=True, timeout=60)
    return name


def show_slides_in_turn(case, show, pictures, expected):
    """Runs the show and waits for each slide in turn: expected[i] lists
    ((x, y) on the canvas, colour, tolerance) seen together on slide i."""
    with winerun.session(case.prefix) as session:
        session.xdotool("mousemove", "600", "600")
        process = session.start(show, "/S")
        for index, points in enumerate(expected):
            deadline = time.monotonic() + 90
            while True:
                expect(process.poll() is None, "the show ended by itself")
                screen = session.screenshot()
                seen = [screen.at(LEFT + x, TOP + y) for (x, y), _, _ in points]
                if all(near(c, colour, tolerance) for c, (_, colour, tolerance) in zip(seen, points)):
                    break
                if time.monotonic() > deadline:
                    session.screenshot(keep=case.work / f"no-slide-{index}.png")
                    raise Failure(f"slide {index} never showed (screenshot no-slide-{index}.png; "
                                  f"seen {seen}, expected {points})")
                time.sleep(0.3)
        session.xdotool("mousemove_relative", "--", "0", "1")
        expect(ended(process) == 0, "the show did not end cleanly")
        for name in pictures:
            expect(not case.media_files(name), f"{name} is still in the temporary folder")


def case_picture_formats(case):
    """JPEG, BMP and GIF slides, each shown at its natural size and offset."""
    formats = [("jpg", "JPEG", (230, 40, 40), 12), ("bmp", "BMP3", (40, 230, 40), 0), ("gif", "GIF", (40, 40, 230), 0)]
    pictures = [make_picture(case, f"picture.{extension}", coder, ["rgb(%d,%d,%d)" % colour] * 2)
                for extension, coder, colour, _ in formats]
    slides = [{"picture": name, "time": 2500, "offset": [10, 20], "transition": "cut"} for name in pictures]
    show = case.pack(slides=slides, background="#000080")
    navy = (0, 0, 128)
    # Inside at the corners and the middle, the background just outside them.
    expected = [[(point, colour, tolerance) for point in ((10, 20), (209, 119), (110, 70))] +
                [(point, navy, 0) for point in ((9, 20), (210, 119), (10, 19), (209, 120))]
                for _, _, colour, tolerance in formats]
    show_slides_in_turn(case, show, pictures, expected)


def case_transparent_pictures(case):
    """A picture's transparency shows the canvas's background colour: PNG
    alpha, GIF transparency and a BMP with an alpha mask; a 32-bit BMP
    without an alpha mask stays opaque. A CMYK JPEG shows its true colours."""
    background = (0x20, 0x80, 0x40)
    red, white = (255, 0, 0), (255, 255, 255)
    # Blue and magenta at coverage 0.6 over the background, rounded (each
    # slide its own colour, so none can pass for another as the show loops).
    blue_over, magenta_over = (tuple(round(0.6 * c + 0.4 * g) for c, g in zip(colour, background))
                               for colour in ((0, 0, 255), (255, 0, 255)))
    cases = [
        ("alpha.png", "PNG32", "rgba(0,0,255,0.6)", (), blue_over, 1),
        ("transparent.gif", "GIF", "rgba(255,255,255,0)", (), background, 0),
        ("alpha.bmp", "BMP", "rgba(255,0,255,0.6)", (), magenta_over, 1),
        ("plain32.bmp", "BMP3", "rgba(255,255,255,0)", ("-define", "bmp3:alpha=true"), white, 0),
        ("cmyk.jpg", "JPEG", "rgb(40,200,230)", ("-colorspace", "CMYK"), (40, 200, 230), 16),
    ]
    pictures = [make_picture(case, stem, coder, ["red", right], options) for stem, coder, right, options, _, _ in cases]
    slides = [{"picture": name, "time": 2500, "offset": [10, 20], "transition": "cut"} for name in pictures]
    show = case.pack(slides=slides, background="#%02X%02X%02X" % background)
    expected = [[((60, 70), red, 16), ((160, 70), colour, tolerance), ((5, 5), background, 0)]
                for _, _, _, _, colour, tolerance in cases]
    show_slides_in_turn(case, show, pictures, expected)


def case_transitions(case):
    """Slides of 200 ms cycling through the ten transitions: every screenshot
    shows only the slides' colours on the canvas and black around it."""
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255)]
    pictures = [(case.media_name(f"t{i}.png"), "#%02X%02X%02X" % c, CANVAS[0], CANVAS[1])
                for i, c in enumerate(colours)]
    slides = [{"picture": pictures[i % 5][0], "time": 200, "offset": [0, 0], "transition": i + 1}
              for i in range(10)]
    show = case.pack(slides=slides, pictures=pictures)
    with winerun.session(case.prefix) as session:
        session.xdotool("mousemove", "600", "600")
        process = session.start(show, "/S")
        window = session.wait_for_window("^slidesaver$", timeout=90)
        expect(window is not None, "no show window")
        # Twelve screenshots at least, and on until three slides have been
        # seen (the slides change by the clock, the screenshots come slowly
        # on a loaded machine).
        seen = set()
        shot, started = 0, time.monotonic()
        while shot < 12 or (len(seen & set(colours)) < 3 and time.monotonic() - started < PATIENCE):
            shot += 1
            time.sleep(0.7)
            expect(process.poll() is None, f"the show ended by itself with status {process.returncode}")
            screen = session.screenshot()
            canvas = screen.region_colours(LEFT, TOP, CANVAS[0], CANVAS[1])
            seen |= canvas
            if not canvas <= set(colours) | {BLACK}:
                session.screenshot(keep=case.work / f"shot{shot}.png")
                raise Failure(f"foreign colours on the canvas: {sorted(canvas - set(colours))[:5]}")
            around = screen.region_colours(LEFT - 4, TOP - 4, CANVAS[0] + 8, 4) | \
                screen.region_colours(LEFT - 4, TOP + CANVAS[1], CANVAS[0] + 8, 4)
            expect(around == {BLACK}, "something was drawn outside the canvas")
        expect(len(seen & set(colours)) >= 3, f"the slides did not change: {seen}")
        session.xdotool("windowfocus", "--sync", window)
        session.xdotool("key", "Escape")
        expect(ended(process) == 0, "the show did not end cleanly")
        for name, *_ in pictures:
            expect(not case.media_files(name), f"{name} is still in the temporary folder")


def case_slide_in_band(case):
    """A slide-in from the right reaches the screen frame by frame, each
    frame blitting only the part it changed: the band of the incoming slide
    grows from the canvas's right edge and is whole, with the outgoing slide
    beside it and nothing else."""
    red, green = case.media_name("band-red.png"), case.media_name("band-green.png")
    show = case.pack(slides=[{"picture": red, "time": 1500, "offset": [0, 0], "transition": 6},
                             {"picture": green, "time": 60000, "offset": [0, 0], "transition": "cut"}],
                     pictures=[(red, "#FF0000", CANVAS[0], CANVAS[1]), (green, "#00FF00", CANVAS[0], CANVAS[1])])
    with winerun.session(case.prefix) as session:
        # A loaded machine may take a screenshot as long as the whole slide-in:
        # a run in which no frame between the slides was caught is run again,
        # every frame caught checked as it is.
        bands = wait_until(lambda: slide_in_bands(session, show), PATIENCE, interval=0)
        expect(bands, "no frame between the two slides was seen")


def slide_in_bands(session, show):
    """Runs the show through its slide-in, checking each frame caught; the
    widths of the incoming slide's band in them."""
    session.xdotool("mousemove", "600", "600")
    process = session.start(show, "/S")
    window = session.wait_for_window("^slidesaver$", timeout=90)
    expect(window is not None, "no show window")
    bands = []
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        expect(process.poll() is None, f"the show ended by itself with status {process.returncode}")
        screen = session.screenshot()
        row = [screen.at(LEFT + x, TOP + CANVAS[1] // 2) for x in range(CANVAS[0])]
        green_width = row.count(GREEN)
        if green_width == CANVAS[0]:
            break
        if green_width > 0:
            expect(green_width + row.count(RED) == CANVAS[0], f"foreign colours in the row: {set(row)}")
            band = screen.region_colours(LEFT + CANVAS[0] - green_width, TOP, green_width, CANVAS[1])
            expect(band == {GREEN}, f"the band at the right edge is not whole: {sorted(band)[:5]}")
            bands.append(green_width)
    expect(screen.region_colours(LEFT, TOP, CANVAS[0], CANVAS[1]) == {GREEN}, "the slide-in did not finish")
    expect(bands == sorted(bands), f"the band shrank: {bands}")
    session.xdotool("windowfocus", "--sync", window)
    session.xdotool("key", "Escape")
    expect(ended(process) == 0, "the show did not end cleanly")
    return bands


def case_show_key(case):
    show_stopped_by(case, "key")


def case_show_click(case):
    show_stopped_by(case, "click")


def case_show_close(case):
    show_stopped_by(case, "close")


def case_show_move(case):
    show_stopped_by(case, "move")


def ink_glyph_shapes(screen, left, top, width, height):
    """Column runs of dark pixels in a rectangle, each as (width, ink count)."""
    shapes, run_width, run_ink = [], 0, 0
    for x in range(left, left + width):
        ink = sum(1 for y in range(top, top + height) if max(screen.at(x, y)) < 128)
        if ink:
            run_width, run_ink = run_width + 1, run_ink + ink
        elif run_width:
            shapes.append((run_width, run_ink))
            run_width, run_ink = 0, 0
    if run_width:
        shapes.append((run_width, run_ink))
    return shapes


def message_box(case, switch, caption, expected_glyphs):
    show, pictures, tune = case.standard_show()
    with winerun.session(case.prefix) as session:
        process = session.start(show, switch)
        box = session.wait_for_window("^" + caption + "$", timeout=90)
        expect(box is not None, f"no box with the caption {caption}")
        geometry = dict(line.split("=", 1) for line in
                        session.xdotool("getwindowgeometry", "--shell", box).split())
        x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

        def prompt_shapes():
            # The prompt sits right of the icon, above the button.
            return ink_glyph_shapes(session.screenshot(), x + 48, y + 4, w - 52, h // 2)

        # Missing glyphs would be drawn as one and the same empty box each;
        # the box may still be drawing its text when it is first seen.
        shapes = wait_until(lambda: (lambda found: found if len(set(found)) >= expected_glyphs // 2 else None)(
            prompt_shapes()), PATIENCE, interval=0.3) or prompt_shapes()
        session.screenshot(keep=case.work / f"box{switch.strip('/')}.png")
        distinct = len(set(shapes))
        expect(distinct >= expected_glyphs // 2,
               f"the prompt is not drawn in legible glyphs ({len(shapes)} shapes, {distinct} distinct)")
        expect(process.poll() is None, "the program ended before the box was closed")
        session.xdotool("windowfocus", "--sync", box)
        session.xdotool("key", "Return")
        status = ended(process)
        expect(status == 0, f"exit status {status}")
        for name in pictures + [tune]:
            expect(not case.media_files(name), f"{switch} wrote {name}")


def case_settings(case):
    message_box(case, "/C", "スクリーンセーバー", len("設定項目はありません"))


def case_settings_owner(case):
    """/c:HWND: the settings box belongs to the window the switch names (the
    settings dialog), so it opens above it. A host program plays the dialog."""
    expect(case.host is not None and case.host.exists(), f"the settings host program is missing: {case.host}")
    show, pictures, tune = case.standard_show()
    report = case.work / "owner.txt"
    with winerun.session(case.prefix) as session:
        process = session.start(case.host, windows_path(show), windows_path(report))
        status = ended(process, timeout=120)
        found = report.read_text().strip() if report.exists() else "no report"
        expect(status == 0, f"the settings box is not owned by the window /c: named ({found}; status {status})")
        for name in pictures + [tune]:
            expect(not case.media_files(name), f"/c: wrote {name}")


def case_password(case):
    message_box(case, "/a", "スクリーンセーバー", len("パスワードの設定は出来ません"))


def case_quick_exits(case):
    show, pictures, tune = case.standard_show()
    with winerun.session(case.prefix) as session:
        for arguments in (["/P", "1234"], ["/p1234"], [], ["-s"]):
            started = time.monotonic()
            process = session.start(show, *arguments)
            status = ended(process, timeout=30)
            expect(status == 0, f"{arguments}: exit status {status}")
            expect(not session.windows_named("."), f"{arguments}: a window remains")
            for name in pictures + [tune]:
                expect(not case.media_files(name), f"{arguments}: {name} was written")
            print(f"{arguments or 'no argument'}: ended after {time.monotonic() - started:.1f} s")


def case_second_instance(case):
    show, pictures, tune = case.standard_show()
    with winerun.session(case.prefix) as session:
        session.xdotool("mousemove", "600", "600")
        first = session.start(show, "/S")
        case.wait_for_canvas(session, first)
        for arguments in (["/C"], ["/S"]):
            second = session.start(show, *arguments)
            deadline = time.monotonic() + 30
            while second.poll() is None and time.monotonic() < deadline:
                expect(not session.windows_named("^スクリーンセーバー$"), f"the second instance {arguments} showed a box")
                time.sleep(0.2)
            status = ended(second, timeout=1)
            expect(status == 0, f"the second instance {arguments} ended with status {status}")
            expect(first.poll() is None, "the first instance ended")
        expect(len(session.windows_named("^slidesaver$")) == 1, "not exactly one show window")
        session.xdotool("key", "space")
        expect(ended(first) == 0, "the first instance did not end cleanly")
        for path in case.media_files(tune):
            path.unlink()


def colour_of(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def same_named_show(case, name, colours):
    """A show in a folder of its own whose pictures are named 0.png, 1.png, ...
    and its music bgm.mid, as every show made from a folder names them."""
    work = case.work / name
    work.mkdir()
    pictures = [(f"{i}.png", colour) for i, colour in enumerate(colours)]
    for picture, colour in pictures:
        make_png(work / picture, CANVAS[0], CANVAS[1], colour, "PNG24")
    write_tune(work / "bgm.mid")
    manifest = {"canvas": {"width": CANVAS[0], "height": CANVAS[1]}, "background": "#000000", "music": "bgm.mid",
                "slides": [{"picture": picture, "time": 300, "offset": [0, 0], "transition": "cut"}
                           for picture, _ in pictures]}
    (work / "show.json").write_text(json.dumps(manifest))
    show = work / f"{name}.scr"
    result = subprocess.run([str(case.tool), "pack", str(work / "show.json"), "--out", str(show),
                             "--player", str(case.player)], capture_output=True, text=True, timeout=120)
    expect(result.returncode == 0, f"pack failed: {result.stderr}")
    return show, {picture: (work / picture).read_bytes() for picture, _ in pictures}


def wait_for_colour(case, session, process, colour, what, timeout=90):
    deadline = time.monotonic() + timeout
    while session.screenshot().at(LEFT + 8, TOP + 8) != colour:
        expect(process.poll() is None, f"{what} ended by itself with status {process.returncode}")
        if time.monotonic() > deadline:
            session.screenshot(keep=case.work / "no-colour.png")
            raise Failure(f"{what} never showed {colour} (screenshot no-colour.png)")
        time.sleep(0.3)


def canvas_colours_until(session, expected, seconds):
    """The colours seen at the canvas's corner for at least seconds, and on
    until every expected one has been seen, something else has, or PATIENCE
    has passed (a loaded machine takes its screenshots slowly)."""
    seen = set()
    started = time.monotonic()
    while True:
        seen.add(session.screenshot().at(LEFT + 8, TOP + 8))
        elapsed = time.monotonic() - started
        if not seen <= expected or elapsed >= PATIENCE or (elapsed >= seconds and seen == expected):
            return seen
        time.sleep(0.1)


def run_folder_holding(case, pictures):
    """The one run folder whose pictures are exactly these bytes."""
    return [run for run in case.run_folders()
            if all((run / name).is_file() and (run / name).read_bytes() == data for name, data in pictures.items())]


def case_users_files(case):
    """A user's own files in the temporary folder named like the show's
    pictures and music stay as they are, during the show and after it."""
    show, pictures, tune = case.standard_show()
    users = {name: f"the user's own {name}\n".encode() for name in pictures + [tune]}
    for name, data in users.items():
        (case.temp / name).write_bytes(data)
    stamps = {name: (case.temp / name).stat().st_mtime_ns for name in users}
    with winerun.session(case.prefix) as session:
        session.xdotool("mousemove", "600", "600")
        process = session.start(show, "/S")
        case.wait_for_canvas(session, process)
        for name, data in users.items():
            expect((case.temp / name).read_bytes() == data, f"the user's {name} was written over during the show")
        session.xdotool("mousemove_relative", "--", "1", "0")
        expect(ended(process) == 0, "the show did not end cleanly")
    for name, data in users.items():
        expect((case.temp / name).is_file() and (case.temp / name).read_bytes() == data and
               (case.temp / name).stat().st_mtime_ns == stamps[name], f"the user's {name} did not stay as it was")
        (case.temp / name).unlink()
    expect((case.private / tune).read_bytes() == (case.work / tune).read_bytes(), "the music is not in its folder")


def case_two_shows(case):
    """Two different shows at once, their pictures and music named alike:
    each keeps its own pictures to the end. The first decodes its pictures
    again as it goes round (a budget of less than one picture), so it shows
    whatever its files hold at each slide."""
    first_colours = ("#FF0000", "#00FF00", "#00FFFF", "#FF00FF")
    first, first_pictures = same_named_show(case, "first", first_colours)
    second, second_pictures = same_named_show(case, "second", ("#0000FF", "#FFFF00", "#FFFFFF", "#808080"))
    own = {colour_of(c) for c in first_colours}
    ahead = {"SLIDESAVER_PICTURE_BUDGET": "1"}
    with winerun.session(case.prefix) as session:
        session.xdotool("mousemove", "600", "600")
        one = session.start(first, "/S", env=ahead)
        wait_for_colour(case, session, one, RED, "the first show")
        two = session.start(second, "/S", env=ahead)
        wait_for_colour(case, session, two, BLUE, "the second show")
        expect(len(run_folder_holding(case, first_pictures)) == 1, "the second show's start took the first one's pictures")
        expect(len(run_folder_holding(case, second_pictures)) == 1, "the second show's pictures are not in a folder")
        window = session.wait_for_window("^slidesaver$", timeout=PATIENCE)
        session.xdotool("key", "space")
        expect(ended(two) == 0, "the second show did not end cleanly")
        expect(one.poll() is None, "the first show ended with the second")
        expect(not run_folder_holding(case, second_pictures), "the second show's pictures stayed")
        expect(len(run_folder_holding(case, first_pictures)) == 1, "the second show's end took the first one's pictures")
        seen = canvas_colours_until(session, own, 3.0)
        expect(not session.windows_named("^エラー$"), "the first show lost its pictures (error box)")
        expect(seen == own, f"the first show did not go on with its own slides: {seen}")
        expect(window is not None, "no show window")
        session.xdotool("mousemove_relative", "--", "1", "0")
        expect(ended(one) == 0, "the first show did not end cleanly")
    expect(not case.run_folders(), f"run folders stayed: {case.run_folders()}")
    (case.private / "bgm.mid").unlink(missing_ok=True)


def case_killed_run(case):
    """A show that was killed leaves its run folder; the next start sweeps
    it, and a folder or link of another kind among the run folders stays."""
    show, pictures, tune = case.standard_show()
    outside = case.work / "outside"
    outside.mkdir()
    (outside / pictures[0]).write_bytes(b"the user's own picture")
    with winerun.session(case.prefix) as session:
        session.xdotool("mousemove", "600", "600")
        killed = session.start(show, "/S")
        case.wait_for_canvas(session, killed)
        left = case.run_folders()
        expect(len(left) == 1, f"not one run folder: {left}")
        killed.kill()
        killed.wait(30)
        winerun.kill_wineserver(case.prefix)
        expect(left[0].is_dir() and (left[0] / pictures[0]).exists(), "the killed show's folder went by itself")
        # A new player may get the same process id, and so the same folder name: a mark of the test's own tells.
        (left[0] / "mark").write_bytes(b"")
        # Wine shows a link to a folder as a reparse point: the nearest it has to a junction.
        link = case.private / "run-1-0"
        link.symlink_to(outside)
        try:
            again = session.start(show, "/S")
            case.wait_for_canvas(session, again)
            runs = case.run_folders()
            expect(len(runs) == 1 and not (runs[0] / "mark").exists(),
                   f"the killed show's run folder was not swept: {[(r, sorted(p.name for p in r.iterdir())) for r in runs]}")
            expect(link.is_symlink() and (outside / pictures[0]).read_bytes() == b"the user's own picture",
                   "the sweep went through a link")
            session.xdotool("mousemove_relative", "--", "1", "0")
            expect(ended(again) == 0, "the show did not end cleanly")
        finally:
            link.unlink()
    expect(not case.run_folders(), f"run folders stayed: {case.run_folders()}")
    (case.private / tune).unlink(missing_ok=True)


def case_planted_folder(case):
    """Something planted where the lasting folder goes (a file, a link to a
    folder, which Wine shows as a reparse point) is refused and left as it is:
    nothing is written through it. The run then has a folder of a fresh name
    in the temporary folder, the music in it too, all removed at the end."""
    outside = case.work / "outside"
    outside.mkdir()
    plants = {"file": lambda: case.private.write_bytes(b"the user's own file"),
              "link": lambda: case.private.symlink_to(outside)}
    for kind, plant in plants.items():
        show, pictures, tune = case.standard_show()
        if case.private.is_dir() and not case.private.is_symlink():
            shutil.rmtree(case.private)
        plant()
        try:
            with winerun.session(case.prefix) as session:
                session.xdotool("mousemove", "600", "600")
                process = session.start(show, "/S")
                case.wait_for_canvas(session, process)
                runs = case.run_folders()
                expect(len(runs) == 1 and runs[0].parent == case.temp, f"{kind}: not one run folder of its own: {runs}")
                expect(sorted(p.name for p in runs[0].iterdir()) == sorted(pictures + [tune]),
                       f"{kind}: the media are not in the run folder")
                session.xdotool("mousemove_relative", "--", "1", "0")
                expect(ended(process) == 0, f"{kind}: the show did not end cleanly")
            expect(not any(run.exists() for run in runs), f"{kind}: the run folder stayed")
            expect(not list(outside.iterdir()), f"{kind}: something was written through the link")
            if kind == "file":
                expect(case.private.read_bytes() == b"the user's own file", "the planted file was changed")
            else:
                expect(case.private.is_symlink(), "the planted link was removed")
        finally:
            if case.private.is_symlink() or case.private.is_file():
                case.private.unlink()


def case_error_box(case):
    bad = case.media_name("bad.png")
    show = case.pack(slides=[{"picture": bad, "time": 1000, "offset": [0, 0], "transition": "cut"}],
                     pictures=[(bad, "#FF0000", 16, 16)])
    # Spoil the packed picture's signature: same length, so the block still reads.
    packed = bytearray(show.read_bytes())
    signature = packed.rfind(b"\x89PNG\r\n\x1a\n")
    expect(signature > 0, "the packed picture was not found in the show")
    packed[signature:signature + 4] = b"XXXX"
    show.write_bytes(bytes(packed))
    with winerun.session(case.prefix) as session:
        process = session.start(show, "/s")
        box = session.wait_for_window("^エラー$", timeout=90)
        expect(box is not None, "no error box")
        expect(not session.windows_named("^slidesaver$"), "the show window was shown before the error")
        time.sleep(1.0)
        session.screenshot(keep=case.work / "error.png")
        session.xdotool("windowfocus", "--sync", box)
        session.xdotool("key", "Return")
        status = ended(process)
        expect(status == 0, f"exit status {status}")
        expect(not case.media_files(bad), "the picture was not removed")


# What a Windows installation has of its own; anything else would have to travel with the .scr.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "windowscodecs.dll", "winmm.dll",
               "msvcrt.dll", "advapi32.dll", "shell32.dll", "oleaut32.dll"}


def case_imports(case):
    """The .scr and slidesaver-tool.exe are linked statically: they import nothing beyond the system's own DLLs."""
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    expect(objdump is not None, "x86_64-w64-mingw32-objdump is missing")
    # The .scr is a GUI program; the tool a console one (its commands print).
    programs = [(case.player, "00000002")] + ([(case.windows_tool, "00000003")] if case.windows_tool else [])
    for program, subsystem in programs:
        dump = subprocess.run([objdump, "-p", str(program)], capture_output=True, text=True, timeout=60,
                              check=True).stdout
        imports = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
        expect(imports, f"no imports found in {program.name}")
        expect(imports <= SYSTEM_DLLS,
               f"{program.name} needs DLLs that Windows does not have: {sorted(imports - SYSTEM_DLLS)}")
        expect("subsystem\t\t" + subsystem in dump.lower(), f"{program.name} is not of subsystem {subsystem}")


CASES = {
    "imports": case_imports,
    "show-key": case_show_key,
    "show-click": case_show_click,
    "show-move": case_show_move,
    "show-close": case_show_close,
    "unicode-temp": case_unicode_temp,
    "picture-formats": case_picture_formats,
    "transparent-pictures": case_transparent_pictures,
    "transitions": case_transitions,
    "slide-in-band": case_slide_in_band,
    "settings": case_settings,
    "settings-owner": case_settings_owner,
    "password": case_password,
    "quick-exits": case_quick_exits,
    "second-instance": case_second_instance,
    "error-box": case_error_box,
    "users-files": case_users_files,
    "two-shows": case_two_shows,
    "killed-run": case_killed_run,
    "planted-folder": case_planted_folder,
}


# Options: the prefix is the pool's base, work a folder of the case's own.
OPTIONS = {"player": False, "tool": False, "windows-tool": False, "work": False, "host": False}

if __name__ == "__main__":
    # imports reads the programs' headers only: it needs no prefix, so it
    # neither waits for the prefix case nor takes a prefix of the pool.
    sys.exit(winerun.main(CASES, OPTIONS, Case, without_wine={"imports"}))
