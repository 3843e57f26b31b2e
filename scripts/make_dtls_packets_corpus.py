#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_dtls_packets: the game socket's secure
association packets (little-endian, IPv4 addresses as 4 bytes and a
little-endian port), whole, cut short and with a byte to spare, and the
two non-packet inputs the target understands (0xF0: a payload to seal and
hand to an established association; 0xF1: an address set and public key
to echo with a live cookie).

Run from the repository root: python3 scripts/make_dtls_packets_corpus.py
"""
import struct

from corpus_seeds import write_seeds

SEC_ID = bytes([1] * 8)
TAG = 0x5A5A


def header(kind, vtag=0, seq=0, version=2):
    return struct.pack("<BBHH", kind, version, vtag, seq)


def addr(a, b, c, d, port):
    return bytes([a, b, c, d]) + struct.pack("<H", port)


def common_addr(port=3074):
    unset = bytes([0, 255, 0, 255, 0, 0])
    return addr(127, 0, 0, 1, port) + unset * 4 + unset + bytes([1])


def init(tag=0x1234):
    return header(1) + struct.pack("<H", tag) + SEC_ID


def init_ack(vtag=0x1234, tag=0x4321, tie=(0, 0)):
    return (header(2, vtag) + struct.pack("<I", 0x01020304) + bytes(range(16)) +
            struct.pack("<HHHHH", tag, tag, vtag, tie[0], tie[1]) + addr(127, 0, 0, 1, 4000) + SEC_ID)


def cookie_echo():
    return header(3, 0x4321) + init_ack() + common_addr() + SEC_ID + bytes(100)


def data(clear=b"", tail=b"", vtag=TAG, seq=1):
    body = bytes(((len(clear) + 15) // 16) * 16)
    return header(6, vtag, seq) + bytes(8) + struct.pack("<H", len(clear)) + body + tail


def seal(seq, clear, tail=b""):
    return b"\xF0" + struct.pack("<H", seq) + struct.pack("<H", len(clear)) + clear + tail


SEEDS = {
    "header": header(6),
    "header_short": header(6)[:5],
    "init": init(),
    "init_short": init()[:15],
    "init_spare": init() + b"\x00",
    "init_ack": init_ack(),
    "init_ack_ties": init_ack(tie=(0x1111, 0x2222)),
    "init_ack_short": init_ack()[:49],
    "cookie_echo": cookie_echo(),
    "cookie_echo_short": cookie_echo()[:200],
    "cookie_ack": header(4, TAG) + bytes(100) + SEC_ID,
    "cookie_ack_short": (header(4, TAG) + bytes(100) + SEC_ID)[:113],
    "error": header(5, TAG) + bytes([0]) + SEC_ID,
    "error_header_only": header(5, TAG),
    "error_other_type": header(5, TAG) + bytes([7]) + SEC_ID,
    "data_empty": data(),
    "data_block": data(b"x" * 16, b"tail"),
    "data_ragged": data(b"x" * 17)[:-3],
    "data_long_count": header(6, TAG, 1) + bytes(8) + struct.pack("<H", 0xFFFF) + bytes(32),
    "unknown_type": header(9) + bytes(10),
    "seal_tail_only": seal(1, b"", b"chunk payload"),
    "seal_block": seal(2, b"0123456789abcdef", b"tail"),
    "seal_wrap": seal(0, b"seventeen bytes!!"),
    "seal_bad_count": b"\xF0\x01\x00\x09\x00abc",
    "echo_keys": b"\xF1" + common_addr() + bytes(100),
    "echo_set_other": b"\xF1" + common_addr(5000) + bytes(range(100)),
}

if __name__ == "__main__":
    write_seeds("dtls_packets", SEEDS)
