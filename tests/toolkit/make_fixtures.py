#!/usr/bin/env python3
"""Writes the small BMP fixtures of the toolkit tests (run once; the files are committed)."""
import struct, os

def bmp24(path, w, h, pix):
    """pix(x, y) -> (r, g, b), y = 0 at the top. Stored bottom-up, rows padded to 4 bytes."""
    stride = (w * 3 + 3) & ~3
    rows = b""
    for y in range(h - 1, -1, -1):
        row = b"".join(bytes((b, g, r)) for r, g, b in (pix(x, y) for x in range(w)))
        rows += row + b"\0" * (stride - len(row))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    open(path, "wb").write(head + info + rows)

def bmp32_topdown(path, w, h, pix):
    rows = b"".join(bytes((b, g, r, 0)) for y in range(h) for r, g, b in (pix(x, y) for x in range(w)))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 32, 0, len(rows), 2835, 2835, 0, 0)
    open(path, "wb").write(head + info + rows)

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
RED, GREEN, WHITE, BLUE = (200, 0, 0), (0, 160, 0), (255, 255, 255), (0, 0, 200)

# 900: 5 x 8, two frames of 5 x 4. Frame 0 red, frame 1 green; each frame has a white
# (transparent) pixel at (2, 1) of the frame and a blue pixel at (0, 0).
def two_frames(x, y):
    fy = y % 4
    if (x, fy) == (2, 1): return WHITE
    if (x, fy) == (0, 0): return BLUE
    return RED if y < 4 else GREEN
bmp24(os.path.join(here, "two_frames.bmp"), 5, 8, two_frames)

# 901: 3 x 2 top-down 32-bit: each pixel (x * 80, y * 100, 7).
bmp32_topdown(os.path.join(here, "topdown32.bmp"), 3, 2, lambda x, y: (x * 80, y * 100, 7))

# 902: knob strip, 5 frames of 4 x 3; frame k filled with grey level 40 * k + 20.
bmp24(os.path.join(here, "strip5.bmp"), 4, 15, lambda x, y: ((y // 3) * 40 + 20,) * 3)
