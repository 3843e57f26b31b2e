// A rivals round of channel play from start to results through the real
// pairing module, rivals channel and session: this game hosts, Bo joins
// over the loopback; the round flow starts the round, the pairing finds
// Bo, the round is ranked at the lead-out and stopped.
#include "app/rivals_framework_host.h"
#include "channel/session/session_state.h"
#include "game/payload/player_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/rules/session_model_data.h"
#include "game/services/game_parameters.h"
#include "game/session/song_state_machine.h"
#include "online/time_provider.h"
#include "game/rules/channel_gameponents.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"
#include "multiplayer/options_model.h"
#include "multiplayer/rivals/rivals.h"
#include "tests/mpcontrol/rivals_world.h"
#include "tests/support/events_heard.h"
#include "tests/support/totem_feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace rivalstest;

constexpr u64 kBo = 0x0000000C00000002ull;
// Round times are measured from this start. Both time sources in these tests begin at kSongStart -
// 4000, so a round sees its song four seconds ahead.
constexpr u64 kSongStart = 1800000000000ull;
constexpr u32 kSong = 77;

// The layers above the game as the round sees them: the real session's
// player count, a fixed schedule and progression, the ranking given.
class CSessionRoundHost final : public IRivalsFrameworkHost {
public:
    // Binds to the fixture's controller pointer itself, not its value. The host is built with the
    // fixture, before SetUp runs, so each later call reads whatever the pointer holds at that
    // moment.
    explicit CSessionRoundHost(MultiplayerController*& controller) : m_controller(controller) {}
    bool GetChannelState(SRivalsChannelState& out) override {
        out.m_bRivalsChannel = true;
        out.m_uNextStartMs = kSongStart;
        out.m_uNextSongId = kSong;
        out.m_bNextRivals = true;
        return true;
    }
    bool IsMenuUp(u32) override { return false; }
    // Reports a loaded level of 10 for whichever player is asked about, well above the unlock
    // level of 1 given below, so progression does not hold a round back.
    bool GetProgression(u32, bool& loaded, u32& level) override {
        loaded = true;
        level = 10;
        return true;
    }
    // Returns -1 when there is no controller or no player list under kKey, which keeps "no
    // session" apart from a session that is present but empty.
    i32 GetSessionPlayerCount() override {
        const SessionPlayerList* players = m_controller ? m_controller->GetSessionPlayers(kKey) : nullptr;
        return players ? i32(players->Count()) : -1;
    }
    bool GetUnlockLevel(u32& level) override {
        level = 1;
        return true;
    }
    u64 NowMs() override { return now; }
    u32 Random() override { return 0; }
    // Writes only m_uId and leaves the other fields as the caller had them. The ranking starts
    // empty, so the answer is 0 players until a test fills it in.
    u32 GetPlayerList(SRivalsListedPlayer* out) override {
        for (size_t i = 0; i < ranking.size() && i < kMaxPlayers; ++i) out[i].m_uId = ranking[i];
        return u32(ranking.size());
    }
    u32 GetZeruzevuras(SRivalsZeruzevura*) override { return 0; }

    // Stands still unless a test changes it, so the distance to the song start does not depend on
    // how long the test takes to run.
    u64 now = kSongStart - 4000;
    std::vector<u64> ranking;

private:
    MultiplayerController*& m_controller;
};

struct SRoundEvent {
    std::string event;
    bool payload = false;
    u64 player = 0;
    bool win = false, left = false;
    u32 outcome = 0;
};
// Records the round's events in the order heard, reduced to plain values, so a test can check them
// after the payload objects are gone. It hears only what is dispatched during its lifetime, so
// tests create it before pairing begins.
class CRoundEvents : public CEventsHeard<SRoundEvent> {
public:
    using SSeen = SRoundEvent;
    CRoundEvents()
        : CEventsHeard({"EVENT_RIVALS_START", "EVENT_RIVALS_STOP", "EVENT_RIVALS_PAIRED", "EVENT_RIVALS_RESULTS_READY",
                        RivalsEvents::kPlayerJoined, RivalsEvents::kPlayerLeft},
                       [](SSeen& s, u32 kind, uptr value) {
                           // True only for an argument of one of the two payload kinds with a
                           // non-null value. The tests use it to tell a plain stop from one that
                           // carries data.
                           s.payload = (kind == kEventArgPayload || kind == kEventArgPayload2) && value;
                           // The cast yields null for a payload of another type, so an event
                           // naming no player keeps player at 0 and the remaining fields keep
                           // their defaults.
                           if (const auto* p = PayloadAs<CEventDataRivalsPlayer>(kind, value)) s.player = p->m_tUserID.Get();
                           if (const auto* r = PayloadAs<CEventDataRivalsResultsReady>(kind, value)) {
                               s.player = r->m_tUserID.Get();
                               s.win = r->m_bResultA;
                               s.left = r->m_bResultB;
                               s.outcome = r->m_uValue;
                           }
                       }) {}
};

// Runs the round flow (rounds) and the pairing module (rivals) side by side, joined only by
// events. Frame drives the round flow, while tests call rivals->Update themselves, so each pairing
// step can be checked on its own.
class RivalsRoundOverSessions : public RivalsWorld {
protected:
    void SetUp() override {
        RivalsWorld::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // setup would go on with objects that may not have been made.
        if (HasFatalFailure()) return;
        GameplayRegistration::EnsureRegistered();
        options = Register<OptionsModel>(OptionsModel::kKey, false);
        totem = Register<RealTimeTotem>(RealTimeTotem::kKey, false);
        rivals = Register<CRivals>(CRivals::kKey, false);
        options->Initialise(nullptr);
        // Pairing time comes from the manual watch and moves only when a test calls watch.Advance.
        rivals->SetTickSource(&watch);
        rivals->Initialise(nullptr);
        RivalsFrameworkHooks::SetHost(&roundHost);
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        data->SetRivalsOptIn(1);
        players = CGamePlayers::Create();
        ASSERT_NE(players, nullptr);
        local = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
        ASSERT_NE(local, nullptr);
        local->SetOnlineUserID(kOnlineId);
        local->Activate();
        CPlayerServices::Get().SetPrimaryUser(kUser);
        // Delivers whatever the setup above has queued before the round flow is created, so the
        // round does not start out by hearing setup events.
        EventManager::Instance().Dispatch();
        rounds = std::make_unique<CGameponentRivalsFramework>();
        ASSERT_EQ(rounds->Initialise(nullptr), 0u);
    }
    void TearDown() override {
        // The round flow goes first, while the players, game data and modules it was started with
        // still exist. The null checks here and below cover a SetUp that stopped early.
        if (rounds) rounds->Shutdown();
        rounds.reset();
        EventManager::Instance().Dispatch();
        CGamePlayers::Destroy();
        CPlayerServices::Get().SetPrimaryUser(CPlayerServices::kNoUser);
        data.reset();
        // The hook holds a plain pointer to roundHost, a fixture member, so it is cleared before
        // the fixture goes away.
        RivalsFrameworkHooks::SetHost(nullptr);
        if (rivals) rivals->Shutdown();
        if (options) options->Shutdown();
        RivalsWorld::TearDown();
    }
    // Updates first and dispatches second, so events posted by the update have reached their
    // listeners before the caller checks anything. An event posted just before Frame is likewise
    // delivered after that update, not before it.
    void Frame() {
        rounds->Update(0.016f);
        EventManager::Instance().Dispatch();
    }
    // The event object doubles as the option's value and supplies its own option key through
    // GetKind. The ASSERTs leave only this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Prefers(u64 id, bool pairing) {
        ASSERT_TRUE(options->AddUser(id));
        CEventDataRivalsEnabled e;
        e.m_uOnlinePlayerID = id;
        e.m_bPairing = pairing;
        ASSERT_TRUE(options->SetOption(id, e.GetKind(), e));
    }
    // Hosted with Bo, the round started and Bo paired and greeted both
    // ways; the remote play brings Bo in as the rival player.
    void PairedWithBo(CDevice*& bo) {
        // Handed back through the parameter because a function using ASSERT must return void.
        bo = &HostedWith("Bo", kBo);
        ASSERT_FALSE(HasFatalFailure());
        dataController->Start();
        feed = std::make_unique<CTotemFeed>(*totem);
        feed->Set({TotemEntry(kOnlineId, 100), TotemEntry(kBo, 500)});
        ASSERT_NO_FATAL_FAILURE(Prefers(kOnlineId, true));
        ASSERT_NO_FATAL_FAILURE(Prefers(kBo, true));

        // One frame covers both halves of the start: the update moves the round to kStarting, and
        // the dispatch carries the start to the pairing module, which enters its PAIR state.
        Frame();
        ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kStarting);
        ASSERT_EQ(rivals->GetState(), RIVALS_STATE_PAIR) << "the pairing module took the start";
        rivals->Update(0.0f);
        ASSERT_EQ(rivals->GetState(), RIVALS_STATE_GREET);
        // The body is 20 bytes: Bo's id in 8, a zero header word in 4 and the greet time 9 in 8.
        // It crosses the loopback session, so the next line steps the world until it arrives.
        ASSERT_TRUE(SendFrom(*bo, 101, GreetBytes(kBo, 9)));
        ASSERT_TRUE(StepUntil([&] { return rivals->GetGreetReceivedFrom() == kBo; }));
        watch.Advance(1.0);
        rivals->Update(0.0f);
        EventManager::Instance().Dispatch();
        ASSERT_EQ(rivals->GetState(), RIVALS_STATE_REALTIME);
        // Both modules must name the same round. The id is built from the start time and song that
        // roundHost reported, not from anything Bo sent.
        EXPECT_EQ(rivals->GetActiveRoundId(), CGameponentRivalsFramework::RoundId(kSongStart, kSong));

        CPlayer* rival = players->AddPlayer(1, 1u << kRoleGuitar, kUser + 1);
        ASSERT_NE(rival, nullptr);
        rival->SetOnlineUserID(kBo);
        if (auto* r = rival->Find<CPlayerDataRemote>()) r->m_bRemote = 1;
        rival->Activate();
        // Lives on the stack and is posted by pointer, so the Dispatch below has to run before
        // this function returns.
        CEventDataPlayer activated(1, rival);
        Post("EVENT_RIVALS_PLAYER_ACTIVATED", &activated);
        EventManager::Instance().Dispatch();
        Frame();
        ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kPlaying);
    }

    CSessionRoundHost roundHost{controller};
    OptionsModel* options = nullptr;
    RealTimeTotem* totem = nullptr;
    std::unique_ptr<CTotemFeed> feed;
    CRivals* rivals = nullptr;
    std::unique_ptr<CGameData> data;
    CGamePlayers* players = nullptr;
    CPlayer* local = nullptr;
    std::unique_ptr<CGameponentRivalsFramework> rounds;
};

TEST_F(RivalsRoundOverSessions, ARoundRunsFromStartToResultsWithThePairedRival) {
    CRoundEvents heard;
    CDevice* bo = nullptr;
    ASSERT_NO_FATAL_FAILURE(PairedWithBo(bo));
    ASSERT_EQ(heard.Of(RivalsEvents::kPlayerJoined).size(), 1u);
    EXPECT_EQ(heard.Of(RivalsEvents::kPlayerJoined)[0].player, kBo);
    ASSERT_EQ(heard.Of("EVENT_RIVALS_PAIRED").size(), 1u);
    EXPECT_EQ(heard.Of("EVENT_RIVALS_PAIRED")[0].player, kBo);

    // Bo is placed ahead of the local player, so the result must name Bo as the rival and report
    // no win.
    roundHost.ranking = {kBo, kOnlineId};
    Post("EVENT_STATE_LEADOUT_ENTER");
    EventManager::Instance().Dispatch();
    Frame();
    const auto results = heard.Of("EVENT_RIVALS_RESULTS_READY");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].player, kBo);
    EXPECT_FALSE(results[0].win);
    EXPECT_EQ(results[0].outcome, 2u);
    ASSERT_EQ(heard.Of("EVENT_RIVALS_STOP").size(), 1u);
    // A round that runs to its end stops without a payload; the two rounds cut short below stop
    // with one.
    EXPECT_FALSE(heard.Of("EVENT_RIVALS_STOP")[0].payload);
    EXPECT_EQ(rivals->GetState(), RIVALS_STATE_READY) << "the pairing module stopped with the round";
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
}

TEST_F(RivalsRoundOverSessions, BoLeavingMidRoundEndsItWithTheRivalLeftAndTheConnectionCheck) {
    CRoundEvents heard;
    CDevice* bo = nullptr;
    ASSERT_NO_FATAL_FAILURE(PairedWithBo(bo));
    roundHost.ranking = {kBo, kOnlineId};
    bo->controller->LeaveSession(&bo->key);
    ASSERT_TRUE(StepUntil([&] { return !heard.Of(RivalsEvents::kPlayerLeft).empty(); }));
    EventManager::Instance().Dispatch();
    // Alone in the session: the round stops as a lost connection, abandoned.
    ASSERT_TRUE(StepUntil([&] { return roundHost.GetSessionPlayerCount() < 2; }));
    // Runs only once the session count has fallen below 2, because the round finds the lost
    // connection during its own update.
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kConnectionLost));
    ASSERT_EQ(heard.Of("EVENT_RIVALS_STOP").size(), 1u);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_STOP")[0].payload);
    // No results are posted even though a ranking was available, so a lost connection ends the
    // round without ranking it.
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_RESULTS_READY").empty());
    // Refreshes the output that GetOutput reads on the next line.
    rounds->PublishOutputData();
    EXPECT_TRUE(rounds->GetOutput().m_bFlag) << "the rival left";
}

TEST_F(RivalsRoundOverSessions, WithNobodyToPairTheRoundEndsWithNoRival) {
    CRoundEvents heard;
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
    // Game() is tested first because Listed reads through it without a check of its own.
    ASSERT_TRUE(StepUntil([&] { return Game() && Game()->GetState() == ESESSIONSTATE_TICKING && Listed(1); }));
    dataController->Start();
    feed = std::make_unique<CTotemFeed>(*totem);
    feed->Set({TotemEntry(kOnlineId, 100)});
    ASSERT_NO_FATAL_FAILURE(Prefers(kOnlineId, true));
    Post(RivalsEvents::kEnabled);
    // One player: eligible, but the connection check stops a human round.
    Frame();
    ASSERT_EQ(heard.Of("EVENT_RIVALS_START").size(), 1u);
    // Gives the pairing module its chance with only the local player in the totem. The frame that
    // follows ends the round, and no pairing is ever announced.
    rivals->Update(0.0f);
    EventManager::Instance().Dispatch();
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_PAIRED").empty());
    ASSERT_EQ(heard.Of("EVENT_RIVALS_STOP").size(), 1u);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_STOP")[0].payload);
}

// The application's host, installed as the game installs it, answers the
// round from the real objects: the session over the loopback, the totem's
// players, the game's clock, the channel session's schedule and the local
// player's superstar standing.
class CFixedTime final : public ITimeProvider {
public:
    bool IsAvailable() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(i64(ms)); }
    u64 ms = kSongStart - 4000;
};

TEST_F(RivalsRoundOverSessions, TheApplicationsHostAnswersFromTheRunningGame) {
    AppRivalsFramework::Install();
    IRivalsFrameworkHost* host = RivalsFrameworkHooks::GetHost();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host, static_cast<IRivalsFrameworkHost*>(&roundHost)) << "the application's host replaced the test's";

    // Nothing running yet: no channel, no clock, no session.
    SRivalsChannelState channel;
    EXPECT_FALSE(host->GetChannelState(channel));
    EXPECT_EQ(host->NowMs(), 0u);
    EXPECT_EQ(host->GetSessionPlayerCount(), -1);
    // Starts out true so that the false expected after the statistics exist must have been written
    // by the host.
    bool loaded = true;
    u32 level = 0;
    EXPECT_FALSE(host->GetProgression(kUser, loaded, level)) << "no statistics for the player";
    EXPECT_FALSE(host->GetUnlockLevel(level)) << "the game parameters are not loaded";
    EXPECT_FALSE(host->IsMenuUp(0));
    EXPECT_FALSE(host->IsMenuUp(7));

    // The session with Bo and the totem's players, in the totem's order.
    CDevice& bo = HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(host->GetSessionPlayerCount(), 2);
    feed = std::make_unique<CTotemFeed>(*totem);
    feed->Set({TotemEntry(kOnlineId, 100), TotemEntry(kBo, 500)});
    SRivalsListedPlayer listed[IRivalsFrameworkHost::kMaxPlayers];
    const u32 n = host->GetPlayerList(listed);
    // Read back from the totem rather than written out, so the check holds however the totem sorts
    // scores of 100 and 500.
    std::vector<u64> order;
    for (RealTimeTotemIterator it = totem->FirstPlayer(); it.IsValid(); it.Next())
        order.push_back(it.GetPlayerEntry().m_playerId.m_uId);
    ASSERT_EQ(n, order.size());
    ASSERT_EQ(n, 2u);
    for (u32 i = 0; i < n; ++i) {
        EXPECT_EQ(listed[i].m_uId, order[i]);
        EXPECT_FALSE(listed[i].m_bZeruzevura);
    }

    // Once the player session model publishes, its list (zeruzevuras
    // included) is the ranking.
    SessionPlayerEntryList published;
    PlayerEntry zed;
    zed.m_playerId = CCorventUserID(CCorventUserID::kInvalid);
    zed.m_bZeruzevura = 1;
    zed.m_bBuiltIn = 1;
    zed.m_iZeruzevuraIndex = 4;
    published.Add(zed);
    PlayerEntry boEntry;
    boEntry.m_playerId = CCorventUserID(kBo);
    published.Add(boEntry);
    CGameponentPlayerSessionModelData model;
    model.m_pPlayers = &published;
    // No Dispatch comes before the read below, so the host is expected to have the list by the
    // time Post returns.
    Post(CGameponentPlayerSessionModelData::kPublishName, &model);
    ASSERT_EQ(host->GetPlayerList(listed), 2u);
    EXPECT_EQ(listed[0].m_uId, CCorventUserID::kInvalid);
    EXPECT_TRUE(listed[0].m_bZeruzevura);
    EXPECT_TRUE(listed[0].m_bBuiltIn);
    EXPECT_EQ(listed[0].m_iZeruzevuraIndex, 4);
    EXPECT_EQ(listed[1].m_uId, kBo);
    // Empties the source list; the host must still answer 2, which shows it does not read through
    // the model's pointer later.
    published.Clear();
    EXPECT_EQ(host->GetPlayerList(listed), 2u) << "a copy of what was published";

    // The game's clock and the channel's next song.
    CFixedTime time;
    Clock& clock = Clock::Create();
    clock.AddSource(&time, 10);
    EXPECT_EQ(host->NowMs(), kSongStart - 4000);
    CSongStateMachine* machine = CSongStateMachine::Create();
    CQBTVSessionState* session = CQBTVSessionState::Create();
    // The two tracks carry different ids, 5 and 77, so an answer taken from the current track
    // instead of the next one would fail.
    SScheduledTrack current, next;
    current.m_uTrackId = 5;
    current.m_bIsRivalsMarker = 1;
    next.m_uTrackId = kSong;
    next.m_tStart = CTimeValue::FromMs(i64(kSongStart));
    next.m_bIsRivalsMarker = 1;
    session->AdvanceTrack(&current, &next);
    ASSERT_TRUE(host->GetChannelState(channel));
    EXPECT_TRUE(channel.m_bRivalsChannel);
    EXPECT_EQ(channel.m_uNextStartMs, kSongStart);
    EXPECT_EQ(channel.m_uNextSongId, kSong);
    EXPECT_TRUE(channel.m_bNextRivals);
    EXPECT_FALSE(channel.m_bGuideShowing);

    // The local player's superstar standing, once its row has been read.
    auto stats = std::make_unique<CPlayerStatistics>(local);
    CSuperstarStats* superstar = stats->GetSuperstarStats();
    ASSERT_NE(superstar, nullptr);
    // Succeeds as soon as the player has statistics, but loaded stays false until the leaderboard
    // answer below. Callers must check both before using the level.
    ASSERT_TRUE(host->GetProgression(kUser, loaded, level));
    EXPECT_FALSE(loaded);
    superstar->OnLeaderboardAnswer(0, 1, 0, nullptr);
    ASSERT_TRUE(host->GetProgression(kUser, loaded, level));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(level, superstar->GetStatus());

    // A round asks to hear the game parameters while it runs.
    CGameParameters& parameters = data->GetParameters();
    // Compared as a difference because the fixture's own round is already initialised and may be
    // counted here.
    const u32 listeners = parameters.GetListenerCount();
    CGameponentRivalsFramework second;
    ASSERT_EQ(second.Initialise(nullptr), 0u);
    EXPECT_EQ(parameters.GetListenerCount(), listeners + 1);
    second.Shutdown();
    EXPECT_EQ(parameters.GetListenerCount(), listeners);

    // Bo leaves: the session count follows.
    bo.controller->LeaveSession(&bo.key);
    ASSERT_TRUE(StepUntil([&] { return host->GetSessionPlayerCount() == 1; }));

    // Ends the statistics while local still exists, since TearDown destroys the players. The time
    // source is likewise removed before the clock is destroyed and before the local object goes
    // out of scope.
    stats.reset();
    CQBTVSessionState::Destroy();
    machine->Destroy();
    clock.RemoveSource(&time);
    Clock::Destroy();
    AppRivalsFramework::Uninstall();
    // Uninstalling leaves no host at all and does not bring roundHost back, so TearDown shuts the
    // fixture's round down without one.
    EXPECT_EQ(RivalsFrameworkHooks::GetHost(), nullptr);
}

}  // namespace
