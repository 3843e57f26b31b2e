#!/usr/bin/env python3
"""Writes the seed corpus of the reward notification fuzz target: one JSON
document per notification kind, with the optional members and lists that
the reader walks, and a few broken ones.

Run from the repository root: python3 scripts/make_online_reward_notification_corpus.py
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "online_reward_notification")


def seeds():
    arena = {"Action": "RivalsArenaMatchResult", "Message": "Won", "SeasonID": 3, "Rating": 1500,
             "PreviousRivalRank": 9, "RivalRank": 7, "PeakRivalRank": 2, "TokensAwarded": -3, "TokenTotal": 40,
             "WinStreak": 2, "LargestWinStreak": 5, "WinTotal": 30, "WinPercentage": 62.5,
             "CompletionStreak": 4, "MatchesPlayed": 48, "PlayerLBRank": 1234}
    season = {"Action": "RivalsArenaSeasonEnd", "Message": "Season over", "SeasonIDForPreviousSeason": 11,
              "PercentageRankForPreviousSeason": 12.5, "RivalRankForPreviousSeason": 6,
              "PeakRivalRankForPreviousSeason": 2, "TokenTotalForPreviousSeason": 80,
              "WinStreakForPreviousSeason": 3, "CompletionStreakForPreviousSeason": 9,
              "LeaderboardRankForPreviousSeason": 77, "SeasonIDForNewSeason": 12, "RivalRankForNewSeason": 8,
              "TokenTotalForNewSeason": 10, "LifetimeLargestWinStreak": 14, "LifetimeWinTotal": 100,
              "LifetimeWinPercentage": 55.5, "LifetimeMatchesPlayed": 300}
    pack = {"Action": "OpenVIPPack", "OpenedWithStatus": True,
            "GrantedEntities": {"Items": [{"ItemID": 5, "ItemQuantity": 2}, {"ItemID": 6}],
                                "Currencies": [{"CurrencyID": 258, "CurrencyQuantity": 50}],
                                "Highways": [1]},
            "BurnedItems": [{"ItemID": 9, "BurnedStatus": 3}], "BurnedHighways": []}
    coins = {"Action": "CoinAward", "Coins": 25, "CoinsTotal": 125,
             "Receipt": {"Additions": {"Base": 10, "Streak": 15}, "Multipliers": {"VIP": 1.5}}}
    docs = {
        "arena_result": arena,
        "season_end": season,
        "skip_unlock": {"Action": "PremiumShowSkipUnlock", "PremiumShowId": 3, "Requirements": [1, 2, 3, 4, 5]},
        "show_unlock": {"Action": "PremiumShowUnlock", "PremiumShowId": 3, "SongTier": 2},
        "show_end": {"Action": "PremiumShowEnd"},
        "vip_status": {"Action": "VIPStatusGranted", "GrantedStatus": 1, "TotalStatus": 4},
        "vip_pack": pack,
        "goals": {"Action": "GoalsAchieved", "SongId": 8, "NewGoals": [1, 3], "SongGoals": [1, 2, 3]},
        "daily_login": {"Action": "DailyLogin", "FirstLogin": True, "Streak": 3},
        "coin_award": coins,
        "song_start": {"Action": "SongStart", "SongId": 8, "SongInstanceId": 99},
        "xp_award": {"Action": "XpAward", "XpAwarded": 5, "XpTotal": 50, "PlayerLevel": 2, "XpNextLevel": 80,
                     "PercentBefore": 45, "PercentAfter": 60},
        "wrong_kinds": {"Action": "XpAward", "XpAwarded": "x", "XpTotal": -1, "PlayerLevel": [1],
                        "PercentBefore": {"a": 1}},
    }
    out = {name: json.dumps(doc, separators=(",", ":")).encode() for name, doc in docs.items()}
    out["not_an_object"] = b'["XpAward"]'
    out["truncated"] = b'{"Action":"CoinAward","Coins":'
    out["lower_case_kind"] = b'{"Action":"xpaward","XpAwarded":1,"XpTotal":1,"PlayerLevel":1}'
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in sorted(seeds().items()):
        with open(os.path.join(OUT, name + ".json"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
