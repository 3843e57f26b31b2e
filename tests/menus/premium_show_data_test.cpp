// The premium shows running now over the game's inventory (the real shop
// inventory and its SQL connection) and the downloaded databases the test
// writes; the channel's leaderboards answer as the test tells them.
#include "ui/frontend/premium_show_data.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "tests/support/premium_show_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using DB = IChannelDatabaseFeature;

// The current channel's leaderboards as the channel layer gives them: each
// query waits until the test answers it.
class CChannelLeaderboards final : public IPremiumShowLeaderboards {
public:
    // One recorded query with its answer callback, so that a test decides when and with what it is
    // answered. A cancelled query is only marked, not removed, which leaves its id and flag
    // readable afterwards.
    struct SQuery {
        i32 id;
        std::vector<i32> boards;
        i32 requestNumber;
        i32 priority;
        Answer answer;
        bool cancelled = false;
    };
    bool IsAvailable() override { return available; }
    // Counts up before returning, so from 100 the first number drawn is 101. The commit test
    // expects exactly 101 and would notice a second number being drawn.
    i32 NextRequestNumber() override { return ++requestNumber; }
    // The ids are copied into the record, so it does not depend on the caller's array once the
    // call is over. The id stored and the id returned are the same value: nextId goes up only in
    // the return. Ids begin at 1 and cannot be confused with the -1 the tests read as no query.
    i32 Query(const i32* ids, u32 count, i32 number, i32 priority, const Answer& answer) override {
        queries.push_back({nextId, std::vector<i32>(ids, ids + count), number, priority, answer});
        return nextId++;
    }
    void Cancel(i32 id) override {
        for (SQuery& q : queries)
            if (q.id == id) q.cancelled = true;
    }
    // Points into the vector, so a later Query may move the element and leave the pointer
    // dangling. Take it again after running frames, or copy what is needed.
    SQuery* Last() { return queries.empty() ? nullptr : &queries.back(); }
    bool available = true;
    i32 requestNumber = 100;
    i32 nextId = 1;
    std::vector<SQuery> queries;
};

// Both flags are set, so the tier and the play-through count are both given. The leaderboard id
// follows the same 1000 + id rule as the rows Show writes: Entry(7, 2, 0) belongs to leaderboard
// 1007.
SPremiumShowLeaderboardEntry Entry(i32 show, i32 tier, i32 playThrough) {
    SPremiumShowLeaderboardEntry e;
    e.m_iShowId = show;
    e.m_iLeaderboardId = 1000 + show;
    e.m_bHasTier = true;
    e.m_iTier = tier;
    e.m_bHasPlayThrough = true;
    e.m_iPlayThroughCount = playThrough;
    return e;
}

class PremiumShowData : public CPremiumShowFixture {
protected:
    // The leaderboards are passed by address. They are a member of the fixture and outlive
    // TearDown, where the premium shows are taken down again.
    void SetUp() override {
        CPremiumShowFixture::SetUp();
        SetUpPremiumShows(&leaderboards);
        EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &PremiumShowData::OnError));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &PremiumShowData::OnError));
        TearDownPremiumShows();
        CPremiumShowFixture::TearDown();
    }
    // Flattens the error into one string, option key, description key, then the four numbers with
    // no separator between them. Source 7, code 0 and the values 3 and 2 read as 7032. A payload
    // of another type is recorded as text too, so it still counts as an event.
    void OnError(u32, u32 kind, u32, uptr value) {
        const auto* e = PayloadAs<CEventDataOnlineError>(kind, value);
        errors.push_back(e ? std::string(e->m_szOptionKey.c_str()) + "/" + e->m_szDescriptionKey.c_str() + "/" +
                                 std::to_string(e->m_iSource) + std::to_string(e->m_iCode) +
                                 std::to_string(e->m_iValueC) + std::to_string(e->m_iValueD)
                           : "no payload");
    }

    // A show valid from start for length, with its leaderboard 1000 + id.
    void Show(int id, i64 start, i64 length, int maxPlayThrough = -1, int topPrize = 0) {
        // The other ids derive from the show's: show 7 has leaderboard 1007 and skip item 507. A
        // maxPlayThrough of -1 stands for no maximum. The title goes into the SQL text unescaped,
        // so it must not contain a quote.
        databases.Sql(DB::PREMIUM,
                      "INSERT INTO PremiumShow (Id, Title, StartTimeStamp, ValidForDuration, LeaderboardId, "
                      "ShopSkipItemId, Skip1VantaCashPrice, Skip2VantaCashPrice, Skip3VantaCashPrice, ShopSkip1SkuId, "
                      "MaxPlayThroughCount, Tier1TopPrize, LargeImageRevision, EncryptionKey, EncryptionCounter) "
                      "VALUES (" + std::to_string(id) + ",'Show " + std::to_string(id) + "'," + std::to_string(start) +
                          "," + std::to_string(length) + "," + std::to_string(1000 + id) + "," +
                          std::to_string(500 + id) + ",10,20,30,'sku.skip1'," + std::to_string(maxPlayThrough) + "," +
                          std::to_string(topPrize) + ",7,x'00112233445566778899aabbccddeeff',"
                          "x'ffeeddccbbaa99887766554433221100');");
    }
    // The window reaches from kNow - 1000 to kNow + 9000, so the show is running at kNow.
    void Running(int id, int maxPlayThrough = -1, int topPrize = 0) {
        Show(id, kNow - 1000, 10000, maxPlayThrough, topPrize);
    }
    void Requirement(int id, int show, int track, int tier, int playThrough) {
        // The base class must be named: this five-argument method hides the base's seven-argument
        // one of the same name. Stars are fixed at 3 and difficulty at 2, which the requirement
        // test reads back.
        CPremiumShowFixture::Requirement(id, show, track, 3, 2, tier, playThrough);
    }

    // A full list load from a commit to the loaded state.
    bool Load() {
        // Nothing here answers a query, so this suits tests that made the leaderboards
        // unavailable. With leaderboards available, use LoadAnswering.
        manager->CommitPendingFlag();
        return Until([&] { return manager->IsLoaded() && manager->GetState() == CPremiumShowDataManager::kIdle; });
    }
    // Answers the combined query with these entries.
    void AnswerCombined(const std::vector<SPremiumShowLeaderboardEntry>& entries, bool success = true) {
        CChannelLeaderboards::SQuery* q = leaderboards.Last();
        // A fatal assertion returns from this function only. A caller that does not check for it,
        // such as LoadAnswering, carries on and waits for a load that got no answer.
        ASSERT_NE(q, nullptr);
        SPremiumShowLeaderboardAnswer answer;
        answer.m_bSuccess = success;
        answer.m_entries = entries;
        q->answer(answer);
    }
    // Needs a refresh to be asked for beforehand. A new manager has one already, while a second
    // load in the same test must post an inventory update first. Returns false if the combined
    // query never goes out or the load does not finish.
    bool LoadAnswering(const std::vector<SPremiumShowLeaderboardEntry>& entries) {
        manager->CommitPendingFlag();
        if (!Until([&] { return manager->AreLeaderboardsPending(); })) return false;
        AnswerCombined(entries);
        return Until([&] { return manager->IsLoaded() && manager->GetState() == CPremiumShowDataManager::kIdle; });
    }

    CChannelLeaderboards leaderboards;
    std::vector<std::string> errors;
};

TEST_F(PremiumShowData, TwelveRunningShowsAreLoadedAndAThirteenthIsIgnored) {
    leaderboards.available = false;
    // Track ids step by two so that no shows share one: show 1 gets 102 and 103, show 13 gets 126
    // and 127. Joined with their tracks, thirteen shows give 26 rows, so the limit of twelve has
    // to count shows and not rows.
    for (int id = 1; id <= 13; ++id) {
        Running(id);
        // Two tracks each: one row per track.
        ShowTrack(id, 0, 100 + 2 * id, "A", "X");
        ShowTrack(id, 0, 101 + 2 * id, "B", "Y");
    }
    Show(40, kNow + 10, 1000);     // not yet begun
    Show(41, kNow - 2000, 1000);   // over
    // Both shows get a track because the list joins the tracks. Without one they could be missing
    // for that reason, and the test would say nothing about their times.
    ShowTrack(40, 0, 400, "C", "Z");
    ShowTrack(41, 0, 401, "D", "Z");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    ASSERT_TRUE(Load());
    ASSERT_EQ(manager->GetShowCount(), 12u);
    for (u32 i = 0; i < 12; ++i) {
        const CPremiumShowData* record = manager->GetShow(i);
        EXPECT_EQ(record->GetLoadState(), u32(CPremiumShowData::kLoaded));
        EXPECT_EQ(record->GetLeaderboardId(), 1000 + record->GetShowId());
        // Compares pointers: looking up by id gives the very record the index gives, not a copy.
        EXPECT_EQ(manager->FindShow(record->GetShowId()), record);
    }
    EXPECT_EQ(manager->FindShow(40), nullptr);
    EXPECT_EQ(manager->FindShow(41), nullptr);
    u32 found = 0;
    // Counts the hits and leaves open which of the thirteen shows is dropped.
    for (int id = 1; id <= 13; ++id) found += manager->FindShow(id) ? 1 : 0;
    EXPECT_EQ(found, 12u);
}

TEST_F(PremiumShowData, ACommitStartsALoadOnlyWhenIdleWithARefreshAsked) {
    Running(1);
    ShowTrack(1, 0, 10, "Song", "Band");
    EXPECT_TRUE(manager->IsRefreshRequested());
    EXPECT_EQ(manager->FindShow(1), nullptr);  // no records yet
    manager->CommitPendingFlag();
    EXPECT_EQ(manager->GetState(), u32(CPremiumShowDataManager::kListRequested));
    EXPECT_FALSE(manager->IsRefreshRequested());
    // A database that is not ready delays the list.
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(manager->GetState(), u32(CPremiumShowDataManager::kListRequested));
    // The state alone does not show whether the query was started. An empty request proves that
    // the list is still waiting for the database.
    EXPECT_FALSE(manager->GetListRequest());
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    ASSERT_TRUE(Until([&] { return leaderboards.Last() != nullptr; }));
    // Copied by value, because Last points into a vector that grows with the next query.
    const CChannelLeaderboards::SQuery combined = *leaderboards.Last();
    EXPECT_EQ(combined.boards, std::vector<i32>{1001});
    // The combined query has priority 1, while the reload of a single show asks with 2.
    EXPECT_EQ(combined.priority, 1);
    EXPECT_EQ(combined.requestNumber, 101);
    AnswerCombined({});
    ASSERT_TRUE(Until([&] { return manager->IsLoaded(); }));
    EXPECT_EQ(manager->GetState(), u32(CPremiumShowDataManager::kIdle));
    // Without a new ask a commit does nothing.
    manager->CommitPendingFlag();
    EXPECT_EQ(manager->GetState(), u32(CPremiumShowDataManager::kIdle));
    // A changed inventory asks again.
    Post("EVENT_QBTV_INVENTORY_UPDATED", nullptr);
    EXPECT_TRUE(manager->IsRefreshRequested());
    manager->CommitPendingFlag();
    EXPECT_EQ(manager->GetState(), u32(CPremiumShowDataManager::kListRequested));
    // A commit while busy clears the ask without starting anything.
    Post("EVENT_QBTV_INVENTORY_UPDATED", nullptr);
    manager->CommitPendingFlag();
    EXPECT_FALSE(manager->IsRefreshRequested());
    EXPECT_EQ(manager->GetState(), u32(CPremiumShowDataManager::kListRequested));
}

TEST_F(PremiumShowData, DetailsArtistsAndTracksOfThePlayersTier) {
    Running(7, -1, 0);
    ShowTrack(7, 0, 1, "One", "Alpha");
    ShowTrack(7, 0, 2, "Two", "Beta");
    ShowTrack(7, 0, 3, "Three", "Gamma");
    ShowTrack(7, 0, 4, "Four", "Delta");
    ShowTrack(7, 0, 5, "Five", "");  // an empty artist is not listed
    ShowTrack(7, 0, 6, "Six", "Epsilon");
    ShowTrack(7, 2, 20, "Tier two", "Zeta");
    ShowTrack(7, 2, 21, "Hidden", "Zeta", 0);
    // Tier 2 now has nine playable tracks, 20 and 22 to 29, next to the hidden 21. At most six are
    // kept: 20, 22, 23, 24, 25 and 26, which makes T26 the last text.
    for (int t = 22; t < 30; ++t) ShowTrack(7, 2, t, "T" + std::to_string(t), "Eta");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    // Item 507 is show 7's skip item, so the owned quantity of 4 must turn up in the show's
    // details.
    ASSERT_NO_FATAL_FAILURE(OwnRows({{507, 4}}));
    ASSERT_TRUE(LoadAnswering({Entry(7, 2, 0)}));
    const CPremiumShowData* show = manager->FindShow(7);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->GetTier(), 2);
    // Five artists: the first three the query gives.
    ASSERT_EQ(show->GetArtistCount(), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_STRNE(show->GetArtist(i), "");
    // The tier's playable tracks, at most six.
    ASSERT_EQ(show->GetTrackCount(), 6u);
    EXPECT_STREQ(show->GetTrackText(0), "Tier two - Zeta");
    for (u32 i = 0; i < show->GetTrackCount(); ++i) EXPECT_STRNE(show->GetTrackText(i), "Hidden - Zeta");
    EXPECT_STREQ(show->GetTrackText(5), "T26 - Eta");
    const SPremiumShowDetails& d = show->GetDetails();
    EXPECT_STREQ(d.m_szTitle.c_str(), "Show 7");
    EXPECT_EQ(d.m_iSkipItemId, 507);
    EXPECT_EQ(d.m_iSkipItemQuantity, 4);
    EXPECT_EQ(d.m_aiSkipPrices[2], 30);
    EXPECT_STREQ(d.m_aszSkipProductIds[0].c_str(), "sku.skip1");
    EXPECT_EQ(d.m_iStartTime, kNow - 1000);
    EXPECT_EQ(d.m_iLength, 10000);
    EXPECT_EQ(d.m_iLeaderboardId, 1007);
    // A top prize of 0 leaves the record's all-ones.
    EXPECT_EQ(d.m_uTier1TopPrize, 0xFFFFFFFFu);
    // The key column begins with the bytes 00 11, so index 1 holds 0x11.
    EXPECT_EQ(d.m_auImageKey[1], 0x11);
    // Calling rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(std::string(d.m_szImageLocation.c_str()).rfind("img://", 0), 0u);
    EXPECT_NE(std::string(d.m_szImageLocation.c_str()).find("?keyname="), std::string::npos);
    EXPECT_EQ(show->GetImage().GetKind(), 7u);
    EXPECT_EQ(show->GetImage().GetIndex(), 7);
}

TEST_F(PremiumShowData, ATopPrizeOfARowIsKept) {
    Running(3, -1, 2500);
    ShowTrack(3, 0, 30, "S", "A");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    ASSERT_TRUE(LoadAnswering({}));
    ASSERT_NE(manager->FindShow(3), nullptr);
    EXPECT_EQ(manager->FindShow(3)->GetDetails().m_uTier1TopPrize, 2500u);
    // No entry for the show: tier 0, play-through 0.
    EXPECT_EQ(manager->FindShow(3)->GetTier(), 0);
    EXPECT_EQ(manager->FindShow(3)->GetPlayThroughCount(), 0);
}

TEST_F(PremiumShowData, EntryRequirementsBindThePlayThroughBelowTheShowsMaximum) {
    Running(5, 3);
    ShowTrack(5, 1, 50, "S", "A");
    // Play-through 3 gets a row as well, although the bound should never reach it. A lookup
    // without the bound would find requirement 73 and fail the checks, instead of merely finding
    // nothing. Tier 9 keeps these songs out of the player's tier 1 tracks.
    for (int pt = 0; pt <= 3; ++pt) {
        ShowTrack(5, 9, 60 + pt, "Req" + std::to_string(pt), "B");
        Requirement(70 + pt, 5, 60 + pt, 1, pt);
    }
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    // The show allows 3 play-throughs, so the bound is at most 2. A count of 1 stays 1, while 3
    // and 7 both become 2 and lead to requirement 72, track 62 and the title Req2.
    const struct {
        i32 playThrough;
        i32 bound;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {7, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("play-through " + std::to_string(c.playThrough));
        // Each pass needs its own ask, since the commit of the pass before used up the last one.
        Post("EVENT_QBTV_INVENTORY_UPDATED", nullptr);
        ASSERT_TRUE(LoadAnswering({Entry(5, 1, c.playThrough)}));
        const CPremiumShowData* show = manager->FindShow(5);
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->GetPlayThroughCount(), c.playThrough);
        EXPECT_EQ(show->RequirementPlayThrough(), c.bound);
        ASSERT_EQ(show->GetRequirementCount(), 1u);
        const SPremiumShowRequirement& r = show->GetRequirement(0);
        EXPECT_EQ(r.m_iId, 70 + c.bound);
        EXPECT_EQ(r.m_iTrackId, 60 + c.bound);
        EXPECT_EQ(r.m_iRequiredStars, 3);
        EXPECT_EQ(r.m_iRequiredDifficulty, 2);
        EXPECT_EQ(std::string(r.m_szTitle.c_str()), "Req" + std::to_string(c.bound));
    }
}

TEST_F(PremiumShowData, AReloadAsksTheShowsLeaderboardAndReportsAFailure) {
    Running(8, -1);
    ShowTrack(8, 0, 80, "S", "A");
    Requirement(81, 8, 80, 0, 0);
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    ASSERT_TRUE(LoadAnswering({}));
    ASSERT_EQ(manager->FindShow(8)->GetRequirementCount(), 1u);

    // A player without an entry is at tier 0 with play-through 0.
    manager->ReloadShow(8, true, true);
    CPremiumShowData* show = manager->FindShow(8);
    // The reload only marks the record. The query goes out in a later frame, which is why the test
    // waits for the next state.
    EXPECT_EQ(show->GetLoadState(), u32(CPremiumShowData::kWaitingForLeaderboard));
    ASSERT_TRUE(Until([&] { return show->GetLoadState() == CPremiumShowData::kLeaderboardRequested; }));
    CChannelLeaderboards::SQuery* q = leaderboards.Last();
    EXPECT_EQ(q->boards, std::vector<i32>{1008});
    EXPECT_EQ(q->priority, 2);
    // A success without entries is not a failure: the player is simply not on the board yet.
    SPremiumShowLeaderboardAnswer none;
    none.m_bSuccess = true;
    q->answer(none);
    ASSERT_TRUE(Until([&] { return show->GetLoadState() == CPremiumShowData::kLoaded; }));
    EXPECT_EQ(show->GetTier(), 0);
    EXPECT_EQ(show->GetPlayThroughCount(), 0);
    EXPECT_EQ(show->GetLeaderboardQueryId(), -1);
    // Reloaded, not doubled.
    EXPECT_EQ(show->GetRequirementCount(), 1u);

    // A reload while the query runs withdraws it.
    manager->ReloadShow(8, true, false);
    ASSERT_TRUE(Until([&] { return show->GetLoadState() == CPremiumShowData::kLeaderboardRequested; }));
    // The id is kept by value to tell the withdrawn query from the one that replaces it.
    const i32 withdrawn = leaderboards.Last()->id;
    manager->ReloadShow(8, true, false);
    // No frame runs between the reload and this check, so the query is withdrawn within ReloadShow
    // itself.
    EXPECT_TRUE(leaderboards.queries.back().cancelled);
    EXPECT_EQ(leaderboards.queries.back().id, withdrawn);

    // A failure reports the connection error and leaves the record waiting.
    ASSERT_TRUE(Until([&] { return leaderboards.Last()->id != withdrawn; }));
    // A default answer has no success set and counts as a failure.
    SPremiumShowLeaderboardAnswer failed;
    leaderboards.Last()->answer(failed);
    EventManager::Instance().Dispatch();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR/STR_DIALOGOPTION_LEADERBOARD_CONNECTION_TRYAGAIN/7032");
    // Gives a retry the time to happen. The record must stay as it is, with its query neither
    // answered nor repeated.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(show->GetLoadState(), u32(CPremiumShowData::kLeaderboardRequested));
    EXPECT_FALSE(show->IsLeaderboardAnswered());
}

TEST_F(PremiumShowData, AFailedCombinedQueryPutsEveryShowAtTierZeroAndReportsOnce) {
    Running(1);
    Running(2);
    ShowTrack(1, 0, 10, "S", "A");
    ShowTrack(2, 0, 11, "S", "A");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    manager->SetShowToReload(2);
    manager->CommitPendingFlag();
    ASSERT_TRUE(Until([&] { return manager->AreLeaderboardsPending(); }));
    // Show 2 was marked for a reload before the commit. Starting the full load clears the mark.
    EXPECT_EQ(manager->GetShowToReload(), -1);
    EXPECT_EQ(leaderboards.Last()->boards, (std::vector<i32>{1001, 1002}));
    // The details wait for the tier the answer brings.
    for (int i = 0; i < 20; ++i) Frame();
    // The record already stands at kLeaderboardAnswered while the combined answer is still out.
    // Its load must not go on from there until that answer brings the tier.
    EXPECT_EQ(manager->FindShow(1)->GetLoadState(), u32(CPremiumShowData::kLeaderboardAnswered));
    AnswerCombined({}, false);
    EventManager::Instance().Dispatch();
    // One failed query covers both shows and raises one error, not one per show.
    EXPECT_EQ(errors.size(), 1u);
    ASSERT_TRUE(Until([&] { return manager->IsLoaded(); }));
    EXPECT_EQ(manager->GetCombinedQueryId(), -1);
    for (i32 id : {1, 2}) {
        EXPECT_TRUE(manager->FindShow(id)->IsLeaderboardAnswered());
        EXPECT_EQ(manager->FindShow(id)->GetTier(), 0);
    }
}

TEST_F(PremiumShowData, AFailedListStaysListingUntilReset) {
    leaderboards.available = false;
    Running(1);
    // The list joins the show's tracks: without their table the query fails.
    databases.Sql(DB::PREMIUM, "DROP TABLE PremiumShowTrack;");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    manager->CommitPendingFlag();
    // Listing without a request means that the query was made and has ended, as opposed to not
    // having begun.
    ASSERT_TRUE(Until([&] { return manager->GetState() == CPremiumShowDataManager::kListing && !manager->GetListRequest(); }));
    // Leaves time for a retry that must not come. The state is left through Reset.
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(manager->GetState(), u32(CPremiumShowDataManager::kListing));
    EXPECT_FALSE(manager->IsListDone());
    EXPECT_EQ(manager->GetShowCount(), 0u);
    manager->Reset();
    EXPECT_EQ(manager->GetState(), u32(CPremiumShowDataManager::kIdle));
}

TEST_F(PremiumShowData, CancelStopsTheLoadWithoutCallingBack) {
    Running(1);
    ShowTrack(1, 0, 10, "S", "A");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    manager->CommitPendingFlag();
    ASSERT_TRUE(Until([&] { return manager->AreLeaderboardsPending(); }));
    const i32 combined = manager->GetCombinedQueryId();
    manager->Cancel();
    EXPECT_TRUE(leaderboards.Last()->cancelled);
    EXPECT_EQ(leaderboards.Last()->id, combined);
    EXPECT_FALSE(manager->AreLeaderboardsPending());
    // Its guard is gone: an inventory change no longer asks for a refresh.
    Post("EVENT_QBTV_INVENTORY_UPDATED", nullptr);
    EXPECT_FALSE(manager->IsRefreshRequested());
    // The manager is destroyed before settling, so whatever work is left has to finish without it.
    manager.reset();
    EXPECT_TRUE(Settle());
}

}  // namespace
