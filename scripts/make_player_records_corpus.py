#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_player_records. Each seed is a selector
byte and a bit part (bit 0 the type-checking marker, values least
significant bit first): 0 a game info record, 1 a player item, 2 + 4m a
player list read against m members, 3 a run of items and lists fed to a
manager (each chunk: kind byte, length byte, bit part).

Run from the repository root: python3 scripts/make_player_records_corpus.py
"""
from corpus_seeds import write_seeds

UINT16, UCHAR8, UINT32, FULL_TYPE = 6, 3, 8, 21


class Bits:
    def __init__(self, checked=False):
        self.checked = checked
        self.bits = [1 if checked else 0]

    def raw(self, value, n):
        self.bits += [(value >> i) & 1 for i in range(n)]
        return self

    def raw_bytes(self, data):
        for b in data:
            self.raw(b, 8)
        return self

    def code(self, c):
        if self.checked:
            self.raw(c, 5)
        return self

    def u8(self, v):
        return self.code(UCHAR8).raw(v, 8)

    def u16(self, v):
        return self.code(UINT16).raw(v, 16)

    def u32(self, v):
        return self.code(UINT32).raw(v, 32)

    def data(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            out[i // 8] |= bit << (i % 8)
        return bytes(out)


def addr(a, b, c, d, port):
    return bytes([a, b, c, d]) + port.to_bytes(2, "little")


UNSET = bytes([0, 255, 0, 255, 0, 0])


def common_addr(last=1):
    return addr(10, 0, 0, last, 3074) + UNSET * 4 + UNSET + bytes([1])


def game_info(checked=False, game_type=666, code=UINT32):
    b = Bits(checked)
    b.code(code).raw(game_type, 32)
    b.code(FULL_TYPE).raw_bytes(bytes([1] * 8))
    b.code(FULL_TYPE).raw_bytes(bytes(range(16)))
    b.raw_bytes(common_addr())
    return b.data()


def player_list(entries, checked=False, count=None):
    b = Bits(checked)
    b.u8(len(entries) if count is None else count)
    for index, tag, member in entries:
        b.u8(index).u16(tag).u32(member)
    return b.data()


def chunk(kind, part):
    return bytes([kind, len(part)]) + part


SEEDS = {
    "info_plain": b"\x00" + game_info(),
    "info_checked": b"\x00" + game_info(True, 0xA1B2C3D4),
    "info_wrong_code": b"\x00" + game_info(True, 1, code=9),
    "info_cut": b"\x00" + game_info()[:40],
    "info_empty": b"\x00",
    "item_tag": b"\x01" + Bits().u16(0x1234).data(),
    "item_checked": b"\x01" + Bits(True).u16(0x4321).data(),
    "item_short": b"\x01" + Bits().raw(5, 7).data(),
    "list_none": bytes([2 + 4 * 2]) + player_list([]),
    "list_three": bytes([2 + 4 * 2]) + player_list([(1, 0x11, 0), (2, 0x22, 1), (3, 0x33, 1)]),
    "list_checked": bytes([2 + 4 * 3]) + player_list([(4, 1, 2), (1, 2, 0)], True),
    "list_member_out": bytes([2 + 4 * 1]) + player_list([(1, 1, 0), (2, 2, 1)]),
    "list_short": bytes([2 + 4 * 2]) + player_list([(1, 1, 0)], count=2),
    "manager_run": b"\x03" + chunk(0, Bits().u16(1).data()) + chunk(4, Bits().u16(2).data()) +
    chunk(0, Bits().u16(3).data()) + chunk(1, Bits().u8(2).data()) + chunk(3, b"") +
    chunk(2, player_list([])),
    "manager_wrap": b"\x03" + b"".join(chunk(0, Bits().u16(i).data()) for i in range(40)),
}

if __name__ == "__main__":
    write_seeds("player_records", SEEDS)
