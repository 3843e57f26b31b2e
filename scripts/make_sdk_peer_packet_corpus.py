#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_peer_packet: small peer datagrams
built from the packet and chunk layouts (little-endian, no padding).

Run from the repository root: python3 scripts/make_sdk_peer_packet_corpus.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "sdk_peer_packet")


def datagram(records, tag=0x11223344, payload=b""):
    area = struct.pack("<I", tag) + records
    return struct.pack("<H", len(area)) + area + payload


def control(kind, flags=0):
    return struct.pack("<BBH", kind, flags, 0)


def compact(n):
    return bytes([n]) if n < 128 else bytes([0x80 | (n >> 8), n & 0xFF])


def data(flags, mtype, seq, bits=b"", nbytes=None):
    rec = struct.pack("<BBBH", 2, flags, mtype, seq)
    if flags & 0x02:
        rec += compact(len(bits))
    if flags & 0x04:
        rec += compact(nbytes or 0)
    return rec + bits


def sack(ack, window, blocks):
    rec = struct.pack("<BBHBHIHH", 5, 0, 0, 0, ack, window, len(blocks), 0)
    for start, end in blocks:
        rec += struct.pack("<HH", start, end)
    return rec


SEEDS = {
    "empty": datagram(b"", payload=b"\0"),
    "controls": datagram(b"".join(control(t) for t in (6, 7, 9, 10, 11, 14))),
    "filler": datagram(control(6) + b"\x01" + control(7, 0x40)),
    "init": datagram(struct.pack("<BBHI", 3, 0, 0, 0xCAFEBABE), tag=0),
    "init_ack": datagram(struct.pack("<BBHI", 4, 0, 40, 7) + bytes(range(40)), tag=9),
    "cookie_echo": datagram(struct.pack("<BBH", 13, 0, 40) + bytes(range(40))),
    "data_bits": datagram(data(0x02, 40, 1, bits=b"\x01\x80\x7f")),
    "data_bytes": datagram(data(0x05, 41, 2, nbytes=10) + data(0x04, 42, 3, nbytes=3),
                           payload=b"A" * 10 + b"xyz"),
    "data_long_bits": datagram(data(0x02, 43, 4, bits=bytes(130))),
    "sack": datagram(sack(12, 15000, [(2, 3), (5, 9), (11, 11)])),
    "sack_short": datagram(sack(1, 50, [])[:13]),
    "end_marker": datagram(control(6) + b"\x08" + b"\0\0\0"),
    "mixed": datagram(control(6) + data(0x06, 29, 7, bits=b"\x00\xff", nbytes=4) + sack(3, 100, [(1, 2)]),
                      payload=b"\1\2\3\4"),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, blob in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(blob)
