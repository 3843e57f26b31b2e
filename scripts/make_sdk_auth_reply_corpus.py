#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_auth_reply: authentication replies
(JSON objects with the auth task, the code, the IV seed and two base64
tickets), good ones and ones missing or spoiling each field. The first byte
of each seed picks the expected auth task: 0 for 59, 1 for 11, 2 for 13.

Run from the repository root: python3 scripts/make_sdk_auth_reply_corpus.py
"""
import base64
import struct

from corpus_seeds import write_seeds

MAGIC = 0x3154414C


def ticket(magic=MAGIC, value=0x11223344, user=0x0102030405060708, length=128):
    body = struct.pack("<IBIIIQQ", magic, 0, value, 0, 0, 0, user)
    body += b"player".ljust(64, b"\0") + bytes(range(24)) + b"\x55\x33\x22" + bytes(4)
    return body[:length] if length <= 128 else body + bytes(length - 128)


def b64(data):
    return base64.b64encode(data).decode()


def reply(task="59", code="700", seed='"3735928559"', client=None, server=None, drop=()):
    fields = [
        ("auth_task", task),
        ("code", code),
        ("iv_seed", seed),
        ("client_ticket", '"%s"' % (client if client is not None else b64(ticket()))),
        ("server_ticket", '"%s"' % (server if server is not None else b64(bytes(range(128))))),
    ]
    text = "{" + ", ".join('"%s": %s' % (k, v) for k, v in fields if k not in drop) + "}"
    return text.encode()


def seed(task_byte, text):
    return bytes([task_byte]) + text


seeds = {
    "good": seed(0, reply()),
    "good_numbers_as_text": seed(0, reply(task='"59"', code='"700"')),
    "code_714": seed(0, reply(code="714")),
    "task_58": seed(0, reply(task="58")),
    "task_11_wrong_magic": seed(1, reply(task="11", client=b64(ticket(magic=0)))),
    "task_13_wrong_magic": seed(2, reply(task="13", client=b64(ticket(magic=7)))),
    "wrong_magic": seed(0, reply(client=b64(ticket(magic=0)))),
    "short_client": seed(0, reply(client=b64(ticket(length=127)))),
    "short_server": seed(0, reply(server=b64(bytes(127)))),
    "long_server": seed(0, reply(server=b64(bytes(153)))),
    "too_long_text": seed(0, reply(server="A" * 205)),
    "no_task": seed(0, reply(drop=("auth_task",))),
    "no_code": seed(0, reply(drop=("code",))),
    "no_seed": seed(0, reply(drop=("iv_seed",))),
    "no_client": seed(0, reply(drop=("client_ticket",))),
    "no_server": seed(0, reply(drop=("server_ticket",))),
    "escaped_ticket": seed(0, reply(client=b64(ticket()).replace("A", "\\u0041", 3))),
    "array": seed(0, b"[59, 700]"),
    "not_json": seed(0, b"auth ok"),
    "cut": seed(0, reply()[:200]),
}

write_seeds("sdk_auth_reply", seeds)
