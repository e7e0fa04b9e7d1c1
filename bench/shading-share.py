#!/usr/bin/env python3
# How much shape a viewer picture shows: the share of the model's interior
# pixels (not the black background, all four neighbours on the model too)
# whose brightness (R + G + B) differs from a neighbour's by more than 6,
# then the model's share of the frame. Python's standard library only.
#   nadro --headless --frames 3 --screenshot shot.png SCENE [--normals MODE]
#   bench/shading-share.py shot.png
import struct, sys, zlib

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, w, h, ctype = 8, b'', 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
            assert depth == 8
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    bpp = {2: 3, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([sum(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows

w, h, lum = read_png(sys.argv[1])
model = [[lum[y][x] > 0 for x in range(w)] for y in range(h)]
interior = changed = covered = 0
for y in range(h):
    for x in range(w):
        if model[y][x]: covered += 1
        if not (0 < x < w - 1 and 0 < y < h - 1): continue
        if not (model[y][x] and model[y][x-1] and model[y][x+1] and model[y-1][x] and model[y+1][x]): continue
        interior += 1
        v = lum[y][x]
        if any(abs(v - lum[yy][xx]) > 6 for yy, xx in ((y, x-1), (y, x+1), (y-1, x), (y+1, x))):
            changed += 1
print("%.3f %.3f" % (changed / interior if interior else 0, covered / (w * h)))
