// Player slots, users and their controllers, the touch-guitar decision and
// the guitar indicators.
#include "core/event/event_manager.h"
#include "core/user/user_profile_registry.h"
#include "game/session/players.h"
#include "tests/playersetup/playersetup_fixture.h"

#include <thread>

namespace PlayerSetupTest {
namespace {

// Drives CPlayerSetupState over user ports and checks which user, controllers, control maps and
// touch-guitar answer each player slot ends up with. The fixture signs in Alice, Bob and Carol and
// makes Alice primary; a test changes g_iPrimary or the ports if it needs another start, then
// calls Make, which builds the set-up from that state. Changes come in by direct calls, by frames,
// or as events that PostWord queues and dispatches. Bindings are read back through the set-up and
// through CUserPorts. The profile registry and CGamePlayers are global, so tests that install them
// also remove them.
class CTestGuitar final : public CGuitarTemplate {
public:
    explicit CTestGuitar(u32 port) : CGuitarTemplate(port) { Init(kButtons, 0, 0, 0); }
    // Empty, so a frame leaves the buttons as they were set.
    void Update(f32) override {}
};

// Posts an event with one integer as its argument and pumps the queue at once, so the listeners
// have run when it returns. Post alone only queues, which the test with the shell's thread relies
// on.
void PostWord(const char* name, u32 value) {
    EventManager::Instance().Post(CEventName(name), SEventArg{kEventArgInteger, 0, uptr(value)});
    EventManager::Instance().Dispatch();
}

// Alice is primary before Make, so building the set-up does the whole binding: no frame and no
// UpdatePorts call is needed.
TEST_F(PlayerSetup, ThePrimaryUserPlaysFirstWithAFreeGuitarAndOthersHaveNoMaps) {
    Make();
    EXPECT_EQ(setup->GetStoredPlayerUser(0), kAlice);
    EXPECT_EQ(setup->GetPlayerUser(0), kAlice);
    EXPECT_EQ(ports->GetUserPort(kAlice)->FindPeripheral(&InputType::kGuitar), Guitar(0));
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), CUserPorts::kNoUser) << "guitars only one each";
    EXPECT_EQ(setup->GetGameControlMap(0), ports->GetUserPort(kAlice)->FindMapPeripheral(&InputType::kGameControlMap));
    EXPECT_EQ(setup->GetUIControlMap(0), ports->GetUserPortRef(kAlice)->FindMapPeripheral(&InputType::kUIControlMap));
    // The two comparisons above would also pass with null on both sides, so the maps must be shown
    // to exist.
    ASSERT_NE(setup->GetGameControlMap(0), nullptr);
    ASSERT_NE(setup->GetUIControlMap(0), nullptr);
    EXPECT_EQ(setup->GetDebugControlMap(0), nullptr) << "nothing here makes that map";
    for (u32 p : {1u, 2u}) {
        EXPECT_EQ(setup->GetPlayerUser(p), CPlayerSetupState::kNoUser);
        EXPECT_EQ(setup->GetGameControlMap(p), nullptr);
        EXPECT_EQ(setup->GetUIControlMap(p), nullptr);
    }
}

TEST_F(PlayerSetup, PlayerZeroWithoutAUserOfItsOwnReadsThePrimaryUsersMaps) {
    g_iPrimary = -1;
    Make();
    EXPECT_EQ(setup->GetStoredPlayerUser(0), CPlayerSetupState::kNoUser);
    EXPECT_EQ(setup->GetPlayerUser(0), CPlayerSetupState::kNoUser);
    EXPECT_EQ(setup->GetGameControlMap(0), nullptr);
    setup->SetPlayerUser(1, kCarol);
    // No UpdatePorts call follows this change, so player 0's answer must come from asking Primary
    // at the time of the call.
    g_iPrimary = i32(kCarol);
    EXPECT_EQ(setup->GetPlayerUser(0), kCarol);
    // Carol got her maps by taking slot 1; player 0 reads the same objects through the fallback,
    // hence equal pointers.
    EXPECT_EQ(setup->GetGameControlMap(0), setup->GetGameControlMap(1));
    EXPECT_NE(setup->GetGameControlMap(0), nullptr);
    EXPECT_EQ(setup->GetPlayerUser(2), CPlayerSetupState::kNoUser) << "only player 0 falls back";
}

TEST_F(PlayerSetup, UsersFillOnlyFreeSlotsAndClearingTakesTheirMaps) {
    Make();
    setup->SetPlayerUser(0, kBob);
    EXPECT_EQ(setup->GetStoredPlayerUser(0), kAlice) << "a taken slot keeps its user";
    // Setting the no-user value on a free slot leaves it free, so Bob still finds room below.
    setup->SetPlayerUser(1, CPlayerSetupState::kNoUser);
    EXPECT_EQ(setup->GetStoredPlayerUser(1), CPlayerSetupState::kNoUser);
    setup->SetPlayerUser(1, kBob);
    ASSERT_NE(setup->GetGameControlMap(1), nullptr);
    EXPECT_NE(setup->GetGameControlMap(1), setup->GetGameControlMap(0));
    setup->ClearPlayerUser(1);
    EXPECT_EQ(setup->GetStoredPlayerUser(1), CPlayerSetupState::kNoUser);
    // Clearing must take the maps out of Bob's port. The port is asked directly because
    // GetGameControlMap(1) would be null for an empty slot anyway.
    EXPECT_EQ(ports->GetUserPort(kBob)->FindMapPeripheral(&InputType::kGameControlMap), nullptr);
    EXPECT_EQ(ports->GetUserPortRef(kBob)->FindMapPeripheral(&InputType::kUIControlMap), nullptr);
    // A user without a port holds the slot but has no maps.
    setup->SetPlayerUser(2, 99);
    EXPECT_EQ(setup->GetPlayerUser(2), 99u);
    EXPECT_EQ(setup->GetGameControlMap(2), nullptr);
}

TEST_F(PlayerSetup, ASignedOutUserLeavesEverySlotItHeld) {
    Make();
    setup->SetPlayerUser(2, kBob);
    // The event's word is the id of the user who left; Alice's slot must not change when it names
    // Bob.
    PostWord("EVENT_USER_SIGNED_OUT", kBob);
    EXPECT_EQ(setup->GetStoredPlayerUser(2), CPlayerSetupState::kNoUser);
    EXPECT_EQ(setup->GetStoredPlayerUser(0), kAlice);
    PostWord("EVENT_USER_SIGNED_OUT", kAlice);
    // Alice is still what Primary returns, so the stored slot is read: GetPlayerUser(0) could name
    // her again through the fallback.
    EXPECT_EQ(setup->GetStoredPlayerUser(0), CPlayerSetupState::kNoUser);
}

TEST_F(PlayerSetup, ALostGuitarsControlsAreClearedAndForgettingClearsEveryPlayersGuitar) {
    Make();
    setup->SetPlayerUser(1, kBob);
    ASSERT_TRUE(ports->AssignController(kBob, Guitar(1)));
    // Both guitars get the same three buttons, spread over the range, so clearing the wrong guitar
    // or just its first button would show.
    for (u32 slot : {0u, 1u})
        for (u32 i : {0u, 12u, 29u}) SetGuitar(i, 1.0f, slot);
    // The 1 is both Bob's player slot and the slot of the guitar he holds.
    PostWord("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", 1);
    EXPECT_EQ(Guitar(1)->m_aButtons[0].m_fValue, 0.0f);
    // The edge bits have to go with the value, or a lost guitar would still report a change on its
    // button.
    EXPECT_EQ(Guitar(1)->m_aButtons[29].m_uFlags & BUTTON_EDGE_BITS, 0);
    EXPECT_FLOAT_EQ(Guitar(0)->m_aButtons[12].m_fValue, 1.0f) << "player 0's guitar is not touched";
    PostWord("EVENT_FORGET_GUITARS", 0);
    // Guitar 1 was cleared above, so guitar 0 is the one that still holds values and can show the
    // effect.
    for (u32 i : {0u, 12u, 29u}) EXPECT_EQ(Guitar(0)->m_aButtons[i].m_fValue, 0.0f) << i;
}

TEST_F(PlayerSetup, TheTouchGuitarDecisionAndItsLock) {
    Make();
    struct SCase {
        i32 hudOverride;
        bool ble, setting, expected;
    };
    // Override 1 turns touch off whatever the rest says, even in {1, false, true}. With override 0
    // the player's setting counts only while ble is true: {0, false, false} gives true, while {0,
    // true, false} and {0, true, true} follow the setting.
    for (const SCase c : {SCase{1, false, true, false}, SCase{0, false, false, true}, SCase{0, true, false, false},
                          SCase{0, true, true, true}, SCase{1, true, true, false}}) {
        config->HUDGuitarModeOverride = c.hudOverride;
        hooks.ble = c.ble;
        setup->SetTouchGuitarSetting(c.setting);
        EXPECT_EQ(setup->IsTouchGuitarEnabled(), c.expected) << c.hudOverride << c.ble << c.setting;
    }
    // Locked, the first decision holds through changes and a second lock.
    config->HUDGuitarModeOverride = 0;
    // With ble false the decision is true when the lock is taken. Both inputs then change to a
    // pair that gives false when unlocked.
    hooks.ble = false;
    setup->LockTouchGuitarSetting();
    EXPECT_TRUE(setup->IsTouchGuitarEnabled());
    hooks.ble = true;
    setup->SetTouchGuitarSetting(false);
    // A second lock must not decide anew: from ble true and setting false it would now store
    // false.
    setup->LockTouchGuitarSetting();
    EXPECT_TRUE(setup->IsTouchGuitarEnabled());
    setup->UnlockTouchGuitarSetting();
    EXPECT_FALSE(setup->IsTouchGuitarEnabled()) << "live again";
}

// The controller field the game keeps for the HUD's touch menu: 0 exactly
// while the touch screen is the guitar, the guitar's type id otherwise; a
// song's lock holds it with the decision.
TEST_F(PlayerSetup, TheControllerFieldIsZeroOnlyWhileTheTouchScreenPlays) {
    Make();
    // A touch override of -1 leaves the decision to the other inputs, while 1 and 0 beat them. The
    // fifth case gives 0 although HUD override 1 alone would force the guitar; the sixth gives the
    // guitar although ble false alone would mean touch.
    const struct {
        const char* what;
        i32 hudOverride, touchOverride;
        bool ble, setting;
        u32 field;
    } cases[] = {
        {"no guitar attached", 0, -1, false, false, 0u},
        {"a guitar, the player's choice is the guitar", 0, -1, true, false, InputType::kGuitar},
        {"a guitar, the player chose the touch screen", 0, -1, true, true, 0u},
        {"the configuration forces the guitar", 1, -1, false, true, InputType::kGuitar},
        {"an override to touch", 1, 1, true, false, 0u},
        {"an override to the guitar", 0, 0, false, true, InputType::kGuitar},
    };
    for (const auto& c : cases) {
        // One set-up lives through all cases, so each round sets all four inputs; a value left
        // from the row before could decide this one.
        config->HUDGuitarModeOverride = c.hudOverride;
        setup->SetTouchGuitarOverride(c.touchOverride);
        hooks.ble = c.ble;
        setup->SetTouchGuitarSetting(c.setting);
        EXPECT_EQ(setup->GetControllerField(), c.field) << c.what;
    }
    // The last case left this override at 0, which beats the other inputs. It must be -1 again for
    // ble to decide what the lock stores.
    setup->SetTouchGuitarOverride(-1);
    config->HUDGuitarModeOverride = 0;
    hooks.ble = false;
    setup->LockTouchGuitarSetting();
    hooks.ble = true;
    setup->SetTouchGuitarSetting(false);
    EXPECT_EQ(setup->GetControllerField(), 0u) << "a guitar attached during the song changes nothing";
    setup->UnlockTouchGuitarSetting();
    EXPECT_EQ(setup->GetControllerField(), InputType::kGuitar) << "after the song it follows the guitar";
}

TEST_F(PlayerSetup, AMicrophoneGoesToTheSingerAndIsTakenFromAnotherUser) {
    // Nothing hands this pad to the ports or the set-up; building it is enough for
    // AttachMicrophone to find it.
    CTestPad first(InputType::kMicrophone, 2, 2, 0);
    Make();
    setup->SetPlayerUser(2, kBob);
    // Taking a slot brings no microphone with it; that needs the separate attach call.
    EXPECT_EQ(setup->FindMicrophoneUser(2), CPlayerSetupState::kNoUser);
    setup->AttachMicrophone(2);
    EXPECT_EQ(ports->FindUserOfController(&first), kBob);
    EXPECT_EQ(setup->FindMicrophoneUser(2), kBob);
    // Attaching again with one held changes nothing.
    setup->AttachMicrophone(2);
    EXPECT_EQ(ports->FindUserOfController(&first), kBob);
    // Another singer takes the one microphone there is.
    setup->SetPlayerUser(1, kCarol);
    // No free microphone is left, so the attach takes Bob's. The keyboard is treated differently:
    // it stays with the user who holds it.
    setup->AttachMicrophone(1);
    EXPECT_EQ(ports->FindUserOfController(&first), kCarol);
    EXPECT_EQ(setup->FindMicrophoneUser(2), CPlayerSetupState::kNoUser);
    EXPECT_EQ(setup->FindMicrophoneUser(1), kCarol);
}

TEST_F(PlayerSetup, FreeControllersByMaskGoOnePerKind) {
    CTestPad pad(InputType::kPS4Pad, 3);
    CTestPad pad2(InputType::kPS4Pad, 4);
    // With Alice as primary, Make would give her a guitar. Without a primary user both guitars are
    // still free when Bob asks.
    g_iPrimary = -1;
    Make();
    setup->SetPlayerUser(1, kBob);
    // The mask picks the kinds, and a user gets one controller of a kind: with two pads free, Bob
    // receives the first and the other stays free.
    setup->AssignFreeControllers(1, CPlayerSetupState::kPads);
    EXPECT_EQ(ports->FindUserOfController(&pad), kBob);
    EXPECT_EQ(ports->FindUserOfController(&pad2), CUserPorts::kNoUser);
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), CUserPorts::kNoUser) << "no guitar without its bit";
    setup->AssignFreeControllers(1, CPlayerSetupState::kGuitars);
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), kBob);
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), CUserPorts::kNoUser);
    // Two guitars exist already, but neither is connected, so their mere presence does not count.
    EXPECT_FALSE(setup->HasSeveralGuitars());
    GuitarStatus::SetConnected(1, 0);
    GuitarStatus::SetConnected(1, 1);
    // The status set above has to pass through a frame before the set-up is asked again.
    Frame();
    EXPECT_TRUE(setup->HasSeveralGuitars());
}

TEST_F(PlayerSetup, APendingControllerBindsPlayerOneUnlessRefused) {
    Make();
    setup->SetPlayerUser(1, kBob);
    // A free guitar goes to player 1's user.
    EXPECT_TRUE(setup->AssignPendingController(Guitar(1)));
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), kBob);
    EXPECT_EQ(setup->GetLastClaimedController(), Guitar(1));
    EXPECT_EQ(setup->GetPlayerUser(1), kBob);
    // A second guitar for a port that holds one is refused.
    CTestGuitar extra(2);
    EXPECT_FALSE(setup->AssignPendingController(&extra));
    EXPECT_EQ(ports->FindUserOfController(&extra), CUserPorts::kNoUser);
    // A guitar held by a user who is a player already is not moved.
    CGamePlayers* players = CGamePlayers::Create();
    // Alice has held Guitar(0) since Make. Entering her as player 0, with the guitar role as a
    // one-bit mask, is what makes her a user who plays already.
    players->AddPlayer(0, 1u << kRoleGuitar, kAlice);
    EXPECT_FALSE(setup->AssignPendingController(Guitar(0)));
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), kAlice);
    // Held by a user who plays nothing: that user becomes player 1.
    ASSERT_TRUE(ports->AssignController(kCarol, &extra));
    EXPECT_TRUE(setup->AssignPendingController(&extra));
    // The slot changes hands here, not the guitar: Carol keeps extra, while Bob loses slot 1 and
    // his game map with it.
    EXPECT_EQ(setup->GetPlayerUser(1), kCarol);
    EXPECT_NE(setup->GetGameControlMap(1), nullptr);
    EXPECT_EQ(ports->GetUserPort(kBob)->FindMapPeripheral(&InputType::kGameControlMap), nullptr);
    // The players are global; left in place, they would affect how later tests settle their
    // claims.
    CGamePlayers::Destroy();
}

// A registry that knows one user, signed in or not.
class CFlagRegistry final : public IUserProfileRegistry {
public:
    CFlagRegistry(u32 user, bool signedIn) : m_uUser(user) { m_entry.m_bSignedIn = signedIn; }
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // Answers with a pointer into this object, so the registry must stay alive while it is
    // installed. Any other id gives null, as for an unknown user.
    const SUserProfileEntry* FindById(u32 id) const override { return id == m_uUser ? &m_entry : nullptr; }

private:
    u32 m_uUser;
    SUserProfileEntry m_entry;
};

// A guitar pressed while another user holds it moves to player 1 only when
// that user is not signed in.
TEST_F(PlayerSetup, AGuitarHeldByASignedInUserIsNotMovedToPlayerOne) {
    struct SCase {
        bool signedIn;
        u32 playerOne;
    } cases[] = {{true, kBob}, {false, kCarol}};
    for (const SCase& c : cases) {
        // Carol has a port in both rounds. The flag under test is the one in the registry, which
        // is told of sign-ins separately from the ports.
        CFlagRegistry registry(kCarol, c.signedIn);
        UserProfileRegistry::Set(&registry);
        Make();
        setup->SetPlayerUser(1, kBob);
        CTestGuitar guitar(2);
        ASSERT_TRUE(ports->AssignController(kCarol, &guitar));
        // The guitar stays with Carol either way; the flag decides about the slot. Signed in, the
        // claim fails and Bob keeps slot 1. Not signed in, it succeeds and Carol replaces him.
        EXPECT_EQ(setup->AssignPendingController(&guitar), !c.signedIn) << c.signedIn;
        EXPECT_EQ(ports->FindUserOfController(&guitar), kCarol) << c.signedIn;
        EXPECT_EQ(setup->GetPlayerUser(1), c.playerOne) << c.signedIn;
        EXPECT_EQ(setup->GetLastClaimedController(), c.signedIn ? nullptr : &guitar) << c.signedIn;
        // The guitar is destroyed at the end of the round while the ports live on, so Carol's port
        // must let go of it first.
        ports->ReleaseUserControllers(kCarol);
        // Without this, the next Make would construct a new set-up while the old one still exists,
        // because assigning to the pointer destroys the old object last.
        setup.reset();
        // The registry is a local of the loop body, so the global pointer to it must be dropped
        // before the round ends.
        UserProfileRegistry::Set(nullptr);
    }
}

TEST_F(PlayerSetup, IndicatorsLightEachPlayersGuitarAndFollowTheFocus) {
    Make();
    setup->SetPlayerUser(1, kBob);
    ASSERT_TRUE(ports->AssignController(kBob, Guitar(1)));
    CControllerIndicators& ind = setup->GetIndicators();
    ind.GetTuning().UsingBufferedStrumInputs = true;
    ind.Update();
    // Player 0 shows as 1 and player 1 as 2, which leaves 0 for a guitar that is not lit.
    EXPECT_EQ(Guitar(0)->GetPlayerLights(), 1u);
    EXPECT_EQ(Guitar(1)->GetPlayerLights(), 2u);
    // The guitar reads 32 while the game has the focus and 0 while it has not, as the steps below
    // show.
    EXPECT_EQ(Guitar(0)->GetFocus(), 32u);
    EXPECT_EQ(Guitar(1)->GetStrumDelay(), 1u);
    EXPECT_TRUE(ind.IsLit(0));
    EXPECT_FALSE(ind.NeedsRefresh(0));
    EXPECT_TRUE(ind.NeedsRefresh(2)) << "no guitar for player 2";
    PostWord("EVENT_GAME_LOST_FOCUS", 0);
    EXPECT_TRUE(ind.NeedsRefresh(0));
    ind.Update();
    EXPECT_EQ(Guitar(0)->GetFocus(), 0u);
    // No event goes with a change of tuning, so Update has to send this value without being told
    // of the change.
    ind.GetTuning().UsingBufferedStrumInputs = false;
    ind.Update();
    EXPECT_EQ(Guitar(0)->GetStrumDelay(), 0u) << "the strum setting goes every frame";
    PostWord("EVENT_GAME_GAINED_FOCUS", 0);
    ind.Update();
    EXPECT_EQ(Guitar(0)->GetFocus(), 32u);
}

// The shell posts focus changes from its own thread while the game
// thread's frame updates the indicators: they hear of it when the thread
// that made them pumps the events.
TEST_F(PlayerSetup, IndicatorsHearFocusFromTheShellsThreadWhenTheGameThreadPumps) {
    Make();
    CControllerIndicators& ind = setup->GetIndicators();
    // Serves the refresh wanted since start-up; otherwise the loop could not tell a new request
    // from that old one.
    ind.Update();
    ASSERT_FALSE(ind.NeedsRefresh(0));
    ASSERT_TRUE(ind.HasFocus());
    const struct {
        const char* event;
        bool focus;
    } cases[] = {{"EVENT_GAME_LOST_FOCUS", false}, {"EVENT_GAME_GAINED_FOCUS", true}};
    // Focus starts as true, so the loss has to come first. Each case then ends opposite to the one
    // before, and the flag really changes in both rounds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        const bool before = ind.HasFocus();
        std::thread shell([&] { EventManager::Instance().Post(CEventName(c.event), EventArgNone); });
        // Joining first means that Post has returned before the flags are read, and that no other
        // thread runs during the checks.
        shell.join();
        EXPECT_EQ(ind.HasFocus(), before) << "nothing ran on the shell's thread";
        EXPECT_FALSE(ind.NeedsRefresh(0)) << "nothing ran on the shell's thread";
        EventManager::Instance().Dispatch();
        EXPECT_EQ(ind.HasFocus(), c.focus);
        EXPECT_TRUE(ind.NeedsRefresh(0));
        // Serves the request so that the next round starts with NeedsRefresh(0) false again.
        ind.Update();
    }
}

TEST_F(PlayerSetup, TheSplashMenuLightsConnectedFreeGuitarsInTheFirstUnlitSlot) {
    // With no primary user Make seats nobody, so both guitars are free and slot 0 is unlit.
    g_iPrimary = -1;
    Make();
    GuitarStatus::SetConnected(1, 1);
    Frame();
    ASSERT_TRUE(Guitar(1)->IsConnected());
    PostWord("EVENT_SPLASH_MENU_INTENT_SHOWN", 0);
    // The value is the one for player 0 although the guitar sits in slot 1: the first unlit player
    // slot counts, not the guitar's own.
    EXPECT_EQ(Guitar(1)->GetPlayerLights(), 1u);
    EXPECT_EQ(Guitar(0)->GetPlayerLights(), 0u) << "not connected";
    EXPECT_EQ(setup->GetIndicators().GetLitGuitar(0), Guitar(1));
}

}  // namespace
}  // namespace PlayerSetupTest

namespace PlayerSetupTest {
namespace {

// A primary user who signs in after the boot takes player 0 on the next
// frame, with a free guitar; one with no port yet waits for it.
TEST_F(PlayerSetup, APrimaryUserArrivingAfterTheBootTakesPlayerZero) {
    g_iPrimary = -1;
    Make();
    setup->UpdatePorts();
    EXPECT_EQ(setup->GetStoredPlayerUser(0), CPlayerSetupState::kNoUser);
    g_iPrimary = 42;  // signed in, no port yet
    setup->UpdatePorts();
    EXPECT_EQ(setup->GetStoredPlayerUser(0), CPlayerSetupState::kNoUser);
    ASSERT_TRUE(ports->OnUserSignedIn(42));
    // The same primary user was passed over a moment ago for want of a port, so every update has
    // to ask again, not just the first.
    setup->UpdatePorts();
    EXPECT_EQ(setup->GetStoredPlayerUser(0), 42u);
    EXPECT_NE(setup->GetGameControlMap(0), nullptr);
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), 42u);
    EXPECT_EQ(ports->FindUserOfController(Keyboard()), 42u);
    EXPECT_EQ(ports->FindUserOfController(Touch()), 42u);
    EXPECT_EQ(Guitar(0)->GetPlayerLights(), 1u) << "the indicators ran";
}

// Player 0 bound before its user has a port (a sign-in's claim) gets its
// maps and controllers on the first frame the port is there, once; signed
// out and in again, it gets them again.
TEST_F(PlayerSetup, APlayerZeroBoundBeforeItsPortIsFittedOutOnceThePortComes) {
    g_iPrimary = -1;
    Make();
    // Fills the slot by hand, so it is already taken when the port comes. The fit-out must
    // therefore not depend on the slot being empty.
    setup->SetPlayerUser(0, 42);
    setup->UpdatePorts();
    EXPECT_EQ(setup->GetGameControlMap(0), nullptr);
    EXPECT_EQ(ports->FindUserOfController(Keyboard()), CUserPorts::kNoUser);

    ASSERT_TRUE(ports->OnUserSignedIn(42));
    ASSERT_TRUE(ports->AssignController(42, Touch()));  // what the claim gives
    setup->UpdatePorts();
    EXPECT_NE(setup->GetGameControlMap(0), nullptr);
    EXPECT_NE(setup->GetUIControlMap(0), nullptr);
    for (CHWPeripheral* c : {static_cast<CHWPeripheral*>(Guitar(0)), static_cast<CHWPeripheral*>(Touch()),
                             static_cast<CHWPeripheral*>(Keyboard())}) {
        EXPECT_EQ(ports->FindUserOfController(c), 42u) << c->GetTypeId();
        // Counts the entries in the port's list, since the owner lookup alone would not reveal a
        // controller listed twice. The touch screen, given before the fit-out, is the likely one.
        u32 listed = 0;
        for (CPeripheral* p : ports->GetUserPort(42)->GetPeripherals()) listed += p == c ? 1u : 0u;
        EXPECT_EQ(listed, 1u) << c->GetTypeId();
    }
    // Key 4 arrives as game input 0, so the check covers the path from the keyboard through user
    // 42's port to player 0's map.
    ShellInput::SetKeyState(4, true);
    Frame();
    EXPECT_EQ(Game(0).m_fValue, 1.0f) << "the keyboard plays player 0";
    ShellInput::SetKeyState(4, false);

    // A free keyboard would be handed out again if the fit-out were repeated, so taking it away
    // makes a repeat visible.
    ASSERT_TRUE(ports->UnassignController(42, Keyboard()));
    setup->UpdatePorts();
    EXPECT_EQ(ports->FindUserOfController(Keyboard()), CUserPorts::kNoUser) << "fitted out once";

    PostWord("EVENT_USER_SIGNED_OUT", 42);
    EXPECT_EQ(setup->GetStoredPlayerUser(0), CPlayerSetupState::kNoUser);
    ASSERT_TRUE(ports->OnUserSignedIn(42));
    // The slot is now filled by the update from g_iPrimary, not by SetPlayerUser, and this new
    // binding is fitted out afresh.
    g_iPrimary = 42;
    setup->UpdatePorts();
    EXPECT_EQ(setup->GetStoredPlayerUser(0), 42u);
    EXPECT_EQ(ports->FindUserOfController(Keyboard()), 42u);
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), 42u);
    EXPECT_NE(setup->GetGameControlMap(0), nullptr);
}

// The keyboard goes to player 0's user only while nobody holds it.
TEST_F(PlayerSetup, TheKeyboardIsNotTakenFromAnotherUser) {
    // Done before Make, so the keyboard is already held when the set-up hands controllers to
    // Alice.
    ASSERT_TRUE(ports->AssignController(kBob, Keyboard()));
    Make();
    EXPECT_EQ(ports->FindUserOfController(Keyboard()), kBob);
    EXPECT_EQ(ports->GetUserPort(kAlice)->FindPeripheral(&InputType::kKeyboard), nullptr);
    ShellInput::SetKeyState(4, true);
    Frame();
    EXPECT_EQ(Game(0).m_fValue, 0.0f) << "Bob's keyboard plays nothing for Alice";
}

}  // namespace
}  // namespace PlayerSetupTest

namespace PlayerSetupTest {
namespace {

// A free guitar pressed this frame joins as player 1: any play or menu
// button claims it, the join scan only its join button (input 23).
TEST_F(PlayerSetup, APressedFreeGuitarIsClaimedForPlayerOneByItsButtons) {
    Make();
    setup->SetPlayerUser(1, kBob);
    EXPECT_FALSE(setup->ClaimGuitarOnAnyButton()) << "nothing pressed";
    SetGuitar(0, 1.0f, 1);
    // The narrower scan goes first, while the guitar is still free; after a claim its false would
    // say nothing about the fret.
    EXPECT_FALSE(setup->ClaimGuitarOnJoinButton()) << "a fret is no join";
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), CUserPorts::kNoUser);
    EXPECT_TRUE(setup->ClaimGuitarOnAnyButton());
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), kBob);
    EXPECT_EQ(setup->GetLastClaimedController(), Guitar(1));
    // Player 0's own guitar pressed: its user plays already.
    SetGuitar(0, 0.0f, 1);
    // Guitar 1 has just been released, so guitar 0 is the only one pressed in the scan below.
    CGamePlayers* players = CGamePlayers::Create();
    players->AddPlayer(0, 1u << kRoleGuitar, kAlice);
    // This is the join button, so the refusal comes from who holds the guitar and not from which
    // input is down.
    SetGuitar(23, 1.0f, 0);
    EXPECT_FALSE(setup->ClaimGuitarOnJoinButton());
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), kAlice);
    EXPECT_EQ(setup->GetPlayerUser(1), kBob);
    CGamePlayers::Destroy();
}

}  // namespace
}  // namespace PlayerSetupTest
