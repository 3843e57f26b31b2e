#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_utilities_records: a selector byte (bit
0: 0 time stamps, 1 users, as fuzz/sdk_utilities_records.cpp reads it) and
the reply body that reader takes.

Run from the repository root: python3 scripts/make_sdk_utilities_records_corpus.py
"""
import sys

from sdk_wire import u32, u64, text, NAN, write_seeds


def selector(users): return bytes([1 if users else 0])


SEEDS = {
    'stamps': selector(False) + u32(1000) + u32(0xFFFFFFFF),
    'stamp_wrong_type': selector(False) + u64(5),
    'users': selector(True) + u64(7) + text('ann') + u64(8) + text('bob'),
    'user_long_name': selector(True) + u64(1) + text('L' * 64) + u64(2) + text('x'),
    'user_null_name': selector(True) + u64(3) + NAN,
    'user_cut': selector(True) + u64(4),
}

if __name__ == '__main__':
    write_seeds('sdk_utilities_records', SEEDS, sys.argv)
