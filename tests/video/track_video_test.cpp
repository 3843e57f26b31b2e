// Track video on the song clock, the loader's four stream places with their
// callbacks, and what every query and setter answers with videos disabled.
#include "tests/video/video_fixture.h"
#include "video/media_player.h"
#include "video/track_video.h"
#include "storage/stream/streamed_content.h"
#include "video/video_transition.h"

namespace {
using namespace VideoTest;

// Drives track video, the loader and the manager's slots step by step, with time taken from a
// clock the tests set by hand. A source built on the fixture's manager serves the players, and
// TrackStep moves the clock, then updates and draws a player. The loader test calls Update itself
// and reads a log of callbacks instead. Clips are runs of plain colour, so one pixel tells which
// version is shown and how far it has got. Video settings are global, so a test that turns videos
// off has to turn them on again.
class TrackVideoTest : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // A fatal ASSERT in the base SetUp returns from that function alone, so without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        source = Pointer<CVideoStreamSource>(new CVideoStreamSource(manager));
        // Ten frames of a colour last about a second, and the versions share no colour: at 0.3 s
        // the positive one is green, at 1.25 s the negative one is black.
        MakeVideo("Video/song/positive/crowd.webm", Runs({kGreen, kBlue}, 10));
        MakeVideo("Video/song/negative/crowd.webm", Runs({kRed, kBlack}, 10));
        WriteFile("Video/song/positive/video.xml", "<video media=\"crowd.webm\" loop=\"true\"/>");
        WriteFile("Video/song/negative/video.xml", "<video media=\"crowd.webm\" loop=\"true\"/>");
    }
    void TearDown() override {
        // Released before the base tears down the manager it was built from.
        source.Reset();
        ManagerFixture::TearDown();
    }
    void TrackStep(CTrackVideoPlayer& p, f64 t) {
        // The clock moves first because the player takes its position from it; the zero step
        // passed to Update adds no time.
        clock.Set(t);
        p.Update(0.0f);
        p.Render();
        ResourceRegistry::Instance().Update();
        ResourceRegistry::Instance().UpdateLane(1);
    }
    Pointer<CVideoStreamSource> source;
};

TEST_F(TrackVideoTest, BothVersionsFollowTheSongClockAndCutAtFrames) {
    for (bool streamed : {false, true}) {
        source->SetStreamed(streamed);
        CTrackVideoPlayer p(source, "song");
        EXPECT_FALSE(p.IsOpen());
        ASSERT_TRUE(p.Prepare(1, 0.0, SVideoLayout{}));
        EXPECT_TRUE(p.IsOpen());
        EXPECT_TRUE(p.IsPreparing());
        EXPECT_FALSE(p.IsPreparedOrDone());
        // Capped at 200 updates, so a clip that never prepares fails the assertion below rather
        // than hanging the run.
        for (int i = 0; i < 200 && p.IsPreparing(); ++i) p.Update(0.0f);
        ASSERT_TRUE(p.IsPreparedOrDone()) << streamed;
        EXPECT_TRUE(p.IsStreamOpen());
        EXPECT_EQ(manager->GetAlternative(p.GetSlot(1)), p.GetSlot(0));
        EXPECT_NEAR(p.GetDuration(), 2.0, 0.05);
        EXPECT_NEAR(p.GetBufferedUntil(), p.GetDuration(), 1e-9);
        clock.Set(5.0);  // the song is at 5 s when the video starts
        ASSERT_TRUE(p.Start());
        TrackStep(p, 5.3);
        EXPECT_TRUE(p.IsFirstFrameAvailable());
        EXPECT_NEAR(p.GetPosition(), 0.3, 1e-9);
        EXPECT_NEAR(p.GetRemaining(), p.GetDuration() - 0.3, 1e-9);
        EXPECT_TRUE(PixelIs(Shown(*manager), kGreen));
        // The new state reads back at once, but the picture waits for a frame boundary, here 5.4,
        // so the transition stays pending until a step passes it.
        p.SetTransitionState(0);
        EXPECT_EQ(p.GetTransitionState(), 0);
        EXPECT_TRUE(p.HasPendingTransition());
        TrackStep(p, 6.25);  // the cut came at 5.4; both are at 1.25 now
        EXPECT_FALSE(p.HasPendingTransition());
        EXPECT_EQ(manager->GetCurrentSlot(), p.GetSlot(0));
        EXPECT_NEAR(p.GetPosition(), 1.25, 1e-9);
        // Black shows that the cut kept the song position: 6.25 - 5.0 = 1.25 s lies in the second
        // half. Counting from the cut would give 0.85 s, which is still red.
        EXPECT_TRUE(PixelIs(Shown(*manager), kBlack)) << streamed;
        ASSERT_TRUE(p.Seek(0.5));
        TrackStep(p, 6.25);
        EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
        p.Stop();
        EXPECT_FALSE(p.IsOpen());
        EXPECT_EQ(manager->GetCurrentSlot(), -1);
    }
}

TEST_F(TrackVideoTest, AConfigurationSwitchForcesTheStreamedFlagOff) {
    struct Case {
        bool streamed, force, reads;
    };
    // The flag reads true only when streaming is asked for and not forced local; the third case
    // shows force winning over the request.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false}}) {
        source->SetStreamed(c.streamed);
        source->SetForceLocal(c.force);
        EXPECT_EQ(source->IsStreamed(), c.reads);
    }
}

TEST_F(TrackVideoTest, TheRingsPlayerKeepsItsBlocksAndMarksTheTracksVideoRecords) {
    const int blockA = 1, blockB = 2;
    struct Case {
        const char* name;
        bool startEarly;  // started while still preparing
        i32 video;        // the video record once settled
        i32 stream;       // the stream record once it plays (or failed)
        const char* streamPath;
    };
    // A missing video is not refused by Prepare; it fails in later updates. Started early, "gone"
    // leaves a failed stream record holding the descriptor's path. Otherwise Start returns false,
    // and the stream record stays unset with an empty path.
    const Case cases[] = {
        {"song", false, SVideoAssetRecord::kLoaded, SVideoAssetRecord::kLoaded, "Video/song/positive/crowd.webm"},
        {"song", true, SVideoAssetRecord::kLoaded, SVideoAssetRecord::kLoaded, "Video/song/positive/crowd.webm"},
        {"gone", true, SVideoAssetRecord::kFailed, SVideoAssetRecord::kFailed, "Video/gone/positive/video.xml"},
        {"gone", false, SVideoAssetRecord::kFailed, SVideoAssetRecord::kNotSet, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.startEarly ? " started early" : ""));
        CTrackVideoPlayer p(source, 7u, &blockA, &blockB);
        EXPECT_EQ(p.GetVideoParameter(), 7u);
        EXPECT_EQ(p.GetConfigBlock(0), &blockA);
        EXPECT_EQ(p.GetConfigBlock(1), &blockB);
        EXPECT_EQ(p.GetConfigBlock(2), nullptr);
        p.SetStretched(true);
        EXPECT_TRUE(p.IsStretched());
        EXPECT_TRUE(manager->IsSoundStretched()) << "its sound follows the stretch";
        p.SetStretched(false);
        EXPECT_FALSE(manager->IsSoundStretched());
        SVideoAssetRecord records[CTrackVideoPlayer::kRecords];
        p.SetAssetRecords(records);
        p.SetVideoName(c.name);
        clock.Set(0.0);
        ASSERT_TRUE(p.Prepare(1, 0.0, SVideoLayout{}));
        EXPECT_EQ(records[2].status, SVideoAssetRecord::kNotSet);
        EXPECT_STREQ(records[2].path.c_str(), (std::string("Video/") + c.name + "/positive/video.xml").c_str());
        if (c.startEarly) {
            EXPECT_TRUE(p.Start());
        }
        for (int i = 0; i < 200 && p.IsPreparing(); ++i) p.Update(0.0f);
        p.Update(0.0f);
        EXPECT_EQ(records[2].status, c.video);
        if (!c.startEarly) {
            // By now the outcome is known, so Start reports it; started early, the same call
            // returned true even for the missing video.
            EXPECT_EQ(p.Start(), c.video == SVideoAssetRecord::kLoaded);
        }
        TrackStep(p, 0.2);
        EXPECT_EQ(records[3].status, c.stream);
        EXPECT_STREQ(records[3].path.c_str(), c.streamPath);
        EXPECT_EQ(records[0].status, SVideoAssetRecord::kNotSet) << "music is not the player's";
        EXPECT_EQ(records[1].status, SVideoAssetRecord::kNotSet) << "nor the markup";
        p.Stop();
        // "Loaded" only while it plays; a failure stays for the track to report.
        EXPECT_EQ(records[3].status, c.stream == SVideoAssetRecord::kLoaded ? SVideoAssetRecord::kNotSet : c.stream);
        EXPECT_EQ(records[2].status, c.video);
    }
}

TEST_F(TrackVideoTest, TheLoaderHasFourPlacesAndKindOneReportsItsChunks) {
    MakeVideo("Video/chunks.webm", Runs({kRed}, 10));
    const std::string bytes = ReadFile("Video/chunks.webm");
    CVideoLoader loader;
    loader.SetChunkSize(256);
    struct SLog {
        std::vector<std::string> calls;
        bool allow = true;
        void Finished(CVideoLoaderStream*, bool ok) { calls.push_back(ok ? "finished" : "failed"); }
        void Stored(CVideoLoaderStream*, u32 chunk, u64 offset, u32 n) {
            calls.push_back("stored " + std::to_string(chunk) + "@" + std::to_string(offset) + "+" + std::to_string(n));
        }
        void Released(CVideoLoaderStream*, u32 chunk) { calls.push_back("released " + std::to_string(chunk)); }
        bool Check(CVideoLoaderStream*, u32, u64, u32) { return allow; }
    } log;
    // The callbacks point at log, so the streams opened with them are all closed before log goes
    // out of scope.
    const VideoLoadFinished fin(&log, &SLog::Finished);
    const VideoChunkStored st(&log, &SLog::Stored);
    const VideoChunkReleased rel(&log, &SLog::Released);
    const VideoCacheCheck chk(&log, &SLog::Check);
    EXPECT_EQ(loader.Open("Video/chunks.webm", 3, 0, fin, st, rel, chk), nullptr) << "kinds are 1 and 2";
    EXPECT_EQ(loader.Open("", 1, 0, fin, st, rel, chk), nullptr);
    CVideoLoaderStream* s[5] = {};
    // Kinds alternate 1, 2, 1, 2, which leaves s[0] as the kind 1 stream the next part works on.
    for (int i = 0; i < 4; ++i) ASSERT_NE(s[i] = loader.Open("Video/chunks.webm", 1 + i % 2, 0, fin, st, rel, chk), nullptr);
    EXPECT_EQ(loader.Open("Video/chunks.webm", 1, 0, fin, st, rel, chk), nullptr) << "four places";
    for (int i = 1; i < 4; ++i) loader.Close(s[i]);
    EXPECT_EQ(loader.GetStreamsInUse(), 1u);
    log.calls.clear();
    // Kind 1, chunk by chunk; the cache check holds it back while false.
    log.allow = false;
    loader.Update();
    EXPECT_EQ(s[0]->GetState(), u32(CVideoLoaderStream::kIdle)) << "not started";
    s[0]->Start(7);
    EXPECT_EQ(s[0]->GetStartArgument(), 7u);
    loader.Update();
    EXPECT_TRUE(log.calls.empty());
    log.allow = true;
    // Rounds up so a short last chunk counts: 600 bytes give (600 + 255) / 256 = 3, and exactly
    // 512 give 2.
    const u32 chunks = u32((bytes.size() + 255) / 256);
    ASSERT_GT(chunks, 2u);
    // Runs two updates more than there are chunks; the exact count of chunks + 1 calls afterwards
    // shows that the spare ones report nothing twice.
    for (u32 i = 0; i < chunks + 2; ++i) loader.Update();
    ASSERT_EQ(log.calls.size(), chunks + 1);
    EXPECT_EQ(log.calls[0], "stored 0@0+256");
    EXPECT_EQ(log.calls[1], "stored 1@256+256");
    EXPECT_EQ(log.calls.back(), "finished");
    EXPECT_EQ(s[0]->GetState(), u32(CVideoLoaderStream::kLoaded));
    EXPECT_EQ(std::string(s[0]->GetBytes().begin(), s[0]->GetBytes().end()), bytes);
    log.calls.clear();
    loader.Close(s[0]);
    EXPECT_EQ(log.calls.size(), chunks);
    EXPECT_EQ(log.calls[0], "released 0");
    // Kind 2 reads whole and reports only the end; a missing file fails.
    log.calls.clear();
    // Both opens reuse places freed above. A missing file still gets a stream; the failure is
    // reported from Update once it has been started.
    CVideoLoaderStream* plain = loader.Open("Video/chunks.webm", 2, 0, fin, st, rel, chk);
    CVideoLoaderStream* gone = loader.Open("Video/gone.webm", 2, 0, fin, st, rel, chk);
    plain->Start(0);
    gone->Start(0);
    loader.Update();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"finished", "failed"}));
    EXPECT_EQ(plain->GetBytes().size(), bytes.size());
    loader.Close(plain);
    loader.Close(gone);
    EXPECT_EQ(log.calls.size(), 2u) << "kind 2 reports no releases";
}

TEST_F(TrackVideoTest, StoppingASlotStillReadingClosesItsSourceOnceTheReadEnds) {
    MakeVideo("Video/long.webm", Runs({kRed}, 30));
    // With 256-byte chunks a single update does not finish the clip, so the Stop below arrives in
    // the middle of a read.
    manager->GetLoader().SetChunkSize(256);
    SVideoRequest r;
    r.path = "Video/long.webm";
    r.flags = SVideoRequest::kStreamed;
    const i32 slot = manager->QueueRequest(r);
    ASSERT_TRUE(manager->Prepare(slot));
    manager->Update(0.0f);
    EXPECT_TRUE(manager->GetSource(slot).IsReading());
    EXPECT_EQ(manager->GetSource(slot).GetSlotValue(), u32(slot));
    EXPECT_GT(manager->GetSource(slot).GetChunksHeld(), 0u);
    manager->Stop(slot, 0);
    EXPECT_NE(manager->GetSlotState(slot), CVideoManager::kSlotEmpty) << "closing waits for the read";
    Settle(*manager, 400);
    EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotEmpty);
    EXPECT_FALSE(manager->GetSource(slot).IsOpen());
    EXPECT_EQ(manager->GetSource(slot).GetChunksHeld(), 0u) << "every chunk was released";
    EXPECT_EQ(manager->GetLoader().GetStreamsInUse(), 0u);
}

TEST_F(TrackVideoTest, StreamedChunksWaitForRoomInTheStreamCache) {
    MakeVideo("Video/streamed.webm", Runs({kBlue}, 10));
    struct SPolicy : CStreamCachePolicy {
        bool room = false;
        u32 asked = 0;
        u64 bytes = 0;
        bool MakeRoom(u64 n) override {
            ++asked;
            // Adds up granted bytes only. A refused request is asked again later, so counting it
            // would push the total past the file size checked below.
            if (room) bytes += n;
            return room;
        }
        CCacheStorageDevice* GetStorageDevice() override { return nullptr; }
    } policy;
    Pointer<CStreamCache> cache(new CStreamCache());
    cache->SetPolicy(&policy);
    manager->SetStreamCache(cache.Get());
    manager->GetLoader().SetChunkSize(256);
    // The unstreamed pass runs first, while room is still false, so reaching ready shows that it
    // does not depend on the cache. A refused streamed chunk asks again on later updates, which is
    // why ten updates give at least ten requests.
    for (u32 flags : {0u, u32(SVideoRequest::kStreamed)}) {
        policy.asked = 0;
        SVideoRequest r;
        r.path = "Video/streamed.webm";
        r.flags = flags;
        const i32 slot = manager->QueueRequest(r);
        ASSERT_TRUE(manager->Prepare(slot));
        for (int i = 0; i < 10; ++i) manager->Update(0.0f);
        if (!flags) {
            EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotReady) << "read whole: no cache asked";
            EXPECT_EQ(policy.asked, 0u);
        } else {
            EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotPreparing) << "no room: it waits";
            EXPECT_GE(policy.asked, 10u);
            policy.room = true;
            Settle(*manager, 100);
            EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotReady);
            EXPECT_EQ(policy.bytes, ReadFile("Video/streamed.webm").size());
        }
        manager->Stop(slot, 0);
    }
    // The cache and its policy are locals while the manager belongs to the fixture, so it has to
    // let go of them before they are destroyed.
    manager->SetStreamCache(nullptr);
}

TEST_F(TrackVideoTest, WithVideosDisabledNoDecoderStartsAndQueriesAnswerOff) {
    MakeVideo("Video/menu.webm", Runs({kRed}, 10));
    // Ready and playing before the switch, to see what the switch changes.
    CMediaPlayer player(manager);
    ASSERT_TRUE(player.Open("Video/menu.webm"));
    Settle(*manager);
    ASSERT_TRUE(player.Play());
    Step(*manager, 0.2);
    CTrackVideoPlayer track(source, "song");
    CVideoTransitionManager transitions;
    // With the positive version set, a zero transition state below comes from the switch and not
    // from a negative version.
    transitions.SetPositive(true);
    // The two switches are tried one at a time: the second pass clears the first one before
    // setting its own.
    for (int flag = 0; flag < 2; ++flag) {
        if (flag == 0) VideoSettings::SetDisableVideos(true);
        else {
            VideoSettings::SetDisableVideos(false);
            VideoSettings::SetVideosOff(true);
        }
        SVideoRequest r;
        r.path = "Video/menu.webm";
        struct Case {
            const char* what;
            bool value;
        };
        const i32 slot = player.GetSlot();
        // The calls are made here, in the order written, while the table is filled; the loop just
        // checks the answers. The slot is the one already playing, so a refusal is not due to a
        // bad number.
        const Case cases[] = {
            {"queue", manager->QueueRequest(r) >= 0},
            {"prepare", manager->Prepare(slot)},
            {"start", manager->StartNow(slot)},
            {"cut", manager->ScheduleCut(slot, 0.0, CVideoManager::CutCallback())},
            {"restart", manager->Restart(slot, 0.0)},
            {"playing", manager->IsVideoPlaying(CVideoManager::kCurrent)},
            {"shown", manager->IsVideoShown()},
            {"position valid", player.IsPositionValid()},
            {"selector", player.SelectVideo(-1)},
            {"layers", bool(player.SubmitLayers())},
            {"track prepare", track.Prepare(1, 0.0, SVideoLayout{})},
            {"track start", track.Start()},
            {"transition state", transitions.GetTransitionState() != 0},
        };
        for (const Case& c : cases) EXPECT_FALSE(c.value) << c.what << " (flag " << flag << ")";
        EXPECT_EQ(track.GetDuration(), -1.0);
        EXPECT_EQ(manager->GetCurrentVideoTime(), 0.0);
        const i32 before = track.GetTransitionState();
        // Asks for the opposite of the current state, so that an accepted change would show.
        track.SetTransitionState(before ? 0 : 1);
        EXPECT_EQ(track.GetTransitionState(), before) << "the previous state remains";
        const f64 frame = manager->GetOutput().GetFrameTime();
        Step(*manager, 0.8);
        EXPECT_EQ(manager->GetOutput().GetFrameTime(), frame) << "nothing decodes";
    }
    // DisableVideos was already cleared in the second pass, so videos are on again from here.
    VideoSettings::SetVideosOff(false);
    EXPECT_TRUE(manager->IsVideoPlaying(CVideoManager::kCurrent)) << "the switch stopped nothing";
    Step(*manager, 0.8);
    EXPECT_NEAR(manager->GetOutput().GetFrameTime(), 0.8, 1e-3);
    // Opening releases the slot the player had, and opens nothing new.
    VideoSettings::SetDisableVideos(true);
    EXPECT_FALSE(player.Open("Video/menu.webm"));
    EXPECT_EQ(player.GetSlot(), -1);
    VideoSettings::SetDisableVideos(false);
    VideoSettings::SetVideosOff(false);
    EXPECT_TRUE(player.Open("Video/menu.webm"));
    // The setter that was refused while videos were off takes effect again.
    track.SetTransitionState(0);
    EXPECT_EQ(track.GetTransitionState(), 0);
}
}  // namespace
