#!/usr/bin/env python3
# Writes small hand-made seeds for the BMP, TGA, DDS, JPEG, TIFF and raw
# float decoder fuzzers into tests/fuzz/<name>_fuzz_seeds/: one file per common variant
# (palettes, run-length, cube maps, block formats, grey, colour and CMYK
# baseline JPEG with one-code Huffman tables, little- and big-endian TIFF,
# RGBA TIFF with unassociated alpha in strips and in 16 x 16 tiles).
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz")


def bmp(w, h, bits, pixels, compression=0, palette=b"", masks=b"", gap=b""):
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, compression, len(pixels), 0, 0,
                       len(palette) // 4, 0)
    head = struct.pack("<HIHHI", 0x4D42, 54 + len(masks) + len(palette) + len(gap) + len(pixels), 0, 0,
                       54 + len(masks) + len(palette) + len(gap))
    return head + info + masks + palette + gap + pixels


def tga(kind, w, h, depth, data, desc=0, cmap=b"", entries=0, first=0, bits=24):
    head = struct.pack("<BBBHHBHHHHBB", 0, 1 if entries else 0, kind, first, entries, bits if entries else 0,
                       0, 0, w, h, depth, desc)
    return head + cmap + data


def tga_runs(pixels, pixel):
    """Run-length packets of 128 pixels, then a shorter last one, of one pixel value."""
    full, rest = divmod(pixels, 128)
    out = (b"\xff" + pixel) * full
    return out + (bytes([0x80 | (rest - 1)]) + pixel if rest else b"")


def dds(w, h, depth, mips, fourcc, bits, masks, caps2, data):
    head = struct.pack("<4sIIIIIII", b"DDS ", 124, 0x1007, h, w, 0, depth, mips) + b"\0" * 44
    head += struct.pack("<II4sI4I", 32, 0, fourcc, bits, *masks)
    head += struct.pack("<IIIII", 0x1000, caps2, 0, 0, 0)
    return head + data


def jpeg(w, h, components, scan):
    seg = lambda marker, body: b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    one_code = bytes([1] + [0] * 15) + b"\0"  # a single code "0" for the value 0
    sof = struct.pack(">BHHB", 8, h, w, components)
    sos = bytes([components])
    for c in range(components):
        sof += bytes([c + 1, 0x11, 0])
        sos += bytes([c + 1, 0x00])
    sos += bytes([0, 63, 0])
    return (b"\xff\xd8" + seg(0xDB, b"\0" + b"\1" * 64) + seg(0xC0, sof) + seg(0xC4, b"\x00" + one_code) +
            seg(0xC4, b"\x10" + one_code) + seg(0xDA, sos) + scan + b"\xff\xd9")


def tiff(big, w, h, samples, pixels, alpha=None, tile=0, rows=0):
    """Uncompressed 8-bit TIFF: strips of `rows` rows (0: one strip), or square
    tiles of `tile` pixels (pixels then holds the tiles in order); `alpha` is
    the ExtraSamples value of a fourth sample (2: unassociated)."""
    e = ">" if big else "<"
    extra = b""
    bps_at = 8
    if samples > 1:
        extra = struct.pack(e + "H" * samples, *([8] * samples))
    chunk = tile * tile * samples if tile else (rows or h) * w * samples
    count = len(pixels) // chunk if tile else (h + (rows or h) - 1) // (rows or h)
    sizes = [min(chunk, len(pixels) - i * chunk) for i in range(count)]
    data_at = 8 + len(extra)
    offsets = [data_at + i * chunk for i in range(count)]
    lists = b""
    lists_at = data_at + len(pixels)
    if count > 1:
        lists = struct.pack(e + "I" * count, *offsets) + struct.pack(e + "I" * count, *sizes)
    ifd_at = lists_at + len(lists)
    ifd_at += ifd_at & 1
    offset_entry = (4, count, lists_at if count > 1 else offsets[0])
    size_entry = (4, count, lists_at + 4 * count if count > 1 else sizes[0])
    bps = (3, samples, bps_at if samples > 1 else 8)
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258,) + bps, (259, 3, 1, 1),
               (262, 3, 1, 2 if samples > 1 else 1), (277, 3, 1, samples)]
    if tile:
        entries += [(322, 3, 1, tile), (323, 3, 1, tile), (324,) + offset_entry, (325,) + size_entry]
    else:
        entries += [(273,) + offset_entry, (278, 3, 1, rows or h), (279,) + size_entry]
    if alpha is not None:
        entries.append((338, 3, 1, alpha))
    entries.sort()
    out = (b"MM" if big else b"II") + struct.pack(e + "HI", 42, ifd_at) + extra + pixels + lists
    out += b"\0" * (ifd_at - len(out))
    out += struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        if kind == 3 and count == 1:
            out += struct.pack(e + "HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack(e + "HHII", tag, kind, count, value)
    return out + struct.pack(e + "I", 0)


def rgba_picture(w, h):
    """RGBA pixels, top row first, with alpha 0, 255 and values between."""
    out = bytearray()
    for y in range(h):
        for x in range(w):
            out += bytes([x * 12 % 256, y * 14 % 256, (x + y) * 5 % 256, (x * 37 + y * 59) % 256])
    return bytes(out)


def tiles_of(picture, w, h, tile, samples):
    """The picture cut into tiles in row order, padded with zeros past its edges."""
    out = bytearray()
    for ty in range(0, h, tile):
        for tx in range(0, w, tile):
            for y in range(ty, ty + tile):
                for x in range(tx, tx + tile):
                    if x < w and y < h:
                        at = (y * w + x) * samples
                        out += picture[at:at + samples]
                    else:
                        out += bytes(samples)
    return bytes(out)


seeds = {
    "bmp": {
        "rgb24.bmp": bmp(2, 2, 24, b"\xff\0\0\0\xff\0\0\0\0\0\xff\xff\xff\xff\0\0"),
        "topdown32.bmp": bmp(1, -2, 32, b"\1\2\3\4\5\6\7\x08"),
        "fields32.bmp": bmp(1, 1, 32, b"\1\2\3\4", 3, masks=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)),
        "pal8.bmp": bmp(3, 1, 8, b"\0\1\0\0", palette=b"\0\0\xff\0\xff\0\0\0"),
        "pal4.bmp": bmp(3, 1, 4, b"\x01\x10\0\0", palette=b"\0\0\0\0\xff\xff\xff\0"),
        "mono.bmp": bmp(9, 1, 1, b"\xa5\x80\0\0", palette=b"\0\0\0\0\xff\xff\xff\0"),
        "gap24.bmp": bmp(1, 1, 24, b"\1\2\3\0", gap=b"\0" * 6),
    },
    "tga": {
        "rgb24.tga": tga(2, 2, 1, 24, b"\1\2\3\4\5\6"),
        "rle32.tga": tga(10, 5, 1, 32, b"\x83\1\2\3\4\x00\5\6\7\x08", desc=0x20),
        "rgb16.tga": tga(2, 2, 1, 16, b"\xff\xff\x00\x7c"),
        "cmap8.tga": tga(1, 2, 1, 8, b"\0\1", cmap=b"\1\2\3\4\5\6", entries=2),
        "grey8.tga": tga(3, 2, 1, 8, b"\x10\x20"),
        # Maps whose first entry is index 5 (blue, green, red, white) and 200.
        "cmap_first5.tga": tga(1, 4, 1, 8, b"\5\6\7\x08", cmap=b"\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff",
                               entries=4, first=5),
        "rle_cmap16_first200.tga": tga(9, 6, 1, 8, b"\x82\xc8\x02\xc9\x04\xcb", cmap=b"\x1f\0\xe0\x03\x00\x7c\xff\x7f",
                                       entries=4, first=200, bits=16),
        # Run-length 32-bit 5000 x 5000, a quarter of its runs, then zero
        # bytes (one-pixel raw packets) to the runs' full length: refused
        # before its image.
        "rle32_quarter_padded.tga": tga(10, 5000, 5000, 32,
                                        tga_runs(5000 * 5000 // 4, b"\1\2\3\4").ljust(
                                            len(tga_runs(5000 * 5000, b"\1\2\3\4")), b"\0")),
    },
    "dds": {
        "rgba.dds": dds(2, 2, 0, 0, b"\0\0\0\0", 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0, bytes(range(16))),
        "cube.dds": dds(1, 1, 0, 0, b"\0\0\0\0", 8, (0xFF, 0, 0, 0), 0xFE00, bytes(range(6))),
        "dxt1.dds": dds(4, 4, 0, 0, b"DXT1", 0, (0, 0, 0, 0), 0, bytes(range(8))),
        "volume.dds": dds(2, 2, 2, 2, b"\0\0\0\0", 8, (0xFF, 0, 0, 0), 0x200000, bytes(range(9))),
        "half.dds": dds(1, 2, 0, 2, struct.pack("<I", 113), 0, (0, 0, 0, 0), 0, bytes(range(24))),
    },
    "jpeg": {
        "grey8x8.jpg": jpeg(8, 8, 1, b"\x3f"),
        "grey16x16.jpg": jpeg(16, 16, 1, b"\x00"),
        "colour8x8.jpg": jpeg(8, 8, 3, b"\x03"),
        "cmyk16x16.jpg": jpeg(16, 16, 4, b"\x00" * 4),
    },
    "tiff": {
        "grey.tif": tiff(False, 2, 2, 1, b"\0\x40\x80\xff"),
        "rgb.tif": tiff(False, 2, 1, 3, b"\xff\0\0\0\xff\0"),
        "grey_mm.tif": tiff(True, 2, 1, 1, b"\x10\x20"),
        "rgba_strips.tif": tiff(False, 20, 18, 4, rgba_picture(20, 18), alpha=2, rows=8),
        "rgba_tiles.tif": tiff(False, 20, 18, 4, tiles_of(rgba_picture(20, 18), 20, 18, 16, 4), alpha=2,
                               tile=16),
    },
    "bin": {
        "rgb.bin": b"2&1&3&" + struct.pack("<6f", 3, 2, 1, 6, 5, 4),
        "grey.bin": b"1&2&1&" + struct.pack("<2f", 0.5, -1),
    },
}

for name, files in seeds.items():
    folder = os.path.join(here, name + "_fuzz_seeds")
    os.makedirs(folder, exist_ok=True)
    for file, data in files.items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(data)
