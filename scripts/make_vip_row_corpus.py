#!/usr/bin/env python3
"""Writes the seed corpus of the VIP row fuzz target: the column bytes the
leaderboard service delivers with the player's VIP row (the status, a
little-endian unsigned 32-bit value).

Run from the repository root: python3 scripts/make_vip_row_corpus.py
"""
import struct

from corpus_seeds import write_seeds


def seeds():
    return {
        "status_7": struct.pack("<I", 7),
        "status_max": struct.pack("<I", 0xFFFFFFFF),
        "cut": struct.pack("<I", 12)[:3],
        "trailing": struct.pack("<II", 5, 9),
        "empty": b"",
    }


def main():
    write_seeds("vip_row", seeds())


if __name__ == "__main__":
    main()
