#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_nat_messages: NAT traversal packets of
every type, address probe replies of each version and NAT type replies of
both layouts (little-endian fields, addresses as 4 bytes in network order
and a little-endian port).

Run from the repository root: python3 scripts/make_nat_messages_corpus.py
"""
import struct

from corpus_seeds import write_seeds


def addr(ip, port):
    return bytes(ip) + struct.pack("<H", port)


def trav(kind, tag, ident, first, second, version=2):
    return struct.pack("<BH", kind, version) + tag + struct.pack("<I", ident) + first + second


def xor_addr(ip, port):
    mask = [0x42, 0xA4, 0x12, 0x21]
    return bytes(b ^ m for b, m in zip(ip, mask)) + struct.pack("<H", port ^ 0x2112)


UNSET = addr([0, 255, 0, 255], 0)
A = ([203, 0, 113, 7], 40000)
B = ([198, 51, 100, 9], 3074)
TAG = bytes(range(1, 11))

seeds = {
    "trav_intro_request": trav(10, TAG, 0x11223344, addr(*A), addr(*B)),
    "trav_intro": trav(11, TAG, 0x11223344, addr(*A), addr(*B)),
    "trav_reply": trav(12, TAG, 0x11223344, addr(*A), addr(*B)),
    "trav_probe": trav(13, TAG, 0x11223344, addr(*A), addr(*B)),
    "trav_keepalive": trav(14, bytes(10), 0, UNSET, UNSET),
    "trav_unused_type": trav(17, bytes(10), 0, UNSET, UNSET),
    "trav_version_1": trav(13, TAG, 1, addr(*A), addr(*B), version=1),
    "trav_short": trav(13, TAG, 1, addr(*A), addr(*B))[:28],
    "probe_reply_v3": struct.pack("<BH", 30, 3) + addr(*A) + xor_addr(*A),
    "probe_reply_v3_differs": struct.pack("<BH", 31, 3) + addr(*B) + xor_addr(*A),
    "probe_reply_v2": struct.pack("<BH", 30, 2) + addr(*A),
    "probe_reply_v1": bytes([30, 0xEE]) + struct.pack("<H", 1) + addr(*A) + b"\xee\xee",
    "probe_reply_v4": struct.pack("<BH", 30, 4) + addr(*A) + xor_addr(*A),
    "type_reply_v2": struct.pack("<BH", 21, 2) + addr(*A) + addr(*B),
    "type_reply_v1": bytes([21, 0xEE]) + struct.pack("<H", 1) + addr(*A) + b"\xee\xee" + addr(*B),
    "type_reply_other_type": struct.pack("<BH", 22, 2) + addr(*A) + addr(*B),
    "type_request": struct.pack("<BHB", 20, 2, 3),
}

if __name__ == "__main__":
    write_seeds("nat_messages", seeds)
