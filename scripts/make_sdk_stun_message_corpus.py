#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_stun_message into fuzz/corpus/sdk_stun_message/."""
import hashlib
import hmac
import os
import struct

USER, PASSWORD, REALM = b"relayuser", b"relaypass", b"relay.test"
COOKIE = 0x2112A442
TRANSACTION = bytes.fromhex("0102030405060708") + bytes.fromhex("08070605")


def attribute(kind, value):
    return struct.pack(">HH", kind, len(value)) + value + b"\0" * (-len(value) % 4)


def header(kind, body_length):
    return struct.pack(">HHI", kind, body_length, COOKIE) + TRANSACTION


def message(kind, attributes, integrity=False, fingerprint=False):
    body = b"".join(attributes)
    if integrity:
        key = hashlib.md5(USER + b":" + REALM + b":" + PASSWORD).digest()
        covered = header(kind, len(body) + 24) + body
        body += attribute(0x0008, hmac.new(key, covered, hashlib.sha1).digest())
    if fingerprint:
        body += attribute(0x8028, b"\0\0\0\0")
    return header(kind, len(body)) + body


def xor_address(a, b, c, d, port):
    return bytes([0, 1]) + struct.pack(">H", port ^ 0x2112) + bytes([a ^ 0x21, b ^ 0x12, c ^ 0xA4, d ^ 0x42])


def error(code, reason=b"Unauthorized"):
    return bytes([0, 0, code // 100, code % 100]) + reason


SEEDS = {
    "allocate_401": message(0x0113, [attribute(0x0009, error(401)), attribute(0x0015, b"3f9a0c2e71d8b455"),
                                     attribute(0x0014, REALM), attribute(0x8022, b"server 1.0")]),
    "allocate_success": message(0x0103, [attribute(0x0016, xor_address(127, 0, 0, 1, 50000)),
                                         attribute(0x0020, xor_address(127, 0, 0, 1, 40000)),
                                         attribute(0x000D, struct.pack(">I", 600))], integrity=True, fingerprint=True),
    "refresh_success": message(0x0104, [attribute(0x000D, struct.pack(">I", 0)), attribute(0x0014, REALM)],
                               integrity=True),
    "permission_438": message(0x0118, [attribute(0x0009, error(438, b"Stale Nonce")),
                                       attribute(0x0015, b"n2"), attribute(0x0014, REALM),
                                       attribute(0x000A, b"\x00\x01")]),
    "channel_bind_success": message(0x0109, [attribute(0x000C, b"\x40\x00\x00\x00")]),
    "data_indication": message(0x0017, [attribute(0x0012, xor_address(192, 0, 2, 1, 5000)),
                                        attribute(0x0013, b"hello peer")]),
    "send_indication": message(0x0016, [attribute(0x0012, xor_address(10, 0, 0, 1, 9)),
                                        attribute(0x0013, b"\x01"), attribute(0x001A, b"")]),
    "alternate_server": message(0x0113, [attribute(0x0009, error(300, b"Try Alternate")),
                                         attribute(0x8023, bytes([0, 1]) + struct.pack(">H", 3478) + bytes([10, 0, 0, 2]))]),
    "header_only": header(0x0103, 0),
    "overrunning_attribute": header(0x0103, 8) + struct.pack(">HH", 0x0014, 40) + attribute(0x000D, b"\0\0\0\5")[:4],
    "binding_request": header(0x0001, 0),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "sdk_stun_message")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
