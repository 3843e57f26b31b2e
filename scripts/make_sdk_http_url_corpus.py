#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sdk_http_url: a COPY source URL, a NUL and
a destination, in the forms the content servers hand out and a few that
cannot be split.

Run from the repository root: python3 scripts/make_sdk_http_url_corpus.py
"""
from corpus_seeds import write_seeds


def seeds():
    return {
        "https": b"https://store.example/a/b\0/dest/b",
        "http_port": b"http://store.example:8080/a\0http://other.example/x",
        "dest_port": b"https://store.example/a\0https://other.example:9443/x",
        "bare_host": b"store.example:7000/a\0other:81/x",
        "colon_in_path": b"http://store.example/a:b\0/x",
        "port_zero": b"http://h:0/p\0h:0",
        "big_port": b"http://h:99999999999/p\0h:65536/x",
        "no_path": b"http://h\0",
        "scheme_only": b"http:",
        "long_host": b"http://" + b"h" * 384 + b"/p\0/x",
        "empty": b"",
    }


def main():
    write_seeds("sdk_http_url", seeds())


if __name__ == "__main__":
    main()
