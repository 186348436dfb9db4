#!/usr/bin/env python3
"""Checks that each PE file named holds what its own headers say: the COFF
symbol and string tables end where the file ends, and the TLS and export
directories lie where the data directories point. A file with bytes put in
or taken out after linking fails here instead of crashing the loader.
Prints one line per damaged file; exits 1 when any is."""
import struct
import sys


def damage(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    symbols, symbolCount = struct.unpack_from("<II", data, pe + 12)
    optionalSize = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        return "not a 64-bit PE file"
    base = struct.unpack_from("<Q", data, optional + 24)[0]
    image = struct.unpack_from("<I", data, optional + 56)[0]
    if symbols:
        strings = symbols + symbolCount * 18
        if strings + 4 > len(data) or strings + struct.unpack_from("<I", data, strings)[0] != len(data):
            return f"{len(data)} bytes, its headers account for another size"
    sections = [struct.unpack_from("<IIII", data, optional + optionalSize + i * 40 + 8)
                for i in range(count)]

    def offset(rva):
        for size, start, _, raw in sections:
            if start <= rva < start + size:
                return rva - start + raw
        return None

    inside = lambda va: base <= va < base + image
    exportRva = struct.unpack_from("<I", data, optional + 112)[0]
    if exportRva:
        at = offset(exportRva)
        nameRva = struct.unpack_from("<I", data, at + 12)[0] if at is not None else 0
        name = offset(nameRva) if nameRva else None
        if name is None or not data[name:name + 64].split(b"\0")[0].lower().endswith((b".dll", b".exe")):
            return "its export directory is not where its header says"
    tlsRva = struct.unpack_from("<I", data, optional + 112 + 9 * 8)[0]
    if tlsRva:
        at = offset(tlsRva)
        fields = struct.unpack_from("<QQQ", data, at) if at is not None else (0, 0, 0)
        if not (inside(fields[0]) and inside(fields[1]) and fields[0] <= fields[1] and inside(fields[2])):
            return "its TLS directory is not where its header says"
    return None


bad = 0
for name in sys.argv[1:]:
    why = damage(name)
    if why:
        print(f"{name}: damaged: {why}")
        bad = 1
sys.exit(bad)
