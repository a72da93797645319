#!/usr/bin/env python3
"""Cuts the guide's pictures of the editor's regions from the committed editor images.

Run from anywhere after the editor images (docs/editor-main.png, docs/editor-userscale.png) change:
    python3 docs/guide/cut-pictures.py
Standard library only, and deterministic: the same images give the same bytes.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.dirname(HERE)

# name: (source image, left, top, right, bottom) in the editor's 564 x 556 pixels
REGIONS = {
    "presets": ("editor-main.png", 0, 0, 335, 120),
    "globals": ("editor-main.png", 335, 36, 564, 120),
    "direct-and-dual": ("editor-main.png", 0, 120, 564, 208),
    "harmony-voice": ("editor-main.png", 0, 208, 564, 296),
    "user-scales": ("editor-userscale.png", 0, 0, 564, 434),
    "copy-section": ("editor-userscale.png", 0, 434, 564, 556),
}


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    idat = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, path + ": only 8-bit RGB or RGBA, not interlaced"
        elif kind == b"IDAT":
            idat += body
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, colour, channels, rows


def write_png(path, width, height, colour, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    images = {}
    for name, (source, left, top, right, bottom) in sorted(REGIONS.items()):
        if source not in images:
            images[source] = read_png(os.path.join(DOCS, source))
        width, height, colour, channels, rows = images[source]
        assert 0 <= left < right <= width and 0 <= top < bottom <= height, name + " lies outside " + source
        cut = [r[left * channels:right * channels] for r in rows[top:bottom]]
        out = os.path.join(HERE, name + ".png")
        write_png(out, right - left, bottom - top, colour, cut)
        print(os.path.relpath(out, os.path.dirname(DOCS)))


if __name__ == "__main__":
    main()
