// The player reward system's teardown: the track-rewards session it closes
// (through the telemetry bridge the game installs, against the booted
// game's primary user) and the handlers that stop listening.
#include "game/payload/ui_payloads.h"
#include "game/rules/player_reward_system.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "telemetry/sessions/score_telemetry_bridge.h"
#include "telemetry/sessions/session_context.h"
#include "tests/game_object/game_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Every EVENT_SESSION_SET for the track-rewards session: action and user.
struct SSessionEvents {
    std::vector<std::string> seen;
    // Events with no payload or for other sessions are passed over. The name test accepts anything
    // that begins with the track-rewards name, so a suffix after it does not matter.
    void On(u32, u32 kind, u32, uptr value) {
        if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
        const auto* e = dynamic_cast<const CEventDataSession*>(reinterpret_cast<const IObject*>(value));
        if (!e || std::string(e->m_tSessionName.Get().c_str()).rfind(CPlayerRewardSystem::kTrackRewardsSession, 0) != 0)
            return;
        // Session id 1 is read as a close and any other as an open, giving entries such as "close
        // 2".
        seen.push_back((e->m_iSessionID == 1 ? "close " : "open ") + std::to_string(e->m_uUserID));
    }
};

class RewardSystemTeardown : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The bridge has to be in place before a reward system is made, since its session is
        // opened through it.
        IScoreTelemetry::Install(&bridge);
        EventManager::Instance().Subscribe(TelemetryNames::kEventSessionSet,
                                           EventDelegate(&sessions, &SSessionEvents::On));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe(TelemetryNames::kEventSessionSet,
                                             EventDelegate(&sessions, &SSessionEvents::On));
        // Players go while the bridge is still installed, because a reward system closes its
        // session as it is destroyed. The container may already be gone if the test shut the game
        // down.
        if (CGamePlayers* players = CGamePlayers::Get()) players->RemoveAllPlayers();
        // The id query and the primary user are held outside the fixture and would carry over into
        // the next test.
        CPlayerServices::SetOnlineIdQuery(nullptr);
        CPlayerServices::Get().SetPrimaryUser(0);
        IScoreTelemetry::Install(nullptr);
        GameFixture::TearDown();
    }
    CGame& BootedWithPrimaryUser(u32 user) {
        CGame& game = Booted();
        EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_IN"), SEventArg{1, 0, user});
        EventManager::Instance().Dispatch();
        EXPECT_EQ(game.GetPrimaryUser(), i32(user));
        return game;
    }
    // Delivers what the session posts queued.
    std::vector<std::string> Sessions() {
        EventManager::Instance().Dispatch();
        return sessions.seen;
    }

    CScoreTelemetryBridge bridge;
    SSessionEvents sessions;
};

TEST_F(RewardSystemTeardown, AnOpenTrackRewardsSessionIsClosedOnceForThePlayersUser) {
    const struct {
        const char* what;
        u32 user;
        bool open;
    } cases[] = {
        {"the primary user's player: its session is open", 2, true},
        {"another user's player: no session", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Booted again on each pass, because the pass ends by shutting the game down.
        CGame& game = BootedWithPrimaryUser(2);
        CPlayer player(false);
        player.AddComponent(new CPlayerDataUserID(&player, c.user, c.user, 100 + c.user));
        auto rewards = std::make_unique<CPlayerRewardSystem>(&player);
        // The session and the telemetry registration go together: both exist for user 2, neither
        // for user 4.
        ASSERT_EQ(rewards->HasTrackRewardsContext(), c.open);
        ASSERT_EQ(rewards->Telemetry().IsRegistered(), c.open);
        sessions.seen.clear();
        // Delivers the open still queued from construction so that the next line can drop it.
        // Otherwise "open 2" would stand before the expected "close 2".
        Sessions();
        sessions.seen.clear();
        rewards.reset();
        const std::vector<std::string> expected =
            c.open ? std::vector<std::string>{"close " + std::to_string(c.user)} : std::vector<std::string>{};
        EXPECT_EQ(Sessions(), expected);
        game.Shutdown();
        sessions.seen.clear();
    }
}

// As the player container takes a player down: its components go from the
// last, so the reward system goes while the user-id component before it is
// still there.
TEST_F(RewardSystemTeardown, ThePlayerContainerRemovingThePlayerClosesItsSession) {
    BootedWithPrimaryUser(2);
    // Gives user 2 the online id 102 and everyone else 0. It stays in force until TearDown clears
    // it.
    CPlayerServices::SetOnlineIdQuery([](u32 user) -> u64 { return user == 2 ? 102 : 0; });
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr);
    CPlayer* player = players->AddPlayer(0, 1u << kRoleGuitar, 2);
    ASSERT_NE(player, nullptr);
    // The container has equipped the player with the reward system itself. This pointer is
    // borrowed and is dead once RemovePlayer returns.
    CPlayerRewardSystem* rewards = player->Find<CPlayerRewardSystem>();
    ASSERT_NE(rewards, nullptr);
    ASSERT_TRUE(rewards->HasTrackRewardsContext());
    Sessions();
    sessions.seen.clear();
    players->RemovePlayer(0);
    // Exactly one entry: a close sent twice, or sent for another user, would fail.
    EXPECT_EQ(Sessions(), (std::vector<std::string>{"close 2"}));
}

TEST_F(RewardSystemTeardown, AfterItsDestructionNoHandlerOfTheSystemListens) {
    BootedWithPrimaryUser(2);
    const char* const events[] = {
        "EVENT_SONG_BEGIN",
        "EVENT_GAMEMODE_QBTV_STARTED",
        "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED",
        "EVENT_REWARD_REQUESTED_END_OF_SONG_XP",
        "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS",
        "EVENT_REWARD_REQUESTED_OPEN_VIP_PACK",
        "EVENT_QBTV_PREMIUM_SHOW_STARTED",
        "EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT",
    };
    EventManager& manager = EventManager::Instance();
    std::vector<u32> before;
    // Taken before the system exists, so that listeners of the booted game do not count as its
    // own.
    for (const char* e : events) before.push_back(manager.ListenerCount(e));
    CPlayer player(false);
    player.AddComponent(new CPlayerDataUserID(&player, 2, 2, 102));
    auto rewards = std::make_unique<CPlayerRewardSystem>(&player);
    // Asks only for more listeners than before, so a system may hang several handlers on one
    // event.
    for (size_t i = 0; i < std::size(events); ++i) EXPECT_GT(manager.ListenerCount(events[i]), before[i]) << events[i];

    // The open-VIP-pack request reaches its own part.
    using S = CPlayerRewardSystem;
    manager.Post(CEventName("EVENT_REWARD_REQUESTED_OPEN_VIP_PACK"), EventArgNone);
    // Read straight after Post, so the handler must run within it. The XP part staying at 0 shows
    // that a request is not passed to every request part.
    EXPECT_EQ(rewards->GetPart<CRewardRequestElement>(S::kPartOpenVipPack)->GetRequestCount(), 1u);
    EXPECT_EQ(rewards->GetPart<CRewardRequestElement>(S::kPartEndOfSongXp)->GetRequestCount(), 0u);

    rewards.reset();
    // Here the counts must match exactly: one handler left behind on any of the events fails.
    for (size_t i = 0; i < std::size(events); ++i) EXPECT_EQ(manager.ListenerCount(events[i]), before[i]) << events[i];
    // Posting every event afterwards would run a handler that still pointed at the destroyed
    // system, and the dispatch does the same for queued deliveries.
    for (const char* e : events) manager.Post(CEventName(e), EventArgNone);
    manager.Dispatch();
}

}  // namespace
