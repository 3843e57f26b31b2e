#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_channel_messages: one multiplayer channel
message per seed, as it travels: the code (signed 32-bit), the sender's
64-bit user id, the 32-bit header word, then the message's own fields, all
in network byte order; texts are a 32-bit length and their characters.
Option records are named by the CRC-32 of their class name.

Run from the repository root: python3 scripts/make_channel_messages_corpus.py
"""
import struct
import zlib

from corpus_seeds import write_seeds


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def be64(v):
    return struct.pack(">Q", v & 0xFFFFFFFFFFFFFFFF)


def f32(v):
    return struct.pack(">f", v)


def text(s):
    data = s.encode()
    return be32(len(data)) + data


def head(code, sender=0x0102030405060708, header=0):
    return be32(code) + be64(sender) + be32(header)


def crc(name):
    return zlib.crc32(name.encode()) & 0xFFFFFFFF


def player(value, name, uid):
    return f32(value) + text(name) + be64(uid)


def entry(eid, name, first, second):
    out = be32(eid) + text(name) + be32(len(first))
    out += b"".join(be64(u) for u in first)
    out += be32(len(second)) + b"".join(be64(u) for u in second)
    return out


def rival_sample(flags=(1, 0)):
    out = f32(0.5) + be32(1) + be32(0) + be32(0) + be32(0xFFFFFFFF) + be32(0xFFFFFFFF)
    out += f32(2.0) + be32(0xFFFFFFFF) + be32(0) * 3
    out += b"".join(be32(v) for v in range(6))
    return out + be32(flags[0]) + be32(flags[1])


SEEDS = {
    "real_time_sample": head(1) + (f32(1.5) + be32(7) + be32(8)) * 2 + bytes([3]),
    "rivals": head(101) + be64(42),
    "rivals_sample": head(102) + be64(42) + rival_sample(),
    "rivals_sample_flags": head(102) + be64(42) + rival_sample((0x80000000, 2)),
    "options_two": head(200) + bytes([1]) + be32(2) + player(0.25, "Ann", 5) + player(1.0, "", 6) + be32(77),
    "options_none": head(200) + bytes([0]) + be32(9),
    "options_twelve": head(200) + bytes([1]) + be32(12)
    + b"".join(player(float(i), "p%d" % i, 100 + i) for i in range(12)) + be32(1),
    "options_long_name": head(200) + bytes([1]) + be32(1) + player(0.0, "n" * 80, 1) + be32(0),
    "round_start": head(202),
    "session_id": head(203) + text("sess-01"),
    "session_id_long": head(203) + text("i" * 600),
    "option_record_none": head(205),
    "option_record_sort": head(205) + be32(crc("CEventDataSortValueDetails")) + be64(99) + be32(4)
    + f32(1) + f32(2) + f32(3) + f32(4) + be32(3),
    "option_record_pairs": head(205) + be32(crc("CEventDataRivalsPairList")) + be64(1) + be64(77) + be32(12)
    + b"".join(be64(1000 + i) for i in range(12)),
    "option_record_not_option": head(205) + be32(crc("CRivalsPairingMessage")) + be64(1),
    "option_record_unknown": head(205) + be32(0x12345678) + be64(1),
    "host_update": head(300) + be32(2) + be64(1) + bytes([1]) + be64(2) + bytes([2])
    + be32(1) + entry(0x33, "Song", [7], []),
    "host_update_full": head(300) + be32(12) + b"".join(be64(i) + bytes([1]) for i in range(12))
    + be32(11) + b"".join(entry(i, "s", [1, 2], [3]) for i in range(11)),
    "id_list": head(301) + be32(5) + be32(2) + be32(2) + be32(1) + be32(0) + be32(0xFFFFFFFF),
    "id_list_huge_count": head(301) + be32(1) + be32(0xFFFFFFFF) + be32(1) + be32(2),
    "unknown_code": head(204),
    "short": be32(101) + be64(1)[:5],
}


if __name__ == "__main__":
    write_seeds("channel_messages", SEEDS)
