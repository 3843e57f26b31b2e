// The demo song's crowd videos through the track: the hand-over at the
// previous song's lead-out, cancelling a load that waits for it, and the
// cuts between the positive and negative versions with the meter.
#include "game/session/game_types.h"
#include "render/fade/screen_fade.h"
#include "game/component/rock_meter_data.h"
#include "game/config/guitar_config.h"
#include "game/track/song_video_session.h"
#include "platform/video/av_library.h"
#include "tests/hperf/in_process.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {

// Passed to the event log by the tests that count transition events or read the posted commands.
// The tests that look for EVENT_TRACK_ASSET_ERROR give the log a list of their own, because that
// name is not in here.
const std::vector<std::string> kEvents = {
    "EVENT_GAME_LOCK_ALL_POOLS", "EVENT_VIDEO_TRANSITION_COMMANDED", "EVENT_VIDEO_TRANSITION_ON_NEGATIVE",
    "EVENT_VIDEO_TRANSITION_ON_POSITIVE", "EVENT_LAST_TEN_SECONDS_POSITIVE_SWITCH", "EVENT_TRACK_LOADED"};

// Base of the video tests. Its two helpers bring a concert song to one of two points: loading but
// held at the lead-out wait, or playing with both versions of its video ready to be cut to.
class SongVideo : public TrackFixture {
protected:
    void SetUp() override {
        TrackFixture::SetUp();
        EnableVideos();
    }
    // Frames until the loader waits for the lead-out (its audio is in).
    void RunUntilWaiting(CTrack* t) {
        // The cast is unchecked, so the track passed in must be one whose loader is the concert
        // loader, as the songs queued by these tests are.
        auto* l = static_cast<CTrackAssetLoaderConcert*>(t->GetLoader());
        // A fixed number of frames, not a wait for a condition: the state looked for is one that
        // lasts, so the track gets ample time to run past it and is then checked to be still
        // loading.
        for (int i = 0; i < 300; ++i) Frame();
        // A failed ASSERT in a helper leaves the helper, not the test that called it. The test
        // goes on and its own checks must hold or fail by themselves.
        ASSERT_TRUE(t->IsLoading());
        ASSERT_FALSE(l->IsLeadOutReached());
        ASSERT_EQ(t->GetLoadState(), kLoadLoading);
    }
    // A concert song with its video, begun in slot 0.
    CTrack* PlayingSong() {
        // Slot -1 leaves the choice of slot to the ring, and the song becomes the current track.
        // Tests that need a certain slot name it instead, as those that queue into slot 2 do.
        CTrackManager* ring = Ring();
        ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
        CTrack* t = ring->GetCurrentTrack();
        // EXPECT and not ASSERT, here and below: ASSERT can be used only in functions that return
        // void, and this one returns the track.
        EXPECT_TRUE(RunUntil(t, kLoadReady));
        EXPECT_EQ(t->GetRecord(kAssetVideo).status, kAssetLoaded);
        ring->BeginSong();
        // Both versions ready before anyone cuts.
        CVideoManager* m = m_pManager.Get();
        CTrackVideo* v = ring->GetSharedVideo();
        // Stops early once both slots are ready and the decoder is idle. After 300 frames it gives
        // up without reporting, so a video that never gets ready shows up in the caller's checks.
        for (int i = 0; i < 300 && !(m->GetSlotState(v->GetNegativeSlot()) == CVideoManager::kSlotReady &&
                                      m->GetSlotState(v->GetPositiveSlot()) == CVideoManager::kSlotReady && m->IsDecoderIdle());
             ++i)
            Frame();
        return t;
    }
};

TEST_F(SongVideo, TheFirstSongPreparesItsVideoAtOnceOnThePositiveVersion) {
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(t->GetRecord(kAssetVideo).status, kAssetLoaded);
    EXPECT_STREQ(t->GetRecord(kAssetVideo).path.c_str(), "Video/warmup/positive/video.xml");
    CTrackVideo* v = ring->GetSharedVideo();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(t->GetVideo(), v);
    // The load leaves the transition pending and BeginSong carries it out. That is why the version
    // and the slots are looked at only after BeginSong.
    EXPECT_TRUE(v->HasPendingTransition());
    ring->BeginSong();
    EXPECT_TRUE(v->IsPositive());
    EXPECT_EQ(v->GetCurrentSlot(), v->GetPositiveSlot());
    EXPECT_EQ(m_pManager->GetCurrentSlot(), v->GetPositiveSlot());
    // The two versions are linked in the manager: asked for the alternative of the positive slot,
    // it answers with the negative one.
    EXPECT_EQ(m_pManager->GetAlternative(v->GetPositiveSlot()), v->GetNegativeSlot());
    // The demo song has both crowd stems: both requests carry them.
    EXPECT_STREQ(m_pManager->GetSlotStem(v->GetPositiveSlot(), 0), "Tracks/Viredarozaz/warmup/Audio/warmup_positive.wem");
    EXPECT_STREQ(m_pManager->GetSlotStem(v->GetNegativeSlot(), 1), "Tracks/Viredarozaz/warmup/Audio/warmup_negative.wem");
}

// The positive stem is still on disk after the removal, yet the count is 0 and both outputs stay
// empty. With the file linked again the same call gives 2, so the files are looked up at each
// call.
TEST_F(SongVideo, OnlyOneCrowdStemPresentAttachesNeither) {
    Remove("tracks/viredarozaz/warmup/audio/warmup_negative.wem");
    CFixedString<260> stems[2];
    EXPECT_EQ(CConcertVideoSource::CrowdStems("warmup", false, stems), 0u);
    EXPECT_TRUE(stems[0].IsEmpty() && stems[1].IsEmpty());
    Link("tracks/viredarozaz/warmup/audio/warmup_negative.wem");
    EXPECT_EQ(CConcertVideoSource::CrowdStems("warmup", false, stems), 2u);
}

TEST_F(SongVideo, ALaterSlotWaitsForTheLeadOutAndCancellingEndsTheWait) {
    // The log has to exist before the track is queued, or events posted while the load starts
    // would be missed and the counts below would mean nothing.
    CEventLog log(kEvents);
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, 2, nullptr, false);
    CTrack* t = ring->GetTrack(2);
    RunUntilWaiting(t);
    EXPECT_EQ(m_pManager->GetCurrentSlot(), -1);  // no video requested yet
    // The lead-out does not come in this test, so an unload that waited for it would not return.
    // Two seconds is a generous bound for a cancelled wait, and the steady clock is not moved by
    // changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    t->Unload();  // holds the thread lock until the cancelled load returns
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(t->IsLoading());
    EXPECT_EQ(t->GetLoadState(), kLoadInvalid);
    EXPECT_EQ(log.Count("EVENT_GAME_LOCK_ALL_POOLS"), 1u);
    EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 0u);
}

TEST_F(SongVideo, TheLeadOutHandsTheOutgoingVersionToTheWaitingSong) {
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, 2, nullptr, false);
    CTrack* t = ring->GetTrack(2);
    RunUntilWaiting(t);
    // The outgoing song ended on its negative version.
    t->GetLoader()->OnLeadOut(t->GetVideo(), 0);
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(t->GetRecord(kAssetVideo).status, kAssetLoaded);
    // The flag is down again once the load is through, so this lead-out cannot let a later load in
    // the same slot pass its wait.
    EXPECT_FALSE(static_cast<CTrackAssetLoaderConcert*>(t->GetLoader())->IsLeadOutReached());
    CTrackVideo* v = t->GetVideo();
    ASSERT_TRUE(v->HasPendingTransition());
    // Called directly because this test has no BeginSong to carry out the pending transition.
    v->StartTransition();
    EXPECT_FALSE(v->IsPositive());
    EXPECT_EQ(v->GetCurrentSlot(), v->GetNegativeSlot());
}

// The decoding libraries are mapped once a process, in tens of milliseconds.
// The manager's update on the game thread opens the decoder: a request must
// find them in already. (Each test runs in a process of its own, so they
// are absent until a video needs them.)
bool DecodingLibrariesIn() {
    for (const char* n : CAvLibrary::DefaultNames().names)
        if (!InProcess(n)) return false;
    return true;
}

bool AnySlotRequested(const CVideoManager& m) {
    // The loading thread makes requests while the test reads, so the slot states are read under
    // the session lock, which is held for the whole scan.
    CScopedLock g(TrackVideo::SessionLock());
    for (i32 s = 0; s < i32(CVideoManager::kSlots); ++s)
        if (m.GetSlotState(s) != CVideoManager::kSlotEmpty) return true;
    return false;
}

TEST_F(SongVideo, AConcertSongAsksForItsVideoOnlyOnceTheDecodingLibrariesAreIn) {
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetCurrentTrack();
    // Looked at before each frame: no update has opened anything since the
    // loading thread's request came in.
    bool requested = false;
    // Ends as soon as a request is seen, with no further frame. The bound of 3000 turns a request
    // that never comes into a failure at the ASSERT below instead of a hang.
    for (int i = 0; i < 3000 && !requested; ++i) {
        requested = AnySlotRequested(*m_pManager);
        if (!requested) Frame();
    }
    ASSERT_TRUE(requested);
    // This has to come before the next Frame. Once an update had opened the decoder the libraries
    // would be in whatever the loading thread had done, and the check would prove nothing.
    EXPECT_TRUE(DecodingLibrariesIn()) << "the game thread's first decoder open would load them";
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(t->GetRecord(kAssetVideo).status, kAssetLoaded);
}

TEST(VideoSwitch, TheWarningLevelFallsFromOneAtTheWarningThresholdToZeroAtTheBadOne) {
    // The values are the good, the bad and the warning threshold, in that order. Between bad and
    // warning the level is linear: a meter of 0.49 gives (0.49 - 0.3) / (0.5 - 0.3) = 0.95 and 0.4
    // gives 0.5. Outside that range it is held at 0 or 1.
    SVideoSwitchThresholds th{0.7f, 0.3f, 0.5f};
    struct {
        f32 m, level;
    } cases[] = {{0.5f, 1.0f}, {0.49f, 0.95f}, {0.4f, 0.5f}, {0.3f, 0.0f}, {0.1f, 0.0f}, {0.9f, 1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(CConcertSwitchHandler::WarningLevel(c.m, th), c.level, 1e-5f) << c.m;
    // With the warning threshold equal to the bad one the range has no width, so the linear
    // formula would divide by zero. A meter under both must still give exactly 0.
    SVideoSwitchThresholds flat{0.7f, 0.5f, 0.5f};
    EXPECT_EQ(CConcertSwitchHandler::WarningLevel(0.4f, flat), 0.0f);
}

TEST_F(SongVideo, TheMeterCutsBetweenTheVersionsAtItsThresholds) {
    CTrack* t = PlayingSong();
    CTrackVideo* v = t->GetVideo();
    ASSERT_TRUE(v->IsPositive());
    CEventLog log(kEvents);
    // The handler is stepped by hand with made-up inputs, so each Update stands for one decision.
    // Frame() is needed only to let the manager carry out a cut that an Update has asked for.
    CConcertSwitchHandler h(v, SVideoSwitchThresholds{0.7f, 0.3f, 0.5f});
    SConcertSwitchInputs in;
    in.songPlaying = true;
    in.lastGem = 100.0f;
    in.songTime = 10.0f;
    // Far enough below the bad threshold of 0.3 to cut at once if the handler were started, so the
    // empty log shows that Start is what enables it.
    in.rockMeter = 0.2f;
    h.Update(0.016f, in);
    EXPECT_TRUE(log.Commands().empty());  // inactive until started
    h.Start();
    // At the bad threshold: a warning of level 0, no cut (strictly below cuts).
    in.rockMeter = 0.3f;
    h.Update(0.016f, in);
    ASSERT_EQ(log.Commands().size(), 1u);
    EXPECT_EQ(log.Commands()[0].first, 11u);
    EXPECT_EQ(log.Commands()[0].second, 0.0f);
    EXPECT_TRUE(v->IsPositive());
    // Not while the song is not playing.
    in.rockMeter = 0.29f;
    in.songPlaying = false;
    h.Update(0.016f, in);
    EXPECT_TRUE(v->IsPositive());
    in.songPlaying = true;
    h.Update(0.016f, in);
    EXPECT_FALSE(v->IsPositive());
    // Index 0 came from the update at 0.3, and everything after it from the two updates at 0.29,
    // as no frame has run since. The cut itself is the pair at 3 and 4.
    const auto cmds = log.Commands();
    ASSERT_GE(cmds.size(), 5u);
    EXPECT_EQ(cmds[3].first, 7u);
    EXPECT_EQ(cmds[3].second, 1.0f);  // to the negative
    EXPECT_EQ(cmds[4].first, 8u);
    EXPECT_GE(cmds[4].second, 0.0f);
    // The handler's version changes inside Update, but the event arrives only when the manager has
    // finished the cut some frames later. The loop waits for it, for 60 frames at most.
    for (int i = 0; i < 60 && !log.Count("EVENT_VIDEO_TRANSITION_ON_NEGATIVE"); ++i) Frame();
    EXPECT_EQ(log.Count("EVENT_VIDEO_TRANSITION_ON_NEGATIVE"), 1u);
    EXPECT_EQ(m_pManager->GetCurrentSlot(), v->GetNegativeSlot());
    // Lets the decoder finish its work after the cut, so that the next one starts from a settled
    // state.
    for (int i = 0; i < 30 && !m_pManager->IsDecoderIdle(); ++i) Frame();
    // While the negative version shows: no warning, and the band keeps it.
    const size_t before = log.Commands().size();
    // Exactly the good threshold. The way back needs a meter strictly above it, just as the way
    // down needs one strictly below the bad threshold, so a meter resting on either value does not
    // flip the picture.
    in.rockMeter = 0.7f;
    h.Update(0.016f, in);
    EXPECT_FALSE(v->IsPositive());
    ASSERT_EQ(log.Commands().size(), before + 1);
    EXPECT_EQ(log.Commands().back().first, 12u);
    // Above the good threshold, nine seconds before the last gem.
    in.rockMeter = 0.71f;
    // The last gem is at 100, so 91 leaves 9 seconds, which is inside the last ten. The extra
    // event is expected together with the completed cut to the positive version.
    in.songTime = 91.0f;
    h.Update(0.016f, in);
    EXPECT_TRUE(v->IsPositive());
    for (int i = 0; i < 60 && !log.Count("EVENT_VIDEO_TRANSITION_ON_POSITIVE"); ++i) Frame();
    EXPECT_EQ(log.Count("EVENT_VIDEO_TRANSITION_ON_POSITIVE"), 1u);
    EXPECT_EQ(log.Count("EVENT_LAST_TEN_SECONDS_POSITIVE_SWITCH"), 1u);
    // Ten seconds before the last gem the completed cut posts no last-ten event.
    for (int i = 0; i < 30 && !m_pManager->IsDecoderIdle(); ++i) Frame();
    // Back to the negative version so that there is something to cut from again. The song time is
    // still 91 here, and the final count of 1 shows that a cut to the negative posts no last-ten
    // event even inside the last ten seconds.
    in.rockMeter = 0.1f;
    h.Update(0.016f, in);
    for (int i = 0; i < 60 && log.Count("EVENT_VIDEO_TRANSITION_ON_NEGATIVE") < 2; ++i) Frame();
    for (int i = 0; i < 30 && !m_pManager->IsDecoderIdle(); ++i) Frame();
    in.rockMeter = 0.9f;
    // Exactly 100 - 90 = 10 seconds are left. The limit is strict, so this cut completes as an
    // ordinary one and the count stays at 1 from before.
    in.songTime = 90.0f;
    h.Update(0.016f, in);
    for (int i = 0; i < 60 && log.Count("EVENT_VIDEO_TRANSITION_ON_POSITIVE") < 2; ++i) Frame();
    EXPECT_EQ(log.Count("EVENT_VIDEO_TRANSITION_ON_POSITIVE"), 2u);
    EXPECT_EQ(log.Count("EVENT_LAST_TEN_SECONDS_POSITIVE_SWITCH"), 1u);
}

TEST_F(SongVideo, TheSetListsRockMeterDataIsTheMeterTheSwitchFollows) {
    CTrack* t = PlayingSong();
    CTrackVideo* v = t->GetVideo();
    ASSERT_TRUE(v->IsPositive());
    CEventLog log(kEvents);
    CConcertSwitchHandler h(v, SVideoSwitchThresholds{0.7f, 0.3f, 0.5f});
    // The meter arrives through a data link: a copy of the published data.
    CGameponentRockMeterData published, input;
    published.m_fValue = 0.2f;
    // The payload travels as an integer. The pointer is turned into an IObject pointer first,
    // because the receiver can only cast back to the type that was put in, and the address of a
    // base may differ from that of the whole object.
    input.Receive(0, kEventArgPayload, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&published)));
    EXPECT_FLOAT_EQ(input.m_fValue, 0.2f);
    h.SetRockMeter(&input);
    h.Start();
    SConcertSwitchInputs in;
    in.songPlaying = true;
    in.lastGem = 100.0f;
    // The two sources are set to disagree: 0.9 would keep the positive version and the data's 0.2
    // is below the bad threshold. The cut to the negative therefore proves which one was read.
    in.rockMeter = 0.9f;  // ignored while the data is set
    h.Update(0.016f, in);
    EXPECT_FALSE(v->IsPositive());
    ASSERT_FALSE(log.Commands().empty());
    EXPECT_EQ(log.Commands()[0].first, 11u);
    for (int i = 0; i < 60 && !log.Count("EVENT_VIDEO_TRANSITION_ON_NEGATIVE"); ++i) Frame();
    EXPECT_EQ(log.Count("EVENT_VIDEO_TRANSITION_ON_NEGATIVE"), 1u);
}

TEST_F(SongVideo, AFailedVideoRecordIsReportedInsteadOfCut) {
    CTrack* t = PlayingSong();
    CEventLog log({"EVENT_TRACK_ASSET_ERROR", "EVENT_VIDEO_TRANSITION_COMMANDED"});
    CConcertSwitchHandler h(t->GetVideo(), SVideoSwitchThresholds{0.7f, 0.3f, 0.5f});
    h.Start();
    SConcertSwitchInputs in;
    in.songPlaying = true;
    // A meter of 0 would cut if the record were good. The real video did load, so it is the failed
    // status in the inputs alone that makes the handler post the error and leave the version as it
    // is.
    in.rockMeter = 0.0f;
    in.videoRecord = kAssetFailed;
    in.videoPath = "Video/warmup/positive/video.xml";
    h.Update(0.016f, in);
    EXPECT_TRUE(t->GetVideo()->IsPositive());
    EXPECT_EQ(log.Count("EVENT_TRACK_ASSET_ERROR"), 1u);
}

// The ring's video session with the game's factory: each frame the ring
// runs the playing song's switch handler, which reads its thresholds from
// the guitar configuration and follows the set list's meter.
class RingVideoSession : public SongVideo {
protected:
    // Static because the session takes a plain function pointer as its query, which has no object
    // to read a member from. SetUp sets it to true again for each test.
    static inline bool s_playing = true;
    static bool Playing(bool& have) {
        have = true;
        return s_playing;
    }
    void SetUp() override {
        SongVideo::SetUp();
        {
            fs::create_directories(File("configs"));
            // The inner block closes the stream, so the text is on disk before Load reads it. The
            // three values match those the hand-driven tests pass to their handler.
            std::ofstream f(File("configs/config_guitar.xml"));
            f << "<config><GoodVideoSwitchThreshold>0.7</GoodVideoSwitchThreshold>"
                 "<BadVideoSwitchThreshold>0.3</BadVideoSwitchThreshold>"
                 "<BadVideoWarningThreshold>0.5</BadVideoWarningThreshold></config>";
        }
        GuitarConfig::Create();
        ASSERT_TRUE(GuitarConfig::Get()->Load(CGuitarConfig::kPath));
        // The factory and the query are in place before the test body first asks for the ring, so
        // the ring gets a session whose handler can be stepped from the first frame.
        SongVideoSession::InstallFactory();
        s_playing = true;
        SongVideoSession::SetSongPlayingQuery(&Playing);
    }
    void TearDown() override {
        // The ring goes first: its session runs the handler that uses the query and the
        // thresholds. Only then are the query, the factory and the configuration taken away, and
        // the base fixture last.
        CTrackManager::Destroy();
        SongVideoSession::SetSongPlayingQuery(nullptr);
        CTrackVideoSession::SetFactory(nullptr);
        GuitarConfig::Destroy();
        SongVideo::TearDown();
    }
    // Frames until the cut the handler scheduled has completed.
    void Settle() {
        // Returns at once when nothing is pending, so a caller must first run the frames in which
        // the handler gets to schedule its cut. The 120 frames are a limit, not a check.
        for (int i = 0; i < 120 && (m_pManager->HasPendingCut() || !m_pManager->IsDecoderIdle()); ++i) Frame();
    }
};

TEST_F(RingVideoSession, TheRingsSwitchHandlerCutsItsVideoWithTheSetListsMeterAcrossTheThresholds) {
    CTrack* t = PlayingSong();
    CTrackManager* ring = CTrackManager::Get();
    ASSERT_NE(ring->GetVideoSession(), nullptr);
    ASSERT_NE(ring->GetVideoSession()->GetHandler(0), nullptr);
    CTrackVideo* v = t->GetVideo();
    ASSERT_EQ(m_pManager->GetCurrentSlot(), v->GetPositiveSlot());
    CGameponentRockMeterData meter;
    // The ring keeps reading through this pointer, so the steps below change only the value in the
    // object and do not set the meter again.
    ring->SetRockMeter(&meter);
    CEventLog log(kEvents);
    // The steps build on each other and their order matters. The meter value 0.5 appears twice
    // with different results, because between the thresholds the version shown is the one the step
    // before left.
    struct {
        f32 meter;
        bool playing;
        bool positive;  // the version the manager shows after the frames
    } steps[] = {
        {0.5f, true, true},    // the band keeps the positive version
        {0.3f, true, true},    // at the bad threshold: no cut
        {0.1f, false, true},   // not while the song is not playing
        {0.29f, true, false},  // below it: the negative version
        {0.5f, true, false},   // the band keeps the negative version
        {0.7f, true, false},   // at the good threshold: no cut
        {0.71f, true, true},   // above it: back to the positive
    };
    for (const auto& s : steps) {
        meter.m_fValue = s.meter;
        s_playing = s.playing;
        // Three frames give the handler time to read the new meter and schedule a cut before
        // Settle looks for one.
        for (int i = 0; i < 3; ++i) Frame();
        Settle();
        EXPECT_EQ(m_pManager->GetCurrentSlot(), s.positive ? v->GetPositiveSlot() : v->GetNegativeSlot()) << s.meter;
        EXPECT_EQ(v->IsPositive(), s.positive) << s.meter;
        EXPECT_EQ(ring->GetVideoSession()->IsPositive(), s.positive) << s.meter;
        // The ring reports the version as a number, 1 for positive and 0 for negative, the same
        // values that OnLeadOut takes.
        EXPECT_EQ(ring->GetTransitionState(), s.positive ? 1 : 0) << s.meter;
    }
    // Seven steps of several frames each give one cut in each direction, so a meter that stays
    // past a threshold does not cut again.
    EXPECT_EQ(log.Count("EVENT_VIDEO_TRANSITION_ON_NEGATIVE"), 1u);
    EXPECT_EQ(log.Count("EVENT_VIDEO_TRANSITION_ON_POSITIVE"), 1u);
    // The handler warned while the positive version showed under 0.5.
    bool warned = false;
    for (const auto& c : log.Commands()) warned |= c.first == CConcertSwitchHandler::kCmdWarning;
    EXPECT_TRUE(warned);
}

TEST_F(RingVideoSession, WithoutTheSetListsMeterTheRingCutsNothing) {
    CTrack* t = PlayingSong();
    CEventLog log(kEvents);
    // The song counts as playing in these frames, so the missing meter is the one thing that holds
    // the handler back. Not even a warning is posted.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(m_pManager->GetCurrentSlot(), t->GetVideo()->GetPositiveSlot());
    EXPECT_TRUE(log.Commands().empty());
}

}  // namespace

namespace {

class SongVideoSetlist : public SongVideo {};

TEST_F(SongVideoSetlist, TheStreamedSetlistKeyIsASettingReadFromItsKeyFile) {
    // The key name is a static setting and outlives this test's objects, so it is written here and
    // again at the end instead of relying on what was there.
    CConcertVideoSource::SetSetlistKeyName("");
    STrackAssetRecord records[kAssetRecords];
    CTrackVideo v(m_pSource);
    // No key registered: the set-list form requests nothing.
    EXPECT_EQ(v.OpenConcert("Warmup Set", true, 0.0, nullptr, records), 0);
    EXPECT_EQ(records[kAssetVideo].status, kAssetFailed);
    EXPECT_EQ(m_pManager->GetSlotState(0), CVideoManager::kSlotEmpty);
    // A malformed file registers nothing; a good one sets the key name.
    {
        std::ofstream f(File("video/setlist_video.keys"));
        // Too few digits for a 16-byte key and no counter line. The registration has to fail as a
        // whole and leave the key name as it was.
        f << "key=00112233\n";
    }
    EXPECT_FALSE(CConcertVideoSource::RegisterSetlistKey(&m_keys));
    EXPECT_TRUE(CConcertVideoSource::GetSetlistKeyName().IsEmpty());
    {
        // Opening the stream again truncates the file, so the good text replaces the malformed
        // one.
        std::ofstream f(File("video/setlist_video.keys"));
        f << "key=00112233445566778899aabbccddeeff\ncounter=f0e0d0c0b0a090807060504030201000\n";
    }
    EXPECT_TRUE(CConcertVideoSource::RegisterSetlistKey(&m_keys));
    EXPECT_STREQ(CConcertVideoSource::GetSetlistKeyName().c_str(), CConcertVideoSource::kSetlistKeyName);
    u8 key[16], counter[16];
    EXPECT_TRUE(m_keys.Find(CConcertVideoSource::kSetlistKeyName, key, counter));
    // The 32 hex digits are stored in the order they are written: the first pair, 00, lands in
    // key[0] and the last pair, ff, in key[15].
    EXPECT_EQ(key[0], 0x00);
    EXPECT_EQ(key[15], 0xff);
    CConcertVideoSource::SetSetlistKeyName("");
}

TEST_F(SongVideo, TheLeadOutEnterEventHandsOverOnlyForAConcertWithANextSong) {
    struct {
        bool concert, next, handed;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "concert " << c.concert << " next " << c.next);
        // Each case starts with a new ring, so no song, pending transition or lead-out flag from
        // the case before can influence it.
        CTrackManager::Destroy();
        CTrackManager* ring = Ring();
        CGameType_ViredArozaz concert;
        concert.SetTypeIndex(0);
        CurrentGameType = c.concert ? &concert : nullptr;
        // A minimal set list whose one variable answer is whether another song follows.
        struct CList final : ITrackSetlist {
            bool next = false;
            i32 GetSongBeginValueA() const override { return 0; }
            i32 GetSongBeginValueB() const override { return 0; }
            bool HasNextSong() const override { return next; }
        } list;
        list.next = c.next;
        ring->SetSetlist(&list);
        ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
        ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
        ring->BeginSong();
        ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 1);
        ASSERT_TRUE(RunUntil(ring->GetTrack(1), kLoadReady));
        ASSERT_EQ(ring->GetTrack(1)->GetVideo(), ring->GetSharedVideo());
        // BeginSong has used up the first song's transition. With none pending here, one that is
        // pending after the event can only come from the hand-over.
        ASSERT_FALSE(ring->GetSharedVideo()->HasPendingTransition());
        // No frame runs between the post and the checks, so the hand-over has to happen inside
        // Post itself.
        EventManager::Instance().Post(CEventName("EVENT_STATE_LEADOUT_ENTER"), EventArgNone);
        auto* next = static_cast<CTrackAssetLoaderConcert*>(ring->GetTrack(1)->GetLoader());
        EXPECT_EQ(next->IsLeadOutReached(), c.handed);
        // The outgoing song showed its positive version.
        EXPECT_EQ(ring->GetSharedVideo()->HasPendingTransition(), c.handed);
        // Both pointers lead to objects local to this pass of the loop, while the ring lives on
        // until the next pass destroys it. They are cleared before those objects go out of scope.
        CurrentGameType = nullptr;
        ring->SetSetlist(nullptr);
    }
}

// The next song of a concert plays on the video the song before opened:
// when that video failed, the next song has no video to wait for and loads
// as the first did, instead of buffering for ever.
TEST_F(SongVideo, TheNextSongOnAFailedSharedVideoStillLoads) {
    Own("video/warmup/positive/video.webm");
    {
        std::ofstream f(File("video/warmup/positive/video.webm"), std::ios::binary | std::ios::trunc);
        f << "not a video at all";
    }
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
    // The track is ready although its video failed: a bad video does not fail the load itself.
    ASSERT_EQ(ring->GetCurrentTrack()->GetRecord(kAssetVideo).status, kAssetFailed);
    ring->BeginSong();
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 1);
    CTrack* next = ring->GetTrack(1);
    ASSERT_EQ(next->GetVideo(), ring->GetSharedVideo());
    // The fault guarded against is an endless wait, so the bound of 600 frames turns it into a
    // failure that prints the load state.
    EXPECT_TRUE(RunUntil(next, kLoadReady, 600)) << "load state " << next->GetLoadState();
    EXPECT_EQ(next->GetRecord(kAssetMusic).status, kAssetLoaded);
}

}  // namespace

namespace {

TEST_F(SongVideo, AChannelVideoFadesInOnceShownAndOutBeforeTheItemsEnd) {
    // The programme item's video where its streamed path leads.
    SScheduledTrack item;
    // The track id and the revision reappear in the path the record gets below, as live/7 and r3,
    // so the files must be laid out under the same numbers.
    item.m_uTrackId = 7;
    item.m_uVideoRevision = 3;
    // The bundle mount keeps its files lower-case.
    const std::string streamed = "streamed_data/tracks/live/7/r3/ios/video/";
    fs::create_directories(File(streamed));
    fs::copy_file(Bundle() + "/video/warmup/positive/video.xml", File(streamed + "video.xml"));
    fs::create_symlink(Bundle() + "/video/warmup/positive/video.webm", File(streamed + "video.webm"));
    STrackAssetRecord records[kAssetRecords];
    CTrackVideo v(m_pSource);
    EXPECT_TRUE(v.IsPending());
    v.OpenChannel(item, 0.0, records);
    EXPECT_FALSE(v.IsPending());
    EXPECT_STREQ(records[kAssetVideo].path.c_str(), "/streamed_data/tracks/live/7/r3/iOS/video/video.xml?keyname=d7");
    CScreenFade fade;
    CChannelFadeHandler h(&v, &fade, records);
    CEventLog log({"EVENT_VIDEO_TRANSITION_COMMANDED"});
    for (int i = 0; i < 200 && records[kAssetVideo].status != kAssetLoaded; ++i) {
        Frame();
        h.Update(1.0f / 60.0f, 1.0f, 10.0, 100.0);
        fade.Update(1.0f / 60.0f);
    }
    ASSERT_EQ(records[kAssetVideo].status, kAssetLoaded);
    EXPECT_TRUE(h.HasVideo());
    const auto cmds = log.Commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0].first, 2u);
    // The value is the frame time handed to Update, passed on unchanged.
    EXPECT_FLOAT_EQ(cmds[0].second, 1.0f / 60.0f);
    for (int i = 0; i < 10; ++i) Frame();
    // The video is loaded and the song time is above zero, but the handler has not been armed, so
    // the fade-in must not start.
    h.Update(1.0f / 60.0f, 1.0f, 10.0, 100.0);
    EXPECT_FALSE(h.IsStarted());  // not armed yet
    h.CoverAndArm();
    // One millisecond is enough to reach full cover, so the cover is put up at once and not faded
    // in.
    fade.Update(0.001f);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 1.0f);
    h.Update(1.0f / 60.0f, 0.0f, 10.0, 100.0);
    EXPECT_FALSE(h.IsStarted());  // the song has not begun
    h.Update(1.0f / 60.0f, 1.0f, 10.0, 100.0);
    EXPECT_TRUE(h.IsStarted());
    // 40 frames of 1/60 s are about 0.67 s, within which the whole fade has to be over.
    for (int i = 0; i < 40; ++i) fade.Update(1.0f / 60.0f);
    EXPECT_NEAR(fade.GetAlpha(), 0.0f, 1e-3f);
    // The last two arguments are the current time and the item's end. At 99.4 there are 0.6
    // seconds left and nothing happens; at 99.5 there are exactly 0.5 left and the fade-out
    // begins.
    h.Update(1.0f / 60.0f, 20.0f, 99.4, 100.0);
    EXPECT_FALSE(h.IsFadingOut());
    h.Update(1.0f / 60.0f, 20.0f, 99.5, 100.0);
    EXPECT_TRUE(h.IsFadingOut());
    for (int i = 0; i < 40; ++i) fade.Update(1.0f / 60.0f);
    EXPECT_NEAR(fade.GetAlpha(), 1.0f, 1e-3f);
    // A loop starts over covered, armed for the next fade-in.
    EventManager::Instance().Post(CEventName("EVENT_SONG_LOOPED"), EventArgNone);
    EXPECT_FALSE(h.IsStarted());
    EXPECT_FALSE(h.IsFadingOut());
    EXPECT_TRUE(h.IsFadeArmed());
}

}  // namespace

namespace {

// A programme item whose video lies where its streamed path leads.
SScheduledTrack ProgrammeItem(const std::string& root, u32 id, u32 lengthMs) {
    SScheduledTrack item;
    item.m_uTrackId = id;
    item.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
    item.m_tStart = CTimeValue::FromMs(100000);
    item.m_tPlayLength = CTimeValue::FromMs(lengthMs);
    item.Complete(nullptr, nullptr);
    // For an item without length the end is put on the start by hand, after Complete has run, so
    // that the item spans no time at all.
    if (lengthMs == 0) item.m_tEnd = item.m_tStart;
    const std::string dir = "streamed_data/tracks/live/" + std::to_string(id) + "/r0/ios/video/";
    // The cases of a test share one root, and both copy_file and create_symlink throw when the
    // target is already there, so the files are laid out only the first time.
    if (!fs::exists(root + "/" + dir + "video.xml")) {
        fs::create_directories(root + "/" + dir);
        fs::copy_file(Bundle() + "/video/warmup/positive/video.xml", root + "/" + dir + "video.xml");
        fs::create_symlink(Bundle() + "/video/warmup/positive/video.webm", root + "/" + dir + "video.webm");
    }
    return item;
}

TEST_F(SongVideo, ThePreStartStepHandsTheNextItemsVideoToTheManagerOnce) {
    struct Case {
        // handed says whether the next video's slot is given to the handler's schedule, cut
        // whether the manager then holds a timed cut. The second case separates the two: without a
        // length the video is handed over but no cut is pending.
        const char* what;
        u32 nextLength;
        bool playable, ready;
        bool handed, cut;
    } cases[] = {
        {"next item with a length: a cut at its time", 60000, true, true, true, true},
        {"next item without length: queued behind", 0, true, true, true, false},
        {"next track not ready", 60000, true, false, false, false},
        {"record not playable", 60000, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SScheduledTrack now = ProgrammeItem(m_dir.Path().string(), 7, 60000);
        const SScheduledTrack next = ProgrammeItem(m_dir.Path().string(), 8, c.nextLength);
        STrackAssetRecord ra[kAssetRecords], rb[kAssetRecords];
        CTrackVideo a(m_pSource), b(m_pSource);
        a.OpenChannel(now, 0.0, ra);
        b.OpenChannel(next, 0.0, rb);
        CScreenFade fade;
        CChannelFadeHandler h(&a, &fade, ra);
        // The step under test needs a current video that is really running, so this waits for both
        // the loaded record and playback, not for the record alone.
        for (int i = 0; i < 300 && !(ra[kAssetVideo].status == kAssetLoaded && m_pManager->IsVideoPlaying(a.GetCurrentSlot())); ++i) {
            Frame();
            h.Update(1.0f / 60.0f, 1.0f, 10.0, 100.0);
        }
        ASSERT_TRUE(m_pManager->IsVideoPlaying(a.GetCurrentSlot()));
        ASSERT_GE(b.GetCurrentSlot(), 0);
        // Holds pointers to the next video and its item, so both must stay alive through the
        // PreStart calls below.
        const CChannelFadeHandler::SNextVideo n{&b, &next, c.ready};
        // Given a playable record, so in the cases whose next track is ready it is the missing
        // ArmPrestart alone that keeps the slot at -1.
        h.PreStart(true, 0.0f, n);
        EXPECT_EQ(h.GetScheduledNextSlot(), -1);  // not armed yet
        h.ArmPrestart();
        h.PreStart(c.playable, 0.0f, n);
        EXPECT_EQ(h.GetScheduledNextSlot(), c.handed ? b.GetCurrentSlot() : -1);
        EXPECT_EQ(m_pManager->HasPendingCut(), c.cut);
        h.PreStart(c.playable, 0.0f, n);  // once only
        EXPECT_EQ(m_pManager->HasPendingCut(), c.cut);
        // Both videos are stopped and a few frames run so that no slot or pending cut is left
        // over. The case after a timed cut expects HasPendingCut to be false.
        a.Stop();
        b.Stop();
        for (int i = 0; i < 5; ++i) Frame();
    }
}

TEST_F(SongVideo, AChannelVideoIsAskedForOnlyOnceTheDecodingLibrariesAreIn) {
    const SScheduledTrack item = ProgrammeItem(m_dir.Path().string(), 7, 60000);
    STrackAssetRecord records[kAssetRecords];
    CTrackVideo v(m_pSource);
    v.OpenChannel(item, 0.0, records);
    // Unlike a concert song, a channel video has its slot as soon as OpenChannel returns. No frame
    // has run yet, so the libraries must have come in during that call.
    ASSERT_GE(v.GetCurrentSlot(), 0);
    EXPECT_TRUE(DecodingLibrariesIn()) << "the game thread's first decoder open would load them";
    for (int i = 0; i < 300 && !m_pManager->IsVideoPlaying(v.GetCurrentSlot()); ++i) Frame();
    EXPECT_TRUE(m_pManager->IsVideoPlaying(v.GetCurrentSlot()));
}

TEST_F(SongVideo, ADamagedVideoFailsTheRunningTrackWithTheVideoDialogText) {
    Own("video/warmup/positive/video.webm");
    {
        std::ofstream f(File("video/warmup/positive/video.webm"), std::ios::binary | std::ios::trunc);
        f << "not a video at all";
    }
    CEventLog log({"EVENT_TRACK_ASSET_ERROR"});
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(t->GetRecord(kAssetVideo).status, kAssetFailed);
    EXPECT_EQ(t->GetRecord(kAssetMusic).status, kAssetLoaded);  // the song itself plays
    ring->BeginSong();
    // The failed video does not stop the load, but once the song has begun the track leaves the
    // ready state for the missing-video one, within ten frames.
    ASSERT_TRUE(RunUntil(t, kLoadMissingVideo, 10));
    EXPECT_TRUE(t->HasLoadFailed());
    EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), "PLT_STR_DIALOGDESCRIPTION_VIDEO_LOAD_FAIL");
    ASSERT_FALSE(log.Kinds().empty());
    // Kinds and Paths are read at their last entries, so the kind and the path checked belong to
    // the latest error reported.
    EXPECT_EQ(log.Kinds().back(), i32(kAssetVideo));
    EXPECT_STREQ(log.Paths().back().c_str(), "Video/warmup/positive/video.xml");
}

// The next song shares the video: a hand-over to a version that failed or
// never opened has nothing to prepare and must not hold that song back.
TEST_F(SongVideo, AHandOverToAFailedOrUnopenedVideoIsPreparedAtOnce) {
    Own("video/warmup/positive/video.webm");
    {
        std::ofstream f(File("video/warmup/positive/video.webm"), std::ios::binary | std::ios::trunc);
        f << "not a video at all";
    }
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ASSERT_EQ(t->GetRecord(kAssetVideo).status, kAssetFailed);
    CTrackVideo* v = ring->GetSharedVideo();
    ASSERT_NE(v, nullptr);
    // The failed video still holds a slot number, so a valid slot alone does not mean that there
    // is a picture to wait for.
    ASSERT_GE(v->GetCurrentSlot(), 0);
    t->GetLoader()->OnLeadOut(v, 1);
    ASSERT_TRUE(v->HasPendingTransition());
    EXPECT_TRUE(v->IsTransitionPrepared());
    CTrackVideo unopened(m_pSource);
    // This video was never opened and has no version to prepare. The pending transition must count
    // as prepared straight away, with no frame run in between.
    unopened.SetTransitionState(0);
    ASSERT_TRUE(unopened.HasPendingTransition());
    EXPECT_TRUE(unopened.IsTransitionPrepared());
}

}  // namespace
