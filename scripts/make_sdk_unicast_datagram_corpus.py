#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_unicast_datagram: peer datagrams for a
connected unicast connection that has received reliable TSNs 0 to 2 and sent
TSNs 0 to 2 unacknowledged. The tag 0x7A7A7A7A stands for the connection's
own tag, which the target puts in (it is random per run).

Run from the repository root: python3 scripts/make_sdk_unicast_datagram_corpus.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from corpus_seeds import write_seeds  # noqa: E402
from make_sdk_peer_packet_corpus import control, data, datagram, sack  # noqa: E402

LOCAL = 0x7A7A7A7A
OTHER = 0x11223344
DATA, INIT, INIT_ACK, HEARTBEAT, HEARTBEAT_ACK = 2, 3, 4, 6, 7
SHUTDOWN, SHUTDOWN_ACK, SHUTDOWN_COMPLETE, COOKIE_ECHO, COOKIE_ACK = 9, 10, 11, 13, 14
BYTES, UNRELIABLE, BITS = 0x04, 0x01, 0x02


def local(records, payload=b""):
    return datagram(records, tag=LOCAL, payload=payload)


def reliable(seq, n=8):
    return data(BYTES, 29, seq, nbytes=n)


SEEDS = {
    "data_next": local(reliable(3), payload=b"n" * 8),
    "data_repeat": local(reliable(0), payload=b"r" * 8),
    "data_gap": local(reliable(5) + reliable(4), payload=b"g" * 16),
    "data_far": local(reliable(200), payload=b"f" * 8),
    "data_unreliable": local(data(BYTES | UNRELIABLE, 30, 7, nbytes=4) +
                             data(BITS | UNRELIABLE, 31, 6, bits=b"\x00\x5a"), payload=b"uuuu"),
    "data_other_tag": datagram(reliable(3), tag=OTHER, payload=b"o" * 8),
    "sack_all": local(sack(2, 15000, [])),
    "sack_gap": local(sack(0, 15000, [(2, 2)])),
    "sack_beyond": local(sack(40, 15000, [])),
    "sack_bad_gap": local(sack(0, 100, [(1, 9)])),
    "heartbeat": local(control(HEARTBEAT)),
    "heartbeat_ack": local(control(HEARTBEAT_ACK)),
    "shutdown": local(control(SHUTDOWN)),
    "shutdown_ack": local(control(SHUTDOWN_ACK)),
    "shutdown_complete": local(control(SHUTDOWN_COMPLETE)),
    "shutdown_then_data": local(control(SHUTDOWN) + reliable(3), payload=b"s" * 8),
    "cookie_ack": local(control(COOKIE_ACK)),
    "init": datagram(struct.pack("<BBHI", INIT, 0, 0, 0xCAFEBABE), tag=0),
    "init_zero": datagram(struct.pack("<BBHI", INIT, 0, 0, 0), tag=0),
    "init_ack": local(struct.pack("<BBHI", INIT_ACK, 0, 40, 0x01020304) + bytes(range(40))),
    "cookie_echo": datagram(struct.pack("<BBH", COOKIE_ECHO, 0, 40) + bytes(40), tag=OTHER),
    "handshake_late": local(control(HEARTBEAT) + struct.pack("<BBHI", INIT, 0, 0, 5) + control(COOKIE_ACK)),
    "mixed": local(sack(1, 9000, [(2, 2)]) + reliable(3, 4) + data(BYTES | UNRELIABLE, 32, 9, nbytes=2) +
                   control(HEARTBEAT), payload=b"abcd" + b"xy"),
}

if __name__ == "__main__":
    write_seeds("unicast_datagram", SEEDS)
