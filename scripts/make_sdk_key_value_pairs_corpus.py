#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_key_value_pairs: key archive replies
as runs of typed fields (UInt16 tag 6, Int64 tag 9, little-endian; tag 20
for a value with no value), whole, cut short and with a wrong tag.

Run from the repository root: python3 scripts/make_sdk_key_value_pairs_corpus.py
"""
import struct

from corpus_seeds import write_seeds


def pair(key, value):
    return bytes([6]) + struct.pack("<H", key) + bytes([9]) + struct.pack("<q", value)


def seeds():
    three = pair(10, 100) + pair(11, -1) + pair(12, 1 << 40)
    return {
        "one": pair(1, 5),
        "three": three,
        "no_value": bytes([6]) + struct.pack("<H", 0xFFFF) + bytes([20]),
        "cut": three[:-3],
        "wrong_tag": bytes([8]) + struct.pack("<I", 7) + bytes([9]) + struct.pack("<q", 1),
        "empty": b"",
    }


def main():
    write_seeds("sdk_key_value_pairs", seeds())


if __name__ == "__main__":
    main()
