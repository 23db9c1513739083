# Writes the small seed archives of the ZIP fuzz target into
# tests/fuzz/zip_fuzz_seeds/: deflated, stored with a folder entry, ZIP64
# (local and central records), one with an archive comment (the entries
# carry the time of the run), 256 central records on one local header whose
# data inflates to 16 MiB (entries that share their bytes), and, for
# extraction, 2,000 one-byte entries each in a folder of its own and eight
# below 3,000 nested folders; and a 256 MiB entry whose deflate data is a
# stream of a quarter of it followed by zeros (refused at its end).
# Run: python3 tools/make_zip_fuzz_seeds.py
import os, struct, subprocess, tempfile, zipfile, zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'fuzz', 'zip_fuzz_seeds')

def make(name, fill):
    with zipfile.ZipFile(os.path.join(here, name), 'w') as z:
        fill(z)

make('deflated.zip', lambda z: z.writestr('a.txt', 'hello hello hello hello', compress_type=zipfile.ZIP_DEFLATED))
make('stored.zip', lambda z: (z.writestr('s.bin', 'stored', compress_type=zipfile.ZIP_STORED), z.writestr('dir/', '')))

def local64(z):
    with z.open('z.txt', 'w', force_zip64=True) as f:
        f.write(b'zip64 entry data')
make('zip64-local.zip', local64)

def comment(z):
    z.writestr('c.txt', 'c', compress_type=zipfile.ZIP_DEFLATED)
    z.comment = b'archive comment'
make('comment.zip', comment)

# Central ZIP64 fields come from Info-ZIP's forced ZIP64 form.
with tempfile.TemporaryDirectory() as t:
    with open(os.path.join(t, 'f.txt'), 'w') as f:
        f.write('forced zip64 ' * 4)
    out = os.path.join(here, 'zip64-central.zip')
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(['zip', '-q', '-fz', out, 'f.txt'], cwd=t, check=True)

def stored(names):
    out, central = b'', b''
    for name in names:
        local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0, zlib.crc32(b'x'), 1, 1, len(name), 0)
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0, zlib.crc32(b'x'), 1, 1,
                               len(name), 0, 0, 0, 0, 0, len(out)) + name
        out += local + name + b'x'
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(names), len(names), len(central), len(out), 0)
    return out + central + end

def shared_header(records, size):
    data = bytes(size)
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = z.compress(data) + z.flush()
    crc = zlib.crc32(data)
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0, crc, len(packed), size, 1, 0) + b'a'
    central = b''
    for i in range(records):
        name = b'e%03d' % i
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(packed), size,
                               len(name), 0, 0, 0, 0, 0, 0) + name
    start = len(local) + len(packed)
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, records, records, len(central), start, 0)
    return local + packed + central + end

with open(os.path.join(here, 'shared-header.zip'), 'wb') as f:
    f.write(shared_header(256, 16 << 20))

with open(os.path.join(here, 'folders-of-their-own.zip'), 'wb') as f:
    f.write(stored([b'%04d/x' % i for i in range(2000)]))
with open(os.path.join(here, 'deep-folders.zip'), 'wb') as f:
    f.write(stored([b'a/' * 3000 + b'x%d' % i for i in range(8)]))

def quarter_padded(size):
    data = bytes(size // 4)
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = z.compress(data) + z.flush()
    packed += bytes(3 * len(packed))
    crc = zlib.crc32(bytes(size))
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0, crc, len(packed), size, 1, 0) + b'q'
    central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(packed), size,
                          1, 0, 0, 0, 0, 0, 0) + b'q'
    start = len(local) + len(packed)
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), start, 0)
    return local + packed + central + end

with open(os.path.join(here, 'quarter-stream-padded.zip'), 'wb') as f:
    f.write(quarter_padded(256 << 20))

# Entries the reader lists but does not read: bzip2 and LZMA as zipfile
# writes them beside a deflated one, and encrypted ones (flag bit 0 on a
# stored entry, method 99 with its 0x9901 block); an archive whose comment
# holds a whole small archive (its end record names no directory here); and
# one whose 16-bit count is one short of its directory.
def methods(z):
    z.writestr('d.txt', 'deflated ' * 20, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('b.txt', 'bzip2 ' * 20, compress_type=zipfile.ZIP_BZIP2)
    z.writestr('l.txt', 'lzma ' * 20, compress_type=zipfile.ZIP_LZMA)
make('methods.zip', methods)

def entries(items, count=None, comment=b''):
    out, central = b'', b''
    for name, method, flags, extra, data, crc, size in items:
        local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, flags, method, 0, 0, crc, len(data), size, len(name),
                            len(extra))
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, flags, method, 0, 0, crc, len(data), size,
                               len(name), len(extra), 0, 0, 0, 0, len(out)) + name + extra
        out += local + name + extra + data
    n = len(items) if count is None else count
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n, n, len(central), len(out), len(comment))
    return out + central + end + comment

aes = struct.pack('<HHH2sBH', 0x9901, 7, 2, b'AE', 3, 8)
with open(os.path.join(here, 'encrypted.zip'), 'wb') as f:
    f.write(entries([(b'pk.txt', 0, 1, b'', bytes(12) + b'cipher text', zlib.crc32(b'cipher text'), 11),
                     (b'aes.txt', 99, 1, aes, bytes(16) + b'vv' + b'cipher' + bytes(10), 0, 6),
                     (b'plain.txt', 0, 0, b'', b'plain', zlib.crc32(b'plain'), 5)]))
small = entries([(b'in.txt', 0, 0, b'', b'inner', zlib.crc32(b'inner'), 5)])
with open(os.path.join(here, 'comment-archive.zip'), 'wb') as f:
    f.write(entries([(b'out.txt', 0, 0, b'', b'outer data', zlib.crc32(b'outer data'), 10)], comment=small))
with open(os.path.join(here, 'count-one-short.zip'), 'wb') as f:
    f.write(entries([(b'%d.txt' % i, 0, 0, b'', b'x', zlib.crc32(b'x'), 1) for i in range(3)], count=2))
