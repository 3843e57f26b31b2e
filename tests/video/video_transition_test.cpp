// Set-list transitions: timelines read from files, selected, suspended,
// the negative pulse override, the post-effect level by state, the blur
// event, the started events, and the overlay drawn on Mesa.
#include "core/event/event_manager.h"
#include "tests/support/decimal_comma_locale.h"
#include "tests/video/video_fixture.h"
#include "video/video_transition.h"

#include <cmath>

namespace {
using namespace VideoTest;

// The three timelines differ in length or slope so that a test can tell which one was loaded:
// white rises from 0 to 1 in one second, black falls from 1 to 0 in two, and the pulse climbs from
// 0.2 to 0.6, which puts it at 0.4 after half a second.
const char* kWhite = "<timeline length=\"1.0\"><key time=\"0\" value=\"0\"/><key time=\"1\" value=\"1\"/></timeline>";
const char* kBlack = "<timeline length=\"2.0\"><key time=\"0\" value=\"1\"/><key time=\"2\" value=\"0\"/></timeline>";
const char* kPulse = "<timeline length=\"1.0\"><key time=\"0\" value=\"0.2\"/><key time=\"1\" value=\"0.6\"/></timeline>";

// Both handlers write into one list, so comparing the whole vector checks the order of the events
// as well as how many arrived.
struct SEvents {
    std::vector<std::string> names;
    void Positive(u32, u32, u32, uptr) { names.push_back("positive"); }
    void Negative(u32, u32, u32, uptr) { names.push_back("negative"); }
};

class TransitionTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // The event manager is shared by the whole process, so only the first test to get here
        // initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // A test that loads "demo" finds all three files; one that needs a missing file writes its
        // own folder.
        WriteFile("Setlists/demo/SetListWhiteOut.xml", kWhite);
        WriteFile("Setlists/demo/SetListBlackOut.xml", kBlack);
        WriteFile("Setlists/demo/SetListNegativePulse.xml", kPulse);
    }
};

TEST(TransitionTimeline, ReadsItsFormatAndRefusesBadFiles) {
    CTransitionTimeline t;
    std::string error;
    ASSERT_TRUE(t.Read(kBlack, std::strlen(kBlack), error)) << error;
    EXPECT_FLOAT_EQ(t.GetLength(), 2.0f);
    struct Point {
        f32 t, value;
    };
    // Before the first key and after the last the end values hold; between keys the value is
    // linear. At 0.5 s of black's 2 s that is 1 - 0.5/2 = 0.75.
    for (const Point& p : {Point{-1, 1}, Point{0, 1}, Point{0.5f, 0.75f}, Point{2, 0}, Point{9, 0}})
        EXPECT_NEAR(t.ValueAt(p.t), p.value, 1e-6) << p.t;
    // Advance adds to the timeline's own time: one second of two gives 0.5, and five more run past
    // the length, which ends it.
    t.Advance(1.0f);
    EXPECT_NEAR(t.GetValue(), 0.5f, 1e-6);
    t.Advance(5.0f);
    EXPECT_TRUE(t.IsDone());
    // Each text breaks one rule. In order: nothing at all, an unclosed root, the wrong root, no
    // length, a zero length, no keys, a key after the end, a value above 1, keys going back in
    // time, a time that is no number, and a length that is not a number.
    const char* bad[] = {
        "",
        "<timeline length=\"1\"><key time=\"0\" value=\"0\"/>",
        "<video length=\"1\"><key time=\"0\" value=\"0\"/></video>",
        "<timeline><key time=\"0\" value=\"0\"/></timeline>",
        "<timeline length=\"0\"><key time=\"0\" value=\"0\"/></timeline>",
        "<timeline length=\"1\"></timeline>",
        "<timeline length=\"1\"><key time=\"2\" value=\"0\"/></timeline>",
        "<timeline length=\"1\"><key time=\"0\" value=\"1.5\"/></timeline>",
        "<timeline length=\"1\"><key time=\"0.5\" value=\"0\"/><key time=\"0.2\" value=\"0\"/></timeline>",
        "<timeline length=\"1\"><key time=\"x\" value=\"0\"/></timeline>",
        "<timeline length=\"nan\"><key time=\"0\" value=\"0\"/></timeline>",
    };
    for (const char* b : bad) {
        CTransitionTimeline u;
        // A good timeline is read first, so the refusal below meets an object that already holds
        // something to lose.
        ASSERT_TRUE(u.Read(kWhite, std::strlen(kWhite), error));
        EXPECT_FALSE(u.Read(b, std::strlen(b), error)) << b;
        EXPECT_FALSE(error.empty()) << b;
        EXPECT_FLOAT_EQ(u.GetLength(), 1.0f) << "a refused file leaves the timeline as it was";
    }
    std::string many = "<timeline length=\"100\">";
    // The 65 keys are otherwise valid: times 0 to 64 rise and fit in the length of 100, and the
    // values are 0. Only their number is left as a reason to refuse them.
    for (int i = 0; i < 65; ++i) many += "<key time=\"" + std::to_string(i) + "\" value=\"0\"/>";
    many += "</timeline>";
    EXPECT_FALSE(t.Read(many.data(), many.size(), error));
}

// Timelines write a full stop whatever the user's locale says.
TEST(TransitionTimeline, ReadsAFullStopUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    CTransitionTimeline t;
    std::string error;
    ASSERT_TRUE(t.Read(kPulse, std::strlen(kPulse), error)) << error;
    EXPECT_FLOAT_EQ(t.GetLength(), 1.0f);
    // These values show what the length cannot: a parser that follows a decimal comma locale still
    // reads "1.0" as 1, but "0.2" as 0.
    EXPECT_NEAR(t.ValueAt(0.0f), 0.2f, 1e-6);
    EXPECT_NEAR(t.ValueAt(0.5f), 0.4f, 1e-6);
}

TEST_F(TransitionTest, SetListTimelinesLoadOnceAndNamesStayInTheirFolder) {
    CSetlistTransitionController c;
    EXPECT_FALSE(c.LoadSetlistTransitions(""));
    EXPECT_FALSE(c.LoadSetlistTransitions(nullptr));
    // The name becomes a folder in a path, so it is judged before a file is opened. "demo/../demo"
    // leads to files that exist, which shows that the name itself is refused and not merely a
    // missing file.
    for (const char* climbing : {"../demo", "demo/../demo", "a/b", "%s%s"}) {
        CLogCapture log;
        EXPECT_FALSE(c.LoadSetlistTransitions(climbing)) << climbing;
        EXPECT_FALSE(c.AreTimelinesLoaded()) << climbing;
    }
    // The refusals above do not use up the controller's one load.
    ASSERT_TRUE(c.LoadSetlistTransitions("demo"));
    EXPECT_FLOAT_EQ(c.GetTimeline(CSetlistTransitionController::kWhiteOut).GetLength(), 1.0f);
    EXPECT_FLOAT_EQ(c.GetTimeline(CSetlistTransitionController::kBlackOut).GetLength(), 2.0f);
    EXPECT_FLOAT_EQ(c.GetTimeline(CSetlistTransitionController::kNegativePulse).GetLength(), 1.0f);
    // This white-out holds the two-second timeline, so a second load that got through would change
    // the length from 1 to 2.
    WriteFile("Setlists/other/SetListWhiteOut.xml", kBlack);
    EXPECT_FALSE(c.LoadSetlistTransitions("other")) << "timelines are loaded already";
    EXPECT_FLOAT_EQ(c.GetTimeline(CSetlistTransitionController::kWhiteOut).GetLength(), 1.0f);
    // A set list with a missing file names it.
    CSetlistTransitionController d;
    CLogCapture log;
    // A fresh controller gets past the loaded-already check. The folder holds a white-out only, so
    // the black-out is the file the log must name.
    EXPECT_FALSE(d.LoadSetlistTransitions("other"));
    EXPECT_TRUE(log.Contains("Setlists/other/SetListBlackOut.xml"));
}

TEST_F(TransitionTest, SelectingResettingSuspendingAndLocking) {
    CSetlistTransitionController c;
    ASSERT_TRUE(c.LoadSetlistTransitions("demo"));
    // Black-out is the timeline in use after loading, and the one a reset returns to.
    EXPECT_EQ(c.GetCurrentTimeline(), u32(CSetlistTransitionController::kBlackOut));
    c.SelectTimeline(0);
    EXPECT_EQ(c.GetCurrentTimeline(), u32(CSetlistTransitionController::kWhiteOut));
    c.Update(0.5f);
    EXPECT_NEAR(c.GetTimeline(0).GetValue(), 0.5f, 1e-6);
    // Key 1 drops from 1 to 0.8, so half way between 0 and 0.8 the value is 0.4. It shows at once,
    // with no update in between. White-out has two keys, so key 7 is refused.
    ASSERT_TRUE(c.SetTimelineValue(1, 0.8f));
    EXPECT_NEAR(c.GetTimeline(0).GetValue(), 0.4f, 1e-6) << "the key set is the current timeline's";
    EXPECT_FALSE(c.SetTimelineValue(7, 0.5f));
    // Suspension is counted: the first sets it, the last clears it.
    c.Suspend();
    c.Suspend();
    // The count stands at two here, so one resume is not enough to start the clock again.
    c.Update(0.25f);
    EXPECT_NEAR(c.GetTimeline(0).GetTime(), 0.5f, 1e-6) << "suspended: nothing advances";
    c.Resume();
    EXPECT_TRUE(c.IsSuspended());
    c.Resume();
    EXPECT_FALSE(c.IsSuspended());
    // One resume too many leaves the unsigned count at 0; if it wrapped round, the controller
    // would count as suspended from then on.
    c.Resume();
    EXPECT_EQ(c.GetSuspendCount(), 0u);
    c.SetLocked(true);
    // A lock makes the reset do nothing to the selection; once unlocked, the same call returns to
    // black-out.
    c.ResetTransitions();
    EXPECT_EQ(c.GetCurrentTimeline(), u32(CSetlistTransitionController::kWhiteOut)) << "locked";
    c.SetLocked(false);
    c.ResetTransitions();
    EXPECT_EQ(c.GetCurrentTimeline(), u32(CSetlistTransitionController::kBlackOut));
    // The reset also rewinds white-out, although it is no longer the current timeline.
    EXPECT_FLOAT_EQ(c.GetTimeline(0).GetTime(), 0.0f);
    // An index outside the timelines leaves the selection as it was.
    c.SelectTimeline(5);
    EXPECT_EQ(c.GetCurrentTimeline(), u32(CSetlistTransitionController::kBlackOut));
}

TEST_F(TransitionTest, TheNegativePulseOverrideAndItsEnd) {
    CSetlistTransitionController c;
    ASSERT_TRUE(c.LoadSetlistTransitions("demo"));
    // The pulse advances although black-out is the current timeline: 0.2 + 0.4 x 0.5 = 0.4.
    c.Update(0.5f);  // base 0.4
    EXPECT_NEAR(c.GetNegativePulseValue(), 0.4f, 1e-6);
    struct Case {
        f32 level, value;
    };
    // The override blends from 1 down to the timeline's own value as the level rises: 1 - level x
    // (1 - 0.4), so level 0.5 gives 0.7 and level 1 gives the plain 0.4.
    for (const Case& k : {Case{0.0f, 1.0f}, Case{0.5f, 0.7f}, Case{1.0f, 0.4f}}) {
        c.SetNegativePulse(k.level);
        EXPECT_TRUE(c.IsNegativePulseOverridden());
        EXPECT_NEAR(c.GetNegativePulseValue(), k.value, 1e-6) << k.level;
    }
    c.ClearNegativePulse();
    EXPECT_FALSE(c.IsNegativePulseOverridden());
    EXPECT_NEAR(c.GetNegativePulseValue(), 0.4f, 1e-6);
}

TEST_F(TransitionTest, StateSetsThePostEffectLevelAndPostsItsStartedEvent) {
    SEvents events;
    EventManager& e = EventManager::Instance();
    e.Subscribe(CSetlistTransitionController::kPositiveStarted, EventDelegate(&events, &SEvents::Positive));
    e.Subscribe(CSetlistTransitionController::kNegativeStarted, EventDelegate(&events, &SEvents::Negative));
    CSetlistTransitionController c;
    c.SetState(1);
    EXPECT_TRUE(events.names.empty()) << "not set up: not running";
    CVideoManager manager;
    ASSERT_TRUE(c.Setup(&manager.GetOutput(), manager.GetVideoObject(3), manager.GetVideoObject(1)));
    // Five steps give two events. The first state 0 posts the negative one, its repeat posts
    // nothing, state 1 posts the positive one, and the change made while suspended posts nothing,
    // not even after the resume.
    c.SetState(0);
    c.SetState(0);
    c.SetState(1);
    c.Suspend();
    c.SetState(0);
    c.Resume();
    EXPECT_EQ(events.names, (std::vector<std::string>{"negative", "positive"}));
    struct Case {
        i32 state;
        f32 level;
    };
    for (const Case& k : {Case{0, 1.0f}, Case{1, 0.5f}, Case{0, 1.0f}}) {
        c.SetState(k.state);
        // The flag is cleared by hand so that the one seen below was raised by this
        // ApplyTransitionState, also when the level is the same as in an earlier case.
        c.GetPostEffect().changed = false;
        c.ApplyTransitionState();
        EXPECT_FLOAT_EQ(c.GetPostEffect().level, k.level) << k.state;
        EXPECT_TRUE(c.GetPostEffect().changed);
    }
    // The blur event switches the effect's blur.
    PostBlur(true, 32);
    EXPECT_TRUE(c.GetPostEffect().blurOn);
    EXPECT_EQ(c.GetPostEffect().blurValue, 32);
    PostBlur(false, 0);
    EXPECT_FALSE(c.GetPostEffect().blurOn);
    // The event manager outlives this test while the list is on its stack, so both handlers are
    // taken out before the list goes. A delegate built again from the same object and method names
    // the subscription.
    e.Unsubscribe(CSetlistTransitionController::kPositiveStarted, EventDelegate(&events, &SEvents::Positive));
    e.Unsubscribe(CSetlistTransitionController::kNegativeStarted, EventDelegate(&events, &SEvents::Negative));
}

TEST_F(TransitionTest, TheOverlayDrawsOverTheFrameByTimelineAndTier) {
    GLContext gl;
    ASSERT_TRUE(gl.Ok());
    // The overlay is drawn into a 16 by 16 texture, so the pixels read back do not depend on a
    // window.
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 16, 16);
    CSetlistTransitionController c;
    ASSERT_TRUE(c.LoadSetlistTransitions("demo"));
    struct Case {
        i32 timeline;
        f32 advance;
        u32 tier;
        int r, g;  // the red frame after the overlay
    };
    // An overlay at 0.5 mixes half of its colour with half of the frame. Black over red leaves 255
    // x 0.5, about 128, in red; white over red keeps red at 255 and lifts green to about 128.
    const Case cases[] = {
        {1, 0.0f, 1, 0, 0},      // black-out at 1: black
        {1, 1.0f, 1, 128, 0},    // half way: half red
        {1, 1.0f, 0, 255, 0},    // tier 0 draws nothing
        {0, 0.5f, 1, 255, 128},  // white-out at 0.5 over red
        {0, 0.0f, 1, 255, 0},    // white-out at 0: nothing
    };
    for (const Case& k : cases) {
        // The reset comes first because it rewinds the timelines and goes back to black-out;
        // selecting before it would be undone.
        c.ResetTransitions();
        c.SelectTimeline(k.timeline);
        c.Update(k.advance);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        c.SubmitTransition();
        c.DrawTransition(k.tier);
        u8 px[4] = {};
        // One pixel in the middle stands for the frame, and the tolerance of 3 takes up the
        // rounding of 8-bit blending.
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_NEAR(px[0], k.r, 3) << k.timeline << " " << k.advance << " " << k.tier;
        EXPECT_NEAR(px[1], k.g, 3) << k.timeline << " " << k.advance << " " << k.tier;
    }
    // The controller's GPU objects are given back while the context still exists; the context was
    // declared first, so it goes last.
    c.ReleaseGpuObjects();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}

TEST(VideoTransitionManager, StateIsZeroWhileVideosAreOffOrTheTransitionIsDisabled) {
    CVideoTransitionManager m;
    struct Case {
        bool disable, off, enabled, positive;
        i32 state;
    };
    // The first two cases differ in the positive flag alone. The other three keep it set and
    // change one condition each, so any single one is enough to force the state to 0.
    const Case cases[] = {{false, false, true, true, 1},  {false, false, true, false, 0},
                          {true, false, true, true, 0},   {false, true, true, true, 0},
                          {false, false, false, true, 0}};
    for (const Case& k : cases) {
        VideoSettings::SetDisableVideos(k.disable);
        VideoSettings::SetVideosOff(k.off);
        m.SetEnabled(k.enabled);
        m.SetPositive(k.positive);
        EXPECT_EQ(m.GetTransitionState(), k.state) << k.disable << k.off << k.enabled << k.positive;
    }
    // The settings are static and would carry over into later tests.
    VideoSettings::SetDisableVideos(false);
    VideoSettings::SetVideosOff(false);
    // Setting flags and asking for the state do not make the positive time run.
    EXPECT_FLOAT_EQ(m.positiveTime, 0.0f);
}
}  // namespace

namespace {
TEST(VideoChannelOutput, TransitionSetsAreSetUpOnTheCurrentOutput) {
    Pointer<CVideoManager> manager(new CVideoManager());
    CVideoChannelOutput channel(manager);
    EXPECT_EQ(channel.GetCurrentOutput(), &manager->GetOutput());
    std::unique_ptr<CSetlistTransitionController> set = channel.CreateTransitionSet();
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->IsSetUp());
    // The braces matter: with round brackets this line would declare a function instead of an
    // object.
    CVideoChannelOutput none{Pointer<CVideoManager>()};
    EXPECT_EQ(none.GetCurrentOutput(), nullptr);
    EXPECT_FALSE(none.CreateTransitionSet());
}
}  // namespace

namespace {
using namespace VideoTest;

// The shipped set-list particle effects, run on the render side's update.
class TransitionParticlesTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The effects are copied into the test's own folder, so a test can delete or overwrite
        // them without touching the built bundle.
        std::system(("mkdir -p '" + dir + "/particles' && cp '" ENGINE_BINARY_DIR
                     "/bundle/particles/setlistcrowdpositive.xml' '" ENGINE_BINARY_DIR
                     "/bundle/particles/setlistcrowdnegative.xml' '" + dir + "/particles/'").c_str());
        particles = CParticleManager::Create();
    }
    void TearDown() override {
        // The fixture lets go of its particle manager before the registry's update and the base
        // tear-down run.
        particles.Reset();
        ResourceRegistry::Instance().Update();
        Fixture::TearDown();
    }
    // One render-side update of both effects (the hand-off first).
    static void Run(CSetlistTransitionController& c, f32 dt) {
        // Index 0 is the negative effect and 1 the positive. An effect that did not load is null
        // and is skipped.
        for (i32 s = 0; s < 2; ++s)
            if (CParticleSystemInstance* e = c.GetParticleEffect(s)) {
                e->FlipTransform();
                e->Update(dt);
            }
    }
    Pointer<CParticleManager> particles;
};

TEST_F(TransitionParticlesTest, TheCurrentStatesEffectEmitsAndSuspensionFreezesBoth) {
    CSetlistTransitionController c;
    // The particle manager is handed over before Setup, and once Setup returns both effects must
    // be there.
    c.SetParticleManager(particles.Get());
    CVideoManager manager;
    ASSERT_TRUE(c.Setup(&manager.GetOutput(), manager.GetVideoObject(3), manager.GetVideoObject(1)));
    CParticleSystemInstance* negative = c.GetParticleEffect(0);
    CParticleSystemInstance* positive = c.GetParticleEffect(1);
    ASSERT_TRUE(negative && positive);
    EXPECT_EQ(particles->GetSystemCount(), 2u);
    struct Step {
        const char* what;
        i32 state;
        i32 suspend;  // +1 suspend, -1 resume, 0 nothing
        bool negativeEmits, positiveEmits;
        bool frozen;  // no live count moves over the update
    };
    // The steps build on each other: state, suspension and live particles carry over from one to
    // the next. While suspended the positive effect still counts as emitting; only its particles
    // stand still.
    const Step steps[] = {
        {"negative crowd at set-up", 0, 0, true, false, false},
        {"the crowd turns positive", 1, 0, false, true, false},
        {"suspended: frozen", 1, +1, false, true, true},
        {"resumed", 1, -1, false, true, false},
        {"negative again", 0, 0, true, false, false},
    };
    // The effect active from set-up gets half a second to emit before the first counts are taken.
    Run(c, 0.5f);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        c.SetState(s.state);
        if (s.suspend > 0) c.Suspend();
        if (s.suspend < 0) c.Resume();
        // Counted after the state change and the suspension but before the update, so that the
        // comparison covers the update alone.
        const u32 before[2] = {negative->GetTotalLive(), positive->GetTotalLive()};
        Run(c, 0.45f);
        EXPECT_EQ(negative->IsEmitting(), s.negativeEmits);
        EXPECT_EQ(positive->IsEmitting(), s.positiveEmits);
        if (s.frozen) {
            EXPECT_EQ(negative->GetTotalLive(), before[0]);
            EXPECT_EQ(positive->GetTotalLive(), before[1]);
        } else {
            // The emitting effect has particles; the other makes none.
            EXPECT_GT((s.state ? positive : negative)->GetTotalLive(), 0u);
            // The counts are stored negative first, so the silent effect's index is the opposite
            // of the state.
            EXPECT_LE((s.state ? negative : positive)->GetTotalLive(), before[s.state ? 0 : 1]);
        }
    }
    // The channel output's transition set shares the loaded systems.
    Pointer<CVideoManager> shared(new CVideoManager());
    // The channel output is a temporary that ends with this statement; the set is used on without
    // it, and the video manager stays alive through the pointer above.
    std::unique_ptr<CSetlistTransitionController> other = CVideoChannelOutput(shared).CreateTransitionSet(particles.Get());
    ASSERT_TRUE(other && other->IsSetUp());
    EXPECT_EQ(particles->GetSystemCount(), 2u);
    EXPECT_NE(other->GetParticleEffect(0), nullptr);
    EXPECT_NE(other->GetParticleEffect(1), nullptr);
}

TEST_F(TransitionParticlesTest, AMissingEffectIsLoggedAndTheTransitionsGoOn) {
    std::system(("rm -f '" + dir + "/particles/setlistcrowdpositive.xml'").c_str());
    // One file is gone and the other is cut short, which gives two different reasons in the log.
    WriteFile("Particles/SetlistCrowdNegative.xml", "<ParticleSystem");
    CLogCapture log;
    CSetlistTransitionController c;
    c.SetParticleManager(particles.Get());
    CVideoManager manager;
    ASSERT_TRUE(c.Setup(&manager.GetOutput(), manager.GetVideoObject(3), manager.GetVideoObject(1)));
    EXPECT_TRUE(log.Contains("\"Particles/SetlistCrowdPositive.xml\" not loaded: it cannot be read"));
    EXPECT_TRUE(log.Contains("\"Particles/SetlistCrowdNegative.xml\" not loaded: it is not a particle system"));
    EXPECT_EQ(c.GetParticleEffect(0), nullptr);
    EXPECT_EQ(c.GetParticleEffect(1), nullptr);
    // With both effects null, changing state, suspending and resuming must still work.
    c.SetState(1);
    c.Suspend();
    c.Resume();
    EXPECT_FALSE(c.IsSuspended());
}
}  // namespace
