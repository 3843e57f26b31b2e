#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_online_service_availability into fuzz/corpus/online_service_availability/."""
import os

NAMES = [
    "QBTV", "CorventTelemetry", "HighQualityVideo", "CorventRewardsFatalErrors", "CorventRewardsClientSend",
    "CorventClientResultsSpread", "FirstPartyCurrencyTransactions", "QBLive", "CompanionApp", "PremiumShows",
    "TieredPremiumShows", "MatchMaking", "SongPurchasing", "RivalsMode", "RivalsSeasons", "VIP", "Coupons", "QEX",
    "Favourites", "ReplayLastSong", "Zeruzevuras", "RealZeruzevuras", "RivalZeruzevuras",
    "ClientRewardEventPrioritisation",
]


def entry(name, kill=None, available=None, lod=None):
    attrs = ""
    if kill is not None:
        attrs += f' Kill="{kill}"'
    if available is not None:
        attrs += f' AvailabilityWhenKilled="{available}"'
    if lod is not None:
        attrs += f' MaximumLod="{lod}"'
    return f"<{name}{attrs}/>"


def section(entries, name="ServiceAvailability"):
    return f"<{name}>" + "".join(entries) + f"</{name}>"


SEEDS = {
    "every_service_killed": section([entry(n, "true", 0) for n in NAMES]),
    "shares_and_cap": section([
        entry("QBTV", "true", 25),
        entry("HighQualityVideo", "TRUE", 50, "Medium"),
        entry("RivalsSeasons", "false", 0),
        entry("CorventRewardsClientSend", "True", 4294967296),
    ]),
    "unreadable_values": section([
        entry("QBTV", "true"),
        entry("CorventTelemetry", "yes", 0),
        entry("HighQualityVideo", "true", "", "high"),
        entry("VIP", "", 10),
        entry("Coupons", "true", "-7"),
        entry("QEX", "true", "abc"),
    ]),
    "lower_case_names": section([entry("qbtv", "true", 0), entry("highqualityvideo", None, None, "Low")],
                                "serviceavailability"),
    "two_documents": section([entry("QBTV", "true", 0)]) + section([entry("VIP", "true", 0)]),
    "other_elements": "<ServiceAvailabilityX>" + entry("QBTV", "true", 0) + "</ServiceAvailabilityX>" +
                      "<Telemetry/>" + section([entry("QEX", "true", 99, "Max")]),
    "empty": section([]),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus",
                          "online_service_availability")
    os.makedirs(folder, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(folder, name + ".xml"), "w", encoding="utf-8") as f:
            f.write(text)
