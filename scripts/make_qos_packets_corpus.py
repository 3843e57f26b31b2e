#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_qos_packets: quality-of-service requests
(type 40, 18 bytes) and replies (type 41, 27 bytes and their data), with
little-endian fields. The fuzz target takes its probe's configuration from
the last byte of each input (bit 0 answering, bit 1 pair mode, bit 2 reply
data), its outstanding probes have ids 0 and 1, and the listener id it
answers is 0x01010101.

Run from the repository root: python3 scripts/make_qos_packets_corpus.py
"""
import struct

from corpus_seeds import write_seeds

LISTENER = 0x01010101


def request(send_time, probe_id, listener, flag):
    return struct.pack("<BQIIB", 40, send_time, probe_id, listener, flag)


def reply(probe_id, stamp, status, bandwidth, hold, flag, data=b""):
    return struct.pack("<BIQBIIfB", 41, probe_id, stamp, status, len(data), bandwidth, hold, flag) + data


seeds = {
    "request_plain": request(1_700_000_000_000_000, 7, LISTENER, 0),
    "request_data_answering": request(1_700_000_000_000_000, 7, LISTENER, 1)[:-1] + b"\x01",
    "request_pair": request(5, 9, LISTENER, 3),
    "request_other_listener": request(5, 9, 0x0A0B0C0D, 0),
    "request_short": request(5, 9, LISTENER, 0)[:17],
    "request_long": request(5, 9, LISTENER, 0) + b"\x00",
    "reply_probe_0": reply(0, 1, 1, 0, 0.0, 0),
    "reply_probe_1_data": reply(1, 1, 1, 4000, 0.25, 1, b"hello"),
    "reply_data_without_flag": reply(0, 1, 0, 0, 0.0, 0, b"xy"),
    "reply_short_data": reply(0, 1, 1, 0, 0.0, 1, b"xyz")[:-1],
    "reply_unmeasured": reply(1, 2**63, 1, 0xFFFFFFFF, float("inf"), 1),
    "reply_fixed_short": reply(0, 1, 1, 0, 0.0, 0)[:26],
    "type_42": bytes([42]) + bytes(17),
    "type_49": bytes([49]) + bytes(26),
}

if __name__ == "__main__":
    write_seeds("qos_packets", seeds)
