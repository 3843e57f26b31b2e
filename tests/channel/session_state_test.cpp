// The channel session state over the real event manager, game data, song
// state machine with its pause controller and dialog manager. The schedule
// is a small list of the test's own behind the session's schedule view.
#include "app/channel_session_views.h"
#include "channel/channel_session.h"
#include "channel/data/channel_databases.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/object_cast.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_manager.h"
#include "game/setlist/setlist_track_ring.h"
#include "game/session/pause_controller.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"
#include "game/stage/song_session_hosts.h"
#include "tests/support/channel_databases.h"
#include "tests/support/dialog_testing.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/pause_menu_host.h"
#include "ui/frontend/player_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Channel ids are 100 + index unless a case says otherwise.
class CTestSchedule final : public IQBTVSessionSchedule {
public:
    bool IsLoaded() override { return loaded; }
    u32 GetChannelCount() override { return u32(channels.size()); }
    i32 GetCurrentChannelIndex() override { return current; }
    bool GetChannelAt(u32 index, SChannel& out) override {
        // Both an index past the end and the index set as missing answer false and leave the
        // output untouched. The default of -1 makes no channel missing.
        if (index >= channels.size() || missing == i32(index)) return false;
        out = channels[index];
        return true;
    }
    i32 GetCurrentChannelId() override {
        // An index outside the list, such as the starting -1, answers -1 for "no channel".
        return current >= 0 && current < i32(channels.size()) ? i32(channels[u32(current)].m_uId) : -1;
    }
    i32 GetPreviousChannelId() override { return previous; }
    // Every call is recorded and answered with true, even for an id that is not in the list; the
    // current index moves only when the id is found. Tests read the record to check id and reason.
    bool ChangeChannel(i32 id, i32 reason) override {
        changes.push_back({id, reason});
        for (u32 i = 0; i < channels.size(); ++i)
            if (i32(channels[i].m_uId) == id) current = i32(i);
        return true;
    }
    // Takes the first channel that has both queued tracks and programmes. When none has both, the
    // current index stays where it was and the answer is false, which is what leads the session to
    // its schedule error.
    bool SelectFirstAvailableChannel() override {
        ++selections;
        for (u32 i = 0; i < channels.size(); ++i)
            if (channels[i].m_uQueuedTracks && channels[i].m_uProgrammes) {
                current = i32(i);
                return true;
            }
        return false;
    }
    bool IsCurrentPremiumShow() override { return premium; }
    void ClearPremiumSetlist() override { ++premiumClears; }
    i32 GetInitialOnboardingChannelId() override { return onboarding; }

    // One programme is the default, so a channel added with tracks can play unless a case passes 0
    // for either.
    void Add(u32 id, u32 tracks, bool tutorial = false, u32 programmes = 1) {
        SChannel c;
        c.m_uId = id;
        c.m_uQueuedTracks = tracks;
        c.m_bTutorial = tutorial;
        c.m_uProgrammes = programmes;
        channels.push_back(c);
    }

    std::vector<SChannel> channels;
    i32 current = -1;
    i32 previous = -1;
    i32 missing = -1;
    i32 onboarding = -1;
    bool loaded = true;
    bool premium = false;
    u32 premiumClears = 0;
    u32 selections = 0;
    std::vector<std::pair<i32, i32>> changes;
};

class CTestSessionHost final : public IQBTVSessionHost {
public:
    bool IsOffline() override { return offline; }
    bool IsRemoteTimeSyncOutstanding() override { return syncing; }
    bool IsServiceOnline() override { return online; }
    void RefreshRivalsArena() override { ++arenaRefreshes; }
    void SendLogInAward(const char* reason, i64 seconds) override { awards.push_back({reason, seconds}); }
    i64 GetRemoteTimeMs() override { return remoteMs; }
    i64 GetMonotonicMs() override { return monotonicMs; }
    f32 GetLogInIntervalMinutes() override { return intervalMinutes; }
    bool IsRivalsPlay() override { return rivals; }
    // A press can be read once only: the controls are handed out and cleared in the same call. The
    // count of reads shows whether the session polled at all, even when nothing was pressed.
    SChannelControls ReadChannelControls() override {
        ++reads;
        SChannelControls c = controls;
        controls = {};
        return c;
    }

    bool offline = false, syncing = false, online = true, rivals = false;
    u32 arenaRefreshes = 0, reads = 0;
    // Two separate clocks: the remote one gives the time sent with the log-in award, the monotonic
    // one measures the interval between awards. A test can move one without the other.
    i64 remoteMs = 0, monotonicMs = 0;
    f32 intervalMinutes = 0.0f;
    SChannelControls controls;
    std::vector<std::pair<std::string, i64>> awards;
};

// A game object is there; the guide's opening is counted.
class CTestGuideHost final : public IGuideHost {
public:
    bool HasGame() override { return true; }
    void OpenGuide(u32 withFade) override { opened.push_back(withFade); }
    std::vector<u32> opened;
};

class CPauseSessionHost final : public ISongSessionHost {
public:
    // Makes the real controller, which lets Pause() cast it back to its own type and the tests set
    // the pause state of single players.
    ISongPauseController* CreatePauseController() override { return new CGamePauseController(); }
};

// The two channel-change settings of the game.
bool g_settingExists = true;
// Indexed by kChannelChangeConfirm and kChannelChangeSecond. The hooks are free functions, so the
// values have to live outside the fixture, and SetUp sets them back for each test.
bool g_settings[2] = {};
// An unknown setting answers false and leaves the output as the caller had it.
bool GetSetting(u32 s, bool& on) {
    if (!g_settingExists || s > 1) return false;
    on = g_settings[s];
    return true;
}
bool SetSetting(u32 s, bool on) {
    if (!g_settingExists || s > 1) return false;
    g_settings[s] = on;
    return true;
}

// Collects what the event manager delivers. Nothing arrives here before a Dispatch, so tests
// dispatch before they look.
struct SHeard {
    std::vector<std::string> names;
    std::vector<CEventDataOnlineError> errors;
    void OnRequested(u32, u32, u32, uptr) { names.push_back(QBTVSession::kRequestedChannelIdSet); }
    void OnError(u32, u32 kind, u32, uptr value) {
        names.push_back("ERROR_ONLINE");
        // PayloadAs gives null for another payload kind, so an error with the wrong payload is
        // named in the list but adds no entry to errors.
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) errors.push_back(*e);
    }
};

class SessionState : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance for the whole process, so only the first test to get
        // here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        EventManager& events = EventManager::Instance();
        events.Subscribe(QBTVSession::kRequestedChannelIdSet, EventDelegate(&heard, &SHeard::OnRequested));
        events.Subscribe("ERROR_ONLINE", EventDelegate(&heard, &SHeard::OnError));
        // The views, hosts and menu hooks go in before the session is created, so it meets the
        // test's own from its first call on.
        IQBTVSessionSchedule::Install(&schedule);
        IQBTVSessionHost::Install(&host);
        IGuideHost::Install(&guideHost);
        g_settingExists = true;
        g_settings[0] = g_settings[1] = false;
        SPlayerMenuHooks hooks;
        hooks.pGetChannelChangeSetting = &GetSetting;
        hooks.pSetChannelChangeSetting = &SetSetting;
        PlayerMenus::SetHooks(hooks);
        DialogTesting::Reset();
        session = CQBTVSessionState::Create();
    }
    // Takes things down in the order of their use: the session first, while its host, schedule and
    // song machine still exist, then the machine, then the installed views.
    void TearDown() override {
        CQBTVSessionState::Destroy();
        EndMachine();
        DialogTesting::Reset();
        PlayerMenus::SetHooks(SPlayerMenuHooks());
        IGuideHost::Install(nullptr);
        IQBTVSessionHost::Install(nullptr);
        IQBTVSessionSchedule::Install(nullptr);
        EventManager& events = EventManager::Instance();
        // The delegates point into this fixture, which is about to be destroyed, so they must not
        // stay subscribed.
        events.Unsubscribe(QBTVSession::kRequestedChannelIdSet, EventDelegate(&heard, &SHeard::OnRequested));
        events.Unsubscribe("ERROR_ONLINE", EventDelegate(&heard, &SHeard::OnError));
        // Delivers what is still queued now that the fixture no longer listens, so that no event
        // of this test reaches the next one.
        events.Dispatch();
    }
    // The host is installed before the machine is made, because the machine gets its pause
    // controller from it. The fixture does not call this in SetUp: a test that skips it runs the
    // session without a song state machine.
    void StartMachine() {
        ISongSessionHost::Install(&songHost);
        machine = CSongStateMachine::Create();
    }
    // Works with no machine too, so TearDown can call it after any test, and a test can end one
    // machine and start another.
    void EndMachine() {
        if (machine) machine->Destroy();
        machine = nullptr;
        ISongSessionHost::Install(nullptr);
    }
    // Null without a machine, or when the controller is not the real pause controller.
    CGamePauseController* Pause() {
        return machine ? dynamic_cast<CGamePauseController*>(machine->GetPauseController()) : nullptr;
    }
    // The machine runs the requests it holds.
    void RunMachine() {
        // A requested state is entered on an update and not in the call that asks for it; three
        // updates leave room for the request and for what follows from it.
        for (int i = 0; i < 3; ++i) machine->Update(0.0f);
    }
    std::string MachineState() const {
        // An index without a name becomes an empty string, because a std::string must not be built
        // from null.
        const char* name = CSongStateMachine::StateName(machine->GetCurrentIndex());
        return name ? name : "";
    }
    // Dispatches first, then counts over everything heard since the names were last cleared. The
    // result is a running total: a second call with no new request gives the same number again.
    u32 Requested() {
        EventManager::Instance().Dispatch();
        u32 n = 0;
        for (const std::string& s : heard.names) n += s == QBTVSession::kRequestedChannelIdSet;
        return n;
    }
    // Running on channel 100 of three with tracks.
    void Running() {
        schedule.Add(100, 5);
        schedule.Add(101, 5);
        schedule.Add(102, 5);
        schedule.current = 0;
        // The first update takes the session from connecting to waiting for the schedule, the
        // second finds the schedule loaded and starts running.
        session->Update(0.0f);
        session->Update(0.0f);
        ASSERT_EQ(session->GetState(), CQBTVSessionState::kRunning);
        // Makes 100 both the applied and the requested channel, so a test begins with no change
        // outstanding and its first request is not refused for that reason.
        session->SetChannel(100);
    }

    CGameData data;
    CTestSchedule schedule;
    CTestSessionHost host;
    CTestGuideHost guideHost;
    CPauseSessionHost songHost;
    CSongStateMachine* machine = nullptr;
    SHeard heard;
    CQBTVSessionState* session = nullptr;
};

TEST_F(SessionState, CreateMakesOneInstanceThatGetAnswersAndDestroyClears) {
    EXPECT_EQ(CQBTVSessionState::Instance(), session);
    // A second Create hands back the existing session instead of making another.
    EXPECT_EQ(CQBTVSessionState::Create(), session);
    EXPECT_EQ(&CQBTVSessionState::Get(), session);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kConnecting);
    EXPECT_EQ(session->GetAppliedChannelId(), QBTVSession::kNoChannel);
    EXPECT_EQ(session->GetRequestedChannelId(), QBTVSession::kNoChannel);
    CQBTVSessionState::Destroy();
    EXPECT_EQ(CQBTVSessionState::Instance(), nullptr);
    // The fixture's pointer is stale after Destroy, so it is set to a new session before anything
    // uses it again.
    session = CQBTVSessionState::Create();
}

TEST_F(SessionState, RequestChannelIsTakenOnlyWhenNothingIsOutstandingAndItChangesSomething) {
    struct SCase {
        const char* name;
        // Equal values mean that nothing is outstanding; different ones put a change in flight
        // before the tested call. With 5 applied and 6 requested, a request for 7 is refused and 6
        // stays, forced or not.
        u32 applied, requested;
        i32 setlist;
        u32 id;
        bool force, taken;
    } cases[] = {
        {"first request", QBTVSession::kNoChannel, QBTVSession::kNoChannel, 0, 7, false, true},
        {"another channel", 5, 5, 0, 7, false, true},
        {"same channel on the live schedule", 5, 5, 0, 5, false, false},
        {"same channel forced", 5, 5, 0, 5, true, true},
        {"same channel on demand", 5, 5, 2, 5, false, true},
        {"another change outstanding", 5, 6, 0, 7, false, false},
        {"outstanding, forced too", 5, 6, 0, 7, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        session->Reset();
        session->SetChannel(c.applied);
        if (c.requested != c.applied) {
            session->SetChannel(c.applied);
            // The setup request uses reason 9, so a reason of 10 can only come from the tested
            // call.
            session->RequestChannel(c.requested, 9, true);
        }
        session->SetSetlistType(c.setlist);
        // Clears the block bit that the setup request raised; otherwise a refused request would
        // seem to have set it.
        data.SetBlockBits(0, QBTVSession::kBlockChannelRequest, 0);
        heard.names.clear();
        // Delivers the events of the setup and throws them away, so that the count below covers
        // the tested request alone.
        EventManager::Instance().Dispatch();
        heard.names.clear();
        const u32 before = session->GetRequestedChannelId();
        session->RequestChannel(c.id, 10, c.force);
        EXPECT_EQ(Requested(), c.taken ? 1u : 0u);
        EXPECT_EQ(session->GetRequestedChannelId(), c.taken ? c.id : before);
        EXPECT_EQ((data.GetBlockMask(0) & QBTVSession::kBlockChannelRequest) != 0, c.taken);
        if (c.taken) {
            EXPECT_EQ(session->GetChangeReason(), 10);
            EXPECT_TRUE(session->IsChannelChangePending());
        }
    }
}

TEST_F(SessionState, TheChannelChangeEventRequestsWithReasonTenAndItsForceFlag) {
    // Channel 4 is already applied, so a request for 4 changes nothing and only the force flag can
    // get it through.
    session->SetChannel(4);
    CEventDataChannelChange change;
    change.m_iChannel = 4;
    change.m_bFlagA = false;
    EventManager::Instance().Post(CEventName(QBTVSession::kChannelChange), SEventArg::Payload(&change));
    EXPECT_EQ(Requested(), 0u) << "the channel already applied, not forced";
    change.m_bFlagA = true;
    EventManager::Instance().Post(CEventName(QBTVSession::kChannelChange), SEventArg::Payload(&change));
    EXPECT_EQ(Requested(), 1u);
    EXPECT_EQ(session->GetRequestedChannelId(), 4u);
    EXPECT_EQ(session->GetChangeReason(), CQBTVSessionState::kReasonEvent);
    // Another payload kind is not a channel change.
    CEventDataChannelChangeCompleted other;
    other.m_iChannel = 9;
    // Settles the forced request from before. Without this the next event could be refused as a
    // second change, and the test would not show that the payload kind was the reason.
    session->SetChannel(4);
    EventManager::Instance().Post(CEventName(QBTVSession::kChannelChange), SEventArg::Payload(&other));
    // Still the one request from the forced event; a request for channel 9 would have made it two.
    EXPECT_EQ(Requested(), 1u);
}

TEST_F(SessionState, StepChannelSkipsChannelsThatCannotPlayAndWrapsBothWays) {
    struct SChan {
        u32 tracks;
        bool tutorial;
    };
    struct SCase {
        const char* name;
        std::vector<SChan> channels;
        i32 current;
        bool forward, back;
        // The onboarding value is a channel id while the missing one is an index: 101 and 1 both
        // mean the middle channel of three.
        i32 onboarding, missing;
        i32 expected;  // the id requested, -1 none
    } cases[] = {
        {"forward", {{1, false}, {1, false}, {1, false}}, 0, true, false, -1, -1, 101},
        {"back wraps from the first", {{1, false}, {1, false}, {1, false}}, 0, false, true, -1, -1, 102},
        {"forward wraps from the last", {{1, false}, {1, false}, {1, false}}, 2, true, false, -1, -1, 100},
        {"no direction", {{1, false}, {1, false}}, 0, false, false, -1, -1, -1},
        {"a single channel", {{1, false}}, 0, true, false, -1, -1, -1},
        {"empty channels are skipped", {{1, false}, {0, false}, {1, false}}, 0, true, false, -1, -1, 102},
        {"the onboarding channel is skipped", {{1, false}, {1, false}, {1, false}}, 0, true, false, 101, -1, 102},
        {"the other tutorial kind is skipped", {{1, false}, {1, true}, {1, false}}, 0, true, false, -1, -1, 102},
        {"a tutorial steps to a tutorial", {{1, true}, {1, false}, {1, true}}, 0, true, false, -1, -1, 102},
        {"a missing channel is skipped", {{1, false}, {1, false}, {1, false}}, 0, true, false, -1, 1, 102},
        {"nothing else can play", {{1, false}, {0, false}, {1, true}}, 0, true, false, -1, -1, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        schedule.channels.clear();
        // The id comes from the size of the list before the add, giving 100, 101, 102 in order, so
        // the expected ids can be read as positions.
        for (const SChan& ch : c.channels) schedule.Add(100 + u32(schedule.channels.size()), ch.tracks, ch.tutorial);
        schedule.current = c.current;
        schedule.onboarding = c.onboarding;
        schedule.missing = c.missing;
        session->Reset();
        session->SetChannel(100 + u32(c.current));
        Requested();
        heard.names.clear();
        // Each case steps with a new session, so no pending change or direction from the case
        // before can affect it.
        CQBTVSessionState::Destroy();
        session = CQBTVSessionState::Create();
        session->SetChannel(100 + u32(c.current));
        // The direction of the press comes from the controls.
        host.controls = {};
        // The direction is set directly, without going through a press. From index 0, back goes to
        // index 2 and so requests 102; with neither direction set no request is made.
        session->SetStepDirection(c.forward, c.back);
        session->StepChannel();
        if (c.expected < 0) {
            // With no channel to go to, the step ends without an event and without a pending
            // change, and does not request the current channel again.
            EXPECT_EQ(Requested(), 0u);
            EXPECT_FALSE(session->IsChannelChangePending());
        } else {
            EXPECT_EQ(Requested(), 1u);
            EXPECT_EQ(session->GetRequestedChannelId(), u32(c.expected));
            EXPECT_EQ(session->GetChangeReason(), CQBTVSessionState::kReasonStep);
        }
    }
}

TEST_F(SessionState, APendingChangeIsHandedToTheSongStateOnceItIsNotPaused) {
    Running();
    StartMachine();
    CGamePauseController* pause = Pause();
    ASSERT_NE(pause, nullptr);
    // The machine is really paused here through its own state, which is what the session checks
    // before it hands a change over.
    ASSERT_TRUE(machine->RequestState(CSongStateMachine::FindStateIndex("Gameplay_Paused")));
    RunMachine();
    ASSERT_TRUE(machine->IsPaused());

    session->RequestChannel(101, 10, false);
    session->Update(0.016f);
    EXPECT_TRUE(session->IsChannelChangePending()) << "paused: stays pending";
    // The block bit for a channel change is already up while the change waits for the pause to
    // end.
    EXPECT_NE(data.GetBlockMask(0) & QBTVSession::kBlockChangingChannel, 0u);

    // A new machine starts unpaused, while the session and its pending change live on. This ends
    // the pause without touching the session.
    EndMachine();
    StartMachine();
    ASSERT_FALSE(machine->IsPaused());
    session->Update(0.016f);
    EXPECT_FALSE(session->IsChannelChangePending());
    // The session's update only placed the request; the machine enters the changing state on its
    // own updates.
    RunMachine();
    EXPECT_EQ(MachineState(), "QBTV_ChangingChannel");
}

TEST_F(SessionState, WithoutASongStateMachinePendingChangesAndDeferredAdvancesAreDropped) {
    Running();
    // No machine was started in this test, so there is nothing the change could be handed to.
    session->RequestChannel(101, 10, false);
    ASSERT_TRUE(session->IsChannelChangePending());
    session->Update(0.016f);
    EXPECT_FALSE(session->IsChannelChangePending());
    // Dropping the change also leaves the block bit down; a bit left up would have no change to
    // end it.
    EXPECT_EQ(data.GetBlockMask(0) & QBTVSession::kBlockChangingChannel, 0u);
}

TEST_F(SessionState, AdvanceTrackTakesTheSetListEntriesAndChoosesLeadInOrNonePlaying) {
    StartMachine();
    // The first entry can play and leads to the lead-in, the second cannot and leads to the state
    // with nothing playing. The third serves the deferred advance, where only its id matters.
    SScheduledTrack a, b, c;
    a.m_uTrackId = 1;
    a.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
    b.m_uTrackId = 2;
    b.m_ePlayable = SScheduledTrack::PLAYABLE_NO;
    c.m_uTrackId = 3;
    session->SetChannel(5);
    // Leaves a change from 5 to 6 outstanding, so that the first advance has a requested channel
    // to make the applied one.
    session->RequestChannel(6, 10, false);
    session->AdvanceTrack(&a, &b);
    EXPECT_EQ(session->GetAppliedChannelId(), 6u) << "the requested channel becomes the applied one";
    EXPECT_EQ(session->GetCurrentTrack().m_uTrackId, 1u);
    EXPECT_EQ(session->GetNextTrack().m_uTrackId, 2u);
    // A single update, so the state is read as soon as it is entered; RunMachine afterwards lets
    // the machine go on from it.
    machine->Update(0.0f);
    EXPECT_EQ(MachineState(), "Gameplay_LeadIn");
    RunMachine();

    session->AdvanceTrack(&b, nullptr);
    EXPECT_EQ(session->GetPreviousTrack().m_uTrackId, 1u);
    EXPECT_EQ(session->GetCurrentTrack().m_uTrackId, 2u);
    // An empty record is recognised by comparing it with a newly made one, so the test does not
    // fix which id means "no track".
    EXPECT_EQ(session->GetNextTrack().m_uTrackId, SScheduledTrack().m_uTrackId) << "no following entry: empty";
    machine->Update(0.0f);
    EXPECT_EQ(MachineState(), "QBTV_NonePlaying");
    RunMachine();

    // Paused: only deferred; the next update that can carries it out.
    ASSERT_TRUE(machine->RequestState(CSongStateMachine::FindStateIndex("Gameplay_Paused")));
    RunMachine();
    // While paused the session keeps the entry aside: the current track stays 2 until the advance
    // is carried out.
    session->AdvanceTrack(&c, nullptr);
    EXPECT_TRUE(session->IsAdvanceDeferred());
    EXPECT_EQ(session->GetCurrentTrack().m_uTrackId, 2u);
    // As a new machine is not paused, the deferred advance can now go through.
    EndMachine();
    StartMachine();
    // The change still pending goes first, the advance on a later frame.
    session->Update(0.016f);
    EXPECT_TRUE(session->IsAdvanceDeferred());
    RunMachine();
    session->Update(0.016f);
    EXPECT_FALSE(session->IsAdvanceDeferred());
    EXPECT_EQ(session->GetCurrentTrack().m_uTrackId, 3u);
    // The deferred advance moves the records on just as a direct one does: 3 becomes current and
    // 2, current until now, becomes previous.
    EXPECT_EQ(session->GetPreviousTrack().m_uTrackId, 2u);
}

// A channel set list moving on hands its entries to the session through the
// installed view: the session takes the list's current entry and the one
// after it and asks the song state once per advance; an entry with nothing
// after it leaves the next record empty.
TEST_F(SessionState, AChannelSetListsAdvanceHandsItsEntriesToTheSessionOnce) {
    // Without the installed view the set list's advance would have no way to the session; nothing
    // in this test calls AdvanceTrack itself.
    AppChannelSessionViews::Install();
    CSetlistTrackSlots ring;
    ISetlistTrackRing::Install(&ring);
    StartMachine();
    SSetlistGameponentSetup setup;
    setup.m_iKind = 1;
    {
        // The inner block ends the set list before the ring and the view it works with are
        // removed.
        CGameponentSetlist setlist(setup);
        ASSERT_EQ(setlist.Initialise(nullptr), 0u);
        SSetlistEntry entries[3];
        const SScheduledTrack::EPlayable playable[3] = {SScheduledTrack::PLAYABLE_YES, SScheduledTrack::PLAYABLE_NO,
                                                        SScheduledTrack::PLAYABLE_YES};
        for (u32 i = 0; i < 3; ++i) {
            // Ids 40 to 42 are easily told from the index and from an empty record.
            entries[i].m_tTrack.m_uTrackId = 40 + i;
            entries[i].m_tTrack.m_ePlayable = playable[i];
            entries[i].m_szName.Format("track%u", i);
            entries[i].m_uKind = 1;
        }
        setlist.GetManager()->AddTracks(entries, 3);
        EventManager::Instance().Dispatch();
        const struct {
            u32 current, next;
            const char* state;
        } steps[] = {
            {40, 41, "Gameplay_LeadIn"},
            {41, 42, "QBTV_NonePlaying"},
            {42, SScheduledTrack().m_uTrackId, "Gameplay_LeadIn"},
        };
        // Before the first advance there is no previous track, so the first step expects the id of
        // an empty record.
        u32 previous = SScheduledTrack().m_uTrackId;
        for (const auto& step : steps) {
            setlist.GetManager()->IncreaseTrack();
            EventManager::Instance().Dispatch();
            EXPECT_EQ(session->GetCurrentTrack().m_uTrackId, step.current);
            EXPECT_EQ(session->GetNextTrack().m_uTrackId, step.next) << step.current;
            EXPECT_EQ(session->GetPreviousTrack().m_uTrackId, previous);
            // Checked before the machine updates, while the request is still held. A second path
            // from the set list to the song state would show as 2.
            EXPECT_EQ(machine->GetStates()->GetRequestCount(), 1u) << step.current;
            // The session's own frames add no second request.
            session->Update(0.016f);
            session->Update(0.016f);
            EXPECT_FALSE(session->IsAdvanceDeferred());
            EXPECT_EQ(machine->GetStates()->GetRequestCount(), 1u) << step.current;
            machine->Update(0.0f);
            EXPECT_EQ(MachineState(), step.state) << step.current;
            // Lets the machine work off the request, so that the next step starts counting from
            // none.
            RunMachine();
            // The track just taken is what the next step must report as its previous one.
            previous = step.current;
        }
    }
    ISetlistTrackRing::Install(nullptr);
    AppChannelSessionViews::Uninstall();
}

// What is on air, as the song states and the pause menus read it through
// the installed view: the playability of the track the session took, only
// while a channel game mode runs; 0 outside one.
TEST_F(SessionState, TheOnAirStateIsTheTakenTracksPlayabilityWhileAChannelModeRuns) {
    AppChannelSessionViews::Install();
    CTrackRingSessionHost game;
    CPauseMenuHost menus;
    // Reads the state in three ways: the song channel session, the track ring's host and the pause
    // menu's host. All three must agree at each step.
    auto states = [&] {
        return std::vector<i32>{ISongChannelSession::Get()->GetOnAirState(), game.GetOnAirState(),
                                menus.GetOnAirState()};
    };
    // 0 is outside a channel mode or without a track, 1 a track that can play, 2 one that cannot.
    const std::vector<i32> outside{0, 0, 0}, on{1, 1, 1}, nothing{2, 2, 2};
    StartMachine();
    SScheduledTrack playable, unplayable;
    playable.m_uTrackId = 1;
    playable.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
    unplayable.m_uTrackId = 2;
    unplayable.m_ePlayable = SScheduledTrack::PLAYABLE_NO;
    // The track is taken before the mode starts. The answer stays 0 until the start event, then
    // turns to 1 with no further advance.
    session->AdvanceTrack(&playable, nullptr);
    EXPECT_EQ(states(), outside) << "no channel game mode runs";

    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_STARTED"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(states(), on);
    RunMachine();
    session->AdvanceTrack(&unplayable, nullptr);
    EXPECT_EQ(states(), nothing);
    // Reset drops the taken track but not the knowledge that a mode runs: the next advance answers
    // 1 again without another start event.
    session->Reset();
    EXPECT_EQ(states(), outside) << "no track taken yet";
    RunMachine();
    session->AdvanceTrack(&playable, nullptr);
    EXPECT_EQ(states(), on);

    // The answer goes back to 0 when the unload starts, although the session still holds its
    // track.
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_UNLOAD_STARTED"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(states(), outside) << "the mode is leaving";
    AppChannelSessionViews::Uninstall();
    // With the view removed, the two hosts fall back to 0 instead of failing.
    EXPECT_EQ(game.GetOnAirState(), 0);
    EXPECT_EQ(menus.GetOnAirState(), 0);
}

TEST_F(SessionState, ConnectingWaitsForTheServiceThenTheScheduleThenRuns) {
    schedule.Add(100, 3);
    schedule.current = 0;
    // The three conditions are lifted one after another, so each update is held back by exactly
    // one of them: offline, then time sync, then the service.
    host.offline = true;
    session->Update(0.1f);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kConnecting);
    host.offline = false;
    host.syncing = true;
    session->Update(0.1f);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kConnecting);
    host.syncing = false;
    host.online = false;
    session->Update(0.1f);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kConnecting);
    // The rivals arena is not refreshed by an attempt that stays in connecting; the refresh comes
    // once, with the step out of it.
    EXPECT_EQ(host.arenaRefreshes, 0u);
    host.online = true;
    schedule.loaded = false;
    session->Update(0.1f);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kWaitingForSchedule);
    EXPECT_EQ(host.arenaRefreshes, 1u);
    session->Update(0.1f);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kWaitingForSchedule);
    schedule.loaded = true;
    session->Update(0.1f);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kRunning);
    // On entering the running state the session requests the channel that the schedule has as
    // current.
    EXPECT_EQ(session->GetRequestedChannelId(), 100u);
}

TEST_F(SessionState, AnOnDemandSetListSkipsTheScheduleWait) {
    session->SetSetlistType(2);
    // One update is enough here, where the live schedule takes two; the empty channel list does
    // not matter either.
    session->Update(0.1f);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kRunning);
}

TEST_F(SessionState, AScheduleWithNothingToPlayPostsTheErrorAndOpensTheGuideOnceAfterThreeSeconds) {
    // Neither channel can play: 100 has no tracks, and 101 has four tracks but no programmes. Both
    // parts are needed.
    schedule.Add(100, 0);
    schedule.Add(101, 4, false, 0);
    schedule.current = 0;
    session->Update(0.0f);
    session->Update(0.0f);
    EXPECT_EQ(schedule.selections, 1u) << "asked once to choose a playable channel";
    ASSERT_EQ(session->GetState(), CQBTVSessionState::kScheduleError);
    // The error was only posted during the update; it reaches the listener with this dispatch.
    EventManager::Instance().Dispatch();
    ASSERT_EQ(heard.errors.size(), 1u);
    const CEventDataOnlineError& e = heard.errors[0];
    EXPECT_EQ(e.m_iSource, 1);
    EXPECT_EQ(e.m_iCode, 0);
    EXPECT_EQ(e.m_iValueC, 3);
    EXPECT_EQ(e.m_iValueD, 2);
    EXPECT_STREQ(e.m_szOptionKey.c_str(), "STR_CONNECTIONERROR_TITLE");
    EXPECT_STREQ(e.m_szDescriptionKey.c_str(), "STR_CONNECTIONERROR_SCHEDULE_MESSAGE");

    for (int i = 0; i < 29; ++i) session->Update(0.1f);
    EXPECT_TRUE(guideHost.opened.empty()) << "2.9 s";
    // Takes the total to about 3.01 s. Another 0.1 would aim at exactly 3.0, where rounding in the
    // float sum could decide the result.
    session->Update(0.11f);
    ASSERT_EQ(guideHost.opened.size(), 1u);
    EXPECT_EQ(guideHost.opened[0], 1u);
    // A timer of -1 marks the guide as already opened, so the five more seconds below do not open
    // it again.
    EXPECT_FLOAT_EQ(session->GetScheduleErrorTimer(), -1.0f);
    for (int i = 0; i < 50; ++i) session->Update(0.1f);
    EXPECT_EQ(guideHost.opened.size(), 1u) << "once";
    EventManager::Instance().Dispatch();
    EXPECT_EQ(heard.errors.size(), 1u);
}

TEST_F(SessionState, APlayableChannelChosenByTheScheduleIsTaken) {
    schedule.Add(100, 0);
    schedule.Add(101, 4);
    schedule.current = 0;
    session->Update(0.0f);
    // Channel 100 has no tracks, so the session asks the schedule to choose. That moves the
    // current index to 101, which the session then requests instead of reporting an error.
    session->Update(0.0f);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kRunning);
    EXPECT_EQ(session->GetRequestedChannelId(), 101u);
}

TEST_F(SessionState, ResetAndResetForGameModeReturnToConnectingAndClearAPremiumSetList) {
    Running();
    // The set list type, the pending request and the premium flag are all set to something other
    // than their defaults, so each reset can be seen.
    session->SetSetlistType(3);
    session->RequestChannel(101, 10, false);
    schedule.premium = true;
    session->ResetForGameMode();
    EXPECT_EQ(schedule.premiumClears, 1u);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kConnecting);
    EXPECT_EQ(session->GetAppliedChannelId(), QBTVSession::kNoChannel);
    EXPECT_EQ(session->GetRequestedChannelId(), QBTVSession::kNoChannel);
    EXPECT_EQ(session->GetChangeReason(), 0);
    EXPECT_EQ(session->GetSetlistType(), 0);
    // The previous type is wiped as well. A mere change to type 0 would have left 3 here, as
    // ResetSchedule does with 2.
    EXPECT_EQ(session->GetPreviousSetlistType(), 0);
    // Back to 0 and not to the -1 of an opened guide, so a later schedule error can run its three
    // seconds anew.
    EXPECT_FLOAT_EQ(session->GetScheduleErrorTimer(), 0.0f);
    schedule.premium = false;
    session->ResetForGameMode();
    // Still 1: without a premium show the reset leaves the premium set list alone.
    EXPECT_EQ(schedule.premiumClears, 1u);
}

TEST_F(SessionState, ResetScheduleLeavesTheOnDemandListForThePreviousOrFirstChannel) {
    struct SCase {
        i32 previous;
        i32 expected;
    } cases[] = {{101, 101}, {-1, 100}, {-2, 100}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.previous);
        schedule.channels.clear();
        schedule.Add(100, 1);
        schedule.Add(101, 1);
        // Channel 101 is current, so the expected change to 100 is a real move and not one to the
        // same channel.
        schedule.current = 1;
        schedule.previous = c.previous;
        schedule.changes.clear();
        session->SetSetlistType(2);
        session->ResetSchedule();
        EXPECT_EQ(session->GetSetlistType(), 0);
        // The type that was left is remembered as the previous one, so it can still be told that
        // an on-demand list ran.
        EXPECT_EQ(session->GetPreviousSetlistType(), 2);
        ASSERT_EQ(schedule.changes.size(), 1u);
        EXPECT_EQ(schedule.changes[0].first, c.expected);
        // The second value is the reason that goes with the change; the schedule gets it together
        // with the id.
        EXPECT_EQ(schedule.changes[0].second, 5);
    }
}

class SessionControls : public SessionState {
protected:
    void SetUp() override {
        SessionState::SetUp();
        // The session runs first without a machine, then gets one. Its pause controller is needed
        // because the controls are only read while no player is paused.
        Running();
        StartMachine();
        session->SetChannelControlsEnabled(true);
    }
    // Sets up one press for the next read, which also clears it; pressing twice needs two calls.
    void Press(bool forward = true) {
        host.controls.m_bChange = true;
        host.controls.m_bForward = forward;
        host.controls.m_bBack = !forward;
    }
    CDialogRequest* Shown() { return DialogTesting::Head(0); }
    // Player 0 is playing again after the dialog's pause.
    void Resumed() {
        // A dialog pauses the game and answering it does not undo that here. All three players are
        // set back by hand, because a paused player keeps the controls from being read.
        for (u32 p = 0; p < 3; ++p) Pause()->SetPlayerPauseState(p, 0);
    }
};

TEST_F(SessionControls, TheControlsAreReadOnlyOnceTheCheckIntervalHasRun) {
    // Half a second is short of the check interval; the second half brings the timer to it and
    // gives the first read.
    session->Update(0.5f);
    EXPECT_EQ(host.reads, 0u);
    session->Update(0.5f);
    EXPECT_EQ(host.reads, 1u);
    session->Update(0.01f);
    EXPECT_EQ(host.reads, 2u) << "clamped: read every frame until one fires";
    // SetUp left the confirm setting off, and the remembered answer is now yes, so the press steps
    // at once without a dialog.
    g_settings[kChannelChangeSecond] = true;
    Press();
    session->Update(0.01f);
    EXPECT_EQ(session->GetRequestedChannelId(), 101u);
    const u32 reads = host.reads;
    // Only half the interval since the press was taken, so no read may happen yet.
    session->Update(0.5f);
    EXPECT_EQ(host.reads, reads) << "the timer restarted";
}

TEST_F(SessionControls, NothingIsReadOnDemandWithTheControlsOffOrWhileAPlayerIsPaused) {
    struct SCase {
        const char* name;
        i32 setlist;
        bool enabled;
        i32 pauseState;
    } cases[] = {{"on demand", 1, true, 0}, {"disabled", 0, false, 0}, {"player 1 paused", 0, true, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.reads = 0;
        session->SetSetlistType(c.setlist);
        session->SetChannelControlsEnabled(c.enabled);
        // Player 1 is paused and not player 0, to show that any player counts, not just the first.
        Pause()->SetPlayerPauseState(1, c.pauseState);
        // Two seconds is well past the interval, so only the condition of the case can be what
        // prevents the read.
        session->Update(2.0f);
        EXPECT_EQ(host.reads, 0u);
        session->SetSetlistType(0);
        session->SetChannelControlsEnabled(true);
        Pause()->SetPlayerPauseState(1, 0);
    }
    // With all conditions lifted, the same update does read, which shows that the cases above were
    // not simply waiting for the timer.
    session->Update(2.0f);
    EXPECT_EQ(host.reads, 1u);
}

TEST_F(SessionControls, WithoutConfirmationTheRememberedAnswerDecides) {
    g_settings[kChannelChangeConfirm] = false;
    // kChannelChangeSecond holds the remembered answer. With the dialog off it decides alone: off
    // drops the press, on steps.
    g_settings[kChannelChangeSecond] = false;
    Press();
    session->Update(1.0f);
    EXPECT_EQ(Requested(), 0u) << "the last answer was not the confirm option";
    EXPECT_EQ(DialogTesting::Count(), 0u);
    g_settings[kChannelChangeSecond] = true;
    // The first press was used up by its read, so this one is new. It goes back from 100, the
    // first channel, to 102, the last.
    Press(false);
    session->Update(1.0f);
    EXPECT_EQ(Requested(), 1u);
    EXPECT_EQ(session->GetRequestedChannelId(), 102u) << "back from the first wraps";
}

TEST_F(SessionControls, TheConfirmationDialogAsksAndItsConfirmStepsAndIsRemembered) {
    g_settings[kChannelChangeConfirm] = true;
    Press();
    session->Update(1.0f);
    CDialogRequest* d = Shown();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(d->title.c_str(), "STR_WARNING");
    EXPECT_STREQ(d->message.c_str(), "STR_CONFIRM_CHANNEL_CHANGE");
    ASSERT_EQ(d->optionCount, 3u);
    EXPECT_NE(Pause()->GetPlayerPauseState(0), 0) << "player 0 paused under the dialog";
    // The order of the options is part of the check: confirm is 0, cancel 1 and the check box 2.
    // The highlight of 1 below therefore means cancel.
    EXPECT_EQ(d->options[0]->id, QBTVSession::kOptionConfirm);
    EXPECT_EQ(d->options[1]->id, QBTVSession::kOptionCancel);
    EXPECT_EQ(d->highlight, 1u) << "the option without text is selected first";
    auto* never = ObjectAs<CCheckBoxDialogOption>(d->options[2]);
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(never->id, QBTVSession::kOptionNeverShow);
    // The box reads "never show", so it shows the opposite of the confirm setting.
    EXPECT_FALSE(never->checked) << "the confirm setting is on";
    EXPECT_EQ(Requested(), 0u);

    // The answer goes to the dialog by its ticket and runs the session's handler, which steps
    // forward from 100 to 101.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), QBTVSession::kOptionConfirm));
    EXPECT_EQ(Requested(), 1u);
    EXPECT_EQ(session->GetRequestedChannelId(), 101u);
    EXPECT_TRUE(g_settings[kChannelChangeSecond]) << "the confirm answer is remembered";

    // Cancelled: no step, and the answer is remembered as not confirmed.
    session->SetChannel(101);
    // With 101 settled as applied and the pause lifted, the second press is neither refused as
    // outstanding nor left unread.
    Resumed();
    Press();
    session->Update(1.0f);
    ASSERT_NE(Shown(), nullptr);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), QBTVSession::kOptionCancel));
    // The total is still the one request from the confirmed dialog, so cancelling has added none.
    EXPECT_EQ(Requested(), 1u);
    // The first answer had turned the setting on; cancelling turns it off again, so both
    // directions are written.
    EXPECT_FALSE(g_settings[kChannelChangeSecond]);
}

TEST_F(SessionControls, UnderAnOnDemandListTheDialogAsksToQuitIt) {
    session->SetSetlistType(2);
    // The dialog is opened directly, since a press would not be read while an on-demand list runs.
    session->ShowChangeChannelDialog();
    CDialogRequest* d = Shown();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->title.c_str(), "STR_QUIT_ONDEMAND_TITLE");
    EXPECT_STREQ(d->message.c_str(), "STR_QUIT_ONDEMAND_MESSAGE");
}

TEST_F(SessionControls, TheNeverShowBoxFlipsTheConfirmSettingAndShowsTheNewState) {
    g_settings[kChannelChangeConfirm] = true;
    session->ShowChangeChannelDialog();
    CDialogRequest* d = Shown();
    ASSERT_NE(d, nullptr);
    auto* never = ObjectAs<CCheckBoxDialogOption>(d->FindOptionById(QBTVSession::kOptionNeverShow));
    ASSERT_NE(never, nullptr);
    // Takes the dialog, the kind of change and the id of the option. The handler flips the setting
    // and then brings the box in line with it: setting off, box checked.
    session->OnNeverShowToggled(d, CQBTVSessionState::kOptionChangeToggle, QBTVSession::kOptionNeverShow);
    EXPECT_FALSE(g_settings[kChannelChangeConfirm]);
    EXPECT_TRUE(never->checked);
    session->OnNeverShowToggled(d, 4, QBTVSession::kOptionNeverShow);
    // The setting is off at this point, so a wrongly accepted call would flip it on and be
    // noticed.
    EXPECT_FALSE(g_settings[kChannelChangeConfirm]) << "other change kinds do nothing";
    session->OnNeverShowToggled(d, CQBTVSessionState::kOptionChangeToggle, QBTVSession::kOptionConfirm);
    EXPECT_FALSE(g_settings[kChannelChangeConfirm]) << "not a check box";
    // A second valid toggle goes back the other way, setting on and box empty, so the handler
    // flips and does not merely switch off.
    session->OnNeverShowToggled(d, CQBTVSessionState::kOptionChangeToggle, QBTVSession::kOptionNeverShow);
    EXPECT_TRUE(g_settings[kChannelChangeConfirm]);
    EXPECT_FALSE(never->checked);
}

TEST_F(SessionControls, RivalsPlayAsksBeforeTheChangeAndBeforeTheMenu) {
    // The confirm setting is off from SetUp, and the dialog still comes: in rivals play the
    // question does not depend on it.
    host.rivals = true;
    Press();
    session->Update(1.0f);
    CDialogRequest* d = Shown();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->message.c_str(), "STR_CONFIRM_RIVALS_CHANNEL_CHANGE");
    // Only confirm and cancel are offered; this question has no box to turn it off.
    EXPECT_EQ(d->optionCount, 2u);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), QBTVSession::kOptionConfirm));
    EXPECT_EQ(Requested(), 1u);

    session->SetChannel(101);
    // Needed for the same reason as after any dialog: a player still paused would keep the menu
    // press from being read.
    Resumed();
    host.controls.m_bMenu = true;
    session->Update(1.0f);
    d = Shown();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->title.c_str(), "STR_WARNING");
    EXPECT_STREQ(d->message.c_str(), "STR_CONFIRM_RIVALS_INTO_MENU");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), QBTVSession::kOptionConfirm));
    // The total stays at the one request from the first dialog.
    EXPECT_EQ(Requested(), 1u) << "the menu answer changes no channel";
}

TEST_F(SessionState, TheLogInHeartbeatSendsAtTheModeStartAndEachInterval) {
    host.intervalMinutes = 1.0f;
    // The award carries seconds: 5000000 ms of remote time become 5000.
    host.remoteMs = 5000000;
    host.monotonicMs = 1000;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_STARTED"), EventArgNone);
    EventManager::Instance().Dispatch();
    ASSERT_EQ(host.awards.size(), 1u);
    EXPECT_EQ(host.awards[0].first, "LogIn");
    EXPECT_EQ(host.awards[0].second, 5000);
    // 59 s after the first award, one second short of the one-minute interval, so nothing is sent.
    host.monotonicMs += 59000;
    session->Update(0.0f);
    EXPECT_EQ(host.awards.size(), 1u);
    // Now exactly 60 s have passed, and reaching the interval is enough for the next award.
    host.monotonicMs += 1000;
    session->Update(0.0f);
    EXPECT_EQ(host.awards.size(), 2u);
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_UNLOAD_STARTED"), EventArgNone);
    EventManager::Instance().Dispatch();
    // Two whole intervals go by after the unload started, yet no award follows until a mode runs
    // again.
    host.monotonicMs += 120000;
    session->Update(0.0f);
    EXPECT_EQ(host.awards.size(), 2u) << "paused between modes";
}

TEST_F(SessionState, TheChannelModesHostAnswersFromTheSessionsOwnState) {
    // Everything goes through the interface, so the test sees that the channel mode kind and the
    // session's set list type are one and the same value.
    IChannelModeHost& modes = *session;
    modes.SetChannelModeKind(2);
    EXPECT_EQ(modes.GetChannelModeKind(), 2);
    EXPECT_EQ(session->GetSetlistType(), 2);
    modes.ClearChannelModeKind();
    EXPECT_EQ(modes.GetChannelModeKind(), 0);
    EXPECT_EQ(modes.GetPreviousChannelModeKind(), 2);
    schedule.Add(100, 1);
    schedule.current = 0;
    // The schedule's current channel wins while there is one; the session's own record answers
    // only after the index has gone to -1.
    EXPECT_EQ(modes.GetCurrentChannelNumber(), 100);
    EXPECT_TRUE(modes.HasCurrentChannel());
    schedule.current = -1;
    session->SetCurrentChannel(7);
    EXPECT_EQ(modes.GetCurrentChannelNumber(), 7) << "the record's own without a schedule channel";
    // The state arrives as a plain number; 3 is the one that stands for kRunning.
    modes.SetSessionState(3);
    EXPECT_EQ(session->GetState(), CQBTVSessionState::kRunning);
}

}  // namespace

// The session's three operations for the channel databases, over the real
// databases, query repository and filtered download queue fetching from a
// real HTTP server.
namespace {

i64 g_nowMs = 1798977600000;  // 2027-01-03 12:00 UTC
i64 DatabaseNow() { return g_nowMs; }

class CListenerSchedule final : public IQBTVSessionSchedule {
public:
    // Called on the schedule in the course of a refresh, to register its listener again. The
    // renewals count refreshes; ready counts the times the databases then reported to this
    // listener.
    void RenewDatabaseListeners(CChannelDatabases& databases) override {
        ++renewals;
        databases.AddDatabasesReadyListener(CChannelDatabases::ReadyListener(this, &CListenerSchedule::OnReady));
    }
    void OnReady(CDatabase*) { ++ready; }
    u32 renewals = 0;
    u32 ready = 0;
};

class SessionDatabases : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Running());
        files.AddStatement("GetChannels", "SELECT Id, Title FROM Channel ORDER BY SortIndex;");
        files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE, "INSERT INTO Channel(Id, Title, SortIndex) VALUES(7, 'Rock', 1);");
        // The files are served under the local date of the same fixed time that the databases use
        // as their date source, so the day they ask for is the day the server has.
        SDateTime d;
        CTimeValue::FromMs(g_nowMs).ToLocalDateTime(d);
        files.Serve(server, d.year, d.month, d.day);
        rig.Start(sql.Path().string(), &server);
        rig.databases->SetDateSource(&DatabaseNow);
        IQBTVSessionSchedule::Install(&schedule);
        session = std::make_unique<CQBTVSessionState>();
        // The databases call the session back for a refresh through this delegate; with it the
        // full circle from request to renewed listeners runs in the test.
        rig.databases->SetRefreshHandler(CChannelDatabases::RefreshDelegate(session.get(), &CQBTVSessionState::RefreshDatabases));
    }
    void TearDown() override {
        // The session goes while its schedule is still installed.
        session.reset();
        IQBTVSessionSchedule::Install(nullptr);
    }

    // Members are made in the order written and destroyed in reverse. The folder must come before
    // the server, which is built with its path, and so outlives it.
    TempDir web;
    NginxServer server{web.Path()};
    CChannelDatabaseFiles files;
    TempDir sql;
    CChannelDatabasesRig rig;
    CListenerSchedule schedule;
    std::unique_ptr<CQBTVSessionState> session;
};

TEST_F(SessionDatabases, TheRevisionRequestLeadsToARefreshThatRenewsTheSchedulesListeners) {
    session->RequestRevisionDownload();
    session->RequestRevisionDownload();  // one at a time: the second finds the first live
    // Works the rig until the schedule's listener has been told that the databases are ready,
    // since the downloads take more than one step.
    ASSERT_TRUE(rig.RunUntil([&] { return schedule.ready >= 1; }));
    // Two requests but one renewal: the second request started no refresh of its own.
    EXPECT_EQ(schedule.renewals, 1u);
    EXPECT_EQ(rig.listeners.aReady.size(), 1u);
    EXPECT_FALSE(rig.databases->GetRevisionValidator().IsEmpty()) << "the revision answer reached the databases";
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i)
        EXPECT_EQ(rig.databases->GetEntry(i).m_eState, u32(CChannelDatabases::STATE_IN_USE)) << i;
}

TEST_F(SessionDatabases, ARequestedRefreshRunsAtOnceOnAnIdleConnection) {
    // The test rests on an idle main connection, so this is asserted before the request.
    ASSERT_TRUE(rig.databases->IsMainConnectionIdle());
    session->RequestDatabaseRefresh();
    EXPECT_EQ(schedule.renewals, 1u) << "idle: the refresh ran at once";
    // The renewal is immediate, but the ready report comes only after the downloads, so the rig
    // has to run for it.
    ASSERT_TRUE(rig.RunUntil([&] { return schedule.ready >= 1; }));
    EXPECT_EQ(rig.listeners.aReady.size(), 1u);
}

}  // namespace
