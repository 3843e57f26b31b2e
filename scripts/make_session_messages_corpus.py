#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_session_messages: the peer session's join
request, join reply (accepted and refused), member data and member list.
Each seed is one selector byte (10 to 13, the message type) followed by the
message's bit part: a marker bit (1 when type codes are present), then the
fields least significant bit first; address sets are their 37-byte form
(five local addresses and the public one as 4 address bytes and a
little-endian port, then the NAT type byte).

Run from the repository root: python3 scripts/make_session_messages_corpus.py
"""
import struct

from corpus_seeds import write_seeds


class Bits:
    def __init__(self, typed=False):
        self.bits = []
        self.typed = typed
        self.put(1 if typed else 0, 1)

    def put(self, value, n):
        for i in range(n):
            self.bits.append((value >> i) & 1)
        return self

    def code(self, value):
        if self.typed:
            self.put(value, 5)
        return self

    def raw(self, data):
        for b in data:
            self.put(b, 8)
        return self

    def packed(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            out[i // 8] |= bit << (i % 8)
        return bytes(out)


UNSET = bytes([0, 255, 0, 255]) + struct.pack("<H", 0)


def addr(ip, port):
    return bytes(ip) + struct.pack("<H", port)


def addr_set(local, public=None, nat=1):
    locals_ = [addr(*local)] + [UNSET] * 4
    return b"".join(locals_) + (addr(*public) if public else UNSET) + bytes([nat])


ID = bytes(range(1, 9))
KEY = bytes(range(0x11, 0x21))
HOST = addr_set(([127, 0, 0, 1], 3074))
MEMBER = addr_set(([192, 168, 1, 20], 3075), ([203, 0, 113, 9], 40000), 2)

BOOL, UCHAR8, UINT32 = 1, 3, 8


def seed(kind, bits):
    return bytes([kind]) + bits.packed()


def accepted(sets, typed=False):
    b = Bits(typed).code(BOOL).put(1, 1).raw(ID).raw(KEY).code(UCHAR8).put(len(sets), 8)
    for s in sets:
        b.raw(s)
    return b


def member_list(sets, typed=False, count=None):
    b = Bits(typed).code(UINT32).put(len(sets) if count is None else count, 32)
    for s in sets:
        b.raw(s)
    return b


seeds = {
    "join_request_empty": seed(10, Bits()),
    "join_request_data": seed(10, Bits().put(0x5A17, 16)),
    "join_reply_refused": seed(11, Bits().put(0, 1)),
    "join_reply_refused_reason": seed(11, Bits().put(0, 1).put(0xBEEF, 16)),
    "join_reply_host_only": seed(11, accepted([HOST])),
    "join_reply_two": seed(11, accepted([HOST, MEMBER])),
    "join_reply_typed": seed(11, accepted([HOST], typed=True)),
    "join_reply_no_members": seed(11, accepted([])),
    "join_reply_short": seed(11, accepted([HOST]))[:40],
    "member_data": seed(12, Bits().put(0x89ABCDEF, 32)),
    "member_data_typed": seed(12, Bits(True).code(UINT32).put(7, 32)),
    "member_list_two": seed(13, member_list([HOST, MEMBER])),
    "member_list_empty": seed(13, member_list([])),
    "member_list_typed": seed(13, member_list([MEMBER], typed=True)),
    "member_list_huge_count": seed(13, member_list([HOST], count=0xFFFFFFFF)),
}

if __name__ == "__main__":
    write_seeds("session_messages", seeds)
