// The song session holds the player set-up's touch-screen decision from the
// machine's creation to its destruction, so that a guitar connected or lost
// in the middle of a song changes nothing until the session ends.
#include "game/front/player_setup.h"
#include "game/game_host.h"
#include "input/type_ids.h"
#include "song_session_fixture.h"
#include "tests/support/session_hooks.h"

#include <memory>

namespace {

class TouchLatch : public SongSession {
public:
    void SetUp() override {
        SongSession::SetUp();
        GameHost::SetSessionHooks(&hooks);
        config->HUDGuitarModeOverride = 0;
    }
    void TearDown() override {
        SongSession::TearDown();
        setup.reset();
        GameHost::SetSessionHooks(nullptr);
    }
    struct SConditions {
        i32 hudOverride;
        bool ble, setting;
    };
    void Set(const SConditions& c) {
        config->HUDGuitarModeOverride = c.hudOverride;
        hooks.ble = c.ble;
        if (setup) setup->SetTouchGuitarSetting(c.setting);
    }
    // The real set-up, without user ports: the touch decision needs none.
    CPlayerSetupState& MakeSetup() {
        setup = std::make_unique<CPlayerSetupState>();
        return *setup;
    }
    static u32 Field(bool touch) { return touch ? 0u : InputType::kGuitar; }

    CTestSessionHooks hooks;
    std::unique_ptr<CPlayerSetupState> setup;
};

TEST_F(TouchLatch, TheDecisionAtCreationHoldsUntilTheMachineIsDestroyed) {
    MakeSetup();
    const struct {
        const char* what;
        SConditions atCreation;
        bool latched;
        SConditions during;
        bool after;
    } cases[] = {
        {"no guitar, then one connects and the player chose it", {0, false, false}, true, {0, true, false}, false},
        {"the guitar chosen, then it is lost", {0, true, false}, false, {0, false, false}, true},
        {"the touch screen chosen over a guitar, then the guitar", {0, true, true}, true, {0, true, false}, false},
        {"the configuration forces the guitar, then no longer", {1, false, true}, false, {0, false, true}, true},
    };
    for (const auto& c : cases) {
        Set(c.atCreation);
        Make(kConcert);
        EXPECT_TRUE(setup->IsTouchGuitarLocked()) << c.what;
        Set(c.during);
        Frames(3);
        EXPECT_EQ(setup->IsTouchGuitarEnabled(), c.latched) << c.what;
        EXPECT_EQ(setup->GetControllerField(), Field(c.latched)) << c.what;
        machine->Destroy();
        machine = nullptr;
        EXPECT_FALSE(setup->IsTouchGuitarLocked()) << c.what;
        EXPECT_EQ(setup->IsTouchGuitarEnabled(), c.after) << c.what << ": follows again";
        EXPECT_EQ(setup->GetControllerField(), Field(c.after)) << c.what;
    }
}

// A game mode may make its new machine before the old one is gone: the new
// session decides for itself, and the old machine's end leaves its latch.
TEST_F(TouchLatch, ANewerSessionDecidesAfreshAndTheOlderOneLeavesItsLatch) {
    MakeSetup();
    Set({0, false, false});
    CSongStateMachine* older = CSongStateMachine::Create();
    EXPECT_TRUE(setup->IsTouchGuitarEnabled());
    Set({0, true, false});
    EXPECT_TRUE(setup->IsTouchGuitarEnabled()) << "the older session's decision";
    machine = CSongStateMachine::Create();
    EXPECT_FALSE(setup->IsTouchGuitarEnabled()) << "the guitar, decided at the newer creation";
    older->Destroy();
    Set({0, false, false});
    EXPECT_TRUE(setup->IsTouchGuitarLocked());
    EXPECT_FALSE(setup->IsTouchGuitarEnabled()) << "the newer session still holds its decision";
    machine->Destroy();
    machine = nullptr;
    EXPECT_FALSE(setup->IsTouchGuitarLocked());
    EXPECT_TRUE(setup->IsTouchGuitarEnabled());
}

TEST_F(TouchLatch, WithoutAPlayerSetUpNothingIsLatched) {
    ASSERT_EQ(CPlayerSetupState::Get(), nullptr);
    Set({0, false, false});
    Make(kConcert);
    Frames(2);
    // A set-up made during the session was not there to be latched.
    MakeSetup();
    EXPECT_FALSE(setup->IsTouchGuitarLocked());
    EXPECT_TRUE(setup->IsTouchGuitarEnabled());
    Set({0, true, false});
    EXPECT_FALSE(setup->IsTouchGuitarEnabled()) << "live";
    machine->Destroy();
    machine = nullptr;
    EXPECT_FALSE(setup->IsTouchGuitarLocked());
    EXPECT_FALSE(setup->IsTouchGuitarEnabled());
}

// The game deletes its set-up before its game modes: the machine's end must
// not reach the deleted one, and a set-up made since is free.
TEST_F(TouchLatch, TheSetUpDeletedBeforeTheMachineIsLeftAlone) {
    MakeSetup();
    Set({0, false, false});
    Make(kConcert);
    ASSERT_TRUE(setup->IsTouchGuitarLocked());
    setup.reset();
    EXPECT_EQ(CPlayerSetupState::Find(), nullptr);
    MakeSetup();
    EXPECT_EQ(CPlayerSetupState::Find(), setup.get());
    Set({0, true, false});
    machine->Destroy();
    machine = nullptr;
    EXPECT_FALSE(setup->IsTouchGuitarLocked());
    EXPECT_FALSE(setup->IsTouchGuitarEnabled());
}

}  // namespace
