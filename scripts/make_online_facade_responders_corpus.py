#!/usr/bin/env python3
"""Writes the seed corpus of the online facade's responders fuzz target:
responders documents with enabled, disabled and incomplete entries.

Run from the repository root: python3 scripts/make_online_facade_responders_corpus.py
"""
from corpus_seeds import write_seeds


def responders(*entries):
    return b"<Responders>" + b"".join(entries) + b"</Responders>"


def seeds():
    return {
        "one": responders(b'<Responder File="CorventFacadeXML/SongEnd.xml" Enabled="true"/>'),
        "mixed": responders(b'<Responder File="a.xml" Enabled="true"/>', b'<Responder File="b.xml" Enabled="false"/>',
                            b'<Responder File="c.xml"/>', b'<Responder Enabled="TRUE"/>', b"<Other/>"),
        "bad_bool": responders(b'<Responder File="a.xml" Enabled="1"/>'),
        "long_path": responders(b'<Responder File="' + b"p/" * 200 + b'x.xml" Enabled="true"/>'),
        "empty_root": b"<Responders/>",
        "broken": b'<Responders><Responder File="a.xml" Enabled=',
        "empty": b"",
    }


def main():
    write_seeds("online_facade_responders", seeds())


if __name__ == "__main__":
    main()
