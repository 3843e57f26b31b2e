// A normal player card shows the level and experience that the superstar
// row gave the primary user's player: the card waits for that row, and a
// player of another user is not the local card's. An arena card shows the
// rank and tokens of that player's arena record.
#include "game/front/player_card_data.h"

#include "game/rules/score/rivals_stats.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/persistent_records.h"
#include "tests/hudcomponents/card_shop.h"
#include "tests/scoring/telemetry_stats_fixture.h"

namespace {

class PlayerCardLevel : public TelemetryStatsTest {
protected:
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        profiles.localName.Assign("Local Hero");
        PlayerCardHooks::SetProfileSource(&profiles);
        cards = std::make_unique<CPlayerCardData>();
    }
    void TearDown() override {
        cards.reset();
        PlayerCardHooks::SetProfileSource(nullptr);
        TelemetryStatsTest::TearDown();
    }
    // The superstar row of user 1 answered with the level and total.
    void AnswerRow(u32 xp, u32 level) {
        stats->Begin(true);
        stats->ProcessResults(1);
        CLeaderboardRowBuffer row = SuperstarRow(xp, level, 40);
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
    }
    void LoadCard() {
        cards->RequestRecord(0, 0);
        cards->Update(0.016f);
        ASSERT_TRUE(shop.shop.Drain());
    }
    // An arena card loaded and filled once.
    void LoadArenaCard() {
        cards->RequestRecord(0, 1);
        cards->Update(0.016f);
        ASSERT_TRUE(shop.shop.Drain());
        cards->Update(0.016f);
    }
    // The player's arena record with its rows in: the season row (rank and
    // 3400 tokens) only when a season is current.
    CRivalsArenaStats* Arena(bool season, u8 rank) {
        auto* arena = new CRivalsArenaStats(player);
        stats->SetRivalsArena(arena);  // the container owns it
        arena->Begin();
        if (season) {
            CSeasonData current;
            current.m_iSeasonId = 321;
            Post("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED", &current);
            CLeaderboardRowD d;
            d.m_uRivalRank = rank;
            d.m_uTokenTotal = 3400;
            CLeaderboardRowBuffer db;
            d.Write(db);
            EXPECT_TRUE(boards.Answer(ILeaderboardAdapter::kRivalsSeason, 1, 0, &db));
        }
        CLeaderboardRowB b;
        CLeaderboardRowBuffer bb;
        b.Write(bb);
        EXPECT_TRUE(boards.Answer(ILeaderboardAdapter::kRivalsLifetime, 1, 0, &bb));
        return arena;
    }
    CardShop shop;
    CProfiles profiles;
    std::unique_ptr<CPlayerCardData> cards;
};

TEST_F(PlayerCardLevel, TheNormalCardWaitsForThePrimaryPlayersSuperstarRow) {
    LoadCard();
    cards->Update(0.016f);
    EXPECT_EQ(cards->GetRecordState(0), u32(CPlayerCardData::PROGRESS_FILLING)) << "no row yet";
    AnswerRow(5200, 7);
    cards->Update(0.016f);
    const CPlayerCardData::SRecord& r = cards->GetPlayerCardDataByType(0);
    EXPECT_EQ(cards->GetRecordState(0), u32(CPlayerCardData::PROGRESS_READY));
    EXPECT_EQ(r.m_uType, 0u);
    EXPECT_EQ(r.m_tValues.m_uLevel, 7u);
    EXPECT_EQ(r.m_tValues.m_uExtra, 5200u);
    EXPECT_STREQ(r.m_tValues.m_szName.c_str(), "Local Hero");
    ASSERT_FALSE(profiles.namesAsked.empty());
    EXPECT_EQ(profiles.namesAsked.back(), 1u) << "the primary user's name";
    EXPECT_STREQ(r.m_szCardName.c_str(), "Starter Card");
}

TEST_F(PlayerCardLevel, AnotherUsersPlayerIsNotTheLocalCards) {
    AnswerRow(5200, 7);
    ASSERT_TRUE(stats->GetSuperstarStats()->IsReady());
    services.SetPrimaryUser(2);
    LoadCard();
    cards->Update(0.016f);
    EXPECT_EQ(cards->GetRecordState(0), u32(CPlayerCardData::PROGRESS_FILLING));
    EXPECT_EQ(cards->GetPlayerCardDataByType(0).m_tValues.m_uLevel, 0u);
}

TEST_F(PlayerCardLevel, AnArenaCardShowsTheRankAndTokensOfThePrimaryPlayersArenaRecord) {
    struct SCase {
        const char* what;
        bool season;  // a current season, so the season row is asked for
        u8 rank;
        bool ready;   // the record has data at once
        i32 shown;
        u32 tokens;
    };
    const SCase cases[] = {
        {"both rows in", true, 9, true, 9, 3400},
        {"a record without a rank", true, 0, true, 20, 3400},
        {"no season: no rank record", false, 9, false, 20, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CRivalsArenaStats* arena = Arena(c.season, c.rank);
        cards = std::make_unique<CPlayerCardData>();
        LoadArenaCard();
        EXPECT_EQ(cards->GetRecordState(0),
                  u32(c.ready ? CPlayerCardData::PROGRESS_READY : CPlayerCardData::PROGRESS_FILLING));
        cards->Update(3.0f);
        const CPlayerCardData::SRecord& r = cards->GetPlayerCardDataByType(0);
        EXPECT_EQ(cards->GetRecordState(0), u32(CPlayerCardData::PROGRESS_READY));
        EXPECT_EQ(r.m_uType, 1u);
        EXPECT_EQ(r.m_tValues.m_iRank, c.shown);
        EXPECT_EQ(r.m_tValues.m_uExtra, c.tokens);
        EXPECT_STREQ(r.m_tValues.m_szName.c_str(), "Local Hero");
        arena->End();
    }
}

TEST_F(PlayerCardLevel, AnotherUsersArenaRecordIsNotTheLocalCards) {
    Arena(true, 9);
    services.SetPrimaryUser(2);
    LoadArenaCard();
    EXPECT_EQ(cards->GetRecordState(0), u32(CPlayerCardData::PROGRESS_FILLING));
    EXPECT_EQ(cards->GetPlayerCardDataByType(0).m_tValues.m_iRank, 20);
}

}  // namespace
