// The guitar highway's life-cycle events from the edges of its fade: a
// fading and an immediate exit, activation, pause and unpause, the
// visibility events, and what immediate starts leave out.
#include "tests/hudscene/hudscene_fixture.h"

namespace {

const std::vector<std::string> kNames = {
    HighwayEvents::kActivated,        HighwayEvents::kDeactivated,      HighwayEvents::kActivationComplete,
    HighwayEvents::kDeactivationStarted, HighwayEvents::kEnterStarted,  HighwayEvents::kEnterComplete,
    HighwayEvents::kExitStarted,      HighwayEvents::kExitComplete,     HighwayEvents::kPauseStarted,
    HighwayEvents::kPauseComplete,    HighwayEvents::kUnpauseStarted,   HighwayEvents::kUnpauseComplete,
    HighwayEvents::kShown,            HighwayEvents::kHidden,           HighwayEvents::kActiveConfirmed,
    HighwayEvents::kInactiveConfirmed};

std::string Short(const std::string& name) { return name.substr(std::string("EVENT_HUD_GUITAR_HIGHWAY_").size()); }

class HighwayEventsTest : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        StartHighways(1);
        log = std::make_unique<CHUDEventLog>(kNames);
    }
    void TearDown() override {
        log.reset();
        HUDSceneTest::TearDown();
    }
    CHUDGuitarHighwayView& View() { return guitar->GetView(0); }
    // One frame of the view's fade, the events it posted.
    std::vector<std::string> Step(f32 dt = 0.05f) {
        View().UpdateFade(dt);
        std::vector<std::string> out;
        for (const std::string& n : log->Names()) out.push_back(Short(n));
        return out;
    }
    // Frames until the fade settles, all events in order.
    std::vector<std::string> Run(u32 frames = 10) {
        std::vector<std::string> all;
        for (u32 i = 0; i < frames; ++i)
            for (const std::string& n : Step()) all.push_back(n);
        return all;
    }
    std::unique_ptr<CHUDEventLog> log;
    using V = std::vector<std::string>;
};

}  // namespace

TEST_F(HighwayEventsTest, ExitsPausesAndResumesPostTheirPairsInOrder) {
    ASSERT_EQ(View().Fade().m_iState, CHUDFadeTimer::kSettled);
    Run();  // whatever the start left
    struct SCase {
        const char* what;
        void (*start)(CHUDGuitarHighwayView&);
        V first, later;
        i32 state;
    };
    const SCase cases[] = {
        {"pause", [](CHUDGuitarHighwayView& v) { v.StartPause(false); }, V{"PAUSE_STARTED", "EXIT_STARTED"},
         V{"PAUSE_COMPLETE", "EXIT_COMPLETE", "HIDDEN"}, CHUDFadeTimer::kFrozen},
        {"unpause", [](CHUDGuitarHighwayView& v) { v.StartResume(false); }, V{"UNPAUSE_STARTED", "ENTER_STARTED", "SHOWN"},
         V{"UNPAUSE_COMPLETE", "ENTER_COMPLETE"}, CHUDFadeTimer::kSettled},
        {"fading exit", [](CHUDGuitarHighwayView& v) { v.StartExit(false); }, V{"DEACTIVATION_STARTED", "EXIT_STARTED"},
         V{"DEACTIVATED", "EXIT_COMPLETE", "HIDDEN"}, CHUDFadeTimer::kHidden},
        {"enter from hidden", [](CHUDGuitarHighwayView& v) { v.StartEnter(false); }, V{"ACTIVATED", "ENTER_STARTED", "SHOWN"},
         V{"ACTIVATION_COMPLETE", "ENTER_COMPLETE"}, CHUDFadeTimer::kSettled},
        {"immediate exit", [](CHUDGuitarHighwayView& v) { v.StartExit(true); }, V{"DEACTIVATED", "EXIT_COMPLETE", "HIDDEN"},
         V{}, CHUDFadeTimer::kHidden},
    };
    for (const SCase& c : cases) {
        c.start(View());
        EXPECT_EQ(Step(), c.first) << c.what;
        EXPECT_EQ(Run(), c.later) << c.what;
        EXPECT_EQ(View().Fade().m_iState, c.state) << c.what;
    }
}

TEST_F(HighwayEventsTest, ImmediateStartsLeaveOutTheFadeEvents) {
    Run();
    // From a settled state 3 an immediate pause jumps to 1 without the
    // pause fade's next state: no pause events (the frozen highway keeps
    // its value, so it stays shown).
    View().StartPause(true);
    EXPECT_EQ(Step(), (V{}));
    EXPECT_EQ(View().Fade().m_iState, CHUDFadeTimer::kFrozen);
    View().StartResume(true);
    EXPECT_EQ(Step(), (V{})) << "the jump back to 3 has no unpause pair";
    EXPECT_EQ(View().Fade().m_iState, CHUDFadeTimer::kSettled);
    // An immediate enter from -1 never completes the activation: the
    // condition needs the next state 3.
    View().StartExit(true);
    Step();
    View().StartEnter(true);
    EXPECT_EQ(Step(), (V{"ACTIVATED", "ENTER_STARTED", "SHOWN"}));
    EXPECT_EQ(Run(), (V{}));
    // StartShow from 3 posts EXIT_COMPLETE.
    View().StartShow(false);
    EXPECT_EQ(Step(), (V{"EXIT_COMPLETE"}));
}

TEST_F(HighwayEventsTest, AnExitDuringTheActivationEnterCompletesTheActivationFirst) {
    View().StartExit(true);
    Run();
    View().StartEnter(false);
    EXPECT_EQ(Step(), (V{"ACTIVATED", "ENTER_STARTED", "SHOWN"}));
    View().StartExit(false);
    EXPECT_EQ(Step(), (V{"ACTIVATION_COMPLETE", "ENTER_COMPLETE"})) << "B's fall is decided first";
    EXPECT_EQ(Run(), (V{"DEACTIVATED", "EXIT_COMPLETE", "HIDDEN"}));
}

TEST_F(HighwayEventsTest, ConfirmationsAndPayloads) {
    View().ConfirmActive();
    View().ConfirmInactive();
    const auto entries = log->Take();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, HighwayEvents::kActiveConfirmed);
    EXPECT_EQ(entries[1].name, HighwayEvents::kInactiveConfirmed);
    EXPECT_EQ(entries[0].guitar, 0) << "the view's guitar player index";
    // Every event names the player by its id and the guitar index only.
    View().StartExit(true);
    View().UpdateFade(0.05f);
    View().StartEnter(true);
    View().UpdateFade(0.05f);
    View().ConfirmActive();
    const auto all = log->Take();
    ASSERT_EQ(all.size(), 7u) << "the exit's three, the enter's three and the confirmation";
    const i32 id = HighwayRules::PlayerOfGuitarIndex(0)->GetPlayerIndex();
    for (const auto& e : all) {
        EXPECT_EQ(e.player, id) << e.name;
        EXPECT_FALSE(e.playerPointer) << e.name << " carries no player pointer";
        EXPECT_EQ(e.guitar, 0) << e.name;
    }
    // Without a player at the index nothing is posted and the latches stay.
    players->RemovePlayer(0);
    View().StartExit(true);
    EXPECT_EQ(Step(), (V{}));
}

// A resume asked while the highway is not loaded waits for the load; an
// exit, a pause or a reset asked after it, still before the load, is the
// request that holds once the view loads.
TEST_F(HighwayEventsTest, ARequestAfterAResumeWaitingForTheLoadIsTheOneThatHolds) {
    Run();
    struct SCase {
        const char* what;
        void (*later)(CHUDGuitarHighwayView&);
        i32 state;
        bool shown;
    };
    const SCase cases[] = {
        {"resume alone", nullptr, CHUDFadeTimer::kSettled, true},
        {"then an exit", [](CHUDGuitarHighwayView& v) { v.StartExit(false); }, CHUDFadeTimer::kHidden, false},
        {"then a pause", [](CHUDGuitarHighwayView& v) { v.StartPause(true); }, CHUDFadeTimer::kFrozen, false},
        {"then a fading pause", [](CHUDGuitarHighwayView& v) { v.StartPause(false); }, CHUDFadeTimer::kFrozen, false},
        {"then the session's reset", [](CHUDGuitarHighwayView& v) { v.LockedReset(); }, CHUDFadeTimer::kNeverShown, false},
    };
    for (const SCase& c : cases) {
        View().StartExit(true);
        Run();
        View().Unload();
        ASSERT_FALSE(View().IsLoaded());
        View().StartResume(false);
        EXPECT_TRUE(View().IsResumePending()) << c.what;
        if (c.later) c.later(View());
        EXPECT_EQ(View().IsResumePending(), c.later == nullptr) << c.what;
        View().Load();
        ASSERT_TRUE(View().IsLoaded());
        Run(20);
        EXPECT_EQ(View().Fade().m_iState, c.state) << c.what;
        EXPECT_EQ(View().Fade().m_fValue > 0.5f, c.shown) << c.what;
    }
}

// A pause asked while the activation enter runs completes the activation
// first and never starts a pause of its own; a show from -1 activates.
TEST_F(HighwayEventsTest, APauseDuringTheActivationEnterAndAShowFromHidden) {
    View().StartExit(true);
    Run();
    View().StartEnter(false);
    EXPECT_EQ(Step(), (V{"ACTIVATED", "ENTER_STARTED", "SHOWN"}));
    View().StartPause(false);
    EXPECT_EQ(Step(), (V{"ACTIVATION_COMPLETE", "ENTER_COMPLETE"})) << "no PAUSE_STARTED";
    EXPECT_EQ(Run(), (V{"PAUSE_COMPLETE", "EXIT_COMPLETE", "HIDDEN"}));
    EXPECT_EQ(View().Fade().m_iState, CHUDFadeTimer::kFrozen);

    View().StartExit(true);
    Run();
    View().StartShow(false);
    const V shown = Step();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "ACTIVATED");
    EXPECT_EQ(shown[1], "ENTER_STARTED");
    EXPECT_EQ(View().Fade().m_iState, CHUDFadeTimer::kShown);
}

// The fade starts by the view's value, its load and its render slot.
TEST_F(HighwayEventsTest, FadeStartsByValueAndRenderSlot) {
    Run();
    CHUDFadeTimer& f = View().Fade();
    // Already nearly at 1: an enter settles at once, without a fade.
    f.m_iState = CHUDFadeTimer::kHidden;
    f.m_fValue = 0.999995f;
    View().StartEnter(false);
    EXPECT_EQ(f.m_iState, CHUDFadeTimer::kSettled);
    EXPECT_EQ(f.m_fValue, 1.0f);

    // At half presence a pause fades out to the frozen state; the resume
    // fades back in towards 3.
    f.m_fValue = 0.5f;
    View().StartPause(false);
    EXPECT_EQ(f.m_iState, CHUDFadeTimer::kFadingOut);
    EXPECT_EQ(f.m_iNextState, CHUDFadeTimer::kFrozen);
    Run();
    EXPECT_EQ(f.m_iState, CHUDFadeTimer::kFrozen);
    View().StartResume(false);
    EXPECT_EQ(f.m_iState, CHUDFadeTimer::kFadingIn);
    EXPECT_EQ(f.m_iNextState, CHUDFadeTimer::kSettled);
    Step();
    EXPECT_EQ(f.m_iState, CHUDFadeTimer::kFadingIn) << "still entering";
    EXPECT_EQ(f.m_iNextState, CHUDFadeTimer::kSettled);
    Run();
    EXPECT_EQ(f.m_iState, CHUDFadeTimer::kSettled);

    // The second view's player holds no render slot: a fading exit is
    // unseen and goes straight to -1 at value 0.
    CHUDGuitarHighwayView& other = guitar->GetView(1);
    other.LockedLoad();
    ASSERT_TRUE(other.IsLoaded());
    ASSERT_EQ(other.FindRenderSlot(), -1);
    other.Fade().m_iState = CHUDFadeTimer::kSettled;
    other.Fade().m_fValue = 1.0f;
    other.StartExit(false);
    EXPECT_EQ(other.Fade().m_iState, CHUDFadeTimer::kHidden);
    EXPECT_EQ(other.Fade().m_fValue, 0.0f);
}
