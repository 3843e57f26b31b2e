#!/usr/bin/env python3
"""Writes the seed corpus of the social feed files fuzz target: feed message
files with every kind of list, values the records cannot hold, and broken
text.

Run from the repository root: python3 scripts/make_social_feed_files_corpus.py
"""
from corpus_seeds import write_seeds


def source(name, values):
    body = "".join('<Value icon="%d">%s</Value>' % (i, text) for i, text in values)
    return '<Source index="%s">%s</Source>' % (name, body)


def festival(index, body):
    attr = "" if index is None else ' index="%s"' % index
    return "<Festival%s>%s</Festival>" % (attr, body)


def feed(body, frequency="20", display="5"):
    return ('<SocialFeed frequency="%s" displayTime="%s">%s</SocialFeed>' % (frequency, display, body)).encode()


def seeds():
    whole = festival(1, "".join([
        '<Feedback><Rating index="Poor"><Set index="0">' + source("Band", [(1, "hard luck")]) + "</Set></Rating>",
        '<Rating index="Awesome"><Set index="7">' + source("Fan", [(2, "what a set")]) + "</Set></Rating></Feedback>",
        "<Generic>" + source("Fan", [(3, "hello"), (4, "again")]) + source("Radio", [(5, "on air")]) + "</Generic>",
        '<Progress><ProgressPoint index="0">' + source("Radio", [(6, "one down")]) + "</ProgressPoint></Progress>",
        '<Upcoming><Set index="1">' + source("Band", [(7, "next up")]) + source("Fan", [(8, "can't wait")]) +
        '</Set><Set index="2">' + source("Radio", [(9, "later")]) + "</Set></Upcoming>",
    ]))
    odd = "".join([
        festival(4, "<Generic>" + source("Fan", [(1, "five festivals")]) + "</Generic>"),
        festival(None, "<Generic>" + source("Fan", [(1, "no index")]) + "</Generic>"),
        festival("-1", "<Generic>" + source("Fan", [(1, "negative")]) + "</Generic>"),
        festival(0, '<Feedback><Rating index="Perfect"><Set index="0">' + source("Fan", [(1, "x")]) +
                 '</Set></Rating><Rating index="Poor"><Set index="8">' + source("Fan", [(1, "y")]) +
                 "</Set></Rating></Feedback><Generic>" + source("Crowd", [(1, "z")]) + "</Generic>" +
                 '<Upcoming><Set index="99999999999">' + source("Band", [(1, "w")]) + "</Set></Upcoming>"),
    ])
    return {
        "whole": b"\xef\xbb\xbf" + feed(whole),
        "odd_values": feed(odd, frequency="0", display="-3"),
        "long_text": feed(festival(2, "<Generic>" + source("Fan", [(1, "m" * 400)]) + "</Generic>"), "nan", "x"),
        "no_attributes": b"<Feed><Festival index='3'><Generic><Source index='Band'><Value>plain</Value>"
                         b"</Source></Generic></Festival></Feed>",
        "broken": b'<SocialFeed frequency="5"><Festival index="1"><Generic>',
        "empty_root": b"<SocialFeed/>",
        "text": b"not a feed",
        "empty": b"",
    }


def main():
    write_seeds("social_feed_files", seeds())


if __name__ == "__main__":
    main()
