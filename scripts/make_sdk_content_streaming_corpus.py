#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_content_streaming: a selector byte
(the record, as fuzz/sdk_content_streaming.cpp picks it) and the reply body
that record reads.

Run from the repository root: python3 scripts/make_sdk_content_streaming_corpus.py
"""
import struct
import sys

from sdk_wire import u16, u32, i32, u64, text, blob, write_seeds


def array(tag, count, size, body):
    return bytes([100 + tag, 8]) + struct.pack('<II', count * size, count) + body


def strings(texts):
    return array(16, len(texts), 385, b''.join(t.encode() + b'\0' for t in texts))


def tags(values, count=None):
    n = len(values) if count is None else count
    return array(10, n, 8, b''.join(struct.pack('<Q', v) for v in values))


def file_record(url='http://h/f', size=1000, meta=b'\x01\x02', tag_values=(1, 2, 3, 4)):
    return (u64(0x1122334455667788) + u32(1) + u32(2) + u32(size) + u64(9) + text('owner') + u16(3)
            + text('file.bin') + text(url) + u16(4) + blob(meta) + u32(5) + tags(list(tag_values))
            + u32(6) + u64(7))


def url_record(url='http://h/u', index=2, name='srv'):
    return text(url) + u16(index) + text(name) + u64(42)


def live(final=-1, newest=12, urls=('http://h/p0', 'http://h/p1')):
    return u64(5) + u32(100) + i32(final) + i32(newest) + strings(list(urls))


SEEDS = {
    'file': bytes([0]) + file_record() + file_record(meta=b'', tag_values=()),
    'file_long_url': bytes([0]) + file_record(url='u' * 400),
    'file_tags_cut_short': bytes([0]) + file_record()[:-30],
    'file_many_tags': bytes([0]) + file_record(tag_values=range(122)),
    'file_big_meta': bytes([0]) + file_record(meta=bytes(600)),
    'summary': bytes([1]) + text('http://h/s') + u32(4096) + text('x') + u32(1),
    'multipart': bytes([2]) + u64(3) + strings(['a', 'bb', 'ccc']),
    'multipart_eleven': bytes([2]) + u64(3) + strings(['x'] * 11),
    'url': bytes([3]) + url_record() + url_record(url='v' * 390),
    'copy': bytes([4]) + url_record() + text('http://h/dest') + u32(77),
    'live': bytes([5]) + live(),
    'live_out_of_range': bytes([5]) + live(final=70000),
    'tag': bytes([6]) + struct.pack('<QQ', 1, 2),
}


def main():
    write_seeds('sdk_content_streaming', SEEDS, sys.argv)


if __name__ == '__main__':
    main()
