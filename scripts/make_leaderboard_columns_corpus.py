#!/usr/bin/env python3
"""Writes the seed corpus of the leaderboard columns fuzz target: the column
bytes the leaderboard service delivers with each row (little-endian, in the
row's column order), whole and cut short.

Run from the repository root: python3 scripts/make_leaderboard_columns_corpus.py
"""
import struct

from corpus_seeds import write_seeds


def u32s(*values):
    return b"".join(struct.pack("<I", v) for v in values)


def u64(value):
    return struct.pack("<Q", value)


def seeds():
    return {
        # Score, difficulty, stars.
        "quickplay_row.bin": u64(1500) + u32s(4, 3),
        # Score, difficulty, status, modifier total, two spares, stars.
        "channel_row.bin": u64(1500) + u32s(4, 9, 4, 0, 0, 5),
        # XP total, level, percent, ten more columns.
        "pro_row.bin": u64(123456) + u32s(7, 75, *([0] * 10)),
        "cut_row.bin": u64(7) + b"\x02\x00",
        # Twelve goal columns, whole and ending inside the sixth.
        "twelve_columns.bin": u32s(*range(1, 13)),
        "twelve_columns_cut.bin": u32s(1, 0, 1, 1, 0) + b"\x01\x00",
    }


def main():
    write_seeds("leaderboard_columns", seeds())


if __name__ == "__main__":
    main()
