/*
 * Drives control maps end to end: a root port creates map peripherals by type id, devices are
 * attached to the port, and after a Frame() the tests read the merged result from the map's own
 * feature arrays. Device state has to be set before the Frame() that should see it, and button
 * edges depend on the frame before. The ControlMapSupport tests at the end call the helpers for
 * repeat, direction pad and merging directly, with no port or manager involved.
 */
#include "input_fixture.h"

#include <cmath>
#include <vector>

namespace {
class ControlMapTest : public InputFixture {
protected:
    // The base SetUp has to run first, since the port is made through the fixture's m_pManager.
    // The ids are held in locals because CreateMapPeripheral takes a pointer to the id.
    void SetUp() override {
        InputFixture::SetUp();
        m_pUser = m_pManager->CreateRootPort("User");
        const u32 menu = InputType::kDPADMenuControlMap, sticks = InputType::kHWAnalogueSticks;
        m_pMenu = m_pUser->CreateMapPeripheral(&menu);
        m_pSticks = m_pUser->CreateMapPeripheral(&sticks);
        ASSERT_NE(m_pMenu, nullptr);
        ASSERT_NE(m_pSticks, nullptr);
    }
    // The maps go first because the port made them and is needed to destroy them; the port itself
    // is deleted by this class.
    void BeforeDestroy() override {
        m_pUser->DestroyAllMapPeripherals();
        delete m_pUser;
    }
    SButton& Menu(u32 i) { return m_pMenu->m_aButtons[i]; }

    CRootPort* m_pUser = nullptr;
    CMapPeripheral* m_pMenu = nullptr;
    CMapPeripheral* m_pSticks = nullptr;
};
}  // namespace

TEST_F(ControlMapTest, BuiltInMapsHaveTheirShapes) {
    EXPECT_EQ(m_pMenu->m_aButtons.Count(), 9u);
    EXPECT_EQ(m_pMenu->m_aTouchScreens.Count(), 1u);
    // The button map keeps a previous set of equal size, which gives press and release something
    // to compare with; the stick map keeps no previous sticks.
    EXPECT_EQ(m_pMenu->GetPrevious().m_aButtons.Count(), 9u);
    EXPECT_EQ(m_pSticks->m_aSticks.Count(), 2u);
    EXPECT_EQ(m_pSticks->GetPrevious().m_aSticks.Count(), 0u);
    EXPECT_EQ(m_pMenu->GetTypeId(), InputType::kDPADMenuControlMap);
    EXPECT_TRUE(m_pMenu->IsKindOf(CMapPeripheral::s_TypeInfo));
    const u32 unknown = InputType::MakeId(2, "NoSuchMap");
    EXPECT_EQ(m_pUser->CreateMapPeripheral(&unknown), nullptr);
    // The registry compares all 32 bits; the port compares 16.
    const u32 otherCategory = InputType::MakeId(5, "DPADMenuControlMap");
    EXPECT_EQ(m_pUser->CreateMapPeripheral(&otherCategory), nullptr);
    // The same id that just failed to create still finds the menu map: the name supplies the
    // matching low 16 bits, and the differing category is not compared here.
    EXPECT_EQ(m_pUser->FindMapPeripheral(&otherCategory), m_pMenu);
    // Neither failed creation left an entry behind, so only the two maps from SetUp are listed.
    EXPECT_EQ(m_pManager->GetMapPeripheralList().Count(), 2u);
}

TEST_F(ControlMapTest, GuitarFretDrivesTheConfirmButtonWithEdges) {
    m_pUser->AddPeripheral(Guitar(0));
    GuitarStatus::SetConnected(1, 0);
    Frame();
    EXPECT_EQ(Flags(Menu(MENU_CONFIRM)), 0);
    Report(0, 0x0002);  // guitar button 0 without the lefty flip
    Frame();
    EXPECT_EQ(Flags(Menu(MENU_CONFIRM)), BUTTON_PRESSED | BUTTON_HELD);
    Frame();
    // The report has not changed, so the press edge lasts exactly one frame while held persists.
    EXPECT_EQ(Flags(Menu(MENU_CONFIRM)), BUTTON_HELD);
    Report(0, 0x0000);
    Frame();
    EXPECT_EQ(Flags(Menu(MENU_CONFIRM)), BUTTON_RELEASED);
    Frame();
    EXPECT_EQ(Flags(Menu(MENU_CONFIRM)), 0);
    // Strum up and the direction pad's up both drive menu up.
    Report(0, 0x0000, 0, 0, 0x80);
    Frame();
    EXPECT_TRUE(Menu(MENU_UP).IsPressed());
    // Up now comes from the last argument instead of the third, and the button stays held across
    // the change of source.
    Report(0, 0x0000, 8, 0, 0x00);
    Frame();
    EXPECT_TRUE(Menu(MENU_UP).IsHeld());
    // Only the last argument differs from the report before, and it swaps up for down, so one
    // frame carries both a press and a release.
    Report(0, 0x0000, 8, 0, 0xFF);
    Frame();
    EXPECT_TRUE(Menu(MENU_DOWN).IsPressed());
    EXPECT_TRUE(Menu(MENU_UP).IsReleased());
    m_pUser->RemovePeripheral(Guitar(0));
}

TEST_F(ControlMapTest, KeyboardAndPadTakeTheLargerValue) {
    m_pUser->AddPeripheral(Keyboard());
    CTestPad pad(InputType::kPS3Pad, 3);
    m_pUser->AddPeripheral(&pad);
    // The port keeps the pad's address, so values written after AddPeripheral are seen by the next
    // Frame().
    pad.m_aButtons[4].m_fValue = 0.4f;  // the pad's D-pad up
    pad.m_aButtons[4].m_uAux = 77;
    ShellInput::SetKeyState(82, true);  // Up arrow
    Frame();
    EXPECT_EQ(Menu(MENU_UP).m_fValue, 1.0f);
    // Value and aux are merged separately: the value is the key's 1.0, the aux comes from the pad
    // although its 0.4 lost.
    EXPECT_EQ(Menu(MENU_UP).m_uAux, 77u);  // the later type's aux
    ShellInput::SetKeyState(82, false);
    Frame();
    EXPECT_FLOAT_EQ(Menu(MENU_UP).m_fValue, 0.4f);
    // Dropping from 1.0 to 0.4 is not a release, because the merged value is still above zero.
    EXPECT_TRUE(Menu(MENU_UP).IsHeld());
    ShellInput::SetKeyState(44, true);  // Space confirms
    ShellInput::SetKeyState(41, true);  // Escape is button 6
    Frame();
    EXPECT_TRUE(Menu(MENU_CONFIRM).IsPressed());
    EXPECT_TRUE(Menu(6).IsPressed());
    // The pad is a local, so it must be detached before it goes out of scope or the port would
    // hold a dangling pointer.
    m_pUser->RemoveAllPeripherals();
}

TEST_F(ControlMapTest, OnlyTheFirstPadOfATypeCounts) {
    CTestPad first(InputType::kX360Pad, 3), second(InputType::kX360Pad, 3);
    m_pUser->AddPeripheral(&first);
    m_pUser->AddPeripheral(&second);
    // Up is button 3 on this type but button 4 on the PS3 pad above; indices are specific to the
    // type.
    second.m_aButtons[3].m_fValue = 1.0f;  // up on the second pad
    second.m_aSticks[0] = SStick{1.0f, 0.0f};
    first.m_aSticks[0] = SStick{0.0f, 0.5f};
    Frame();
    EXPECT_FALSE(Menu(MENU_UP).IsHeld());
    EXPECT_EQ(m_pSticks->m_aSticks[0].y, 0.5f);
    EXPECT_EQ(m_pSticks->m_aSticks[0].x, 0.0f);
    // Across types the longest deflection wins; a tie keeps the earlier type.
    CTestPad ps4(InputType::kPS4Pad, 3);
    m_pUser->AddPeripheral(&ps4);
    ps4.m_aSticks[0] = SStick{0.0f, -0.5f};
    ps4.m_aSticks[1] = SStick{0.3f, 0.4f};
    Frame();
    // Both sticks have length 0.5, yet the PS4 pad wins although it was added last, so "earlier"
    // does not mean the order of AddPeripheral calls.
    EXPECT_EQ(m_pSticks->m_aSticks[0].y, -0.5f);
    EXPECT_EQ(m_pSticks->m_aSticks[1].x, 0.3f);
    m_pUser->RemoveAllPeripherals();
}

TEST_F(ControlMapTest, ACollidingTypeWithFewerButtonsIsReadSafely) {
    // Same CRC-16 as "Guitar", but only two buttons.
    CTestPad odd(InputType::MakeId(1, "Pad8KO"), 3, 2, 0);
    m_pUser->AddPeripheral(&odd);
    odd.m_aButtons[0].m_fValue = 1.0f;
    Frame();
    // The pad is taken for a guitar, so its button 0 confirms; guitar inputs it lacks contribute
    // nothing.
    EXPECT_TRUE(Menu(MENU_CONFIRM).IsHeld());
    EXPECT_FALSE(Menu(MENU_UP).IsHeld());
    m_pUser->RemoveAllPeripherals();
}

namespace {
// Adds up raw samples for the map to average afterwards. Bit 0 of m_uState marks the pointer valid
// and the bits above count samples, hence the step of 2. Three samples leave x = 6, y = 12, angle
// = 9 and state = 7; dividing by 7 >> 1 = 3 gives 2, 4 and 3.
void ThreeSamples(f32, CInputList<CPeripheral>*, CMapPeripheral* target) {
    SPointer& p = target->m_aPointers[0];
    for (f32 x : {1.0f, 2.0f, 3.0f}) {
        p.x += x;
        p.y += 2.0f * x;
        p.m_fAngle += 3.0f;
        p.m_uState += 2;
    }
    p.m_uState |= 1;
}
}  // namespace

TEST_F(ControlMapTest, PointerSamplesAreAveragedAndMovementDerived) {
    const u32 id = InputType::MakeId(2, "PointerMap");
    CControlMap* map = new CControlMap(&id);
    map->SetFunction(&ThreeSamples);
    map->SetFeatureCounts(0, 0, 1, 0);
    map->SetDataSize(24);
    // Registration must precede CreateMapPeripheral, which returns null for an id the registry
    // does not know.
    map->Register();
    CMapPeripheral* mp = m_pUser->CreateMapPeripheral(&id);
    ASSERT_NE(mp->GetData(), nullptr);
    // Byte 23 is the last of the 24 requested, and the block starts out zeroed.
    EXPECT_EQ(static_cast<u8*>(mp->GetData())[23], 0);
    CTestPad pad(InputType::kDRC, 3);
    m_pUser->AddPeripheral(&pad);
    Frame();
    const SPointer& p = mp->m_aPointers[0];
    // The sample count is gone after averaging and only the valid bit remains.
    EXPECT_EQ(p.m_uState, 1u);
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_FLOAT_EQ(p.y, 4.0f);
    EXPECT_NEAR(p.m_fAngle, 3.0f, 1e-6f);
    EXPECT_EQ(p.dx, 0.0f);  // no valid pointer last frame
    Frame();
    // This also shows that the sums restart each frame; leftovers from the last frame would have
    // moved the average.
    EXPECT_EQ(p.dx, 0.0f);  // same place again
    m_pUser->RemoveAllPeripherals();
    const u32 menuId = InputType::kDPADMenuControlMap;
    // The peripheral is destroyed before the control map it was created from is deleted.
    m_pUser->DestroyMapPeripheral(&id);
    EXPECT_EQ(m_pUser->FindMapPeripheral(&id), nullptr);
    EXPECT_EQ(m_pUser->FindMapPeripheral(&menuId), m_pMenu);
    delete map;
}

TEST(ControlMapSupport, ButtonRepeatSpeedsUpTowardsTheMaximumRate) {
    SButton held;
    SButtonRepeatState state;
    // The first two values act as repeats per second at the start and at most: 1/2 gives the first
    // gap of 0.5 s, 1/10 the final gap of 0.1 s.
    const SButtonRepeatSettings settings{2.0f, 10.0f, 1.0f, 0.1f};
    const f32 dt = 0.01f;
    std::vector<f32> repeats;
    for (u32 f = 0; f < 3000; ++f) {
        // The value is set again on each pass because UpdateButtonRepeat zeroes it on frames where
        // no repeat is due.
        held.m_fValue = 1.0f;
        held.m_uFlags = BUTTON_HELD;
        UpdateButtonRepeat(&held, dt, &state, &settings);
        if (held.m_fValue > 0.0f) repeats.push_back(f32(f) * dt);
    }
    ASSERT_GE(repeats.size(), 5u);
    EXPECT_EQ(repeats[0], 0.0f);  // the first frame of a press passes
    EXPECT_NEAR(repeats[1] - repeats[0], 0.5f, 0.02f);
    // Gaps may shrink or stay equal but not grow; 1e-4 absorbs float rounding in the time stamps.
    for (size_t i = 2; i < repeats.size(); ++i) EXPECT_LE(repeats[i] - repeats[i - 1], repeats[i - 1] - repeats[i - 2] + 1e-4f);
    EXPECT_NEAR(repeats.back() - repeats[repeats.size() - 2], 0.1f, 0.015f);
    // Letting go ends the repeat; the next press passes at once.
    held.m_fValue = 0.0f;
    UpdateButtonRepeat(&held, dt, &state, &settings);
    EXPECT_EQ(state.m_uActive, 0u);
    held.m_fValue = 1.0f;
    UpdateButtonRepeat(&held, dt, &state, &settings);
    EXPECT_EQ(held.m_fValue, 1.0f);
}

TEST(ControlMapSupport, DirectionPadKeepsTheStrongestDirection) {
    struct {
        f32 up, down, left, right;
        bool keep[4];
    } cases[] = {
        {1.0f, 0.0f, 0.5f, 0.0f, {true, false, false, false}},
        {0.2f, 0.9f, 0.5f, 0.0f, {false, true, false, false}},
        {0.5f, 0.0f, 0.5f, 0.0f, {false, false, true, false}},   // tie between pairs: left/right
        {0.0f, 0.0f, 0.7f, 0.7f, {false, false, false, true}},   // tie in a pair: the second
        {0.8f, 0.8f, 0.0f, 0.0f, {false, true, false, false}},
    };
    // The stronger of each pair meets the other pair's winner: with up 0.2, down 0.9 and left 0.5,
    // down beats up and then left, so the other three are cleared.
    for (const auto& c : cases) {
        SButton b[4];
        const f32 v[4] = {c.up, c.down, c.left, c.right};
        for (u32 i = 0; i < 4; ++i) {
            b[i].m_fValue = v[i];
            // Bit 0x10 stands in for a flag unrelated to the direction and must survive on winners
            // and losers alike.
            b[i].m_uFlags = v[i] > 0.0f ? u8(BUTTON_HELD | 0x10) : u8(0x10);
        }
        ResolveDirectionPad(&b[0], &b[1], &b[2], &b[3]);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(b[i].m_fValue > 0.0f, c.keep[i] && v[i] > 0.0f) << i;
            EXPECT_EQ(b[i].m_uFlags & 0x10, 0x10);
        }
    }
}

TEST(ControlMapSupport, MergeButtonAndTouchScreen) {
    CFeatureSet target, source;
    target.Init(2, 0, 0, 1);
    source.Init(2, 0, 0, 1);
    target.m_aButtons[1].m_fValue = 0.5f;
    source.m_aButtons[0].m_fValue = 0.25f;
    source.m_aButtons[0].m_uAux = 9;
    MergeButton(&target, 1, &source, 0);
    // The larger value stays: 0.5 in the target against 0.25 from the source.
    EXPECT_EQ(target.m_aButtons[1].m_fValue, 0.5f);
    EXPECT_EQ(target.m_aButtons[1].m_uAux, 9u);  // aux taken even from the smaller value
    MergeButton(&target, 5, &source, 0);         // out of range: nothing

    STouchScreen& s = source.m_aTouchScreens[0];
    s.m_a = SVec4{1, 2, 3, 7};
    s.m_fFlagValue = 1.0f;
    s.m_uLast = 42;
    s.m_aTouches[3].m_current = SVec4{5, 6, 0, 1};
    s.m_aTouches[3].m_uFlags = TOUCH_DOWN | TOUCH_UPDATED;
    s.m_aTouches[3].m_fHeldTime = 0.5f;
    MergeTouchScreen(&target, 0, &source, 0);
    const STouchScreen& t = target.m_aTouchScreens[0];
    EXPECT_EQ(t.m_a.x, 1.0f);
    EXPECT_EQ(t.m_a.z, 3.0f);
    EXPECT_EQ(t.m_a.w, 1.0f);  // w untouched
    EXPECT_EQ(t.m_uLast, 42u);
    // The source's m_uFlags was not set here; pressed and held follow from its m_fFlagValue of
    // 1.0.
    EXPECT_EQ(t.m_uFlags & BUTTON_EDGE_BITS, BUTTON_PRESSED | BUTTON_HELD);
    EXPECT_EQ(t.m_aTouches[3].m_current.x, 5.0f);
    EXPECT_EQ(t.m_aTouches[3].m_fHeldTime, 0.5f);
    // Touch flags, unlike the screen's edge bits, arrive exactly as the source had them.
    EXPECT_EQ(t.m_aTouches[3].m_uFlags, TOUCH_DOWN | TOUCH_UPDATED);
}
