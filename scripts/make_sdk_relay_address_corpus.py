#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_relay_address into fuzz/corpus/sdk_relay_address/."""
import os
import struct


def fletcher16(data):
    a = b = 0
    for byte in data:
        a = (a + byte) % 255
        b = (b + a) % 255
    return bytes([b, a])


def name_field(name):
    return b"\x02" + name + b"\x00\xf2"


def address(name, ip, port, session_id, session_key):
    body = b"\x08" + name_field(name) + bytes(ip) + struct.pack(">H", port)
    body += b"\x0a" + session_id + b"\x0b" + session_key
    return body + fletcher16(body)


def credentials(name, ip, port, user, password):
    return (b"\x03" + name_field(name) + bytes(ip) + struct.pack(">H", port) + user + b"\x00\xf4" + password +
            b"\x00\xf4\xf3")


SID = bytes([0xE2, 1, 2, 3, 4, 5, 6, 7])
KEY = bytes([0x1D] + list(range(0x11, 0x20)))

SEEDS = {
    "address": address(b"relay.test", [192, 0, 2, 1], 5000, SID, KEY),
    "address_empty_name": address(b"", [10, 0, 0, 1], 1, SID, KEY),
    "address_longest_name": address(b"n" * 63, [203, 0, 113, 9], 65535, SID, KEY),
    "address_odd_key": address(b"relay", [192, 0, 2, 1], 5000, SID, bytes([0x77]) + KEY[1:]),
    "address_trailing": address(b"relay", [192, 0, 2, 1], 5000, SID, KEY) + b"\x01\x02",
    "credentials": credentials(b"relay.test", [127, 0, 0, 1], 3478, b"player", b"secret"),
    "credentials_longest": credentials(b"n" * 63, [127, 0, 0, 1], 3478, b"u" * 127, b"p" * 127),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "sdk_relay_address")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
