// Every holder of the primary user follows the booted game's: the game data
// (whose onboarding telemetry falls back to it) and the telemetry sessions,
// through sign-ins, sign-outs and controller claims.
#include "game/front/player_setup.h"
#include "game/session/player_services.h"
#include "game/services/game_data.h"
#include "telemetry/sessions/session_context.h"
#include "tests/game_object/game_input_fixture.h"

namespace {

class PrimaryUserHolders : public GameInputFixture {
protected:
    void SetUp() override {
        GameInputFixture::SetUp();
        // What telemetry keeps for a process without a game must not stand in.
        TelemetrySession::SetPrimaryUser(0);
    }
    void TearDown() override {
        GameInputFixture::TearDown();
        TelemetrySession::SetPrimaryUser(0);
    }
    // The primary user as each holder has it, -1 for none.
    static i32 Telemetry() {
        const u32 user = TelemetrySession::GetPrimaryUser();
        return user == kNone ? -1 : i32(user);
    }
    static i32 ContextOwner() {
        TelemetrySessionContext* context = nullptr;
        TelemetrySessionContext::Create(context, CFixedString<32>("SESSION_GAME"), CFixedString<32>(""));
        const u32 owner = TelemetrySessionContext::GetOwner(context);
        TelemetrySessionContext::Release(context);
        return owner == kNone ? -1 : i32(owner);
    }
    void ExpectAll(CGame& game, i32 primary, const std::string& what) {
        EXPECT_EQ(game.GetPrimaryUser(), primary) << what;
        ASSERT_NE(game.GetGameData(), nullptr);
        EXPECT_EQ(game.GetGameData()->GetPrimaryUser(), primary) << what;
        EXPECT_EQ(Telemetry(), primary) << what;
        EXPECT_EQ(ContextOwner(), primary) << what << ": a session context is the primary user's";
    }
};

TEST_F(PrimaryUserHolders, SignInsSignOutsAndAClaimByAnotherUserMoveEveryHolderTogether) {
    CGame& game = Booted();
    CUserPorts* ports = game.GetUserPorts();
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(Guitar(1), nullptr);
    ExpectAll(game, -1, "boot");

    Post("EVENT_USER_SIGNED_IN", 2);
    ExpectAll(game, 2, "first sign-in");
    Post("EVENT_USER_SIGNED_IN", 4);
    ExpectAll(game, 2, "a second user does not replace the first");

    // User 4 holds a guitar and plays it: it becomes player 0's and primary.
    // (Port 0's guitar went to user 2 with the sign-in's claims.)
    ASSERT_TRUE(ports->AssignController(4, Guitar(1)));
    EXPECT_EQ(game.OnControllerActivated(Guitar(1)), 1u);
    ExpectAll(game, 4, "claim by user 4");
    CPlayerSetupState* setup = game.GetPlayerSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->GetStoredPlayerUser(0), 4u);
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), 4u) << "the holder keeps its guitar";

    Post("EVENT_USER_SIGNED_OUT", 2);
    ExpectAll(game, 4, "the old primary user leaving changes nothing");
    Post("EVENT_USER_SIGNED_OUT", 4);
    ExpectAll(game, -1, "the primary user signed out");
    Post("EVENT_USER_SIGNED_IN", 7);
    ExpectAll(game, 7, "sign-in after nobody");
}

// The registry's handles are a name's hash with the slot in the low bits:
// about half have the top bit set, and such a user is as primary as any.
TEST_F(PrimaryUserHolders, AHandleWithItsTopBitSetIsAPrimaryUserLikeAnyOther) {
    CGame& game = Booted();
    constexpr u32 kHigh = 0x9E3779A1u, kOther = 0x00001202u;
    const i32 high = i32(kHigh);
    ASSERT_LT(high, 0) << "the case needs a handle that reads as negative";

    Post("EVENT_USER_SIGNED_IN", kHigh);
    ExpectAll(game, high, "first sign-in");
    EXPECT_TRUE(game.HasPrimaryUser());
    EXPECT_EQ(CPlayerServices::Get().GetPrimaryUser(), kHigh);
    Post("EVENT_USER_SIGNED_IN", kOther);
    ExpectAll(game, high, "a second user does not replace it");
    CPlayerSetupState* setup = game.GetPlayerSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->GetPlayerUser(0), kHigh) << "player 0 falls back to the primary user";

    // A free controller goes to it as to any primary user.
    ASSERT_NE(Guitar(0), nullptr);
    EXPECT_EQ(game.OnControllerActivated(Guitar(0)), 1u);
    EXPECT_EQ(game.GetUserPorts()->FindUserOfController(Guitar(0)), kHigh);

    Post("EVENT_USER_SIGNED_OUT", kHigh);
    ExpectAll(game, -1, "signed out");
    EXPECT_FALSE(game.HasPrimaryUser());
    EXPECT_EQ(CPlayerServices::Get().GetPrimaryUser(), CPlayerServices::kNoUser);
}

TEST_F(PrimaryUserHolders, AFreeControllerGoesToThePrimaryUserInPlaceOfItsOwnOfThatKind) {
    CGame& game = Booted();
    CUserPorts* ports = game.GetUserPorts();
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(Guitar(1), nullptr);
    EXPECT_EQ(game.OnControllerActivated(Guitar(0)), 0u) << "nobody to give it to";
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), kNone);
    EXPECT_EQ(game.OnControllerActivated(nullptr), 0u);

    Post("EVENT_USER_SIGNED_IN", 3);
    ASSERT_TRUE(ports->AssignController(3, Guitar(0)));
    EXPECT_EQ(game.OnControllerActivated(Guitar(1)), 1u);
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), 3u);
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), kNone) << "one guitar per user";
    EXPECT_TRUE(ports->GetUnassigned().Contains(Guitar(0)));
    ASSERT_NE(game.GetPlayerSetup(), nullptr);
    EXPECT_EQ(game.GetPlayerSetup()->GetStoredPlayerUser(0), 3u);
    ExpectAll(game, 3, "a free controller leaves the primary user");
}

}  // namespace
