#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_online_marketing_delivery: a first byte
(the number of records asked for, modulo 33, and the first category), then
the reply body of marketing records the lobby sends: UInt64 id, String name,
Blob content, Blob extra data, record after record.

Run from the repository root: python3 scripts/make_online_marketing_delivery_corpus.py
"""
import sys

from sdk_wire import u64, text, blob, write_seeds


def record(message_id, name, content, extra=b''):
    return u64(message_id) + text(name) + blob(content) + blob(extra)


ITEM = b'{"Id":5,"Type":"CustomCrmItem","Content":{"Images":["a.png"]},"Action":{"Operation":"Buy","Id":4,"Type":"Track"}}'

SEEDS = {
    'two_messages': bytes([2]) + record(1, 'first', ITEM, b'{"RelevanceScore":3}') + record(0x0000000200000001, 'second', b'{"Id":6,"Type":"DynamicText","Content":{"Text":["hi"]}}'),
    'full_blocks': bytes([1]) + record(7, 'n' * 19, b'x' * 2048, b'y' * 256),
    'long_blocks': bytes([2]) + record(8, 'long', b'[' * 3000, b'{' * 400) + record(9, 'next', ITEM),
    'long_name': bytes([1]) + record(3, 'm' * 40, ITEM),
    'cut_short': bytes([3]) + record(4, 'whole', ITEM) + u64(5) + text('cut') + text('no blob'),
    'fewer_than_asked': bytes([32]) + record(1, 'only', ITEM),
    'none_asked': bytes([33]) + record(1, 'unread', ITEM),
    'nul_in_content': bytes([1]) + record(2, 'nul', b'{"Id":1}\0tail', b'\0x'),
}

if __name__ == '__main__':
    write_seeds('online_marketing_delivery', SEEDS, sys.argv)
