#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_session_invitations: the invitations the
lobby pushes, as the session invitation controller gets them. Each seed is
one selector byte, then:

  even: a pushed message body of invitation records, each field with its
    type tag: the sender (UInt64), the sender's name (a string), the session
    id and the attachment (blobs);
  odd: the online processor's event payloads laid out raw: the sender (8
    bytes), the name's length and bytes, the session id's size and 8 bytes,
    the attachment size the payload claims (4 bytes), then how many
    attachment bytes follow (2 bytes) and those bytes; all little-endian.

Run from the repository root: python3 scripts/make_session_invitations_corpus.py
"""
import struct

from corpus_seeds import write_seeds

U32, U64, STRING, BLOB = 8, 10, 16, 19
SESSION = bytes(range(1, 9))


def pushed(sender, name, session, attachment, declared=None):
    out = bytes([U64]) + struct.pack("<Q", sender)
    out += bytes([STRING]) + name.encode() + b"\0"
    out += bytes([BLOB, U32]) + struct.pack("<I", len(session)) + session
    size = len(attachment) if declared is None else declared
    out += bytes([BLOB, U32]) + struct.pack("<I", size) + attachment
    return out


def raw(sender, name, session_size, claimed, attachment):
    out = struct.pack("<Q", sender) + bytes([len(name)]) + name.encode()
    out += bytes([session_size]) + SESSION
    out += struct.pack("<IH", claimed, len(attachment)) + attachment
    return out


def senders(count, first=40):
    return b"".join(pushed(first + i, "s%d" % i, SESSION, bytes([i])) for i in range(count))


seeds = {
    "one": b"\0" + pushed(0x1122334455667788, "host player", SESSION, b"tour"),
    "no_attachment": b"\0" + pushed(7, "Bo", SESSION, b""),
    "long_attachment": b"\0" + pushed(7, "Bo", SESSION, bytes(range(256)) * 8),
    "long_name": b"\0" + pushed(9, "n" * 70, SESSION, b"x"),
    "same_sender_twice": b"\0" + pushed(5, "first", SESSION, b"a") + pushed(5, "again", SESSION, b"bb"),
    "folded_senders": b"\0" + pushed(0x0000000100000002, "a", SESSION, b"1")
    + pushed(0x0000000200000001, "b", SESSION, b"2"),
    "seventeen_senders": b"\0" + senders(17),
    "cut_short": b"\0" + pushed(7, "Bo", SESSION, b"abcdef")[:-3],
    "declared_past_the_end": b"\0" + pushed(7, "Bo", SESSION, b"abc", declared=4000),
    "raw_one": b"\1" + raw(3, "raw", 8, 4, b"wxyz"),
    "raw_claims_more": b"\1" + raw(3, "raw", 200, 0xFFFFFFF0, bytes(range(64))),
    "raw_many": b"\1" + b"".join(raw(100 + i, "r", 8, i * 100, bytes([i]) * 3) for i in range(20)),
}

write_seeds("session_invitations", seeds)
