#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_turn_client: after a permissions flag
byte, records (op, 16-bit little-endian length, bytes) of STUN datagrams
from the server, sends and clock steps (see fuzz/sdk_turn_client.cpp).

Run from the repository root: python3 scripts/make_sdk_turn_client_corpus.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "sdk_turn_client")

AS_IS, WITH_ID, SEND, CLOCK = 0, 1, 2, 3


def record(op, body):
    return struct.pack("<BH", op, len(body)) + body


def attribute(kind, value):
    pad = b"\0" * (-len(value) % 4)
    return struct.pack(">HH", kind, len(value)) + value + pad


def message(kind, attributes, tid=bytes(range(12))):
    body = b"".join(attributes)
    return struct.pack(">HHI", kind, len(body), 0x2112A442) + tid + body


def xor_address(ip, port):
    raw = bytes(ip)
    masked = bytes(b ^ m for b, m in zip(raw, b"\x21\x12\xa4\x42"))
    return b"\x00\x01" + struct.pack(">H", port ^ 0x2112) + masked


def error(code):
    return struct.pack(">HBB", 0, code // 100, code % 100) + b"xx\0"


PEER = attribute(0x0012, xor_address((127, 0, 0, 9), 40009))

SEEDS = {
    "data": b"\0" + record(AS_IS, message(0x0017, [PEER, attribute(0x0013, b"hello")])),
    "data_with_permissions": b"\1" + record(SEND + 4 * 9, b"abc")
    + record(AS_IS, message(0x0017, [PEER, attribute(0x0013, b"x" * 40)])),
    "stale_nonce": b"\0" + record(CLOCK, b"\0" * 310)
    + record(WITH_ID, message(0x0114, [attribute(0x0009, error(438)), attribute(0x0015, b"n2\0")]))
    + record(WITH_ID, message(0x0114, [attribute(0x0009, error(438)), attribute(0x0015, b"n3\0")])),
    "refresh_gone": b"\0" + record(CLOCK, b"\0" * 310)
    + record(WITH_ID, message(0x0114, [attribute(0x0009, error(437))])),
    "permission_refused": b"\1" + record(SEND, b"abc")
    + record(WITH_ID, message(0x0118, [attribute(0x0009, error(403))])),
    "silence": b"\0" + record(CLOCK, b"\0" * 800) + record(CLOCK, b"\0" * 800),
    "stray": b"\0" + record(AS_IS, b"\0" * 20) + record(AS_IS, b"") + record(WITH_ID, b"\1" * 64),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, seed in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    main()
