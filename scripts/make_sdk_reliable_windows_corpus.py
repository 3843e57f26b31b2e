#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_reliable_windows: steps of
{u8 op, u16 length, bytes} that add chunks to the sender, loop its packets
through the receiver, move the clock and feed peer datagrams (DATA and
SACK records, little-endian, no padding).

Run from the repository root: python3 scripts/make_sdk_reliable_windows_corpus.py
"""
import struct

from corpus_seeds import write_seeds


def step(op, payload=b""):
    return struct.pack("<BH", op, len(payload)) + payload


def add(count, size_byte=90):
    return step(3 | (count << 2), bytes([size_byte]))


LOOP = step(1)


def wait(units):
    return step(2 | (units << 2))


def datagram(records, payload=b"", tag=1):
    area = struct.pack("<I", tag) + records
    return step(0, struct.pack("<H", len(area)) + area + payload)


def data(seq, nbytes):
    return struct.pack("<BBBHB", 2, 0x04, 40, seq, nbytes)


def sack(ack, window, blocks):
    rec = struct.pack("<BBHBHIHH", 5, 0, 0, 0, ack, window, len(blocks), 0)
    for start, end in blocks:
        rec += struct.pack("<HH", start, end)
    return rec


SEEDS = {
    "loop": add(20) + LOOP * 6,
    "timeouts": add(10) + LOOP + wait(7) + LOOP + wait(13) + LOOP + wait(40) + LOOP,
    "idle": add(5) + LOOP * 3 + wait(25) + LOOP + add(30, 200) + LOOP * 4,
    "gaps": add(12) + LOOP + datagram(sack(2, 15000, [(2, 3), (5, 5)])) * 3 + LOOP,
    "bad_gaps": add(12) + LOOP + datagram(sack(2, 9000, [(9, 2), (40, 60000)])) + LOOP,
    "beyond": add(3) + LOOP + datagram(sack(500, 100, [])) + LOOP,
    "closed_window": add(30, 250) + LOOP + datagram(sack(0, 0xFFFFFC18, [])) + LOOP * 3,
    "data_out_of_order": datagram(data(1, 4) + data(0, 4) + data(3, 4), payload=b"abcdefghijkl") + LOOP,
    "data_wrap": datagram(data(0xFFFF, 2) + data(0, 2) + data(0x7FFF, 2), payload=b"zzzzzz"),
    "full": add(63, 10) + add(63, 10) + add(2, 10) + LOOP * 12 + wait(1) + LOOP * 12,
}

if __name__ == "__main__":
    write_seeds("sdk_reliable_windows", SEEDS)
