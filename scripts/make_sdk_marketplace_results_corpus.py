#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_marketplace_results: a selector byte
(the record reader, as fuzz/sdk_marketplace_results.cpp picks it) and the
reply body or JSON text that reader takes.

Run from the repository root: python3 scripts/make_sdk_marketplace_results_corpus.py
"""
import sys

from sdk_wire import u8, u16, u32, i32, u64, i64, boolean, text, blob, NAN, write_seeds


def account(user, kind): return u64(user) + text(kind)


def inventory(item, data, owner=True):
    head = account(42, 'psn') if owner else b''
    return head + u32(item) + u32(2) + u32(3) + blob(data) + u32(1800000000) + i64(-5) + u16(6) + u32(7)


def coupon(cid, product):
    return (text(cid) + account(11, 'psn') + boolean(True) + u32(product) + account(12, 'xbl')
            + u32(77) + NAN + u32(79) + i32(-20))


def product(status, transaction, pid, first, second):
    return u32(status) + text(transaction) + u32(pid) + text(first) + text(second)


INVENTORY_JSON = (b'[{"player_id": "43", "account_type": "xbl", "item_id": 600, "item_quantity": "4",'
                  b' "item_xp": 0, "mod_date_time": 5, "collision_field": 70000, "item_data": "\\"AQID\\"",'
                  b' "expire_date_time": "99", "expiry_duration": -7, "custom_source_type": 2}]')
OTHER_JSON = (b'[{"currency_id": 2, "price": 10, "balance": 20}, {"coupon_id": "C-1", "claimed": true,'
              b' "product_id": 5, "penalty_percentage": -3, "current_owner_id": 7,'
              b' "current_owner_account_type": "psn", "buyer_player_id": "8", "buyer_account_type": "xbl",'
              b' "sku_id": 9, "expire_date_time": 10}]')
# Account ids at their edges: an id as text, a type of ten characters (too
# long), a missing buyer type.
ACCOUNT_JSON = (b'[{"player_id": "18446744073709551615", "account_type": "1234567890", "item_id": 1,'
                b' "item_quantity": 1, "item_xp": 1, "mod_date_time": 1, "collision_field": 1},'
                b' {"coupon_id": "C-2", "claimed": false, "product_id": 1, "penalty_percentage": 0,'
                b' "current_owner_id": -1, "current_owner_account_type": "123456789", "buyer_player_id": 4}]')

SEEDS = {
    'currencies': bytes([0]) + u8(1) + u32(250) + u8(2) + NAN,
    'inventory': bytes([1]) + inventory(501, b'\x01\x02\x03') + inventory(502, b''),
    'inventory_long_data': bytes([1]) + inventory(503, bytes(70)),
    'inventory_owned': bytes([2]) + inventory(504, bytes(64), owner=False),
    'coupons': bytes([3]) + coupon('C-77', 31) + coupon('x' * 30, 32),
    'purchase': bytes([4 | 8]) + text('T-0001') + u32(2) + coupon('a', 1) + coupon('b', 2),
    'purchase_no_room': bytes([4]) + text('T-0002') + u32(1) + coupon('a', 1),
    'exchange': bytes([5]) + u32(2) + product(0, '1000000012345678', 71, 'first', 'second')
        + product(8016, 't' * 30, 72, '', ''),
    'exchange_big_count': bytes([5]) + u32(0x10000000) + product(0, 'a', 1, 'b', 'c'),
    'audit': bytes([6]) + text('A-9'),
    'json_inventory': bytes([7]) + INVENTORY_JSON,
    'json_currency_coupon': bytes([7]) + OTHER_JSON,
    'json_account_ids': bytes([7]) + ACCOUNT_JSON,
}


def main():
    write_seeds('sdk_marketplace_results', SEEDS, sys.argv)


if __name__ == '__main__':
    main()
