#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_lobby_dispatch into fuzz/corpus/sdk_lobby_dispatch/.

Each seed is a flag byte (1: a handler is registered) and one pushed
message: type-tagged little-endian fields, the UInt32 message type first.

Run from the repository root: python3 scripts/make_sdk_lobby_dispatch_corpus.py
"""
import base64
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


def u16(v):
    return bytes([6]) + struct.pack("<H", v)


def i32(v):
    return bytes([7]) + struct.pack("<i", v)


def boolean(v):
    return bytes([1, 1 if v else 0])


def account(user, kind):
    return u64(user) + text(kind)


def item(number, owner=None):
    head = account(*owner) if owner else b""
    return head + u32(number) + u32(2) + u32(3) + blob(b"\x01\x02") + u32(99) + i64(-5) + u16(6) + u32(7)


def coupon(cid):
    return (text(cid) + account(11, "psn") + boolean(False) + u32(5) + account(12, "xbl")
            + u32(77) + u32(78) + u32(79) + i32(-20))


INVALID = (0xFFFFFFFFFFFFFFFF, "")


def encoded(b):
    return text(base64.b64encode(b).decode())


def channel(cid):
    return u64(cid) + u32(1) + u32(2) + u64(3) + boolean(True) + boolean(False) + u32(4)


def member(uid, name, value):
    return u64(uid) + text(name) + u32(value)


def pattern(n, seed=0):
    return bytes((seed + i * 7) & 0xFF for i in range(n))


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
    "inventory": u32(49) + account(42, "psn") + text("shop") + u32(2) + item(1) + item(2),
    "inventory_owners": u32(49) + account(*INVALID) + text("shop") + u32(2) + item(1, (7, "psn")) + item(2, (8, "xbl")),
    "coupons": u32(50) + account(42, "psn") + text("shop") + u32(2) + coupon("C-1") + coupon("C-2"),
    "inventory_list": u32(51) + account(42, "psn") + text("c" * 20) + u32(9) + u32(40) + b"".join(item(i) for i in range(40)),
    "currencies": u32(52) + account(42, "psn") + u32(2) + u8(1) + u32(250) + u8(2) + u32(5),
    "currencies_granted": u32(53) + account(42, "psn") + u32(7) + b"".join(u8(i) + u32(i) for i in range(7)),
    "values_a": u32(54) + account(42, "psn") + text("ctx") + u32(3) + u32(10) + u32(20) + u32(30),
    "values_b": u32(55) + account(42, "psn") + text("ctx") + u32(8) + b"".join(u32(i) for i in range(8)),
    "text_entries": u32(56) + u8(1) + text("ctx") + u32(3) + text("one") + text("t" * 200) + u32(3),
    "reward_events": u32(57) + u8(1) + account(42, "psn") + text("rw") + i32(1) + u32(7)
    + b"".join(i32(1) + text('{"n":%d}' % i) for i in range(7)),
    "reward_event_long": u32(57) + u8(1) + account(42, "psn") + text("rw") + i32(1) + u32(1) + i32(2) + text("j" * 3000),
    "text_pair": u32(59) + text("first") + text("second") + u32(196610) + boolean(True),
    "items_granted": u32(61) + account(42, "psn") + text("shop") + u32(2) + u32(10) + u32(1) + u32(20) + u32(5),
    "user_data_with_id": u32(7) + u64(1) + text("abc") + u64(2) + blob(b"\x01\x02\x03") + u32(9),
    "user_data_with_id_long": u32(8) + u64(1) + text("abc") + u64(2) + blob(pattern(1100)) + u32(9),
    "user_pair": u32(11) + u64(1) + text("ann") + u64(2) + text("bob"),
    "user_pair_cut": u32(12) + u64(1) + text("ann") + u64(2),
    "user_data_pair": u32(16) + u64(5) + text("first") + u64(6) + text("second") + blob(b"\x07"),
    "user_data_34": u32(34) + u64(5) + text("a") + blob(b""),
    "user_data_35": u32(35) + u64(5) + text("a") + blob(pattern(40), declared=900),
    "member_short": u32(9) + u64(5) + text("bob") + u64(77) + u8(1),
    "member_long": u32(10) + u64(5) + text("bob") + u64(77) + u8(2) + u32(3) + channel(78),
    "member_pair": u32(31) + u8(2) + channel(78) + member(5, "ann", 1) + member(6, "bob", 2),
    "member_pair_update": u32(32) + u8(2) + channel(78) + member(5, "ann", 1) + member(6, "bob", 2)
    + u32(9) + boolean(True),
    "session_invite": u32(6) + u64(9) + text("host") + blob(pattern(8)) + blob(b"\xaa\xbb"),
    "session_invite_long_id": u32(6) + u64(9) + text("host") + blob(pattern(12)) + blob(pattern(1100)),
    "session_player_left": u32(17) + u64(5) + text("gone") + blob(pattern(8)),
    "feature_bans": u32(33) + u8(1) + u32(3) + b"".join(u64(i) + u32(i * 10) for i in range(3)),
    "feature_bans_cut": u32(33) + u8(1) + u32(3) + u64(1) + u32(10) + u64(2),
    "account_state": u32(36) + u8(1) + u64(42) + u8(3) + u32(4) + u32(5),
    "registration": u32(37) + u32(17),
    "account_42": u32(42) + account(7, "psn"),
    "account_43": u32(43) + account(8, "abcdefghijkl"),
    "account_texts": u32(46) + account(7, "psn") + text("ctx") + u32(4) + u32(9)
    + b"".join(text("t" * (i * 5)) for i in range(9)),
    "account_values": u32(48) + account(7, "psn") + text("c" * 20) + u32(4) + u32(200)
    + b"".join(u32(i) for i in range(200)),
    "decoded": u32(1001) + u8(1) + encoded(b"\x01\x02\x03") + u32(3),
    "decoded_large": u32(1001) + u8(1) + encoded(pattern(32768)) + u32(40000),
    "decoded_pair": u32(1002) + u8(1) + u32(1) + u32(2) + encoded(b"\x01\x02\x03") + u32(3)
    + encoded(pattern(9000)) + u32(9000),
    "user_record": u32(1003) + u64(5) + u32(6) + text("rec") + u32(16) + blob(pattern(10)),
    "user_record_over_limit": u32(1003) + u64(5) + u32(6) + text("r" * 50) + u32(4) + blob(pattern(600)),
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
