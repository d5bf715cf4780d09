#!/usr/bin/env python3
"""Writes a Windows icon file (.ico) from a square PNG, with one image for each size given.

    png_to_ico.py SOURCE.png OUTPUT.ico SIZE...

Each image is the PNG scaled down by area averaging (in premultiplied alpha, so that the
transparent corners do not darken the edges) and stored as a 32-bit bitmap with its alpha
channel and a transparency mask, which every Windows version and Wine read. Sizes larger than
the PNG are refused: enlarging adds nothing the system's own scaling would not. Needs nothing
beyond the standard library; reads 8-bit RGB and RGBA PNGs that are not interlaced.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos = 8
    header = None
    compressed = b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError(f"{path}: no IHDR chunk")
    width, height, depth, color, _, _, interlace = header
    if depth != 8 or color not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing are read")
    channels = 4 if color == 6 else 3
    raw = zlib.decompress(compressed)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1 : pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + predictor) & 0xFF
            elif kind != 0:
                raise ValueError(f"{path}: unknown row filter {kind}")
        rows.append(
            [
                tuple(line[x * channels : x * channels + channels]) + ((255,) if channels == 3 else ())
                for x in range(width)
            ]
        )
        previous = line
    return width, height, rows


def coverage(source, target):
    """For each target index, the source indexes it covers and by how much (in source units)."""
    scale = source / target
    spans = []
    for t in range(target):
        start, end = t * scale, (t + 1) * scale
        span = []
        s = int(start)
        while s < end and s < source:
            weight = min(end, s + 1) - max(start, s)
            if weight > 1e-9:
                span.append((s, weight))
            s += 1
        spans.append(span)
    return spans


def scale(width, height, rows, size):
    xs, ys = coverage(width, size), coverage(height, size)
    out = []
    for y_span in ys:
        line = []
        for x_span in xs:
            red = green = blue = alpha = area = 0.0
            for sy, wy in y_span:
                for sx, wx in x_span:
                    r, g, b, a = rows[sy][sx]
                    w = wx * wy
                    red += r * a * w
                    green += g * a * w
                    blue += b * a * w
                    alpha += a * w
                    area += w
            if alpha > 0:
                pixel = (red / alpha, green / alpha, blue / alpha, alpha / area)
            else:
                pixel = (0, 0, 0, 0)
            line.append(tuple(min(255, int(round(c))) for c in pixel))
        out.append(line)
    return out


def bitmap_entry(rows):
    """The icon image as Windows stores it: a bitmap header of twice the height, the colour
    rows bottom-up as BGRA, then the 1-bit mask rows bottom-up (1 = transparent)."""
    size = len(rows)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for line in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(line):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: png_to_ico.py SOURCE.png OUTPUT.ico SIZE...")
    source, output, sizes = argv[1], argv[2], sorted({int(s) for s in argv[3:]})
    width, height, rows = read_png(source)
    if width != height:
        sys.exit(f"{source}: the image is not square ({width}x{height})")
    if sizes[0] < 1 or sizes[-1] > width:
        sys.exit(f"{source}: sizes must lie between 1 and the image's own {width}")
    images = [bitmap_entry(rows if s == width else scale(width, height, rows, s)) for s in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for s, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(output, "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main(sys.argv)
