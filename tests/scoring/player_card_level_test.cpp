// A normal player card shows the level and experience that the superstar
// row gave the primary user's player: the card waits for that row, and a
// player of another user is not the local card's.
#include "game/front/player_card_data.h"

#include "game/rules/score/superstar_stats.h"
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
        ASSERT_TRUE(shop.shop.inventory.Drain());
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

}  // namespace
