#!/usr/bin/env python3
"""Draws the Veskari logo (a plum rounded square, a cream bar and a honey curl)
and writes it as a Windows icon with PNG images of several sizes."""
import math
import struct
import sys
import zlib

PLUM = (0x3B, 0x2A, 0x3F)
CREAM = (0xFF, 0xF8, 0xF1)
HONEY = (0xFF, 0xC2, 0x5A)


def rounded_rect_sd(x, y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - r


def bezier(p0, p1, p2, p3, steps=24):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u**3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t**3 * p3[0],
                    u**3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t**3 * p3[1]))
    return pts


# The curl: up from the bar's left end, over, and hooking back down on the right.
CURL = bezier((15, 38), (12, 10), (50, 4), (49, 24)) + bezier((49, 24), (48, 33), (38, 34), (36, 27))[1:]
CURL_HALF_WIDTH = 3.6


def seg_dist(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    t = 0 if L == 0 else max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / L))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def over(dst, src, a):
    return tuple(s * a + d * (1 - a) for s, d in zip(src, dst))


def render(size):
    scale = 64 / size
    aa = scale  # one output pixel, in logo units
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            x, y = (i + 0.5) * scale, (j + 0.5) * scale
            cov_bg = min(1, max(0, 0.5 - rounded_rect_sd(x, y, 0, 0, 64, 64, 15) / aa))
            rgb = PLUM
            cov_bar = min(1, max(0, 0.5 - rounded_rect_sd(x, y, 10, 38, 54, 50, 3.5) / aa))
            rgb = over(rgb, CREAM, cov_bar)
            d = min(seg_dist(x, y, CURL[k], CURL[k + 1]) for k in range(len(CURL) - 1))
            cov_curl = min(1, max(0, 0.5 - (d - CURL_HALF_WIDTH) / aa))
            rgb = over(rgb, HONEY, cov_curl)
            row += bytes(int(round(c)) for c in rgb) + bytes([int(round(cov_bg * 255))])
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(out):
    sizes = [16, 24, 32, 48, 64, 256]
    images = [render(s) for s in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for s, img in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
