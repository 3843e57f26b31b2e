#!/usr/bin/env python3
"""Writes the seed corpus of the content manifest fuzz target: manifests of
local copies as the game ships them, nested, full and broken.

Run from the repository root: python3 scripts/make_content_manifest_corpus.py
"""
from corpus_seeds import write_seeds


def asset(name, local, server):
    return ('<LocalAsset filename="%s" localpath="%s" serverpath="%s"/>' % (name, local, server)).encode()


def seeds():
    one = asset("1051.far", "DynamicContent\\Tutorial\\", "/streamed_data/assets/ui/1051/data/v2/r0/ios/en/1051.far")
    many = b"".join(asset("v.far", "l%d/" % i, "/s/%d" % i) for i in range(12))
    groups = b"".join(asset("g%d.far" % i, "g/", "/g") for i in range(42))
    return {
        "one": b'<?xml version="1.0"?>\n<LocalDynamicContent>' + one + b"</LocalDynamicContent>",
        "nested": b"<LocalDynamicContent>" + asset("a.far", "a/", "/a")
        + b"<LocalDynamicContent>" + asset("b.far", "b/", "/b") + b"</LocalDynamicContent></LocalDynamicContent>",
        "skipped": b"<LocalDynamicContent><LocalDynamicContent>" + one + b"</LocalDynamicContent><Other/>"
        + one + b"</LocalDynamicContent>",
        "full_group": b"<LocalDynamicContent>" + many + b"</LocalDynamicContent>",
        "full_table": b"<LocalDynamicContent>" + groups + b"</LocalDynamicContent>",
        "deep": b"<LocalDynamicContent>" + asset("d.far", "d/", "/d") + b"<LocalDynamicContent>" * 40
        + asset("e.far", "e/", "/e") + b"</LocalDynamicContent>" * 41,
        "long": b"<LocalDynamicContent>" + asset("x" * 300 + ".far", "l" * 300, "s" * 300) + b"</LocalDynamicContent>",
        "no_attributes": b"<LocalDynamicContent><LocalAsset/></LocalDynamicContent>",
        "broken": b'<LocalDynamicContent><LocalAsset filename="a.far"',
        "empty": b"",
    }


def main():
    write_seeds("content_manifest", seeds())


if __name__ == "__main__":
    main()
