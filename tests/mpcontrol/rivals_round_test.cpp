// A rivals round of channel play from start to results through the real
// pairing module, rivals channel and session: this game hosts, Bo joins
// over the loopback; the round flow starts the round, the pairing finds
// Bo, the round is ranked at the lead-out and stopped.
#include "game/payload/player_payloads.h"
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
constexpr u64 kSongStart = 1800000000000ull;
constexpr u32 kSong = 77;

// The layers above the game as the round sees them: the real session's
// player count, a fixed schedule and progression, the ranking given.
class CSessionRoundHost final : public IRivalsFrameworkHost {
public:
    explicit CSessionRoundHost(MultiplayerController*& controller) : m_controller(controller) {}
    bool GetChannelState(SRivalsChannelState& out) override {
        out.m_bRivalsChannel = true;
        out.m_uNextStartMs = kSongStart;
        out.m_uNextSongId = kSong;
        out.m_bNextRivals = true;
        return true;
    }
    bool IsMenuUp(u32) override { return false; }
    bool GetProgression(u32, bool& loaded, u32& level) override {
        loaded = true;
        level = 10;
        return true;
    }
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
    u32 GetPlayerList(SRivalsListedPlayer* out) override {
        for (size_t i = 0; i < ranking.size() && i < kMaxPlayers; ++i) out[i].m_uId = ranking[i];
        return u32(ranking.size());
    }
    u32 GetZeruzevuras(SRivalsZeruzevura*) override { return 0; }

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
class CRoundEvents : public CEventsHeard<SRoundEvent> {
public:
    using SSeen = SRoundEvent;
    CRoundEvents()
        : CEventsHeard({"EVENT_RIVALS_START", "EVENT_RIVALS_STOP", "EVENT_RIVALS_PAIRED", "EVENT_RIVALS_RESULTS_READY",
                        RivalsEvents::kPlayerJoined, RivalsEvents::kPlayerLeft},
                       [](SSeen& s, u32 kind, uptr value) {
                           s.payload = (kind == kEventArgPayload || kind == kEventArgPayload2) && value;
                           if (const auto* p = PayloadAs<CEventDataRivalsPlayer>(kind, value)) s.player = p->m_tUserID.Get();
                           if (const auto* r = PayloadAs<CEventDataRivalsResultsReady>(kind, value)) {
                               s.player = r->m_tUserID.Get();
                               s.win = r->m_bResultA;
                               s.left = r->m_bResultB;
                               s.outcome = r->m_uValue;
                           }
                       }) {}
};

class RivalsRoundOverSessions : public RivalsWorld {
protected:
    void SetUp() override {
        RivalsWorld::SetUp();
        if (HasFatalFailure()) return;
        GameplayRegistration::EnsureRegistered();
        options = Register<OptionsModel>(OptionsModel::kKey, false);
        totem = Register<RealTimeTotem>(RealTimeTotem::kKey, false);
        rivals = Register<CRivals>(CRivals::kKey, false);
        options->Initialise(nullptr);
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
        EventManager::Instance().Dispatch();
        rounds = std::make_unique<CGameponentRivalsFramework>();
        ASSERT_EQ(rounds->Initialise(nullptr), 0u);
    }
    void TearDown() override {
        if (rounds) rounds->Shutdown();
        rounds.reset();
        EventManager::Instance().Dispatch();
        CGamePlayers::Destroy();
        CPlayerServices::Get().SetPrimaryUser(CPlayerServices::kNoUser);
        data.reset();
        RivalsFrameworkHooks::SetHost(nullptr);
        if (rivals) rivals->Shutdown();
        if (options) options->Shutdown();
        RivalsWorld::TearDown();
    }
    void Frame() {
        rounds->Update(0.016f);
        EventManager::Instance().Dispatch();
    }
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
        bo = &HostedWith("Bo", kBo);
        ASSERT_FALSE(HasFatalFailure());
        dataController->Start();
        feed = std::make_unique<CTotemFeed>(*totem);
        feed->Set({TotemEntry(kOnlineId, 100), TotemEntry(kBo, 500)});
        ASSERT_NO_FATAL_FAILURE(Prefers(kOnlineId, true));
        ASSERT_NO_FATAL_FAILURE(Prefers(kBo, true));

        Frame();
        ASSERT_EQ(rounds->GetState(), CGameponentRivalsFramework::kStarting);
        ASSERT_EQ(rivals->GetState(), RIVALS_STATE_PAIR) << "the pairing module took the start";
        rivals->Update(0.0f);
        ASSERT_EQ(rivals->GetState(), RIVALS_STATE_GREET);
        ASSERT_TRUE(SendFrom(*bo, 101, GreetBytes(kBo, 9)));
        ASSERT_TRUE(StepUntil([&] { return rivals->GetGreetReceivedFrom() == kBo; }));
        watch.Advance(1.0);
        rivals->Update(0.0f);
        EventManager::Instance().Dispatch();
        ASSERT_EQ(rivals->GetState(), RIVALS_STATE_REALTIME);
        EXPECT_EQ(rivals->GetActiveRoundId(), CGameponentRivalsFramework::RoundId(kSongStart, kSong));

        CPlayer* rival = players->AddPlayer(1, 1u << kRoleGuitar, kUser + 1);
        ASSERT_NE(rival, nullptr);
        rival->SetOnlineUserID(kBo);
        if (auto* r = rival->Find<CPlayerDataRemote>()) r->m_bRemote = 1;
        rival->Activate();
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
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    EXPECT_EQ(rounds->GetReason(), u32(CGameponentRivalsFramework::kConnectionLost));
    ASSERT_EQ(heard.Of("EVENT_RIVALS_STOP").size(), 1u);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_STOP")[0].payload);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_RESULTS_READY").empty());
    rounds->PublishOutputData();
    EXPECT_TRUE(rounds->GetOutput().m_bFlag) << "the rival left";
}

TEST_F(RivalsRoundOverSessions, WithNobodyToPairTheRoundEndsWithNoRival) {
    CRoundEvents heard;
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
    ASSERT_TRUE(StepUntil([&] { return Game() && Game()->GetState() == ESESSIONSTATE_TICKING && Listed(1); }));
    dataController->Start();
    feed = std::make_unique<CTotemFeed>(*totem);
    feed->Set({TotemEntry(kOnlineId, 100)});
    ASSERT_NO_FATAL_FAILURE(Prefers(kOnlineId, true));
    Post(RivalsEvents::kEnabled);
    // One player: eligible, but the connection check stops a human round.
    Frame();
    ASSERT_EQ(heard.Of("EVENT_RIVALS_START").size(), 1u);
    rivals->Update(0.0f);
    EventManager::Instance().Dispatch();
    Frame();
    EXPECT_EQ(rounds->GetState(), CGameponentRivalsFramework::kDone);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_PAIRED").empty());
    ASSERT_EQ(heard.Of("EVENT_RIVALS_STOP").size(), 1u);
    EXPECT_TRUE(heard.Of("EVENT_RIVALS_STOP")[0].payload);
}

}  // namespace
