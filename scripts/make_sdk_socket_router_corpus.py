#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_socket_router: records (op, 16-bit
little-endian length, bytes) of datagrams to a router, sends and clock
steps (see fuzz/sdk_socket_router.cpp).

Run from the repository root: python3 scripts/make_sdk_socket_router_corpus.py
"""
import struct

from corpus_seeds import write_seeds

AS_IS, AS_TYPE, SEND, CLOCK = 0, 1, 2, 3
SESSION = bytes([9, 8, 7, 6, 5, 4, 3, 2])


def record(op, body):
    return struct.pack("<BH", op, len(body)) + body


def as_type(packet_type):
    """The op that sets a datagram's first byte to packet_type (1 to 6)."""
    return AS_TYPE | ((packet_type - 1) << 2)


def header(kind, vtag=0x4242, seq=0):
    return struct.pack("<BBHH", kind, 2, vtag, seq)


def nat_packet(kind, ident=0):
    unset = bytes([0, 255, 0, 255, 0, 0])
    return struct.pack("<BH", kind, 2) + bytes(10) + struct.pack("<I", ident) + unset + unset


SEEDS = {
    "init": record(AS_IS, header(1) + struct.pack("<H", 0x1111) + SESSION),
    "init_other_session": record(AS_IS, header(1) + struct.pack("<H", 7) + bytes(8)),
    "data": record(as_type(6), header(6, seq=1) + bytes(8) + struct.pack("<H", 3) + b"abc" + bytes(13)),
    "error": record(AS_IS, header(5) + b"\0" + SESSION),
    "cookie_ack_short": record(as_type(4), header(4) + bytes(20)),
    "nat_keepalive": record(AS_IS, nat_packet(14)),
    "nat_short": record(AS_IS, bytes([13, 2, 0])),
    "other_ranges": record(AS_IS, bytes([20, 1, 2])) + record(AS_IS, bytes([45])) + record(AS_IS, bytes([0])),
    "send_then_time_out": record(SEND, struct.pack("<H", 3) + b"abc" + b"tail")
    + record(CLOCK, bytes(310)) + record(AS_IS, header(6) + bytes(30)),
    "short_handshakes": b"".join(record(as_type(t), bytes([t])) for t in range(1, 7)),
}

if __name__ == "__main__":
    write_seeds("sdk_socket_router", SEEDS)
