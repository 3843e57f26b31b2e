// The set-up made on first access, the players' bindings kept by the set-up
// and the re-claim of player 1's controller.
#include "game/front/player_setup_services.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "tests/playersetup/playersetup_fixture.h"

#include <vector>

namespace PlayerSetupTest {
namespace {

class PlayerSetupAccess : public PlayerSetup {
protected:
    void BeforeDestroy() override {
        CPlayerSetupState::SetCreator(nullptr);
        s_pCurrent = nullptr;
        PlayerSetup::BeforeDestroy();
    }
    static CPlayerSetupState* Create() {
        PlayerSetupAccess* self = s_pCurrent;
        self->calls.push_back(CPlayerSetupState::Get() != nullptr);
        if (!self->creates) return nullptr;
        return &self->Make();
    }
    static inline PlayerSetupAccess* s_pCurrent = nullptr;
    std::vector<bool> calls;  // per call: whether the creator saw an instance
    bool creates = true;
};

// Without a creator nothing is made; with one the first access makes the
// one instance, later ones find it, and the creator's own access finds none
// rather than making a second.
TEST_F(PlayerSetupAccess, TheFirstAccessMakesTheSetUpThroughTheCreator) {
    s_pCurrent = this;
    EXPECT_EQ(CPlayerSetupState::Get(), nullptr);
    CPlayerSetupState::SetCreator(&Create);
    creates = false;
    EXPECT_EQ(CPlayerSetupState::Get(), nullptr) << "a creator answering null leaves it absent";
    EXPECT_EQ(CPlayerSetupState::Get(), nullptr);
    EXPECT_EQ(calls.size(), 2u) << "asked again on each access while absent";
    calls.clear();
    creates = true;
    CPlayerSetupState* made = CPlayerSetupState::Get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, setup.get());
    EXPECT_EQ(CPlayerSetupState::Get(), made);
    EXPECT_EQ(calls, (std::vector<bool>{false})) << "one creation; the creator saw none";
    EXPECT_EQ(made->GetPlayerUser(0), kAlice);
    EXPECT_NE(made->GetGameControlMap(0), nullptr);
    setup.reset();
    CPlayerSetupState::SetCreator(nullptr);
    EXPECT_EQ(CPlayerSetupState::Get(), nullptr) << "gone with its owner, and not made again";
}

class PlayerBindings : public PlayerSetup {
protected:
    void SetUp() override {
        PlayerSetup::SetUp();
        CPlayerSetupBindings::Install();
        players = CGamePlayers::Create();
    }
    void BeforeDestroy() override {
        CGamePlayers::Destroy();
        CPlayerServices::Install(nullptr);
        PlayerSetup::BeforeDestroy();
    }
    bool HasGameMap(u32 user) const {
        return ports->GetUserPort(user)->FindMapPeripheral(&InputType::kGameControlMap) != nullptr;
    }
    CGamePlayers* players = nullptr;
};

// A player added later gets the set-up's maps; binding another user moves
// them; removing the player gives them back.
TEST_F(PlayerBindings, PlayersBindTheirUsersThroughTheSetUp) {
    Make();
    EXPECT_FALSE(HasGameMap(kBob));
    ASSERT_NE(players->AddPlayer(1, 1u << kRoleGuitar, kBob), nullptr);
    EXPECT_EQ(setup->GetStoredPlayerUser(1), kBob);
    EXPECT_NE(setup->GetGameControlMap(1), nullptr);
    EXPECT_NE(setup->GetUIControlMap(1), nullptr);
    players->SetPlayerUser(1, kCarol);
    EXPECT_EQ(setup->GetStoredPlayerUser(1), kCarol);
    EXPECT_FALSE(HasGameMap(kBob));
    EXPECT_TRUE(HasGameMap(kCarol));
    players->RemovePlayer(1);
    EXPECT_EQ(setup->GetStoredPlayerUser(1), CPlayerSetupState::kNoUser);
    EXPECT_FALSE(HasGameMap(kCarol));
    EXPECT_TRUE(HasGameMap(kAlice)) << "player 0 untouched";
}

// Local players take their users from the set-up: the guitarist of slot 0
// is the set-up's player 0 (the primary user), not a guest.
TEST_F(PlayerBindings, LocalPlayersTakeTheSetUpsUsers) {
    Make();
    CGamePlayers::SPlayerSetupRecord records[CGamePlayers::kSlots];
    records[0].present = 1;
    records[0].requiredRoleMask = 1u << kRoleGuitar;
    players->AddLocalPlayers(0, records);
    const CPlayer* p = players->GetPlayerAtIndex(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetUserID(), kAlice);
    EXPECT_EQ(CPlayerServices::Get().GetBoundUser(0), kAlice);
}

// Without a set-up the built-in keeper holds the bindings.
TEST_F(PlayerBindings, WithoutASetUpTheKeeperHoldsTheBindings) {
    ASSERT_EQ(CPlayerSetupState::Get(), nullptr);
    players->AddPlayer(2, 1u << kRoleGuitar, kCarol);
    EXPECT_EQ(CPlayerServices::Get().GetBoundUser(2), kCarol);
    EXPECT_FALSE(HasGameMap(kCarol));
}

class CClaimGuitar final : public CGuitarTemplate {
public:
    explicit CClaimGuitar(u32 port) : CGuitarTemplate(port) { Init(kButtons, 0, 0, 0); }
    void Update(f32) override {}
};

// When player 1's user changes, the last claimed controller is claimed
// again: its holder, who plays nothing, is player 1 once more.
TEST_F(PlayerSetup, PlayerOnesControllerIsClaimedAgainWhenItsUserChanges) {
    Make();
    setup->SetPlayerUser(1, kBob);
    ASSERT_TRUE(setup->AssignPendingController(Guitar(1)));
    setup->UpdatePorts();
    EXPECT_EQ(setup->GetPlayerUser(1), kBob) << "no change, no claim";
    setup->ClearPlayerUser(1);
    setup->SetPlayerUser(1, kCarol);
    setup->UpdatePorts();
    EXPECT_EQ(setup->GetPlayerUser(1), kBob);
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), kBob);
    EXPECT_EQ(ports->GetUserPort(kCarol)->FindMapPeripheral(&InputType::kGameControlMap), nullptr);
}

// A claimed controller the input system no longer has is not claimed again.
TEST_F(PlayerSetup, AGoneControllerIsNotClaimedAgain) {
    Make();
    setup->SetPlayerUser(1, kBob);
    {
        CClaimGuitar guitar(2);
        ASSERT_TRUE(setup->AssignPendingController(&guitar));
        setup->UpdatePorts();
    }
    setup->ClearPlayerUser(1);
    setup->SetPlayerUser(1, kCarol);
    ASSERT_EQ(ports->GetUserPort(kCarol)->GetPeripherals().Count(), 0u);
    setup->UpdatePorts();
    EXPECT_EQ(setup->GetPlayerUser(1), kCarol);
    EXPECT_EQ(ports->GetUserPort(kCarol)->GetPeripherals().Count(), 0u) << "no controller was handed over";
}


// A guest guitarist of player 1 takes over the controller claimed last, with
// its holder as the player's current user, while the input system still has
// it.
TEST_F(PlayerBindings, AGuestGuitaristOfPlayerOneTakesThePendingController) {
    enum EClaim { kNone, kKnown, kGone };
    struct SCase {
        const char* what;
        EClaim claim;
        bool takesOver;
    } cases[] = {
        {"nothing claimed", kNone, false},
        {"a claimed guitar", kKnown, true},
        {"a claimed guitar since gone", kGone, false},
    };
    CGamePlayers::SPlayerSetupRecord records[CGamePlayers::kSlots];
    records[1].present = 1;
    records[1].requiredRoleMask = 1u << kRoleGuitar;
    for (const SCase& c : cases) {
        Make();
        setup->SetPlayerUser(1, kBob);
        if (c.claim == kKnown) {
            ASSERT_TRUE(setup->AssignPendingController(Guitar(1))) << c.what;
        }
        if (c.claim == kGone) {
            CClaimGuitar guitar(2);
            ASSERT_TRUE(setup->AssignPendingController(&guitar)) << c.what;
        }
        // Player 1 left: its slot has no user of its own any more.
        setup->ClearPlayerUser(1);
        players->AddLocalPlayers(0, records);
        const CPlayer* p = players->GetPlayerAtIndex(1);
        ASSERT_NE(p, nullptr) << c.what;
        if (c.takesOver) {
            EXPECT_EQ(p->GetCurrentUserID(), kBob) << c.what;
            EXPECT_NE(p->GetUserID(), kBob) << c.what << ": created for its guest";
            EXPECT_EQ(setup->GetStoredPlayerUser(1), kBob) << c.what;
            EXPECT_EQ(ports->FindUserOfController(Guitar(1)), kBob) << c.what;
            EXPECT_NE(setup->GetGameControlMap(1), nullptr) << c.what;
        } else {
            EXPECT_NE(p->GetCurrentUserID(), kBob) << c.what << ": a guest of its own";
            EXPECT_EQ(setup->GetGameControlMap(1), nullptr) << c.what;
            EXPECT_FALSE(HasGameMap(kBob)) << c.what;
        }
        players->RemoveAllPlayers();
        ports->ReleaseUserControllers(kBob);
        setup.reset();
    }
}

// A guitar player takes the game data's saved lefty flip: when it joins
// (with the guitar template of its user's port), once the profile's
// settings are ready, and again when its session starts, where only a
// connected guitar keeps it.
TEST_F(PlayerBindings, GuitarPlayersTakeTheGameDatasSavedLeftyFlip) {
    static bool attached = false;
    SGameDataHooks hooks;
    hooks.pIsAnyBLEGuitarAttached = [] { return attached; };
    struct SCase {
        const char* what;
        bool ready;
        bool guitar;
        i32 saved;
        i32 gripAtJoin;
        u32 templateLefty;
        i32 gripAtStart;
    } cases[] = {
        {"a lefty profile with a guitar", true, true, 1, 1, 1, 1},
        {"a lefty profile on the touch screen", true, false, 1, 1, 1, 0},
        {"a regular profile", true, true, 0, 0, 0, 0},
        {"a lefty profile not yet ready", false, true, 1, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        CGameData data;
        CGameData::SetHooks(hooks);
        attached = c.guitar;
        data.LeftyFlipRecord().StoreUnchecked(c.saved, 1);
        data.SetProfileReady(c.ready);
        Make();
        setup->SetPlayerUser(1, kBob);
        ASSERT_TRUE(setup->AssignPendingController(Guitar(1))) << c.what;
        ASSERT_EQ(ports->FindUserOfController(Guitar(1)), kBob) << c.what;
        Guitar(1)->SetLeftyFlip(0);
        CPlayer* p = players->AddPlayer(1, 1u << kRoleGuitar, kBob);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(p->GetGrip(), c.gripAtJoin) << c.what;
        EXPECT_EQ(Guitar(1)->GetLeftyFlip(), c.templateLefty) << c.what;
        players->StartSession(0);
        EXPECT_EQ(p->GetGrip(), c.gripAtStart) << c.what;
        players->RemoveAllPlayers();
        ports->ReleaseUserControllers(kBob);
        setup.reset();
        CGameData::SetHooks(SGameDataHooks());
    }
}

// A guitar player's session start sets the guitar template of its user's
// port to the layout of its guitar type: types 1 to 7 as they are, any other
// the standard layout 2.
TEST_F(PlayerBindings, ASessionStartSetsTheGuitarTemplatesLayoutFromThePlayersType) {
    Make();
    setup->SetPlayerUser(1, kBob);
    ASSERT_TRUE(setup->AssignPendingController(Guitar(1)));
    CPlayer* p = players->AddPlayer(1, 1u << kRoleGuitar, kBob);
    ASSERT_NE(p, nullptr);
    auto* info = p->Find<CPlayerDataGuitarInfo>();
    ASSERT_NE(info, nullptr);
    struct SCase {
        i32 type;
        u32 layout;
    } cases[] = {{1, 1}, {3, 3}, {7, 7}, {8, 2}, {0, 2}, {-1, 2}, {100, 2}};
    for (const SCase& c : cases) {
        Guitar(1)->SetIndicator(5);
        Guitar(0)->SetIndicator(5);
        info->m_iGuitarType = c.type;
        players->StartSession(0);
        EXPECT_EQ(Guitar(1)->GetIndicator(), c.layout) << c.type;
        EXPECT_EQ(Guitar(0)->GetIndicator(), 5u) << "another port's guitar keeps its layout";
        players->EndSession();
    }
    players->RemoveAllPlayers();
    ports->ReleaseUserControllers(kBob);
}

}  // namespace
}  // namespace PlayerSetupTest

#include "game/config/game_type_requirements.h"
#include "ui/frontend/frontend_states.h"

namespace PlayerSetupTest {
namespace {
// The channel start fills the player slots from the channel type's entry of
// the game-type requirements: one guitarist, the set-up's player 0.
TEST_F(PlayerBindings, TheChannelStartAddsThePlayersItsRequirementsList) {
    Make();
    CGameTypeRequirements requirements;
    const i32 channel = CGameTypeRequirements::GetGameTypeIndex("QBTV");
    ASSERT_GE(channel, 0);
    SPlayerSlotRequirement& first = requirements.Get(u32(channel)).slots[0];
    first = {(1u << kRoleGuitar) | (1u << kRoleTouchGuitar), 1, 1, 0};
    FrontEndStates::AddLocalPlayersFor(nullptr, channel);
    FrontEndStates::AddLocalPlayersFor(&requirements, -1);
    FrontEndStates::AddLocalPlayersFor(&requirements, i32(CGameTypeRequirements::kGameTypeCount));
    EXPECT_EQ(players->GetPlayerCount(), 0u) << "no requirements, or a type out of range";
    FrontEndStates::AddLocalPlayersFor(&requirements, channel);
    EXPECT_EQ(players->GetPlayerCount(), 1u) << "slots 1 and 2 are not in the entry";
    const CPlayer* p = players->GetPlayerAtIndex(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetUserID(), kAlice);
    EXPECT_EQ(players->GetRoleCount(kRoleGuitar), 1u);
}
}  // namespace
}  // namespace PlayerSetupTest
