/*
 * Feeds touch events through the latch and checks what a frame of the game sees. Events are queued
 * as they arrive, and Update applies them in order to a table of ten slots, which then holds still
 * until the next Update. The later tests start one step earlier, at the view controller, which
 * turns touches in points into queued events in pixels and gives each finger a small id. The latch
 * is static state, so tests reset it before queuing anything.
 */
#include "shell_fixture.h"

#include "platform/shell_input.h"
#include "shell/touch_input.h"

using namespace ShellTest;

namespace {
class TouchLatch : public ::testing::Test {
protected:
    void SetUp() override { TouchInput::Reset(); }
    // The reference points into the latch's own table, so a later Update changes what it shows.
    // The index is not checked.
    const STouchSlot& Slot(u32 i) {
        u32 n = 0;
        return TouchInput::GetTouches(n)[i];
    }
};
}  // namespace

TEST_F(TouchLatch, TapWithinOneFrameShowsEndedWithItsStartThenFrees) {
    // In these tests the fourth argument is the number of fingers down after the event and the
    // fifth is the touch id.
    TouchInput::QueueEvent(10, 20, TouchPhase::kBegan, 1, 0);
    TouchInput::QueueEvent(15, 25, TouchPhase::kEnded, 0, 0);
    TouchInput::Update();
    // Both events fall in one frame, yet neither is lost: the phase is the end, start and previous
    // keep the press at 10, and the position is the release at 15.
    const STouchSlot& s = Slot(0);
    EXPECT_EQ(s.phase, TouchPhase::kEnded);
    EXPECT_FLOAT_EQ(s.startX, 10);
    EXPECT_FLOAT_EQ(s.startY, 20);
    EXPECT_FLOAT_EQ(s.previousX, 10);
    EXPECT_FLOAT_EQ(s.x, 15);
    EXPECT_FLOAT_EQ(s.y, 25);
    EXPECT_EQ(s.id, 0);
    // An ended touch stays visible for one frame; the next Update frees its slot and sets id and
    // position to -1.
    TouchInput::Update();
    EXPECT_FALSE(TouchInput::IsSlotInUse(0));
    EXPECT_EQ(Slot(0).id, -1);
    EXPECT_FLOAT_EQ(Slot(0).x, -1.0f);
}

TEST_F(TouchLatch, BeganAndMovedInOneFrameStaysBegan) {
    TouchInput::QueueEvent(1, 1, TouchPhase::kBegan, 1, 4);
    TouchInput::QueueEvent(3, 4, TouchPhase::kMoved, 1, 4);
    TouchInput::Update();
    // Began wins over Moved within a frame, so a reader does not miss the start, while the
    // position is already that of the move.
    EXPECT_EQ(Slot(0).phase, TouchPhase::kBegan);
    EXPECT_FLOAT_EQ(Slot(0).x, 3);
    EXPECT_FLOAT_EQ(Slot(0).y, 4);
    // Held still: stationary, previous equal to current.
    TouchInput::Update();
    EXPECT_EQ(Slot(0).phase, TouchPhase::kStationary);
    EXPECT_FLOAT_EQ(Slot(0).previousX, Slot(0).x);
    TouchInput::QueueEvent(8, 9, TouchPhase::kMoved, 1, 4);
    TouchInput::Update();
    EXPECT_EQ(Slot(0).phase, TouchPhase::kMoved);
    // Previous is where the last frame left the touch, 3, and not where it started, 1.
    EXPECT_FLOAT_EQ(Slot(0).previousX, 3);
    EXPECT_FLOAT_EQ(Slot(0).x, 8);
}

TEST_F(TouchLatch, CancelIsReportedAsEnded) {
    TouchInput::QueueEvent(1, 1, TouchPhase::kBegan, 1, 2);
    TouchInput::Update();
    TouchInput::QueueEvent(2, 2, TouchPhase::kCancelled, 0, 2);
    TouchInput::Update();
    EXPECT_EQ(Slot(0).phase, TouchPhase::kEnded);
    // An ended touch is no longer counted as active, although it keeps its slot until the next
    // Update.
    EXPECT_EQ(TouchInput::GetActiveCount(), 0u);
}

TEST_F(TouchLatch, TwentyOneChangesClearEverythingAndRestartTheQueue) {
    TouchInput::QueueEvent(1, 1, TouchPhase::kBegan, 1, 0);
    TouchInput::Update();
    ASSERT_TRUE(TouchInput::IsSlotInUse(0));
    // Twenty events just fit. The next one empties the queue, is dropped itself, and also frees
    // the slot latched before, without waiting for an Update.
    for (int i = 0; i < 20; ++i) TouchInput::QueueEvent(f32(i), 0, TouchPhase::kMoved, 1, 0);
    EXPECT_EQ(TouchInput::GetQueuedCount(), 20u);
    TouchInput::QueueEvent(99, 0, TouchPhase::kMoved, 1, 0);  // finds the queue full
    EXPECT_EQ(TouchInput::GetQueuedCount(), 0u);
    EXPECT_FALSE(TouchInput::IsSlotInUse(0));
    EXPECT_EQ(TouchInput::GetActiveCount(), 0u);
}

TEST_F(TouchLatch, EleventhFingerClearsAllSlots) {
    for (u32 i = 0; i < 10; ++i) TouchInput::QueueEvent(f32(i), 0, TouchPhase::kBegan, i32(i + 1), i);
    TouchInput::Update();
    for (u32 i = 0; i < 10; ++i) EXPECT_TRUE(TouchInput::IsSlotInUse(i));
    // With all ten slots taken, one more finger is not simply refused: the ten held touches are
    // cleared as well.
    TouchInput::QueueEvent(50, 0, TouchPhase::kBegan, 11, 10);
    TouchInput::Update();
    for (u32 i = 0; i < 10; ++i) EXPECT_FALSE(TouchInput::IsSlotInUse(i)) << i;
    EXPECT_EQ(TouchInput::GetActiveCount(), 0u);
}

// One finger lifts and another lands and slides in the same frame: the view
// controller hands the new touch the freed id, which must reach the new
// slot, not bring the ended one back.
TEST_F(TouchLatch, AnIdFreedAndTakenAgainInOneFrameMovesOnlyTheNewTouch) {
    TouchInput::QueueEvent(10, 10, TouchPhase::kBegan, 1, 0);
    TouchInput::Update();
    TouchInput::QueueEvent(10, 10, TouchPhase::kEnded, 0, 0);
    TouchInput::QueueEvent(50, 50, TouchPhase::kBegan, 1, 0);
    TouchInput::QueueEvent(55, 58, TouchPhase::kMoved, 1, 0);
    TouchInput::QueueEvent(60, 62, TouchPhase::kEnded, 0, 0);
    TouchInput::QueueEvent(70, 70, TouchPhase::kBegan, 1, 0);
    TouchInput::Update();
    // Id 0 is used by three touches here. An ended slot keeps its id until the next frame but
    // takes no more events, so the first stays at 10, the second runs from 50 to 60 in slot 1, and
    // the third starts at 70 in slot 2.
    EXPECT_EQ(Slot(0).phase, TouchPhase::kEnded);
    EXPECT_FLOAT_EQ(Slot(0).x, 10);
    EXPECT_EQ(Slot(1).phase, TouchPhase::kEnded);
    EXPECT_FLOAT_EQ(Slot(1).startX, 50);
    EXPECT_FLOAT_EQ(Slot(1).x, 60);
    EXPECT_EQ(Slot(2).phase, TouchPhase::kBegan);
    EXPECT_FLOAT_EQ(Slot(2).x, 70);
    EXPECT_EQ(TouchInput::GetActiveCount(), 1u);
    // Slots are not moved up when earlier ones are freed: the third touch stays in slot 2, and id
    // 0 now finds it there.
    TouchInput::QueueEvent(72, 71, TouchPhase::kMoved, 1, 0);
    TouchInput::Update();
    EXPECT_FALSE(TouchInput::IsSlotInUse(0));
    EXPECT_EQ(Slot(2).phase, TouchPhase::kMoved);
    EXPECT_FLOAT_EQ(Slot(2).x, 72);
    EXPECT_EQ(TouchInput::GetActiveCount(), 1u);
}

TEST_F(TouchLatch, LatchedSlotsReachTheInputTouchTable) {
    TouchInput::QueueEvent(7, 8, TouchPhase::kBegan, 1, 3);
    TouchInput::Update();
    // The touch with id 3 sits in slot 0: slots are handed out from the first free one,
    // independent of the id.
    const SShellTouchSlot& s = ShellInput::GetTouchSlots().m_aSlots[0];
    EXPECT_EQ(s.m_uPhase, TouchPhase::kBegan);
    EXPECT_FLOAT_EQ(s.m_fX, 7);
    EXPECT_FLOAT_EQ(s.m_fStartY, 8);
    EXPECT_EQ(s.m_uId, 3u);
    EXPECT_TRUE(ShellInput::IsSlotInUse(0));
    TouchInput::QueueEvent(7, 8, TouchPhase::kEnded, 0, 3);
    // The first Update shows the end, the second frees the slot; the input table follows both.
    TouchInput::Update();
    TouchInput::Update();
    EXPECT_FALSE(ShellInput::IsSlotInUse(0));
}

TEST_F(TouchLatch, SlotCountIsZeroUntilReset) {
    u32 n = 99;
    TouchInput::GetTouches(n);
    EXPECT_EQ(n, 10u);  // the fixture reset it
    // Ten is one past the last slot, and the query answers false for it.
    EXPECT_FALSE(TouchInput::IsSlotInUse(10));
}

using ShellTouches = ShellFixture;

TEST_F(ShellTouches, ViewControllerTracksTouchesInPixels) {
    // 568 x 320 points at scale 2 make 1136 x 640 pixels. The screen has to be in place before Run
    // launches the delegate.
    SScreenInfo retina;
    retina.width = 568;
    retina.height = 320;
    retina.scale = 2.0f;
    retina.modes = {{1136, 640}};
    m_windows.SetMainScreen(retina);
    AppDelegate& d = Run();
    TouchInput::Reset();
    MainViewController& vc = *d.m_pMainViewController;
    EXPECT_FLOAT_EQ(vc.GetGLView()->GetContentScaleFactor(), 2.0f);  // a phone
    u32 w = 0, h = 0;
    AppDelegate::GetTouchscreenDimensions(w, h);
    EXPECT_EQ(w, 1136u);
    EXPECT_EQ(h, 640u);

    // The first field identifies the finger across calls, followed by its position in points: x 10
    // becomes 20 pixels and y 40 becomes 80.
    STouch a{0xA, 10, 20}, b{0xB, 30, 40};
    STouch both[] = {a, b};
    vc.TouchesBegan(both, 2);
    EXPECT_EQ(vc.m_iNumTouches, 2);
    TouchInput::Update();
    EXPECT_EQ(TouchInput::GetActiveCount(), 2u);
    u32 n = 0;
    const STouchSlot* slots = TouchInput::GetTouches(n);
    EXPECT_FLOAT_EQ(slots[0].x, 20);
    EXPECT_FLOAT_EQ(slots[1].y, 80);
    EXPECT_EQ(slots[1].id, 1);
    STouch stranger{0xC, 0, 0};
    vc.TouchesEnded(&stranger, 1);  // holds no slot: skipped
    EXPECT_EQ(vc.m_iNumTouches, 2);
    vc.TouchesEnded(&a, 1);
    // A cancelled touch gives up its place in the count just as an ended one does, and the latch
    // reports both as ended.
    vc.TouchesCancelled(&b, 1);
    EXPECT_EQ(vc.m_iNumTouches, 0);
    TouchInput::Update();
    EXPECT_EQ(slots[0].phase, TouchPhase::kEnded);
    EXPECT_EQ(slots[1].phase, TouchPhase::kEnded);
}

// A press reported twice for the same touch (a mouse button whose release
// went to another window, say) is still one touch: its release frees it.
TEST_F(ShellTouches, APressReportedTwiceIsOneTouchThatItsReleaseEnds) {
    AppDelegate& d = Run();
    TouchInput::Reset();
    MainViewController& vc = *d.m_pMainViewController;
    // first and again share the identity 0xA and differ only in position, which makes the second
    // press a repeat.
    STouch first{0xA, 10, 20}, again{0xA, 30, 40}, other{0xB, 50, 60};
    vc.TouchesBegan(&first, 1);
    vc.TouchesBegan(&other, 1);
    TouchInput::Update();
    // The repeat takes no third slot and leaves the count at 2; it only moves the existing touch.
    vc.TouchesBegan(&again, 1);
    EXPECT_EQ(vc.m_iNumTouches, 2);
    TouchInput::Update();
    EXPECT_EQ(TouchInput::GetActiveCount(), 2u);
    EXPECT_FALSE(TouchInput::IsSlotInUse(2));
    u32 n = 0;
    const f32 scale = vc.GetGLView()->GetContentScaleFactor();
    EXPECT_FLOAT_EQ(TouchInput::GetTouches(n)[0].x, 30 * scale);  // where it was pressed again
    // The release is matched by identity, so it frees the slot that first opened.
    vc.TouchesEnded(&again, 1);
    vc.TouchesEnded(&other, 1);
    EXPECT_EQ(vc.m_iNumTouches, 0);
    // One Update latches the two releases and the next frees their slots.
    TouchInput::Update();
    TouchInput::Update();
    for (u32 i = 0; i < TouchInput::kSlotCount; ++i) EXPECT_FALSE(TouchInput::IsSlotInUse(i)) << i;
    EXPECT_EQ(TouchInput::GetActiveCount(), 0u);
}
