#!/usr/bin/env python3
"""Writes the archives that the extraction plan is measured on: names as raw
bytes, no data, so that the central directory is all there is to them.

    gen_plan_zip.py OUT.zip --long-names N       N members f/m.sys of 65,000
                                                 bytes whose folders f are bytes
                                                 that no GBK character starts
                                                 with (0xFF after a 5-digit
                                                 number): each passes the cap
    gen_plan_zip.py OUT.zip --colliding N        N members f/m.sys whose folders
                                                 f are k blocks of 16 printable
                                                 bytes (2^k >= N) chosen so that
                                                 the standard library's string
                                                 hash (libstdc++, 64-bit) gives
                                                 every folder the same value
    gen_plan_zip.py OUT.zip --distinct N         N members f/m.sys whose folders
                                                 are as long as --colliding's
                                                 but random: what the same
                                                 names cost without the hash
    gen_plan_zip.py OUT.zip --plain N            N members dNNNNNN/m.sys, every
                                                 folder distinct, short names

The long names are written in the central directory only (the local headers
have empty names: the reader takes names from the central directory, and a
member refused by its name is never opened). The same arguments always give
the same bytes.
"""

import argparse
import random
import struct
import sys

MASK = (1 << 64) - 1
MUL = (0xC6A4A793 << 32) + 0x5BD1E995  # libstdc++'s _Hash_bytes, 64-bit
MUL_INVERSE = pow(MUL, -1, 1 << 64)
SEED = 0xC70F6907
BLOCK = 16
# Printable, no separator, nothing a Windows name refuses.
ALPHABET = bytes(c for c in range(0x21, 0x7F) if chr(c) not in '<>:"|?*/\\.')


def shift_mix(value):
    return value ^ (value >> 47)


def word_mix(word):
    return (shift_mix((word * MUL) & MASK) * MUL) & MASK


def word_unmix(mixed):
    return (shift_mix((mixed * MUL_INVERSE) & MASK) * MUL_INVERSE) & MASK


def libstdcxx_hash(data):
    """std::hash<std::string> of libstdc++ on a 64-bit target."""
    state = SEED ^ ((len(data) * MUL) & MASK)
    aligned = len(data) & ~7
    for at in range(0, aligned, 8):
        state = ((state ^ word_mix(int.from_bytes(data[at:at + 8], "little"))) * MUL) & MASK
    if len(data) & 7:
        state = ((state ^ int.from_bytes(data[aligned:], "little")) * MUL) & MASK
    state = (shift_mix(state) * MUL) & MASK
    return shift_mix(state)


def fixed_blocks(state, rng, count):
    """`count` different 16-byte blocks of ALPHABET that leave the hash's
    state `state` as it is."""
    found = set()
    while len(found) < count:
        first = bytes(rng.choice(ALPHABET) for _ in range(8))
        after_first = ((state ^ word_mix(int.from_bytes(first, "little"))) * MUL) & MASK
        second = word_unmix(((state * MUL_INVERSE) & MASK) ^ after_first).to_bytes(8, "little")
        if all(byte in ALPHABET for byte in second):
            found.add(first + second)
    return sorted(found)


def colliding_folders(count, rng):
    levels = max(1, (count - 1).bit_length())
    state = SEED ^ ((levels * BLOCK * MUL) & MASK)
    blocks = fixed_blocks(state, rng, 2)
    folders = [b"".join(blocks[(index >> level) & 1] for level in range(levels)) for index in range(count)]
    assert len({libstdcxx_hash(folder) for folder in folders}) == 1
    return folders


def write_zip(out, names, local_names=True):
    """Stored members without data; names are bytes, no UTF-8 flag; at most
    65,535 of them (no ZIP64 records)."""
    if len(names) > 0xFFFF:
        sys.exit("at most 65,535 members")
    with open(out, "wb") as zip_file:
        central = bytearray()
        offset = 0
        for name in names:
            local = name if local_names else b""
            header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, 0, 0, 0, len(local), 0) + local
            zip_file.write(header)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0x21, 0, 0, 0, len(name), 0, 0,
                                   0, 0, 0, offset) + name
            offset += len(header)
        zip_file.write(central)
        zip_file.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(names), len(names), len(central), offset, 0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    shape = parser.add_mutually_exclusive_group(required=True)
    shape.add_argument("--long-names", type=int, metavar="N")
    shape.add_argument("--colliding", type=int, metavar="N")
    shape.add_argument("--distinct", type=int, metavar="N")
    shape.add_argument("--plain", type=int, metavar="N")
    args = parser.parse_args()
    rng = random.Random(20240517)
    if args.long_names is not None:
        names = [b"%05d" % index + b"\xff" * 64989 + b"/m.sys" for index in range(args.long_names)]
        write_zip(args.out, names, local_names=False)
    elif args.colliding is not None:
        write_zip(args.out, [folder + b"/m.sys" for folder in colliding_folders(args.colliding, rng)])
    elif args.distinct is not None:
        length = max(1, (args.distinct - 1).bit_length()) * BLOCK
        folders = {bytes(rng.choice(ALPHABET) for _ in range(length)) for _ in range(args.distinct)}
        write_zip(args.out, [folder + b"/m.sys" for folder in sorted(folders)])
    else:
        write_zip(args.out, [b"d%06d/m.sys" % index for index in range(args.plain)])
    print(f"{args.out}: written", file=sys.stderr)


if __name__ == "__main__":
    main()
