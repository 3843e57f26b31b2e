#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_delivery_messages: one byte choosing the
reader (0 frame, 1 join announcement, 2 snapshot, 3 relay), then the
message's bit part. Bit parts are packed least significant bit first, each
byte filled from its least significant bit; bit 0 is the header bit (1 when
every typed field carries its 5-bit type code). Address sets are their
37-byte fixed form: five local addresses and the public one (4 address
bytes and a little-endian port each; unset is 0, 255, 0, 255 port 0), then
the NAT type byte.

Run from the repository root: python3 scripts/make_delivery_messages_corpus.py
"""
import struct

from corpus_seeds import write_seeds

BOOL, UCHAR8, UINT16, UINT32, RANGE_UINT32 = 1, 3, 6, 8, 12


class Bits:
    def __init__(self, typed=False):
        self.bits = []
        self.typed = typed
        self.put(1 if typed else 0, 1)

    def put(self, value, width):
        for i in range(width):
            self.bits.append((value >> i) & 1)
        return self

    def put_bytes(self, data):
        for b in data:
            self.put(b, 8)
        return self

    def put_bits(self, other):
        self.bits.extend(other.bits)
        return self

    def code(self, c):
        if self.typed:
            self.put(c, 5)
        return self

    def boolean(self, v):
        return self.code(BOOL).put(1 if v else 0, 1)

    def uchar8(self, v):
        return self.code(UCHAR8).put(v, 8)

    def uint16(self, v):
        return self.code(UINT16).put(v, 16)

    def uint32(self, v):
        return self.code(UINT32).put(v, 32)

    def ranged(self, v, lo, hi):
        if self.typed:
            self.code(RANGE_UINT32).uint32(lo).uint32(hi)
        return self.put(v - lo, (hi - lo).bit_length())

    def data(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            out[i // 8] |= bit << (i % 8)
        return bytes(out)


def addr(ip, port):
    return bytes(ip) + struct.pack("<H", port)


UNSET = addr([0, 255, 0, 255], 0)


def common_addr(public, local=([192, 168, 1, 10], 3074), nat=1):
    return addr(*local) + UNSET * 4 + (addr(*public) if public else UNSET) + bytes([nat])


HOST = common_addr(([203, 0, 113, 1], 3074))
JOINER = common_addr(([203, 0, 113, 2], 40000), nat=2)
OTHER = common_addr(([198, 51, 100, 9], 3074), nat=3)
LOCAL = common_addr(None, local=([127, 0, 0, 1], 3074))


def item(b, kind, payload):
    """An item entry: payload is the item's bits from its header bit on."""
    b.boolean(True).ranged(kind, 0, 7).uint16(len(payload.bits))
    return b.put_bits(payload)


def payload(data=b"", bits=0, typed=False):
    p = Bits(typed)
    p.put_bytes(data)
    p.put(0, bits)
    return p


def empty_image():
    """The image of an injected leave: no bits at all, not even a header."""
    p = Bits()
    p.bits = []
    return p


def frame(number, items, typed=False):
    b = Bits(typed).uint32(number)
    for kind, p in items:
        item(b, kind, p)
    return b.boolean(False)


def join(joiner, start):
    return Bits().put_bytes(joiner).uint32(start)


def snapshot(both, members_only, recipients_only, typed=False):
    b = Bits(typed)
    for group in (both, members_only, recipients_only):
        b.uchar8(len(group))
        for a in group:
            b.put_bytes(a)
    return b


def relay(origins, entries, typed=False):
    b = Bits(typed).uchar8(len(origins))
    for a in origins:
        b.put_bytes(a)
    for index, image in entries:
        b.boolean(True).ranged(index, 0, len(origins)).uint16(len(image.bits)).put_bits(image)
    return b.boolean(False)


def seed(reader, bits, cut=None):
    data = bits.data()
    return bytes([reader]) + (data if cut is None else data[:cut])


empty_frame = frame(0, [])
leave_frame = frame(5, [(1, payload())])
player_frame = frame(12, [(2, payload(b"\x07\x01")), (3, payload(b"\xff", 3)), (1, payload())])
add_member = frame(3, [(0, payload(JOINER))])

seeds = {
    "frame_empty": seed(0, empty_frame),
    "frame_leave": seed(0, leave_frame),
    "frame_players": seed(0, player_frame),
    "frame_add_member": seed(0, add_member),
    "frame_injected_leave": seed(0, frame(7, [(1, empty_image())])),
    "frame_typed": seed(0, frame(9, [(2, payload(b"\x2a", typed=True)), (7, payload())], typed=True)),
    "frame_truncated": seed(0, player_frame, cut=8),
    "join": seed(1, join(JOINER, 11)),
    "join_self": seed(1, join(LOCAL, 0xFFFFFFFE)),
    "join_truncated": seed(1, join(JOINER, 11), cut=30),
    "snapshot_empty": seed(2, snapshot([], [], [])),
    "snapshot_host": seed(2, snapshot([HOST], [], [])),
    "snapshot_lists": seed(2, snapshot([HOST, OTHER], [JOINER], [LOCAL])),
    "snapshot_typed": seed(2, snapshot([HOST], [OTHER], [], typed=True)),
    "snapshot_truncated": seed(2, snapshot([HOST, OTHER], [], []), cut=50),
    "relay_one_origin": seed(3, relay([HOST], [(0, frame(4, [(2, payload(b"\x01"))])), (0, frame(5, []))])),
    "relay_three_origins": seed(3, relay([HOST, JOINER, OTHER], [(2, leave_frame), (1, empty_frame), (0, player_frame)])),
    "relay_index_past_table": seed(3, relay([HOST], [(1, empty_frame), (0, empty_frame)])),
    "relay_empty": seed(3, relay([], [])),
    "relay_truncated": seed(3, relay([HOST, JOINER], [(1, player_frame)]), cut=90),
}

write_seeds("delivery_messages", seeds)
