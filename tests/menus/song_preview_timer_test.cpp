// The song preview timer over the real event manager and dialog manager:
// what it posts as the highlight rests, moves and opens a preview dialog.
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "tests/support/dialog_testing.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Order matters here: SetUp passes each name's index as the subscription context and On uses that
// index to pick the word from kShort, so the two arrays must stay parallel and match the count of
// 4 in the loop.
const char* const kEvents[] = {"EVENT_TRACK_PREVIEW_STARTED", "EVENT_TRACK_PREVIEW_STOPPED",
                               "EVENT_UI_TRACK_PREVIEW_DIALOG_ENTERED", "EVENT_UI_TRACK_PREVIEW_DIALOG_EXITED"};
const char* const kShort[] = {"started", "stopped", "entered", "exited"};

// Turns the events the timer posts into short text lines. On appends one line per event to heard,
// and Heard hands them over, so a test drives the timer and then compares both the content and the
// order of what was posted.
class SongPreviewTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by the whole process and may already be running from an
        // earlier test, so it is initialised only once.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        for (u32 i = 0; i < 4; ++i)
            EventManager::Instance().Subscribe(kEvents[i], EventDelegate(this, &SongPreviewTimerTest::On), i);
        DialogTesting::Reset();
        DialogTesting::AddTemplate("SongDialog", 0);
    }
    void TearDown() override {
        // The delegates point at this fixture while the manager outlives it, so they must be
        // removed before the fixture is destroyed. An equal delegate is built again to name the
        // subscription.
        for (const char* e : kEvents) EventManager::Instance().Unsubscribe(e, EventDelegate(this, &SongPreviewTimerTest::On));
        DialogTesting::Reset();
    }
    void On(u32 context, u32 kind, u32, uptr value) {
        std::string line = kShort[context];
        // The value is treated as an object pointer only for payload kinds and when it is not
        // null; the type check then guards the downcast. Other events, such as the dialog ones,
        // leave just their word.
        if (kind >= kEventArgPayload && value) {
            auto* p = reinterpret_cast<IObject*>(value);
            if (p->GetTypeInfo()->IsKindOf(CEventDataTrackPreviewStartedStopped::s_TypeInfo.NameHash())) {
                auto* t = static_cast<CEventDataTrackPreviewStartedStopped*>(p);
                // Time is written in whole tenths, so 12.5 with the flag set gives "started
                // QBL0001 1 125".
                line += " " + std::string(t->m_szTrackName.c_str()) + " " + (t->m_bFlag ? "1" : "0") + " " +
                        std::to_string(int(t->m_dTime * 10));
            }
        }
        heard.push_back(line);
    }
    // Dispatches first so that queued events reach On, then empties heard by the swap. Each call
    // therefore returns only what came since the previous one.
    std::vector<std::string> Heard() {
        EventManager::Instance().Dispatch();
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    }
    // A song dialog at the head of player 0's queue; its ticket.
    u32 ShowDialog() {
        CDialogRequest r;
        r.panel.Assign("SongDialog");
        r.AddOptionById(0x10000);
        CDialogRequest* stored = CDialogManager::Get().ShowDialog(r);
        return stored ? CDialogManager::Get().GetTicket(stored) : 0;
    }

    CSongPreviewTimer timer;
    std::vector<std::string> heard;
};

using Lines = std::vector<std::string>;

TEST_F(SongPreviewTimerTest, TheHighlightedSongStartsAfterTheDelayAndTheSameSongAgainKeepsItRunning) {
    EXPECT_FLOAT_EQ(timer.m_fPreviewDelay, 3.0f);
    timer.SetPendingTrack("QBL0001", true, 12.5);
    timer.Update(2.0f, false);
    timer.SetPendingTrack("QBL0001", false, 0.0);  // no restart, the first data kept
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 2.0f);
    // 2.0 + 0.9 is still short of the 3.0 delay; the next 0.1 reaches it. The started line carries
    // the flag and 12.5 of the first call, not the false and 0.0 of the repeat.
    timer.Update(0.9f, false);
    EXPECT_EQ(Heard(), Lines{});
    timer.Update(0.1f, false);
    EXPECT_EQ(Heard(), Lines{"started QBL0001 1 125"});
    EXPECT_TRUE(timer.IsPlaying());
    EXPECT_FALSE(timer.HasPending());
    timer.Update(5.0f, false);
    EXPECT_EQ(Heard(), Lines{}) << "a preview starts once";
}

TEST_F(SongPreviewTimerTest, AnotherSongStopsThePlayingOneBeforeItsOwnDelayStarts) {
    timer.SetPendingTrack("QBL0001", false, 1.0);
    timer.Update(3.0f, false);
    // The stop is posted by this call itself, without an Update, and carries the old song's time
    // (10), not the new one's (20).
    timer.SetPendingTrack("QBL0002", false, 2.0);
    EXPECT_EQ(Heard(), (Lines{"started QBL0001 0 10", "stopped QBL0001 0 10"}));
    EXPECT_FALSE(timer.IsPlaying());
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.0f);
    timer.Update(2.5f, false);
    timer.SetPendingTrack("QBL0003", false, 3.0);  // waiting only: nothing to stop
    // The 2.5 spent waiting on QBL0002 is dropped. Were it carried over, this step would reach 5.0
    // and start QBL0003 too early.
    timer.Update(2.5f, false);
    EXPECT_EQ(Heard(), Lines{});
    timer.Update(0.5f, false);
    EXPECT_EQ(Heard(), Lines{"started QBL0003 0 30"});
}

TEST_F(SongPreviewTimerTest, HoldStopsTheDelayButARunOutDelayStartsAtTheNextUpdate) {
    // The rows run in sequence on one timer, each continuing from the elapsed time before it: 1.0,
    // held at 1.0, 2.5, held at 2.5, then 3.0, which starts the song and puts elapsed back to 0.
    struct {
        f32 step;
        bool hold;
        f32 elapsed;
        bool started;
    } const cases[] = {
        {1.0f, false, 1.0f, false}, {5.0f, true, 1.0f, false}, {1.5f, false, 2.5f, false},
        {0.0f, true, 2.5f, false},  {0.5f, false, 0.0f, true},
    };
    timer.SetPendingTrack("QBL0001", false, 0.0);
    for (const auto& c : cases) {
        timer.Update(c.step, c.hold);
        EXPECT_FLOAT_EQ(timer.GetElapsed(), c.elapsed) << c.step << " " << c.hold;
        EXPECT_EQ(timer.IsPlaying(), c.started) << c.step << " " << c.hold;
    }
    // The delay ran out on a frame the player was not holding; held on the
    // next, the waiting song still starts.
    CSongPreviewTimer late;
    late.m_fPreviewDelay = 0.0f;
    late.SetPendingTrack("QBL0009", false, 0.0);
    late.Update(0.0f, true);
    EXPECT_TRUE(late.IsPlaying());
    late.Reset();
}

TEST_F(SongPreviewTimerTest, APreviewDialogStartsAtOnceAndIsWatchedUntilItCloses) {
    timer.SetPendingTrack("QBL0004", false, 4.0);
    const u32 ticket = ShowDialog();
    ASSERT_NE(ticket, 0u);
    // Showing the dialog skips the delay: the waiting song starts without any Update, and its
    // event comes before the dialog's entered event.
    timer.OnPreviewDialogShown(ticket);
    EXPECT_EQ(Heard(), (Lines{"started QBL0004 0 40", "entered"}));
    EXPECT_EQ(timer.GetPreviewDialog(), ticket);

    // Watched, the delay of a newly highlighted song does not run.
    timer.SetPendingTrack("QBL0005", false, 5.0);
    // Far more than the 3.0 delay, yet elapsed stays 0; only the stop caused by the new highlight
    // is heard.
    timer.Update(10.0f, false);
    EXPECT_EQ(Heard(), Lines{"stopped QBL0004 0 40"});
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.0f);

    ASSERT_TRUE(DialogTesting::Answer(ticket, 0x10000));
    // The timer notices the closed dialog on its next Update, even with a zero step. Only from
    // then does QBL0005 wait, and it needs the full 3.0.
    timer.Update(0.0f, false);
    EXPECT_EQ(Heard(), Lines{"exited"});
    EXPECT_EQ(timer.GetPreviewDialog(), 0u);
    timer.Update(3.0f, false);
    EXPECT_EQ(Heard(), Lines{"started QBL0005 0 50"});
}

TEST_F(SongPreviewTimerTest, ADialogWithNothingWaitingStartsNothing) {
    // The entered event depends on the dialog alone, so it is posted even when no song is pending.
    timer.OnPreviewDialogShown(ShowDialog());
    EXPECT_EQ(Heard(), Lines{"entered"});
    EXPECT_FALSE(timer.IsPlaying());
}

TEST_F(SongPreviewTimerTest, ResetForgetsAShownDialogSilentlyAndAGoneOneWithItsExit) {
    // With the dialog still open, Reset drops the ticket and posts only the stop. With it already
    // closed but not yet noticed by an Update, Reset posts the exit first and then the stop.
    struct {
        bool closeFirst;
        Lines heard;
    } const cases[] = {
        {false, {"stopped QBL0006 0 0"}},
        {true, {"exited", "stopped QBL0006 0 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closeFirst);
        CSongPreviewTimer t;
        t.SetPendingTrack("QBL0006", false, 0.0);
        const u32 ticket = ShowDialog();
        t.OnPreviewDialogShown(ticket);
        // Discards the started and entered lines so that the comparison below covers only the
        // close and the Reset.
        Heard();
        if (c.closeFirst) CDialogManager::Get().CloseDialog(CDialogManager::Get().FindByTicket(ticket));
        t.Reset();
        EXPECT_EQ(Heard(), c.heard);
        EXPECT_EQ(t.GetPreviewDialog(), 0u);
        EXPECT_FALSE(t.IsPlaying());
        EXPECT_FALSE(t.HasPending());
        // The first case leaves its dialog open; closing it and draining the events keeps the next
        // case from inheriting either.
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
        Heard();
    }
}

TEST_F(SongPreviewTimerTest, StopEndsThePlayingPreviewAndKeepsTheDialogWatched) {
    timer.SetPendingTrack("QBL0007", false, 0.0);
    const u32 ticket = ShowDialog();
    timer.OnPreviewDialogShown(ticket);
    Heard();
    // Stop ends only the song: no exit is posted and the ticket stays.
    timer.Stop();
    EXPECT_EQ(Heard(), Lines{"stopped QBL0007 0 0"});
    EXPECT_EQ(timer.GetPreviewDialog(), ticket);
    timer.Stop();
    EXPECT_EQ(Heard(), Lines{}) << "nothing plays any more";
}

TEST_F(SongPreviewTimerTest, DestroyingTheTimerStopsItsPreview) {
    {
        // The inner scope runs the destructor before Heard is called, so the stop it posts can be
        // checked.
        CSongPreviewTimer t;
        t.SetPendingTrack("QBL0008", false, 0.0);
        t.Update(3.0f, false);
    }
    EXPECT_EQ(Heard(), (Lines{"started QBL0008 0 0", "stopped QBL0008 0 0"}));
}

}  // namespace
