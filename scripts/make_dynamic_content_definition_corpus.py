#!/usr/bin/env python3
"""Writes the seed corpus of the dynamic-content definition fuzz target:
definitions as the channel's content ships them, two movies, nested
members, unknown classes and properties, broken XML, and asset paths.

Run from the repository root: python3 scripts/make_dynamic_content_definition_corpus.py
"""
from corpus_seeds import write_seeds


def prop(name, value):
    return ('<Property Name="%s">%s</Property>' % (name, value)).encode()


def values(items):
    return b"".join(b"<Value>" + i + b"</Value>" for i in items)


def member(path, binders):
    return (b'<Class Type="CDynamicContentMember">' + prop("FullMemberName", path)
            + b'<Property Name="DataBinders">' + values([b.encode() for b in binders]) + b"</Property></Class>")


def movie(file, members=b"", more=b""):
    return (b'<Class Type="CDynamicContentMovie">' + prop("ScaleformMovie", file)
            + b'<Property Name="MovieMembers">' + values(members) + b"</Property>" + more + b"</Class>")


def doc(body):
    return b'<?xml version="1.0" encoding="utf-8"?>\n<DynamicContent>' + body + b"</DynamicContent>\n"


def seeds():
    full = movie("Flash/Output/Show12.swf",
                 [member("_root.myContent", ["CScaleformCreditsDataBinder", "CScaleformEventDataBinder"]),
                  member("", ["CScaleformMobileDataBinder"])],
                 prop("MainBank", "Show12.bnk") + prop("VoBank", "Show12_VO.bnk") + prop("RenderOrder", "4100")
                 + b'<Property Name="CustomXMLData">' + values([b"Show12/credits.xml"]) + b"</Property>")
    return {
        "full": doc(full),
        "two_movies": doc(movie("first.swf") + movie("second.swf")),
        "other_objects": doc(b'<Class Type="CGameUIMovie"/>' + member("_root.a", []) + movie("m.swf")),
        "unknown": doc(b'<Class Type="CNoSuchClass"><Property Name="X">1</Property></Class>'
                       + movie("m.swf", more=prop("NoSuchProperty", "1"))),
        "wrong_member": doc(movie("m.swf", [b'<Class Type="CDynamicContentMovie"/>'])),
        "many_members": doc(movie("m.swf", [member("_root.m%d" % i, ["B"] * 5) for i in range(40)])),
        "long_texts": doc(movie("s" * 400, [member("p" * 400, ["b" * 400])])),
        "render_order_text": doc(movie("m.swf", more=prop("RenderOrder", "-12abc"))),
        "broken": b'<DynamicContent><Class Type="CDynamicContentMovie"><Property Name="ScaleformMovie">',
        "empty": b"",
        "path_plain": b"Flash/Output/Show12.swf",
        "path_climb": b"streamed/...far",
        "path_backslash": b"a\\..\\b.far",
        "path_folder": b"streamed/",
    }


def main():
    write_seeds("dynamic_content_definition", seeds())


if __name__ == "__main__":
    main()
