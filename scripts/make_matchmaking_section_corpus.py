#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_matchmaking_section into fuzz/corpus/matchmaking_section/."""
import os


def algorithm(description="algorithm", service='<Corvent id="7" context="channel"/>',
              criteria='<SelectionCriteria type="Free"/>', attributes="", filters="",
              sorts='<Attribute name="Skill" weighting="1"/>',
              weighted='<WeightedRandom minimumchance="0.5"/>'):
    x = f'<Algorithm description="{description}">{service}{criteria}'
    if attributes:
        x += f"<AdditionalAttributes>{attributes}</AdditionalAttributes>"
    if filters:
        x += f"<Filter>{filters}</Filter>"
    if sorts:
        x += f"<Sort>{sorts}</Sort>"
    return x + weighted + "</Algorithm>"


def section(*algorithms):
    return "<CloudConfig><MatchMaking><Algorithms>" + "".join(algorithms) + "</Algorithms></MatchMaking></CloudConfig>"


def attribute(name, *parts):
    return f'<Attribute name="{name}">' + "".join(
        f'<Contribution name="{p}" modifier="{m}"/>' for p, m in parts) + "</Attribute>"


def sort(name, more):
    return f'<Attribute name="{name}" {more}/>'


FULL = algorithm(
    description="Evening crowd",
    service='<Corvent id="-12" context="qbtv_free"/>',
    criteria='<SelectionCriteria type="On Demand" groupOverride="3" natType="2"/>',
    attributes=attribute("Blend", ("Level", "0.5"), ("Skill", "2")) + attribute("Plain", ("Tokens", "1"), ("NATType", "1")),
    filters='<Attribute name="Difficulty"/><Attribute name="Blend"/><Attribute name="LosatarCount"/>',
    sorts=sort("Skill", 'weighting="2.5" limitdelta="0.1"') + sort("Level", 'weighting="1" clientvalue="4"'),
    weighted='<WeightedRandom minimumchance="0.2" maximumchance="0.8" distanceforminimum="10"/>')

SEEDS = {
    "full": section(FULL),
    "every_type": section(*(algorithm(description=t, criteria=f'<SelectionCriteria type="{t}"/>')
                            for t in ("Free", "On Demand", "Arena", "Max", "Public"))),
    "nine_algorithms": section(*(algorithm(description=f"n{i}") for i in range(9))),
    "missing_parts": section(
        algorithm(service=""), algorithm(service='<Corvent id="seven"/>'), algorithm(criteria=""),
        algorithm(sorts=""), algorithm(sorts=sort("Skill", 'weighting="0"')), algorithm(weighted=""),
        algorithm(weighted='<WeightedRandom minimumchance="0.2" maximumchance="0.8"/>'),
        algorithm(weighted='<WeightedRandom doQuery="FALSE"/>'), algorithm(weighted='<WeightedRandom doQuery="true"/>')),
    "full_lists": section(algorithm(
        attributes="".join(attribute(f"A{i}", ("Level", "1"), ("Skill", "1")) for i in range(11)),
        filters="".join(f'<Attribute name="F{i}"/>' for i in range(11)),
        sorts="".join(sort(f"S{i}", 'weighting="1" limitdelta="1"') for i in range(11)))),
    "nested_sums": section(algorithm(
        attributes="".join(attribute(f"D{i}", *([(f"D{i + 1}" if i < 8 else "NATType", "1")] * 10)) for i in range(9))
        + attribute("Loop", ("Loop", "1"), ("Level", "1")),
        filters='<Attribute name="D0"/><Attribute name="Loop"/>',
        sorts=sort("D1", 'weighting="1" limitdelta="2"'))),
    "unreadable_numbers": section(algorithm(
        service='<Corvent id="0x10" context=""/>',
        criteria='<SelectionCriteria type="Arena" groupOverride="-1" natType="nat"/>',
        sorts=sort("Skill", 'weighting="1e40" limitdelta="nan" clientvalue="inf"'),
        weighted='<WeightedRandom minimumchance="0x3f000000" maximumchance=" 0.5 " distanceforminimum="-1"/>')),
    "no_algorithms": "<CloudConfig><MatchMaking><Algorithm/></MatchMaking></CloudConfig>",
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "matchmaking_section")
    os.makedirs(folder, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(folder, name + ".xml"), "w", encoding="utf-8") as f:
            f.write(text)
