"""Pictures and a tune for end-to-end cases, made the way a user's are."""

import pathlib
import struct
import subprocess

# A format 0 standard MIDI file: one note, then the end of the track.
TUNE = (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) +
        b"MTrk" + struct.pack(">I", 12) + bytes([0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00]))


def write_tune(path):
    pathlib.Path(path).write_bytes(TUNE)


def make_png(path, width, height, colour, coder=""):
    """A picture of one colour by ImageMagick; coder ("PNG24", "PNG32") fixes
    the PNG's kind, else ImageMagick picks the smallest."""
    prefix = coder + ":" if coder else ""
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "xc:%s" % colour, prefix + str(path)], check=True,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def with_orientation(jpeg, orientation):
    """The JPEG's bytes with an EXIF segment holding only the orientation,
    after its start marker."""
    tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    segment = b"Exif\x00\x00" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment + jpeg[2:]
