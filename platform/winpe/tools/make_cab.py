#!/usr/bin/env python3
"""Writes a cabinet (one folder, stored without compression) of the files below a folder, with
their paths below it as the names: make_cab.py <folder> <cabinet>."""
import os, struct, sys, time

def main(folder, target):
    files = []
    for base, dirs, names in os.walk(folder):
        dirs.sort()
        for n in sorted(names):
            full = os.path.join(base, n)
            rel = os.path.relpath(full, folder).replace('/', '\\')
            with open(full, 'rb') as f:
                files.append((rel, f.read()))
    stream = b''.join(d for _, d in files)
    blocks = [stream[i:i + 32768] for i in range(0, len(stream), 32768)] or [b'']
    t = time.localtime(0x60000000)
    date = ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday
    tm = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)
    entries, offset = b'', 0
    for rel, data in files:
        entries += struct.pack('<IIHHHH', len(data), offset, 0, date, tm, 0x20) + rel.encode('ascii') + b'\0'
        offset += len(data)
    header_len, folder_len = 36, 8
    files_at = header_len + folder_len
    data_at = files_at + len(entries)
    data = b''.join(struct.pack('<IHH', 0, len(b), len(b)) + b for b in blocks)
    total = data_at + len(data)
    header = struct.pack('<4sIIIIIBBHHHHH', b'MSCF', 0, total, 0, files_at, 0, 3, 1, 1, len(files), 0, 0x1234, 0)
    cffolder = struct.pack('<IHH', data_at, len(blocks), 0)
    with open(target, 'wb') as f:
        f.write(header + cffolder + entries + data)

if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
