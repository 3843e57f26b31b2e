// What a track earned the first local player, over the real telemetry
// directory, the event-log dispatcher and the reward notifications as the
// rewards client posts them.
#include "core/serial/property_serialiser.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/rulesets.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/stage/channel_mode_host.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "telemetry/builders/player_telemetry_maker.h"
#include "telemetry/builders/track_results_telemetry.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 kUser = 3;
constexpr u64 kOnlineId = 0xABCDEF01ull;
// The event-log settings in SetUp and the Telemetry section in the coins test both use this
// session name; they have to agree for the same values to be routed and recorded.
const char* const kGroup = "SESSION_TRACK_RESULTS3";

// The session events of the track results, as an immediate listener sees
// them.
struct SSessionSpy {
    std::vector<std::pair<i32, u32>> opened;  // action, user
    void Set(u32, u32 kind, u32, uptr v) {
        // The event is shared by all sessions, so payloads of another class and sessions with
        // another name are passed over. The action is read from m_iSessionID.
        if (const auto* e = PayloadAs<CEventDataSession>(kind, v))
            if (std::string(e->m_tSessionName.Get().c_str()) == TrackResultsTelemetry::kSession)
                opened.emplace_back(e->m_iSessionID, e->m_uUserID);
    }
};

// Ties a telemetry name to the key it gets in the record: Map("TELEMETRY_COINS_WON", "coins") is
// what makes the value appear as "coins" in the text Record() returns.
std::string Map(const char* name, const char* dispatch) {
    return std::string("<Element Name=\"") + name + "\" DispatchName=\"" + dispatch + "\"/>";
}

class TrackResultsTest : public TelemetryTest {
protected:
    void SetUp() override {
        // A failed ASSERT in the base SetUp only leaves that function. The wrapper stops here as
        // well, before the registry is used.
        ASSERT_NO_FATAL_FAILURE(TelemetryTest::SetUp());
        // The fixture hands the dispatcher to the registry and does not delete it. The plain
        // pointer in log is used only until the base TearDown shuts the registry down.
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        ASSERT_EQ(registry->RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        const std::string section =
            std::string("<EventLogDispatcher><TelemetryItem Name=\"DATASET_TRACK_RESULTS\" CorventId=\"9\">"
                        "<Session Name=\"") +
            kGroup + "\">" + Map("TELEMETRY_TRACK_RESULTS", "name") +
            Map("TELEMETRY_RESULTS_REWARD_SESSION_ID", "session") + Map("TELEMETRY_COINS_WON", "coins") +
            Map("TELEMETRY_FINISH_POSITION", "position") + Map("TELEMETRY_GLOBAL_RANK", "rank") +
            Map("TELEMETRY_SONG_GOAL", "goals") + Map("TELEMETRY_END_LEVEL", "level") +
            Map("TELEMETRY_XP_WON", "xp") + Map("TELEMETRY_XP_TOTAL", "xpTotal") +
            Map("TELEMETRY_PRIZE_WON", "prize") + "</Session></TelemetryItem></EventLogDispatcher>";
        // The parser works in place and its nodes point into the buffer. The text is therefore
        // kept in a member declared before doc, which outlives it, and is not touched after the
        // parse.
        text = section;
        doc.parse<0>(text.data());
        log->LoadSettings(doc.first_node());
        services.SetPrimaryUser(kUser);
        CPlayerServices::Install(&services);
        EventManager::Instance().Subscribe(TelemetryNames::kEventSessionSet,
                                           EventDelegate(&spy, &SSessionSpy::Set));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe(TelemetryNames::kEventSessionSet,
                                             EventDelegate(&spy, &SSessionSpy::Set));
        // Each recorder holds a plain pointer to its player, so recorders go before players. Both
        // go while the player services and the directory are still there.
        recorders.clear();
        players.clear();
        CPlayerServices::Install(nullptr);
        TelemetryTest::TearDown();
    }

    // A local player in the slot with its user and online id; the recorder
    // made for it as the player's statistics make it.
    TrackResultsTelemetry& Recorder(i32 slot, u32 user, u64 online, bool withUser = true, bool remote = false) {
        // All components are added before the recorder is made, so its constructor sees the
        // finished player. Leaving out the user component or adding the remote one gives a player
        // that must not be recorded.
        auto p = std::make_unique<CPlayer>(false);
        p->AddComponent(new CPlayerDataPlayerIndex(p.get(), slot));
        if (withUser) p->AddComponent(new CPlayerDataUserID(p.get(), user, user, online));
        if (remote) {
            auto* r = new CPlayerDataRemote();
            r->m_bRemote = 1;
            p->AddComponent(r);
        }
        // Moving the unique_ptr into players afterwards does not change the player's address, so
        // the recorder's pointer stays good. The returned reference is valid until recorders is
        // cleared; growth of the vector moves only the pointers.
        recorders.push_back(std::make_unique<TrackResultsTelemetry>(p.get()));
        players.push_back(std::move(p));
        return *recorders.back();
    }
    static void Send(const char* event, IObject& payload) {
        // Post and Dispatch go together so that the handlers have run when Send returns. The tests
        // can then check values on the next line, and a payload on the caller's stack lives long
        // enough.
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
        EventManager::Instance().Dispatch();
    }
    static void SessionId(u32 id) {
        CRewardsProcessEventData_SessionID s;
        s.SongId = 5;
        s.SessionId = id;
        Send("EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", s);
    }
    static void Coins(u32 amount) {
        auto c = std::make_unique<CRewardsProcessEventData_Coins>();
        c->AmountIssued = amount;
        Send("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", *c);
    }
    std::string Record() {
        EventLogDefinition d;
        // The two plain strings keep the failures apart: the settings gave no such data set, or
        // the data set exists but none of its values is in the directory now. Filling the record
        // is also a read by the event-log sink, which the coins test uses to clear the changed
        // flag.
        if (!log->GetDefinition("DATASET_TRACK_RESULTS", d)) return "no definition";
        Json::Value v;
        if (!log->FillRecord(d, v)) return "nothing found";
        CHeapString out;
        CJsonTextWriter w;
        w.Write(out, v);
        return out.c_str();
    }
    static std::vector<i32> Goals(TrackResultsTelemetry& t) {
        u32 type = 0;
        // An unbound recorder reports a count of 0, which gives an empty vector; a bound one
        // reports all six slots, used or not.
        const u32 n = t.m_songGoals.GetCount(type);
        std::vector<i32> out;
        for (u32 i = 0; i < n; ++i) out.push_back(*static_cast<const i32*>(t.m_songGoals.GetAt(i)));
        return out;
    }

    class CServices : public CPlayerServices {};
    CServices services;
    SSessionSpy spy;
    CEventLogDispatcher* log = nullptr;
    std::string text;
    XmlDocument doc;
    std::vector<std::unique_ptr<CPlayer>> players;
    std::vector<std::unique_ptr<TrackResultsTelemetry>> recorders;
};

TEST_F(TrackResultsTest, BeginPublishesTheStartingValuesInTheUsersSession) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    SessionId(77);  // known before the song: the starting reward session
    t.Begin();
    ASSERT_TRUE(t.IsBound());
    ASSERT_EQ(spy.opened.size(), 1u);
    // The pair is the action and the user: 0 when the session opens and, further down, 1 when it
    // ends.
    EXPECT_EQ(spy.opened[0], std::make_pair(0, kUser));
    // The keys come out in alphabetical order, not in the order of the settings. Level, rank and
    // both XP values are unsigned, so their starting -1 reads as 4294967295, while the signed
    // position shows -1. Coins start at 0, and the reward session is the 77 that came before
    // Begin.
    EXPECT_EQ(Record(),
              "{\"coins\":0,\"goals\":[0,0,0,0,0,0],\"level\":4294967295,\"name\":\"TrackResults\",\"position\":-1,"
              "\"prize\":\"NotSet\",\"rank\":4294967295,\"session\":77,\"xp\":4294967295,\"xpTotal\":4294967295}\n");
    t.End();
    EXPECT_FALSE(t.IsBound());
    ASSERT_EQ(spy.opened.size(), 2u);
    EXPECT_EQ(spy.opened[1], std::make_pair(1, kUser));
    EXPECT_EQ(Record(), "nothing found") << "every value leaves with the session";
    EXPECT_EQ(t.GetRewardSessionId(), 77u) << "the reward session outlives the song";
}

TEST_F(TrackResultsTest, CoinsChangeOnlyWhenTheAmountDoes) {
    // The coins reach the event log.
    Apply(std::string("<Telemetry><Session Name=\"") + kGroup +
          "\"><Element Name=\"TELEMETRY_COINS_WON\"><Destination DispatcherName=\"EventLog\"/></Element>"
          "</Session></Telemetry>");
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Begin();
    // The checks below ask for the event log's own changed flag, so the route to that sink is
    // confirmed before they rely on it.
    ASSERT_EQ(Sinks(t.m_coinsWon), std::vector<u32>{Telemetry::kSinkEventLog});
    Coins(50);
    EXPECT_EQ(t.m_coinsWon.Get(), 50u);
    // A repeated amount is no change: the event-log sink's flag, cleared by
    // a read, stays clear.
    (void)Record();
    EXPECT_FALSE(t.m_coinsWon.IsChanged(Telemetry::kSinkEventLog));
    Coins(50);
    EXPECT_FALSE(t.m_coinsWon.IsChanged(Telemetry::kSinkEventLog));
    Coins(80);
    EXPECT_EQ(t.m_coinsWon.Get(), 80u);
    EXPECT_TRUE(t.m_coinsWon.IsChanged(Telemetry::kSinkEventLog));
    // A payload of another class reads as 0 coins.
    CRewardsProcessEventData_XP other;
    // The mismatched payload is not skipped: its 0 replaces the 80 both in the remembered amount
    // and in the published value.
    Send("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", other);
    EXPECT_EQ(t.GetCoins(), 0u);
    EXPECT_EQ(t.m_coinsWon.Get(), 0u);
}

TEST_F(TrackResultsTest, NotificationsForAnotherUserOnlyMoveTheRememberedCoins) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Begin();
    // The primary user is now 4 while the recorder's player is user 3. The 40 coins still reach
    // GetCoins(), but the published coins stay 0, and the XP notification is dropped whole, so the
    // level keeps its starting 0xFFFFFFFF.
    services.SetPrimaryUser(kUser + 1);
    Coins(40);
    auto xp = std::make_unique<CRewardsProcessEventData_XP>();
    xp->Level = 9;
    xp->XPTotal = 1000;
    xp->XPIncrement = 60;
    Send("EVENT_REWARD_NOTIFICATION_XP_UPDATE", *xp);
    EXPECT_EQ(t.GetCoins(), 40u);
    EXPECT_EQ(t.m_coinsWon.Get(), 0u);
    EXPECT_EQ(t.m_endLevel.Get(), 0xFFFFFFFFu);
    services.SetPrimaryUser(kUser);
    xp->XPTotal = 0x100000005ull;  // the low 32 bits are kept
    Send("EVENT_REWARD_NOTIFICATION_XP_UPDATE", *xp);
    EXPECT_EQ(t.m_endLevel.Get(), 9u);
    // 0x100000005 is 4294967296 + 5, which leaves 5.
    EXPECT_EQ(t.m_xpTotal.Get(), 5u);
    EXPECT_EQ(t.m_xpWon.Get(), 60u);
}

TEST_F(TrackResultsTest, SongGoalsCarryTheNumbersAsTheServiceSentThem) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    CEventDataSongGoalAchieved goals;
    goals.m_iSongID = 5;
    goals.m_auNewGoals[0] = 0;
    goals.m_auNewGoals[1] = 2;
    goals.m_uNewGoalCount = 2;
    Send("EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED", goals);
    EXPECT_EQ(Goals(t), std::vector<i32>{}) << "not bound: nothing recorded";
    t.Begin();
    Send("EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED", goals);
    // Each goal is recorded one higher than in the payload, so 0 and 2 become 1 and 3. The shift
    // keeps goal 0 apart from the 0 that fills the four unused slots.
    EXPECT_EQ(Goals(t), (std::vector<i32>{1, 3, 0, 0, 0, 0}));
}

TEST_F(TrackResultsTest, PrizesAreListedByItemId) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Begin();
    auto items = std::make_unique<CRewardsProcessEventData_ItemsEnhanced>();
    items->Items[0].ItemId = 17;
    items->Items[1].ItemId = 42;
    items->ItemCount = 2;
    Send("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", *items);
    // Every id is followed by a comma and a space, the last one too.
    EXPECT_STREQ(t.m_prizeWon.Get().c_str(), "Prize IDs: 17, 42, ");

    // Sixty-four ten-digit ids do not fit: the text stops before the first
    // piece that would pass 511 characters and is cut to 255 for the value.
    for (u32 i = 0; i < 64; ++i) items->Items[i].ItemId = i32(4000000000u - i);
    items->ItemCount = 64;
    Send("EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED", *items);
    // The heading takes 11 characters and each id with its separator 12. After 41 ids the text is
    // 11 + 492 = 503 long, and a 42nd would make 515, past 511; the 503 are then cut to 255. The
    // ids are negative as i32 but are printed unsigned, as the first one shows.
    const std::string shown = t.m_prizeWon.Get().c_str();
    EXPECT_EQ(shown.size(), 255u);
    EXPECT_EQ(shown.substr(0, 23), "Prize IDs: 4000000000, ");
}

TEST_F(TrackResultsTest, TheFinishPositionComesFromTheStandings) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Begin();
    CRulesetGameponentData data;
    // The position is an index from 0: id 99 stands at 0, the player's first entry at 1, and the
    // duplicate at 2 must not replace it.
    for (u64 id : {u64(99), kOnlineId, kOnlineId}) {
        SPlayerEntry e;
        e.m_userId = CCorventUserID(id);
        data.m_standings.Add(e);
    }
    Send("EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", data);
    EXPECT_EQ(t.m_finishPosition.Get(), 1) << "the first entry of the player's id";
    // Standings without entries leave the last known position in place; they do not set it back to
    // -1.
    CRulesetGameponentData none;
    Send("EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", none);
    EXPECT_EQ(t.m_finishPosition.Get(), 1);
}

TEST_F(TrackResultsTest, EachRewardSessionIsPostedOnce) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Begin();
    // Post needs a bound recorder and a remembered reward session that is not 0. This call has the
    // first but not the second, so nothing is queued.
    t.Post();
    EXPECT_EQ(log->GetQueueCount(), 0u) << "no reward session yet";
    SessionId(1234);
    Coins(30);
    t.Post();
    EXPECT_EQ(log->GetQueueCount(), 1u);
    EXPECT_EQ(t.m_rewardSession.Get(), 1234u);
    // Posting moves the id into the published value and sets the remembered one to 0. That zero is
    // what turns the next Post into a no-op.
    EXPECT_EQ(t.GetRewardSessionId(), 0u);
    t.Post();
    EXPECT_EQ(log->GetQueueCount(), 1u) << "the same reward session is not posted twice";
    t.End();
    // The recorder is unbound here, so only the remembered id changes. Keeping it matters because
    // a reward session can arrive before the song it belongs to begins.
    SessionId(1235);
    t.Post();
    EXPECT_EQ(log->GetQueueCount(), 1u) << "not bound";
    EXPECT_EQ(t.GetRewardSessionId(), 1235u) << "the id is taken whether or not bound";
}

TEST_F(TrackResultsTest, OnlyTheFirstLocalPlayerWithAUserIsRecorded) {
    // Each of the three misses one condition: slot 1 is not the first player, the next has no user
    // component, and the last has the right slot and user but is remote.
    TrackResultsTelemetry& second = Recorder(1, kUser + 1, 55);
    TrackResultsTelemetry& noUser = Recorder(0, kUser, kOnlineId, false);
    TrackResultsTelemetry& remote = Recorder(0, kUser, kOnlineId, true, true);
    second.Begin();
    noUser.Begin();
    remote.Begin();
    EXPECT_TRUE(spy.opened.empty()) << "no session for any of them";
    EXPECT_FALSE(second.IsBound());
    EXPECT_FALSE(noUser.IsBound());
    EXPECT_FALSE(remote.IsEnabled());
    // The second player still remembers coins and reward sessions.
    Coins(25);
    SessionId(8);
    EXPECT_EQ(second.GetCoins(), 25u);
    EXPECT_EQ(second.GetRewardSessionId(), 8u);
    // The remote player's recorder is disabled, so unlike the second player's it does not take in
    // notifications at all and both values stay 0.
    EXPECT_EQ(remote.GetCoins(), 0u);
    EXPECT_EQ(remote.GetRewardSessionId(), 0u);
}

// The player's statistics hold the recorder the telemetry layer installs
// and drive it with the song: a post at the end of a song that is not a
// stage song, then the end in every case.
TEST_F(TrackResultsTest, ThePlayersStatisticsDriveTheRecorderWithTheSong) {
    auto player = std::make_unique<CPlayer>(false);
    player->AddComponent(new CPlayerDataPlayerIndex(player.get(), 0));
    player->AddComponent(new CPlayerDataUserID(player.get(), kUser, kUser, kOnlineId));
    {
        auto none = std::make_unique<CPlayerStatistics>(player.get());
        EXPECT_EQ(none->GetTrackResults(), nullptr) << "no telemetry layer installed";
    }
    PlayerTelemetryMaker maker;
    IPlayerTelemetryMaker::Install(&maker);
    auto stats = std::make_unique<CPlayerStatistics>(player.get());
    // The maker is asked only while the statistics are constructed, so it can be taken out again
    // at once. The recorder it made stays with stats.
    IPlayerTelemetryMaker::Install(nullptr);
    auto* t = dynamic_cast<TrackResultsTelemetry*>(stats->GetTrackResults());
    ASSERT_NE(t, nullptr);
    for (bool stage : {false, true}) {
        // The queue is not emptied between the rounds, so each compares with its own starting
        // count: the ordinary song adds 1, the stage song 0. Both rounds send a reward session,
        // which leaves the stage flag as the only reason for the missing post.
        const u32 before = log->GetQueueCount();
        CEventDataSongBegin begin;
        Send("EVENT_SONG_BEGIN", begin);
        ASSERT_TRUE(t->IsBound()) << stage;
        SessionId(600);
        CEventDataSongEnd end;
        end.m_bStageSong = stage;
        Send("EVENT_SONG_END", end);
        EXPECT_FALSE(t->IsBound()) << stage;
        EXPECT_EQ(log->GetQueueCount(), before + (stage ? 0u : 1u)) << stage;
    }
    stats.reset();
    // There is nothing left to check afterwards; the point is that the dispatch does not reach a
    // recorder that was destroyed.
    Coins(5);  // the recorder went with the statistics and listens no more
}

// ---- the rank on the track's leaderboard ---------------------------------

// The rank query over the game's channel leaderboard adapter and the real
// leaderboard service, online against the tests' lobby server; the
// channel's current track names the leaderboard.
class TrackResultsRankTest : public TrackResultsTest {
protected:
    static constexpr i32 kBoard = 40;
    static constexpr u8 kUsersTask = 3;
    static constexpr u64 kAccount = lbtest::CLeaderboardLobby::kAccount;

    class CHost : public IChannelModeHost {
    public:
        const SScheduledTrack* GetCurrentScheduledTrack() override { return m_pTrack; }
        const SScheduledTrack* m_pTrack = nullptr;
    };

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TrackResultsTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(lobby.Start(registry.get(), kUser));
        track.m_iLeaderboardId = kBoard;
        track.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
        // The host points at the member itself, so a test that changes track in place changes what
        // the recorder sees at its next Update. A null pointer means no current track.
        host.m_pTrack = &track;
        IChannelModeHost::Install(&host);
        // The game data holds the adapter that Adapter() returns and in which the recorder queues
        // its rank query.
        game = std::make_unique<CGameData>();
    }
    void TearDown() override {
        // A recorder that goes cancels its query in the adapter, so recorders must be destroyed
        // while game still exists. The base TearDown clears them too, but only after game is gone.
        recorders.clear();
        game.reset();
        IChannelModeHost::Install(nullptr);
        lobby.Stop();
        TrackResultsTest::TearDown();
    }
    CQBTVLeaderboardAdapter& Adapter() { return game->GetGameDataBlock()->GetQBTVLeaderboardAdapter(); }
    // The adapters' and the service's frame, then the recorder's.
    void Frame(TrackResultsTelemetry& t) {
        // The order lets an answer get through in a single frame: the adapter takes it in first,
        // then the recorder's Update sees the result. With Update first, the recorder would notice
        // it one frame later.
        lobby.Frame();
        EventManager::Instance().Dispatch();
        t.Update(lbtest::CLeaderboardLobby::kFrame);
    }
    // A row of the channel's song board with this rank.
    static lbtest::Wire Row(u64 rank) {
        // Apart from the rank all rows are alike, so a test can tell one answer from another by
        // its rank alone.
        return lbtest::RowRead(kAccount, 900, rank, "me")
            .i64(900)
            .append(lbtest::I32(2))
            .append(lbtest::I32(0))
            .append(lbtest::I32(4))
            .append(lbtest::I32(0))
            .append(lbtest::I32(0))
            .append(lbtest::I32(3));
    }
    // Sends the user's read its rows: the ranks given, or a failure.
    void Answer(std::vector<u64> ranks, bool success = true) {
        // With no call waiting there is nothing to answer, and the assert ends only this helper;
        // callers wrap it to stop as well. When success is false the ranks are ignored. An empty
        // list with success is a proper reply of 0 rows.
        ASSERT_TRUE(lobby.HasPending());
        if (!success) return lobby.Complete(false, 5);
        lbtest::Wire records;
        for (u64 r : ranks) records.append(Row(r));
        lobby.Reply(lbtest::RowsReply(u32(ranks.size()), 500, records));
    }

    lbtest::CLeaderboardLobby lobby;
    SScheduledTrack track;
    CHost host;
    std::unique_ptr<CGameData> game;
};

// Once per begin, at priority 2, the user's own row on the track's board;
// its rank is posted with the data set.
TEST_F(TrackResultsRankTest, TheRankIsAskedOncePerSongAndPostedWithTheResults) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Update(0.0f);
    EXPECT_FALSE(t.IsRankQueryStarted()) << "not bound: no query";
    t.Begin();
    t.Update(0.0f);
    ASSERT_NE(t.GetRankQuery(), -1);
    // No lobby frame has run yet, so the query still waits in the adapter's queue and its fields
    // can be checked before it becomes a call.
    const CQBTVLeaderboardAdapter::Query* q = Adapter().FindQueued(t.GetRankQuery());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_iPriority, 2);
    EXPECT_EQ(q->m_iKind, i32(ELeaderboardQueryKind_LocalUsers));
    EXPECT_EQ(q->m_iLeaderboardId, kBoard);
    ASSERT_EQ(q->m_uLocalUserCount, 1u);
    EXPECT_EQ(q->m_auLocalUsers[0], kUser);
    t.Update(0.0f);
    EXPECT_EQ(Adapter().QueuedQueries(), 1u) << "asked once";

    Frame(t);
    ASSERT_EQ(lobby.CallCount(), 1u);
    // The query named local user 3, but the request carries that user's account and the board.
    EXPECT_EQ(lobby.LastCall().bytes, lbtest::Request(kUsersTask, lbtest::Wire().u32(kBoard).u64(kAccount)));
    ASSERT_NO_FATAL_FAILURE(Answer({23}));
    Frame(t);
    EXPECT_EQ(t.GetRank(), 23);
    EXPECT_EQ(t.GetRankQuery(), -1);
    for (int i = 0; i < 3; ++i) Frame(t);
    EXPECT_EQ(lobby.CallCount(), 1u) << "not asked again in this song";

    // Post does nothing without a reward session, so one is sent first.
    SessionId(91);
    t.Post();
    EXPECT_NE(Record().find("\"rank\":23,"), std::string::npos) << Record();
    t.End();

    // The next song asks again and starts from no rank.
    t.Begin();
    EXPECT_EQ(t.GetRank(), -1);
    // Two frames are needed: in the first, Update runs last and only queues the query; the lobby
    // step of the second sends it as call number 2.
    Frame(t);
    Frame(t);
    EXPECT_EQ(lobby.CallCount(), 2u);
}

// A failed read leaves no rank; the query is done with all the same.
TEST_F(TrackResultsRankTest, AFailedQueryLeavesNoRank) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Begin();
    t.Update(0.0f);
    Frame(t);
    ASSERT_NO_FATAL_FAILURE(Answer({}, false));
    Frame(t);
    // A rank of -1 alone does not tell a failed read from one still under way. The query id, back
    // at -1 as well, shows that it is over.
    EXPECT_EQ(t.GetRank(), -1);
    EXPECT_EQ(t.GetRankQuery(), -1);
    SessionId(92);
    t.Post();
    EXPECT_NE(Record().find("\"rank\":4294967295,"), std::string::npos) << Record();
}

// No query without a board, a playable track, a bound recorder, or a user.
TEST_F(TrackResultsRankTest, NothingIsAskedUntilTheTrackNamesAPlayableBoard) {
    // Each row spoils one condition and leaves the others good. An unset playable state is a case
    // of its own, because it must count as not playable.
    const struct {
        const char* what;
        i32 board;
        u32 playable;
        bool noTrack;
        bool noUser;
    } cases[] = {
        {"no leaderboard", -1, SScheduledTrack::PLAYABLE_YES, false, false},
        {"not playable", kBoard, SScheduledTrack::PLAYABLE_NO, false, false},
        {"unfilled", kBoard, SScheduledTrack::PLAYABLE_UNSET, false, false},
        {"no current track", kBoard, SScheduledTrack::PLAYABLE_YES, true, false},
        {"nobody signed in", kBoard, SScheduledTrack::PLAYABLE_YES, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorders.clear();
        services.SetPrimaryUser(kUser);
        TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
        t.Begin();
        track.m_iLeaderboardId = c.board;
        track.m_ePlayable = c.playable;
        host.m_pTrack = c.noTrack ? nullptr : &track;
        // The user is taken away only after Begin, so the recorder is bound in this case too and
        // it is the query, not the binding, that lacks a user.
        if (c.noUser) services.SetPrimaryUser(CPlayerServices::kNoUser);
        for (int i = 0; i < 3; ++i) Frame(t);
        EXPECT_FALSE(t.IsRankQueryStarted());
        EXPECT_EQ(Adapter().QueuedQueries(), 0u);
        // Once the track names its board the query goes.
        services.SetPrimaryUser(kUser);
        track.m_iLeaderboardId = kBoard;
        track.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
        host.m_pTrack = &track;
        // The frames without a query must not use up the song's single try. Only the recorder is
        // updated here, not the lobby, so the query stays in the queue, End drops it, and the call
        // count at the end of the test is still 0.
        t.Update(0.0f);
        EXPECT_TRUE(t.IsRankQueryStarted());
        t.End();
    }
    EXPECT_EQ(lobby.CallCount(), 0u);
}

// While the adapter's own read or write has not been taken in, the rank
// waits for it.
TEST_F(TrackResultsRankTest, TheRankWaitsForTheAdaptersReadAndWrite) {
    struct SOther {
        u32 calls = 0;
        void On(u32, const CQBTVLeaderboardAdapter::Rows&) { ++calls; }
    } other;
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        // The recorder of the round before goes first, so the new request is the only one in the
        // adapter.
        recorders.clear();
        if (write) {
            ASSERT_NE(Adapter().QueueWrite(kBoard, i32(kUser), 700, CLeaderboardRowsQuery(), {}, 0), -1);
        } else {
            CQBTVLeaderboardAdapter::Query q;
            q.m_iKind = ELeaderboardQueryKind_LocalUsers;
            q.m_iLeaderboardId = kBoard;
            q.AddLocalUser(kUser);
            q.m_delegate = CQBTVLeaderboardAdapter::QueryDelegate(&other, &SOther::On);
            ASSERT_NE(Adapter().AddQuery(q, 2), -1);
        }
        // This frame turns the queued read or write into a call that is out, which is the state
        // the recorder has to wait for.
        lobby.Frame();
        ASSERT_TRUE(lobby.HasPending());
        TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
        t.Begin();
        // Being held back does not count as the song's try: the started mark stays false, so later
        // updates ask again.
        t.Update(0.0f);
        EXPECT_FALSE(t.IsRankQueryStarted()) << "the other request is outstanding";
        if (write) {
            lobby.Reply(lbtest::RowsReply(0, 0, lbtest::Wire()));
        } else {
            ASSERT_NO_FATAL_FAILURE(Answer({5}));
        }
        t.Update(0.0f);
        EXPECT_FALSE(t.IsRankQueryStarted()) << "answered, but not taken in by the adapter yet";
        lobby.Frame();
        t.Update(0.0f);
        EXPECT_TRUE(t.IsRankQueryStarted());
        EXPECT_NE(t.GetRankQuery(), -1);
        // The recorder's query is still waiting here, so End removes it and the next round starts
        // with an empty queue.
        t.End();
    }
    // Only the read has a delegate, and it is called once, with its own answer. The write and the
    // recorder's query add no calls.
    EXPECT_EQ(other.calls, 1u);
}

// A query that waits is dropped at the end of its song; one that runs is
// let finish, and its answer is not the next song's rank.
TEST_F(TrackResultsRankTest, TheEndDropsAWaitingQueryAndIgnoresARunningOnesAnswer) {
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Begin();
    t.Update(0.0f);
    ASSERT_EQ(Adapter().QueuedQueries(), 1u);
    // A waiting query holds one ticket in the checker, so dropping the query has to bring this
    // count back to 0.
    ASSERT_EQ(lobby.Checker().Count(), 1u);
    t.End();
    EXPECT_EQ(t.GetRankQuery(), -1);
    EXPECT_EQ(Adapter().QueuedQueries(), 0u);
    EXPECT_EQ(lobby.Checker().Count(), 0u) << "its ticket went";
    lobby.Frames(3);
    EXPECT_EQ(lobby.CallCount(), 0u);

    t.Begin();
    t.Update(0.0f);
    // This frame makes the waiting query the adapter's current one. From here on End no longer
    // removes it.
    lobby.Frame();
    const i32 running = t.GetRankQuery();
    ASSERT_EQ(Adapter().GetCurrentQueryId(), running);
    t.End();
    EXPECT_EQ(Adapter().GetCurrentQueryId(), running) << "left to run";
    t.Begin();
    t.Update(0.0f);
    EXPECT_FALSE(t.IsRankQueryStarted()) << "the adapter's read is still out";
    ASSERT_NO_FATAL_FAILURE(Answer({9}));
    // One frame does two things: the adapter takes in the 9, which belongs to the song that ended
    // and is not used, then Update finds the adapter free and queues the new song's query. The
    // next frame sends that as the second call.
    Frame(t);
    EXPECT_EQ(t.GetRank(), -1) << "the song before's rank";
    ASSERT_TRUE(t.IsRankQueryStarted());
    Frame(t);
    ASSERT_EQ(lobby.CallCount(), 2u);
    ASSERT_NO_FATAL_FAILURE(Answer({4}));
    Frame(t);
    EXPECT_EQ(t.GetRank(), 4);
}

// With the adapter's queue full the query is refused: no rank, and it is
// not asked again in that song.
TEST_F(TrackResultsRankTest, AFullQueueRefusesTheQueryForTheSong) {
    struct SOther {
        void On(u32, const CQBTVLeaderboardAdapter::Rows&) {}
    } other;
    CQBTVLeaderboardAdapter::Query q;
    q.m_iKind = ELeaderboardQueryKind_Range;
    q.m_iLeaderboardId = kBoard + 1;
    q.m_uStart = 1;
    q.m_uCount = 1;
    q.m_delegate = CQBTVLeaderboardAdapter::QueryDelegate(&other, &SOther::On);
    // Twenty waiting queries fill the queue, and the assert makes sure that each was accepted; the
    // recorder's is the twenty-first. No frame runs, so none leaves the queue. Waiting queries do
    // not hold the recorder back as a running one does, which is why it tries at all.
    for (int i = 0; i < 20; ++i) ASSERT_NE(Adapter().AddQuery(q, 2), -1);
    TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
    t.Begin();
    t.Update(0.0f);
    // Started with an id of -1 means asked and refused. The started mark, not the id, prevents a
    // second try.
    EXPECT_TRUE(t.IsRankQueryStarted());
    EXPECT_EQ(t.GetRankQuery(), -1);
    EXPECT_EQ(t.GetRank(), -1);
    // Emptying the queue makes room, so the 0 below shows that the recorder did not ask again, not
    // that it was refused once more.
    Adapter().CancelAllQueries();
    t.Update(0.0f);
    EXPECT_EQ(Adapter().QueuedQueries(), 0u) << "once per song";
}

// A recorder that goes takes its query with it, waiting or running.
TEST_F(TrackResultsRankTest, ARecorderThatGoesCancelsItsQuery) {
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "waiting");
        TrackResultsTelemetry& t = Recorder(0, kUser, kOnlineId);
        t.Begin();
        t.Update(0.0f);
        if (running) lobby.Frame();
        // The current id is -1 while the query only waits, so this confirms that each round really
        // is in the state it names.
        ASSERT_EQ(Adapter().GetCurrentQueryId() != -1, running);
        // The recorder is destroyed without End. End lets a running query finish, but destruction
        // must cancel that one too, since its answer would have no recorder to go to.
        recorders.clear();
        EXPECT_EQ(Adapter().QueuedQueries(), 0u);
        EXPECT_EQ(Adapter().GetCurrentQueryId(), -1);
        EXPECT_EQ(lobby.Checker().Count(), 0u);
        if (running) {
            // Cancelling in the adapter does not take back a call already sent, so the lobby can
            // still answer it. The reply has to pass without effect.
            ASSERT_NO_FATAL_FAILURE(Answer({3}));
        }
        lobby.Frames(3);  // nothing calls back into the recorder that went
    }
}

}  // namespace
