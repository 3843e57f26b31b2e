// Local play: the game control map's controls become a player's record.
#include "game/rules/guitar/guitar_local_play.h"
#include "game/session/player_data.h"
#include "input/feature_set.h"
#include "game/config/touch_play.h"
#include "input/touchscreen_template.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Judgement {
namespace {

// A global because the control source is a plain function pointer. Setting it to null mimics a
// player without a map.
CFeatureSet* g_controls = nullptr;
const CFeatureSet* Controls(u32 slot) { return slot == 1 ? g_controls : nullptr; }

// Tests local play alone, with no stream, traits or judgement: Press writes control values, and
// the resulting record and the count of input events are checked.
class LocalPlay : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        Write(CGuitarConfig::kPath, ConfigDoc("<AllowBeginnerButtonFlipping>1</AllowBeginnerButtonFlipping>"));
        ASSERT_TRUE(GuitarJudgementConfig::Acquire());
        players = CGamePlayers::Create();
        // The player sits in slot 1, so slot 0 stays empty and can be checked for an invalid
        // record.
        player = players->AddPlayer(1, 1u << kRoleGuitar, 11);
        player->Activate();
        player->SetDifficulty(4, true);
        SetGuitarType(6);
        controls.Init(CGameponentGuitarLocalPlay::kControls, 0, 0, 0);
        g_controls = &controls;
        CGameponentGuitarLocalPlay::SetControlSource(&Controls);
        ASSERT_EQ(local.Initialise(nullptr), 0u);
        EventManager::Instance().Subscribe("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED", EventDelegate(this, &LocalPlay::OnInput));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED",
                                             EventDelegate(this, &LocalPlay::OnInput));
        // The source is static while the controls are a member of this fixture, so it must be
        // dropped before the fixture goes.
        CGameponentGuitarLocalPlay::SetControlSource(nullptr);
        g_controls = nullptr;
        CGamePlayers::Destroy();
        GuitarJudgementConfig::Release();
        ConfigFiles::TearDown();
    }
    void SetGuitarType(i32 type) {
        if (auto* info = player->Find<CPlayerDataGuitarInfo>()) info->m_iGuitarType = type;
    }
    void OnInput(u32, u32, u32, uptr) { ++received; }
    // Presses the controls in one frame (held from then on).
    const SGuitarPlayerInput& Press(std::initializer_list<u32> list, f32 whammy = 0.0f) {
        // Each button is written every time, so one missing from the list is released. Repeating a
        // button in the next call keeps it held without a new press.
        for (u32 i = 0; i < controls.m_aButtons.Count(); ++i)
            controls.m_aButtons[i].Set(std::find(list.begin(), list.end(), i) != list.end() ? 1.0f : 0.0f);
        // Written after the loop, which has just set this control to 0 or 1; whammy is an analogue
        // value such as 0.4.
        controls.m_aButtons[CGameponentGuitarLocalPlay::kWhammy].m_fValue = whammy;
        local.Reset(0.016f);
        local.Update(0.016f);
        // Returns a reference into the output, not a copy. The next call overwrites it, so a test
        // must check one record before pressing again.
        return local.GetOutput().entries[1];
    }
    CFeatureSet controls;
    CGameponentGuitarLocalPlay local;
    CGamePlayers* players = nullptr;
    CPlayer* player = nullptr;
    u32 received = 0;
};

TEST_F(LocalPlay, FretsStrumsWhammyAndThePowerButtonFillTheRecord) {
    const SGuitarPlayerInput& in = Press({0, 7, CGameponentGuitarLocalPlay::kStrumDown}, 0.4f);
    EXPECT_EQ(in.valid, 1u);
    // Lanes 0 and 7 give bits 1 and 128, a mask of 129. Strumming down is reported as 2 and
    // strumming up as 1.
    EXPECT_EQ(in.heldMask, (1u << 0) | (1u << 7));
    EXPECT_EQ(in.pressedMask, (1u << 0) | (1u << 7));
    EXPECT_EQ(in.held[7], 1u);
    EXPECT_EQ(in.strum, 2u);
    EXPECT_FLOAT_EQ(in.whammy, 0.4f);
    EXPECT_EQ(received, 1u);
    const SGuitarPlayerInput& held = Press({0, 7, CGameponentGuitarLocalPlay::kStrumUp});
    EXPECT_EQ(held.pressedMask, 0u) << "held on, pressed once";
    EXPECT_EQ(held.heldMask, (1u << 0) | (1u << 7));
    EXPECT_EQ(held.strum, 1u);
    EXPECT_EQ(local.GetOutput().entries[0].valid, 0u) << "a slot without a player";
    // Everything is let go and the count cleared, so the event that follows can come from the
    // power button alone.
    Press({});
    received = 0;
    const SGuitarPlayerInput& power = Press({CGameponentGuitarLocalPlay::kPower});
    EXPECT_EQ(power.powerButton, 1u);
    EXPECT_EQ(received, 1u) << "the power button alone counts as acting";
}

TEST_F(LocalPlay, OnASixButtonGuitarTheUpperLanesNeverAppearButStillCountAsActing) {
    SetGuitarType(3);
    // Lanes 6 and 10 lie beyond the six of this guitar type. They are left out of the record, but
    // the input event is still posted.
    const SGuitarPlayerInput& in = Press({6, 10});
    EXPECT_EQ(in.heldMask, 0u);
    EXPECT_EQ(in.held[6], 0u);
    EXPECT_EQ(received, 1u);
}

TEST_F(LocalPlay, OnEasyWithButtonFlippingAFretFoldsOntoItsColumn) {
    player->SetDifficulty(1, true);
    // Frets stand in rows of three, so fret 4 is in column 4 % 3 = 1 and comes out as lane 1. At
    // difficulty 2 the same fret stays lane 4.
    EXPECT_EQ(Press({4}).heldMask, 1u << 1);
    player->SetDifficulty(2, true);
    Press({});
    EXPECT_EQ(Press({4}).heldMask, 1u << 4);
}

TEST_F(LocalPlay, AnInactivePlayerOrOneWithoutAMapGetsAnEmptyValidRecord) {
    // Two separate causes are tried: first an active player without a map, then a map whose player
    // is inactive. Neither counts as acting.
    g_controls = nullptr;
    const SGuitarPlayerInput& none = Press({0});
    EXPECT_EQ(none.valid, 1u);
    EXPECT_EQ(none.heldMask, 0u);
    g_controls = &controls;
    player->Deactivate();
    EXPECT_EQ(Press({1}).heldMask, 0u);
    EXPECT_EQ(received, 0u);
}

// Four lanes of 100 from x = 10, between y = 200 and 250.
STouchZone Zone() {
    STouchZone z;
    // The width is that of one lane: x = 150 lies 140 from the left, which is lane 1, and x = 410
    // lies 400 from it, already past lane 3.
    z.width = 100.0f, z.height = 50.0f, z.x = 10.0f, z.y = 200.0f;
    z.minSwipeDistance = 20.0f;
    z.maxVerticalTravel = 30.0f;
    // Whammy is the distance moved since the previous position divided by the maximum; a move of 6
    // across and 8 down is 10 long and gives 1.0.
    z.minWiggle = 2.0f, z.maxWiggle = 10.0f;
    return z;
}

STouchRecord Touch(f32 x, f32 y, u32 phase = TOUCH_PHASE_MOVED, f32 sx = -1.0f, f32 sy = -1.0f, f32 px = -1.0f,
                   f32 py = -1.0f) {
    // A negative start or previous coordinate stands for the current one, so a touch built with
    // the defaults has neither swiped nor wiggled. The record holds the previous position before
    // the start, the reverse of the parameters.
    return STouchRecord{x, y, px < 0.0f ? x : px, py < 0.0f ? y : py, sx < 0.0f ? x : sx, sy < 0.0f ? y : sy, phase};
}

TEST_F(LocalPlay, TouchesOnTheLanesBecomeHeldLanesTapsSwipesAndWhammy) {
    const struct {
        const char* what;
        STouchRecord touch;
        u32 held, taps, left, right;
        f32 whammy;
    } cases[] = {
        {"a touch beginning on lane 0", Touch(15, 210, TOUCH_PHASE_BEGAN), 1u << 0, 1u << 0, 0, 0, 0.0f},
        {"a finger resting on lane 1", Touch(150, 220, TOUCH_PHASE_STATIONARY), 1u << 1, 0, 0, 0, 0.0f},
        {"just inside lane 3", Touch(409.5f, 220), 1u << 3, 0, 0, 0, 0.0f},
        {"on lane 3's right edge", Touch(410, 220), 0, 0, 0, 0, 0.0f},
        {"left of the lanes", Touch(9, 220), 0, 0, 0, 0, 0.0f},
        {"above the zone", Touch(50, 199), 0, 0, 0, 0, 0.0f},
        {"on the zone's lower edge", Touch(50, 250), 1u << 0, 0, 0, 0, 0.0f},
        {"a lifted finger", Touch(50, 220, TOUCH_PHASE_ENDED), 0, 0, 0, 0, 0.0f},
        {"a swipe left from lane 3's right edge", Touch(380, 215, TOUCH_PHASE_MOVED, 410, 215), 1u << 3, 0, 1u << 3, 0,
         0.0f},
        {"a swipe right from lane 0", Touch(60, 215, TOUCH_PHASE_MOVED, 20, 210), 1u << 0, 0, 0, 1u << 0, 0.0f},
        {"a swipe too short", Touch(30, 215, TOUCH_PHASE_MOVED, 20, 210), 1u << 0, 0, 0, 0, 0.0f},
        {"a swipe that travels too far upwards", Touch(60, 245, TOUCH_PHASE_MOVED, 20, 210), 1u << 0, 0, 0, 0, 0.0f},
        {"a swipe from outside the zone", Touch(60, 260, TOUCH_PHASE_MOVED, 20, 255, 60, 260), 0, 0, 0, 0, 0.0f},
        {"a wiggle on a lane", Touch(50, 220, TOUCH_PHASE_MOVED, 50, 220, 44, 228), 1u << 0, 0, 0, 0, 1.0f},
        {"a wiggle below the minimum", Touch(50, 220, TOUCH_PHASE_MOVED, 50, 220, 52, 220), 1u << 0, 0, 0, 0, 0.0f},
        {"a wiggle off the lanes", Touch(50, 260, TOUCH_PHASE_MOVED, 50, 260, 44, 268), 0, 0, 0, 0, 0.0f},
    };
    // The swipe rows each break one limit: 10 across is less than the 20 needed, and 35 of
    // vertical travel exceeds 30. The swipe from x = 410 counts although a touch resting there is
    // on no lane.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool acted = false;
        const SGuitarPlayerInput in = CGameponentGuitarLocalPlay::ReadTouch(*player, &c.touch, 1, Zone(), &acted);
        // Acting is expected in every row, even for a lifted finger or one outside the lanes: the
        // presence of a touch is enough.
        EXPECT_TRUE(acted);
        EXPECT_EQ(in.heldMask, c.held);
        EXPECT_EQ(in.tapMask, c.taps);
        EXPECT_EQ(in.swipeLeftMask, c.left);
        EXPECT_EQ(in.swipeRightMask, c.right);
        EXPECT_FLOAT_EQ(in.whammy, c.whammy);
        EXPECT_EQ(in.pressedMask, 0u) << "touch play presses nothing";
    }
}

TEST_F(LocalPlay, SeveralTouchesAddUpAndTheLargestWiggleWins) {
    // The second touch moved 3 and 4, a distance of 5, and the third moved 8. Divided by 10 they
    // give 0.5 and 0.8, and the larger is kept rather than their sum.
    const STouchRecord touches[] = {Touch(15, 210, TOUCH_PHASE_BEGAN), Touch(350, 220, TOUCH_PHASE_MOVED, 350, 220, 347, 224),
                                    Touch(250, 220, TOUCH_PHASE_MOVED, 250, 220, 250, 212)};
    bool acted = false;
    const SGuitarPlayerInput in = CGameponentGuitarLocalPlay::ReadTouch(*player, touches, 3, Zone(), &acted);
    EXPECT_EQ(in.heldMask, (1u << 0) | (1u << 2) | (1u << 3));
    EXPECT_EQ(in.held[2], 1u);
    EXPECT_EQ(in.tapMask, 1u << 0);
    EXPECT_FLOAT_EQ(in.whammy, 0.8f);
    // Starts as true so that the check passes only if the call itself writes false.
    bool none = true;
    CGameponentGuitarLocalPlay::ReadTouch(*player, touches, 0, Zone(), &none);
    EXPECT_FALSE(none) << "no touch, no acting";
    player->Deactivate();
    const SGuitarPlayerInput off = CGameponentGuitarLocalPlay::ReadTouch(*player, touches, 3, Zone(), &acted);
    EXPECT_EQ(off.heldMask, 0u);
    EXPECT_FALSE(acted);
}

TEST_F(LocalPlay, InTouchPlayWithoutATouchScreenTheRecordIsEmptyButValid) {
    TouchPlay::SetActive(true);
    const SGuitarPlayerInput& in = Press({0, CGameponentGuitarLocalPlay::kStrumDown});
    // Switched off before the checks because this fixture's TearDown does not do it. The record is
    // already filled and does not change with the switch.
    TouchPlay::SetActive(false);
    EXPECT_EQ(in.valid, 1u);
    EXPECT_EQ(in.heldMask, 0u) << "the guitar's controls are not read";
    EXPECT_EQ(in.strum, 0u);
    EXPECT_EQ(received, 0u);
}

}  // namespace
}  // namespace Judgement
