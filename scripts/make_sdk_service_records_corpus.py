#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_service_records: a selector byte (the
record reader in bits 0-1 and the data room in bits 2-7, as
fuzz/sdk_service_records.cpp reads it) and the reply body that reader takes.

Run from the repository root: python3 scripts/make_sdk_service_records_corpus.py
"""
import struct
import sys

from sdk_wire import u32, u64, boolean, text, blob, write_seeds


def selector(reader, room): return bytes([reader | (room << 2)])
def f32(v): return bytes([13]) + struct.pack('<f', v)


def link(account, value, name, data): return u64(account) + u32(value) + text(name) + u32(len(data)) + blob(data)
def proposal(user, name, message): return u64(user) + text(name) + blob(message)


def location(short=True):
    body = text('GB') + text('United Kingdom') + text('England') + text('London') + f32(51.5) + f32(-0.125) + u32(826)
    return body + (text('EU') if short else b'')


def event(category, data, is_blob):
    return u32(category) + boolean(is_blob) + (blob(data) if is_blob else text(data))


SEEDS = {
    'links': selector(0, 40) + link(11, 1, 'first', bytes(range(20))) + link(12, 2, 'second', b''),
    'link_long_blob': selector(0, 8) + link(1, 2, 'x', bytes(50)) + link(3, 4, 'next', b'\x05'),
    'link_no_destination': selector(0, 0) + link(1, 2, 'a', bytes(30)),
    'link_long_name': selector(0, 8) + link(1, 2, 'n' * 64, b'\x01'),
    'proposals': selector(1, 0) + proposal(21, 'ann', b'\x01\x02\x03') + proposal(22, 'bob', b''),
    'proposal_long_message': selector(1, 0) + proposal(8, 'y', bytes(1100)) + proposal(9, 'z', b'\x07'),
    'location': selector(2, 0) + location() + location(),
    'location_cut': selector(2, 0) + location(short=False),
    'events': selector(3, 32) + event(5, 'hello', False) + event(6, b'\x01\x02\x03', True),
    'event_long_text': selector(3, 4) + event(7, 'a longer text', False),
    'event_no_room': selector(3, 0) + event(6, bytes(10), True),
}

if __name__ == '__main__':
    write_seeds('sdk_service_records', SEEDS, sys.argv)
