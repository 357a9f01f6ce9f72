#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Waits until an X display shows the panel, and with --card until its preview shows a card's video,
then saves the screen as a PNG file. The preview panel is the one pure-white area of the window: the
window has painted once the screen holds enough white, and a card shows once most of that white has
given way to video.

usage: grab_screen.py DISPLAY WIDTHxHEIGHT OUT.png [--card] [--timeout SECONDS]
Exit 0 with the picture saved; 1 when the wait ran out (the last picture is saved all the same)."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WINDOW_WHITE = 20000  # pure-white pixels of the empty preview panel, at the least


def grab(display, raw_path, size):
    """The screen as RGB bytes; None while the display cannot be read."""
    pipeline = [
        "gst-launch-1.0", "-q", "ximagesrc", f"display-name={display}", "use-damage=false", "show-pointer=false",
        "num-buffers=1",
        "!", "videoconvert", "!", "video/x-raw,format=RGB", "!", "filesink", f"location={raw_path}",
    ]
    if subprocess.run(pipeline, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return None
    with open(raw_path, "rb") as raw:
        data = raw.read()
    # Rows of a GStreamer RGB frame are padded to 4 bytes.
    width, height = size
    stride = (width * 3 + 3) & ~3
    if len(data) < stride * height:
        return None
    return b"".join(data[y * stride:y * stride + width * 3] for y in range(height))


def white_pixels(rgb):
    # A run of n white pixels is 3n bytes of 0xFF, counted as n.
    return rgb.count(b"\xff\xff\xff")


def save_png(path, rgb, size):
    width, height = size
    row = width * 3
    lines = b"".join(b"\x00" + rgb[y * row:(y + 1) * row] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(lines, 6)))
        out.write(chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("display")
    parser.add_argument("size")
    parser.add_argument("output")
    parser.add_argument("--card", action="store_true")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()
    size = tuple(int(n) for n in args.size.split("x"))

    deadline = time.monotonic() + args.timeout
    peak = 0
    rgb = None
    with tempfile.TemporaryDirectory() as scratch:
        raw_path = os.path.join(scratch, "screen.rgb")
        while True:
            rgb = grab(args.display, raw_path, size) or rgb
            white = white_pixels(rgb) if rgb else 0
            peak = max(peak, white)
            window = peak >= WINDOW_WHITE
            if window and (not args.card or white < peak // 2):
                break
            if time.monotonic() >= deadline:
                what = "a card's video in the preview" if window else "the panel's window"
                print(f"grab_screen: no sign of {what} after {args.timeout:g} s", file=sys.stderr)
                break
            time.sleep(0.1)
    if rgb is None:
        print(f"grab_screen: display {args.display} cannot be read", file=sys.stderr)
        return 1
    save_png(args.output, rgb, size)
    return 0 if window and (not args.card or white < peak // 2) else 1


if __name__ == "__main__":
    sys.exit(main())
