#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_reply_records: a selector byte (the
record reader in bits 0-2 and the mail body room in bits 3-7, counted in
steps of 9 bytes, as fuzz/sdk_reply_records.cpp reads it) and the reply
body that reader takes.

Run from the repository root: python3 scripts/make_sdk_reply_records_corpus.py
"""
import sys

from sdk_wire import u16, u32, u64, text, blob, NAN, write_seeds

MESSAGES, HEADERS, BODIES, CREDENTIALS, VARIABLES, FORMAT_ONLY = range(6)


def selector(reader, room_steps=0): return bytes([reader | (room_steps << 3)])


def message(mid, name, content, extra): return u64(mid) + text(name) + blob(content) + blob(extra)


def header(mail, sender, sender_id, first, second, priority):
    return u64(mail) + text(sender) + u64(sender_id) + u32(first) + u32(second) + u16(priority)


def body(mail, data): return u64(mail) + blob(data)


def variables(major, minor, name, json): return u16(major) + u16(minor) + text(name) + text(json)


SEEDS = {
    'messages': selector(MESSAGES) + message(1, 'first', bytes(range(40)), b'\x01\x02')
        + message(2, 'second', b'', b''),
    'message_long_blobs': selector(MESSAGES) + message(3, 'long', bytes(2100), bytes(300))
        + message(4, 'next', b'\x07', b'\x08'),
    'message_long_name': selector(MESSAGES) + message(5, 'n' * 30, b'', b''),
    'message_cut_blob': selector(MESSAGES) + u64(6) + text('cut') + bytes([19]) + u32(4000) + bytes(10),
    'headers': selector(HEADERS) + header(100, 'ann', 7, 16, 32, 3) + header(101, 's' * 70, 8, 1, 2, 0xFFFF),
    'header_wrong_priority': selector(HEADERS) + u64(5) + text('bob') + u64(6) + u32(1) + u32(2) + u32(3),
    'bodies': selector(BODIES, 28) + body(11, bytes(100)) + body(12, bytes(300)) + body(13, b''),
    'bodies_small_room': selector(BODIES, 1) + body(1, bytes(40)) + body(2, b'\x05'),
    'bodies_no_room': selector(BODIES, 0) + body(3, bytes(20)) + body(4, b'\x06'),
    'body_nan_id': selector(BODIES, 3) + NAN + blob(b'\x01'),
    'credentials': selector(CREDENTIALS) + blob(bytes(range(200))) + blob(b''),
    'credentials_long': selector(CREDENTIALS) + blob(bytes(600)),
    'variables': selector(VARIABLES) + variables(3, 14, 'shop', '{"discount": 20, "banner": "spring"}')
        + variables(1, 0, 'abcdefghijklmnopqrst', '{"MajorVersion": 99, "list": [1, {"a": null}]}'),
    'variables_not_object': selector(VARIABLES) + variables(1, 2, 'arr', '[1, 2]') + variables(1, 2, 'n', '{}'),
    'variables_bad_json': selector(VARIABLES) + variables(1, 2, 'bad', '{"a": tru'),
    'variables_long_text': selector(VARIABLES) + variables(1, 2, 'big', '{"t": "' + 'x' * 2100 + '"}'),
    'variables_format_only': selector(FORMAT_ONLY) + variables(1, 2, 'n', '{"a": 1}'),
}

if __name__ == '__main__':
    write_seeds('sdk_reply_records', SEEDS, sys.argv)
