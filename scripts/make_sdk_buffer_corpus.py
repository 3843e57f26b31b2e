#!/usr/bin/env python3
"""Writes the seed corpora of the SDK buffer fuzz targets: typed byte-buffer
fields as the lobby sends them, and bit-buffer messages as peers send them.

Run from the repository root: python3 scripts/make_sdk_buffer_corpus.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tagged(tag, fmt, value):
    return bytes([tag]) + struct.pack("<" + fmt, value)


def string(text):
    return bytes([16]) + text + b"\0"


def blob(data, typed=True):
    return (bytes([19]) if typed else b"") + bytes([8]) + struct.pack("<I", len(data)) + data


def embedded(stored, expanded=9):
    return bytes([22]) + tagged(8, "I", 1) + tagged(8, "I", expanded) + tagged(8, "I", len(stored)) + stored


def array(tag, elements, size):
    body = b"".join(elements)
    return bytes([100 + tag, 8]) + struct.pack("<II", len(elements) * size, len(elements)) + body


def byte_seeds():
    # mode byte, string limit, blob capacity, then the fields
    typed_fields = (
        bytes([1, 1]) + tagged(3, "B", 200) + tagged(6, "H", 0xBEEF) + tagged(7, "i", -5)
        + tagged(8, "I", 70000) + tagged(9, "q", -1) + tagged(10, "Q", 1 << 40) + bytes([20])
    )
    return {
        "typed_fields": bytes([1 | (0 << 2), 16, 16]) + typed_fields,
        "typed_window": bytes([3, 16, 16]) + typed_fields,
        "strings": bytes([1 | (7 << 2), 4, 0]) + string(b"matchmaking") + string(b"") + bytes([20]) + string(b"ab"),
        "blobs": bytes([1 | (8 << 2), 16, 3]) + blob(b"\x01\x02\x03\x04\x05") + blob(b"") + blob(b"xyz"),
        "arrays": bytes([1 | (10 << 2), 16, 16])
        + array(8, [struct.pack("<I", v) for v in (1, 2, 0xFFFFFFFF)], 4) + tagged(1, "B", 1),
        "untyped": bytes([0, 10, 8]) + struct.pack("<BHIQ", 1, 2, 3, 4) + b"abc\0" + blob(b"\x09", typed=False),
        "cut_short": bytes([1, 16, 16]) + bytes([8, 1, 2]),
        # chars, int16, floats and a string to measure
        "small_fields": bytes([1 | (13 << 2), 16, 16]) + tagged(2, "b", 65) + tagged(5, "h", -2)
        + tagged(13, "f", 1.5) + string(b"measure") + blob(b"\x07\x08"),
        # an embedded block (unused, expanded and stored length, the stored
        # bytes) before each kind of field
        "embedded": bytes([1 | (4 << 2), 16, 16]) + embedded(b"\xaa\xbb") + tagged(8, "I", 9)
        + embedded(b"") + string(b"after") + embedded(b"\x01") + blob(b"z"),
        "embedded_cut": bytes([1, 16, 16]) + embedded(b"\x01\x02\x03")[:-1],
    }


def bits(values):
    """Packs (value, bit count) pairs least significant bit first."""
    out, acc, n = bytearray(), 0, 0
    for value, count in values:
        acc |= (value & ((1 << count) - 1)) << n
        n += count
    while n > 0:
        out.append(acc & 0xFF)
        acc >>= 8
        n -= 8
    return bytes(out), -n  # the unused bits of the last byte


def bit_seeds():
    seeds = {}
    plain, pad = bits([(0, 1), (5, 8), (1234, 32), (3, 2)])
    seeds["plain"] = bytes([pad, 8]) + plain
    # type-checked: marker 1, UChar8 code 3 and a byte, UInt32 code 8 and a word
    typed, pad = bits([(1, 1), (3, 5), (77, 8), (8, 5), (0xDEADBEEF, 32)])
    seeds["typed"] = bytes([pad, 13]) + typed
    # a ranged value with its codes and bounds: code 12, code 8 min, code 8 max, value
    ranged, pad = bits([(1, 1), (12, 5), (8, 5), (10, 32), (8, 5), (20, 32), (5, 4)])
    seeds["ranged"] = bytes([pad | 0x20, 40]) + ranged
    seeds["one_bit"] = bytes([7, 1, 0x01])
    return seeds


def write(name, seeds):
    folder = os.path.join(ROOT, "fuzz", "corpus", name)
    os.makedirs(folder, exist_ok=True)
    for file, data in seeds.items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("sdk_byte_buffer", byte_seeds())
    write("sdk_bit_buffer", bit_seeds())
