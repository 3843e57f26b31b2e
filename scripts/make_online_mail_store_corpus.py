#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_online_mail_store: the length of a header
reply body (two bytes, little-endian), that body, then a body reply body, as
fuzz/online_mail_store.cpp reads them.

Run from the repository root: python3 scripts/make_online_mail_store_corpus.py
"""
import struct
import sys

from sdk_wire import u16, u32, u64, text, blob, write_seeds


def header(mail, sender, sender_id, length, second=0, priority=0):
    return u64(mail) + text(sender) + u64(sender_id) + u32(length) + u32(second) + u16(priority)


def body(mail, data): return u64(mail) + blob(data)


def seed(headers, bodies): return struct.pack('<H', len(headers)) + headers + bodies


SEEDS = {
    'two_mails': seed(header(100, 'ann', 7, 3) + header(101, 'bob', 8, 2),
                      body(100, b'abc') + body(101, b'xy')),
    'bodies_out_of_order': seed(header(1, 'a', 11, 1) + header(2, 'b', 12, 1) + header(3, 'c', 13, 1),
                                body(3, b'3') + body(9, b'9') + body(1, b'1')),
    'length_past_body': seed(header(5, 'long', 9, 5000), body(5, bytes(range(40)))),
    'body_past_room': seed(header(6, 'room', 9, 300), body(6, bytes(300))),
    'long_sender': seed(header(7, 's' * 80, 1, 1), body(7, b'z')),
    'fewer_bodies': seed(header(8, 'a', 1, 1) + header(9, 'b', 2, 1), body(8, b'!')),
    'full_store': seed(b''.join(header(1000 + i, 'm', i, 2) for i in range(120)),
                       b''.join(body(1000 + i, b'..') for i in range(120))),
    'cut_header': seed(u64(4) + text('cut') + u64(5), body(4, b'q')),
}

if __name__ == '__main__':
    write_seeds('online_mail_store', SEEDS, sys.argv)
