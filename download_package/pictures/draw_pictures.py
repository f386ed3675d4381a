#!/usr/bin/env python3
"""Draws the download package's bitmaps and icons into this folder.

The pictures are committed; run this only to change them.  Bitmaps are
run-length encoded (RLE8 for the 256-colour ones, RLE4 for the 16-colour
ones) and decoded again here before they are written, so a coding slip
cannot reach the package.  Icons are 16-colour with a transparency mask.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

WHITE, PALE, LIGHT, MID, DEEP, GREY, SHADE, LINE, BLACK, YELLOW, AMBER = range(11)
COLOURS = [(255, 255, 255), (232, 240, 250), (190, 212, 238), (96, 146, 204), (32, 84, 156),
           (240, 240, 240), (212, 208, 200), (160, 160, 160), (0, 0, 0), (255, 222, 64), (200, 150, 0)]


def palette(size):
    entries = COLOURS + [(0, 0, 0)] * (size - len(COLOURS))
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in entries)


def encode_rle(rows, four_bit):
    """Encoded runs only: (count, value) per run, end of line, end of bitmap."""
    out = bytearray()
    for row in reversed(rows):  # bottom-up
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and row[x + run] == row[x] and run < 255:
                run += 1
            out += bytes((run, row[x] * 17 if four_bit else row[x]))
            x += run
        out += b"\x00\x00"
    out += b"\x00\x01"
    return bytes(out)


def decode_rle(data, width, height, four_bit):
    rows, row, at = [], [], 0
    while True:
        count, value = data[at], data[at + 1]
        at += 2
        if count:
            row += [(value >> 4 if i % 2 == 0 else value & 15) if four_bit else value for i in range(count)]
        elif value == 0:
            rows.append(row)
            row = []
        elif value == 1:
            break
        else:
            raise ValueError("escape not written by this encoder")
    assert all(len(r) == width for r in rows) and len(rows) == height
    return list(reversed(rows))


def write_bitmap(name, rows, four_bit):
    width, height = len(rows[0]), len(rows)
    pixels = encode_rle(rows, four_bit)
    assert decode_rle(pixels, width, height, four_bit) == rows
    colours = 16 if four_bit else 256
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4 if four_bit else 8, 2 if four_bit else 1,
                       len(pixels), 2835, 2835, colours, 0)
    offset = 14 + len(info) + colours * 4
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + palette(colours) + pixels)


def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


def triangle_band(rows, x0, x1, size):
    """Alternating up and down triangles, the product's tessellated mark."""
    height = len(rows)
    for y in range(height):
        for x in range(x0, x1):
            cell, within = divmod(x - x0, size)
            up = (cell + (y // size)) % 2 == 0
            rel = (y % size) / size
            edge = abs(within / size - 0.5) * 2
            inside = edge <= (rel if up else 1 - rel)
            rows[y][x] = MID if inside else LIGHT
    return rows


def banner():
    rows = canvas(500, 63, WHITE)
    return triangle_band(rows, 380, 500, 21)


def logo():
    rows = canvas(100, 100, WHITE)
    for y in range(100):
        for x in range(100):
            dx, dy = abs(x - 49.5), abs(y - 49.5)
            if dx + dy < 44:
                rows[y][x] = DEEP if (dx + dy < 20 or (x // 11 + y // 11) % 2) else MID
    return rows


def line():
    return [[LINE] * 50, [LINE] * 50, [WHITE] * 50, [WHITE] * 50]


def bottom():
    rows = canvas(500, 63, GREY)
    return rows


def dialog():
    rows = canvas(500, 314, WHITE)
    triangle_band(rows, 0, 168, 28)
    for y in range(314):
        for x in range(168, 172):
            rows[y][x] = LIGHT
    return rows


def icon_image(size, draw):
    pixels = [[draw(x, y, size) for x in range(size)] for y in range(size)]
    mask_rows = [[1 if p is None else 0 for p in row] for row in pixels]
    colour_rows = [[0 if p is None else p for p in row] for row in pixels]
    xor = b""
    for row in reversed(colour_rows):
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, size, 2))
        xor += packed + b"\x00" * (-len(packed) % 4)
    andmask = b""
    for row in reversed(mask_rows):
        packed = bytes(sum(bit << (7 - i) for i, bit in enumerate(row[j:j + 8])) for j in range(0, size, 8))
        andmask += packed + b"\x00" * (-len(packed) % 4)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(andmask), 0, 0, 16, 0)
    return info + palette(16) + xor + andmask


def write_icon(name, sizes, draw):
    images = [icon_image(size, draw) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(directory + b"".join(images))


def info_pixel(x, y, size):
    s = size / 32
    cx = cy = (size - 1) / 2
    if math.hypot(x - cx, y - cy) > 15.5 * s:
        return None
    in_stem = abs(x - cx) <= 2.2 * s and 12 * s <= y <= 25 * s
    in_dot = math.hypot(x - cx, y - 7.5 * s) <= 2.4 * s
    return WHITE if in_stem or in_dot else DEEP


def exclamation_pixel(x, y, size):
    s = size / 32
    top, base = 2 * s, 29 * s
    half = (y - top) / (base - top) * 15 * s
    if y < top or y > base or abs(x - (size - 1) / 2) > half:
        return None
    cx = (size - 1) / 2
    in_stem = abs(x - cx) <= 1.6 * s and 10 * s <= y <= 21 * s
    in_dot = abs(x - cx) <= 1.6 * s and 24 * s <= y <= 26.5 * s
    if in_stem or in_dot:
        return BLACK
    return AMBER if abs(x - cx) > half - 1.2 * s or y > base - 1.2 * s else YELLOW


if __name__ == "__main__":
    write_bitmap("BannerBitmap.bmp", banner(), False)
    write_bitmap("LogoBitmap.bmp", logo(), False)
    write_bitmap("DialogBitmap.bmp", dialog(), False)
    write_bitmap("TopLine.bmp", line(), True)
    write_bitmap("BottomLine.bmp", line(), True)
    write_bitmap("BottomBitmap.bmp", bottom(), True)
    write_icon("InfoIcon.ico", [32, 16], info_pixel)
    write_icon("ExclamationIcon.ico", [32], exclamation_pixel)
