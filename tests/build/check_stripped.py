#!/usr/bin/env python3
"""Checks that release players are stripped and that their symbols are kept aside.

    check_stripped.py PLAYER...

An ELF player has no .symtab section; a Windows player (PE) has no COFF
symbol table. Beside each lies PLAYER.debug holding the symbols, and the
player names it in its .gnu_debuglink section.
"""

import struct
import sys


def elf_sections(data):
    if data[:4] != b"\x7fELF" or data[4] != 2:
        raise ValueError("not a 64-bit ELF file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    strtab = headers[shstrndx]
    names = data[strtab[4]:strtab[4] + strtab[5]]
    return {names[h[0]:names.index(b"\0", h[0])].decode(): h for h in headers}


def pe_facts(data):
    if data[:2] != b"MZ":
        raise ValueError("not a Windows executable")
    pe, = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    sections, = struct.unpack_from("<H", data, pe + 6)
    symbols_at, symbols = struct.unpack_from("<II", data, pe + 12)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    table = pe + 24 + optional_size
    names = []
    for i in range(sections):
        raw = data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0")
        if raw.startswith(b"/"):  # a long name, in the COFF string table after the symbols
            offset = int(raw[1:])
            strings = symbols_at + 18 * symbols
            raw = data[strings + offset:data.index(b"\0", strings + offset)]
        names.append(raw.decode())
    return symbols, names


def check(path):
    data = open(path, "rb").read()
    debug = open(path + ".debug", "rb").read()
    faults = []
    if data[:4] == b"\x7fELF":
        if ".symtab" in elf_sections(data):
            faults.append("has a symbol table")
        if ".gnu_debuglink" not in elf_sections(data):
            faults.append("does not name its debug file")
        if ".symtab" not in elf_sections(debug):
            faults.append("its .debug file holds no symbols")
    else:
        symbols, names = pe_facts(data)
        if symbols:
            faults.append("has %d COFF symbols" % symbols)
        if ".gnu_debuglink" not in names:
            faults.append("does not name its debug file")
        if pe_facts(debug)[0] == 0:
            faults.append("its .debug file holds no symbols")
    return faults


def main():
    status = 0
    for path in sys.argv[1:]:
        faults = check(path)
        print("%s: %s" % (path, "; ".join(faults) if faults else "stripped, symbols in %s.debug" % path))
        status |= bool(faults)
    return status


if __name__ == "__main__":
    sys.exit(main())
