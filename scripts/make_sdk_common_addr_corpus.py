#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_common_addr into fuzz/corpus/sdk_common_addr/."""
import os
import struct

UNSET = bytes([0, 255, 0, 255]) + struct.pack("<H", 0)


def addr(a, b, c, d, port):
    return bytes([a, b, c, d]) + struct.pack("<H", port)


def fixed(locals_, public, nat):
    slots = list(locals_) + [UNSET] * (5 - len(locals_))
    return b"".join(slots) + public + bytes([nat])


def bit_form(payload, type_checked):
    # Marker bit, then the payload's bits, least significant first.
    bits = [1 if type_checked else 0]
    for byte in payload:
        bits += [(byte >> i) & 1 for i in range(8)]
    out = bytearray((len(bits) + 7) // 8)
    for i, bit in enumerate(bits):
        out[i // 8] |= bit << (i % 8)
    return bytes(out)


SEEDS = {
    "public_and_two_locals": fixed([addr(192, 168, 1, 20, 3074), addr(10, 0, 0, 7, 1)], addr(203, 0, 113, 9, 40000), 3),
    "local_only": fixed([addr(10, 1, 2, 3, 3074)], UNSET, 1),
    "gaps_between_locals": fixed([UNSET, addr(10, 0, 0, 2, 16), UNSET, addr(10, 0, 0, 4, 32)], addr(203, 0, 113, 9, 40000), 1),
    "the_local_peer": fixed([addr(192, 168, 1, 20, 3074)], addr(203, 0, 113, 9, 3074), 2),
    "all_unset": fixed([], UNSET, 0),
    "odd_nat_byte": fixed([addr(10, 0, 0, 1, 1)], addr(198, 51, 100, 1, 1), 200),
    "bits_public": bit_form(fixed([addr(10, 1, 2, 3, 3074)], addr(198, 51, 100, 77, 50000), 3), False),
    "bits_typed_local_peer": bit_form(fixed([addr(192, 168, 1, 20, 3074)], addr(203, 0, 113, 9, 3074), 2), True),
    "short": fixed([addr(10, 0, 0, 1, 1)], UNSET, 1)[:20],
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "sdk_common_addr")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
