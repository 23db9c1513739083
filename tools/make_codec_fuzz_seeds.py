#!/usr/bin/env python3
# Writes small hand-made seeds for the BMP, TGA, DDS, JPEG, TIFF and raw
# float decoder fuzzers into tests/fuzz/<name>_fuzz_seeds/: one file per common variant
# (palettes, run-length, cube maps, block formats, grey, colour and CMYK
# baseline JPEG with one-code Huffman tables, little- and big-endian TIFF,
# RGBA TIFF with unassociated alpha in strips and in 16 x 16 tiles, TIFF
# pictures whose data cannot give them, or of one strip, past 64 MiB).
import os
import struct
import zlib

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


def jpeg_segment(marker, body):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg_head(w, h, components, sof=0xC0, ac_value=0, restart=0):
    """SOI, tables and frame: one-code Huffman tables ("0" for DC value 0 and
    for the AC value given), none for arithmetic frames (SOF9 and up)."""
    one_code = lambda value: bytes([1] + [0] * 15) + bytes([value])
    frame = struct.pack(">BHHB", 8, h, w, components)
    for c in range(components):
        frame += bytes([c + 1, 0x11, 0])
    head = b"\xff\xd8" + jpeg_segment(0xDB, b"\0" + b"\1" * 64) + jpeg_segment(sof, frame)
    if sof < 0xC9:
        head += jpeg_segment(0xC4, b"\x00" + one_code(0)) + jpeg_segment(0xC4, b"\x10" + one_code(ac_value))
    if restart:
        head += jpeg_segment(0xDD, struct.pack(">H", restart))
    return head


def jpeg_scan(components, ss=0, se=63, ah=0, al=0):
    """A scan header over the components given (indices from 0)."""
    body = bytes([len(components)])
    for c in components:
        body += bytes([c + 1, 0x00])
    return jpeg_segment(0xDA, body + bytes([ss, se, ah << 4 | al]))


def jpeg(w, h, components, scan):
    return jpeg_head(w, h, components) + jpeg_scan(range(components)) + scan + b"\xff\xd9"


def jpeg_bits(bits):
    """Coded data from a string of 0 and 1: padded with ones, FF stuffed."""
    bits += "1" * (-len(bits) % 8)
    out = b""
    for i in range(0, len(bits), 8):
        byte = int(bits[i:i + 8], 2)
        out += bytes([byte]) + (b"\0" if byte == 0xFF else b"")
    return out


def jpeg_many_passes(side, scans):
    """Flat progressive grey: a DC scan of a bit a block, then AC scans of
    each coefficient bit by bit, each all end-of-band runs of 32767 blocks
    (the AC code "0" is EOB14 with its 14 extra bits): the data grows as the
    blocks, the passes as blocks times scans."""
    blocks = (side // 8) ** 2
    assert blocks % 32767 >= 16384  # every run long enough for EOB14
    runs = ""
    for start in range(0, blocks, 32767):
        runs += "0" + format(min(blocks - start, 32767) - 16384, "014b")
    out = jpeg_head(side, side, 1, sof=0xC2, ac_value=0xE0) + jpeg_scan([0], 0, 0) + jpeg_bits("0" * blocks)
    bits = [(0, 10)] + [(n + 1, n) for n in range(9, -1, -1)]
    progression = [(k, k, ah, al) for k in range(1, 64) for ah, al in bits]
    for ss, se, ah, al in progression[:scans - 1]:
        out += jpeg_scan([0], ss, se, ah, al) + jpeg_bits(runs)
    return out + b"\xff\xd9"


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


def tiff_of(data, entries):
    """Little-endian TIFF of data (right after the header) and directory
    entries (tag, type, values), sorted; offsets of the data count from 8."""
    out = b"II*\0" + b"\0" * 4 + data
    values = b""
    packed = []
    ifd_at = len(out)
    ifd_at += ifd_at & 1
    far_at = ifd_at + 2 + 12 * len(entries) + 4
    for tag, kind, vals in sorted(entries):
        width = 2 if kind == 3 else 4
        raw = struct.pack("<" + ("H" if kind == 3 else "I") * len(vals), *vals)
        if len(raw) <= 4:
            packed.append(struct.pack("<HHI", tag, kind, len(vals)) + raw.ljust(4, b"\0"))
        else:
            packed.append(struct.pack("<HHII", tag, kind, len(vals), far_at + len(values)))
            values += raw
    out += b"\0" * (ifd_at - len(out))
    out = out[:4] + struct.pack("<I", ifd_at) + out[8:]
    return out + struct.pack("<H", len(entries)) + b"".join(packed) + b"\0" * 4 + values


def one_strip(w, h, samples, photometric, compression, stream):
    return tiff_of(stream, [(256, 4, [w]), (257, 4, [h]), (258, 3, [8] * samples), (259, 3, [compression]),
                            (262, 3, [photometric]), (273, 4, [8]), (277, 3, [samples]), (278, 4, [h]),
                            (279, 4, [len(stream)])])


def arithmetic_frame(stream, w, h):
    """An arithmetic-coded JPEG stream with its frame made w x h."""
    at = stream.index(b"\xff\xc9")
    return stream[:at + 5] + struct.pack(">HH", h, w) + stream[at + 9:]


# Grey arithmetic-coded JPEG of libjpeg: a 64 x 64 ramp's headers and its
# first 20 bytes of scan data (no EOI), and a whole flat 8200 x 8200.
ARITHMETIC_RAMP_CUT = bytes.fromhex(
    "ffd8ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f141d1a1f1e1d1a1c1c20242e2720222c231c1c"
    "2837292c30313434341f27393d38323c2e333432ffc9000b080040004001011100ffcc000600101005ffda0008010100003f00"
    "fccdbc4f128160a32ea848b0d0bbe7324be72ab7")
ARITHMETIC_FLAT_8200 = bytes.fromhex(
    "ffd8ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f141d1a1f1e1d1a1c1c20242e2720222c231c1c"
    "2837292c30313434341f27393d38323c2e333432ffc9000b082008200801011100ffcc000600101005ffda0008010100003f00"
    "1eb780ffd9")


def planes_junk_after_rows(side):
    """Straight RGBA in deflate planes, one strip a plane: plane 0 zeros;
    planes 1 to 3 on one stream of 1 MiB of zeros (flushed, not final) and
    then 0xFF bytes, long enough for deflate's 1032:1 bound."""
    zeros = zlib.compress(bytes(side * side), 9)
    z = zlib.compressobj(9)
    broken = z.compress(bytes(1 << 20)) + z.flush(zlib.Z_SYNC_FLUSH)
    broken += b"\xff" * (side * side // 1000 - len(broken))
    later = 8 + len(zeros)
    return tiff_of(zeros + broken, [(256, 4, [side]), (257, 4, [side]), (258, 3, [8] * 4), (259, 3, [8]),
                                    (262, 3, [2]), (273, 4, [8, later, later, later]), (277, 3, [4]),
                                    (278, 4, [side]), (279, 4, [len(zeros)] + [len(broken)] * 3),
                                    (284, 3, [2]), (338, 3, [2])])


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
        "fields_11_11_10.bmp": bmp(2, 1, 32, b"\xff\x03\x40\x80\x00\xfc\x1f\x00", 3,
                                   masks=struct.pack("<III", 0xFFE00000, 0x1FFC00, 0x3FF)),
    },
    "tga": {
        "rgb24.tga": tga(2, 2, 1, 24, b"\1\2\3\4\5\6"),
        "rle32.tga": tga(10, 5, 1, 32, b"\x83\1\2\3\4\x00\5\6\7\x08", desc=0x20),
        "rgb16.tga": tga(2, 2, 1, 16, b"\xff\xff\x00\x7c"),
        "cmap8.tga": tga(1, 2, 1, 8, b"\0\1", cmap=b"\1\2\3\4\5\6", entries=2),
        "grey8.tga": tga(3, 2, 1, 8, b"\x10\x20"),
        "grey_alpha16_right_to_left.tga": tga(3, 2, 2, 16, b"\x10\xff\x20\x80\x30\x00\x40\x40", desc=0x30),
        "rle_grey_alpha16.tga": tga(11, 3, 1, 16, b"\x82\x40\x80"),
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
        "rgb565.dds": dds(2, 2, 0, 0, b"\0\0\0\0", 16, (0xF800, 0x7E0, 0x1F, 0), 0, bytes(range(8))),
        "argb4444_mips.dds": dds(2, 2, 0, 2, b"\0\0\0\0", 16, (0xF00, 0xF0, 0xF, 0xF000), 0, bytes(range(10))),
    },
    "jpeg": {
        "grey8x8.jpg": jpeg(8, 8, 1, b"\x3f"),
        "grey16x16.jpg": jpeg(16, 16, 1, b"\x00"),
        "colour8x8.jpg": jpeg(8, 8, 3, b"\x03"),
        "cmyk16x16.jpg": jpeg(16, 16, 4, b"\x00" * 4),
        # Frames whose scans hold no data, with the bytes a bound that counts
        # everything would take for theirs: after EOI, in comments, as empty
        # scans of one component each, with restart markers expected.
        "empty_scan_tail.jpg": jpeg(9000, 9000, 1, b"") + b"\0" * 160000,
        "empty_scan_comments.jpg": jpeg(9000, 9000, 1, b"")[:-2] + jpeg_segment(0xFE, b"\0" * 40000) * 4 +
                                   b"\xff\xd9",
        "empty_scans_three.jpg": jpeg_head(5000, 5000, 3) + b"".join(jpeg_scan([c]) for c in range(3)) +
                                 b"\xff\xd9" + b"\0" * 150000,
        "empty_scan_restarts.jpg": jpeg_head(9000, 9000, 1, restart=1) + jpeg_scan([0]) + b"\xff\xd9" +
                                   b"\0" * 160000,
        # 499 scans over 250,000 blocks in 37 KB.
        "many_passes.jpg": jpeg_many_passes(4000, 499),
        # The scan just past 64 passes, counted from the headers before the first pass.
        "passes_65.jpg": jpeg_many_passes(4000, 65),
        # Zeros libjpeg does not decode: past a restart marker in a scan
        # without a restart interval, and past a marker five ahead of the one
        # wanted, which feeds one interval of 4096 blocks.
        "restart_no_interval.jpg": jpeg_head(4000, 4000, 1) + jpeg_scan([0]) + b"\0" * 8 + b"\xff\xd0" +
                                   b"\0" * 40000 + b"\xff\xd9",
        "restarts_no_interval.jpg": jpeg_head(4000, 4000, 1) + jpeg_scan([0]) + b"\0" * 8 +
                                    b"".join(bytes([0xFF, 0xD0 + i % 8]) + b"\0" * 1000 for i in range(40)) +
                                    b"\xff\xd9",
        "restart_far_number.jpg": jpeg_head(4000, 4000, 1, restart=4096) + jpeg_scan([0]) + b"\0" * 8 +
                                  b"\xff\xd5" + b"\0" * 40000 + b"\xff\xd9",
        # Arithmetic-coded progressive 30000 x 30000: no data needed, but its
        # coefficients and image together pass the block cap.
        "arithmetic_progressive.jpg": jpeg_head(30000, 30000, 1, sof=0xCA) + jpeg_scan([0], 0, 0) + b"\xff\xd9",
        # Whole scans without their EOI (or its second byte), and data that
        # ends inside the scan.
        "no_end.jpg": jpeg(16, 16, 1, b"\x00")[:-2],
        "half_end.jpg": jpeg(16, 16, 1, b"\x00")[:-1],
        "cut_in_scan.jpg": jpeg(64, 64, 1, b"\x00" * 16)[:-10],
    },
    "tiff": {
        "grey.tif": tiff(False, 2, 2, 1, b"\0\x40\x80\xff"),
        "rgb.tif": tiff(False, 2, 1, 3, b"\xff\0\0\0\xff\0"),
        "grey_mm.tif": tiff(True, 2, 1, 1, b"\x10\x20"),
        "rgba_strips.tif": tiff(False, 20, 18, 4, rgba_picture(20, 18), alpha=2, rows=8),
        "rgba_tiles.tif": tiff(False, 20, 18, 4, tiles_of(rgba_picture(20, 18), 20, 18, 16, 4), alpha=2,
                               tile=16),
        # 23170 x 23170 on 20 bytes of arithmetic-coded scan data: refused where its data runs out.
        "arithmetic_jpeg_runs_out.tif": one_strip(23170, 23170, 1, 1, 7,
                                                  arithmetic_frame(ARITHMETIC_RAMP_CUT, 23170, 23170)),
        # A valid flat 8200 x 8200 in one strip: decoded into the image's own block.
        "arithmetic_jpeg_one_strip.tif": one_strip(8200, 8200, 1, 1, 7, ARITHMETIC_FLAT_8200),
        # The same with its EOI's first byte changed: the data runs out after
        # its first rows, found before the image.
        "arithmetic_jpeg_fails_after_first_rows.tif": one_strip(8200, 8200, 1, 1, 7,
                                                                ARITHMETIC_FLAT_8200[:-2] + b"\x52\xd9"),
        # 4200 x 4200 (a 70 MB image): a later plane's junk found before the image.
        "planes_junk_after_rows.tif": planes_junk_after_rows(4200),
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
