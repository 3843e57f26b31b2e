#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_public_addr_query: discovery-server
replies of the three layouts and a few near misses.

Run from the repository root: python3 scripts/make_sdk_public_addr_query_corpus.py
"""
import struct

from corpus_seeds import write_seeds


def addr(ip, port):
    return bytes(ip) + struct.pack("<H", port)


def xor_addr(ip, port):
    mask = [0x42, 0xA4, 0x12, 0x21]
    return bytes(b ^ m for b, m in zip(ip, mask)) + struct.pack("<H", port ^ 0x2112)


PLAIN = [203, 0, 113, 7]
OTHER = [198, 51, 100, 20]

SEEDS = {
    "v1": b"\x1e\xee" + struct.pack("<H", 1) + addr(PLAIN, 40001) + b"\xab\xcd",
    "v2": b"\x1e" + struct.pack("<H", 2) + addr(PLAIN, 40002),
    "v3_same": b"\x1e" + struct.pack("<H", 3) + addr(PLAIN, 40003) + xor_addr(PLAIN, 40003),
    "v3_differs": b"\x1f" + struct.pack("<H", 3) + addr(PLAIN, 40004) + xor_addr(OTHER, 50004),
    "v3_short": b"\x1e" + struct.pack("<H", 3) + addr(PLAIN, 40003),
    "v4": b"\x1e" + struct.pack("<H", 4) + addr(PLAIN, 1) + addr(PLAIN, 1),
    "type40": b"\x28" + struct.pack("<H", 2) + addr(PLAIN, 1),
    "request": b"\x1e" + struct.pack("<H", 3),
}

if __name__ == "__main__":
    write_seeds("sdk_public_addr_query", SEEDS)
