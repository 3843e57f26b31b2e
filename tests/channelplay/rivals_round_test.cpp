// The rivals round flow of channel play: when a round starts, what makes
// the local player ineligible and how a running round stops, the round id,
// the results, and the zeruzevura rival of an arena.
#include "core/event/event_manager.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/zeruzevura_record.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/support/events_heard.h"
#include "tests/support/xml_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The user number that ties the fixture together: the local player is added with it, it is set as
// the primary user, and GetProgression answers for no other number.
constexpr u32 kLocalUser = 21;
constexpr u64 kLocalId = 0x0000000A00000001ull;
constexpr u64 kRivalId = 0x0000000B00000002ull;
constexpr u64 kOtherId = 0x0000000C00000003ull;
// Five seconds before 1700000000000, so the fixture's default song start, kNow + 5000, is the same
// start time that the round id test digests.
constexpr u64 kNow = 1700000000000ull - 5000;

// What the layers above the game would answer, set by each test.
class CRoundHost final : public IRivalsFrameworkHost {
public:
    // The state is copied out even when hasChannel is false, so a caller has to go by the return
    // value and not by what it finds in out.
    bool GetChannelState(SRivalsChannelState& out) override {
        out = channel;
        return hasChannel;
    }
    // The bound keeps a player number of 4 or more from reading past menus; such a player simply
    // has no menu up.
    bool IsMenuUp(u32 player) override { return player < 4 && menus[player]; }
    bool GetProgression(u32 user, bool& loaded, u32& level) override {
        // A missing record and a user other than kLocalUser fail alike, and both leave loaded and
        // level as the caller had them.
        if (!hasRecord || user != kLocalUser) return false;
        loaded = recordLoaded;
        level = superstarLevel;
        return true;
    }
    i32 GetSessionPlayerCount() override { return sessionPlayers; }
    bool GetUnlockLevel(u32& level) override {
        // The level is written even when the answer is false. With hasUnlockLevel off the caller
        // still receives 3 here, so a test that expects a lockout also shows that the return value
        // decides.
        level = unlockLevel;
        return hasUnlockLevel;
    }
    u64 NowMs() override { return now; }
    u32 Random() override { return random; }
    u32 GetPlayerList(SRivalsListedPlayer* out) override {
        // Writes stop at kMaxPlayers, while the returned count is the list's own size. A test
        // keeps list within kMaxPlayers so that the count matches the entries written.
        for (size_t i = 0; i < list.size() && i < kMaxPlayers; ++i) out[i] = list[i];
        return u32(list.size());
    }
    u32 GetZeruzevuras(SRivalsZeruzevura* out) override {
        for (size_t i = 0; i < zeruzevuras.size() && i < kMaxZeruzevuras; ++i) out[i] = zeruzevuras[i];
        return u32(zeruzevuras.size());
    }

    SRivalsChannelState channel;
    bool hasChannel = true;
    bool menus[4] = {};
    bool hasRecord = true;
    bool recordLoaded = true;
    // Above unlockLevel, so the local player qualifies by default; the case that drops it to 2
    // falls below the required 3.
    u32 superstarLevel = 5;
    bool hasUnlockLevel = true;
    u32 unlockLevel = 3;
    // Two is enough for a round to go on. With 1 or -1 a running round stops as a lost connection,
    // unless the rival is a zeruzevura.
    i32 sessionPlayers = 2;
    u64 now = kNow;
    u32 random = 0;
    std::vector<SRivalsListedPlayer> list;
    std::vector<SRivalsZeruzevura> zeruzevuras;
};

// Every event the round flow posts, in order, with what it carried.
struct SRoundSeen {
    std::string event;
    // For EVENT_RIVALS_STOP this is what tells the two endings apart: a stop with a payload is an
    // abandoned round, one without is a completed round.
    bool payload = false;
    u64 round = 0;
    bool arena = false;
    u64 player = 0;
    bool win = false, left = false;
    u32 outcome = 0;
    // The default is neither a slot nor the -1 that Activated uses for no player, so an index that
    // was never filled in cannot pass for a real one.
    i32 index = -2;
    // Compared by address with the arena fixture's records array, which shows exactly which record
    // was chosen.
    const CZeruzevuraRecord* record = nullptr;
    u32 joined = 0;
    bool flag = false;
    const IObject* object = nullptr;
};
// Turns each heard event into a flat SRoundSeen, so tests compare plain fields and need not handle
// payload types. A test creates it at the point from which events should count: one made after the
// round has started holds no EVENT_RIVALS_START.
class CRoundHeard : public CEventsHeard<SRoundSeen> {
public:
    using SSeen = SRoundSeen;
    // The first argument is the set of event names to hear and the second is the decoder. A test
    // that looks for another event needs its name added here first, or it would find nothing and a
    // check for absence would pass without meaning.
    CRoundHeard()
        : CEventsHeard({"EVENT_RIVALS_START", "EVENT_RIVALS_STOP", "EVENT_RIVALS_UI_SHOW_INTRO",
                        "EVENT_RIVALS_UI_HIDE_INTRO", "EVENT_RIVALS_PAIRED", "EVENT_RIVALS_RESULTS_READY",
                        "EVENT_RIVALS_ELIGIBLE", "EVENT_RIVALS_LOCAL_PLAYER_INACTIVE", "EVENT_RIVALS_NO_PLAYER",
                        "EVENT_RIVALS_ZERUZEVURA_JOINED", "EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE",
                        CGameponentRivalsFrameworkData::kPublishName},
                       [](SSeen& s, u32 kind, uptr value) {
                           s.payload = (kind == kEventArgPayload || kind == kEventArgPayload2) && value != 0;
                           s.object = s.payload ? reinterpret_cast<const IObject*>(value) : nullptr;
                           // The decoder goes by payload type and not by event name. The checks
                           // are independent, and a payload that matches none of them leaves the
                           // fields at their defaults.
                           if (const auto* r = PayloadAs<CEventDataRivalsRound>(kind, value)) {
                               // The id travels as two halves, low half first: 0xc406b6d3f5f7bc21
                               // is f5f7bc21 in element 0 and c406b6d3 in element 1. The high half
                               // is widened before the shift, since shifting a 32-bit value by 32
                               // is undefined.
                               s.round = u64(r->m_tRoundTime[0]) | (u64(r->m_tRoundTime[1]) << 32);
                               s.arena = r->m_bFlag != 0;
                           }
                           if (const auto* p = PayloadAs<CEventDataRivalsPlayer>(kind, value)) s.player = p->m_tUserID.Get();
                           if (const auto* z = PayloadAs<CEventDataZeruzevuraPlayer>(kind, value)) {
                               s.index = z->m_iIndex;
                               s.record = z->m_pRecord;
                               s.joined = z->m_bJoined;
                           }
                           if (const auto* r = PayloadAs<CEventDataRivalsResultsReady>(kind, value)) {
                               // Shares the player field with the paired event, so what player
                               // means depends on the event it is read from; here it is the rival
                               // the results are about.
                               s.player = r->m_tUserID.Get();
                               s.win = r->m_bResultA;
                               s.left = r->m_bResultB;
                               s.outcome = r->m_uValue;
                           }
                           if (const auto* d = PayloadAs<CGameponentRivalsFrameworkData>(kind, value)) s.flag = d->m_bFlag;
                       }) {}
    // The events but the per-frame ones, in order.
    std::vector<std::string> Flow() const {
        // Eligibility and the published data repeat with frames and publishes. Leaving them out
        // lets a test compare the whole sequence without counting how many frames it ran.
        std::vector<std::string> out;
        for (const SSeen& s : seen)
            if (s.event != "EVENT_RIVALS_ELIGIBLE" && s.event != CGameponentRivalsFrameworkData::kPublishName)
                out.push_back(s.event);
        return out;
    }
};

// Sets up a game in which nothing blocks a round: one active local guitarist, signed in and opted
// in, two players in the session, and a rivals song five seconds ahead. The framework under test
// is created last and is still waiting, so the first Frame starts a round. Each test then changes
// the one condition it is about, mostly through host, hooks or data.
class RivalsRound : public ::testing::Test {
public:  // the case tables reach the fixture
    void SetUp() override {
        // The event manager is a single instance that TearDown leaves running, so only the first
        // test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        GameHost::SetSessionHooks(&hooks);
        // An empty section names no service, so none is killed at the start of a test.
        hooks.Kill({});
        RivalsFrameworkHooks::SetHost(&host);
        // The game data has to exist before the framework runs, because the opt-in that
        // eligibility depends on is kept in it.
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        data->SetRivalsOptIn(1);
        players = CGamePlayers::Create();
        ASSERT_NE(players, nullptr);
        local = players->AddPlayer(0, 1u << kRoleGuitar, kLocalUser);
        ASSERT_NE(local, nullptr);
        local->SetOnlineUserID(kLocalId);
        local->Activate();
        CPlayerServices::Get().SetPrimaryUser(kLocalUser);
        host.channel.m_bRivalsChannel = true;
        // Five seconds ahead is inside the default ten-second window, so a round starts on the
        // first Frame without moving the clock.
        host.channel.m_uNextStartMs = kNow + 5000;
        host.channel.m_uNextSongId = 4242;
        host.channel.m_bNextRivals = true;
        // Whatever the setup has posted goes out before the framework exists, so it cannot affect
        // the first round.
        Deliver();
        rounds = std::make_unique<CGameponentRivalsFramework>();
        ASSERT_EQ(rounds->Initialise(nullptr), 0u);
    }
    void TearDown() override {
        // The framework goes first, while the host, the players and the game data it works with
        // are still there. The check is needed because some tests have already released it, and
        // because SetUp can fail before creating it.
        if (rounds) rounds->Shutdown();
        rounds.reset();
        // Shutting down in the middle of a round posts a stop, which is delivered here, before the
        // players and the game data are gone.
        Deliver();
        CGamePlayers::Destroy();
        CPlayerServices::Get().SetPrimaryUser(CPlayerServices::kNoUser);
        data.reset();
        RivalsFrameworkHooks::SetHost(nullptr);
        GameHost::SetSessionHooks(nullptr);
        // Empties the queue of the shared event manager, so that events left by the teardown do
        // not reach the next test.
        EventManager::Instance().Dispatch();
    }
    static void Deliver() { EventManager::Instance().Dispatch(); }
    static void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
        // Delivering before returning means the handlers have run while the caller's payload still
        // exists; Activated passes one that lives on its own stack.
        Deliver();
    }
    void Frame() {
        // The update runs first and its events go out afterwards. An event that changes what the
        // framework should do is therefore acted on in the following Frame, which is why tests
        // post and then call Frame.
        rounds->Update(0.016f);
        Deliver();
    }
    // A remote guitar player that becomes the rival.
    CPlayer* RivalPlayer(u64 id = kRivalId) {
        // Slot 1 must be free, or the check below fails. The player is added but not activated; a
        // test reports that separately through Activated.
        CPlayer* p = players->AddPlayer(1, 1u << kRoleGuitar, 22);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->SetOnlineUserID(id);
        // The remote mark keeps this guitarist from counting as a second local one, which would
        // cost the local player eligibility.
        if (auto* r = p->Find<CPlayerDataRemote>()) r->m_bRemote = 1;
        return p;
    }
    void Activated(CPlayer* p) {
        // A null player is sent as index -1.
        CEventDataPlayer e(p ? p->GetPlayerIndex() : -1, p);
        Post("EVENT_RIVALS_PLAYER_ACTIVATED", &e);
    }
    // Waiting -> starting -> playing against kRivalId.
    void Playing() {
        // The first Frame opens the round, the activation names the rival, and the second Frame
        // pairs with it. A failed assertion returns from this helper alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        Frame();
        ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kStarting);
        Activated(RivalPlayer());
        Frame();
        ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kPlaying);
    }

    // SetUp hands out the addresses of hooks and host, and TearDown withdraws both, so neither is
    // reachable once the fixture is destroyed.
    CKillSwitchHooks hooks;
    CRoundHost host;
    std::unique_ptr<CGameData> data;
    // Not owned by a smart pointer like its neighbours: Create makes it and CGamePlayers::Destroy
    // in TearDown ends it. The local pointer below refers to a player in it and is good until
    // then.
    CGamePlayers* players = nullptr;
    CPlayer* local = nullptr;
    std::unique_ptr<CGameponentRivalsFramework> rounds;
};

TEST(RivalsRoundId, IsTheFirstEightBytesOfTheDigestOfStartAndSong) {
    // MD5 over {start ms, 8 bytes LE} {song id, 4 bytes LE}, first 8 bytes LE.
    EXPECT_EQ(CGameponentRivalsFramework::RoundId(1700000000000ull, 4242), 0xc406b6d3f5f7bc21ull);
    // One step in the song id, and below one millisecond in the start, must each give another id,
    // so neither input may be dropped or rounded.
    EXPECT_NE(CGameponentRivalsFramework::RoundId(1700000000000ull, 4243),
              CGameponentRivalsFramework::RoundId(1700000000000ull, 4242));
    EXPECT_NE(CGameponentRivalsFramework::RoundId(1700000000001ull, 4242),
              CGameponentRivalsFramework::RoundId(1700000000000ull, 4242));
}

TEST(RivalsRoundId, StopReasonsOfTheEligibilityCodes) {
    // The position is the eligibility code. Codes 1, 5, 6 and 7 share reason 6; 2, 3 and 4 have
    // reasons 7, 8 and 9; 10 to 12 give 4; and 0, 8 and 9 give 0, no reason to stop.
    const u32 expected[] = {0, 6, 7, 8, 9, 6, 6, 6, 0, 0, 4, 4, 4};
    for (u32 code = 0; code < std::size(expected); ++code)
        EXPECT_EQ(CGameponentRivalsFramework::StopReason(code), expected[code]) << "code " << code;
    // A code beyond the table falls back to 4, the same reason as codes 10 to 12, and not to 0,
    // which would let the round go on.
    EXPECT_EQ(CGameponentRivalsFramework::StopReason(0xFFFFFFFFu), 4u);
}

TEST_F(RivalsRound, TheStartWindowOpensUnderThePairingSetUpTime) {
    struct SCase {
        const char* what;
        // Signed, because one case has the song start already behind the clock.
        i64 ahead;  // song start - now, ms
        u32 song;
        bool rivalsSong;
        u32 kind;
        bool arena;
        bool menu;
        bool guideIdle;
        bool starts;
    };
    // A start needs 0 <= ahead < 10000 and a song id other than 0. The song must also be a rivals
    // song, or be of kind 1 in an arena. Menus and a busy guide hold back an arena round only, as
    // the last case shows with both against it and a start all the same.
    const SCase cases[] = {
        {"just inside the default window", 9999, 4242, true, 0, false, false, true, true},
        {"at the window's edge", 10000, 4242, true, 0, false, false, true, false},
        {"the song starts this instant", 0, 4242, true, 0, false, false, true, true},
        {"the song already started", -1, 4242, true, 0, false, false, true, false},
        {"no next song", 5000, 0, true, 0, false, false, true, false},
        {"not a rivals song", 5000, 4242, false, 0, false, false, true, false},
        {"kind 1 without an arena", 5000, 4242, false, 1, false, false, true, false},
        {"kind 1 in an arena", 5000, 4242, false, 1, true, false, true, true},
        {"arena with a menu up", 5000, 4242, true, 0, true, true, true, false},
        {"arena with the guide busy", 5000, 4242, true, 0, true, false, false, false},
        {"a menu up outside an arena", 5000, 4242, true, 0, false, true, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A framework that has started a round does not start another for the same song, so each
        // case needs a fresh one. The old one is shut down first so that it no longer answers
        // events.
        rounds->Shutdown();
        rounds = std::make_unique<CGameponentRivalsFramework>();
        ASSERT_EQ(rounds->Initialise(nullptr), 0u);
        host.channel.m_uNextStartMs = u64(i64(kNow) + c.ahead);
        host.channel.m_uNextSongId = c.song;
        host.channel.m_bNextRivals = c.rivalsSong;
        host.channel.m_uNextKind = c.kind;
        host.channel.m_bGuideIdle = c.guideIdle;
        // Slot 2 has no player in this test, yet its menu blocks an arena start: the menus of
        // slots other than the local player's count too.
        host.menus[2] = c.menu;
        // Posted after Initialise, since the new framework has to be listening to learn that it is
        // in an arena.
        if (c.arena) Post("EVENT_RIVALS_ARENA_STARTED");
        CRoundHeard heard;
        Frame();
        const auto starts = heard.Of("EVENT_RIVALS_START");
        // Fatal, because starts[0] is read below when a start is expected.
        ASSERT_EQ(starts.size(), c.starts ? 1u : 0u);
        EXPECT_EQ(rounds->GetState(), c.starts ? CGameponentRivalsFramework::kStarting : CGameponentRivalsFramework::kWaiting);
        if (c.starts) {
            EXPECT_EQ(starts[0].round, CGameponentRivalsFramework::RoundId(host.channel.m_uNextStartMs, c.song));
            EXPECT_EQ(starts[0].arena, c.arena);
            EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kStarted));
        }
        Post("EVENT_RIVALS_ARENA_STOPPED");
    }
    host.menus[2] = false;
}

TEST_F(RivalsRound, TheCloudSetUpTimeMovesTheWindow) {
    const CXmlText xml("<RivalsFramework><PairingSetupTime>3000</PairingSetupTime></RivalsFramework>");
    // With a set-up time of 3000 ms the default song, 5000 ms ahead, is outside the window until
    // the clock moves.
    rounds->ApplyCloudSection(xml.Root());
    EXPECT_EQ(rounds->PairingSetupTime, 3000u);
    const CXmlText none("<RivalsFramework/>");
    rounds->ApplyCloudSection(none.Root());
    EXPECT_EQ(rounds->PairingSetupTime, 3000u) << "a missing child leaves it";
    CRoundHeard heard;
    Frame();  // 5 s ahead
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_START").empty());
    // Leaves 2999 ms to the start, one inside the window; at kNow + 2000 the distance would be
    // 3000, the edge, which does not count as inside.
    host.now = kNow + 2001;
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_START").size(), 1u);
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_START").size(), 1u) << "one round per song";
}

TEST_F(RivalsRound, TwoMachinesWithOneScheduleStartTheSameRound) {
    // A second framework in the same process plays the other machine; both read the same host and
    // so the same schedule.
    CGameponentRivalsFramework other;
    ASSERT_EQ(other.Initialise(nullptr), 0u);
    CRoundHeard heard;
    rounds->Update(0.0f);
    // The second update runs with 3766 ms left instead of 5000. The ids still agree because they
    // come from the scheduled start and the song, not from the time at which a framework notices
    // them.
    host.now += 1234;  // the other machine runs a little later
    other.Update(0.0f);
    // Delivery waits until both have updated, so neither decision can be influenced by the other's
    // start event.
    Deliver();
    const auto starts = heard.Of("EVENT_RIVALS_START");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].round, starts[1].round);
    EXPECT_EQ(starts[0].round, CGameponentRivalsFramework::RoundId(kNow + 5000, 4242));
    // It is a local object that listens to the shared event manager, so it is shut down before it
    // goes out of scope.
    other.Shutdown();
}

TEST_F(RivalsRound, ARoundRunsFromStartToResults) {
    CRoundHeard heard;
    // The order of this list decides the result: the local player is at place 1 and the rival at
    // place 2, so the local player wins.
    host.list = {{kOtherId}, {kLocalId}, {kRivalId}};
    ASSERT_NO_FATAL_FAILURE(Playing());
    EXPECT_EQ(rounds->GetRivalId(), kRivalId);
    EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kPaired));
    ASSERT_EQ(heard.Of("EVENT_RIVALS_PAIRED").size(), 1u);
    EXPECT_EQ(heard.Of("EVENT_RIVALS_PAIRED")[0].player, kRivalId);
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kPlaying) << "playing waits for the lead-out";
    Post("EVENT_STATE_LEADOUT_ENTER");
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kCompleted));
    // The rival is forgotten when the round ends; the results event below still carries the id, so
    // listeners take it from there.
    EXPECT_EQ(rounds->GetRivalId(), 0u);
    EXPECT_EQ(heard.Flow(), (std::vector<std::string>{"EVENT_RIVALS_START", "EVENT_RIVALS_UI_SHOW_INTRO",
                                                      "EVENT_RIVALS_PAIRED", "EVENT_RIVALS_RESULTS_READY",
                                                      "EVENT_RIVALS_STOP", "EVENT_RIVALS_UI_HIDE_INTRO"}));
    const auto results = heard.Of("EVENT_RIVALS_RESULTS_READY");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].player, kRivalId);
    EXPECT_TRUE(results[0].win) << "the local player is listed above the rival";
    EXPECT_FALSE(results[0].left);
    EXPECT_EQ(results[0].outcome, 1u);
    EXPECT_FALSE(heard.Of("EVENT_RIVALS_STOP")[0].payload) << "a completed round is not abandoned";

    // Nothing more until the next song begins.
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_START").size(), 1u);
    // The song event itself moves the state from done back to waiting, with no Frame in between.
    // The host still offers the same song inside the window, so the next Frame starts a second
    // round.
    Post("EVENT_SONG_BEGIN");
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kWaiting);
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_START").size(), 2u);
}

TEST_F(RivalsRound, TheRivalListedFirstWins) {
    CRoundHeard heard;
    host.list = {{kRivalId}, {kLocalId}};
    ASSERT_NO_FATAL_FAILURE(Playing());
    Post("EVENT_STATE_LEADOUT_ENTER");
    Frame();
    const auto results = heard.Of("EVENT_RIVALS_RESULTS_READY");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].win);
    EXPECT_EQ(results[0].outcome, 2u);
}

TEST_F(RivalsRound, ARivalLeavingMidRoundGivesOutcomeOneWithTheLeftFlag) {
    CRoundHeard heard;
    // By list order the local player would lose. The expected win therefore comes from the rival
    // having left and not from the places.
    host.list = {{kRivalId}, {kLocalId}};
    ASSERT_NO_FATAL_FAILURE(Playing());
    Post("EVENT_RIVALS_PLAYER_LEFT");
    // Two publishes are made and the last one is checked, which allows the flag to take one
    // publish to appear.
    rounds->PublishOutputData();
    rounds->PublishOutputData();
    Deliver();
    const auto published = heard.Of(CGameponentRivalsFrameworkData::kPublishName);
    ASSERT_GE(published.size(), 2u);
    EXPECT_TRUE(published.back().flag) << "the next publish carries the rival-left flag";
    Post("EVENT_STATE_LEADOUT_ENTER");
    Frame();
    const auto results = heard.Of("EVENT_RIVALS_RESULTS_READY");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].win);
    EXPECT_TRUE(results[0].left);
    EXPECT_EQ(results[0].outcome, 1u);
    EXPECT_EQ(results[0].player, kRivalId);

    // The next round clears it.
    Post("EVENT_SONG_BEGIN");
    // This Frame takes the framework from waiting into a new round, and the flag has to be gone by
    // then.
    Frame();
    rounds->PublishOutputData();
    rounds->PublishOutputData();
    Deliver();
    EXPECT_FALSE(heard.Of(CGameponentRivalsFrameworkData::kPublishName).back().flag);
}

TEST_F(RivalsRound, TheLeadOutWithoutARivalEndsTheRound) {
    CRoundHeard heard;
    Frame();
    ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kStarting);
    // No rival was activated, so the round goes from starting straight to done. It counts as
    // completed, with a stop that carries no payload, but there is nobody to report results about.
    Post("EVENT_STATE_LEADOUT_ENTER");
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kCompleted));
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_RESULTS_READY").empty());
    ASSERT_EQ(heard.Of("EVENT_RIVALS_STOP").size(), 1u);
    EXPECT_FALSE(heard.Of("EVENT_RIVALS_STOP")[0].payload);
}

TEST_F(RivalsRound, ALeadOutOutsideARoundIsForgotten) {
    host.channel.m_uNextSongId = 0;
    // Arrives while the framework is waiting. If it were remembered, the round started below would
    // end at its lead-out check and not reach playing.
    Post("EVENT_STATE_LEADOUT_ENTER");
    host.channel.m_uNextSongId = 4242;
    Frame();
    Activated(RivalPlayer());
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kPlaying);
}

// Each way of losing eligibility, applied to a running round.
TEST_F(RivalsRound, LosingEligibilityStopsARunningRoundAbandoned) {
    // Every case runs twice, against a round that is starting and against one that is playing, and
    // must end both the same way: done, rival cleared, one abandoned stop, the intro hidden and no
    // results.
    struct SCase {
        const char* what;
        void (*apply)(RivalsRound&);
        void (*undo)(RivalsRound&);
        u32 reason;
        // Whether the stopping frame still announces eligibility. Conditions on the player, the
        // progression record and the opt-in silence it. The kill switch, the session size and the
        // one-off events end the round while the player is still announced as eligible, even where
        // the reason is kNotEligible.
        bool eligiblePosted;
    };
    const SCase cases[] = {
        {"the local player deactivated", [](RivalsRound& t) { t.local->Deactivate(); },
         [](RivalsRound& t) { t.local->Activate(); }, CGameponentRivalsFramework::kNotEligible, false},
        {"no primary user", [](RivalsRound&) { CPlayerServices::Get().SetPrimaryUser(CPlayerServices::kNoUser); },
         [](RivalsRound&) { CPlayerServices::Get().SetPrimaryUser(kLocalUser); }, CGameponentRivalsFramework::kNotEligible,
         false},
        {"no progression record", [](RivalsRound& t) { t.host.hasRecord = false; },
         [](RivalsRound& t) { t.host.hasRecord = true; }, CGameponentRivalsFramework::kNotEligible, false},
        {"the record not loaded", [](RivalsRound& t) { t.host.recordLoaded = false; },
         [](RivalsRound& t) { t.host.recordLoaded = true; }, CGameponentRivalsFramework::kNotEligible, false},
        {"below the unlock level", [](RivalsRound& t) { t.host.superstarLevel = 2; },
         [](RivalsRound& t) { t.host.superstarLevel = 5; }, CGameponentRivalsFramework::kNotEligible, false},
        {"a second local guitarist", [](RivalsRound& t) {
             // Activation matters here: an inactive local guitarist does not count as a second
             // player.
             CPlayer* p = t.players->AddPlayer(2, 1u << kRoleGuitar, 23);
             ASSERT_NE(p, nullptr);
             p->Activate();
         },
         [](RivalsRound& t) { t.players->RemovePlayer(2); }, CGameponentRivalsFramework::kNotEligible, false},
        {"opted out", [](RivalsRound& t) { t.data->SetRivalsOptIn(0); }, [](RivalsRound& t) { t.data->SetRivalsOptIn(1); },
         CGameponentRivalsFramework::kNotEligible, false},
        {"the rivals kill switch", [](RivalsRound& t) { t.hooks.Kill({CGameponentRivalsFramework::kRivalsService}); },
         [](RivalsRound& t) { t.hooks.Kill({}); }, CGameponentRivalsFramework::kNotEligible, true},
        {"one player left in the session", [](RivalsRound& t) { t.host.sessionPlayers = 1; },
         [](RivalsRound& t) { t.host.sessionPlayers = 2; }, CGameponentRivalsFramework::kConnectionLost, true},
        {"no session", [](RivalsRound& t) { t.host.sessionPlayers = -1; },
         [](RivalsRound& t) { t.host.sessionPlayers = 2; }, CGameponentRivalsFramework::kConnectionLost, true},
        {"a channel change", [](RivalsRound&) { Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED"); }, [](RivalsRound&) {},
         CGameponentRivalsFramework::kChannelChange, true},
        {"the session disconnected", [](RivalsRound&) { Post("EVENT_MULTIPLAYER_SESSION_DISCONNECTED"); },
         [](RivalsRound&) {}, CGameponentRivalsFramework::kConnectionLost, true},
        {"signed out of the service", [](RivalsRound&) { Post("EVENT_CORVENT_DISCONNECTED"); }, [](RivalsRound&) {},
         CGameponentRivalsFramework::kConnectionLost, true},
        {"the game constrained", [](RivalsRound&) { Post("EVENT_GAME_CONSTRAINED"); }, [](RivalsRound&) {},
         CGameponentRivalsFramework::kConnectionLost, true},
    };
    for (const SCase& c : cases) {
        for (const bool playing : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (playing ? ", playing" : ", starting"));
            // Brings the framework from done, where the previous pass left it, back to waiting; on
            // the first pass it is waiting already.
            Post("EVENT_SONG_BEGIN");
            // Frees slot 1 of the rival that a previous playing pass added, so that RivalPlayer
            // can use it again.
            players->RemovePlayer(1);
            Frame();
            ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kStarting);
            if (playing) {
                Activated(RivalPlayer());
                Frame();
                ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kPlaying);
            }
            // Created once the round is running, so the counts below cover just the frame that
            // stops it.
            CRoundHeard heard;
            c.apply(*this);
            Frame();
            EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
            EXPECT_EQ(rounds->GetReason(), c.reason);
            EXPECT_EQ(rounds->GetRivalId(), 0u);
            const auto stops = heard.Of("EVENT_RIVALS_STOP");
            ASSERT_EQ(stops.size(), 1u);
            EXPECT_TRUE(stops[0].payload) << "abandoned";
            EXPECT_EQ(heard.Of("EVENT_RIVALS_UI_HIDE_INTRO").size(), 1u);
            EXPECT_EQ(heard.Of("EVENT_RIVALS_ELIGIBLE").size(), c.eligiblePosted ? 1u : 0u);
            EXPECT_TRUE(heard.Of("EVENT_RIVALS_RESULTS_READY").empty());
            // Has to come before the next pass, which needs an eligible player to start its round.
            // The event cases have nothing to undo: after the next EVENT_SONG_BEGIN a round starts
            // again.
            c.undo(*this);
        }
    }
}

TEST_F(RivalsRound, EligibilityIsAnnouncedEveryFrameAndNotForOthers) {
    CRoundHeard heard;
    // The first Frame starts a round and the other two find it starting; the announcement does not
    // depend on that state.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_ELIGIBLE").size(), 3u) << "every frame, not only on change";

    // A remote guitarist and an inactive local one are no second player.
    CPlayer* remote = RivalPlayer();
    ASSERT_NE(remote, nullptr);
    remote->Activate();
    CPlayer* idle = players->AddPlayer(2, 1u << kRoleGuitar, 23);
    ASSERT_NE(idle, nullptr);
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_ELIGIBLE").size(), 4u);

    // An arena makes up for the opt-in.
    data->SetRivalsOptIn(0);
    Deliver();
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_ELIGIBLE").size(), 4u);
    Post("EVENT_RIVALS_ARENA_STARTED");
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_ELIGIBLE").size(), 5u);

    // A missing unlock level locks everyone out.
    host.hasUnlockLevel = false;
    // The unlock level is kept by the framework and read again at this call, so changing the host
    // alone would not be enough. Without a level it becomes the largest u32, which the player's
    // level 5 cannot reach.
    rounds->OnGameParametersLoaded();
    EXPECT_EQ(rounds->GetUnlockLevel(), 0xFFFFFFFFu);
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_ELIGIBLE").size(), 5u);
}

TEST_F(RivalsRound, AnInactiveLocalPlayerIsAnnouncedWhilePlaying) {
    ASSERT_NO_FATAL_FAILURE(Playing());
    CRoundHeard heard;
    local->Deactivate();
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_LOCAL_PLAYER_INACTIVE").size(), 1u);
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    // The player is still inactive, but the previous Frame has moved the round to done, so nothing
    // more is announced.
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_LOCAL_PLAYER_INACTIVE").size(), 1u) << "only while a round plays";
}

TEST_F(RivalsRound, NoMatchOutsideAnArenaReportsNoPlayerAndStops) {
    Frame();
    CRoundHeard heard;
    Post("EVENT_RIVALS_NO_MATCH");
    // Checked before any Frame: the report comes from handling the event itself, while the change
    // of state waits for the next update.
    EXPECT_EQ(heard.Of("EVENT_RIVALS_NO_PLAYER").size(), 1u);
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kNoRival));
    ASSERT_EQ(heard.Of("EVENT_RIVALS_STOP").size(), 1u);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_STOP")[0].payload);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_ZERUZEVURA_JOINED").empty());
}

TEST_F(RivalsRound, NoMatchWhileWaitingSkipsTheSongQuietly) {
    // A minute ahead is far outside the window, so the framework is still waiting when the event
    // arrives.
    host.channel.m_uNextStartMs = kNow + 60000;
    CRoundHeard heard;
    Post("EVENT_RIVALS_NO_MATCH");
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kNoRival));
    // No start was posted for this song, so there is no stop either, nor an intro to hide. The
    // state is done, which keeps the song from starting once its window opens.
    EXPECT_EQ(heard.Flow(), std::vector<std::string>{"EVENT_RIVALS_NO_PLAYER"});
}

// Extends the fixture to an arena round that is already starting, with all records ready and free,
// and a remote player in slot 1 who is not activated. Tests then fill host.list and post
// EVENT_RIVALS_NO_MATCH to see which record is brought in.
class RivalsArena : public RivalsRound {
public:
    void SetUp() override {
        RivalsRound::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before its players and framework are used.
        if (HasFatalFailure()) return;
        for (u32 k = 0; k < IRivalsFrameworkHost::kMaxZeruzevuras; ++k) {
            records[k].m_userId = CCorventUserID(0x100 + k);
            // The record's position k, its user id 0x100 + k and the last number of a listed entry
            // go together: the entry with id 0x104 and number 4 stands for records[4].
            host.zeruzevuras.push_back({&records[k], true, false, 0x100 + k});
        }
        Post("EVENT_RIVALS_ARENA_STARTED");
        Frame();
        ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kStarting);
        ASSERT_NE(RivalPlayer(), nullptr);
    }
    CZeruzevuraRecord records[IRivalsFrameworkHost::kMaxZeruzevuras];
};

TEST_F(RivalsArena, NoMatchBringsInTheZeruzevuraListedNearestToThePlayer) {
    // The local player is at place 3. Distance is counted in places in this list, with other
    // players included: 0x104 is at place 0, 0x105 at 2, 0x106 at 5 and 0x107 at 6.
    host.list = {{0x104, true, false, 4}, {kOtherId}, {0x105, true, true, 5}, {kLocalId}, {kRivalId},
                 {0x106, true, false, 6}, {0x107, true, false, 7}};
    CRoundHeard heard;
    Post("EVENT_RIVALS_NO_MATCH");
    const auto joined = heard.Of("EVENT_RIVALS_ZERUZEVURA_JOINED");
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].record, &records[6]) << "the built-in one is passed over; 6 is two places off, 4 three";
    EXPECT_EQ(joined[0].index, 1) << "the second player's slot";
    EXPECT_EQ(joined[0].joined, 1u);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_NO_PLAYER").empty());
    EXPECT_TRUE(rounds->IsZeruzevuraRival());

    // Alone in the session, a zeruzevura round goes on.
    host.sessionPlayers = 1;
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kStarting);
    CPlayer* rival = players->GetPlayerAtIndex(1);
    // The test itself gives the slot the chosen record's id, then reports the player as activated,
    // as for any other rival.
    rival->SetOnlineUserID(0x106);
    Activated(rival);
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kPlaying);
    EXPECT_EQ(heard.Of("EVENT_RIVALS_PAIRED").back().player, 0x106u);
    Post("EVENT_STATE_LEADOUT_ENTER");
    Frame();
    EXPECT_EQ(heard.Of("EVENT_RIVALS_RESULTS_READY").back().outcome, 1u) << "listed below the player";
    // The mark ends with the round, so the next round applies the session size check again.
    EXPECT_FALSE(rounds->IsZeruzevuraRival());
}

TEST_F(RivalsArena, AnEqualDistanceTakesTheFirst) {
    // Both are one place away from the local player, 0x102 above and 0x103 below; the earlier
    // entry is kept.
    host.list = {{0x102, true, false, 2}, {kLocalId}, {0x103, true, false, 3}};
    CRoundHeard heard;
    Post("EVENT_RIVALS_NO_MATCH");
    ASSERT_EQ(heard.Of("EVENT_RIVALS_ZERUZEVURA_JOINED").size(), 1u);
    EXPECT_EQ(heard.Of("EVENT_RIVALS_ZERUZEVURA_JOINED")[0].record, &records[2]);
}

TEST_F(RivalsArena, WithoutListedZeruzevurasARandomFreeOneIsTaken) {
    host.list = {{kLocalId}};
    // Record 0 is in use and record 1 carries the local player's own id, so both drop out. The
    // candidates are records 2 to 8, and 9 % 7 = 2 picks the third of them, record 4.
    host.zeruzevuras[0].m_bInUse = true;
    host.zeruzevuras[1].m_uUserId = kLocalId;  // made from the player
    host.random = 9;                           // 9 % 7 candidates: the third, record 4
    CRoundHeard heard;
    Post("EVENT_RIVALS_NO_MATCH");
    ASSERT_EQ(heard.Of("EVENT_RIVALS_ZERUZEVURA_JOINED").size(), 1u);
    EXPECT_EQ(heard.Of("EVENT_RIVALS_ZERUZEVURA_JOINED")[0].record, &records[4]);
}

TEST_F(RivalsArena, AZeruzevuraThatCannotComeIsNoPlayer) {
    struct SCase {
        const char* what;
        void (*apply)(RivalsArena&);
    };
    // The cases fail at different points, from the service being killed to the slot being missing,
    // but all must end like a missing match outside an arena: one no-player event, no join, and
    // reason kNoRival. The cases after the first set their own list, since the list is not reset
    // between them.
    const SCase cases[] = {
        {"the zeruzevura kill switch", [](RivalsArena& t) { t.hooks.Kill({CGameponentRivalsFramework::kZeruzevuraService}); }},
        {"the chosen record not ready", [](RivalsArena& t) {
             t.host.list = {{kLocalId}, {0x103, true, false, 3}};
             t.host.zeruzevuras[3].m_bReady = false;
         }},
        {"an index outside the records", [](RivalsArena& t) { t.host.list = {{kLocalId}, {0x1FF, true, false, 12}}; }},
        {"fewer than nine records", [](RivalsArena& t) {
             t.host.list = {{kLocalId}};
             // Eight is one short of the nine records that the random choice needs, even though
             // all eight are free.
             t.host.zeruzevuras.resize(8);
         }},
        {"no free slot for it", [](RivalsArena& t) {
             t.host.list = {{kLocalId}, {0x103, true, false, 3}};
             // The zeruzevura takes over the second player's slot, so without a player there it
             // has nowhere to go, though record 3 itself would do.
             t.players->RemovePlayer(1);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        RivalsArena& self = *this;
        c.apply(self);
        CRoundHeard heard;
        Post("EVENT_RIVALS_NO_MATCH");
        EXPECT_TRUE(heard.Of("EVENT_RIVALS_ZERUZEVURA_JOINED").empty());
        EXPECT_EQ(heard.Of("EVENT_RIVALS_NO_PLAYER").size(), 1u);
        Frame();
        EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kNoRival));
        // Back to a fresh starting round.
        hooks.Kill({});
        // Restores the size first, so that the loop can then overwrite every entry, including one
        // marked as not ready.
        host.zeruzevuras.resize(IRivalsFrameworkHost::kMaxZeruzevuras);
        for (u32 k = 0; k < IRivalsFrameworkHost::kMaxZeruzevuras; ++k)
            host.zeruzevuras[k] = {&records[k], true, false, 0x100 + k};
        // Only the last case empties the slot; adding a player while it is taken would fail.
        if (!players->GetPlayerAtIndex(1)) {
            ASSERT_NE(RivalPlayer(), nullptr);
        }
        // The arena was not stopped, so after this event the next Frame starts another arena
        // round.
        Post("EVENT_SONG_BEGIN");
        Frame();
        ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kStarting);
    }
}

TEST_F(RivalsRound, IncomingUpdatesPassOnUnlessTheGuideShows) {
    CRoundHeard heard;
    CEventDataRemotePlayerUpdateData update;
    update.m_tUserID = UserID(kRivalId);
    Post("EVENT_RIVALS_INCOMING_PLAYER_UPDATE", &update);
    const auto passed = heard.Of("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE");
    ASSERT_EQ(passed.size(), 1u);
    // The lookup by type gives null for any other payload, so this checks that what was passed on
    // is still a player update.
    const auto* copy = PayloadAs<CEventDataRemotePlayerUpdateData>(kEventArgPayload, uptr(passed[0].object));
    ASSERT_NE(copy, nullptr);
    host.channel.m_bGuideShowing = true;
    Post("EVENT_RIVALS_INCOMING_PLAYER_UPDATE", &update);
    // The count includes the update passed on before, so staying at 1 means the second one was
    // dropped.
    EXPECT_EQ(heard.Of("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE").size(), 1u);
}

TEST_F(RivalsRound, ShuttingDownMidRoundStopsItAbandoned) {
    ASSERT_NO_FATAL_FAILURE(Playing());
    CRoundHeard heard;
    rounds->Shutdown();
    Deliver();
    // The reason is set by Shutdown itself, without another Frame; the stop event needs the
    // Deliver above to be heard.
    EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kShutDown));
    ASSERT_EQ(heard.Of("EVENT_RIVALS_STOP").size(), 1u);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_STOP")[0].payload);
    // Unsubscribed: events change nothing any more.
    Post("EVENT_SONG_BEGIN");
    // A framework that still listened would have gone to waiting on this event, as it does after a
    // completed round.
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    // Released here so that TearDown does not shut it down a second time.
    rounds.reset();
}

TEST_F(RivalsRound, ShuttingDownWhileWaitingPostsNothing) {
    CRoundHeard heard;
    rounds->Shutdown();
    Deliver();
    // Looks at everything heard and not at Flow, so eligibility and published data are ruled out
    // too. There was no start, so there is nothing to stop.
    EXPECT_TRUE(heard.seen.empty());
    rounds.reset();
}

}  // namespace
