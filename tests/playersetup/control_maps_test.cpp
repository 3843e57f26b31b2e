// The player set-up's two control maps, driven by the guitar template
// through the input manager's frame.
#include "game/stage/time_stretch_sources.h"
#include "input/control_map.h"
#include "tests/playersetup/playersetup_fixture.h"

#include <string>
#include <vector>

namespace PlayerSetupTest {
namespace {

// CRC-16 with polynomial 0x1021 from 0xFFFF, bit by bit.
u32 Crc16(const char* text) {
    // The register is a u32 holding a 16-bit value, so each shift below is masked with 0xFFFF;
    // otherwise bits shifted out would stay above bit 15 and spoil the result.
    u32 c = 0xFFFF;
    for (; *text; ++text) {
        c ^= u32(u8(*text)) << 8;
        // The top bit is tested before the shift, since the shift pushes it out; when it was set,
        // the polynomial is folded in.
        for (int i = 0; i < 8; ++i) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) & 0xFFFF : (c << 1) & 0xFFFF;
    }
    return c;
}

TEST(ControlMapIds, AreTheCrc16OfTheNamePlusTheirCategory) {
    // 0x29B1 is the published check value of this CRC variant for the text "123456789". Asserting
    // it first means a later mismatch points at an id and not at this helper.
    ASSERT_EQ(Crc16("123456789"), 0x29B1u);
    struct SCase {
        const char* name;
        u32 id;
        u32 category;
    };
    // A CRC fits in 16 bits, so adding the category never disturbs it: control maps carry 0x20000
    // and devices 0x10000 above the hash of their name.
    for (const SCase c : {SCase{"GameControlMap", InputType::kGameControlMap, 0x20000},
                          SCase{"UIControlMap", InputType::kUIControlMap, 0x20000},
                          SCase{"DebugControlMap", InputType::kDebugControlMap, 0x20000},
                          SCase{"Guitar", InputType::kGuitar, 0x10000},
                          SCase{"Microphone", InputType::kMicrophone, 0x10000}})
        EXPECT_EQ(c.id, Crc16(c.name) + c.category) << c.name;
}

TEST_F(PlayerSetup, TheDefinitionsAreRegisteredForTheSetUpsLifetime) {
    Make();
    const CControlMap* game = CControlMap::Find(InputType::kGameControlMap);
    const CControlMap* ui = CControlMap::Find(InputType::kUIControlMap);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(ui, nullptr);
    // Of these 29 buttons, 0 to 25 follow single guitar controls and 26 to 28 are raised by hold
    // timers, as the tests below show.
    EXPECT_EQ(game->GetButtonCount(), 29u);
    EXPECT_EQ(game->GetStickCount() + game->GetPointerCount() + game->GetTouchScreenCount(), 0u);
    // The 14 buttons are four directions (0 to 3), eight further controls (4 to 11), one for any
    // direction (12) and one for any button (13).
    EXPECT_EQ(ui->GetButtonCount(), 14u);
    EXPECT_EQ(ui->GetStickCount(), 0u);
    EXPECT_EQ(ui->GetPointerCount(), 1u);
    EXPECT_EQ(ui->GetTouchScreenCount(), 1u);
    // Destroying the set-up has to undo both things it made: the two registered definitions and
    // the map peripheral on the user's port.
    setup.reset();
    EXPECT_EQ(CControlMap::Find(InputType::kGameControlMap), nullptr);
    EXPECT_EQ(CControlMap::Find(InputType::kUIControlMap), nullptr);
    EXPECT_EQ(ports->GetUserPort(kAlice)->FindMapPeripheral(&InputType::kGameControlMap), nullptr);
}

// Every guitar control lands on its game control, and nowhere else.
TEST_F(PlayerSetup, EachGuitarControlRaisesItsGameControl) {
    Make();
    ASSERT_NE(setup->GetGameControlMap(0), nullptr);
    constexpr i32 kNone = -1;
    // Indexed by guitar control, with the game control as the value. Guitar 13 raises game 14
    // while guitar 16 raises game 13, so the table is not a plain offset; guitar 14, 15, 18 and 22
    // raise nothing.
    const i32 expected[30] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, kNone,
                              kNone, 13, 15, kNone, 16, 17, 18, kNone, 19, 20, 21, 22, 23, 24, 25};
    for (u32 g = 0; g < 30; ++g) {
        ReleaseGuitar();
        // Two idle frames separate the cases, so the previous control's release has passed before
        // the next one goes down and IsPressed sees a new press.
        Frame();
        Frame();
        SetGuitar(g, 1.0f);
        Frame();
        // The loop stops at 26 because the later buttons belong to the hold timers, which guitar
        // 13, 17 and 26 feed as well as their own game control.
        for (u32 k = 0; k < 26; ++k) {
            const bool raised = Game(k).m_fValue > 0.0f;
            EXPECT_EQ(raised, i32(k) == expected[g]) << "guitar " << g << " game " << k;
            if (i32(k) == expected[g]) {
                EXPECT_TRUE(Game(k).IsPressed()) << g;
            }
        }
    }
}

TEST_F(PlayerSetup, HoldTimersRaiseTheirControlOnlyAfterAnUnbrokenHold) {
    Make();
    struct SCase {
        std::vector<u32> guitar;
        u32 output;
        f32 threshold;
    };
    const f32 step = 0.1f;
    // Guitar 13 and 17 each raise button 26 alone and guitar 26 raises button 27, all after 0.01
    // s; button 28 needs all seven listed controls together for 5 s.
    for (const SCase& c : {SCase{{13}, 26, 0.01f}, SCase{{17}, 26, 0.01f}, SCase{{26}, 27, 0.01f},
                           SCase{{0, 2, 3, 4, 5, 16, 21}, 28, 5.0f}}) {
        ReleaseGuitar();
        Frame(step);
        Frame(step);
        for (u32 g : c.guitar) SetGuitar(g, 1.0f);
        f32 held = 0.0f;
        u32 frames = 0;
        // The limit of 100 frames, 10 s at this step, ends the loop if the control is never
        // raised; the upper bound on the held time then fails.
        while (Game(c.output).m_fValue == 0.0f && frames < 100) {
            Frame(step);
            held += step;
            ++frames;
        }
        // A timer can only fire on a frame boundary, so the held time may exceed the threshold by
        // up to one step. For 0.01 s the first frame of 0.1 s is enough; for 5 s it takes about 50
        // frames. The 1e-4 absorbs the rounding of the repeated addition.
        EXPECT_GE(held + 1e-4f, c.threshold) << c.output;
        EXPECT_LT(held, c.threshold + step + 1e-4f) << c.output;
        EXPECT_FLOAT_EQ(Game(c.output).m_fValue, 1.0f);
        Frame(step);
        EXPECT_FLOAT_EQ(Game(c.output).m_fValue, 1.0f) << "raised on every frame held";
        if (c.guitar.size() > 1) {
            // One of the seven let go restarts the wait.
            SetGuitar(21, 0.0f);
            Frame(step);
            EXPECT_EQ(Game(c.output).m_fValue, 0.0f);
            SetGuitar(21, 1.0f);
            // 40 frames are 4 s, too short for a wait that started over, but enough if the earlier
            // hold still counted. The 11 further frames bring it to 5.1 s, one step past the
            // threshold to allow for rounding.
            for (u32 i = 0; i < 40; ++i) Frame(step);
            EXPECT_EQ(Game(c.output).m_fValue, 0.0f) << "4 s after the break";
            for (u32 i = 0; i < 11; ++i) Frame(step);
            EXPECT_FLOAT_EQ(Game(c.output).m_fValue, 1.0f);
        }
    }
}

// The UI map is fed by game controls, so each case passes through two mappings: guitar 13 raises
// game 14, which raises UI 0, and guitar 24 raises game 20, which raises UI 10. Guitar 6 raises a
// game control without a UI button of its own, and shows only in the any-button control.
TEST_F(PlayerSetup, TheUIMapTakesTheGameControlsAndAnyButton) {
    Make();
    ASSERT_NE(setup->GetUIControlMap(0), nullptr);
    struct SCase {
        u32 guitar;
        i32 ui;  // -1: only any button, -2: nothing
        bool any;
    };
    // Game controls 0-5 -> UI 4-9, 20 -> 10, 19 -> 11; directions from 12-17.
    for (const SCase c : {SCase{0, 4, true}, SCase{5, 9, true}, SCase{24, 10, true}, SCase{23, 11, true},
                          SCase{12, 0, true}, SCase{13, 0, true}, SCase{16, 1, true}, SCase{17, 1, true},
                          SCase{19, 2, true}, SCase{20, 3, true}, SCase{11, -2, false}, SCase{21, -2, false},
                          SCase{6, -1, true}, SCase{25, -1, true}, SCase{26, -1, true}, SCase{27, -2, false},
                          SCase{29, -2, false}}) {
        ReleaseGuitar();
        Frame();
        Frame();
        SetGuitar(c.guitar, 1.0f);
        Frame();
        // Buttons 12 and 13 combine several controls and are checked separately below.
        for (u32 k = 0; k < 12; ++k)
            EXPECT_EQ(UI(k).m_fValue > 0.0f, i32(k) == c.ui)
                << "guitar " << c.guitar << " ui " << k;
        EXPECT_EQ(UI(13).m_fValue > 0.0f, c.any) << "guitar " << c.guitar;
        EXPECT_EQ(UI(12).IsPressed(), c.ui >= 0 && c.ui < 4) << c.guitar;
    }
}

// The tie rule holds within an axis: up and down both at 1 keep down, left and right both at 1
// keep right. Between the axes a tie keeps the vertical one, so up and left at 0.5 keep up. Equal
// opposites do not add up either: up at 0.8 still beats left and right at 0.5 each.
TEST_F(PlayerSetup, OneDirectionIsKeptTheStrongerOrOnATieTheSecond) {
    Make();
    struct SCase {
        f32 up, down, left, right;
        i32 kept;
    };
    // Guitar 12 -> UI 0, 16 -> UI 1, 19 -> UI 2, 20 -> UI 3.
    for (const SCase c : {SCase{1, 1, 0, 0, 1}, SCase{0, 0, 1, 1, 3}, SCase{0.5f, 0, 0.8f, 0, 2},
                          SCase{0.8f, 0, 0.5f, 0.5f, 0}, SCase{0.3f, 0.6f, 0, 0, 1}, SCase{0.5f, 0, 0.5f, 0, 0}}) {
        ReleaseGuitar();
        Frame();
        Frame();
        SetGuitar(12, c.up);
        SetGuitar(16, c.down);
        SetGuitar(19, c.left);
        SetGuitar(20, c.right);
        Frame();
        for (i32 k = 0; k < 4; ++k)
            EXPECT_EQ(UI(u32(k)).m_fValue > 0.0f, k == c.kept) << c.up << c.down << c.left << c.right << " ui " << k;
        // The any-direction control must stay within 1 even when two directions are fully held, so
        // their values may not be summed.
        EXPECT_GT(UI(12).m_fValue, 0.0f);
        EXPECT_LE(UI(12).m_fValue, 1.0f);
    }
}

TEST_F(PlayerSetup, AHeldDirectionRepeatsAtOnceAfterAQuarterSecondThenFasterUpToFifteenASecond) {
    Make();
    const f32 step = 1.0f / 60.0f;
    SetGuitar(13, 1.0f);  // up on the direction pad
    std::vector<f32> presses;
    // 420 frames are 7 s of holding, which gives the repeat time to speed up to its cap.
    for (u32 f = 0; f < 420; ++f) {
        Frame(step);
        if (UI(0).IsPressed()) presses.push_back(f32(f) * step);
    }
    // Must stay an assertion that stops the test, because the lines below index the first two and
    // the last two presses.
    ASSERT_GE(presses.size(), 10u);
    EXPECT_FLOAT_EQ(presses[0], 0.0f);
    EXPECT_NEAR(presses[1] - presses[0], 0.25f, step + 1e-4f);
    f32 last = presses[1] - presses[0];
    for (size_t i = 2; i < presses.size(); ++i) {
        const f32 gap = presses[i] - presses[i - 1];
        // Presses fall on whole frames, so a gap may come out one frame longer than the one before
        // although the rate is rising; the step in the bound allows for that.
        EXPECT_LE(gap, last + step + 1e-4f) << i;
        // The cap of 15 a second is a gap of four frames at 60 frames a second.
        EXPECT_GE(gap, 1.0f / 15.0f - 1e-4f) << i;
        last = gap;
    }
    EXPECT_LE(presses.back() - presses[presses.size() - 2], 1.0f / 15.0f + step + 1e-4f) << "the rate reaches its cap";
    SetGuitar(13, 0.0f);
    Frame(step);
    SetGuitar(13, 1.0f);
    Frame(step);
    EXPECT_TRUE(UI(0).IsPressed()) << "a new hold fires at once";
}

TEST_F(PlayerSetup, TheTouchScreenReachesTheUIMapsTouchBlock) {
    Make();
    ASSERT_NE(Touch(), nullptr);
    EXPECT_NE(ports->GetUserPort(kAlice)->FindPeripheral(&InputType::kTouchscreenIOS), nullptr)
        << "the touch screen plays for player 0";
    SShellTouchSlot t;
    // Start, previous and current position are equal, so the touch begins without any movement.
    t.m_fX = t.m_fStartX = t.m_fPrevX = 100.0f;
    t.m_fY = t.m_fStartY = t.m_fPrevY = 200.0f;
    t.m_uPhase = 0;
    t.m_uId = 1;
    ShellInput::SetTouchSlot(0, t);
    Frame();
    const CFeatureSet* ui = setup->GetUIControlMap(0);
    ASSERT_EQ(ui->m_aTouchScreens.Count(), 1u);
    const STouchScreen& mine = ui->m_aTouchScreens[0];
    const STouchScreen& theirs = Touch()->m_aTouchScreens[0];
    EXPECT_TRUE(theirs.m_aTouches[0].IsDown());
    EXPECT_TRUE(mine.m_aTouches[0].IsDown());
    // Compared with the device's own touch and not with the 100 written above, so the check does
    // not depend on how the device converts shell coordinates.
    EXPECT_FLOAT_EQ(mine.m_aTouches[0].m_current.x, theirs.m_aTouches[0].m_current.x);
}

// Each play key of the keyboard, pressed in the shell, raises its game
// control and no other; keys outside the play keys raise nothing.
TEST_F(PlayerSetup, EachPlayKeyRaisesItsGameControl) {
    Make();
    ASSERT_NE(setup->GetGameControlMap(0), nullptr);
    EXPECT_EQ(ports->FindUserOfController(Keyboard()), kAlice) << "the keyboard plays for player 0";
    constexpr i32 kNone = -1;
    struct SCase {
        const char* key;
        u32 usage;
        i32 control;
    };
    // The numbers are USB HID keyboard usages. Down and Enter share control 13, and Right Shift
    // (229) plays while Left Shift (225) does not, so the two shifts must be told apart.
    const SCase cases[] = {{"a", 4, 0},         {"s", 22, 1},          {"d", 7, 2},          {"q", 20, 3},
                           {"w", 26, 4},        {"e", 8, 5},           {"Up", 82, 12},       {"Down", 81, 13},
                           {"Enter", 40, 13},   {"Left", 80, 16},      {"Right", 79, 17},    {"Right Shift", 229, 18},
                           {"Space", 44, 20},   {"Escape", 41, 19}, {"z", 29, kNone},     {"f", 9, kNone},
                           {"Left Shift", 225, kNone}};
    for (const SCase& c : cases) {
        ShellInput::SetKeyState(c.usage, true);
        Frame();
        // Runs over the full count, unlike the guitar's test, so a key that also raised a hold
        // control would be caught.
        for (u32 k = 0; k < GAME_CONTROL_COUNT; ++k) {
            const bool raised = Game(k).m_fValue > 0.0f;
            EXPECT_EQ(raised, i32(k) == c.control) << c.key << " game " << k;
            if (i32(k) == c.control) {
                EXPECT_TRUE(Game(k).IsPressed()) << c.key;
            }
        }
        ShellInput::SetKeyState(c.usage, false);
        Frame();
        if (c.control != kNone) {
            EXPECT_TRUE(Game(u32(c.control)).IsReleased()) << c.key;
        }
        // The release lasts one frame; this extra frame clears it before the next key is pressed.
        Frame();
    }
}

// The keyboard and a guitar in one port both play: a control takes the
// larger value, so a fret held on the guitar stays held while the same
// key goes up, and the guitar's hold timers still run.
TEST_F(PlayerSetup, TheKeyboardAndTheGuitarPlayTogether) {
    Make();
    ASSERT_EQ(ports->FindUserOfController(Guitar(0)), kAlice);
    ShellInput::SetKeyState(4, true);  // a: control 0
    SetGuitar(1, 1.0f);
    Frame();
    EXPECT_TRUE(Game(0).IsPressed());
    EXPECT_TRUE(Game(1).IsPressed());
    // The fret goes down and the key comes up before the same frame, so control 0 never reads zero
    // between them and no release may be reported.
    SetGuitar(0, 1.0f);
    ShellInput::SetKeyState(4, false);
    Frame();
    EXPECT_TRUE(Game(0).IsHeld()) << "the guitar's fret holds it";
    EXPECT_FALSE(Game(0).IsReleased());
    SetGuitar(26, 1.0f);  // the guide hold channel
    Frame();
    EXPECT_GT(Game(GAME_CONTROL_GUIDE_HELD).m_fValue, 0.0f);
}

// The concert's time stretch reads each player's "DebugControlMap" where a
// port has one: a press of a select button picks its speed, a held raise
// button ramps it; a player without the map changes nothing.
TEST_F(PlayerSetup, TheTimeStretchReadsThePlayersDebugControlMap) {
    Make();
    CControlMap debug(&InputType::kDebugControlMap);
    debug.SetFeatureCounts(IDebugControls::kButtons, 0, 0, 0);
    // The port is given only the id, so the definition is registered before a map is created from
    // it.
    debug.Register();
    CRootPort* port = setup->GetPlayerUserPort(0);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(port->CreateMapPeripheral(&InputType::kDebugControlMap), nullptr);
    CFeatureSet* map = setup->GetDebugControlMap(0);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->m_aButtons.Count(), IDebugControls::kButtons);
    IDebugControls& controls = TimeStretchSources::Controls();
    u8 buttons[IDebugControls::kButtons] = {};
    EXPECT_FALSE(controls.GetButtons(1, buttons)) << "player 1 has no user";
    // One object serves all the cases, so their order matters: each starts from the speed the last
    // one left.
    CTimeStretchGameponent stretch(nullptr, &controls);
    struct SCase {
        u32 button;
        u8 flags;
        f32 seconds;
        f32 speed;
    };
    // Button 2 selects 50 and holding it on changes nothing. Button 10 held for 0.5 s adds 10, a
    // ramp of 20 a second, giving 60. Button 11 with only the pressed flag leaves 60; held for 1 s
    // it takes off 20, giving 40. Button 8 then selects 200 outright.
    for (const SCase c : {SCase{2, BUTTON_PRESSED | BUTTON_HELD, 0.1f, 50.0f}, SCase{2, BUTTON_HELD, 0.1f, 50.0f},
                          SCase{10, BUTTON_HELD, 0.5f, 60.0f}, SCase{11, BUTTON_PRESSED, 0.5f, 60.0f},
                          SCase{11, BUTTON_HELD, 1.0f, 40.0f}, SCase{8, BUTTON_PRESSED, 0.1f, 200.0f}}) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " flags " << u32(c.flags));
        // Flags are written straight into the map and no input frame runs before they are read, so
        // exactly one button is active in each case.
        for (u32 i = 0; i < IDebugControls::kButtons; ++i) map->m_aButtons.Get(i)->m_uFlags = 0;
        map->m_aButtons.Get(c.button)->m_uFlags = c.flags;
        ASSERT_TRUE(controls.GetButtons(0, buttons));
        EXPECT_EQ(buttons[c.button], c.flags);
        stretch.Update(c.seconds);
        EXPECT_NEAR(stretch.GetSpeed(), c.speed, 1e-3f);
    }
    // Once the port has no such map the source answers false again, though player 0 still has a
    // user.
    port->DestroyMapPeripheral(&InputType::kDebugControlMap);
    EXPECT_FALSE(controls.GetButtons(0, buttons));
}

}  // namespace
}  // namespace PlayerSetupTest
