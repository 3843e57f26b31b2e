// The video manager with real decoding of fixture videos and real GL
// textures on Mesa: slots, pairs, cuts, queues, failures and the test card.
#include "core/event/event_manager.h"
#include "tests/video/video_fixture.h"
#include "video/video_lod.h"
#include "tests/core/no_new_threads.h"

namespace {
using namespace VideoTest;

// Tests drive one manager through a slot's life: a request takes a slot, Prepare and Settle bring
// it to ready or failed, StartNow makes it current, and Stop empties it. Time comes from the
// fixture's clock, which the tests set or step by hand, so each expected frame follows from plain
// arithmetic on the start time. Most tests then read the shown texture back and compare its
// colour, which proves decoding, frame choice and upload together. The order matters: a slot must
// be ready before it can be cut to, and the clock must be set before StartNow, because the video's
// time zero is taken from it.
class VideoManagerTest : public ManagerFixture {
protected:
    // Returns the manager's answer unchanged, so a refused request comes back as -1 for the caller
    // to check. A null path is passed on as it is.
    i32 Queue(const char* path, u32 flags = 0) {
        SVideoRequest r;
        r.path = path;
        r.flags = flags;
        return manager->QueueRequest(r);
    }
    // Takes a request all the way to a ready slot. It returns a value, so it can only use EXPECT
    // checks, which do not end the test: a refused request returns early with its negative slot,
    // and a slot that settles in another state is still returned. The last captured log line goes
    // into the failure message to say why.
    i32 Ready(const char* path, u32 flags = 0) {
        const i32 slot = Queue(path, flags);
        EXPECT_GE(slot, 0) << path;
        if (slot < 0) return slot;
        CLogCapture log;
        EXPECT_TRUE(manager->Prepare(slot)) << path;
        Settle(*manager);
        EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotReady)
            << path << ": " << (log.Lines().empty() ? "" : log.Lines().back());
        return slot;
    }
};

TEST_F(VideoManagerTest, TheShownFrameIsTheOneAtOrBeforeTheClockAndReachesItsTexture) {
    for (const char* codec : {"webm", "mp4"}) {
        const std::string name = std::string("Video/song/crowd.") + codec;
        MakeVideo(name, Runs({kRed, kGreen, kBlue}), codec);
        const i32 slot = Ready(name.c_str());
        clock.Set(2.0);  // the video starts at the clock's present time
        ASSERT_TRUE(manager->StartNow(slot));
        EXPECT_TRUE(manager->IsVideoPlaying(slot));
        EXPECT_TRUE(manager->IsVideoPlaying(CVideoManager::kCurrent));
        struct Case {
            f64 t;
            u32 colour;
            f64 frameTime;
        };
        // The fixture's videos run at 10 frames a second and each colour lasts five frames. With
        // the start at 2.0, clock 2.49 is video time 0.49, so the frame at 0.4 is due and still
        // red; at 2.5 frame five, the first green one, takes over.
        const Case cases[] = {{2.0, kRed, 0.0},     {2.05, kRed, 0.0},  {2.49, kRed, 0.4}, {2.5, kGreen, 0.5},
                              {2.99, kGreen, 0.9},  {3.0, kBlue, 1.0},  {3.45, kBlue, 1.4}};
        for (const Case& c : cases) {
            Step(*manager, c.t);
            EXPECT_TRUE(manager->IsVideoShown()) << codec << " " << c.t;
            EXPECT_NEAR(manager->GetOutput().GetFrameTime(), c.frameTime, 1e-3) << codec << " " << c.t;
            // The frame shown may lag the video's time but must not run ahead of it; the small
            // margin only absorbs rounding.
            EXPECT_LE(manager->GetOutput().GetFrameTime(), manager->GetCurrentVideoTime() + 1e-9);
            EXPECT_TRUE(PixelIs(Shown(*manager), c.colour)) << codec << " " << c.t;
        }
        manager->Stop(slot, 0);
        EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotEmpty);
        EXPECT_EQ(manager->GetCurrentSlot(), -1);
    }
}

TEST_F(VideoManagerTest, SlotsGoRoundRobinAndABusySlotIsRefused) {
    MakeVideo("Video/a.webm", Runs({kRed}, 3));
    std::vector<i32> slots;
    for (u32 i = 0; i < CVideoManager::kSlots; ++i) slots.push_back(Queue("Video/a.webm"));
    for (u32 i = 0; i < CVideoManager::kSlots; ++i) EXPECT_EQ(slots[i], i32(i));
    // After one request for each slot the turn is back at slot 0. The manager refuses rather than
    // looking further, and the refusal does not move the turn on: once slot 0 is stopped, the next
    // request gets it.
    EXPECT_EQ(Queue("Video/a.webm"), -1) << "slot 0 is still busy";
    manager->Stop(0, 0);
    EXPECT_EQ(Queue("Video/a.webm"), 0);
    EXPECT_EQ(Queue("Video/a.webm"), -1) << "slot 1 is still busy";
    // Requests the manager refuses outright.
    for (const char* bad : {"", "../outside.webm", "Video/../../etc/passwd.webm", "/abs/a.webm"}) {
        // Slot 1 is next in turn, so it is freed first. Otherwise the -1 could mean a busy slot
        // instead of a refused path.
        manager->Stop(1, 0);
        EXPECT_EQ(Queue(bad), -1) << bad;
    }
    EXPECT_EQ(Queue(nullptr), -1);
}

TEST_F(VideoManagerTest, PairsLinkOnlyTwoValidSlots) {
    MakeVideo("Video/a.webm", Runs({kRed}, 3));
    // Both slots are only queued, never prepared: linking does not need them to be ready.
    const i32 a = Queue("Video/a.webm"), b = Queue("Video/a.webm");
    struct Case {
        i32 x, y;
        bool ok;
    };
    // A slot with itself, an empty slot and numbers out of range are refused. The good pair comes
    // last, so the checks below see the link it made.
    const Case cases[] = {{a, a, false}, {a, 19, false}, {a, -1, false}, {a, 20, false}, {a, b, true}};
    for (const Case& c : cases) EXPECT_EQ(manager->LinkPair(c.x, c.y), c.ok) << c.x << "," << c.y;
    EXPECT_EQ(manager->GetAlternative(a), b);
    EXPECT_EQ(manager->GetAlternative(b), a);
    manager->Stop(b, 0);
    // The link has to go from both ends. If it stayed on the surviving slot, a later request that
    // reused the freed number would look like its alternative.
    EXPECT_EQ(manager->GetAlternative(a), -1) << "a freed slot unlinks its pair";
}

TEST_F(VideoManagerTest, AScheduledCutSwitchesAtTheNextFrameBoundaryAtTheSameVideoTime) {
    MakeVideo("Video/s/positive/video.webm", Runs({kGreen}, 30));
    MakeVideo("Video/s/negative/video.webm", Runs({kRed}, 30));
    const i32 pos = Ready("Video/s/positive/video.webm", SVideoRequest::kLoop);
    const i32 neg = Ready("Video/s/negative/video.webm", SVideoRequest::kLoop);
    ASSERT_TRUE(manager->LinkPair(pos, neg));
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(pos));
    Step(*manager, 1.0);
    EXPECT_TRUE(PixelIs(Shown(*manager), kGreen));
    std::vector<i32> cuts;
    // The callback binds an object and a method, so this small sink records which slot each
    // finished cut reports. It and the vector it points to must outlive the cut.
    struct SCuts {
        std::vector<i32>* to;
        void Done(i32 slot) { to->push_back(slot); }
    } sink{&cuts};
    // The cut is asked for at 1.02, between the frames at 1.0 and 1.1, so it has to wait for 1.1.
    ASSERT_TRUE(manager->ScheduleCut(neg, 1.02, CVideoManager::CutCallback(&sink, &SCuts::Done)));
    EXPECT_NEAR(manager->GetNextFrameBoundary(1.02), 1.1, 1e-9);
    EXPECT_NEAR(manager->GetNextFrameBoundary(1.1), 1.1, 1e-9) << "a boundary is its own next one";
    // The clock still stands at 1.0, hence 0.1 seconds; the time asked for the cut plays no part.
    EXPECT_NEAR(manager->GetSecondsUntil(1.1), 0.1, 1e-9);
    // 1.05 is past the requested 1.02 but before the boundary, so a cut made at the requested time
    // would show up here.
    Step(*manager, 1.05);
    EXPECT_TRUE(cuts.empty()) << "not before the boundary";
    EXPECT_EQ(manager->GetCurrentSlot(), pos);
    Step(*manager, 1.1);
    EXPECT_EQ(cuts, (std::vector<i32>{neg}));
    EXPECT_EQ(manager->GetCurrentSlot(), neg);
    // The first video started at clock 0, so its time equals the clock's. The alternative takes
    // over at 1.1 instead of starting from its own beginning.
    EXPECT_NEAR(manager->GetCurrentVideoTime(), 1.1, 1e-6) << "the alternative goes on at the same time";
    EXPECT_NEAR(manager->GetOutput().GetFrameTime(), 1.1, 1e-3);
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
    EXPECT_FALSE(manager->HasPendingCut());
    // Cuts go only to ready slots and need a current video.
    EXPECT_FALSE(manager->ScheduleCut(7, 2.0, CVideoManager::CutCallback()));
}

TEST_F(VideoManagerTest, QueuedBehindPlaysWhenTheCurrentEndsAndRestartGoesBack) {
    MakeVideo("Video/one.webm", Runs({kRed}, 5));
    MakeVideo("Video/two.webm", Runs({kBlue}, 10));
    const i32 one = Ready("Video/one.webm");
    const i32 two = Ready("Video/two.webm");
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(one));
    ASSERT_TRUE(manager->QueueBehind(two));
    Step(*manager, 0.3);
    EXPECT_EQ(manager->GetCurrentSlot(), one);
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
    Step(*manager, 0.7);  // one ends at 0.5; two starts there
    EXPECT_EQ(manager->GetCurrentSlot(), two);
    EXPECT_EQ(manager->GetStreamState(one), CVideoManager::kStreamEnded);
    // The step jumps from 0.3 straight past the end at 0.5. The second video's start is dated to
    // that end and not to the step that noticed it, which gives 0.7 - 0.5 = 0.2; otherwise late
    // updates would add up to a drift.
    EXPECT_NEAR(manager->GetCurrentVideoTime(), 0.2, 1e-9);
    EXPECT_TRUE(PixelIs(Shown(*manager), kBlue));
    Step(*manager, 2.0);  // two has ended and nothing is queued
    EXPECT_EQ(manager->GetOutput().GetState(), u32(CVideoOutput::kEnded));
    EXPECT_FALSE(manager->IsVideoPlaying(two));
    // The second argument is the clock time at which the video is at its beginning again, so clock
    // 2.25 gives video time 0.25 and the frame at 0.2.
    ASSERT_TRUE(manager->Restart(two, 2.0));
    Step(*manager, 2.25);
    EXPECT_TRUE(manager->IsVideoPlaying(two));
    EXPECT_NEAR(manager->GetCurrentVideoTime(), 0.25, 1e-9);
    EXPECT_NEAR(manager->GetOutput().GetFrameTime(), 0.2, 1e-3) << "restarting seeks the decoder back";
}

TEST_F(VideoManagerTest, ALoopingVideoWrapsToItsFirstFrame) {
    MakeVideo("Video/loop.webm", Runs({kRed, kBlue}, 5));
    const i32 slot = Ready("Video/loop.webm", SVideoRequest::kLoop);
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(slot));
    // The steps stay inside the first round, which is ten frames or 1.0 seconds long, and end on a
    // blue frame so that the wrap to red can be seen.
    for (f64 t : {0.2, 0.6, 0.95}) Step(*manager, t);
    EXPECT_TRUE(PixelIs(Shown(*manager), kBlue));
    // 1.15 is 0.15 into the second round, where the frame at 0.1 is due.
    Step(*manager, 1.15);
    EXPECT_NEAR(manager->GetCurrentVideoTime(), 0.15, 1e-6);
    EXPECT_NEAR(manager->GetOutput().GetFrameTime(), 0.1, 1e-3);
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
    EXPECT_TRUE(manager->IsVideoPlaying(slot));
}

TEST_F(VideoManagerTest, PauseAndResumeOnlyFromTheirStates) {
    MakeVideo("Video/p.webm", Runs({kRed, kGreen, kBlue}));
    const i32 slot = Ready("Video/p.webm");
    EXPECT_FALSE(manager->Pause(slot)) << "not playing yet";
    EXPECT_FALSE(manager->Resume(slot)) << "not paused";
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(slot));
    Step(*manager, 0.3);
    ASSERT_TRUE(manager->Pause(slot));
    EXPECT_FALSE(manager->Pause(slot));
    EXPECT_FALSE(manager->IsVideoPlaying(slot));
    // The clock runs 4.7 seconds on during the pause, and none of it may count as video time.
    Step(*manager, 5.0);
    EXPECT_NEAR(manager->GetCurrentVideoTime(), 0.3, 1e-9) << "a paused video keeps its time";
    ASSERT_TRUE(manager->Resume(slot));
    EXPECT_FALSE(manager->Resume(slot));
    // Resumed at clock 5.0 with 0.3 played, the video is at 0.3 + 0.3 = 0.6, which is in the green
    // run from 0.5 to 1.0.
    Step(*manager, 5.3);
    EXPECT_NEAR(manager->GetCurrentVideoTime(), 0.6, 1e-9);
    EXPECT_TRUE(PixelIs(Shown(*manager), kGreen));
}

TEST_F(VideoManagerTest, DescriptorsNameTheirMediaAndStartPosition) {
    MakeVideo("Video/s/positive/crowd.webm", Runs({kRed, kGreen}, 10));
    WriteFile("Video/s/positive/video.xml",
              "<video media=\"crowd.webm\" audio=\"crowd.ogg\" loop=\"true\" start=\"1.0\"/>");
    const i32 slot = Ready("Video/s/positive/video.xml");
    // The media and audio names are taken relative to the descriptor's own directory, and the
    // slot's path becomes that of the media, not of the descriptor.
    EXPECT_STREQ(manager->GetSlotPath(slot), "Video/s/positive/crowd.webm");
    EXPECT_STREQ(manager->GetSlotStem(slot, 0), "Video/s/positive/crowd.ogg") << "its own sound is the first stem";
    // Stems a request names come with it, in their order.
    SVideoRequest r;
    r.path = "Video/s/positive/video.xml";
    r.stems[0] = "Songs/a/guitar.ogg";
    r.stems[3] = "Songs/a/crowd.ogg";
    const i32 other = manager->QueueRequest(r);
    ASSERT_TRUE(manager->Prepare(other));
    Settle(*manager);
    // Stems named by the request take the place of the descriptor's own sound: crowd.ogg from the
    // descriptor appears nowhere in the list. The gap at stem 1 stays empty, so each stem keeps
    // the index the request gave it.
    EXPECT_STREQ(manager->GetSlotStem(other, 0), "Songs/a/guitar.ogg");
    EXPECT_STREQ(manager->GetSlotStem(other, 1), "");
    EXPECT_STREQ(manager->GetSlotStem(other, 3), "Songs/a/crowd.ogg");
    EXPECT_STREQ(manager->GetSlotStem(other, 4), "");
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(slot));
    Step(*manager, 0.2);
    // The descriptor's start of 1.0 is added to the 0.2 played. Ten red frames fill the first
    // second, so 1.2 is green.
    EXPECT_NEAR(manager->GetCurrentVideoTime(), 1.2, 1e-9);
    EXPECT_TRUE(PixelIs(Shown(*manager), kGreen));
}

TEST_F(VideoManagerTest, TheTestCardIsTheDataBuiltPictureOrBlackWithoutIt) {
    struct Case {
        bool shipped;
        // (x, y from the bottom, colour) read back from the card shown
        struct { u32 x, y, colour; } px[4];
    };
    // The shipped card has to be tried first, because the second case deletes its file and the
    // loop does not put it back.
    const Case cases[] = {
        // Bars above, the grey scale below (white at the left, black at the right).
        {true, {{2, 40, kWhite}, {12, 40, 0xFFFF00}, {61, 40, kBlack}, {61, 4, kBlack}}},
        {false, {{0, 0, kBlack}, {0, 0, kBlack}, {0, 0, kBlack}, {0, 0, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shipped ? "shipped card" : "no card");
        if (!c.shipped) std::system(("rm -f '" + dir + "/art/video/testcard.img'").c_str());
        // Each case gets a manager of its own, so a card loaded for the first case cannot serve
        // the second.
        Pointer<CVideoManager> m(new CVideoManager());
        m->SetClock(&clock);
        CLogCapture log;
        SVideoRequest r;
        r.path = "Video/missing.webm";
        const i32 slot = m->QueueRequest(r);
        ASSERT_GE(slot, 0);
        m->Prepare(slot);
        // A prepared slot with missing media does not raise the card by itself. Only once it is
        // started, and so asked to show, does the flag go up.
        EXPECT_EQ(m->GetTestCardFlag(), 0u);
        m->StartNow(slot);
        Settle(*m);
        EXPECT_EQ(m->GetTestCardFlag(), 1u);
        EXPECT_EQ(log.Contains("test card \"Art/Video/TestCard.img\" not loaded"), !c.shipped);
        // Without the file the card is a single black pixel, which is why that case reads only (0,
        // 0).
        EXPECT_EQ(m->GetTestCardWidth(), c.shipped ? 64u : 1u);
        Step(*m, 0.0);
        for (const auto& p : c.px) EXPECT_TRUE(PixelIs(Shown(*m, p.x, p.y), p.colour)) << p.x << "," << p.y;
        // A grey step of the scale, exactly as the data says.
        if (c.shipped) {
            EXPECT_EQ(int(Shown(*m, 30, 4)[0]), 0x80);
        }
        m->Stop(slot, 0);
        // This manager is not the fixture's, so the loop itself has to release its GL objects
        // before the pointer goes out of scope.
        m->ReleaseGpuObjects();
    }
}

TEST_F(VideoManagerTest, BadInputFailsItsSlotWithALogLineAndTheTestCardShows) {
    MakeVideo("Video/good.webm", Runs({kRed, kGreen, kBlue}));
    const std::string good = ReadFile("Video/good.webm");
    WriteFile("Video/cut.webm", good.substr(0, 64));
    WriteFile("Video/noise.webm", std::string(3000, '\x5A'));
    WriteFile("Video/bad/video.xml", "<video media=\"crowd.webm\"");
    // The climbing path leads to a video that exists, so the slot can only fail because of the
    // path and not because the media is missing.
    WriteFile("Video/climb/video.xml", "<video media=\"../good.webm\"/>");
    WriteFile("Video/nomedia/video.xml", "<video media=\"gone.webm\"/>");
    struct Case {
        const char* path;
        const char* logged;  // a part of the log line
    };
    // The logged name is the file at fault. For a descriptor that reads well but names absent
    // media, that is the resolved media path and not the descriptor's.
    const Case cases[] = {
        {"Video/missing.webm", "Video/missing.webm"},
        {"Video/cut.webm", "Video/cut.webm"},
        {"Video/noise.webm", "Video/noise.webm"},
        {"Video/bad/video.xml", "Video/bad/video.xml"},
        {"Video/climb/video.xml", "Video/climb/video.xml"},
        {"Video/nomedia/video.xml", "Video/nomedia/gone.webm"},
        {"Video/picture.png", "Video/picture.png"},
    };
    for (const Case& c : cases) {
        CLogCapture log;
        const i32 slot = Queue(c.path);
        // Bad content still gets a slot, since queueing judges only the path; the failure turns up
        // later as the slot's state.
        ASSERT_GE(slot, 0) << c.path;
        manager->Prepare(slot);
        EXPECT_EQ(manager->GetTestCardFlag(), 0u) << c.path << ": nothing was asked to show yet";
        manager->StartNow(slot);
        Settle(*manager);
        EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotFailed) << c.path;
        EXPECT_TRUE(log.Contains(c.logged)) << c.path;
        EXPECT_EQ(manager->GetTestCardFlag(), 1u) << c.path;
        Step(*manager, 0.0);
        // The test card's colour bars: white at the left, black at the right.
        EXPECT_TRUE(PixelIs(Shown(*manager, 2, 30), kWhite)) << c.path;
        EXPECT_TRUE(PixelIs(Shown(*manager, 61, 30), kBlack)) << c.path;
        manager->Stop(slot, 0);
        EXPECT_EQ(manager->GetTestCardFlag(), 0u) << c.path << ": the card goes with its slot";
    }
    // Play goes on: a good video clears the card.
    const i32 slot = Ready("Video/good.webm");
    ASSERT_TRUE(manager->StartNow(slot));
    EXPECT_EQ(manager->GetTestCardFlag(), 0u);
    Step(*manager, 0.0);
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
}

TEST_F(VideoManagerTest, RevealingShowsThePausedCurrentVideoAndSetsTheDisplayFlag) {
    MakeVideo("Video/r.webm", Runs({kRed, kGreen}));
    const i32 slot = Ready("Video/r.webm");
    EXPECT_FALSE(manager->IsVideoShown()) << "no frame yet";
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(slot));
    // Update and Render are called apart to see the state between them: Update picks the frame
    // that is due, and Render uploads it.
    manager->Update(0.0f);
    EXPECT_FALSE(manager->IsVideoShown()) << "a frame is due but not uploaded: pending";
    EXPECT_TRUE(manager->GetOutput().IsPending());
    manager->Render();
    EXPECT_TRUE(manager->IsVideoShown());
    ASSERT_TRUE(manager->Pause(slot));
    EXPECT_FALSE(manager->GetOutput().IsDisplayed());
    // kCurrent stands for whichever slot is current. The call has to undo both effects of the
    // pause: the cleared display flag and the stopped stream.
    manager->RevealCurrentVideo(CVideoManager::kCurrent);
    EXPECT_TRUE(manager->GetOutput().IsDisplayed());
    EXPECT_TRUE(manager->IsVideoPlaying(slot)) << "the paused stream was asked to go on";
    // The clock did not move during the pause, so clock 0.6 is also video time 0.6, in the green
    // half.
    Step(*manager, 0.6);
    EXPECT_TRUE(PixelIs(Shown(*manager), kGreen));
    EXPECT_EQ(manager->GetRenderTarget().Get(), manager->GetOutput().GetFrame().Get());
}

TEST_F(VideoManagerTest, ReadySlotsFollowTheLevelOfDetailAndFallingBehindLowersIt) {
    // The event manager is one instance for the whole process, so an earlier test may have
    // initialised it already.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CVideoLod lod;
    // Set before the slot becomes ready, since it is the ready slot that registers its stream
    // under its path.
    manager->SetLod(&lod);
    MakeVideo("Video/lod.webm", Runs({kRed, kGreen, kBlue}, 20));
    const i32 slot = Ready("Video/lod.webm", SVideoRequest::kLoop);
    EXPECT_EQ(lod.GetStreamCount(), 1u);
    // 99 is not the slot's number, so the comparison below passes only if the lookup wrote its
    // result.
    u32 value = 99;
    ASSERT_TRUE(lod.FindStream("Video/lod.webm", value));
    EXPECT_EQ(value, u32(slot));
    EXPECT_EQ(lod.GetCurrentLevel(), CVideoLod::kHigh);
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(slot));
    // Keeping up: every tick renders its frame.
    for (u32 i = 0; i < 60; ++i) {
        Step(*manager, i / 60.0);
        lod.Update(1.0f / 60);
    }
    EXPECT_EQ(lod.GetCurrentLevel(), CVideoLod::kHigh);
    EXPECT_NEAR(lod.GetTracker().GetAverage(), 0.0f, 1e-6);
    // Falling behind: the clock runs on, the render step does not.
    for (u32 i = 60; i < 120; ++i) {
        // Only the clock and Update go on here. Frames fall due without being uploaded, and the
        // tracker's average rises from zero.
        clock.Set(i / 60.0);
        manager->Update(0.0f);
        lod.Update(1.0f / 60);
    }
    // A higher level number means less detail, so falling behind moves the level up from kHigh.
    EXPECT_GT(lod.GetCurrentLevel(), CVideoLod::kHigh);
    manager->Stop(slot, 0);
    EXPECT_EQ(lod.GetStreamCount(), 0u);
    // The level-of-detail object lives on this test's stack while the manager belongs to the
    // fixture, so the pointer must be cleared before the test returns.
    manager->SetLod(nullptr);
}

TEST_F(VideoManagerTest, HeldObjectsBufferCheckAndConstants) {
    EXPECT_FLOAT_EQ(manager->loadTimeout, 20.0f);
    EXPECT_FLOAT_EQ(manager->bufferThreshold, 16.0f);
    struct Case {
        f64 stream, buffered;
        bool enough;
    };
    // The lead of the buffered position over the stream position must exceed bufferThreshold, and
    // being equal is not enough: 16.0 - 0.0 fails and 16.5 passes, 20 - 10 = 10 fails and 30 - 4 =
    // 26 passes.
    const Case cases[] = {{0.0, 16.0, false}, {0.0, 16.5, true}, {10.0, 20.0, false}, {4.0, 30.0, true}};
    for (const Case& c : cases) EXPECT_EQ(manager->CheckBuffer(c.stream, c.buffered), c.enough) << c.buffered;
    for (u32 i = 0; i < CVideoManager::kHeldObjects; ++i) {
        Pointer<CVideoObject> o = manager->GetVideoObject(i);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->GetSlot(), i32(i));
        EXPECT_EQ(o->GetManager(), manager.Get());
    }
    EXPECT_FALSE(manager->GetVideoObject(4));
    EXPECT_FALSE(manager->GetRenderTarget()) << "no frame yet";
    EXPECT_TRUE(manager->IsDecoderIdle());
}

TEST_F(VideoManagerTest, TheVideoThreadDecodesAheadOfTheRenderStep) {
    MakeVideo("Video/t.webm", Runs({kRed, kGreen, kBlue}));
    const i32 slot = Ready("Video/t.webm");
    manager->StartVideoThread();
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(slot));
    // With the thread the render step never decodes: wait for its frame.
    for (int i = 0; i < 2000 && !manager->IsVideoShown(); ++i) {
        Step(*manager, 0.0);
        usleep(1000);
    }
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
    manager->StopVideoThread();
}

// A video thread the system cannot make leaves the render step to decode,
// as when none was asked for: the video still shows.
TEST_F(VideoManagerTest, AVideoThreadThatCannotBeMadeLeavesTheRenderStepToDecode) {
    MakeVideo("Video/t.webm", Runs({kRed, kGreen, kBlue}));
    const i32 slot = Ready("Video/t.webm");
    {
        // The guard covers only the attempt to start the thread; it ends with this block, before
        // anything is played.
        const CNoNewThreads noThreads;
        manager->StartVideoThread();
    }
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(slot));
    // The render step decodes by itself, so a few passes are enough and no sleep is needed to let
    // another thread run.
    for (int i = 0; i < 20 && !manager->IsVideoShown(); ++i) Step(*manager, 0.0);
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
    // Stopping has to work with no thread running too, since the caller is not told here that none
    // was made.
    manager->StopVideoThread();
}
}  // namespace

namespace {
using namespace VideoTest;

// The game submits the shown frame before its render step uploads the next,
// and the render thread draws that submission while the game runs the next
// frame: a frame keeps its texture until two more have replaced it.
TEST_F(VideoManagerTest, ASubmittedFrameKeepsItsTextureWhileTheRenderThreadDrawsIt) {
    // One frame for each colour: red at 0.0, green at 0.1, blue at 0.2 and white at 0.3. Each 0.1
    // step below therefore uploads a new picture.
    MakeVideo("Video/r.webm", Runs({kRed, kGreen, kBlue, kWhite}, 1));
    const i32 slot = Ready("Video/r.webm");
    clock.Set(0.0);
    ASSERT_TRUE(manager->StartNow(slot));
    Step(*manager, 0.0);
    const u32 colours[] = {kRed, kGreen, kBlue};
    // Holding these pointers keeps the objects but not their GL textures: the name can still go to
    // 0 when a picture is given back, and the loop checks for that.
    std::vector<Pointer<CVideoTextureGLES>> submitted;
    for (u32 k = 0; k < 3; ++k) {
        // Frame k: the media player's submit, then the render step, while
        // the render thread draws frame k - 1's submission.
        submitted.push_back(manager->GetOutput().GetFrame());
        ASSERT_TRUE(submitted.back()) << k;
        EXPECT_TRUE(PixelIs(ReadTexture(submitted.back()->GetGLName(), 8, 8), colours[k])) << "frame " << k;
        // The steps fall at 0.15, 0.25 and 0.35, in the middle of the green, blue and white
        // frames, so rounding cannot pick a neighbour.
        Step(*manager, 0.15 + 0.1 * f64(k));
        if (k == 0) continue;
        // In pass 1 this is the red picture, already followed by green and blue, and it must still
        // read red. In pass 2 it is the green one, and white has just been uploaded. Reusing a
        // texture one frame too early would show the newer colour here.
        const Pointer<CVideoTextureGLES>& drawn = submitted[k - 1];
        ASSERT_NE(drawn->GetGLName(), 0u) << "frame " << k - 1 << "'s picture went back while it is drawn";
        EXPECT_TRUE(PixelIs(ReadTexture(drawn->GetGLName(), 8, 8), colours[k - 1])) << "frame " << k - 1;
    }
    // Three textures serve it: the oldest went back in time for the newest.
    EXPECT_TRUE(PixelIs(Shown(*manager), kWhite));
}
}  // namespace
