#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_lobby_frame into fuzz/corpus/sdk_lobby_frame/.

The first byte picks the mode (0 raw after the hello, 1 raw after the
handshake, 2 records that the target turns into protected data frames)."""
import os
import struct


def frame(body, kind=0xAB):
    return struct.pack("<I", len(body) + 1) + bytes([kind]) + body


def challenge(version=210, extra=b""):
    return frame(bytes([0x81]) + struct.pack("<I", version) + struct.pack("<Q", 0x0102030405060708) + bytes(range(8)) + extra)


def data_shape(counter=1, ciphertext=16, kind=0xAB):
    return frame(bytes([0x85]) + struct.pack("<I", counter) + bytes(16) + bytes(ciphertext) + bytes(8), kind)


def record(inner, payload, flags=0, declared=None):
    out = bytes([flags, inner]) + struct.pack("<H", len(payload))
    if flags & 2:
        out += struct.pack("<I", declared)
    return out + payload


SEEDS = {
    "challenge": b"\x00" + challenge(),
    "challenge_then_accepted": b"\x00" + challenge() + frame(b"\x83" + bytes(8)),
    "challenge_longer": b"\x00" + challenge(extra=b"\x01\x02\x03\x04\x05\x06\x07\x08"),
    "challenge_other_version": b"\x00" + challenge(version=211),
    "challenge_as_task_reply_kind": b"\x00" + frame(challenge()[5:], kind=1),
    "error_before_challenge": b"\x00" + frame(b"\x84" + struct.pack("<I", 7)),
    "empty_frames_then_challenge": b"\x00" + bytes(8) + challenge(),
    "short_body": b"\x00" + frame(b"") + frame(b"\x81"),
    "too_long": b"\x00" + struct.pack("<I", 5000) + b"\xab",
    "data_shape": b"\x01" + data_shape(),
    "data_not_whole_blocks": b"\x01" + data_shape(ciphertext=20),
    "data_task_reply_kinds": b"\x01" + data_shape(kind=1) + data_shape(2, kind=2),
    "error_after_handshake": b"\x01" + frame(b"\x84" + struct.pack("<I", 0x12345678)),
    "keep_alives": b"\x01" + bytes(12),
    "one_record": b"\x02" + record(1, bytes(range(11))),
    "records": b"\x02" + record(2, b"") + record(5, bytes(12)) + record(1, bytes(range(100))),
    "wrong_counter": b"\x02" + record(1, b"abc") + record(2, b"def", flags=1),
    "declared_too_long": b"\x02" + record(1, bytes(20), flags=2, declared=1000),
    "split_frame": b"\x02" + record(2, bytes(range(40)), flags=4),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "sdk_lobby_frame")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
