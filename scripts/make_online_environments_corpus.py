#!/usr/bin/env python3
"""Writes the seed corpus of the online environment look-up fuzz target:
downloaded online configurations built from the shipped one, with and
without the disc build, other platforms, broken services and ports.

Run from the repository root: python3 scripts/make_online_environments_corpus.py
"""
from pathlib import Path

from corpus_seeds import write_seeds


def shipped():
    text = Path("data/bundle/configs/configcorvent.xml").read_bytes()
    # The downloaded copy's root element is "Config".
    return text.replace(b"<config>", b"<Config>").replace(b"</config>", b"</Config>")


def with_build(text, build):
    return text.replace(b"</Builds>", build + b"</Builds>", 1)


def seeds():
    base = shipped()
    disc = b'<Build Type="Disc"><Target Physical="TEST" Virtual="PROD"/></Build>'
    return {
        "shipped": base,
        "disc": with_build(base, disc),
        "disc_unknown_target": with_build(base, b'<Build Type="Disc"><Target Physical="NO" Virtual="NE"/></Build>'),
        "disc_version": with_build(base, b'<Build Type="Disc"><MajorVersion Value="3"><Target Physical="DEV" '
                                         b'Virtual="DEV"/></MajorVersion></Build>'),
        "android": b'<Config><Platform Name="Android"><Builds>' + disc + b"</Builds></Platform></Config>",
        "no_services": b'<Config><Platform Name="iOS"><Builds>' + disc + b'</Builds><Environment Physical="TEST" '
                       b'Virtual="PROD"><TitleID>1</TitleID></Environment></Platform></Config>',
        "big_port": with_build(base, disc).replace(b'Port="8443"', b'Port="99999999999"', 1),
        "bad_service": with_build(base, disc).replace(b'Name="lobby"', b'Name="other"', 1),
        "root_builds": b"<Config><Builds>" + disc + b'</Builds><Platform Name="iOS"/></Config>',
        "empty": b"",
    }


def main():
    write_seeds("online_environments", seeds())


if __name__ == "__main__":
    main()
