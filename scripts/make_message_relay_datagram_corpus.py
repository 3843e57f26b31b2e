#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_message_relay_datagram into
fuzz/corpus/message_relay_datagram/: relay datagrams of the message relay
service and a relay address as a link-code reply carries it."""
import struct
import zlib

from corpus_seeds import write_seeds


def datagram(flags, name, sequence, payload=b""):
    return struct.pack(">III", flags, zlib.crc32(name), sequence) + payload


def fletcher16(data):
    a = b = 0
    for byte in data:
        a = (a + byte) % 255
        b = (b + a) % 255
    return bytes([b, a])


def address(name, ip, port):
    body = b"\x08\x02" + name + b"\x00\xf2" + bytes(ip) + struct.pack(">H", port)
    body += b"\x0a" + bytes([0xE2, 1, 2, 3, 4, 5, 6, 7]) + b"\x0b" + bytes([0x1D] + list(range(0x11, 0x20)))
    return body + fletcher16(body)


SEEDS = {
    "hello": datagram(0, b"MSG_HELLO", 0, struct.pack(">I", 0xCAFEF00D) + b"player two"),
    "acknowledged": datagram(0x10, b"MSG_HELLO", 7, b"\x00\x00\x00\x01"),
    "acknowledgement": datagram(0, b"MSG_RELAY_ACK", 7),
    "header_only": datagram(0x10, b"MSG_REPLY", 0xFFFFFFFF),
    "largest": datagram(0, b"MSG_HELLO", 0, bytes(range(250)) * 2),
    "one_over": datagram(0, b"MSG_HELLO", 0, b"\x55" * 501),
    "short": datagram(0, b"MSG_HELLO", 0)[:11],
    "address": address(b"turn.test", [127, 0, 0, 1], 49152) + bytes(106 - 47),
    "address_longest_name": address(b"n" * 63, [192, 0, 2, 1], 5000),
}

if __name__ == "__main__":
    write_seeds("message_relay_datagram", SEEDS)
