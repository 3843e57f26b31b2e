// The channel leaderboards kept from play: the song's row read at its
// begin, a better score written at its end with every column the row
// sends, and the pro leaderboards' XP rows. Real adapters over the real
// leaderboard service (online against the tests' lobby server), the real
// players and their statistics.
#include "game/config/game_config.h"
#include "game/config/hud_settings_config.h"
#include "game/config/track_listing.h"
#include "game/component/gameponent_set.h"
#include "game/rules/leaderboard_gameponents.h"
#include "game/rules/score/setlist_stats.h"
#include "game/services/game_data.h"
#include "game/session/game_type_host.h"
#include "game/rules/inventory.h"
#include "game/rules/score/stats_payloads.h"
#include "shop/guitar_modifier_settings.h"
#include "tests/scoring/scoring_fixture.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/leaderboard_lobby.h"


#include <limits>
#include <string>
#include <vector>

namespace {

using lbtest::Wire;
constexpr u32 kUser = 1;  // the fixture's guitar player
constexpr i32 kBoard = 40;
constexpr u64 kAccount = lbtest::CLeaderboardLobby::kAccount;
constexpr u8 kWriteTask = 1;
constexpr u8 kUsersTask = 3;

// A channel row's own columns: the score, then six 32-bit values.
lbtest::Bytes ChannelColumns(i64 score, i32 difficulty, i32 status, i32 modifiers, i32 stars) {
    return Wire().i64(score).append(lbtest::I32(difficulty)).append(lbtest::I32(status))
        .append(lbtest::I32(modifiers)).append(lbtest::I32(0)).append(lbtest::I32(0)).append(lbtest::I32(stars))
        .bytes;
}
// A quickplay row's own columns: score, menu difficulty, stars.
lbtest::Bytes QuickColumns(i64 score, i32 difficulty, i32 stars) {
    return Wire().i64(score).append(lbtest::I32(difficulty)).append(lbtest::I32(stars)).bytes;
}
// A pro row's own columns: the XP total, the level, the percentage, ten zeros.
lbtest::Bytes ProColumns(u64 xp, u32 level, u32 percent) {
    Wire w;
    w.u64(xp).u32(level);
    // All ones is the byte buffer's no-value marker: the bare tag.
    if (percent == 0xFFFFFFFFu)
        w.raw({20});
    else
        w.u32(percent);
    for (u32 i = 2; i < 12; ++i) w.u32(0);
    return w.bytes;
}
Wire AsWire(const lbtest::Bytes& b) {
    Wire w;
    w.bytes = b;
    return w;
}

class LeaderboardGameponents : public ScoringTest {
protected:
    void SetUp() override {
        ScoringTest::SetUp();
        services.SetPrimaryUser(kUser);
        ASSERT_NO_FATAL_FAILURE(lobby.Start(nullptr, kUser));
    }
    void TearDown() override {
        GuitarModifierSettings::Install(false);
        LeaderboardGameponentHooks::SetGuitarModifierQuery(nullptr);
        InventoryCache::SetInventory(nullptr);
        ScoringTest::TearDown();
    }
    void Frame() {
        lobby.Frame();
        EventManager::Instance().Dispatch();
    }
    void Begin(i32 leaderboardId, bool playable = true) {
        track.m_iLeaderboardId = leaderboardId;
        CEventDataSongBegin e;
        e.m_bStageSong = playable;
        e.m_pScheduledTrack = &track;
        Post("EVENT_SONG_BEGIN", &e);
        EventManager::Instance().Dispatch();
    }
    // Runs the begin read to its answer: the user's row with this score,
    // no row at all (-1), or a failed read (-2).
    void AnswerBest(i64 best) {
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.LastCall().bytes, lbtest::Request(kUsersTask, Wire().u32(kBoard).u64(kAccount)))
            << "the local user's row";
        if (best == -2) {
            lobby.Complete(false, 5);
        } else {
            lobby.SetAnswerRows(best == -1 ? 0 : 1, 1);
            lobby.SetAnswerColumns(AsWire(ChannelColumns(best, 2, 0, 4, 1)));
            lobby.Complete(true);
        }
        Frame();
    }
    void End(i32 score, u32 stars) {
        state->Record().SetScore(score);
        state->Record().SetStars(stars);
        CEventDataSongEnd e;
        e.m_bStageSong = true;
        Post("EVENT_SONG_END", &e);
        EventManager::Instance().Dispatch();
    }

    // A song with no row yet, ended with 10 points and one star: the
    // columns of the row it writes, empty when it writes none.
    std::vector<u8> WrittenRow() {
        CGameponentQBTVLeaderboard component(&adapter);
        component.Initialise(nullptr);
        Begin(kBoard);
        AnswerBest(-1);
        End(10, 1);
        Frame();
        std::vector<u8> sent;
        if (lobby.LastCall().task == kWriteTask) {
            sent = lobby.LastCall().columns;
            lobby.Complete(true);
            Frame();
        }
        component.Shutdown();
        return sent;
    }
    // The columns such a row has with this modifier total.
    static std::vector<u8> RowOfTen(u32 modifierTotal) { return ChannelColumns(10, 4, 0, i32(modifierTotal), 1); }

    lbtest::CLeaderboardLobby lobby;
    CQBTVLeaderboardAdapter adapter{i32(kUser), 0};
    SScheduledTrack track;
};

TEST_F(LeaderboardGameponents, ABetterScoreIsWrittenWithEveryColumnAndPublished) {
    CGameponentQBTVLeaderboard component(&adapter);
    component.Initialise(nullptr);
    Begin(kBoard);
    EXPECT_NE(component.GetPendingRead(), CQBTVLeaderboardAdapter::kInvalidId);
    AnswerBest(1000);
    EXPECT_TRUE(component.IsBestKnown());
    EXPECT_EQ(component.GetBestScore(), 1000u) << "the row's score column";

    const u32 calls = lobby.CallCount();
    End(1500, 3);
    Frame();
    ASSERT_EQ(lobby.CallCount(), calls + 1);
    // The row's base, then its columns: score, menu difficulty, superstar
    // status (none yet), the modifier total's default, the two spare
    // values, the stars.
    EXPECT_EQ(lobby.LastCall().bytes,
              lbtest::Request(kWriteTask, lbtest::RowWritten(kBoard, kAccount, 0, 1500)
                                              .append(AsWire(ChannelColumns(1500, 4, 0, 4, 3)))));
    EXPECT_EQ(component.GetOutput().m_uPreviousBest, 1000u);
    EXPECT_EQ(component.GetOutput().m_uNewScore, 1500u);
    EXPECT_EQ(component.GetOutput().m_bNewBest, 1);
    EXPECT_STREQ(component.GetOutput().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_QBTV_LEADERBOARD");

    Begin(kBoard);
    EXPECT_EQ(component.GetOutput().m_bNewBest, 0) << "a new song publishes zeros";
    EXPECT_FALSE(component.IsBestKnown());
    component.Shutdown();
}

TEST_F(LeaderboardGameponents, OnlyAKnownBestThatTheScoreBeatsIsWritten) {
    const struct {
        const char* what;
        i64 best;  // -1: no row, -2: the read failed
        i32 score;
        bool written;
    } cases[] = {
        {"an equal score", 1000, 1000, false},
        {"a lower score", 1000, 999, false},
        {"a player without a row", -1, 1, true},
        {"a failed read", -2, 5000, false},
        {"a best past 32 bits", i64(1) << 32, 0x7FFFFFFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGameponentQBTVLeaderboard component(&adapter);
        component.Initialise(nullptr);
        Begin(kBoard);
        AnswerBest(c.best);
        const u32 calls = lobby.CallCount();
        End(c.score, 1);
        Frame();
        EXPECT_EQ(lobby.CallCount() - calls, c.written ? 1u : 0u);
        EXPECT_EQ(component.GetOutput().m_bNewBest, c.written ? 1 : 0);
        if (lobby.HasPending()) lobby.Complete(true);
        Frame();
        component.Shutdown();
    }
}

TEST_F(LeaderboardGameponents, ASongWithoutALeaderboardOrAnAdapterReadsAndWritesNothing) {
    CGameponentQBTVLeaderboard component(&adapter);
    component.Initialise(nullptr);
    Begin(-1);
    Frame();
    EXPECT_EQ(lobby.CallCount(), 0u);
    EXPECT_EQ(component.GetPendingRead(), CQBTVLeaderboardAdapter::kInvalidId);
    End(100, 1);
    Frame();
    EXPECT_EQ(lobby.CallCount(), 0u);
    EXPECT_EQ(component.GetOutput().m_bNewBest, 0);
    component.Shutdown();

    CGameponentQBTVLeaderboard fromData;  // made by name: no adapter
    fromData.Initialise(nullptr);
    Begin(kBoard);
    End(100, 1);
    Frame();
    EXPECT_EQ(lobby.CallCount(), 0u);
    fromData.Shutdown();

    // A video is no playable song.
    CGameponentQBTVLeaderboard video(&adapter);
    video.Initialise(nullptr);
    Begin(kBoard, false);
    Frame();
    EXPECT_EQ(lobby.CallCount(), 0u);
    video.Shutdown();
}

TEST_F(LeaderboardGameponents, TheSongEndAndTheDestructorCancelThePendingRead) {
    {
        CGameponentQBTVLeaderboard component(&adapter);
        component.Initialise(nullptr);
        Begin(kBoard);
        EXPECT_EQ(adapter.QueuedQueries(), 1u);
        End(100, 1);
        EXPECT_EQ(adapter.QueuedQueries(), 0u) << "the song ended before its row came";
        EXPECT_EQ(lobby.Checker().Count(), 0u);
        Begin(kBoard);
        EXPECT_EQ(adapter.QueuedQueries(), 1u);
        Begin(kBoard);
        EXPECT_EQ(adapter.QueuedQueries(), 1u) << "a new begin replaces the read";
        // A song that reads nothing still drops the read of the one before:
        // answered late, it would name that song's best as this one's.
        Begin(-1);
        EXPECT_EQ(adapter.QueuedQueries(), 0u) << "a song without a leaderboard";
        Begin(kBoard);
        Begin(kBoard, false);
        EXPECT_EQ(adapter.QueuedQueries(), 0u) << "a video";
        EXPECT_FALSE(component.IsBestKnown());
    }
    EXPECT_EQ(adapter.QueuedQueries(), 0u) << "gone with the component";
    Frame();
    EXPECT_EQ(lobby.CallCount(), 0u);
}

TEST_F(LeaderboardGameponents, TheModifierTotalIsTheInventorysSumOnceItIsReady) {
    // Published from the start; ready once the shop databases are attached.
    // The inventory installs its settings as it starts: the query given
    // here comes after them.
    // The lobby's features go into the inventory's registry.
    lobby.Stop();
    CInventoryWorld world;
    ASSERT_NO_FATAL_FAILURE(world.Start());
    ASSERT_NO_FATAL_FAILURE(lobby.Start(&world.registry, kUser));
    LeaderboardGameponentHooks::SetGuitarModifierQuery([](u32(&v)[4]) {
        v[0] = 1, v[1] = 2, v[2] = 3, v[3] = 0;
        return true;
    });
    const struct {
        bool open;
        u32 total;
    } cases[] = {{false, 4}, {true, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        if (c.open) {
            ASSERT_NO_FATAL_FAILURE(world.AttachNow());
        }
        EXPECT_EQ(world.inventory->IsReady(), c.open);
        EXPECT_EQ(WrittenRow(), RowOfTen(c.total));
    }
    lobby.Stop();
}

// The inventory's settings as the shop installs them: they follow each
// announcement while installed, and the written row sums them; once
// uninstalled the row keeps its default again.
TEST_F(LeaderboardGameponents, TheInstalledSettingsFollowTheAnnouncementsAndTheRowSumsThem) {
    u32 values[4] = {7, 7, 7, 7};
    EXPECT_FALSE(GuitarModifierSettings::GetGuitarModifierSettings(values)) << "not installed";
    EXPECT_EQ(values[0], 7u) << "nothing written";
    ASSERT_TRUE(GuitarModifierSettings::Install(true));
    lobby.Stop();
    CInventoryWorld world;
    ASSERT_NO_FATAL_FAILURE(world.Start());
    ASSERT_NO_FATAL_FAILURE(lobby.Start(&world.registry, kUser));
    ASSERT_NO_FATAL_FAILURE(world.AttachNow());

    CEventDataGuitarModifierChanged changed;
    changed.m_iPlayerIndex = 0;
    CEventDataPlayer other;  // another class under the same name
    const struct {
        const char* what;
        IObject* payload;
        u32 levels[4];
        std::vector<u32> settings;
    } steps[] = {
        {"nothing announced yet", nullptr, {}, {0, 0, 0, 0}},
        {"the owned levels", &changed, {2, 1, 3, 0}, {2, 1, 3, 0}},
        {"another payload class", &other, {}, {2, 1, 3, 0}},
        {"a change of two", &changed, {2, 5, 3, 1}, {2, 5, 3, 1}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.payload) {
            for (u32 k = 0; k < 4; ++k) changed.m_auModifiers[k] = step.levels[k];
            Post("EVENT_GUITAR_MODIFIER_CHANGED", step.payload);
            EventManager::Instance().Dispatch();
        }
        ASSERT_TRUE(GuitarModifierSettings::GetGuitarModifierSettings(values));
        EXPECT_EQ(std::vector<u32>(values, values + 4), step.settings);
    }

    const struct {
        bool installed;
        u32 total;
    } rows[] = {{true, 2 + 5 + 3 + 1}, {false, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.installed);
        if (!r.installed) GuitarModifierSettings::Install(false);
        EXPECT_EQ(WrittenRow(), RowOfTen(r.total));
    }
    EXPECT_FALSE(GuitarModifierSettings::GetGuitarModifierSettings(values));
    ASSERT_TRUE(GuitarModifierSettings::Install(true));
    ASSERT_TRUE(GuitarModifierSettings::GetGuitarModifierSettings(values));
    EXPECT_EQ(std::vector<u32>(values, values + 4), (std::vector<u32>{0, 0, 0, 0})) << "installed again: empty";
    lobby.Stop();
}

TEST_F(LeaderboardGameponents, EachXpUpdateWritesTheXpRowToEveryProLeaderboardInOrder) {
    CQBTVProLeaderboardAdapter writer(i32(kUser), 0);
    CGameponentQBTVProLeaderboards component(&writer);
    component.Initialise(nullptr);
    CRewardsProcessEventData_XP xp;
    xp.XPTotal = 123456;
    xp.Level = 7;
    xp.HavePercentAfterEvent = true;
    xp.PercentAfterEvent = 0.755f;
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(writer.QueuedWrites(), 0u) << "no leaderboards listed: nothing";

    component.LeaderboardIds() = {301, 302};
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
    xp.HavePercentAfterEvent = false;
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(writer.QueuedWrites(), 4u);
    const lbtest::Bytes row = ProColumns(123456, 7, 75);
    const lbtest::Bytes noPercent = ProColumns(123456, 7, 0);
    const struct {
        u32 leaderboard;
        const std::vector<u8>& columns;
    } expected[] = {{301, row}, {302, row}, {301, noPercent}, {302, noPercent}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.leaderboard);
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.LastCall().bytes,
                  lbtest::Request(kWriteTask, lbtest::RowWritten(e.leaderboard, kAccount, 0, 123456).append(AsWire(e.columns))))
            << "the XP total, the level, the percentage, ten zeros";
        lobby.Complete(true);
        Frame();
    }

    services.SetPrimaryUser(CPlayerServices::kNoUser);
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
    CEventDataSongEnd other;  // another payload class is not an XP update
    services.SetPrimaryUser(kUser);
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &other);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(writer.QueuedWrites(), 0u);
    component.Shutdown();
}

// The percentage column is the notification's fraction times 100, truncated;
// a fraction no unsigned word holds is pinned to the nearer end instead of
// wrapping.
TEST_F(LeaderboardGameponents, TheProRowsPercentageIsTheTruncatedFractionPinnedToAWord) {
    const struct {
        const char* what;
        f32 fraction;
        u32 percent;
    } cases[] = {
        {"three quarters and a half", 0.755f, 75},
        {"none", 0.0f, 0},
        {"all", 1.0f, 100},
        {"below zero", -0.5f, 0},
        {"not a number", std::numeric_limits<f32>::quiet_NaN(), 0},
        // The largest that the notification parser makes ("PercentAfter"
        // 4294967295, divided by 100) rounds up past the word.
        {"the parser's largest", f32(4294967295.0 / 100.0), 0xFFFFFFFFu},
        {"infinite", std::numeric_limits<f32>::infinity(), 0xFFFFFFFFu},
    };
    CQBTVProLeaderboardAdapter writer(i32(kUser), 0);
    CGameponentQBTVProLeaderboards component(&writer);
    component.Initialise(nullptr);
    component.LeaderboardIds() = {301};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRewardsProcessEventData_XP xp;
        xp.XPTotal = 10;
        xp.Level = 2;
        xp.HavePercentAfterEvent = true;
        xp.PercentAfterEvent = c.fraction;
        Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
        EventManager::Instance().Dispatch();
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.LastCall().columns, ProColumns(10, 2, c.percent));
        lobby.Complete(true);
        Frame();
    }
    component.Shutdown();
}

// What the component publishes reaches a linked consumer's copy of the
// data: zeros at a song's begin, the new best at its end.
TEST_F(LeaderboardGameponents, ALinkedConsumerSeesWhatTheComponentPublishes) {
    CGameponentQBTVLeaderboard component(&adapter);
    component.Initialise(nullptr);
    CGameponentQBTVLeaderboardData seen;
    seen.m_uPreviousBest = 7, seen.m_uNewScore = 7, seen.m_bNewBest = 1;
    CEventListenerGroup group;
    ASSERT_EQ(Gameponent::LinkData(CGameponentQBTVLeaderboardData::kPublishName, &seen, group), 0u);
    group.SubscribeAll();

    Begin(kBoard);
    EXPECT_EQ(component.PublishOutputData(), 0u);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(seen.m_uPreviousBest, 0u);
    EXPECT_EQ(seen.m_uNewScore, 0u);
    EXPECT_EQ(seen.m_bNewBest, 0);

    AnswerBest(1000);
    End(1500, 3);
    EXPECT_EQ(component.PublishOutputData(), 0u);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(seen.m_uPreviousBest, 1000u);
    EXPECT_EQ(seen.m_uNewScore, 1500u);
    EXPECT_EQ(seen.m_bNewBest, 1);

    // Another class published under the name changes nothing.
    CGameponent_Data other;
    other.SetPublishName(CGameponentQBTVLeaderboardData::kPublishName);
    other.PostPublished(EventManager::Instance());
    EventManager::Instance().Dispatch();
    EXPECT_EQ(seen.m_uNewScore, 1500u);
    group.UnsubscribeAll();
    Frame();
    if (lobby.HasPending()) lobby.Complete(true);
    Frame();
    component.Shutdown();
}


// The concert's online flag, as the game type host answers it.
class COnlineHost : public IGameTypeHost {
public:
    bool IsOnline() override { return online; }
    bool online = true;
};

constexpr i32 kQuickplayStart = 500;
constexpr i32 kTrackBoard = kQuickplayStart + 7;
constexpr i32 kEncoreBoard = kQuickplayStart + 8;

class QuickplayLeaderboard : public LeaderboardGameponents {
protected:
    void SetUp() override {
        LeaderboardGameponents::SetUp();
        IGameTypeHost::Install(&host);
        CTrackListing* listing = TrackListing::Create();
        ASSERT_TRUE(listing->AddListedTrack("warmup"));
        listing->FindTrack("warmup")->quickplayLeaderboardIndex = 7;
        ASSERT_TRUE(listing->AddListedTrack("encore"));
        listing->FindTrack("encore")->quickplayLeaderboardIndex = 8;
        LeaderboardConfig::Create()->StartQuickplayLeaderboardId = kQuickplayStart;
    }
    void TearDown() override {
        IGameTypeHost::Install(nullptr);
        LeaderboardConfig::Destroy();
        TrackListing::Destroy();
        LeaderboardGameponents::TearDown();
    }
    void Start(CGameponentQuickplayLeaderboard& q) {
        q.Initialise(nullptr);
        q.TrackInput().m_szTrackName = "warmup";
    }
    // The next song of the set list begins on this track.
    void BeginSong(CGameponentQuickplayLeaderboard& q, const char* trackName) {
        q.TrackInput().m_szTrackName = trackName;
        CEventDataSongBegin e;
        Post("EVENT_SONG_BEGIN", &e);
        EventManager::Instance().Dispatch();
    }
    // Ends the read in flight with the user's row of this score.
    void AnswerRow(i64 best) {
        lobby.SetAnswerRows(1, 1);
        lobby.SetAnswerColumns(AsWire(QuickColumns(best, 3, 4)));
        lobby.Complete(true);
    }
    // A song begins and the component reads its best: the row's columns
    // (score, menu difficulty, stars), no row (-1) or a failed read (-2).
    void ReadBest(CGameponentQuickplayLeaderboard& q, i64 best, const char* trackName = "warmup",
                  i32 board = kTrackBoard) {
        BeginSong(q, trackName);
        q.Update(0.016f);
        ASSERT_EQ(q.GetState(), u32(CGameponentQuickplayLeaderboard::kReadingBest));
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.LastCall().task, kUsersTask);
        EXPECT_EQ(lobby.LastCall().leaderboardId, u32(board));
        if (best == -2) {
            lobby.Complete(false, 5);
        } else if (best == -1) {
            lobby.SetAnswerRows(0, 1);
            lobby.Complete(true);
        } else {
            AnswerRow(best);
        }
        Frame();
        q.Update(0.016f);
    }
    void EndSong(i32 score, u32 stars, bool toItsEnd) {
        state->Record().SetScore(score);
        state->Record().SetStars(stars);
        CEventDataSongEnd e;
        e.m_bStageSong = true;
        e.m_bTimeout = toItsEnd;
        Post("EVENT_SONG_END", &e);
        EventManager::Instance().Dispatch();
    }
    COnlineHost host;
};

TEST_F(QuickplayLeaderboard, ABestBeatenAtTheSongsEndIsWrittenAndTheComponentReturnsToIdle) {
    CGameponentQuickplayLeaderboard q;
    EXPECT_EQ(q.GetScoreMode(), 2u) << "made by name: the performance record";
    Start(q);
    ReadBest(q, 1000);
    EXPECT_EQ(q.GetState(), u32(CGameponentQuickplayLeaderboard::kPlaying));
    EXPECT_EQ(q.GetBestScore(), 1000);
    EXPECT_EQ(q.GetBestMenuDifficulty(), 3);
    EXPECT_EQ(q.GetBestStars(), 4u);

    EndSong(1500, 5, true);
    q.Update(0.016f);
    EXPECT_EQ(q.GetState(), u32(CGameponentQuickplayLeaderboard::kWriting));
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.LastCall().task, kWriteTask);
    EXPECT_EQ(lobby.LastCall().leaderboardId, u32(kTrackBoard));
    EXPECT_EQ(lobby.LastCall().score, i64(1500u));
    EXPECT_EQ(lobby.LastCall().columns, QuickColumns(1500, 4, 5)) << "score, menu difficulty, stars";
    EXPECT_EQ(q.GetBestScore(), 1500);
    EXPECT_EQ(q.GetBestMenuDifficulty(), 4);
    q.Update(0.016f);
    EXPECT_EQ(q.GetState(), u32(CGameponentQuickplayLeaderboard::kWriting)) << "until the write ends";
    lobby.Complete(true);
    Frame();
    q.Update(0.016f);
    EXPECT_EQ(q.GetState(), u32(CGameponentQuickplayLeaderboard::kIdle));
    q.Shutdown();
}

TEST_F(QuickplayLeaderboard, EachWayASongEndsLeavesTheStateThePartOfThePlayItReached) {
    using Q = CGameponentQuickplayLeaderboard;
    const struct {
        const char* what;
        i64 best;
        i32 score;
        bool toItsEnd;
        bool writeFails;
        bool written;
        u32 stateAfter;
        i64 bestAfter;
    } cases[] = {
        {"an equal score", 1000, 1000, true, false, false, Q::kIdle, 1000},
        {"not played to its end", 1000, 5000, false, false, false, Q::kPlaying, 1000},
        {"no row yet", -1, 1, true, false, true, Q::kIdle, 1},
        {"a failed write keeps the new best", 1000, 2000, true, true, true, Q::kIdle, 2000},
        {"a failed read", -2, 5000, true, false, false, Q::kIdle, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Q q;
        Start(q);
        ReadBest(q, c.best);
        const u32 calls = lobby.CallCount();
        EndSong(c.score, 1, c.toItsEnd);
        q.Update(0.016f);
        Frame();
        EXPECT_EQ(lobby.CallCount() - calls, c.written ? 1u : 0u);
        if (lobby.HasPending()) lobby.Complete(!c.writeFails, 4);
        Frame();
        q.Update(0.016f);
        q.Update(0.016f);
        EXPECT_EQ(q.GetState(), c.stateAfter);
        EXPECT_EQ(q.GetBestScore(), c.bestAfter);
        q.Shutdown();
    }
}

// The next song begins while the last one's best is still being read: the
// answer, however late, is that song's and never the new one's.
TEST_F(QuickplayLeaderboard, ABestReadAnsweredAfterTheNextSongBeganIsNotThatSongsBest) {
    using Q = CGameponentQuickplayLeaderboard;
    const struct {
        const char* what;
        bool online;
        const char* track;
        u32 stateAfter;  // once the late answer came and a frame stepped
    } cases[] = {
        {"online on another track", true, "encore", Q::kReadingBest},
        {"offline", false, "encore", Q::kIdle},
        {"on a track without a leaderboard", true, "nosuch", Q::kIdle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.online = true;
        Q q;
        Start(q);
        BeginSong(q, "warmup");
        q.Update(0.016f);
        Frame();
        ASSERT_TRUE(lobby.HasPending()) << "the first song's read is in flight";
        ASSERT_EQ(lobby.LastCall().leaderboardId, u32(kTrackBoard));

        host.online = c.online;
        BeginSong(q, c.track);
        if (lobby.HasPending()) AnswerRow(9000);
        Frame();
        q.Update(0.016f);
        Frame();
        EXPECT_EQ(q.GetState(), c.stateAfter);
        EXPECT_NE(q.GetBestScore(), 9000) << "the first song's best";

        if (c.stateAfter == Q::kReadingBest) {
            // The new song reads its own track's best and is measured by it.
            ASSERT_TRUE(lobby.HasPending());
            EXPECT_EQ(lobby.LastCall().leaderboardId, u32(kEncoreBoard));
            AnswerRow(100);
            Frame();
            q.Update(0.016f);
            EXPECT_EQ(q.GetState(), u32(Q::kPlaying));
            EXPECT_EQ(q.GetBestScore(), 100);
            EndSong(500, 2, true);
            q.Update(0.016f);
            Frame();
            ASSERT_TRUE(lobby.HasPending());
            EXPECT_EQ(lobby.LastCall().task, kWriteTask);
            EXPECT_EQ(lobby.LastCall().leaderboardId, u32(kEncoreBoard));
            EXPECT_EQ(lobby.LastCall().score, i64(500u));
            lobby.Complete(true);
            Frame();
        } else {
            // Nothing read: the song's end writes nothing.
            const u32 calls = lobby.CallCount();
            EndSong(99999, 5, true);
            q.Update(0.016f);
            Frame();
            EXPECT_EQ(lobby.CallCount(), calls);
        }
        q.Shutdown();
    }
}

// A song left unfinished stays in its playing state only until the next
// begins: the next song is measured by its own best, or by none offline.
TEST_F(QuickplayLeaderboard, ASongLeftUnfinishedDoesNotMeasureTheNextSongByItsBest) {
    using Q = CGameponentQuickplayLeaderboard;
    const struct {
        const char* what;
        bool online;
        i64 nextBest;  // the next track's row, when it is read
        i32 score;
        bool written;
    } cases[] = {
        {"online, below the next track's own best", true, 2000, 1500, false},
        {"online, above the next track's own best", true, 2000, 2500, true},
        {"offline: nothing is written", false, 0, 1500, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.online = true;
        Q q;
        Start(q);
        ReadBest(q, 1000);
        EndSong(5000, 3, false);
        q.Update(0.016f);
        ASSERT_EQ(q.GetState(), u32(Q::kPlaying)) << "left unfinished, its best read";

        host.online = c.online;
        if (c.online) {
            ReadBest(q, c.nextBest, "encore", kEncoreBoard);
            EXPECT_EQ(q.GetState(), u32(Q::kPlaying));
            EXPECT_EQ(q.GetBestScore(), c.nextBest);
        } else {
            BeginSong(q, "encore");
            q.Update(0.016f);
            Frame();
            EXPECT_EQ(q.GetState(), u32(Q::kIdle));
        }
        const u32 calls = lobby.CallCount();
        EndSong(c.score, 2, true);
        q.Update(0.016f);
        Frame();
        EXPECT_EQ(lobby.CallCount() - calls, c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_EQ(lobby.LastCall().leaderboardId, u32(kEncoreBoard));
            EXPECT_EQ(lobby.LastCall().score, i64(u64(c.score)));
        }
        if (lobby.HasPending()) lobby.Complete(true);
        Frame();
        q.Update(0.016f);
        EXPECT_EQ(q.GetState(), u32(Q::kIdle));
        q.Shutdown();
    }
}

// A song played to its end whose frame has not stepped yet when the next
// begins still writes, and the next song then reads and writes its own.
TEST_F(QuickplayLeaderboard, ASongEndedJustBeforeTheNextBeginsStillWritesAndTheNextReadsAfterIt) {
    using Q = CGameponentQuickplayLeaderboard;
    Q q;
    Start(q);
    ReadBest(q, 1000);
    EndSong(1500, 3, true);
    BeginSong(q, "encore");
    q.Update(0.016f);
    EXPECT_EQ(q.GetState(), u32(Q::kWriting));
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.LastCall().task, kWriteTask);
    EXPECT_EQ(lobby.LastCall().leaderboardId, u32(kTrackBoard));
    EXPECT_EQ(lobby.LastCall().score, i64(1500u));
    lobby.Complete(true);
    Frame();
    q.Update(0.016f);
    EXPECT_EQ(q.GetState(), u32(Q::kIdle));
    q.Update(0.016f);
    EXPECT_EQ(q.GetState(), u32(Q::kReadingBest)) << "the begin carried over the write";
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.LastCall().leaderboardId, u32(kEncoreBoard));
    AnswerRow(200);
    Frame();
    q.Update(0.016f);
    EXPECT_EQ(q.GetBestScore(), 200);
    EndSong(300, 1, true);
    q.Update(0.016f);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.LastCall().leaderboardId, u32(kEncoreBoard));
    EXPECT_EQ(lobby.LastCall().score, i64(300u));
    lobby.Complete(true);
    Frame();
    q.Update(0.016f);
    EXPECT_EQ(q.GetState(), u32(Q::kIdle));
    q.Shutdown();
}

TEST_F(QuickplayLeaderboard, OfflineOrWithoutATrackLeaderboardNothingIsRead) {
    host.online = false;
    CGameponentQuickplayLeaderboard offline;
    Start(offline);
    CEventDataSongBegin e;
    Post("EVENT_SONG_BEGIN", &e);
    offline.Update(0.016f);
    Frame();
    EXPECT_EQ(offline.GetState(), u32(CGameponentQuickplayLeaderboard::kIdle));
    EXPECT_EQ(lobby.CallCount(), 0u);
    offline.Shutdown();

    host.online = true;
    CGameponentQuickplayLeaderboard unlisted;
    Start(unlisted);
    unlisted.TrackInput().m_szTrackName = "nosuch";
    Post("EVENT_SONG_BEGIN", &e);
    unlisted.Update(0.016f);
    Frame();
    EXPECT_EQ(unlisted.GetState(), u32(CGameponentQuickplayLeaderboard::kIdle));
    EXPECT_EQ(lobby.CallCount(), 0u);
    unlisted.Shutdown();
}

TEST_F(QuickplayLeaderboard, ARefusedWriteReturnsToIdleInsteadOfWaitingForEver) {
    CGameponentQuickplayLeaderboard q;
    Start(q);
    ReadBest(q, 10);
    // The adapter's three write places are taken.
    CLeaderboardQuery filler;
    for (int i = 0; i < 3; ++i) ASSERT_NE(q.GetAdapter().QueueWrite(9, i32(kUser), 1, filler, {}, 0), CQuickplayLeaderboardAdapter::kInvalidId);
    EndSong(500, 2, true);
    q.Update(0.016f);
    q.Update(0.016f);
    EXPECT_EQ(q.GetState(), u32(CGameponentQuickplayLeaderboard::kIdle));
    q.Shutdown();
}

TEST_F(QuickplayLeaderboard, ScoreModeZeroTakesTheTracksResultAtTheSetlistPosition) {
    CGameConfig* config = GameConfig::Create();
    config->SetDefaults();
    config->BootSetlist = 1;
    stats->Begin(false);
    ASSERT_NE(stats->GetTrackStats(), nullptr);
    CGameponentQuickplayLeaderboard q(0);
    Start(q);
    q.SetlistInput().m_iCurrentIndex = 0;
    ReadBest(q, 100);
    // The song's figures go to the track table at the lead-out; the
    // performance record then changes, and the table's are written.
    state->Record().SetScore(800);
    state->Record().SetStars(4);
    Post("EVENT_STATE_LEADOUT_ENTER");
    EventManager::Instance().Dispatch();
    EndSong(5, 1, true);
    q.Update(0.016f);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.LastCall().score, i64(800u));
    EXPECT_EQ(lobby.LastCall().columns, QuickColumns(800, 4, 4));
    lobby.Complete(true);
    Frame();
    q.Shutdown();
    stats->End();
    config->BootSetlist = 0;
}

// The channel mode's two adapters live with the persistent game data: made
// for the active user, gone with it, their queued reads dropped unanswered.
TEST_F(LeaderboardGameponents, ThePersistentDataOwnsBothAdaptersAndDropsTheirQueuedReadsUnanswered) {
    struct SAnswers {
        u32 calls = 0;
        void On(u32, const CQBTVLeaderboardAdapter::Rows&) { ++calls; }
    } answers;
    {
        CGameData data;
        CPersistentGameData* owner = data.GetGameDataBlock();
        ASSERT_NE(owner, nullptr);
        CQBTVLeaderboardAdapter& songs = owner->GetQBTVLeaderboardAdapter();
        EXPECT_EQ(songs.GetActiveUser(), i32(kUser));
        EXPECT_EQ(owner->GetQBTVProLeaderboardsAdapter().GetActiveUser(), i32(kUser));
        EXPECT_EQ(songs.GetMaxRetries(), 0u);
        EXPECT_TRUE(lobby.Updater().Contains(&songs)) << "joined the adapter list when made";
        EXPECT_TRUE(lobby.Updater().Contains(&owner->GetQBTVProLeaderboardsAdapter()));
        ASSERT_EQ(lobby.Updater().Count(), 2u);
        CQBTVLeaderboardAdapter::Query q;
        q.m_iKind = ELeaderboardQueryKind_LocalUsers;
        q.m_iLeaderboardId = kBoard;
        q.AddLocalUser(kUser);
        q.m_delegate = CQBTVLeaderboardAdapter::QueryDelegate(&answers, &SAnswers::On);
        for (int i = 0; i < 2; ++i) ASSERT_NE(songs.AddQuery(q, 2), CQBTVLeaderboardAdapter::kInvalidId);
        EXPECT_EQ(lobby.Checker().Count(), 2u);
    }
    EXPECT_EQ(answers.calls, 0u);
    EXPECT_EQ(lobby.Checker().Count(), 0u) << "their tickets went with them";
    EXPECT_EQ(lobby.Updater().Count(), 0u) << "both left the adapter list";
    Frame();
    EXPECT_EQ(lobby.CallCount(), 0u);
}

}  // namespace
