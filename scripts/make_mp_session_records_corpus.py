#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_mp_session_records: the records the
players of a session send each other and the session records the
matchmaking service sends back. Each seed is one selector byte, then:

  0 join request, 1 player details, 2 clock sync, 3 hand-over: the bit part
    of the message: a marker bit (1 when type codes are present), then the
    values least significant bit first, texts as bytes and a zero byte;
  4 user message: the bit part holding the envelope (version, message id)
    and a payload, big-endian bytes;
  5 (tagged) and 6 (untagged) session record: a search result as a byte
    buffer holds it: the host address (the 37-byte address set), the session
    id, game type, player limit and count, then the game's fields flat;
  7 join decision: four bytes of the host's side (bit 0 host, bit 1 the
    provider lets everyone take a reserved place, bit 2 there is a provider;
    the player count; two groups, each bit 7 present, bit 6 reserved, bits
    3-5 capacity, bits 0-2 members), then a join request's bit part.

Run from the repository root: python3 scripts/make_mp_session_records_corpus.py
"""
import struct

from corpus_seeds import write_seeds

U32, U64, STRING, BLOB, INT32, FLOAT32 = 8, 10, 16, 19, 7, 13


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

    def u32(self, value):
        return self.code(U32).put(value, 32)

    def u64(self, value):
        return self.code(U64).put(value, 64)

    def text(self, s):
        self.code(STRING)
        for b in s.encode() + b"\0":
            self.put(b, 8)
        return self

    def raw(self, data):
        for b in data:
            self.put(b, 8)
        return self

    def sized(self, data, length=None):
        self.code(BLOB).u32(len(data) if length is None else length)
        return self.raw(data)

    def packed(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            out[i // 8] |= bit << (i % 8)
        return bytes(out)


def seed(kind, bits):
    return bytes([kind]) + bits.packed()


def join_request(typed=False, name="Ann"):
    return Bits(typed).u32(5).u64(0x1122334455667788).u32(1).text(name)


def details(typed=False, index=0xFFFFFFFF):
    return Bits(typed).u32(5).text("Bo").u32(index).u64(0x0102030405060708)


def clock(typed=False):
    return Bits(typed).u32(5).u32(42).u64(1000).u64(0).u64(123456)


ID = bytes(range(1, 9))
KEY = bytes(range(0x11, 0x21))


def hand_over(typed=False, id_=ID, key=KEY, text="room", id_length=None):
    return Bits(typed).u32(5).sized(id_, id_length).sized(key).text(text)


def user_message(payload=b""):
    b = Bits()
    b.raw(struct.pack(">II", 5, 0x22) + payload)
    return b


class Tagged:
    def __init__(self, typed=True):
        self.out = bytearray()
        self.typed = typed

    def tag(self, t):
        if self.typed:
            self.out.append(t)

    def u32(self, v):
        self.tag(U32)
        self.out += struct.pack("<I", v)
        return self

    def i32(self, v):
        self.tag(INT32)
        self.out += struct.pack("<i", v)
        return self

    def f32(self, v):
        self.tag(FLOAT32)
        self.out += struct.pack("<f", v)
        return self

    def blob(self, data, length=None):
        self.tag(BLOB)
        self.out.append(U32)
        self.out += struct.pack("<I", len(data) if length is None else length)
        self.out += data
        return self

    def text(self, s):
        self.tag(STRING)
        self.out += s.encode() + b"\0"
        return self


UNSET = bytes([0, 255, 0, 255]) + struct.pack("<H", 0)
HOST = bytes([10, 3, 0, 1]) + struct.pack("<H", 3074) + UNSET * 4 + bytes([198, 51, 100, 20]) + struct.pack("<H", 41000) + bytes([1])


def session_info(typed=True, key=KEY, opaque=bytes(60), name="Ch 7", host=HOST):
    t = Tagged(typed).blob(host).blob(ID).u32(9).u32(8).u32(3).blob(key).blob(opaque).text(name).u32(3).u32(14).i32(-5).u32(6).u32(7)
    for v in (2, -1, 1207, 4, -3600, -5, 5, 15, 25):
        t.i32(v)
    for v in (0.25, 0.5, 0.75, 1.0):
        t.f32(v)
    return bytes(t.out)


def decision(flags, players, groups, request):
    return bytes([7, flags, players] + groups) + request.packed()


seeds = {
    "join_request": seed(0, join_request()),
    "join_request_typed": seed(0, join_request(True)),
    "join_request_empty_name": seed(0, join_request(name="")),
    "player_details": seed(1, details()),
    "player_details_index": seed(1, details(index=3)),
    "player_details_typed": seed(1, details(True)),
    "clock_sync": seed(2, clock()),
    "clock_sync_typed": seed(2, clock(True)),
    "hand_over": seed(3, hand_over()),
    "hand_over_typed": seed(3, hand_over(True)),
    "hand_over_long_id": seed(3, hand_over(id_=bytes(range(1, 10)))),
    "hand_over_huge_length": seed(3, hand_over(id_length=0xFFFFFFFF)),
    "hand_over_long_text": seed(3, hand_over(text="x" * 80)),
    "user_message": seed(4, user_message(bytes([1]) + struct.pack(">iIqQf", -2, 7, -3, 9, 1.5))),
    "user_message_header": seed(4, user_message()),
    "session_info": bytes([5]) + session_info(),
    "session_info_short_key": bytes([5]) + session_info(key=KEY[:15]),
    "session_info_long_name": bytes([5]) + session_info(name="n" * 70),
    "session_info_untagged": bytes([6]) + session_info(typed=False),
    "session_info_long_host": bytes([5]) + session_info(host=HOST * 8),
    "join_decision_admitted": decision(0b101, 1, [0x80 | (3 << 3) | 1, 0], join_request()),
    "join_decision_reserved": decision(0b111, 2, [0x80 | (1 << 3) | 1, 0xC0 | (1 << 3)], join_request()),
    "join_decision_not_host": decision(0b100, 1, [0x80 | (3 << 3), 0], join_request()),
    "join_decision_full": decision(0b101, 12, [0x80 | (7 << 3), 0], join_request()),
    "join_decision_short": decision(0b101, 1, [0x80 | (3 << 3), 0], Bits().u32(5)),
}

if __name__ == "__main__":
    write_seeds("mp_session_records", seeds)
