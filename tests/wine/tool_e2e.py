"""End-to-end cases of slidesaver-tool.exe under Wine, checked with the Linux tool.

usage: tool_e2e.py --prefix DIR --windows-tool EXE --tool TOOL --box-text EXE --work DIR CASE
"""

import json
import pathlib
import shlex
import shutil
import subprocess
import sys
import time

import winerun
from e2e.checks import ended, expect
from e2e.media import with_orientation
from winerun import windows_path

# A folder outside the ANSI code page (Japanese) with a Latin-1 letter as well.
UNICODE_FOLDER = "写真 é"


class Case:
    def __init__(self, args):
        self.prefix = pathlib.Path(args.prefix)
        self.windows_tool = pathlib.Path(args.windows_tool)
        self.tool = pathlib.Path(args.tool)
        # A Windows program that reads a message box's text and presses its OK.
        self.box_text = pathlib.Path(args.box_text)
        # The player the Windows tool packs by default: built beside it.
        self.player = (self.windows_tool.parent / ".." / "slidesaver" / "slidesaver.scr").resolve()
        self.work = pathlib.Path(args.work)
        if self.work.exists():
            shutil.rmtree(self.work)
        self.work.mkdir(parents=True)

    def wine(self, *arguments, timeout=180):
        """Runs the Windows tool to its end without a display; (status, stdout, stderr)."""
        result = subprocess.run(["wine", str(self.windows_tool), *map(str, arguments)],
                                env=winerun.wine_environment(self.prefix), capture_output=True, timeout=timeout)
        return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")

    def prompt(self, *arguments, timeout=180):
        """Runs the Windows tool in a command prompt: from a batch file in cmd.exe, on a console the two
        share (a terminal's, from script(1)); (status, stderr)."""
        err = self.work / "prompt-err.txt"
        batch = self.work / "prompt.bat"
        line = " ".join(f'"{argument}"' for argument in (windows_path(self.windows_tool), *arguments))
        batch.write_text(f'@{line} 2> "{windows_path(err)}"\r\n@exit /b %errorlevel%\r\n')
        result = subprocess.run(["script", "-qec", shlex.join(["wine", "cmd", "/c", windows_path(batch)]), "/dev/null"],
                                env=winerun.wine_environment(self.prefix), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        return result.returncode, err.read_text(encoding="utf-8", errors="replace") if err.exists() else ""

    def linux(self, *arguments, timeout=180):
        result = subprocess.run([str(self.tool), *map(str, arguments)], capture_output=True, timeout=timeout)
        return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")

    def info(self, show):
        status, out, err = self.linux("info", "--json", show)
        expect(status == 0, f"the Linux tool cannot read {show.name}: {err}")
        return json.loads(out)


def make_picture(path, *convert_arguments, format=""):
    subprocess.run(["convert", *convert_arguments, format + str(path)], check=True, timeout=60)


def psnr(a, b):
    """ImageMagick's PSNR of two pictures in dB (inf when they are the same)."""
    result = subprocess.run(["compare", "-metric", "PSNR", str(a), str(b), "null:"], capture_output=True, text=True,
                            timeout=60)
    text = result.stderr.strip().split()[0] if result.stderr.strip() else ""
    expect(result.returncode in (0, 1) and text, f"compare failed on {a.name}: {result.stderr}")
    return float("inf") if text == "inf" else float(text)


def compare_renders(case, show, label, max_frames):
    """Renders the show with both tools and compares the frames one by one."""
    frames = {}
    for side, run in (("windows", case.wine), ("linux", case.linux)):
        out = case.work / f"{label}-frames-{side}"
        status, _, err = run("render", show, "--out", out, "--max-frames", max_frames, timeout=600)
        expect(status == 0, f"{side} render of {label} failed: {err}")
        frames[side] = out
    index = {side: (frames[side] / "frames.tsv").read_text() for side in frames}
    expect(index["windows"] == index["linux"], f"{label}: the frames' ticks differ between the tools")
    names = sorted(p.name for p in frames["linux"].glob("*.png"))
    expect(len(names) == max_frames, f"{label}: {len(names)} frames, not {max_frames}")
    worst = min(psnr(frames["windows"] / name, frames["linux"] / name) for name in names)
    print(f"{label}: {len(names)} frames, lowest PSNR {worst:.1f} dB")
    expect(worst > 35, f"{label}: a frame of the Windows render is {worst:.1f} dB from the Linux one")


def case_commands(case):
    """pack, info and render of a manifest in a Unicode folder, and demo, against the Linux tool."""
    folder = case.work / UNICODE_FOLDER
    folder.mkdir()
    make_picture(folder / "landscape.jpg", "-size", "400x300", "gradient:#FF8000-#0040FF", "-quality", "92")
    make_picture(folder / "portrait.png", "-seed", "3", "-size", "200x300", "plasma:fractal")
    make_picture(folder / "café.bmp", "-size", "120x90", "xc:#20C040", format="BMP3:")
    make_picture(folder / "夜.gif", "-size", "90x60", "pattern:checkerboard")
    manifest = {"canvas": {"width": 320, "height": 240}, "background": "#102030",
                "slides": [{"picture": "landscape.jpg", "time": 400, "transition": "cut"},
                           {"picture": "portrait.png", "time": 300, "offset": [-10, 5], "transition": "blinds"},
                           {"picture": "café.bmp", "time": 300, "transition": "spiral-tiles"},
                           {"picture": "夜.gif", "name": "night.gif", "time": 300, "transition": 3}]}
    (folder / "show.json").write_text(json.dumps(manifest, ensure_ascii=False), encoding="utf-8")

    # The player by default is the .scr built beside the tool; the paths are the folder's own.
    windows_show = folder / "ショー.scr"
    status, _, err = case.wine("pack", windows_path(folder / "show.json"), "--out", windows_path(windows_show))
    expect(status == 0, f"pack failed: {err}")
    linux_show = case.work / "linux.scr"
    status, _, err = case.linux("pack", folder / "show.json", "--out", linux_show, "--player", case.player)
    expect(status == 0, f"the Linux pack failed: {err}")
    info = case.info(windows_show)
    names = [slide["FileName"] for slide in info["Slides"]]
    # Names in the show are bytes of code page 1252 (Wine's default), listed as U+0000-U+00FF.
    expect(names == ["landscape.jpg", "portrait.png", "caf\u00e9.bmp", "night.gif"], f"names stored as {names}")
    # The same show as the Linux tool's, which stores names as their UTF-8 bytes, but for that one name.
    linux_info = case.info(linux_show)
    expect(linux_info["Slides"][2]["FileName"] == "caf\u00c3\u00a9.bmp", "the Linux tool's name changed")
    expect(without_name(info, 2) == without_name(linux_info, 2),
           "the Windows tool's show differs from the Linux tool's show of the same manifest")
    expect(windows_show.read_bytes()[:-info_block_length(windows_show)] == case.player.read_bytes(),
           "the show does not begin with the player beside the tool")

    status, out, err = case.wine("info", "--json", windows_path(windows_show))
    expect(status == 0 and json.loads(out) == info, f"the Windows tool's info --json differs: {err}")

    # A name that code page 1252 cannot hold is refused, and the show left as it was.
    before = windows_show.read_bytes()
    manifest["slides"][3].pop("name")
    (folder / "show.json").write_text(json.dumps(manifest, ensure_ascii=False), encoding="utf-8")
    status, _, err = case.wine("pack", windows_path(folder / "show.json"), "--out", windows_path(windows_show))
    expect(status == 1, f"a name outside the code page was packed (status {status})")
    expect("夜.gif" in err and "ANSI code page (1252)" in err and '"name"' in err,
           f"the refusal does not say what to do: {err}")
    expect(windows_show.read_bytes() == before, "the refused pack changed the show")
    manifest["slides"][3]["name"] = "night.gif"
    (folder / "show.json").write_text(json.dumps(manifest, ensure_ascii=False), encoding="utf-8")

    # An --out that is one of the inputs, spelled another way through the wide path, is refused untouched.
    picture = folder / "夜.gif"
    picture_bytes = picture.read_bytes()
    other_spelling = windows_path(folder) + "\\..\\" + UNICODE_FOLDER + "\\夜.gif"
    status, _, err = case.wine("pack", windows_path(folder / "show.json"), "--out", other_spelling)
    expect(status == 1 and "same file as the input" in err, f"an --out over a picture was not refused: {err}")
    expect(picture.read_bytes() == picture_bytes, "the refused pack changed the picture")
    player_bytes = case.player.read_bytes()
    status, _, err = case.wine("demo", "--out", windows_path(case.player))
    expect(status == 1 and "same file as the input" in err, f"a demo over the player was not refused: {err}")
    expect(case.player.read_bytes() == player_bytes, "the refused demo changed the player")

    # The .scr is recognised as a player by its mark; a Windows program without it is refused.
    status, _, err = case.wine("pack", windows_path(folder / "show.json"), "--out", windows_path(case.work / "x.scr"),
                               "--player", windows_path(case.windows_tool))
    expect(status == 1 and "not a slidesaver player" in err, f"the tool itself was taken for a player: {err}")
    expect(not (case.work / "x.scr").exists(), "a show was written onto a program that is not a player")

    # Frames on the headless platform with WIC decoding, against SDL2_image's.
    compare_renders(case, windows_show, "manifest", 60)

    # The demo: made with WIC's encoders, the same show as the Linux tool's but for the pictures' bytes.
    windows_demo = case.work / "demo-windows.scr"
    status, _, err = case.wine("demo", "--out", windows_path(windows_demo))
    expect(status == 0, f"demo failed: {err}")
    linux_demo = case.work / "demo-linux.scr"
    status, _, err = case.linux("demo", "--out", linux_demo, "--player", case.player)
    expect(status == 0, f"the Linux demo failed: {err}")

    def shape(show):
        info = case.info(show)
        for slide in info["Slides"]:
            slide.pop("FileData")
        return info

    expect(shape(windows_demo) == shape(linux_demo), "the Windows demo's slides differ from the Linux demo's")
    compare_renders(case, windows_demo, "demo", 40)


def without_name(info, slide):
    copy = json.loads(json.dumps(info))
    del copy["Slides"][slide]["FileName"]
    return copy


def info_block_length(show):
    return int.from_bytes(show.read_bytes()[-4:], "little")


def box_text_shot(session, case, pattern, keep):
    box = session.wait_for_window(pattern, timeout=90)
    expect(box is not None, f"no message box {pattern}")
    time.sleep(1.0)  # drawn completely
    session.screenshot(keep=case.work / keep)
    return box


def read_box(session, case, keep):
    """The text of the tool's box as it shows it (a screenshot kept), the box then closed with OK."""
    box_text_shot(session, case, "^slidesaver-tool$", keep + ".png")
    report = case.work / (keep + ".txt")
    status = session.run(case.box_text, "slidesaver-tool", windows_path(report), "60", timeout=120)
    expect(status == 0 and report.exists(), f"the box {keep} could not be read (status {status})")
    return report.read_text(encoding="utf-8")


def close_box(session, box):
    session.xdotool("windowfocus", "--sync", box)
    session.xdotool("key", "Return")


def case_drop(case):
    """Started with folders, as Explorer does on a drop: the .scr beside the first, a box, a show that runs."""
    folder = case.work / "Holiday 2026"
    folder.mkdir()
    # In name order: b (red) first, although written last; c is not a picture; a picture
    # that cannot be read is left out of the show, not the end of it.
    make_picture(folder / "d.png", "-size", "200x150", "xc:#0000FF")
    make_picture(folder / "b10.jpg", "-size", "300x200", "xc:#00FF00")
    make_picture(folder / "B2.png", "-size", "400x300", "xc:#FF0000")
    (folder / "c.txt").write_text("not a picture\n")
    (folder / "broken.jpg").write_bytes(b"\xff\xd8\xff\xe0 not the rest of a JPEG")
    empty = case.work / "Nothing here"
    empty.mkdir()
    only_folders = case.work / "Only folders"
    for year in ("2024", "2025"):
        (only_folders / year).mkdir(parents=True)
    # Year folders: the loose picture first, then each year's pictures together.
    years = case.work / "Years"
    for name, size in (("top.png", "16x16"), ("2024/a.png", "24x16"), ("2024/z.png", "32x16"),
                       ("2025/b.png", "40x16")):
        (years / name).parent.mkdir(parents=True, exist_ok=True)
        make_picture(years / name, "-size", size, "xc:#808080")
    lone = case.work / "Lone tool"
    lone.mkdir()
    shutil.copy(case.windows_tool, lone / "slidesaver-tool.exe")

    def sizes_of(show):
        return [slide["FileData"]["size"] for slide in case.info(show)["Slides"]]

    def names_of(show):
        return [slide["FileName"] for slide in case.info(show)["Slides"]]

    with winerun.session(case.prefix) as session:
        process = session.start(case.windows_tool, windows_path(folder))
        text = read_box(session, case, "made-box")
        expect(ended(process) == 0, "the drop did not end with status 0")
        expect(text.startswith("Made the screen saver of 3 pictures\n"), f"the made box does not count: {text!r}")
        expect("1 picture could not be read and was left out: broken.jpg." in text,
               f"the made box does not name what it left out: {text!r}")

        show = case.work / "Holiday 2026.scr"
        expect(show.exists(), f"no show beside the folder: {sorted(p.name for p in case.work.iterdir())}")
        expect(windows_path(show) in text, f"the made box does not name the show: {text!r}")
        info = case.info(show)
        expect((info["PictureWidth"], info["PictureHeight"]) == winerun.SCREEN,
               f"canvas {info['PictureWidth']} x {info['PictureHeight']}, not the screen's size")
        expected = [(folder / name).stat().st_size for name in ("B2.png", "b10.jpg", "d.png")]
        expect(sizes_of(show) == expected, f"the slides are not the folder's pictures in name order ({sizes_of(show)})")

        # A second drop does not replace the first show.
        process = session.start(case.windows_tool, windows_path(folder))
        read_box(session, case, "made-again-box")
        expect(ended(process) == 0, "the second drop failed")
        expect((case.work / "Holiday 2026 (2).scr").exists(), "the second drop did not pick a new name")

        # Year folders are looked into, each year's pictures kept together.
        process = session.start(case.windows_tool, windows_path(years))
        text = read_box(session, case, "years-box")
        expect(ended(process) == 0, f"the drop of year folders failed: {text!r}")
        expect(text.startswith("Made the screen saver of 4 pictures\n"), f"the year folders' box: {text!r}")
        expect(names_of(case.work / "Years.scr") == ["top.png", "a.png", "z.png", "b.png"],
               f"the year folders' pictures are not folder by folder ({names_of(case.work / 'Years.scr')})")

        # Two folders dropped: the first one's pictures, then the second's, not merged by name.
        process = session.start(case.windows_tool, windows_path(years / "2025"), windows_path(folder))
        read_box(session, case, "two-folders-box")
        expect(ended(process) == 0, "the drop of two folders failed")
        expect(names_of(years / "2025.scr") == ["b.png", "B2.png", "b10.jpg", "d.png"],
               f"two folders' pictures are not in the order dropped ({names_of(years / '2025.scr')})")

        # Folders without pictures: a box says so, naming where it looked, and nothing is made.
        for nothing in (empty, only_folders):
            process = session.start(case.windows_tool, windows_path(nothing))
            text = read_box(session, case, "nothing-box")
            expect(ended(process) == 1, f"a drop of {nothing.name} without pictures did not fail")
            expect(f"no pictures found in {windows_path(nothing)} or its subfolders" in text,
                   f"the box does not say where it looked: {text!r}")
            expect(not nothing.with_name(nothing.name + ".scr").exists(), "a show was made of no pictures")

        # Nothing but unreadable pictures: no show, and the box says why.
        bad = case.work / "Bad only"
        bad.mkdir()
        shutil.copy(folder / "broken.jpg", bad / "broken.jpg")
        process = session.start(case.windows_tool, windows_path(bad))
        text = read_box(session, case, "bad-only-box")
        expect(ended(process) == 1, "a drop of unreadable pictures did not fail")
        expect("none of the pictures could be used; the first: " in text and "broken.jpg" in text,
               f"the box does not say why: {text!r}")
        expect(not (case.work / "Bad only.scr").exists(), "a show was made of no readable picture")

        # Without slidesaver.scr beside the tool: the box says where to put it.
        process = session.start(lone / "slidesaver-tool.exe", windows_path(folder))
        text = read_box(session, case, "no-player-box")
        expect(ended(process) == 1, "a drop without the player did not fail")
        expect("Put slidesaver.scr in the folder of slidesaver-tool.exe:\n\n" + windows_path(lone) in text and
               "--player" not in text and "..\\" not in text, f"the box does not say where the player goes: {text!r}")

        # The .scr beside the tool must be a player of this project: onto another program no show is made.
        other = case.work / "Other tool"
        other.mkdir()
        shutil.copy(case.windows_tool, other / "slidesaver-tool.exe")
        shutil.copy(case.windows_tool, other / "slidesaver.scr")
        process = session.start(other / "slidesaver-tool.exe", windows_path(folder))
        read_box(session, case, "not-a-player-box")
        expect(ended(process) == 1, "a drop packed onto a program that is not a player")
        expect(not (case.work / "Holiday 2026 (3).scr").exists(), "a show was made onto a program that is not a player")

        # The show made runs and shows its first picture, centred on the screen.
        session.xdotool("mousemove", "5", "5")
        player = session.start(show, "/S")
        centre = (winerun.SCREEN[0] // 2, winerun.SCREEN[1] // 2)
        deadline = time.monotonic() + 90
        screen = None
        while time.monotonic() < deadline:
            expect(player.poll() is None, f"the show ended by itself with status {player.returncode}")
            screen = session.screenshot()
            if screen.at(*centre) == (255, 0, 0):
                break
            time.sleep(0.5)
        session.screenshot(keep=case.work / "show.png")
        expect(screen is not None and screen.at(*centre) == (255, 0, 0), "the first picture never showed")
        expect(screen.at(centre[0] - 199, centre[1]) == (255, 0, 0) and screen.at(centre[0] - 210, centre[1]) ==
               (0, 0, 0), "the first picture is not centred at its size")
        session.xdotool("key", "space")
        expect(ended(player) == 0, "the show did not end cleanly")


def case_folder(case):
    """pack of a folder of photos: each upright and within the canvas, frames as the Linux tool's pack."""
    folder = case.work / "photos"
    folder.mkdir()
    make_picture(folder / "1 landscape.jpg", "-size", "800x600", "gradient:#FF8000-#0040FF", "-quality", "92")
    make_picture(folder / "2 portrait.jpg", "-seed", "4", "-size", "600x900", "plasma:fractal", "-blur", "0x2",
                 "-quality", "92")
    # Stored lying on its side (600 x 400), red at the stored top left; upright it is
    # 400 x 600 with the red at the top right.
    make_picture(folder / "3 turned.jpg", "-size", "600x400", "gradient:#00FF00-#FF00FF", "-fill", "red", "-draw",
                 "rectangle 0,0 100,100", "-quality", "92")
    (folder / "3 turned.jpg").write_bytes(with_orientation((folder / "3 turned.jpg").read_bytes(), 6))
    make_picture(folder / "4 alpha.png", "-size", "300x200", "xc:none", "-fill", "#FF0000C0", "-draw",
                 "circle 150,100 150,10", format="PNG32:")
    make_picture(folder / "5 写真.jpg", "-size", "500x300", "gradient:#FFFF00-#000080", "-quality", "92")
    # CMYK without a colour profile, a dark photo: both tools show it in the players' colours. Its
    # name's leading zero does not move it from among the fives.
    make_picture(folder / "05 cmyk.jpg", "-seed", "5", "-size", "400x300", "plasma:fractal", "-blur", "0x2",
                 "+level", "0%,25%", "-colorspace", "CMYK", "-quality", "92")
    options = ["--canvas", "640x480", "--time", "300"]
    windows_show = case.work / "photos-windows.scr"
    status, _, err = case.wine("pack", windows_path(folder), "--out", windows_path(windows_show), *options)
    expect(status == 0, f"pack of a folder failed: {err}")
    linux_show = case.work / "photos-linux.scr"
    status, _, err = case.linux("pack", folder, "--out", linux_show, "--player", case.player, *options)
    expect(status == 0, f"the Linux pack of the folder failed: {err}")

    info, linux_info = case.info(windows_show), case.info(linux_show)
    slides = info["Slides"]
    expect(len(slides) == 6, f"{len(slides)} slides, not 6")
    for i, slide in enumerate(slides):
        data = slide["FileData"]
        expect(0 <= slide["OffsetX"] and slide["OffsetX"] + data["width"] <= 640 and 0 <= slide["OffsetY"] and
               slide["OffsetY"] + data["height"] <= 480, f"slide {i} is not within the canvas: {slide}")
        other = linux_info["Slides"][i]
        expect((slide["OffsetX"], slide["OffsetY"], data["width"], data["height"]) ==
               (other["OffsetX"], other["OffsetY"], other["FileData"]["width"], other["FileData"]["height"]),
               f"slide {i} is placed otherwise than by the Linux tool: {slide} / {other}")
    sizes = [(s["FileData"]["width"], s["FileData"]["height"]) for s in slides]
    expect(sizes == [(640, 480), (320, 480), (320, 480), (300, 200), (400, 300), (500, 300)],
           f"the pictures are not in name order, upright and fitted: {sizes}")
    expect(slides[3]["FileData"]["format"] == "PNG", "the transparent picture is not kept a PNG")
    # Each stored under its own name, in code page 1252 (Wine's default), which has no 写真: "_" for each.
    names = [slide["FileName"] for slide in slides]
    expect(names == ["1 landscape.jpg", "2 portrait.jpg", "3 turned.jpg", "4 alpha.png", "05 cmyk.jpg", "5 __.jpg"],
           f"names stored as {names}")
    compare_renders(case, windows_show, "folder", 60)
    # The CMYK photo alone, packed by each tool: the same colours (the players' rule) on both.
    cmyk_frames = {}
    for side, run, to in (("windows", case.wine, windows_path), ("linux", case.linux, str)):
        show = case.work / f"cmyk-{side}.scr"
        extra = [] if side == "windows" else ["--player", case.player]
        status, _, err = run("pack", to(folder / "05 cmyk.jpg"), "--out", to(show), *options, *extra)
        expect(status == 0, f"{side} pack of the CMYK photo failed: {err}")
        status, _, err = case.linux("render", show, "--out", case.work / f"cmyk-{side}", "--max-frames", "1")
        expect(status == 0, f"render of the {side} CMYK show failed: {err}")
        cmyk_frames[side] = next((case.work / f"cmyk-{side}").glob("*.png"))
    cmyk_psnr = psnr(cmyk_frames["windows"], cmyk_frames["linux"])
    print(f"CMYK photo: the tools' pictures {cmyk_psnr:.1f} dB apart")
    expect(cmyk_psnr > 35, f"the CMYK photo differs between the tools: {cmyk_psnr:.1f} dB")
    # --fit cover fills the canvas with a picture smaller than it, as the Linux tool does.
    cover_show = case.work / "cover.scr"
    status, _, err = case.wine("pack", windows_path(folder / "4 alpha.png"), "--out", windows_path(cover_show),
                               "--fit", "cover", *options)
    expect(status == 0, f"pack --fit cover failed: {err}")
    cover = case.info(cover_show)["Slides"][0]
    expect((cover["OffsetX"], cover["OffsetY"], cover["FileData"]["width"], cover["FileData"]["height"]) ==
           (0, 0, 640, 480), f"--fit cover does not fill the canvas: {cover}")
    # The turned picture alone: upright, red at its top right and none at its top left.
    turned_show = case.work / "turned.scr"
    status, _, err = case.wine("pack", windows_path(folder / "3 turned.jpg"), "--out", windows_path(turned_show),
                               *options)
    expect(status == 0, f"pack of one picture failed: {err}")
    status, _, err = case.linux("render", turned_show, "--out", case.work / "turned", "--max-frames", "1")
    expect(status == 0, f"render of the turned picture failed: {err}")
    first = next((case.work / "turned").glob("*.png"))
    # Upright 400 x 600 scaled to 320 x 480 at (160, 0): the red square is at x 240-320, y 0-80 of it.
    top_right, top_left = pixel(first, 160 + 290, 30), pixel(first, 160 + 30, 30)
    def red(colour):
        return colour[0] > 200 and colour[1] < 60 and colour[2] < 60

    expect(red(top_right) and not red(top_left), f"the turned picture is not upright ({top_right}, {top_left})")


def pixel(png, x, y):
    out = subprocess.run(["convert", str(png), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"], capture_output=True,
                         text=True, timeout=60, check=True).stdout
    colour = out.splitlines()[-1].split("#", 1)[1][:6]
    return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))


def case_no_arguments(case):
    """Started from Explorer with nothing: a box explains dropping, no console is left."""
    with winerun.session(case.prefix) as session:
        process = session.start(case.windows_tool)
        text = read_box(session, case, "how-box")
        expect(ended(process) == 0, "the tool did not end with status 0")
    # The formats it names are those it looks for that this system's codecs read: Wine's
    # read TIFF but not HEIC, AVIF or JPEG XL.
    expect("Drop a folder of pictures (JPEG, PNG, GIF, BMP or TIFF) onto slidesaver-tool.exe" in text,
           f"the how-to box does not list the formats Wine reads: {text!r}")
    # From a command prompt (a console it shares), it answers on the console instead.
    status, out, err = case.wine("--help")
    expect(status == 0, f"--help failed: {err}")
    expect("\n  pack " in out and "install" not in out, f"--help on Windows lists install: {out}")
    # A folder typed as the command: how to make a show of it, not "unknown command".
    folder = case.work / "My photos"
    folder.mkdir()
    status, err = case.prompt(windows_path(folder))
    expect(status == 2 and f'"{windows_path(folder)}" is a folder, not a command. To make a show of its pictures, drop '
           f'it onto slidesaver-tool.exe in Explorer, or run slidesaver-tool pack "{windows_path(folder)}" --out '
           f'"{windows_path(case.work / "My photos.scr")}"' in err, f"a folder typed at the prompt: {status} {err!r}")


CASES = {
    "commands": case_commands,
    "folder": case_folder,
    "drop": case_drop,
    "no-arguments": case_no_arguments,
}


OPTIONS = {"windows-tool": True, "tool": True, "box-text": True, "work": True}

if __name__ == "__main__":
    sys.exit(winerun.main(CASES, OPTIONS, Case))
