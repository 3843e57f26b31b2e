#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_task_reply: runs of records
{kind, 2-byte little-endian length, payload} as fuzz/sdk_task_reply.cpp reads
them, each a short conversation of tasks, replies and pushed results.

Run from the repository root: python3 scripts/make_sdk_task_reply_corpus.py
"""
import struct
import sys

from sdk_wire import u8, u32, u64, text, blob, write_seeds


def record(n, name, data, user, kind):
    return u32(n) + text(name) + blob(data) + u64(user) + text(kind)


def results(count, maximum, body, fmt=None):
    head = b'' if fmt is None else u8(fmt)
    return head + u32(count) + (u32(maximum) if count else b'') + body


def reply(tid, code, section=b''):
    return u64(tid) + u32(code) + (u8(0) + section if code == 0 else b'')


def msg(kind, payload): return bytes([kind]) + struct.pack('<H', len(payload)) + payload
def start(how): return msg(0, bytes([how]))


RECORDS = record(1, 'one', b'\x01\x02', 7, 'psn') + record(2, 'two', b'', 8, 'xbl')
JSON = b'[{"n": 1, "w": "2", "b": "AQI=", "s": "a"}, {"n": "3", "w": 4, "b": "\\"AA==\\"", "s": "b"}]'

SEEDS = {
    'records': start(1) + msg(1, reply(10, 0, results(2, 5, RECORDS))),
    'pointers_async': start(2) + msg(1, reply(11, 200)) + msg(3, u64(11) + u32(0) + results(2, 2, RECORDS)),
    'early_async': start(1) + msg(3, u64(12) + u32(0) + results(1, 1, RECORDS[:27])) + msg(1, reply(12, 200)),
    'json': start(1) + msg(1, reply(13, 0, results(1, 1, text(JSON.decode()), fmt=1))),
    'raw': start(0) + msg(2, struct.pack('<Q', 14) + b'raw data'),
    'short_raw_and_errors': start(3) + start(1) + msg(2, b'\x01\x02') + msg(1, reply(15, 8003))
        + msg(3, u64(99) + u32(200)),
    'cancel_and_timeout': start(0x11) + start(0x21) + msg(1, reply(16, 0, results(0, 0, b'')))
        + msg(1, reply(17, 0, results(1, 1, RECORDS))),
}


def main():
    write_seeds('sdk_task_reply', SEEDS, sys.argv)


if __name__ == '__main__':
    main()
