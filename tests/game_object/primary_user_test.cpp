// The players' services answer the booted game's primary user, the user
// player 0 is made for: what sign-ins and sign-outs leave there, slot 0's
// fallback user, and the reward system that only that user's player gets.
#include "game/rules/player_reward_system.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "tests/game_object/game_fixture.h"

namespace {

constexpr u32 kNone = CPlayerServices::kNoUser;

class PrimaryUser : public GameFixture {
protected:
    void TearDown() override {
        if (CGamePlayers* players = CGamePlayers::Get()) players->RemoveAllPlayers();
        CPlayerServices::SetOnlineIdQuery(nullptr);
        CPlayerServices::Get().SetPrimaryUser(0);
        GameFixture::TearDown();
    }
    static void Post(const char* name, u32 user) {
        EventManager::Instance().Post(CEventName(name), SEventArg{1, 0, user});
        EventManager::Instance().Dispatch();
    }
};

TEST_F(PrimaryUser, TheServicesAnswerTheGamesPrimaryUserThroughSignInsAndSignOuts) {
    CPlayerServices& services = CPlayerServices::Get();
    // What the services keep for a process without a game must not stand
    // in for the game's user.
    services.SetPrimaryUser(0);
    CGame& game = Booted();
    ASSERT_EQ(services.GetBoundUser(0), kNone);
    EXPECT_EQ(services.GetPrimaryUser(), kNone) << "nobody signed in yet";
    EXPECT_EQ(services.GetPlayerUser(0), kNone);

    struct Step {
        const char* event;
        u32 user;
        u32 primary;
    };
    const Step steps[] = {
        {"EVENT_USER_SIGNED_IN", 2, 2},    // the first user becomes the primary one
        {"EVENT_USER_SIGNED_IN", 4, 2},    // a second one does not replace it
        {"EVENT_USER_SIGNED_OUT", 4, 2},   // nor does its leaving change it
        {"EVENT_USER_SIGNED_OUT", 2, kNone},
        {"EVENT_USER_SIGNED_IN", 4, 4},
    };
    for (const Step& s : steps) {
        Post(s.event, s.user);
        const std::string what = std::string(s.event) + " " + std::to_string(s.user);
        EXPECT_EQ(u32(game.GetPrimaryUser()), s.primary) << what;
        EXPECT_EQ(services.GetPrimaryUser(), s.primary) << what;
        EXPECT_EQ(services.GetPlayerUser(0), s.primary) << what << ": unbound slot 0 plays for the primary user";
        EXPECT_EQ(services.GetPlayerUser(1), kNone) << what << ": only slot 0 falls back";
    }
}

TEST_F(PrimaryUser, OnlyThePlayerMadeForTheGamesPrimaryUserGetsARewardSystem) {
    CGame& game = Booted();
    Post("EVENT_USER_SIGNED_IN", 2);
    Post("EVENT_USER_SIGNED_IN", 4);
    ASSERT_EQ(game.GetPrimaryUser(), 2);
    CPlayerServices::SetOnlineIdQuery([](u32 user) -> u64 { return user == 2 || user == 4 ? 100 + user : 0; });
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr) << "made at the boot";

    // Player 0 as the boot makes it when no front end chose the players.
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, u32(game.GetPrimaryUser()));
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 4);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->Find<CPlayerRewardSystem>(), nullptr);
    EXPECT_EQ(second->Find<CPlayerRewardSystem>(), nullptr) << "not the primary user";
    EXPECT_EQ(players->FindPlayerByUserID(CPlayerServices::Get().GetPrimaryUser()), first);
}

}  // namespace
