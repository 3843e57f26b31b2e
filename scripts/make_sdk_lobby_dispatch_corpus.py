#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_lobby_dispatch into fuzz/corpus/sdk_lobby_dispatch/.

Each seed is a flag byte (1: a handler is registered) and one pushed
message: type-tagged little-endian fields, the UInt32 message type first.

Run from the repository root: python3 scripts/make_sdk_lobby_dispatch_corpus.py
"""
import os
import struct


def u8(v):
    return bytes([3, v])


def u32(v):
    return bytes([8]) + struct.pack("<I", v)


def u64(v):
    return bytes([10]) + struct.pack("<Q", v)


def i64(v):
    return bytes([9]) + struct.pack("<q", v)


def text(s):
    return bytes([16]) + s.encode() + b"\x00"


def blob(b, declared=None):
    return bytes([19]) + u32(len(b) if declared is None else declared) + b


SEEDS = {
    "notice": u32(1),
    "notice_with_payload": u32(2) + u64(9),
    "ids": u32(39) + u64(7) + u64(9),
    "values_30": u32(30) + u64(1) + u32(2) + i64(-5),
    "values_30_short": u32(30) + u64(1) + u32(2),
    "user_notice": u32(4) + u64(5) + text("ann"),
    "user_notice_long_name": u32(5) + u64(5) + text("n" * 70),
    "user_data": u32(13) + u64(5) + text("ann") + blob(b"\x01\x02\x03"),
    "user_data_declared_long": u32(15) + u64(5) + text("a") + blob(b"\x05" * 8, declared=5000),
    "large_data": u32(21) + u64(2) + text("b") + blob(b"\x07" * 64),
    "interval": u32(1004) + u8(1) + u32(45),
    "interval_no_flag": u32(1004) + u32(45),
    "long_text": u32(1005) + text("t" * 1100),
    "async_result": u32(20) + u64(3) + u32(0) + u32(0),
    "event_log_filter": u32(45) + u32(3) + u32(4) + u32(9) + u32(12),
    "unknown_type": u32(62),
    "type_tagged_u64": u64(1),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "fuzz", "corpus", "sdk_lobby_dispatch")
    os.makedirs(out, exist_ok=True)
    for name, body in SEEDS.items():
        for flag, suffix in ((1, ""), (0, "_no_handler")):
            if suffix and not name.startswith(("notice", "async", "event")):
                continue
            with open(os.path.join(out, name + suffix), "wb") as f:
                f.write(bytes([flag]) + body)


if __name__ == "__main__":
    main()
