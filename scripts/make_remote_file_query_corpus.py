#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_remote_file_query: one byte choosing the
store (odd: user storage, even: the content store), then a path after its
mount name as the game opens them, and a few that bend the query's rules.

Run from the repository root: python3 scripts/make_remote_file_query_corpus.py
"""
from corpus_seeds import write_seeds


def seeds():
    return {
        "favourites": b"\x01/Favourites?userid=42&visibility=public",
        "profile": b"\x01/TouchZeruzevuraProfile?userid=18446744073709551615&visibility=public",
        "play_pass": b"\x01/PlayPassUUID?userid=7&visibility=private",
        "cache_flags": b"\x01/a?cacheinfo=FALSE&cacheinfo=0&cacheinfo=&cacheinfo=yes",
        "five_pairs": b"\x01/a?a=1&b=2&c=3&d=4&userid=9",
        "long_pair": b"\x01/a?" + b"k" * 40 + b"=" + b"v" * 80,
        "backslashes": b"\x01\\dir\\sub\\Favourites?category=70000",
        "empty_pieces": b"\x01/a?&&=&==&userid&",
        "long_path": b"\x01/" + b"n" * 300 + b"?userid=5",
        "content": b"\x00/songs.db?category=2&cacheinfo=1&userid=3",
        "bare": b"\x00",
    }


def main():
    write_seeds("remote_file_query", seeds())


if __name__ == "__main__":
    main()
