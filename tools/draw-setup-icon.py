#!/usr/bin/env python3
"""Draws the setup executable's icon (setup/setup.ico): a teal tile with a
white downward arrow over a tray, in four images (16 and 32 pixels, 16 and
256 colours).  Run it again after changing the drawing; the build uses the
.ico it wrote."""
import struct
import sys

TEAL, DARK, WHITE = (0x1F, 0x8A, 0x8C), (0x0E, 0x4F, 0x52), (0xFF, 0xFF, 0xFF)
# The 16-colour palette (index: colour); the 256-colour images use the same
# first entries and leave the rest black.
PALETTE = [(0, 0, 0), TEAL, DARK, WHITE] + [(0, 0, 0)] * 12


def pixel(x, y, size):
    """Palette index at (x, y), y counted from the top; None = transparent."""
    s = size / 16.0
    if x < 1 * s or x >= 15 * s or y < 1 * s or y >= 15 * s:
        return None
    corner = (x < 2 * s or x >= 14 * s) and (y < 2 * s or y >= 14 * s)
    if corner:
        return None
    if x < 2 * s or x >= 14 * s or y >= 14 * s:
        return 2  # the tile's darker rim
    stem = 7 * s <= x < 9 * s and 3 * s <= y < 8 * s
    head = 8 * s <= y < 11 * s and abs(x + 0.5 - 8 * s) < (11 * s - y)
    tray = 12 * s <= y < 13 * s and 4 * s <= x < 12 * s
    return 3 if stem or head or tray else 1


def image(size, bits):
    colours = 16 if bits == 4 else 256
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE + [(0, 0, 0)] * (colours - 16))
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):  # bottom-up
        indices = [pixel(x, y, size) for x in range(size)]
        if bits == 4:
            row = bytes(((indices[x] or 0) << 4) | (indices[x + 1] or 0) for x in range(0, size, 2))
        else:
            row = bytes(i or 0 for i in indices)
        xor_rows.append(row + b"\0" * (-len(row) % 4))
        mask = 0
        for x, i in enumerate(indices):
            mask = (mask << 1) | (1 if i is None else 0)
        mask_row = mask.to_bytes(size // 8, "big")
        and_rows.append(mask_row + b"\0" * (-len(mask_row) % 4))
    return header + palette + b"".join(xor_rows) + b"".join(and_rows), colours


def main(path):
    images = [image(size, bits) for bits in (4, 8) for size in (16, 32)]
    specs = [(size, bits) for bits in (4, 8) for size in (16, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (data, colours), (size, bits) in zip(images, specs):
        out += struct.pack("<BBBBHHII", size, size, 16 if colours == 16 else 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b"".join(data for data, _ in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "setup/setup.ico")
