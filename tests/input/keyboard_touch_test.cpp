/*
 * Feeds keys and touches in and checks the button and touch states that come out. Input takes two
 * routes: shell state (SetKeyState, SetTouchSlot), which stays until the test changes it, and the
 * peripherals' own queues (QueueKey, QueueTouch), which a frame empties. On either route nothing
 * reaches a button or touch before Frame runs, so each step sets input, runs a frame and then
 * looks.
 */
#include "input_fixture.h"

namespace {
class KeyboardTest : public InputFixture {
protected:
    SButton& K(u32 i) { return Keyboard()->m_aButtons[i]; }
};

// Combines the flags of every button but one, so a result of 0 means that no other button has any
// flag set. An index past the 102 buttons, such as 999, leaves none out.
u32 FlagsOf(CPTM_Keyboard_iOS_Keyboard* k, u32 exceptButton) {
    u32 any = 0;
    for (u32 i = 0; i < k->m_aButtons.Count(); ++i)
        if (i != exceptButton) any |= k->m_aButtons[i].m_uFlags;
    return any;
}
}  // namespace

TEST_F(KeyboardTest, HoldingUpArrowForThreeFrames) {
    ASSERT_EQ(Keyboard()->m_aButtons.Count(), 102u);
    // The shell counts keys by usage and the keyboard by button, and the two differ: usage 82
    // drives button 81.
    ShellInput::SetKeyState(82, true);
    Frame();
    EXPECT_EQ(Flags(K(81)), BUTTON_PRESSED | BUTTON_HELD);
    Frame();
    // Unchanged keys leave their button alone: pressed stays until it changes.
    EXPECT_EQ(Flags(K(81)), BUTTON_PRESSED | BUTTON_HELD);
    ShellInput::SetKeyState(82, false);
    Frame();
    // Release replaces pressed and held rather than joining them.
    EXPECT_EQ(Flags(K(81)), BUTTON_RELEASED);
    EXPECT_EQ(FlagsOf(Keyboard(), 81), 0u);
}

TEST_F(KeyboardTest, KeyTableRowsAndKeysOutsideIt) {
    // A button of -1 means that the usage has none. Buttons do not follow usages by a fixed
    // offset: usage 29 gives 56 but usage 30 gives 14, so each run of the table is sampled at its
    // ends.
    struct {
        u32 usage;
        i32 button;
    } cases[] = {{4, 42},   {29, 56},  {30, 14},  {39, 23},  {40, 40},  {41, 0},   {44, 69},  {57, 41},
                 {62, 5},   {63, 6},   {79, 84},  {80, 82},  {81, 83},  {224, 67}, {225, 54}, {231, 70},
                 {58, -1},  {50, -1},  {64, -1},  {227, -1}, {0, -1},   {255, -1}};
    for (const auto& c : cases) EXPECT_EQ(CPTM_Keyboard_iOS_Keyboard::ButtonForUsage(c.usage), c.button) << c.usage;
    ShellInput::SetKeyState(58, true);  // F1
    ShellInput::SetKeyState(50, true);
    Frame();
    EXPECT_EQ(FlagsOf(Keyboard(), 999), 0u);
    // The two unmapped keys are still down here and must not get in the way of a mapped one.
    ShellInput::SetKeyState(4, true);  // a
    Frame();
    EXPECT_TRUE(K(42).IsPressed());
}

TEST_F(KeyboardTest, QueuedKeysAreAppliedInOrderAtTheNextUpdate) {
    Keyboard()->QueueKey(5, 1);
    Keyboard()->QueueKey(6, 1);
    // Pressed and released within one frame: applied in order, the release comes last and is what
    // the button shows.
    Keyboard()->QueueKey(6, 0);
    // The queue accepts and counts a button number that is out of range; the frame then drops it
    // with the rest.
    Keyboard()->QueueKey(500, 1);  // no such button
    EXPECT_EQ(Keyboard()->GetPendingKeyCount(), 4u);
    Frame();
    EXPECT_EQ(Keyboard()->GetPendingKeyCount(), 0u);
    EXPECT_TRUE(K(5).IsPressed());
    EXPECT_EQ(Flags(K(6)), BUTTON_RELEASED);
}

namespace {
class TouchTest : public InputFixture {
protected:
    STouchScreen& Screen() { return Touch()->m_aTouchScreens[0]; }
    // Positions come in pairs: current, previous, then start. The test plays the shell's part, so
    // it has to carry the previous and start positions along from frame to frame itself.
    static SShellTouchSlot Slot(f32 x, f32 y, f32 px, f32 py, f32 sx, f32 sy, u32 phase, u32 id = 0) {
        SShellTouchSlot s;
        s.m_fX = x;
        s.m_fY = y;
        s.m_fPrevX = px;
        s.m_fPrevY = py;
        s.m_fStartX = sx;
        s.m_fStartY = sy;
        s.m_uPhase = phase;
        s.m_uId = id;
        return s;
    }
};
}  // namespace

TEST_F(TouchTest, ShapeAndConnection) {
    EXPECT_EQ(Touch()->m_aPointers.Count(), 1u);
    ASSERT_EQ(Touch()->m_aTouchScreens.Count(), 1u);
    EXPECT_EQ(Screen().m_uTouchCount, 10u);
    EXPECT_FALSE(HasTouchRecords());
    Frame();
    EXPECT_TRUE(Touch()->IsConnected());
    EXPECT_FALSE(HasTouchRecords());
}

TEST_F(TouchTest, TapWithinOnePlatformFrame) {
    // Began and ended between two latches: one record in phase 3.
    ShellInput::SetTouchSlot(4, Slot(52, 50, 50, 50, 50, 50, TOUCH_PHASE_ENDED));
    Frame();
    ASSERT_EQ(Touch()->GetTouchRecords().Count(), 1u);
    EXPECT_EQ(Touch()->GetTouchRecords()[0].m_uPhase, u32(TOUCH_PHASE_ENDED));
    EXPECT_TRUE(HasTouchRecords());
    // A reference into the screen's array, so the checks after the next frame read the new state.
    const STouch& t = Screen().m_aTouches[4];
    EXPECT_TRUE(t.IsReleased());
    // The touch moved 2 units, from (50, 50) to (52, 50), which still counts as a tap.
    EXPECT_TRUE(Screen().TappedInRect(10, Point4(0, 0), Point4(100, 100)));
    ShellInput::ClearTouchSlot(4);
    Frame();
    EXPECT_EQ(t.m_uFlags & (TOUCH_DOWN | TOUCH_UPDATED), 0);  // cleared by the next frame
    EXPECT_EQ(Touch()->GetTouchRecords().Count(), 0u);
    EXPECT_FALSE(HasTouchRecords());
}

TEST_F(TouchTest, SlowDragHasNoSwipeAndAFastFlickHasOne) {
    f32 x = 10.0f;
    ShellInput::SetTouchSlot(0, Slot(x, 10, x, 10, 10, 10, TOUCH_PHASE_BEGAN));
    Frame();
    EXPECT_TRUE(Screen().AnyTouchStarted(10));
    for (u32 f = 0; f < 30; ++f) {
        const f32 prev = x;
        // The steps add up to 75 units over 30 frames, so this shows that a swipe depends on speed
        // and not on the distance covered.
        x += 2.5f;  // under 3 units per frame
        ShellInput::SetTouchSlot(0, Slot(x, 10, prev, 10, 10, 10, TOUCH_PHASE_MOVED));
        Frame();
        EXPECT_EQ(Screen().m_aTouches[0].m_swipeVelocity.x, 0.0f) << f;
    }
    ShellInput::SetTouchSlot(0, Slot(x, 10, x, 10, 10, 10, TOUCH_PHASE_ENDED));
    Frame();
    SVec4 v;
    EXPECT_FALSE(Screen().GetSwipeInRect(10, Point4(0, 0), Point4(200, 200), v));
    ShellInput::ClearTouchSlot(0);
    Frame();

    // A flick: 20 units per frame in a straight line.
    x = 10.0f;
    ShellInput::SetTouchSlot(1, Slot(x, 20, x, 20, 10, 20, TOUCH_PHASE_BEGAN));
    Frame();
    for (u32 f = 0; f < 3; ++f) {
        const f32 prev = x;
        x += 20.0f;
        ShellInput::SetTouchSlot(1, Slot(x, 20, prev, 20, 10, 20, TOUCH_PHASE_MOVED));
        Frame();
        EXPECT_FALSE(Screen().GetSwipeInRect(10, Point4(0, 0), Point4(200, 200), v));  // not released yet
    }
    ShellInput::SetTouchSlot(1, Slot(x, 20, x, 20, 10, 20, TOUCH_PHASE_ENDED));
    Frame();
    ASSERT_TRUE(Screen().GetSwipeInRect(10, Point4(0, 0), Point4(200, 200), v));
    // Three moves of 20 units make 60 units in 3 frames of 1/60 s, that is 0.05 s, or 1200 units
    // per second. The frames in which the touch begins and ends add no time.
    EXPECT_NEAR(v.x, 60.0f / (3.0f * kStep), 1.0f);
    EXPECT_EQ(v.y, 0.0f);
}

TEST_F(TouchTest, QueuedPointerBuildsRecordsOnSlotZero) {
    // Lifting a finger that never went down is ignored.
    Touch()->QueueTouch({1, 1}, {1, 1}, {1, 1}, 0);
    Frame();
    EXPECT_EQ(Touch()->GetTouchRecords().Count(), 0u);

    Touch()->QueueTouch({5, 5}, {5, 5}, {5, 5}, 1);
    // Two entries in one frame stay two records. The first finds the pointer up and begins a
    // touch; the second finds it down and becomes a move.
    Touch()->QueueTouch({9, 5}, {5, 5}, {5, 5}, 1);
    Frame();
    ASSERT_EQ(Touch()->GetTouchRecords().Count(), 2u);
    EXPECT_EQ(Touch()->GetTouchRecords()[0].m_uPhase, u32(TOUCH_PHASE_BEGAN));
    EXPECT_EQ(Touch()->GetTouchRecords()[1].m_uPhase, u32(TOUCH_PHASE_MOVED));
    EXPECT_FLOAT_EQ(Touch()->GetTouchRecords()[1].DeltaX(), 4.0f);
    // From start (5, 5) to (9, 5) is 4 units, squared 16.
    EXPECT_FLOAT_EQ(Touch()->GetTouchRecords()[1].StartDistanceSquared(), 16.0f);
    EXPECT_TRUE(Screen().m_aTouches[0].IsDown());
    EXPECT_FLOAT_EQ(Screen().m_aTouches[0].m_current.x, 9.0f);

    Touch()->QueueTouch({9, 5}, {9, 5}, {5, 5}, 0);
    Frame();
    ASSERT_EQ(Touch()->GetTouchRecords().Count(), 1u);
    EXPECT_EQ(Touch()->GetTouchRecords()[0].m_uPhase, u32(TOUCH_PHASE_ENDED));
    EXPECT_TRUE(Screen().AnyTouchReleased(1));
}

// The shell drops every touch at once (more fingers or changes than it
// holds) without an end phase: a touch the screen had down is released
// where it was, not left held.
TEST_F(TouchTest, ATouchTheShellDropsWithoutAnEndIsReleased) {
    ShellInput::SetTouchSlot(2, Slot(40, 30, 40, 30, 40, 30, TOUCH_PHASE_BEGAN));
    ShellInput::SetTouchSlot(3, Slot(60, 30, 60, 30, 60, 30, TOUCH_PHASE_BEGAN));
    Frame();
    // Moves the touch away from its start, so that the check further down can tell its last
    // position from its first.
    ShellInput::SetTouchSlot(2, Slot(45, 30, 40, 30, 40, 30, TOUCH_PHASE_MOVED));
    Frame();
    const STouch& t = Screen().m_aTouches[2];
    ASSERT_TRUE(t.IsDown());
    ShellInput::ClearTouchSlot(2);
    ShellInput::ClearTouchSlot(3);
    Frame();
    EXPECT_TRUE(t.IsReleased());
    EXPECT_TRUE(Screen().m_aTouches[3].IsReleased());
    // This small rectangle holds the last position (45, 30) but neither the start (40, 30) nor
    // touch 3 at (60, 30), so only touch 2 released at its last place can match.
    EXPECT_TRUE(Screen().TouchReleasedInRect(10, Point4(44, 29), Point4(46, 31)));
    // A release shows for one frame only.
    Frame();
    EXPECT_FALSE(t.IsDown());
    EXPECT_FALSE(t.IsReleased());
    EXPECT_FALSE(Screen().AnyTouchReleased(10));

    // The queued pointer keeps slot 0 down through frames with no change.
    Touch()->QueueTouch({5, 5}, {5, 5}, {5, 5}, 1);
    Frame();
    Frame();
    // The shell's slot 0 is empty here as well, but a touch that came from the queue must not be
    // taken for one the shell dropped.
    EXPECT_TRUE(Screen().m_aTouches[0].IsDown());
}
