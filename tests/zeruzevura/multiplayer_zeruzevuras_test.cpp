// The multiplayer zeruzevuras feature over the real selector: requests for
// the local player, their refusals, and the session leaving its joined
// state or the caller cancelling while one is pending.
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/session/session_notifications.h"
#include "tests/zeruzevura/chooser_fixture.h"

using namespace choosertest;

namespace {

class MultiplayerZeruzevurasTest : public ChooserWorld {
protected:
    void SetUp() override {
        ChooserWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(Online());
        ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    }
    void StateChange(u32 from, u32 to) {
        CEventDataSessionStateChange e;
        e.m_oldState = from;
        e.m_newState = to;
        Post(MultiplayerZeruzevuras::kSessionStateUpdate, &e);
    }
    CListLog log;
};

TEST_F(MultiplayerZeruzevurasTest, ALocalRequestHandsTheSelectorsListWithTheWallClockStampOnce) {
    Configure(kWindows + FakeNames(9));
    Rows({RatingRow(11, "Ann", 0.5f), RatingRow(kOnlineId, "Me", 0.5f), RatingRow(12, "Bob", 0.45f)});
    const u32 before = NowStamp();
    ASSERT_TRUE(feature->RequestZeruzevuras(log.Handler(), false, true));
    EXPECT_TRUE(feature->IsPending());
    EXPECT_FALSE(feature->RequestZeruzevuras(log.Handler(), false, true)) << "one request at a time";
    EXPECT_TRUE(log.lists.empty());
    ASSERT_NO_FATAL_FAILURE(AnswerLookUp());
    const u32 after = NowStamp();
    ASSERT_EQ(log.lists.size(), 1u);
    const ZeruzevuraIdList& list = log.lists[0].list;
    ASSERT_EQ(list.m_uCount, 9u) << "two players, seven fakes";
    EXPECT_EQ(list.m_aEntries[0].m_userId.m_uId, 11u);
    EXPECT_EQ(list.m_aEntries[1].m_userId.m_uId, 12u) << "never the local player";
    for (u32 i = 2; i < 9; ++i) EXPECT_EQ(list.m_aEntries[i].m_userId.m_uId, CCorventUserID::kInvalid) << i;
    EXPECT_GE(log.lists[0].stamp - before, 0u);
    EXPECT_LE(log.lists[0].stamp - before, after - before);
    EXPECT_FALSE(feature->IsPending());
    // The next request is taken again.
    ASSERT_TRUE(feature->RequestZeruzevuras(log.Handler(), false, true));
    ASSERT_NO_FATAL_FAILURE(AnswerLookUp());
    EXPECT_EQ(log.lists.size(), 2u);
}

TEST_F(MultiplayerZeruzevurasTest, RequestsAreRefusedUntilTheSelectorCanTakeThemOrWithoutAConnectedSession) {
    EXPECT_FALSE(feature->RequestZeruzevuras(log.Handler(), false, true)) << "the selector is not configured";
    EXPECT_FALSE(feature->RequestZeruzevurasForRatings(log.Handler(), false, false, nullptr, 0));
    Configure(kWindows + FakeNames(9));
    EXPECT_FALSE(feature->RequestZeruzevuras(log.Handler(), true, true)) << "no session to share with";
    const f32 ratings[] = {0.5f};
    EXPECT_FALSE(feature->RequestZeruzevurasForRatings(log.Handler(), true, false, ratings, 1));
    EXPECT_FALSE(feature->IsPending());
    // The selector busy with another caller's selection.
    struct COther {
        void On(const ZeruzevuraIdList&) { ++calls; }
        u32 calls = 0;
    } other;
    selector->Select(ZeruzevuraSelectionHandler(&other, &COther::On), true);
    ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kWaitingToSend);
    EXPECT_FALSE(feature->RequestZeruzevuras(log.Handler(), false, true));
    EXPECT_TRUE(log.lists.empty()) << "a refusal calls nobody";
}

TEST_F(MultiplayerZeruzevurasTest, RatingsGoToTheLookUpAndAreMatchedInTheirOwnWindows) {
    Configure(kWindows + FakeNames(9));
    Rows({RatingRow(21, "Near", 0.52f), RatingRow(22, "Far", 0.9f)});
    const f32 ratings[] = {0.5f, 0.25f, 0.75f};
    ASSERT_TRUE(feature->RequestZeruzevurasForRatings(log.Handler(), false, false, ratings, 3));
    selector->Update();
    ASSERT_NO_FATAL_FAILURE(SendLookUp());
    EXPECT_EQ(lobby.LastCall().bytes, ScoresRead({35000, 32500, 37500})) << "status 3 alone, one score per rating";
    ASSERT_NO_FATAL_FAILURE(ServeLookUp(true));
    selector->Update();
    ASSERT_EQ(log.lists.size(), 1u);
    const ZeruzevuraIdList& list = log.lists[0].list;
    ASSERT_EQ(list.m_uCount, 9u) << "one player in the first rating's window, fakes for the rest";
    EXPECT_EQ(list.m_aEntries[0].m_userId.m_uId, 21u);
    EXPECT_EQ(list.m_aEntries[1].m_userId.m_uId, CCorventUserID::kInvalid);
    EXPECT_FLOAT_EQ(list.m_aEntries[1].m_fSkill, 0.25f);
    EXPECT_FLOAT_EQ(list.m_aEntries[2].m_fSkill, 0.75f);
}

TEST_F(MultiplayerZeruzevurasTest, LeavingTheJoinedStateEndsAPendingRequestWithAnEmptyListAndStampZero) {
    Configure(kWindows + FakeNames(9));
    Rows({});
    ASSERT_TRUE(feature->RequestZeruzevuras(log.Handler(), false, true));
    selector->Update();
    ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kInFlight);
    StateChange(5, 12);
    EXPECT_TRUE(log.lists.empty()) << "entering the joined state changes nothing";
    EXPECT_TRUE(feature->IsPending());
    StateChange(12, 13);
    ASSERT_EQ(log.lists.size(), 1u);
    EXPECT_EQ(log.lists[0].list.m_uCount, 0u);
    EXPECT_EQ(log.lists[0].stamp, 0u);
    EXPECT_FALSE(feature->IsPending());
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kCancelled);
    // The look-up is cancelled at the service: the selector is free again
    // and nobody hears of it.
    ExpectLookUpDropped();
    selector->Update();
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    EXPECT_EQ(log.lists.size(), 1u);
    StateChange(12, 2);
    EXPECT_EQ(log.lists.size(), 1u) << "nothing pending: nobody is called";
}

TEST_F(MultiplayerZeruzevurasTest, ACancelledRequestIsNeverAnswered) {
    Configure(kWindows + FakeNames(9));
    Rows({});
    ASSERT_TRUE(feature->RequestZeruzevuras(log.Handler(), false, true));
    selector->Update();
    feature->CancelRequest();
    EXPECT_FALSE(feature->IsPending());
    ExpectLookUpDropped();
    selector->Update();
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    EXPECT_TRUE(log.lists.empty());
    // Cancelling with nothing pending leaves an idle selector idle.
    feature->CancelRequest();
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    ASSERT_TRUE(feature->RequestZeruzevuras(log.Handler(), false, true));
    ASSERT_NO_FATAL_FAILURE(AnswerLookUp());
    EXPECT_EQ(log.lists.size(), 1u);
}

TEST_F(MultiplayerZeruzevurasTest, ASnapshotWithoutASessionHostIsIgnored) {
    Configure(kWindows + FakeNames(9));
    COptionsEvent snapshot;
    snapshot.m_userId = CCorventUserID(77);
    snapshot.m_bZeruzevuraIds = 1;
    snapshot.m_zeruzevuraIds.m_uCount = 1;
    snapshot.m_uTimeStamp = 99;
    Post(MultiplayerZeruzevuras::kOptionsUpdated, &snapshot);
    EXPECT_FALSE(feature->HasReceivedList());
}

}  // namespace
