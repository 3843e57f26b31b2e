// Media players over a real manager: open, play, pause, seek, stop, close,
// hold and release with the flags they set, the positive/negative selector,
// and the picture for a disconnected source.
#include "render/asset/texture_file.h"
#include "tests/video/video_fixture.h"
#include <iterator>
#include "video/media_player.h"

namespace {
using namespace VideoTest;

// Runs players against the fixture's manager, with a clock the tests set by hand, so positions and
// colours can be worked out exactly. A test opens a video, lets Settle finish its loading, plays
// it, then steps the clock and reads the player, the manager's slots or the picture shown. Players
// on one manager share its single output, which is why one player's stop or hold bears on another.
// The common video is red, green and blue for half a second each, 1.5 s in all.
class MediaPlayerTest : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        MakeVideo("Video/menu.webm", Runs({kRed, kGreen, kBlue}));
    }
};

// Takes one player through its normal course, then a second one that has to wait for the output to
// be free.
TEST_F(MediaPlayerTest, OpenPlaySeekStopAndTheFramesItShows) {
    CMediaPlayer player(manager);
    // One reference is the fixture's and the other the player's.
    EXPECT_EQ(manager->GetRefCount(), 2) << "the player holds a counted reference";
    EXPECT_FALSE(player.Play()) << "nothing open";
    ASSERT_TRUE(player.Open("Video/menu.webm"));
    const i32 slot = player.GetSlot();
    EXPECT_GE(slot, 0);
    Settle(*manager);
    // Starting at 10 rather than 0 shows that position is counted from the start of play: at clock
    // 10.7 it is 10.7 - 10 = 0.7, in the green half second.
    clock.Set(10.0);
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.IsPositionValid());
    Step(*manager, 10.7);
    EXPECT_NEAR(player.GetPosition(), 0.7, 1e-9);
    EXPECT_TRUE(PixelIs(Shown(*manager), kGreen));
    ASSERT_TRUE(player.SubmitLayers());
    // A seek moves the video and not the clock. With the clock still at 10.7 the position becomes
    // 1.2, which is blue.
    ASSERT_TRUE(player.Seek(1.2));
    Step(*manager, 10.7);
    EXPECT_NEAR(player.GetPosition(), 1.2, 1e-9);
    EXPECT_TRUE(PixelIs(Shown(*manager), kBlue));
    ASSERT_TRUE(player.Seek(0.0));
    // Sought to 0 at clock 10.7, the video is 0.05 s in at 10.75, so it shows red again.
    Step(*manager, 10.75);
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed)) << "seeking back shows the earlier frame";
    // A second play while one is current is refused.
    CMediaPlayer other(manager);
    // Opening a second video while the first plays is allowed, since it gets a slot of its own; it
    // is Play that is refused.
    ASSERT_TRUE(other.Open("Video/menu.webm"));
    Settle(*manager);
    EXPECT_FALSE(other.Play());
    // Stopping empties the slot and gives up the output, so the play refused above succeeds
    // without opening again.
    player.Stop(0);
    EXPECT_EQ(player.GetSlot(), -1);
    EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotEmpty);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(other.Play()) << "the manager is free again";
}

TEST_F(MediaPlayerTest, AVideoThatRunsOutEndsTheStreamAndTheOutput) {
    CMediaPlayer player(manager);
    ASSERT_TRUE(player.Open("Video/menu.webm"));
    Settle(*manager);
    clock.Set(0.0);
    ASSERT_TRUE(player.Play());
    Step(*manager, 1.0);
    EXPECT_TRUE(player.IsRunning());
    EXPECT_TRUE(player.IsOutputRunning());
    // Past the 1.5 s end. The video at 1.0 was still running, so it is the end, not the stepping,
    // that stops both.
    Step(*manager, 1.6);
    EXPECT_FALSE(player.IsRunning());
    EXPECT_FALSE(player.IsOutputRunning());
    // Looping, it goes on.
    CMediaPlayer looping(manager);
    looping.SetLoop(true);
    player.Stop();
    ASSERT_TRUE(looping.Open("Video/menu.webm"));
    Settle(*manager);
    ASSERT_TRUE(looping.Play());
    // The looping video starts with the clock at 1.6, so this is 8.4 s in, more than five rounds
    // of 1.5 s.
    Step(*manager, 10.0);
    EXPECT_TRUE(looping.IsRunning());
    EXPECT_TRUE(looping.IsOutputRunning());
}

// Pause is refused with nothing open and before play, resume is refused while playing; both answer
// false and leave the state alone.
TEST_F(MediaPlayerTest, PauseAndResumeOnlyFromTheirStates) {
    CMediaPlayer player(manager);
    EXPECT_FALSE(player.Pause());
    ASSERT_TRUE(player.Open("Video/menu.webm"));
    Settle(*manager);
    EXPECT_FALSE(player.Pause()) << "prepared, not playing";
    clock.Set(0.0);
    ASSERT_TRUE(player.Play());
    EXPECT_FALSE(player.Resume()) << "playing, not paused";
    Step(*manager, 0.4);
    ASSERT_TRUE(player.Pause());
    // Paused at 0.4, the position must not follow the clock to 3.0.
    Step(*manager, 3.0);
    EXPECT_NEAR(player.GetPosition(), 0.4, 1e-9);
    // A paused video still counts as running, unlike one that has reached its end.
    EXPECT_TRUE(player.IsRunning());
    ASSERT_TRUE(player.Resume());
    // The 2.6 s spent paused are left out: 0.4 before the pause and 3.2 - 3.0 = 0.2 after it make
    // 0.6.
    Step(*manager, 3.2);
    EXPECT_NEAR(player.GetPosition(), 0.6, 1e-9);
}

// Hold and Release act on the shared manager and output as well as the player, so all four flags
// are checked together at every stage.
TEST_F(MediaPlayerTest, HoldAndReleaseSetTheFlagsTheyName) {
    CMediaPlayer player(manager);
    CVideoOutput& out = manager->GetOutput();
    struct Expect {
        bool held, running, enabled, outputHeld;
    };
    // Takes the expected flags in the order held, running, enabled, outputHeld; the text tells
    // which stage failed.
    auto check = [&](const Expect& e, const char* when) {
        EXPECT_EQ(player.IsHeld(), e.held) << when;
        EXPECT_EQ(manager->IsRunning(), e.running) << when;
        EXPECT_EQ(out.IsEnabled(), e.enabled) << when;
        EXPECT_EQ(out.IsHeld(), e.outputHeld) << when;
    };
    check({false, true, true, false}, "made");
    player.Hold(1, 0);
    check({true, false, false, true}, "held");
    // One release undoes the hold completely, back to the flags the player was made with.
    player.Release();
    check({false, true, true, false}, "released");
    // Held, the output shows nothing new and the selector is refused.
    ASSERT_TRUE(player.Open("Video/menu.webm"));
    Settle(*manager);
    clock.Set(0.0);
    ASSERT_TRUE(player.Play());
    Step(*manager, 0.1);
    player.Hold();
    EXPECT_FALSE(player.SubmitLayers());
    // Compared for exact equality below: while held, no later frame may replace this one, though
    // the clock moves on to 1.2.
    const f64 before = out.GetFrameTime();
    Step(*manager, 1.2);
    EXPECT_EQ(out.GetFrameTime(), before);
    EXPECT_FALSE(player.SelectVideo(-1));
    player.Release();
    Step(*manager, 1.2);
    // Hold does not stop the video's time as a pause does. Released at clock 1.2, the output goes
    // straight to the frame at 1.2 instead of carrying on from 0.1.
    EXPECT_NEAR(out.GetFrameTime(), 1.2, 1e-3);
}

TEST_F(MediaPlayerTest, CloseReleasesOnlyTheCurrentSlot) {
    CMediaPlayer a(manager), b(manager);
    ASSERT_TRUE(a.Open("Video/menu.webm"));
    ASSERT_TRUE(b.Open("Video/menu.webm"));
    Settle(*manager);
    // Only a is played, so its slot is the current one while b is merely ready.
    ASSERT_TRUE(a.Play());
    const i32 slotB = b.GetSlot();
    // Close on a slot that isn't current does nothing, so b keeps its number and its loaded video.
    // Stop is the call that frees a slot whether it plays or not.
    b.Close();
    EXPECT_EQ(b.GetSlot(), slotB) << "not current: kept";
    EXPECT_EQ(manager->GetSlotState(slotB), CVideoManager::kSlotReady);
    a.Close();
    EXPECT_EQ(a.GetSlot(), -1);
    EXPECT_EQ(manager->GetCurrentSlot(), -1);
}

// A player asked to play while its video still loads, then stopped before
// the video is ready: the start it asked for goes with it, and the output
// is free for the next video again instead of starting for good.
TEST_F(MediaPlayerTest, AStartStoppedBeforeTheVideoIsReadyLeavesTheOutputFree) {
    // Small chunks spread the streamed read over many pieces, so the stop below falls in the
    // middle of loading.
    manager->GetLoader().SetChunkSize(256);
    // Both ways of loading are tried, because the stop meets a different stage of work in each.
    for (const u32 flags : {0u, u32(SVideoRequest::kStreamed)}) {
        SCOPED_TRACE(flags ? "read in chunks" : "read whole");
        CMediaPlayer first(manager);
        ASSERT_TRUE(first.Open("Video/menu.webm", nullptr, flags));
        const i32 slot = first.GetSlot();
        // No Settle before this: Play is accepted on a video still loading, and the output waits
        // in kStarting for it.
        ASSERT_TRUE(first.Play()) << "it starts once ready";
        ASSERT_EQ(manager->GetOutput().GetState(), CVideoOutput::kStarting);
        first.Stop();
        // Lets the loading that was under way come to its end, which is when a forgotten start
        // would take hold. The slot is checked only afterwards.
        Settle(*manager);
        ASSERT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotEmpty);
        EXPECT_EQ(manager->GetOutput().GetState(), CVideoOutput::kIdle) << "nothing is starting any more";
        EXPECT_EQ(manager->GetCurrentSlot(), -1) << "the stopped video never became current";

        CMediaPlayer next(manager);
        ASSERT_TRUE(next.Open("Video/menu.webm"));
        Settle(*manager);
        EXPECT_TRUE(next.Play()) << "the next video plays";
        EXPECT_EQ(manager->GetCurrentSlot(), next.GetSlot());
        // Frees the output for the second round of the loop, which uses the same manager.
        next.Stop();
    }
}

// The positive version is opened by the player and the negative queued on the manager, then the
// two are linked; the selector takes 1 for the positive and -1 for the negative.
TEST_F(MediaPlayerTest, TheSelectorCutsBetweenTheLinkedVersions) {
    MakeVideo("Video/s/positive/video.webm", Runs({kGreen}, 20));
    MakeVideo("Video/s/negative/video.webm", Runs({kRed}, 20));
    CMediaPlayer player(manager);
    player.SetLoop(true);
    ASSERT_TRUE(player.Open("Video/s/positive/video.webm"));
    SVideoRequest r;
    r.path = "Video/s/negative/video.webm";
    r.flags = SVideoRequest::kLoop;
    const i32 neg = manager->QueueRequest(r);
    // Queued without a player, this version has to be prepared by the test itself.
    ASSERT_TRUE(manager->Prepare(neg));
    // The pair is linked while both are still loading; Settle then brings both to readiness before
    // play.
    ASSERT_TRUE(manager->LinkPair(player.GetSlot(), neg));
    Settle(*manager);
    clock.Set(0.0);
    ASSERT_TRUE(player.Play());
    // Neither 0 nor 2 names a version, so both are refused.
    EXPECT_FALSE(player.SelectVideo(0));
    EXPECT_FALSE(player.SelectVideo(2));
    EXPECT_TRUE(player.SelectVideo(1)) << "already showing the positive";
    // Choosing the version already shown succeeds without scheduling a cut.
    EXPECT_FALSE(manager->HasPendingCut());
    Step(*manager, 0.33);
    // The selector changes at once, but the cut is made by a later step: asked for at 0.33, it is
    // done by 0.4.
    ASSERT_TRUE(player.SelectVideo(-1));
    EXPECT_EQ(player.GetSelector(), -1);
    Step(*manager, 0.4);
    EXPECT_EQ(manager->GetCurrentSlot(), neg);
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
}

TEST_F(MediaPlayerTest, TheDisconnectedPictureLoadsIntoItsHolder) {
    WriteFile(CMediaPlayer::kDisconnectedPicture, "picture bytes");
    CMediaPlayer player(manager);
    // The holder exists before anything is loaded, so it can be handed out early and asked whether
    // its picture has come.
    Pointer<CPictureHolder> holder = player.GetDisconnectedPicture();
    ASSERT_TRUE(holder);
    EXPECT_FALSE(holder->IsLoaded());
    ASSERT_TRUE(player.LoadDisconnectedPicture());
    EXPECT_TRUE(holder->IsLoaded());
    // Loading keeps the bytes as they are and does not ask whether they form a picture; that is
    // found out when the texture is made.
    EXPECT_EQ(std::string(holder->GetBytes().begin(), holder->GetBytes().end()), "picture bytes");
    CLogCapture log;
    // The failure is logged with its path and leaves the holder untouched, so the earlier bytes
    // remain.
    EXPECT_FALSE(player.LoadDisconnectedPicture("Art/none.img"));
    EXPECT_TRUE(log.Contains("Art/none.img"));
    EXPECT_TRUE(holder->IsLoaded()) << "a failed load keeps the picture it had";
}

TEST_F(MediaPlayerTest, ADisconnectedSourceShowsThePictureInsteadOfTheVideo) {
    // The picture the data build makes, read back from its texture on Mesa.
    std::ifstream f(ENGINE_BINARY_DIR "/bundle/art/hud/textures/global/disconnected.img", std::ios::binary);
    const std::string img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(img.empty());
    TextureFile::SInfo info;
    std::string error;
    // The test reads the header too, to learn the size and where the pixels start, and so has
    // values to compare the texture with.
    ASSERT_TRUE(TextureFile::Read(reinterpret_cast<const u8*>(img.data()), img.size(), info, &error)) << error;
    WriteFile(CMediaPlayer::kDisconnectedPicture, img);
    MakeVideo("Video/menu.webm", Runs({kGreen}, 10));
    CMediaPlayer player(manager);
    // Making the texture needs loaded bytes; without them it answers null.
    EXPECT_FALSE(player.MakeDisconnectedTexture()) << "nothing loaded yet";
    ASSERT_TRUE(player.LoadDisconnectedPicture());
    ASSERT_TRUE(player.Open("Video/menu.webm"));
    Settle(*manager);
    ASSERT_TRUE(player.Play());
    Step(*manager, 0.1);
    ASSERT_TRUE(player.SubmitLayers());

    player.SetDisconnected(true);
    // The video goes on playing underneath; only its layers are withheld, so clearing the flag
    // below brings it back without another Play.
    EXPECT_FALSE(player.SubmitLayers()) << "no video while disconnected";
    Pointer<CTexture> t = player.MakeDisconnectedTexture();
    ASSERT_TRUE(t);
    EXPECT_EQ(player.GetDisconnectedTexture().Get(), t.Get());
    EXPECT_EQ(player.MakeDisconnectedTexture().Get(), t.Get()) << "made once";
    EXPECT_EQ(t->GetWidth(), info.uWidth);
    EXPECT_EQ(t->GetHeight(), info.uHeight);
    for (u32 y : {0u, info.uHeight / 2}) {
        // Finds pixel 3 of row y at four bytes a pixel, after the header. With a width of 8, row 2
        // would start at pixel 16, so pixel 19 lies 76 bytes into the data.
        const u8* want = reinterpret_cast<const u8*>(img.data()) + info.uDataOffset + (size_t(y) * info.uWidth + 3) * 4;
        const std::vector<u8> got = ReadTexture(t->GetGLName(), 3, y);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(got[c], want[c]) << y << " " << c;
    }
    player.SetDisconnected(false);
    EXPECT_TRUE(player.SubmitLayers()) << "the video again";

    // A picture that is no texture file is said once and never shown.
    WriteFile("Art/bad.img", "not a texture");
    // Succeeds although the bytes are no texture, since loading doesn't look inside them.
    ASSERT_TRUE(player.LoadDisconnectedPicture("Art/bad.img"));
    EXPECT_FALSE(player.GetDisconnectedTexture()) << "a new picture drops the old texture";
    CLogCapture log;
    // Asked twice on purpose: both calls answer null, but the log line must appear once, or a
    // caller asking every frame would fill the log.
    EXPECT_FALSE(player.MakeDisconnectedTexture());
    EXPECT_FALSE(player.MakeDisconnectedTexture());
    u32 said = 0;
    for (const std::string& line : log.Lines()) said += line.find("\"Art/bad.img\" not shown") != std::string::npos;
    EXPECT_EQ(said, 1u);
    player.Stop();
    ResourceRegistry::Instance().Update();
    ResourceRegistry::Instance().UpdateLane(1);
}

// Get makes the player on its first call and answers the same one afterwards, until Destroy.
TEST_F(MediaPlayerTest, TheGamesPlayerIsMadeOnFirstUseOverTheSharedManager) {
    CMediaPlayer* p = CMediaPlayer::Get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(CMediaPlayer::Get(), p);
    EXPECT_EQ(p->GetManager(), CVideoManager::GetShared().Get());
    // The player goes first because it holds a counted reference to the shared manager.
    CMediaPlayer::Destroy();
    CVideoManager::DestroyShared();
}
}  // namespace
