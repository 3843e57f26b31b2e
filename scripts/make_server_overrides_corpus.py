#!/usr/bin/env python3
"""Writes the seed corpora of the server-overrides file and of the
"Zeruzevuras" cloud section: offset files with the member in its letter
cases, with numbers, texts and other roots; and sections with quotas,
windows, fake names and the score estimator's minimum.

Run from the repository root: python3 scripts/make_server_overrides_corpus.py
"""
from corpus_seeds import write_seeds


def overrides():
    return {
        "offset.json": b'{"server_time_offset_milliseconds": -1500}',
        "upper_case.json": b'{"SERVER_TIME_OFFSET_MILLISECONDS": 250, "other": [1, 2]}',
        "whole_real.json": b'{"server_time_offset_milliseconds": 250.0}',
        "fraction.json": b'{"server_time_offset_milliseconds": 250.5}',
        "text.json": b'{"server_time_offset_milliseconds": "250"}',
        "too_wide.json": b'{"server_time_offset_milliseconds": 3000000000}',
        "array_root.json": b'[{"server_time_offset_milliseconds": 5}]',
        "comment.json": b'/* c */ {"server_time_offset_milliseconds": 7 // d\n}',
        "null.json": b"null",
        "broken.json": b'{"server_time_offset_milliseconds": ',
    }


def section(body):
    return b"<CloudConfig><Zeruzevuras>" + body + b"</Zeruzevuras></CloudConfig>"


def names(n):
    return b"<FakeZeruzevuras>" + b"".join(b"<Name>Fake%d</Name>" % i for i in range(n)) + b"</FakeZeruzevuras>"


def sections():
    windows = (b'<RatingQueryRange DistributionUp="0.5" DistributionDown="0.5"/>'
               b'<LosertarRatingQueryRange DistributionUp="0.3"/>'
               b'<CustomRatingQueryRange DistributionDown="0.1"/>')
    return {
        "full.xml": section(b"<LosertarSkillModifier>1.0</LosertarSkillModifier>"
                            b'<LosertarQuotas><Quota Level="3" Quota="2"/><Quota Level="3" Quota="5"/>'
                            b'<Other Level="4"/></LosertarQuotas>' + windows +
                            b"<SuperstarStatusDownRange>2</SuperstarStatusDownRange>" + names(9) +
                            b"<MinSongLeaderboardEntries>50</MinSongLeaderboardEntries>"),
        "many.xml": section(b"<LosertarQuotas>" +
                            b"".join(b'<Quota Level="%d" Quota="%d"/>' % (i, i) for i in range(20)) +
                            b"</LosertarQuotas>" + names(40)),
        "long_name.xml": section(b"<FakeZeruzevuras><Name>" + b"N" * 80 + b"</Name><Name/></FakeZeruzevuras>"),
        "bad_numbers.xml": section(b"<LosertarSkillModifier>x</LosertarSkillModifier>"
                                   b'<RatingQueryRange DistributionUp="1e40" DistributionDown="-3"/>'
                                   b"<SuperstarStatusDownRange>-4</SuperstarStatusDownRange>"),
        "empty.xml": section(b""),
    }


def main():
    write_seeds("server_overrides", overrides())
    write_seeds("zeruzevura_selection_section", sections())


if __name__ == "__main__":
    main()
