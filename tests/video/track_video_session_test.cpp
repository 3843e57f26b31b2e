// The track ring's video session over the real video manager: sources and
// handlers made by kind through the installed factory, the current track's
// handler run each frame, the transition state read through it, and what the
// session does with videos off or without a factory.
#include "tests/video/video_fixture.h"
#include "video/track_video_session.h"
#include "video/video_transition.h"

#include <cstdio>

namespace {
using namespace VideoTest;

// Records what CTrackVideoSession asks of its factory, sources and handlers, so the tests can
// compare calls with expectations. The fixture installs the factory before a session is built, and
// the session's constructor has it make a source and a handler for each track. Sources queue real
// requests on the session's manager, while handlers just count calls and read the positive flag
// back from the session. They all write to one SCounts owned by the fixture, so it has to outlive
// the sessions and be cleared between cases.
struct SCounts {
    std::vector<std::string> made;
    u32 opens = 0, updates[CTrackVideoSession::kTracks] = {}, starts = 0, prestarts = 0, resets = 0;
    f32 lastStep = 0.0f;
};

// The smallest sources and handlers that do what gameplay's do with the
// manager: the concert source queues both versions and waits for the
// current one; the channel source queues one video under the session lock.
class CTestSource final : public ITrackVideoSource {
public:
    CTestSource(ETrackVideoKind kind, CTrackVideoSession& session, u32 track, SCounts& counts)
        : m_kind(kind), m_session(session), m_track(track), m_counts(counts) {}
    // Returns 1 when the chosen version is ready on return and 0 otherwise, so a 0 covers both a
    // refused request and a video still loading. The slots in out tell these apart.
    i32 Open(const STrackVideoOpen& in, STrackVideoSlots& out) override {
        ++m_counts.opens;
        CVideoManager& m = *m_session.GetManager();
        char path[2][128];
        std::snprintf(path[0], sizeof path[0], "Video/%s/positive/video.xml", in.trackName);
        std::snprintf(path[1], sizeof path[1], "Video/%s/negative/video.xml", in.trackName);
        SVideoRequest r;
        if (m_kind == ETrackVideoKind::kChannel) {
            r.path = path[0];
            // The lock stays held to the end of this branch, so the look at GetCurrentSlot() and
            // the start or queueing that depends on it form one step for whoever else takes the
            // same lock.
            CScopedLock hold(m_session.GetLock());
            // One video serves both versions, so all three slots get the same number, or the same
            // negative value if the request is refused.
            out.positive = out.negative = out.current = m.QueueRequest(r);
            if (out.current < 0) return 0;
            m.Prepare(out.current);
            if (m.GetCurrentSlot() < 0) m.StartNow(out.current);
            else m.QueueBehind(out.current);
            return 0;
        }
        r.path = path[0];
        out.positive = m.QueueRequest(r);
        r.path = path[1];
        out.negative = m.QueueRequest(r);
        if (out.positive < 0 || out.negative < 0) return 0;
        m.LinkPair(out.positive, out.negative);
        const bool positive = m_session.GetFlags(m_track).positive;
        out.current = positive ? out.positive : out.negative;
        m.Prepare(out.positive);
        m.Prepare(out.negative);
        m.StartNow(out.current);
        // The wait is capped at 100 updates, so a video that never gets ready fails the test
        // instead of hanging it. States below kSlotReady count as unfinished, which ties the loop
        // to the order of the enum. The other version is prepared too but not waited for.
        for (int i = 0; i < 100 && m.GetSlotState(out.current) < CVideoManager::kSlotReady; ++i) m.Update(0.0f);
        if (in.records) in.records[CTrackVideoPlayer::kVideoRecord].path.Assign(path[positive ? 0 : 1]);
        return m.GetSlotState(out.current) == CVideoManager::kSlotReady ? 1 : 0;
    }

private:
    ETrackVideoKind m_kind;
    CTrackVideoSession& m_session;
    u32 m_track;
    SCounts& m_counts;
};

class CTestHandler final : public ITrackVideoTransitionHandler {
public:
    CTestHandler(CTrackVideoSession& session, u32 track, SCounts& counts)
        : m_session(session), m_track(track), m_counts(counts) {}
    void Update(f32 dt) override {
        ++m_counts.updates[m_track];
        m_counts.lastStep = dt;
    }
    void Start() override { ++m_counts.starts; }
    // Reads the flag live from the session, so a test that changes GetFlags(2).positive gets the
    // new answer at once from the same handler.
    bool IsPositive() const override { return m_session.GetFlags(m_track).positive; }
    void PreStart() override { ++m_counts.prestarts; }
    void Reset() override { ++m_counts.resets; }

private:
    CTrackVideoSession& m_session;
    u32 m_track;
    SCounts& m_counts;
};

class CTestFactory final : public ITrackVideoSessionFactory {
public:
    explicit CTestFactory(SCounts& counts) : m_counts(counts) {}
    ITrackVideoSource* CreateSource(ETrackVideoKind kind, CTrackVideoSession& s, u32 track) override {
        m_counts.made.push_back(std::string(kind == ETrackVideoKind::kConcert ? "concert" : "channel") + " source " +
                                std::to_string(track));
        return new CTestSource(kind, s, track, m_counts);
    }
    ITrackVideoTransitionHandler* CreateHandler(ETrackVideoKind kind, CTrackVideoSession& s, u32 track) override {
        m_counts.made.push_back(std::string(kind == ETrackVideoKind::kConcert ? "switch" : "fade") + " handler " +
                                std::to_string(track));
        return new CTestHandler(s, track, m_counts);
    }

private:
    SCounts& m_counts;
};

class TrackVideoSessionTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        manager = Pointer<CVideoManager>(new CVideoManager());
        manager->SetClock(&clock);
        MakeVideo("Video/song/positive/crowd.webm", Runs({kGreen}, 10));
        MakeVideo("Video/song/negative/crowd.webm", Runs({kRed}, 10));
        WriteFile("Video/song/positive/video.xml", "<video media=\"crowd.webm\" loop=\"true\"/>");
        WriteFile("Video/song/negative/video.xml", "<video media=\"crowd.webm\" loop=\"true\"/>");
        // The factory is static and is used while a session is being constructed, so this has to
        // come before a test body builds one.
        CTrackVideoSession::SetFactory(&factory);
    }
    void TearDown() override {
        // Cleared first because the static pointer would otherwise outlive the factory member of
        // this fixture.
        CTrackVideoSession::SetFactory(nullptr);
        manager.Reset();
        Fixture::TearDown();
    }
    SCounts counts;
    CTestFactory factory{counts};
    Pointer<CVideoManager> manager;
};

TEST_F(TrackVideoSessionTest, EachTrackGetsTheSourceAndHandlerOfItsKind) {
    struct Case {
        ETrackVideoKind kind;
        const char* source;
        const char* handler;
        i32 opened;
        bool twoVersions;
    };
    const Case cases[] = {
        {ETrackVideoKind::kConcert, "concert source ", "switch handler ", 1, true},
        {ETrackVideoKind::kChannel, "channel source ", "fade handler ", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Assigned in place, since the factory holds a reference to this very object. It also
        // empties the list left by the previous kind.
        counts = SCounts();
        {
            CTrackVideoSession session(manager, c.kind);
            std::vector<std::string> expected;
            for (u32 i = 0; i < CTrackVideoSession::kTracks; ++i) {
                // The list fixes the order too: source then handler for one track before the next,
                // so the concert run begins "concert source 0", "switch handler 0", "concert
                // source 1".
                expected.push_back(c.source + std::to_string(i));
                expected.push_back(c.handler + std::to_string(i));
            }
            EXPECT_EQ(counts.made, expected);
            SVideoAssetRecord records[CTrackVideoPlayer::kRecords];
            STrackVideoOpen in;
            in.trackName = "song";
            in.records = records;
            // The concert source waits until its video is ready and returns 1; the channel source
            // returns 0 right after queueing, though its slots are valid.
            EXPECT_EQ(session.Open(1, in), c.opened);
            const STrackVideoSlots& slots = session.GetSlots(1);
            ASSERT_GE(slots.current, 0);
            EXPECT_EQ(slots.current, slots.positive) << "the positive version first";
            EXPECT_EQ(slots.positive != slots.negative, c.twoVersions);
            Settle(*manager);  // a channel video starts once it is ready
            EXPECT_EQ(manager->GetCurrentSlot(), slots.current);
            if (c.twoVersions) {
                EXPECT_EQ(manager->GetAlternative(slots.positive), slots.negative);
                EXPECT_STREQ(records[2].path.c_str(), "Video/song/positive/video.xml");
            }
            EXPECT_EQ(session.Open(CTrackVideoSession::kTracks, in), 0) << "no fifth track";
            // In the channel case both numbers name one slot, so it is stopped twice. The concert
            // slots have to go before the channel case, whose source calls StartNow only when no
            // slot is current.
            manager->Stop(slots.positive, 0);
            manager->Stop(slots.negative, 0);
        }
        Settle(*manager);
    }
}

TEST_F(TrackVideoSessionTest, TheCurrentTracksHandlerRunsAndGivesTheTransitionState) {
    CTrackVideoSession session(manager, ETrackVideoKind::kConcert);
    CVideoTransitionManager transitions;
    transitions.SetSession(&session);
    session.SetCurrentTrack(2);
    session.Update(0.25f);
    session.Update(0.5f);
    session.Start(2);
    session.PreStart(2);
    session.Reset(2);
    EXPECT_EQ(counts.updates[2], 2u);
    EXPECT_EQ(counts.updates[0] + counts.updates[1] + counts.updates[3], 0u);
    EXPECT_FLOAT_EQ(counts.lastStep, 0.5f);
    EXPECT_EQ(counts.starts, 1u);
    EXPECT_EQ(counts.prestarts, 1u);
    EXPECT_EQ(counts.resets, 1u);
    session.SetCurrentTrack(9);
    EXPECT_EQ(session.GetCurrentTrack(), 2u) << "a track outside the ring is not taken";

    struct Case {
        bool positive, disabled, enabled;
        i32 state;
    };
    // The first row is the one that gives 1. Each later row changes a single input of it, which
    // shows that positive, not disabled and enabled are all needed.
    const Case cases[] = {
        {true, false, true, 1}, {false, false, true, 0}, {true, true, true, 0}, {true, false, false, 0}};
    for (const Case& c : cases) {
        session.GetFlags(2).positive = c.positive;
        VideoSettings::SetDisableVideos(c.disabled);
        transitions.SetEnabled(c.enabled);
        EXPECT_EQ(transitions.GetTransitionState(), c.state) << c.positive << c.disabled << c.enabled;
    }
    // Videos off: the sources are not asked and the handlers do not run.
    VideoSettings::SetDisableVideos(true);
    STrackVideoOpen in;
    in.trackName = "song";
    EXPECT_EQ(session.Open(0, in), 0);
    EXPECT_EQ(counts.opens, 0u);
    session.Update(0.1f);
    session.PreStart(2);
    // Both counts are unchanged from the first part of the test, so neither call reached the
    // handler.
    EXPECT_EQ(counts.updates[2], 2u);
    EXPECT_EQ(counts.prestarts, 1u);
}

TEST_F(TrackVideoSessionTest, WithoutAFactoryTheSessionOpensNothingAndSaysSo) {
    CTrackVideoSession::SetFactory(nullptr);
    CTrackVideoSession session(manager, ETrackVideoKind::kConcert);
    EXPECT_EQ(session.GetSource(0), nullptr);
    EXPECT_EQ(session.GetHandler(0), nullptr);
    // Capturing starts after the session exists, so the message must come from Open and not from
    // the constructor.
    CLogCapture log;
    STrackVideoOpen in;
    in.trackName = "song";
    EXPECT_EQ(session.Open(0, in), 0);
    EXPECT_TRUE(log.Contains("\"song\" opens without video"));
    session.Update(0.1f);
    EXPECT_FALSE(session.IsPositive());
    EXPECT_EQ(manager->GetCurrentSlot(), -1);
}
}  // namespace
