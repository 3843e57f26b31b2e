#!/usr/bin/env python3
"""Writes the seed corpora of the stored zeruzevura profile fuzz targets
(zeruzevura_profile and skill_profile): 4,945 little-endian 32-bit words
(floats as IEEE single), a fresh profile as the game makes it, a record of
an older version, one with its reserved tail used, and cut or lengthened
records.

Run from the repository root: python3 scripts/make_zeruzevura_profile_corpus.py
"""
import struct

from corpus_seeds import write_seeds

WORDS = 4945


def fresh(version=11):
    w = [0] * WORDS

    def f(x):
        return struct.unpack("<I", struct.pack("<f", x))[0]

    w[0] = version
    w[2], w[3], w[4], w[5], w[7], w[8] = f(10.0), f(100.0), f(2.0), f(2.0), f(10.0), f(4.0)
    w[9], w[10], w[11], w[12], w[13], w[14] = 10, 4, f(2.0), 1, 787, 573
    w[15:19] = [1, 1, 1, 1]
    w[523] = f(0.01)
    # Pattern rates: any values in [0, 1) stand for the generator's.
    for i in range(64):
        w[524 + i] = f(i / 64.0)
    for i in range(588, 4684):
        w[i] = f(0.5)
    for i in range(4684, 4689):
        w[i] = f(1.0)
    w[4689] = 0xFFFFFFFF
    return w


def pack(words):
    return struct.pack("<%dI" % len(words), *words)


def seeds():
    record = pack(fresh())
    tail = fresh()
    tail[4700] = 0xDEADBEEF
    return {
        "fresh": record,
        "version_10": pack(fresh(10)),
        "reserved_used": pack(tail),
        "short": record[:-1],
        "long": record + b"\x00",
        "header_only": record[:76],
        "empty": b"",
    }


def main():
    s = seeds()
    write_seeds("zeruzevura_profile", s)
    write_seeds("skill_profile", {"reset": s["fresh"]})


if __name__ == "__main__":
    main()
