#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_session_data: message bit parts
holding a member's session data. Bit 0 is the type-checking marker; the
32-bit membership key follows, least significant bit first, after the
5-bit data type code 8 when the marker is 1.

Run from the repository root: python3 scripts/make_sdk_session_data_corpus.py
"""
from corpus_seeds import write_seeds


def pack_bits(fields):
    """fields: (value, bit count) pairs, each written least significant bit first."""
    bits = []
    for value, count in fields:
        bits.extend((value >> i) & 1 for i in range(count))
    out = bytearray((len(bits) + 7) // 8)
    for i, bit in enumerate(bits):
        out[i // 8] |= bit << (i % 8)
    return bytes(out)


SEEDS = {
    "plain": pack_bits([(0, 1), (0x12345678, 32)]),
    "plain_zero": pack_bits([(0, 1), (0, 32)]),
    "typed": pack_bits([(1, 1), (8, 5), (0xCAFEF00D, 32)]),
    "typed_wrong_code": pack_bits([(1, 1), (7, 5), (0xCAFEF00D, 32)]),
    "short": pack_bits([(0, 1), (0xFFFF, 16)]),
    "two_keys": pack_bits([(0, 1), (1, 32), (2, 32)]),
    "empty": b"",
}

if __name__ == "__main__":
    write_seeds("sdk_session_data", SEEDS)
