#!/usr/bin/env python3
"""A show packed from a folder of photos, as a user makes and runs it: a photo
taken with the camera turned (EXIF orientation 6) packed with --canvas screen
in a real X server, then played full screen by the Linux player. The photo
stands upright, fills the screen's height and is centred; the player's media
folder holds it under its own name, once, though the folder has it twice.
--canvas screen on one output split into two monitors measures the primary one.

    test_folder_show.py --player PLAYER --tool TOOL
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from e2e import runner  # noqa: E402
from e2e.checks import PATIENCE, near, wait_until  # noqa: E402
from e2e.media import with_orientation  # noqa: E402
from e2e.xsession import XSession, leak_check_env  # noqa: E402

SESSION_ENV = leak_check_env()
PLAYER = TOOL = None


# How far a colour of the photo may be from the one drawn (JPEG, scaling).
TOLERANCE = 40


class FolderShow(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="slidesaver-folder-show-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_turned_photo_fills_the_screen_upright(self):
        photos = os.path.join(self.dir, "holiday")
        os.mkdir(photos)
        # Stored lying on its side (1200x900): once turned by orientation 6 the
        # upright photo (900x1200) is red at its top left, green at its top
        # right and blue in its lower half.
        stored = os.path.join(self.dir, "stored.jpg")
        subprocess.run(["convert", "-size", "1200x900", "xc:blue", "-fill", "lime", "-draw", "rectangle 0,0 599,449",
                        "-fill", "red", "-draw", "rectangle 0,450 599,899", "-quality", "95", stored], check=True)
        with open(stored, "rb") as f, open(os.path.join(photos, "turned.jpg"), "wb") as out:
            out.write(with_orientation(f.read(), 6))
        # The same photo again under another name: one slide.
        shutil.copy(os.path.join(photos, "turned.jpg"), os.path.join(photos, "zz copy of turned.jpg"))

        with XSession(800, 600, extra_env=SESSION_ENV) as x:
            show = os.path.join(self.dir, "holiday.scr")
            shutil.copy(PLAYER, os.path.join(self.dir, "player"))
            x.run([TOOL, "pack", photos, "--out", show, "--canvas", "screen", "--player", os.path.join(self.dir, "player")])
            x.start([show, "/S"])
            # Scaled down into 800x600: 450x600 at (175, 0).
            shot = wait_until(lambda: (lambda s: s if near(s.at(185, 10), (255, 0, 0), TOLERANCE) else None)(
                x.screenshot()), PATIENCE, interval=0.1)
            self.assertIsNotNone(shot, "the photo's red corner never reached the screen's top left")
            self.assertTrue(near(shot.at(615, 10), (0, 255, 0), TOLERANCE), shot.at(615, 10))
            self.assertTrue(near(shot.at(400, 590), (0, 0, 255), TOLERANCE), shot.at(400, 590))
            for outside in [(170, 300), (630, 300)]:
                self.assertEqual(shot.at(*outside), (0, 0, 0), outside)
            for inside in [(177, 300), (623, 300)]:
                self.assertNotEqual(shot.at(*inside), (0, 0, 0), inside)

            # The player's media folder holds the photo under its own name, once.
            media = os.path.join(x.runtime, "slidesaver")
            pictures = sorted(name for top, _, names in os.walk(media) for name in names if name.endswith(".jpg"))
            self.assertEqual(pictures, ["turned.jpg"])

    def test_canvas_screen_is_the_primary_monitor(self):
        """One 3840x1080 output split into two RandR monitors: --canvas screen
        is the size of the primary one, else of the first listed, as the
        player lays its canvas out, never the whole screen."""
        photos = os.path.join(self.dir, "photos")
        os.mkdir(photos)
        subprocess.run(["convert", "-size", "64x48", "xc:red", os.path.join(photos, "a.png")], check=True)
        for name, monitors, canvas in (
                ("the left one primary", [(0, 0, 1920, 1080, True), (1920, 0, 1920, 1080, False)], (1920, 1080)),
                ("the right one primary", [(0, 0, 2240, 1080, False), (2240, 0, 1600, 900, True)], (1600, 900)),
                ("no primary", [(0, 0, 2240, 1080, False), (2240, 0, 1600, 900, False)], (2240, 1080))):
            with self.subTest(name), XSession(3840, 1080, extra_env=SESSION_ENV, monitors=monitors) as x:
                show = os.path.join(self.dir, "screen.scr")
                x.run([TOOL, "pack", photos, "--out", show, "--canvas", "screen", "--player", PLAYER])
                info = json.loads(x.run([TOOL, "info", show, "--json"]).stdout)
                self.assertEqual((info["PictureWidth"], info["PictureHeight"]), canvas)
                os.remove(show)


def take_programs(player, tool):
    global PLAYER, TOOL
    PLAYER, TOOL = player, tool


if __name__ == "__main__":
    runner.run_tests(take_programs)
