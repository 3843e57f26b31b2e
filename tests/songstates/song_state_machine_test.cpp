/*
 * Tests how the song state machine queues and carries out state requests, pauses and resumes,
 * pauses an idle game, aborts, restarts, and manages its game type and configurations. A request
 * only enters a queue and takes effect in a later Update, so many tests look at the queue first
 * and at the current state one frame afterwards. The usual opening is Make, then Frames(2) to
 * reach wait-for-load, then a request and one more frame to enter the state under test. Tests that
 * build several machines destroy each one and null the fixture's pointer, because TearDown
 * destroys whatever is left there.
 */
#include "game/config/calibration_config.h"
#include "game/config/hud_settings_config.h"
#include "song_session_fixture.h"

#include <cstring>

namespace {

// Owns copies of the strings, so a view stays valid after the queue is dropped or carried out.
struct SRequestView {
    u32 kind;
    std::string name;
    std::string argument;
};

// Takes a snapshot in queue order by reading indices from 0 until GetRequest reports that there
// are no more. A null name or argument becomes an empty string, so tests can compare without null
// checks.
std::vector<SRequestView> Queue(const CSongStateMachine* m) {
    std::vector<SRequestView> out;
    u32 kind = 0;
    const char* name = nullptr;
    const char* argument = nullptr;
    for (u32 i = 0; m->GetStates()->GetRequest(i, kind, name, argument); ++i)
        out.push_back({kind, name ? name : "", argument ? argument : ""});
    return out;
}

}  // namespace

TEST_F(SongSession, TheFirstUpdateEntersLoadTrackAndTheNextFrameWaitsForTheLoad) {
    Make(kConcert);
    ASSERT_NE(CurrentGameType, nullptr);
    // Until the first update no state is current, although load-track already lies on the stack
    // with its enter outstanding.
    EXPECT_EQ(machine->GetCurrentIndex(), -1);
    EXPECT_STREQ(Top(), "Gameplay_LoadTrack");
    EXPECT_EQ(machine->GetStates()->GetDepth(), 1u);
    EXPECT_TRUE(machine->GetStates()->IsEnterPending());

    machine->Update(kFrame);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLoadTrack);
    // The load-track update asked for the wait; it is carried out next frame.
    ASSERT_EQ(Queue(machine).size(), 1u);
    EXPECT_EQ(Queue(machine)[0].name, "Gameplay_WaitForLoad");

    machine->Update(kFrame);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kWaitForLoad);
    EXPECT_STREQ(Top(), "Gameplay_WaitForLoad");
    EXPECT_FALSE(machine->HasPendingRequests());
}

TEST_F(SongSession, TheTableNamesTwelveStatesAndRefusesRowsOutsideIt) {
    const char* names[] = {"Gameplay_LoadTrack", "Gameplay_WaitForLoad", "Gameplay_WaitForPlay", "Gameplay_LeadIn",
                           "Gameplay_Playing", "Gameplay_Paused", "Gameplay_LeadOut", "Gameplay_Results",
                           "Gameplay_Idle", "QBTV_NonePlaying", "QBTV_ChangingChannel",
                           "Gameplay_QBTV_ChannelUnavailable"};
    // The rows hold state objects only while a machine exists, so the GetState checks below need
    // one.
    Make(kConcert);
    for (i32 i = 0; i < 12; ++i) {
        EXPECT_STREQ(CSongStateMachine::StateName(i), names[i]);
        EXPECT_EQ(CSongStateMachine::FindStateIndex(names[i]), i);
        EXPECT_NE(machine->GetState(i), nullptr);
    }
    // The invalid name is not a row of the table, so looking it up gives -1 and not a usable
    // index.
    EXPECT_EQ(CSongStateMachine::FindStateIndex(kInvalidStateName), -1);

    // Brings the queue to empty, so that a request wrongly accepted in the loop below would show.
    Frames(2);
    machine->Update(0.5f);  // state time grows; nothing queued now
    ASSERT_FALSE(machine->HasPendingRequests());
    const f32 before = machine->GetStateTime();
    // Covers both sides of the valid range 0 to 11. The last value is the smallest i32, written as
    // a subtraction because 2147483648 does not fit an int literal.
    for (i32 bad : {-1, 12, 99, -2147483647 - 1}) {
        EXPECT_FALSE(machine->RequestState(bad)) << bad;
        EXPECT_EQ(CSongStateMachine::StateName(bad), nullptr);
        EXPECT_EQ(machine->GetState(bad), nullptr);
    }
    EXPECT_FALSE(machine->HasPendingRequests());
    // A row outside the table is refused before the state time is touched. This differs from a
    // valid request that finds the queue full, which does clear the time.
    EXPECT_EQ(machine->GetStateTime(), before);
}

// On stage, and in a channel with a set list, a request replaces whatever is on top. In a channel
// without one it names the state to be replaced, which is the current state.
TEST_F(SongSession, RequestsReplaceTheTopOnStageAndNameTheCurrentStateInALiveChannel) {
    struct {
        EType type;
        bool channelHasSetlist;
        u32 kind;
        const char* argument;
    } cases[] = {
        {kConcert, false, CStateStack::REQ_REPLACE_TOP, ""},
        {kChannel, true, CStateStack::REQ_REPLACE_TOP, ""},
        {kChannel, false, CStateStack::REQ_REPLACE_NAMED, "Gameplay_WaitForLoad"},
    };
    for (const auto& c : cases) {
        // Set before Make, so the machine sees the right kind of channel from its creation on.
        typeHost.hasSetlist = c.channelHasSetlist;
        Make(c.type);
        // Before the first update every request replaces the top.
        EXPECT_TRUE(machine->RequestState(SongStates::kWaitForLoad));
        EXPECT_EQ(Queue(machine).at(0).kind, u32(CStateStack::REQ_REPLACE_TOP));
        // Removes the request just checked, so that the machine enters load-track and
        // wait-for-load in the normal way.
        machine->GetStates()->DropRequests();
        Frames(2);
        ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kWaitForLoad);
        // Clears anything the states' own updates may have queued, so that the snapshot below
        // holds only the lead-in request.
        machine->GetStates()->DropRequests();
        EXPECT_TRUE(machine->RequestState(SongStates::kLeadIn));
        const auto q = Queue(machine);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].kind, c.kind) << c.type << c.channelHasSetlist;
        EXPECT_EQ(q[0].name, "Gameplay_LeadIn");
        EXPECT_EQ(q[0].argument, c.argument);
        machine->Update(kFrame);
        // Whichever kind was queued, the result is the same: the lead-in is current and the stack
        // is still one state deep.
        EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadIn);
        EXPECT_EQ(machine->GetStates()->GetDepth(), 1u);
        machine->Destroy();
        machine = nullptr;
    }
}

// The queue holds twelve requests. A thirteenth is reported as lost by the false result, and the
// twelve before it stay as they were.
TEST_F(SongSession, AThirteenthRequestIsLostAndTheStateTimeIsStillCleared) {
    Make(kConcert);
    Frames(2);
    ASSERT_FALSE(machine->HasPendingRequests());
    for (u32 i = 0; i < 12; ++i) EXPECT_TRUE(machine->RequestState(SongStates::kIdle)) << i;
    EXPECT_FALSE(machine->RequestState(SongStates::kLeadIn));
    const auto q = Queue(machine);
    ASSERT_EQ(q.size(), 12u);
    for (const auto& r : q) EXPECT_EQ(r.name, "Gameplay_Idle");
    // All twelve are due at once and are carried out in this single update. The lost lead-in
    // leaves no trace, so idle is the state that remains.
    machine->Update(kFrame);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kIdle);

    // Twelve requests due later stay queued while the state time grows.
    machine->GetStates()->DropRequests();
    // The delay of 1000 seconds is far beyond the time this test runs, so the queue stays full
    // across the next update.
    for (u32 i = 0; i < 12; ++i)
        machine->GetStates()->Request(CStateStack::REQ_PUSH, CSongStateMachine::StateName(SongStates::kIdle), nullptr,
                                      1000.0f);
    // Gives the state time a value above zero; otherwise the clearing checked below could not be
    // seen.
    machine->Update(0.5f);
    ASSERT_GT(machine->GetStateTime(), 0.0f);
    EXPECT_FALSE(machine->RequestState(SongStates::kLeadOut));
    EXPECT_EQ(machine->GetStates()->GetRequestCount(), 12u);
    // RequestState clears the state time even though the request itself found no room.
    EXPECT_EQ(machine->GetStateTime(), 0.0f);
}

TEST_F(SongSession, PauseCoversTheRunningStateAndResumeCarriesItOn) {
    Make(kConcert);
    Frames(2);
    machine->RequestState(SongStates::kLeadIn);
    Frames(1);
    machine->Update(0.5f);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kLeadIn);
    // Kept to compare with the time the pause saves.
    const f32 leadInTime = machine->GetStateTime();

    Pause();
    EXPECT_EQ(machine->GetStateBeforePause(), SongStates::kLeadIn);
    EXPECT_EQ(machine->GetStateTimeBeforePause(), leadInTime);
    // The paused state counts its own time from zero, which is why the lead-in's time has to be
    // saved separately.
    EXPECT_EQ(machine->GetStateTime(), 0.0f);
    // Subscribed once: one pause, one request.
    ASSERT_EQ(Queue(machine).size(), 1u);
    EXPECT_EQ(Queue(machine)[0].kind, u32(CStateStack::REQ_PUSH));
    machine->Update(kFrame);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    // The pause is pushed above the lead-in, giving depth 2. The lead-in is covered and not
    // exited, so it can carry on later.
    EXPECT_EQ(machine->GetStates()->GetDepth(), 2u);
    EXPECT_TRUE(machine->GetState(SongStates::kLeadIn)->IsCovered());

    // Paused twice: still one paused state, and its time is kept.
    machine->Update(0.25f);
    const f32 pausedTime = machine->GetStateTime();
    // Requesting the paused state while it is current is refused without clearing its time, unlike
    // a request lost to a full queue.
    EXPECT_FALSE(machine->RequestState(SongStates::kPaused));
    EXPECT_EQ(machine->GetStateTime(), pausedTime);
    Pause();
    machine->Update(kFrame);
    EXPECT_EQ(machine->GetStates()->GetDepth(), 2u);

    // A request of the same frame before the resume is dropped with it.
    machine->RequestState(SongStates::kLeadOut);
    // The resume empties the queue before it adds its own pop. If the lead-out request stayed, it
    // would be carried out along with the resume.
    Resume();
    const auto q = Queue(machine);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, u32(CStateStack::REQ_POP));
    // The saved time is restored as soon as the resume arrives, before the pop is carried out. The
    // saved state goes back to -1, meaning that no pause is in force.
    EXPECT_EQ(machine->GetStateTime(), machine->GetStateTimeBeforePause());
    EXPECT_EQ(machine->GetStateBeforePause(), -1);
    machine->Update(kFrame);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadIn);
    EXPECT_EQ(machine->GetStates()->GetDepth(), 1u);
    EXPECT_FALSE(machine->GetState(SongStates::kLeadIn)->IsCovered());
}

// A second pause, in the same frame or while already paused, must not make
// the paused state (or the first pause's zeroed time) the one to resume.
TEST_F(SongSession, ALaterPauseKeepsTheStateAndTimeOfTheFirst) {
    // Each case repeats the pause at a different moment. In the last one the resume has only
    // queued its pop, so the machine is still in the paused state when the next pause arrives, and
    // the lead-in must be saved all the same.
    const struct {
        const char* name;
        void (*between)(SongSession&);  // after the first pause
    } cases[] = {
        {"same frame", [](SongSession& t) { t.Pause(); }},
        {"while paused", [](SongSession& t) { t.Frames(1); t.machine->Update(0.25f); t.Pause(); }},
        {"two players in one frame", [](SongSession& t) { t.PostPause(SongStateMachineEvents::kHasPaused, 1, 1, 1); }},
        {"resume then pause in one frame", [](SongSession& t) { t.Frames(1); t.machine->Update(0.25f); t.Resume(); t.Pause(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the machine of the previous case; on the first pass there is none. The last machine
        // is destroyed after the loop.
        if (machine) machine->Destroy();
        Make(kConcert);
        Frames(2);
        machine->RequestState(SongStates::kLeadIn);
        Frames(1);
        machine->Update(0.5f);
        ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kLeadIn);
        // The resumed lead-in must show this time plus one frame, since the update that carries
        // out the pop already advances it by 1/64 s.
        const f32 leadInTime = machine->GetStateTime();

        Pause();
        c.between(*this);
        EXPECT_EQ(machine->GetStateBeforePause(), SongStates::kLeadIn);
        EXPECT_EQ(machine->GetStateTimeBeforePause(), leadInTime);
        // However many pauses were posted, a single update must leave exactly one paused state
        // above the lead-in.
        machine->Update(kFrame);
        EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
        EXPECT_EQ(machine->GetStates()->GetDepth(), 2u);

        Resume();
        machine->Update(kFrame);
        ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kLeadIn);
        EXPECT_EQ(machine->GetStates()->GetDepth(), 1u);
        // The lead-in carries on from its own time.
        EXPECT_FLOAT_EQ(machine->GetStateTime(), leadInTime + kFrame);
    }
    machine->Destroy();
    machine = nullptr;
}

// A pause is ignored when gameplay was not active, or when another player has a menu open and no
// pause for all is in force. Ignored means that nothing is queued and no state is saved.
TEST_F(SongSession, APauseOutsideActiveGameplayOrBlockedByAnotherPlayerChangesNoState) {
    Make(kConcert);
    Frames(2);
    // The test changes the controller's fields through this pointer, so the machine must already
    // have created it.
    ASSERT_NE(host.pause, nullptr);

    Pause(/*gameplayWasActive=*/0);
    EXPECT_FALSE(machine->HasPendingRequests());
    EXPECT_EQ(machine->GetStateBeforePause(), -1);

    // Player 1 has a menu of its own open and no global pause is in force.
    host.pause->states[1] = 2;
    Pause();
    EXPECT_FALSE(machine->HasPendingRequests());
    // Queued on purpose before the resume. An effective resume would drop it and queue a pop, so
    // its survival shows that the resume was ignored.
    machine->RequestState(SongStates::kWaitForPlay);
    Resume();
    EXPECT_EQ(Queue(machine).size(), 1u);
    EXPECT_EQ(Queue(machine)[0].name, "Gameplay_WaitForPlay");

    // A state of 6 blocks nobody; neither does a pause in force.
    machine->GetStates()->DropRequests();
    // The unary plus turns each lambda into a plain function pointer, giving both list elements
    // the same type. The second entry sets state 2 again, so there it is multiPause alone that
    // lifts the block.
    for (auto setup : {+[](CTestPauseController& p) { p.states[1] = 6; },
                       +[](CTestPauseController& p) {
                           p.states[1] = 2;
                           p.multiPause = true;
                       }}) {
        setup(*host.pause);
        Pause();
        EXPECT_EQ(Queue(machine).size(), 1u);
        // No update runs between the entries, so dropping the push leaves the machine unpaused for
        // the next one.
        machine->GetStates()->DropRequests();
    }
}

// The event manager outlives the machine, so the machine must withdraw its pause and resume
// handlers when it is destroyed. If they stayed, later posts would reach freed memory.
TEST_F(SongSession, ThePauseHandlersLeaveWithTheMachine) {
    Make(kConcert);
    Frames(2);
    machine->Destroy();
    machine = nullptr;
    // A delivery to a freed machine would be caught by the address checker.
    Pause();
    Resume();
    EXPECT_EQ(CSongStateMachine::Get(), nullptr);
    EXPECT_FALSE(host.Logged("Pause 0"));
    EXPECT_TRUE(host.Logged("PauseControllerDestroyed"));
    // A fresh machine gets exactly one request per pause.
    Make(kConcert);
    // Leaves the queue empty, so the count of 1 after the pause comes from the new machine's
    // single subscription.
    Frames(2);
    Pause();
    EXPECT_EQ(machine->GetStates()->GetRequestCount(), 1u);
}

// Adds the common start of the idle tests: a concert that is in the playing state with its highway
// shown.
class IdlePause : public SongSession {
protected:
    void StartPlaying() {
        Make(kConcert);
        Frames(2);
        // Goes from wait-for-load straight to playing, so these tests do not depend on the
        // lead-in's audio.
        machine->RequestState(SongStates::kPlaying);
        Frames(1);
        ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
        // The idle timer runs only while the highway is shown. Posting this after the state change
        // makes the next frame the first one counted.
        Post(SongStateMachineEvents::kHighwayEnter);
        ASSERT_TRUE(machine->IsHighwayShown());
    }
};

TEST_F(IdlePause, ThirtySecondsWithoutInputPauseTheGame) {
    StartPlaying();
    // 30 s is 1920 frames of 1/64 s.
    Frames(1919);
    // 1919 frames are 29.984375 s, one step short of the limit.
    EXPECT_EQ(host.pause->pauses, 0u);
    // The exact comparison works because sums of 1/64 s have no rounding error in a float.
    EXPECT_EQ(machine->GetIdleTime(), 1919.0f / 64.0f);
    Frames(1);
    EXPECT_EQ(host.pause->pauses, 1u);
    EXPECT_TRUE(host.Logged("Pause 0"));
    // The pause took effect and was resumed without any input: the game
    // plays on for another thirty seconds before it pauses again.
    Pause();
    // The controller only logged its pause, so the test posted the paused event itself; this frame
    // puts the paused state on the stack.
    Frames(1);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    Resume();
    Frames(1);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
    // The frame that carried out the resume already counts, so 1 + 1918 = 1919 frames have passed
    // and the limit is again one frame away. This also shows that the timer started over.
    Frames(1918);
    EXPECT_EQ(host.pause->pauses, 1u);
    Frames(1);
    EXPECT_EQ(host.pause->pauses, 2u);
}

// Each case applies its change one frame before the limit and then runs that frame. Input starts
// the timer again, while a hidden highway or an inactivity hold stops it where it stands. With
// auto-pause disabled it goes on counting but pauses nothing.
TEST_F(IdlePause, InputHighwayHoldsAndTheSwitchKeepTheGameRunning) {
    struct {
        const char* name;
        void (*apply)(IdlePause&);
        // For the disabled switch the value is 1919 + 640 + 1 = 2560 frames, which is 40 s. After
        // input only the last frame counts, giving 1/64 s.
        f32 idleAfter;
    } cases[] = {
        {"input resets the timer", [](IdlePause&) { Post(SongStateMachineEvents::kPlayerInput); }, kFrame},
        {"hidden highway", [](IdlePause&) { Post(SongStateMachineEvents::kHighwayExit); }, 1919.0f / 64.0f},
        {"inactivity hold", [](IdlePause& t) { t.machine->GetInactivityHolds().m_auValues[2] = 1; }, 1919.0f / 64.0f},
        {"auto-pause disabled", [](IdlePause& t) { t.config->DisableAutoPause = 1; }, 40.0f},
    };
    for (const auto& c : cases) {
        StartPlaying();
        Frames(1919);
        c.apply(*this);
        // Ten more seconds take the timer well past the limit, so the missing pause cannot be a
        // matter of one frame.
        if (std::strcmp(c.name, "auto-pause disabled") == 0) Frames(640);
        Frames(1);
        EXPECT_EQ(host.pause->pauses, 0u) << c.name;
        EXPECT_EQ(machine->GetIdleTime(), c.idleAfter) << c.name;
        machine->Destroy();
        machine = nullptr;
        // The configuration outlives the machine, so the switch must be put back by hand or it
        // would affect the next case.
        config->DisableAutoPause = 0;
    }
}

TEST_F(IdlePause, TheTimerStandsInALiveChannel) {
    // Without a set list the channel counts as live.
    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    machine->RequestState(SongStates::kPlaying);
    Frames(1);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
    Post(SongStateMachineEvents::kHighwayEnter);
    // 2000 frames are 31.25 s, more than the 30 s after which a concert would pause.
    Frames(2000);
    // The timer does not advance at all here, as opposed to advancing without causing a pause.
    EXPECT_EQ(machine->GetIdleTime(), 0.0f);
    EXPECT_EQ(host.pause->pauses, 0u);
}

TEST_F(SongSession, AbortInLeadInPostsItsAbortBeforeTheExitsAndStopsEveryState) {
    // The playing enter event is recorded as well, so that carrying out the queued request for
    // that state would show up in the list.
    CEventRecorder events({SongStateEvents::kLeadInEnter, SongStateEvents::kLeadInAbort, SongStateEvents::kLeadInExit,
                           SongStateEvents::kPlayingEnter});
    Make(kConcert);
    Frames(2);
    machine->RequestState(SongStates::kLeadIn);
    Frames(1);
    Pause();
    Frames(1);
    // Confirms that the pause really covered the lead-in before it is resumed.
    ASSERT_EQ(machine->GetStates()->GetDepth(), 2u);
    // Abort names the top state: paused has no abort event, so lead-in on top.
    Resume();
    Frames(1);
    // Left in the queue so that Abort has something to discard.
    machine->RequestState(SongStates::kPlaying);  // queued, never carried out
    machine->Abort();
    // The abort event comes before the exit, so listeners hear of the abort first. Enter and exit
    // appear once each although the state was paused in between, which shows that covering and
    // uncovering a state post neither event.
    EXPECT_EQ(events.names, (std::vector<std::string>{SongStateEvents::kLeadInEnter, SongStateEvents::kLeadInAbort,
                                                      SongStateEvents::kLeadInExit}));
    EXPECT_TRUE(host.Logged("ResetHUDSessionEnd"));
    EXPECT_EQ(machine->GetStates()->GetDepth(), 0u);
    EXPECT_FALSE(machine->HasPendingRequests());
    // With the stack empty, further updates must run nothing and post nothing.
    Frames(3);
    EXPECT_EQ(events.names.size(), 3u);
    // The index keeps the last state after an abort. To learn whether a state is still running,
    // look at the stack depth and not at the index.
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadIn);
}

TEST_F(SongSession, AbortEventsByState) {
    // A null event marks a state name for which nothing may be posted.
    struct {
        const char* state;
        const char* event;
    } cases[] = {
        {"Gameplay_LeadIn", SongStateEvents::kLeadInAbort},
        {"Gameplay_Playing", SongStateEvents::kPlayingAbort},
        {"Gameplay_LeadOut", SongStateEvents::kLeadOutAbort},
        {"QBTV_ChangingChannel", SongStateEvents::kChannelChangeAbort},
        {"Gameplay_Paused", nullptr},
        {kInvalidStateName, nullptr},
    };
    // Listens to all four abort events, so a second or wrong event for a state fails the
    // comparison too.
    CEventRecorder events({SongStateEvents::kLeadInAbort, SongStateEvents::kPlayingAbort,
                           SongStateEvents::kLeadOutAbort, SongStateEvents::kChannelChangeAbort});
    for (const auto& c : cases) {
        // Only the names are cleared; values and texts keep growing and no longer line up with
        // them in this test.
        events.names.clear();
        PostAbortEvent(c.state);
        if (c.event)
            EXPECT_EQ(events.names, std::vector<std::string>{c.event}) << c.state;
        else
            EXPECT_TRUE(events.names.empty()) << c.state;
    }
}

TEST_F(SongSession, RestartPopsToTheBottomAndLoadsTheTrackAgain) {
    CEventRecorder events({PlayerEvents::kTrackAssetError});
    // Two players in slots 0 and 2 with a gap between them, so the restart must reset exactly two
    // players' powers.
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    players->AddPlayer(2, 1u << kRoleGuitar, 2);
    Make(kConcert);
    Frames(2);
    machine->RequestState(SongStates::kPlaying);
    Frames(1);
    Pause();
    Frames(1);
    ASSERT_EQ(machine->GetStates()->GetDepth(), 2u);
    // The track and slot appear only now, so the frames above ran without them and just the
    // restart sees them.
    host.hasTrack = true;
    host.hasSlot = true;
    // Cleared so that the log compared below holds the restart's calls and nothing from the setup.
    host.log.clear();

    machine->RestartSong();
    EXPECT_EQ(host.log, (std::vector<std::string>{"PauseRestartReset", "RestartTrackAudio", "EndAndUnload",
                                                  "ResetPlayerPowers", "ResetPlayerPowers"}));
    const auto q = Queue(machine);
    // The order of the two requests matters. Popping to the bottom takes the stack from depth 2 to
    // 1, and the replacement then turns the remaining playing state into load-track. The other way
    // round, load-track would replace the paused state and be popped off again.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].kind, u32(CStateStack::REQ_POP_TO_BOTTOM));
    EXPECT_EQ(q[1].kind, u32(CStateStack::REQ_REPLACE_TOP));
    EXPECT_EQ(q[1].name, "Gameplay_LoadTrack");
    // Both requests are carried out in this one update.
    machine->Update(kFrame);
    EXPECT_EQ(machine->GetStates()->GetDepth(), 1u);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLoadTrack);
    // With the music record in state 0 the restart reports no error.
    EXPECT_TRUE(events.names.empty());

    // A failed music record is reported instead of restarted.
    host.musicRecord = 2;
    // Starts a fresh log, so an entry from the first restart cannot satisfy the check below.
    host.log.clear();
    machine->RestartSong();
    EXPECT_FALSE(host.Logged("RestartTrackAudio"));
    ASSERT_EQ(events.names.size(), 1u);
    // The record's state of 2 is not passed on as the error kind; the event carries the music path
    // and kind 0.
    EXPECT_EQ(events.texts[0], "Tracks/Song/Music.ogg 0");
}

// A restart from the pause skips the results, which clear the guitar type's
// punishment: the restarted song's lead-in starts it with none.
TEST_F(SongSession, ARestartedSongStartsWithoutTheGuitaristsPunishment) {
    // Replaces the fixture's type host while it lives and puts it back in its destructor, which
    // runs before TearDown. Calls it does not override use the interface's own defaults and not
    // the values set in typeHost.
    struct SPunishingHost final : IGameTypeHost {
        explicit SPunishingHost(IGameTypeHost* after) : after(after) { IGameTypeHost::Install(this); }
        ~SPunishingHost() override { IGameTypeHost::Install(after); }
        IGameTypeHost* after;
        bool flag = false;
        // The count equals the threshold of 3, which is enough for the punishment to begin.
        u32 GetPunishmentCount(CPlayer*) override { return 3; }
        u32 GetPunishmentThreshold() override { return 3; }
        u32 PickPunishGem(u32, f32, i32, u32) override { return 42; }
        // Index 0 has no time, in line with the later check that an index of 0 means no punishment
        // gem. Other indices get a time of -10.
        bool GetGemTime(u32, u32 index, f32& t) override {
            t = -10.0f;
            return index != 0;
        }
        void SetPunishmentFlag(u32 slot, bool on) override {
            // Follows slot 0 only, where the one guitarist plays.
            if (slot == 0) flag = on;
        }
    } punishing(&typeHost);
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    guitarist->Activate();
    Make(kConcert);
    Frames(2);
    machine->RequestState(SongStates::kLeadIn);
    machine->Update(kFrame);
    // Set after the lead-in has been entered, so that RunTo can go on from there to the playing
    // state.
    audio.leadInDone = true;
    ASSERT_TRUE(RunTo(SongStates::kPlaying));
    // Checks that the concert really made the guitar type before its punishment state is read.
    auto* type = dynamic_cast<CGameType_Guitar*>(CurrentGameType);
    ASSERT_NE(type, nullptr);
    CEventDataPlayer punished(-1, guitarist);
    EventManager::Instance().Post(CEventName(GameTypeEvents::kPlayerPunished), SEventArg::Payload(&punished));
    Frames(1);
    // The gem index is the 42 handed out by PickPunishGem, and the flag is on. Without this check,
    // the zeros expected at the end could pass with no punishment ever given.
    ASSERT_EQ(type->GetPunishGemIndex(0), 42u);
    ASSERT_TRUE(punishing.flag);
    Pause();
    Frames(1);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);

    machine->RestartSong();
    // Must be false again before the new lead-in. Otherwise it would count as complete at once and
    // the song could move on to playing.
    audio.leadInDone = false;
    ASSERT_TRUE(RunTo(SongStates::kWaitForLoad));
    // The track is loaded again: the set list starts the song.
    machine->RequestState(SongStates::kLeadIn);
    ASSERT_TRUE(RunTo(SongStates::kLeadIn));
    // The type object is the same one as before the restart, so its zero comes from being cleared
    // and not from being newly made.
    EXPECT_EQ(type->GetPunishGemIndex(0), 0u);
    EXPECT_FALSE(punishing.flag);
}

TEST_F(SongSession, SessionStartAndSongEndSetThePerPlayerWords) {
    // Set before the session starts, because StartSession is what carries it into the autoplay
    // flags.
    config->AutoplayAll = 1;
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    Make(kConcert);
    EXPECT_EQ(machine->GetAutoplayFlags().m_uCount, 3u);
    // Creating the machine leaves the flags at zero even though the configuration asks for
    // autoplay.
    EXPECT_EQ(machine->GetAutoplayFlags().m_auValues[0], 0u);
    // A value other than zero, so that the reset by StartSession can be seen.
    machine->SetSessionTimer(4.0f);
    machine->StartSession(1);
    EXPECT_TRUE(host.Logged("LoadSessionMenus"));
    EXPECT_TRUE(players->GetPlayerChecked(0)->IsInSession());
    EXPECT_EQ(machine->GetSessionTimer(), 0.0f);
    for (u32 v : machine->GetAutoplayFlags().m_auValues) EXPECT_EQ(v, 1u);
    // The hold's value is what GetPlayerValue returns for that player. Indices outside the three
    // words, such as 3 and -1, give 0.
    machine->GetInactivityHolds().m_auValues[1] = 7;
    EXPECT_EQ(machine->GetPlayerValue(1), 7u);
    EXPECT_EQ(machine->GetPlayerValue(3), 0u);
    EXPECT_EQ(machine->GetPlayerValue(-1), 0u);
    machine->SetSessionTimer(2.5f);
    // The song's end clears the values in both arrays, but their count of three stays.
    Post(SongStateMachineEvents::kSongEnd);
    EXPECT_EQ(machine->GetSessionTimer(), 0.0f) << "the song's end clears the session timer";
    for (u32 v : machine->GetAutoplayFlags().m_auValues) EXPECT_EQ(v, 0u);
    EXPECT_EQ(machine->GetPlayerValue(1), 0u);
    EXPECT_EQ(machine->GetInactivityHolds().m_uCount, 3u);
}

// The HUD may be activated only once its guitar HUDs are ready, and then a single time however
// many frames follow.
TEST_F(SongSession, TheHUDIsActivatedOnceAndTheMachineLeavesNoGlobals) {
    Make(kConcert);
    Frames(2);
    EXPECT_FALSE(host.Logged("ActivateHUD"));
    // Readiness, not activity, lets the HUD in: it is active only once it runs.
    typeHost.guitarHUD = true;
    // Two frames with an active HUD that is not ready must not trigger the activation.
    Frames(2);
    EXPECT_FALSE(host.Logged("ActivateHUD"));
    typeHost.hudReady = true;
    // Three frames, so that an activation repeated every frame would be counted more than once.
    Frames(3);
    u32 activations = 0;
    // The comparison adds 1 for each matching entry; Logged could not tell one activation from
    // several.
    for (const auto& e : host.log) activations += e == "ActivateHUD";
    EXPECT_EQ(activations, 1u);
    EXPECT_TRUE(machine->IsHUDActivated());
    EXPECT_EQ(CSongStateMachine::Get(), machine);
    EXPECT_TRUE(machine->IsSongRunning() == false);
    machine->Destroy();
    machine = nullptr;
    EXPECT_EQ(CSongStateMachine::Get(), nullptr);
    EXPECT_EQ(CurrentGameType, nullptr);
    EXPECT_EQ(GetPendingGameType(), -1);
    // The type of the ended session is remembered as the previous one, while the pending type goes
    // back to -1.
    EXPECT_EQ(GetPreviousGameType(), kConcert);
    // The table outlives the machine, so its rows must not keep pointers to states that were
    // freed.
    for (i32 i = 0; i < 12; ++i) EXPECT_EQ(CSongStateMachine::Row(i).state, nullptr);
}

// The machine makes the calibration and leaderboards configurations a
// session needs when the game has not, and frees only those it made.
TEST_F(SongSession, TheMachineMakesTheMissingConfigurationsAndFreesOnlyThose) {
    // The first pass starts without the two configurations and the second with both made
    // beforehand.
    for (const bool gameMadeThem : {false, true}) {
        CalibrationConfig::Destroy();
        LeaderboardConfig::Destroy();
        if (gameMadeThem) {
            CalibrationConfig::Create();
            LeaderboardConfig::Create();
        }
        // Taken before the machine exists. In the second pass the machine must leave these objects
        // in place and not replace them.
        const CCalibrationConfig* calibration = CalibrationConfig::Get();
        const CLeaderboardConfig* leaderboards = LeaderboardConfig::Get();
        Make(kConcert);
        ASSERT_NE(CalibrationConfig::Get(), nullptr) << gameMadeThem;
        ASSERT_NE(LeaderboardConfig::Get(), nullptr) << gameMadeThem;
        if (gameMadeThem) {
            EXPECT_EQ(CalibrationConfig::Get(), calibration);
            EXPECT_EQ(LeaderboardConfig::Get(), leaderboards);
        }
        machine->Destroy();
        machine = nullptr;
        // One comparison covers both passes: the configuration must be gone if the machine made it
        // and must remain if the game did.
        EXPECT_EQ(CalibrationConfig::Get() != nullptr, gameMadeThem);
        EXPECT_EQ(LeaderboardConfig::Get() != nullptr, gameMadeThem);
    }
    // The second pass leaves both configurations alive, and the fixture does not free them.
    CalibrationConfig::Destroy();
    LeaderboardConfig::Destroy();
}

// A type chosen (by a front-end menu) is written to the configuration, so
// the machines that follow make it; -1 chooses nothing.
TEST_F(SongSession, AChosenGameTypeIsKeptInTheConfigurationForTheNextMachines) {
    // The choice reaches the configuration at once, before any machine is created.
    SetPendingGameType(kChannel);
    EXPECT_EQ(config->GameTypeToActivate, kChannel);
    SetPendingGameType(-1);
    // Passing -1 neither clears the pending type nor overwrites the stored choice.
    EXPECT_EQ(GetPendingGameType(), kChannel);
    EXPECT_EQ(config->GameTypeToActivate, kChannel);
    for (int session = 0; session < 2; ++session) {
        // Calls Create directly, because Make would set the pending type again and hide where it
        // comes from.
        machine = CSongStateMachine::Create();
        ASSERT_NE(CurrentGameType, nullptr) << session;
        EXPECT_EQ(CurrentGameType->GetTypeIndex(), kChannel) << session;
        machine->Destroy();
        machine = nullptr;
        // The first session's end clears the pending type, so the second session can get its
        // channel type only from the configuration.
        EXPECT_EQ(GetPendingGameType(), -1);
    }
}

TEST_F(SongSession, TheConfiguredGameTypeBecomesPending) {
    config->GameTypeToActivate = kChannel;
    // Choosing nothing must not disturb the configured type. With no type pending, Create takes
    // the one written directly into the configuration above.
    SetPendingGameType(-1);
    machine = CSongStateMachine::Create();
    ASSERT_NE(CurrentGameType, nullptr);
    EXPECT_EQ(CurrentGameType->GetTypeIndex(), kChannel);
    EXPECT_TRUE(IsQBTVGameType());
}

namespace {
// A game type that notes what the session looked like when it was started.
class CStartProbeType final : public CGameType_Base {
public:
    // Copies what it sees during the call, since a check made after StartSession returned could
    // not tell whether the players and flags were set before or after the type was started.
    void Start(CSongStateMachine* machine) override {
        m_pMachine = machine;
        ++m_uStarts;
        // Tolerates a missing player list or an empty slot 0 and records false in both cases.
        CPlayer* p = CGamePlayers::Get() ? CGamePlayers::Get()->GetPlayerChecked(0) : nullptr;
        m_bPlayerInSession = p && p->IsInSession();
        m_uAutoplay = machine ? machine->GetAutoplayFlags().m_auValues[0] : 0u;
    }
    CSongStateMachine* m_pMachine = nullptr;
    u32 m_uStarts = 0;
    bool m_bPlayerInSession = false;
    u32 m_uAutoplay = 0;
};
}  // namespace

// The session's start reaches the game type after the players and the
// autoplay flags, with the machine that runs the session.
TEST_F(SongSession, StartingTheSessionStartsTheGameType) {
    config->AutoplayAll = 1;
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    Make(kConcert);
    CGameTypeHolder& holder = machine->GetGameTypeHolder();
    // Removes the type that Make created, so the first start below runs without one.
    holder.Clear();
    machine->StartSession(1);  // no game type: nothing to start, the players still are
    EXPECT_TRUE(players->GetPlayerChecked(0)->IsInSession());
    // Undone so that the second start has to put the player into the session again; otherwise the
    // probe would see the result of the first.
    players->GetPlayerChecked(0)->EndSession();
    auto* probe = new CStartProbeType();
    // The probe is handed to the holder, and the test does not delete it.
    ASSERT_TRUE(holder.Add(probe));
    machine->StartSession(1);
    EXPECT_EQ(probe->m_uStarts, 1u);
    EXPECT_EQ(probe->m_pMachine, machine);
    EXPECT_TRUE(probe->m_bPlayerInSession);
    EXPECT_EQ(probe->m_uAutoplay, 1u);
}

namespace {
// A game type that notes each pause and resume it is told of, with the
// number of requests queued at that moment.
class CPauseProbeType final : public CGameType_Base {
public:
    // queued is the length of the request queue at the moment of the call, which shows whether the
    // machine had already acted.
    struct STelling {
        bool paused;
        i32 player;
        u32 queued;
    };
    void OnPlayerPaused(i32 player) override { Note(true, player); }
    void OnPlayerResumed(i32 player) override { Note(false, player); }
    std::vector<STelling> tellings;

private:
    void Note(bool paused, i32 player) {
        const CSongStateMachine* m = CSongStateMachine::Get();
        // Without a machine the count is 99, more than the queue's twelve places, so it can never
        // pass for an empty queue.
        tellings.push_back({paused, player, m ? m->GetStates()->GetRequestCount() : 99u});
    }
};
}  // namespace

// The game type hears of every pause and resume, before the machine acts on
// it, also of those that leave the song states as they are.
TEST_F(SongSession, TheGameTypeIsToldOfEveryPauseAndResumeFirst) {
    // The last column tells whether the machine queues a request of its own. The game type must be
    // told in every case, whatever that column says.
    const struct {
        const char* what;
        bool paused;
        u32 apply;
        bool blocked;
        i32 player;
        bool queued;
    } cases[] = {
        {"a pause that applies", true, 1, false, 0, true},
        {"a pause outside active gameplay", true, 0, false, 2, false},
        {"a pause while another player has its own menu", true, 1, true, 1, false},
        {"a resume", false, 1, false, 1, true},
        {"a resume while another player has its own menu", false, 1, true, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new machine and with it a new pause controller, so a block set in one
        // case does not reach the next.
        Make(kConcert);
        Frames(2);
        ASSERT_FALSE(machine->HasPendingRequests());
        CGameTypeHolder& holder = machine->GetGameTypeHolder();
        holder.Clear();
        // Clearing the holder also clears CurrentGameType, so the test sets it to the probe itself
        // below.
        ASSERT_EQ(CurrentGameType, nullptr);
        auto* probe = new CPauseProbeType();
        ASSERT_TRUE(holder.Add(probe));
        CurrentGameType = probe;
        // The open menu must belong to someone other than the player who pauses: slot 0 when
        // player 1 acts, and slot 1 otherwise.
        if (c.blocked) host.pause->states[c.player == 1 ? 0 : 1] = 2;
        const char* event = c.paused ? SongStateMachineEvents::kHasPaused : SongStateMachineEvents::kHasUnpaused;
        PostPause(event, c.paused ? 1 : 0, c.apply, c.player);
        ASSERT_EQ(probe->tellings.size(), 1u);
        EXPECT_EQ(probe->tellings[0].paused, c.paused);
        EXPECT_EQ(probe->tellings[0].player, c.player);
        EXPECT_EQ(probe->tellings[0].queued, 0u) << "told before the machine queued anything";
        const auto q = Queue(machine);
        ASSERT_EQ(q.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            // A resume queues its pop even though no pause came before it in this test. No update
            // follows, so the pop is never carried out.
            EXPECT_EQ(q[0].kind, u32(c.paused ? CStateStack::REQ_PUSH : CStateStack::REQ_POP));
        }
        machine->Destroy();
        machine = nullptr;
    }
}

// A game mode may make its new machine before the old one is gone. Each
// machine runs its own states, and the old one's end leaves the new one's
// states, game type and pending type alone.
TEST_F(SongSession, AnOlderMachineEndingLeavesTheNewerSessionWhole) {
    // Kept in a local because the fixture's pointer is about to take the newer machine. The test
    // has to destroy this one itself.
    CSongStateMachine* older = Make(kConcert);
    older->Update(kFrame);
    ASSERT_EQ(older->GetCurrentIndex(), SongStates::kLoadTrack);
    // Uses Create and not Make, so the pending type left by the older machine is taken over as it
    // stands.
    machine = CSongStateMachine::Create();
    CGameType_Base* newerType = CurrentGameType;
    ASSERT_NE(newerType, nullptr);
    for (i32 i = 0; i < i32(CSongStateMachine::kStateCount); ++i) {
        ASSERT_NE(machine->GetState(i), nullptr) << i;
        // Sharing state objects would let one machine's progress change the other's.
        EXPECT_NE(machine->GetState(i), older->GetState(i)) << CSongStateMachine::StateName(i);
        EXPECT_EQ(CSongStateMachine::Row(i).state, machine->GetState(i)) << "the table shows the newest";
    }
    // The older session still runs on its own states meanwhile.
    older->Update(kFrame);
    // The older machine goes on to wait-for-load even though the table now points to the newer
    // machine's states.
    EXPECT_EQ(older->GetCurrentIndex(), SongStates::kWaitForLoad);

    older->Destroy();
    // The older machine may clear the globals only where they still belong to it; here they belong
    // to the newer session.
    EXPECT_EQ(CurrentGameType, newerType);
    EXPECT_EQ(GetPendingGameType(), kConcert) << "the newer session's type is still pending";
    for (i32 i = 0; i < i32(CSongStateMachine::kStateCount); ++i)
        EXPECT_EQ(CSongStateMachine::Row(i).state, machine->GetState(i)) << i;
    // Done by hand because Make, which normally attaches the test's audio, was not used for this
    // machine.
    CurrentGameType->CreateTrackData()->m_pAudio = &audio;
    EXPECT_TRUE(RunTo(SongStates::kWaitForLoad));
    EXPECT_STREQ(Top(), "Gameplay_WaitForLoad");

    machine->Destroy();
    machine = nullptr;
    EXPECT_EQ(CurrentGameType, nullptr);
    EXPECT_EQ(GetPendingGameType(), -1);
    // Once the newer machine has gone too, nothing owns the rows any longer and each one must be
    // null.
    for (u32 i = 0; i < CSongStateMachine::kStateCount; ++i) EXPECT_EQ(CSongStateMachine::Row(i32(i)).state, nullptr);
}
