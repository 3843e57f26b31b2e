// The catchers: lane positions by lane count and grip, the pressed models'
// threshold and fret-state test, material swaps on a grip change, the lane
// buttons of each controller layout and the lane state the owner keeps.
#include "tests/hudscene/hudscene_fixture.h"

namespace {

class CatcherTest : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        StartHighways(1);
    }
    CHUDCatcherView& View() { return catcher->GetView(0); }
    CPlayer* Player() { return players->GetPlayerForRole(kRoleGuitar, 0); }
};

}  // namespace

TEST_F(CatcherTest, LanePositionsByLaneCountAndGrip) {
    struct SCase {
        bool touch;
        i32 grip;
        std::vector<f32> x;  // where lanes 0, 1, ... are drawn
    };
    const SCase cases[] = {
        {false, 0, {-0.3f, 0.0f, 0.3f}},
        {false, 1, {0.3f, 0.0f, -0.3f}},
        {true, 0, {-0.45f, -0.15f, 0.15f, 0.45f}},
        {true, 1, {0.45f, 0.15f, -0.15f, -0.45f}},
    };
    for (const SCase& c : cases) {
        link.touch = c.touch;
        Player()->SetGrip(c.grip);
        Frames(1);  // the lane count follows touch play
        ASSERT_EQ(View().GetLaneCount(), c.x.size());
        for (u32 u = 0; u < c.x.size(); ++u) {
            f32 p[4];
            View().GetLanePosition(p, View().DrawnLane(u));
            EXPECT_NEAR(p[0], c.x[u], 1e-5f) << "touch " << c.touch << " grip " << c.grip << " lane " << u;
        }
    }
}

TEST_F(CatcherTest, PressedModelsByValueAndFretState) {
    // Lane 0's upper button only: fret state 0 ("Down"). The HUD writes the
    // states when its scene is submitted, at the start of the render step.
    link.frets[0] = 1u << 3;
    Frames(1);
    hud->Render();
    struct SCase {
        u32 lane;
        i32 kind;
        f32 value;
        bool always, drawn;
    };
    const SCase cases[] = {
        {0, 0, 1.0f, false, true},   {0, 1, 1.0f, false, false}, {0, 2, 1.0f, false, false},
        {1, 0, 1.0f, false, false},  {1, 1, 1.0f, true, true},   {0, 0, 0.25f, true, false},
        {0, 0, 0.2501f, true, true}, {0, 6, 1.0f, true, false},  {0, -1, 1.0f, true, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(View().DrawPressedModel(c.lane, c.kind, c.value, c.always), c.drawn)
            << "lane " << c.lane << " kind " << c.kind << " value " << c.value << " always " << c.always;
    // Lane 1's lower button: state 1 ("Up") shows on lane 1 only.
    link.frets[0] = 1u << 1;
    Frames(1);
    hud->Render();
    EXPECT_TRUE(View().DrawPressedModel(1, 1, 1.0f, false));
    EXPECT_FALSE(View().DrawPressedModel(0, 1, 1.0f, false));
    // "HideGuitarCatchers": nothing drawn.
    GameConfig::Get()->HideGuitarCatchers = 1;
    EXPECT_FALSE(View().DrawUnpressedModel(0));
    EXPECT_FALSE(View().DrawPressedModel(1, 1, 1.0f, true));
    GameConfig::Get()->HideGuitarCatchers = 0;
    EXPECT_TRUE(View().DrawUnpressedModel(0));
}

TEST_F(CatcherTest, AGripChangeRebindsThePressedMaterialsOnce) {
    const u32 hash = HashName("Catcher").Value();
    Settings().catcherMaterialSwaps.PushBack(SCatcherMaterialSwap{true, hash, hash, hash});
    Settings().catcherMaterialSwaps.PushBack(SCatcherMaterialSwap{false, hash, hash, hash});
    Player()->SetGrip(1);
    View().DrawPressedModel(0, 2, 1.0f, true);
    EXPECT_EQ(View().GetLastOverrideCount(), 1u) << "the left-handed swap";
    View().DrawPressedModel(0, 2, 1.0f, true);
    EXPECT_EQ(View().GetLastOverrideCount(), 0u) << "the same grip passes no overrides";
    Player()->SetGrip(0);
    View().DrawPressedModel(0, 2, 1.0f, true);
    EXPECT_EQ(View().GetLastOverrideCount(), 1u) << "back to the right-handed swap";
}

// Each load takes every catcher model from the role's highway record of
// the time: after an unload, the next highway's touch buttons, pressed and
// unpressed models replace the last one's.
TEST_F(CatcherTest, AReloadTakesTheNextHighwaysModelsTouchButtonsIncluded) {
    link.touch = true;
    record.catcherTouchButtonModel.Assign(kCatcher);
    View().Unload();
    View().Load();
    ASSERT_NE(View().GetTouchModel(), nullptr);
    ASSERT_NE(View().GetUnpressedModel(0), nullptr);
    EXPECT_EQ(View().GetTouchModel()->m_pModel.Get(), m_models[kCatcher].Get());

    View().Unload();
    EXPECT_EQ(View().GetTouchModel(), nullptr) << "the unload lets go of the archive's touch buttons";
    EXPECT_EQ(View().GetUnpressedModel(0), nullptr);
    record.catcherTouchButtonModel.Assign(kMarker);
    record.catcherUnpressedModel.Assign(kMarker);
    record.catcherPressedModelsTemplate.Assign(kMarker);
    View().Load();
    for (CMSBModelInstance* m : {View().GetTouchModel(), View().GetUnpressedModel(0), View().GetPressedModel(0)}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->m_pModel.Get(), m_models[kMarker].Get()) << "the next highway's model";
    }
}

TEST_F(CatcherTest, LaneButtonsOfEachLayoutAndRowsWithoutAButton) {
    using B = CHUDCatcherViewOwner;
    struct SCase {
        bool touch;
        i32 configured;
        u32 lanes;
        u32 up[5], down[5];
    };
    const SCase cases[] = {
        {true, 2, 4, {0, 1, 2, 3, 30}, {30, 30, 30, 30, 30}},
        {false, 1, 3, {0, 1, 2, 3, 4}, {30, 30, 30, 30, 30}},
        {false, 4, 3, {0, 1, 2, 30, 30}, {3, 4, 5, 6, 7}},
        {false, 5, 4, {30, 30, 30, 30, 30}, {6, 7, 8, 9, 10}},
        {false, 7, 3, {0, 1, 2, 30, 30}, {3, 4, 5, 30, 30}},
        {false, 0, 3, {30, 30, 30, 30, 30}, {30, 30, 30, 30, 30}},
    };
    for (const SCase& c : cases) {
        link.touch = c.touch;
        GameConfig::Get()->DefaultP1Guitar = c.configured;
        for (u32 j = 0; j < 5; ++j) {
            EXPECT_EQ(catcher->GetLaneButton(0, j, c.lanes, B::kUp), c.up[j]) << "type " << c.configured << " lane " << j;
            EXPECT_EQ(catcher->GetLaneButton(0, j, c.lanes, B::kDown), c.down[j]) << "type " << c.configured << " lane " << j;
        }
    }
    // A row without a button is never held, whatever the record holds.
    SGuitarPlayerInput input;
    for (u32 i = 0; i < SGuitarPlayerInput::kLanes; ++i) input.Hold(i);
    EXPECT_TRUE(B::IsButtonHeld(input, 10));
    EXPECT_FALSE(B::IsButtonHeld(input, B::kNoButton));
    EXPECT_FALSE(B::IsButtonHeld(input, 11));
}

TEST_F(CatcherTest, LaneStateFollowsEachLanesOwnButtonsWhateverTheGrip) {
    GameConfig::Get()->DefaultP1Guitar = 2;  // three by two
    Settings().HUDSharedCatcherRaiseSpeedRatio = 30.0f;
    Player()->SetGrip(1);
    auto* input = hud->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
    ASSERT_NE(input, nullptr);
    auto& record = const_cast<SGuitarPlayerInput&>(input->GetInput(0));
    record = SGuitarPlayerInput{};
    record.Hold(0);  // lane 0 up
    record.Hold(4);  // lane 1 down
    record.Hold(2);
    record.Hold(5);  // lane 2 both
    catcher->UpdateCatcherLanes(0, 1.0f / 60.0f);
    EXPECT_EQ(catcher->GetLaneKind(0, 0), 1);
    EXPECT_EQ(catcher->GetLaneKind(0, 1), 0);
    EXPECT_EQ(catcher->GetLaneKind(0, 2), 2);
    EXPECT_NEAR(catcher->GetLaneRaise(0, 0), 0.5f, 1e-5f) << "rate 30 x 1/60 of the way up";
    record = SGuitarPlayerInput{};
    catcher->UpdateCatcherLanes(0, 1.0f / 60.0f);
    EXPECT_EQ(catcher->GetLaneKind(0, 0), -1);
    EXPECT_NEAR(catcher->GetLaneRaise(0, 0), 0.25f, 1e-5f);
}

// A released lane eases back down, and the touch glow of a lane stops, and
// can start again, only once its raise is back at 0: the easing reaches it
// instead of stopping a hair above it.
TEST_F(CatcherTest, AReleasedLanesRaiseComesBackToZero) {
    GameConfig::Get()->DefaultP1Guitar = 2;  // three by two
    auto* input = hud->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
    ASSERT_NE(input, nullptr);
    auto& record = const_cast<SGuitarPlayerInput&>(input->GetInput(0));
    for (f32 ratio : {1.0f, 30.0f}) {  // the shipped ratio and a quick one
        SCOPED_TRACE(ratio);
        Settings().HUDSharedCatcherRaiseSpeedRatio = ratio;
        catcher->Reset();
        record = SGuitarPlayerInput{};
        record.Hold(0);
        catcher->UpdateCatcherLanes(0, 1.0f / 60.0f);
        ASSERT_GT(catcher->GetLaneRaise(0, 0), 0.0f);
        record = SGuitarPlayerInput{};
        u32 frames = 0;
        while (catcher->GetLaneRaise(0, 0) > 0.0f && frames < 60u * 60u) {
            catcher->UpdateCatcherLanes(0, 1.0f / 60.0f);
            ++frames;
        }
        EXPECT_EQ(catcher->GetLaneRaise(0, 0), 0.0f) << "still raised after " << frames << " frames";
    }
}

// The held buttons come with the game's published data. A HUD reset
// between sessions forgets them: the next session's first frames raise no
// catcher before that session's own data arrives.
TEST_F(CatcherTest, AResetForgetsTheLastSessionsHeldButtons) {
    GameConfig::Get()->DefaultP1Guitar = 2;  // three by two
    Settings().HUDSharedCatcherRaiseSpeedRatio = 30.0f;
    auto* input = hud->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
    ASSERT_NE(input, nullptr);
    auto data = std::make_unique<CGameponentGameToHUDData>();
    SGuitarPlayerInput& held = data->GetPlayerData(u32(Player()->GetPlayerIndex())).guitarInput;
    held.valid = 1;
    held.whammy = 0.5f;
    for (u32 b = 0; b < 6; ++b) held.Hold(b);
    EventManager::Instance().Post(CEventName(HUDViewEvents::kGameToHUD), SEventArg::Payload(data.get(), 5));
    ASSERT_EQ(input->GetInput(0).heldMask, 0x3Fu) << "the published record reached the view";
    catcher->UpdateCatcherLanes(0, 1.0f / 60.0f);
    ASSERT_EQ(View().GetLaneCount(), 3u);
    for (u32 k = 0; k < 3; ++k) ASSERT_EQ(catcher->GetLaneKind(0, k), 2) << "both buttons of lane " << k;

    hud->Reset();
    const SGuitarPlayerInput& after = input->GetInput(0);
    EXPECT_EQ(after.heldMask, 0u);
    EXPECT_EQ(after.valid, 0);
    EXPECT_EQ(after.whammy, 0.0f);
    ASSERT_EQ(View().GetLaneCount(), 3u) << "the lanes are still there to raise";
    catcher->UpdateCatcherLanes(0, 1.0f / 60.0f);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(catcher->GetLaneKind(0, k), -1) << "lane " << k;
        EXPECT_EQ(catcher->GetLaneRaise(0, k), 0.0f) << "lane " << k;
    }
}

namespace {
std::vector<std::string> g_asked;
Pointer<CMSBModelInstance> RecordName(const char* name) {
    g_asked.push_back(name ? name : "");
    return {};
}
}  // namespace

TEST_F(CatcherTest, ThePressedTemplateTakesOnlyTheKindsNameAndKeepsOtherConversionsAsWritten) {
    struct SCase {
        const char* format;
        std::vector<std::string> names;  // kinds 0 to 5
    };
    const SCase cases[] = {
        {"art/catcher_%s.msb",
         {"art/catcher_Down.msb", "art/catcher_Up.msb", "art/catcher_Both.msb", "art/catcher_Open.msb", "art/catcher_.msb",
          "art/catcher_.msb"}},
        {"art/catcher.msb", {"art/catcher.msb", "art/catcher.msb", "art/catcher.msb", "art/catcher.msb", "art/catcher.msb",
                             "art/catcher.msb"}},
        {"art/100%%_%s.msb", {"art/100%_Down.msb", "art/100%_Up.msb", "art/100%_Both.msb", "art/100%_Open.msb",
                              "art/100%_.msb", "art/100%_.msb"}},
        // An archive's text with conversions that were never passed.
        {"art/%s_%x_%d_%s.msb", {"art/Down_%x_%d_%s.msb", "art/Up_%x_%d_%s.msb", "art/Both_%x_%d_%s.msb",
                                 "art/Open_%x_%d_%s.msb", "art/_%x_%d_%s.msb", "art/_%x_%d_%s.msb"}},
    };
    CHUDGuitarHighwayView::SetModelFinder(&RecordName);
    for (const SCase& c : cases) {
        record.catcherPressedModelsTemplate.Assign(c.format);
        record.catcherUnpressedModel.Assign("art/unpressed.msb");
        View().ReleaseModels();
        g_asked.clear();
        View().LoadModels();
        // Nothing loads, so every pass asks again: the first six pressed
        // names are kinds 0 to 5, one between each unpressed one.
        std::vector<std::string> pressed;
        for (const std::string& n : g_asked)
            if (n != "art/unpressed.msb" && pressed.size() < 6) pressed.push_back(n);
        EXPECT_EQ(pressed, c.names) << c.format;
    }
    CHUDGuitarHighwayView::SetModelFinder(&FindModel);
}

namespace {
class CatcherTwoPlayersTest : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        StartHighways(2);
    }
    // Every lane of both roles held up and down, then one step of the lanes.
    void HoldEveryLane() {
        auto* input = hud->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
        ASSERT_NE(input, nullptr);
        for (u32 i = 0; i < 2; ++i) {
            auto& record = const_cast<SGuitarPlayerInput&>(input->GetInput(i));
            record = SGuitarPlayerInput{};
            for (u32 b = 0; b < 6; ++b) record.Hold(b);
            catcher->UpdateCatcherLanes(i32(i), 1.0f / 60.0f);
        }
    }
    void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
};
}  // namespace

TEST_F(CatcherTwoPlayersTest, APauseClearsOnlyItsRolesLanesAndCatcherSectionsNeedATutorialTrack) {
    GameConfig::Get()->DefaultP1Guitar = GameConfig::Get()->DefaultP2Guitar = 2;  // three by two
    Settings().HUDSharedCatcherRaiseSpeedRatio = 30.0f;
    HoldEveryLane();
    CEventDataGameplayHasPaused pause;
    CPlayer* second = players->GetPlayerForRole(kRoleGuitar, 1);
    pause.m_iPlayerIndex = second->GetPlayerIndex();
    pause.m_pPlayer = second;
    EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kGameplayPaused), SEventArg::Payload(&pause, 5));
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(catcher->GetLaneKind(0, k), 2) << "the first player's lane " << k << " keeps both buttons";
        EXPECT_GT(catcher->GetLaneRaise(0, k), 0.0f) << k;
        EXPECT_EQ(catcher->GetLaneKind(1, k), -1) << "the paused player's lane " << k;
        EXPECT_EQ(catcher->GetLaneRaise(1, k), 0.0f) << k;
    }

    struct SCase {
        bool tutorial;
        i32 kindInSection;
        f32 raiseInSection;  // below 0: the raise the buttons gave
        bool active;
    };
    const SCase cases[] = {{false, 2, -1.0f, false}, {true, 1, 1.0f, true}};
    for (const SCase& c : cases) {
        // The track's flag is read when the owner subscribes.
        catcher->UnsubscribeEvents();
        game.tutorial = c.tutorial;
        catcher->SubscribeEvents();
        HoldEveryLane();
        const f32 raised = catcher->GetLaneRaise(0, 0);
        Post(CatcherOwnerEvents::kCatcherEntered);
        EXPECT_EQ(catcher->IsCatcherSectionActive(), c.active) << "tutorial " << c.tutorial;
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_EQ(catcher->GetLaneKind(0, k), c.kindInSection) << "tutorial " << c.tutorial << " lane " << k;
            EXPECT_NEAR(catcher->GetLaneRaise(0, k), c.raiseInSection < 0.0f ? raised : c.raiseInSection, 1e-5f)
                << "tutorial " << c.tutorial;
            EXPECT_EQ(catcher->GetLaneKind(1, k), 2) << "the second player's lanes are the buttons' own";
        }
        Post(CatcherOwnerEvents::kCatcherExited);
        EXPECT_FALSE(catcher->IsCatcherSectionActive());
        EXPECT_EQ(catcher->GetLaneKind(0, 0), c.tutorial ? -1 : 2) << "tutorial " << c.tutorial;
    }
    catcher->UnsubscribeEvents();
    game.tutorial = false;
    catcher->SubscribeEvents();
}
