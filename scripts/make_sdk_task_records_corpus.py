#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_task_records: a selector byte (the
record reader in bits 0-3 and, for file contents, the buffer room in 16-byte
steps in bits 4-7, as fuzz/sdk_task_records.cpp reads it) and the reply body
that reader takes.

Run from the repository root: python3 scripts/make_sdk_task_records_corpus.py
"""
import struct
import sys

from sdk_wire import u8, u32, u64, i64, boolean, text, blob, NAN, write_seeds


def selector(reader, room_steps=0): return bytes([reader | (room_steps << 4)])


def host_addr():
    # Five locals and the public address, 6 bytes each, then the NAT type.
    unset = bytes([0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00])
    return bytes([192, 168, 1, 20, 0x02, 0x0C]) + unset * 4 + bytes([203, 0, 113, 9, 0x40, 0x9C]) + bytes([2])


def session_id(first): return blob(bytes([first, 2, 3, 4, 5, 6, 7, 8]))


def session(host, first, game_type, max_players, players):
    return blob(host) + session_id(first) + u32(game_type) + u32(max_players) + u32(players)


def invite(sender, name, first, attachment): return u64(sender) + text(name) + session_id(first) + blob(attachment)


def row(entity, rating, rank, name, trailing): return u64(entity) + i64(rating) + u64(rank) + text(name) + u32(trailing)


def file_info(a, file_id, b, c, visible, owner, name):
    return u32(a) + u64(file_id) + u32(b) + u32(c) + boolean(visible) + u64(owner) + text(name)


def context_file_info(a, b, c, visible, owner, kind, name):
    return u32(a) + u32(b) + u32(c) + boolean(visible) + u64(owner) + text(kind) + text(name)


def group_list(user, ids, tag=110):
    body = b''.join(struct.pack('<Q', i) for i in ids)
    return u64(user) + bytes([tag]) + u32(len(body)) + struct.pack('<I', len(ids)) + body


SEEDS = {
    'session_ids': selector(0) + session_id(1) + blob(bytes(12)) + blob(b'\x05'),
    'sessions': selector(1) + session(host_addr(), 0x21, 2, 4, 1) + session(b'', 0x22, 3, 8, 7),
    'session_long_host': selector(1) + session(bytes(300), 0x23, 1, 2, 3),
    'session_cut': selector(1) + blob(host_addr()) + session_id(0x24) + u32(5),
    'invites': selector(2) + invite(501, 'host', 3, b'\x09\x08') + invite(502, 'n' * 70, 4, b''),
    'invite_long_attachment': selector(2) + invite(503, 'x', 5, bytes(1100)) + invite(504, 'y', 6, b'\x01'),
    'rows': selector(3) + row(7, 900, 1, 'top', 0) + row(8, -5, 2, 'r' * 70, 0xFFFF) + u64(9) + NAN,
    'wrapped_rows': selector(4) + u32(50) + u32(0) + row(1, 10, 1, 'a', 0) + u32(50) + u32(5) + u64(2)
        + u32(51) + u32(0) + u64(3),
    'file_cut': selector(5, 4) + blob(bytes(range(200))) + blob(b'\x01\x02'),
    'file_no_buffer': selector(5, 0) + blob(bytes(40)) + blob(b''),
    'file_whole': selector(5, 15) + blob(bytes(range(100))),
    'file_infos': selector(6) + file_info(1, 100, 2, 3, True, 7, 'one') + file_info(1, 101, 0, 0, False, 8, 'f' * 200),
    'file_info_bad_visibility': selector(6) + u32(1) + u64(2) + u32(3) + u32(4) + u8(1),
    'context_file_infos': selector(7) + context_file_info(2, 3, 4, True, 8, 'xbl', 'mine')
        + context_file_info(5, 6, 7, False, 9, 'longaccounttype', 'theirs'),
    'member_counts': selector(8) + u64(4096) + u64(0) + u32(1),
    'group_lists': selector(9) + group_list(501, [1, 2, 3]) + group_list(502, []) + group_list(503, range(40)),
    'group_list_wrong_elements': selector(9) + group_list(504, [1], tag=108),
}


def main():
    write_seeds('sdk_task_records', SEEDS, sys.argv)


if __name__ == '__main__':
    main()
