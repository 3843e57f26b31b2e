#!/usr/bin/env python3
"""Writes the seed corpus of the shop genre ids fuzz target: genre texts as
the catalogue's genre mapping joins them.

Run from the repository root: python3 scripts/make_shop_genre_ids_corpus.py
"""
from corpus_seeds import write_seeds


def seeds():
    return {
        "one": b"7",
        "several": b"5,0,12,x,7",
        "commas": b",,,",
        "blanks": b"  42abc, 7 ,007",
        "wide": b"4294967297,18446744073709551615,99999999999999999999999",
        "signed": b"-1,+3",
        "long_token": b"0" * 150 + b"5,6",
        "empty": b"",
    }


def main():
    write_seeds("shop_genre_ids", seeds())


if __name__ == "__main__":
    main()
