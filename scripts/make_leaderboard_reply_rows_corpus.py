#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_leaderboard_reply_rows: a selector byte
(the row class in bits 0-3, the multi-board form in bit 7, as
fuzz/leaderboard_reply_rows.cpp reads it) and the results section of a stats
read: the count, the board's total, then the rows (the base, then the row
class's own columns).

Run from the repository root: python3 scripts/make_leaderboard_reply_rows_corpus.py
"""
import struct
import sys

from sdk_wire import u8, u32, i32, u64, i64, text, NAN, write_seeds


def f32(v): return bytes([13]) + struct.pack('<f', v)


def selector(row_class, boards=False): return bytes([row_class | (0x80 if boards else 0)])


def base(entity, rating, rank, name): return u64(entity) + i64(rating) + u64(rank) + text(name) + u32(0)


def results(rows, total=None):
    if not rows: return u32(0)
    return u32(len(rows)) + u32(total if total is not None else len(rows)) + b''.join(rows)


def pair(board, row): return u32(board) + u32(0) + row


def missing(board, entity): return u32(board) + u32(5) + u64(entity)


QUICK = i64(1500) + i32(3) + i32(4)
CHANNEL = i64(900) + i32(2) + i32(9) + i32(4) + i32(0) + i32(0) + i32(5)
TWELVE = b''.join(u32(v) for v in range(1, 13))
SUPERSTAR = u64(7000) + u32(4) + u32(55) + u32(0) * 10
RIVALS = u32(7) + u32(3) + u32(1) + u32(11)
SEASON = u8(6) + u8(9) + u32(1200) + u32(3) + u32(2)
LIFETIME = u32(4) + u32(12) + u32(20) + f32(60.0)
VIP = u32(7)
RATING = f32(3.6) + f32(0.6) + f32(0.0) + u32(9) + u32(0)

SEEDS = {
    'quickplay_rows': selector(0) + results([base(1, 1500, 1, 'a') + QUICK, base(2, 900, 2, 'b' * 70) + QUICK], 40),
    'channel_rows': selector(1) + results([base(3, 900, 1, 'c') + CHANNEL]),
    'twelve_columns': selector(2) + results([base(4, 0, 1, 'd') + TWELVE]),
    'superstar_row': selector(3) + results([base(5, 7000, 12, 'e') + SUPERSTAR]),
    'rivals_row': selector(4) + results([base(6, 0, 1, 'f') + RIVALS]),
    'season_row': selector(5) + results([base(7, 0, 345, 'g') + SEASON]),
    'lifetime_row': selector(6) + results([base(8, 0, 1, 'h') + LIFETIME]),
    'vip_row': selector(7) + results([base(9, 0, 1, 'i') + VIP]),
    'rating_row': selector(8) + results([base(10, 36000, 1, 'j') + RATING]),
    'bare_rows': selector(9) + results([base(11, 1, 1, 'k'), base(12, 2, 2, 'l')]),
    'no_rows': selector(0) + results([]),
    'more_rows_than_the_page': selector(4) + results([base(20 + i, 0, i, 'm') + RIVALS for i in range(10)]),
    'a_float_where_a_word_belongs': selector(4) + results([base(30, 0, 1, 'n') + u32(1) + f32(2.0) + u32(3) + u32(4),
                                                          base(31, 0, 2, 'o') + RIVALS]),
    'a_column_cut': selector(0) + results([base(32, 0, 1, 'p') + i64(5)]),
    'a_missing_value': selector(6) + results([base(33, 0, 1, 'q') + u32(4) + NAN + u32(20) + f32(1.0)]),
    'boards': selector(4, True) + results([pair(61, base(40, 0, 1, 'r') + RIVALS), missing(62, 40),
                                           pair(63, base(40, 0, 3, 'r') + RIVALS)]),
    'boards_past_the_page': selector(3, True) + results([pair(70 + i, base(41, 0, i, 's') + SUPERSTAR)
                                                        for i in range(12)]),
}


def main():
    write_seeds('leaderboard_reply_rows', SEEDS, sys.argv)


if __name__ == '__main__':
    main()
