#!/usr/bin/env python3
"""Writes the seed corpus of the streamed video path fuzz target: paths of
streamed and local videos as the channel data names them.

Run from the repository root: python3 scripts/make_online_streamed_video_path_corpus.py
"""
from corpus_seeds import write_seeds


def seeds():
    return {
        "streamed": b"/streamed_data/qblive/show/video.mp4",
        "enciphered": b"encrypted_fast/streamed_data/folder/clip.mp4?keyname=d12",
        "backslashes": b"\\Encrypted\\encrypted_fast\\streamed_data\\a\\b.mp4",
        "folder_first": b"/videos/encrypted/streamed_data/clip.mp4",
        "only_encrypted": b"/encrypted/encrypted_fast/",
        "separators": b"//streamed_data//x.mp4??",
        "long": b"/streamed_data/" + b"a" * 300 + b".mp4",
        "empty": b"",
    }


def main():
    write_seeds("online_streamed_video_path", seeds())


if __name__ == "__main__":
    main()
