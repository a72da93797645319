#!/usr/bin/env python3
"""Draws the gallery's bitmaps (run once; the BMP files are committed)."""
import math, os, struct

def bmp24(path, w, h, pix):
    stride = (w * 3 + 3) & ~3
    rows = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = pix(x, y)
            row += bytes((b, g, r))
        rows += row + b"\0" * (stride - len(row))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    open(path, "wb").write(head + info + bytes(rows))

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "art")
W, H = 300, 140
BOXES = [(12, 30, 68, 100), (72, 30, 112, 100), (116, 30, 156, 100), (160, 30, 290, 100)]

def panel(x, y):
    g = 200 - y * 40 // H
    for l, t, r, b in BOXES:
        if l <= x < r and t <= y < b:
            edge = x in (l, r - 1) or y in (t, b - 1)
            return (235, 235, 235) if edge and (x == l or y == t) else ((90, 90, 90) if edge else (70, 72, 78))
    if y in (22, 23) and 12 <= x < 290:
        return (160, 160, 40)
    return (g, g, g + 4)
bmp24(os.path.join(here, "background.bmp"), W, H, panel)

def disc(cx, cy, rad, x, y):
    return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad

def onoff(x, y):
    f, fy = y // 24, y % 24
    if not disc(11.5, 11.5, 10, x, fy): return (70, 72, 78)
    if not disc(11.5, 11.5, 7, x, fy): return (30, 30, 30)
    return (255, 220, 0) if f else (60, 60, 60)
bmp24(os.path.join(here, "onoff.bmp"), 24, 48, onoff)

def kick(x, y):
    f, fy = y // 24, y % 24
    if x in (0, 23) or fy in (0, 23): return (20, 20, 20)
    lit = (x <= 2 or fy <= 2) if not f else (x >= 21 or fy >= 21)
    base = (150, 150, 150) if not f else (110, 110, 110)
    return (230, 230, 230) if lit else base
bmp24(os.path.join(here, "kick.bmp"), 24, 48, kick)

FRAMES = 31
def knob(x, y):
    f, fy = y // 32, y % 32
    cx = cy = 15.5
    if not disc(cx, cy, 14, x, fy): return (70, 72, 78)
    angle = math.radians(-135 + 270 * f / (FRAMES - 1))
    dx, dy = math.sin(angle), -math.cos(angle)
    px, py = x - cx, fy - cy
    along = px * dx + py * dy
    across = abs(px * dy - py * dx)
    if 2 <= along <= 12 and across <= 1.3: return (255, 255, 255)
    if not disc(cx, cy, 12, x, fy): return (200, 180, 40)
    return (25, 25, 28)
bmp24(os.path.join(here, "knob.bmp"), 32, 32 * FRAMES, knob)

# LED: drawn with the transparent blit, white corners let the panel show.
def led(x, y):
    f, fy = y // 12, y % 12
    if not disc(5.5, 5.5, 5.5, x, fy): return (255, 255, 255)
    return (255, 40, 30) if f else (90, 20, 15)
bmp24(os.path.join(here, "led.bmp"), 12, 24, led)

def face(x, y):
    if x in (0, 89) or y in (0, 11): return (120, 120, 40)
    return (30, 30, 34)
bmp24(os.path.join(here, "menu.bmp"), 90, 12, face)
