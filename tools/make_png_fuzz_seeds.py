#!/usr/bin/env python3
# Writes small PNG seeds for the PNG decoder fuzzer into
# tests/fuzz/png_fuzz_seeds/: every colour type, the low bit depths, a
# palette with tRNS, 16-bit and an interlaced header; and files that cost
# far more than their data can give unless the reader judges them first:
# text chunks inflating to 8 MB each, answers past the block cap, pictures
# whose image data is far too short, a sound grey + alpha picture whose
# converted rows must not need a second whole block, and pictures whose data
# is long enough but damaged within the stream (a reserved block type after
# half the rows, a bad filter byte in the last Adam7 pass); pictures one pixel
# wide whose rows cost libpng far more than their bytes, and a 1 x 1 picture
# whose stream runs on for 1000 MiB of zeros after its row.
import os
import struct
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "png_fuzz_seeds")


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def compressed_zeros(c, n):
    # n zero bytes through the compressor, unflushed.
    step = bytes(1 << 20)
    out = []
    while n > 0:
        out.append(c.compress(step[:min(n, len(step))]))
        n -= len(step)
    return b"".join(out)


def zeros(n):
    c = zlib.compressobj(9)
    return compressed_zeros(c, n) + c.flush()


def reserved_block_after(n, pad):
    # zeros(n) flushed to a byte, then a block of the reserved type and junk.
    c = zlib.compressobj(9)
    return compressed_zeros(c, n) + c.flush(zlib.Z_SYNC_FLUSH) + b"\x06" + b"\x55" * pad


def laced_bad_last_pass(w, h, bits):
    # Every Adam7 pass's rows of zeros, the first row of pass 7 filtered by 5.
    raw = bytearray()
    for pass_ in range(7):
        x0, dx, y0, dy = [(0, 8, 0, 8), (4, 8, 0, 8), (0, 4, 4, 8), (2, 4, 0, 4), (0, 2, 2, 4), (1, 2, 0, 2),
                          (0, 1, 1, 2)][pass_]
        cols, rows = (w - x0 + dx - 1) // dx, (h - y0 + dy - 1) // dy
        if cols and rows:
            if pass_ == 6:
                raw += b"\x05"
                raw += bytes(rows * ((cols * bits + 7) // 8 + 1) - 1)
            else:
                raw += bytes(rows * ((cols * bits + 7) // 8 + 1))
    return zlib.compress(bytes(raw), 9)


def header_only(w, h, depth, colour, interlace, idat):
    head = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def png(w, h, depth, colour, rows, extra=b"", interlace=0):
    head = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


seeds = {
    "grey8.png": png(3, 2, 8, 0, [b"\x00\x80\xff", b"\x10\x20\x30"]),
    "grey1.png": png(9, 2, 1, 0, [b"\xa5\x80", b"\x5a\x00"]),
    "grey16.png": png(2, 1, 16, 0, [b"\x12\x34\xff\xfe"]),
    "greyalpha.png": png(2, 2, 8, 4, [b"\x01\x02\x03\x04", b"\x05\x06\x07\x08"]),
    "rgb8.png": png(2, 2, 8, 2, [b"\xff\0\0\0\xff\0", b"\0\0\xff\xff\xff\xff"]),
    "rgba16.png": png(1, 1, 16, 6, [b"\x00\x01\x02\x03\x04\x05\x06\x07"]),
    "palette4.png": png(5, 2, 4, 3, [b"\x01\x23\x40", b"\x32\x10\x20"],
                        chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", b"\x40")),
    "interlaced.png": png(3, 3, 8, 2, [bytes(9)] * 3, interlace=1),
    "ztxt9.png": png(1, 1, 8, 0, [b"\x80"],
                     chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"A" * 7900000, 9)) * 9),
    "greyalpha_pastcap.png": header_only(23200, 23200, 8, 4, 0, zlib.compress(bytes(4000))),
    "interlaced_shortdata.png": header_only(46340, 46340, 8, 0, 1, zlib.compress(bytes(4000))),
    "greyalpha_sound6000.png": header_only(6000, 6000, 8, 4, 0, zeros(6000 * 12001)),
    "greyalpha_reserved6000.png": header_only(6000, 6000, 8, 4, 0, reserved_block_after(3000 * 12001, 36000)),
    "greyalpha_laced_filter6000.png": header_only(6000, 6000, 8, 4, 1, laced_bad_last_pass(6000, 6000, 16)),
    "grey_narrow500m.png": header_only(1, 500000000, 8, 0, 0, zeros(2 * 500000000)),
    "grey_narrow_laced200m.png": header_only(1, 200000000, 8, 0, 1, zeros(2 * 200000000)),
    "grey_narrow_laced30m.png": header_only(1, 30000000, 8, 0, 1, zeros(2 * 30000000)),
    "grey1x1_tail1000mib.png": header_only(1, 1, 8, 0, 0, zeros(2 + (1000 << 20))),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
