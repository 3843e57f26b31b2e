#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_relay_assoc_packet: the relay
association's packets (little-endian, IPv4 addresses as 4 bytes and a
little-endian port), cut and whole, and the two non-packet inputs the
target understands (0x00: a plaintext to seal, 0x01: a body to protect).

Run from the repository root: python3 scripts/make_sdk_relay_assoc_packet_corpus.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "sdk_relay_assoc_packet")

SESSION = bytes([0xE2, 1, 2, 3, 4, 5, 6, 7])


def header(kind, tag=0, seq=0, version=0xE2):
    return struct.pack("<BBII", kind, version, tag, seq)


def addr(a, b, c, d, port):
    return bytes([a, b, c, d]) + struct.pack("<H", port)


def init(tag=0x0D0C0B0A):
    return header(0x81) + struct.pack("<I", tag) + addr(10, 0, 0, 2, 6000) + SESSION


def init_ack(tag=0x0D0C0B0A):
    return (header(0x82, tag) + struct.pack("<I", 0x01020304) + bytes(8) +
            struct.pack("<IIIII", 0x11111111, 0x11111111, tag, 0, 0) +
            addr(10, 0, 0, 1, 5000) + addr(10, 0, 0, 2, 6000) + SESSION)


def cookie_echo(payload=b""):
    return header(0x83, 0x11111111) + init_ack() + SESSION + struct.pack("<H", len(payload)) + payload


def data(body_blocks=1, tag=0x11111111, seq=1):
    return header(0x86, tag, seq) + bytes(range(8)) + bytes((i * 37) & 0xFF for i in range(16 * body_blocks))


SEEDS = {
    "init": init(),
    "init_tagged": header(0x81, 5) + init()[10:],
    "init_ack": init_ack(),
    "cookie_echo": cookie_echo(),
    "cookie_echo_record": cookie_echo(data(2, seq=0x2A5C3E17)),
    "cookie_echo_short": cookie_echo(b"abc")[:-1],
    "cookie_ack": header(0x84, 0x0D0C0B0A) + SESSION,
    "error": header(0x85, 0x0D0C0B0A) + bytes([0xA0]) + SESSION,
    "error_short": header(0x85, 0x0D0C0B0A),
    "data": data(),
    "data_two_blocks": data(2, seq=40),
    "data_ragged": data(1) + b"\x01",
    "bad_version": header(0x81, version=0xE3) + init()[10:],
    "header_only": header(0x86),
    "seal": b"\x00" + struct.pack("<II", 0x01020304, 7) + b"\xDA" + b"hello relay",
    "seal_empty": b"\x00" + struct.pack("<II", 9, 1) + b"\x8F",
    "protect": b"\x01" + bytes([0xDA, 13, 0]) + bytes(13),
    "protect_long": b"\x01" + bytes([0xDA, 0xFF, 0xFF]) + bytes(29),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, blob in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(blob)
