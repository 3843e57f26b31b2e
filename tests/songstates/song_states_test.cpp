#include "game/game.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_manager.h"
#include "game/stage/song_session_hosts.h"
#include "render/fade/screen_fade.h"
#include "tests/support/session_hooks.h"
#include "song_session_fixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace SongStateEvents;

const std::vector<std::string> kFlowEvents = {
    kLeadInEnter,  kLeadInExit,   kPlayingEnter, kPlayingExit, kLeadOutEnter, kCanIncreaseTrack, kAwardsModelDone,
    kRivalsDone,   kRewardXP,     kRewardCoins,  kLeadOutExit, kResultsEnter, kResultsExit,      kResultsGuitar,
    kResultsVocals, kResultsGuitarAndVocals};

}  // namespace

class SongStatesTest : public SongSession {
public:
    void SetUp() override {
        SongSession::SetUp();
        fade = CScreenFade::CreateInstance();
    }
    void TearDown() override {
        CScreenFade::DestroyInstance();
        SongSession::TearDown();
    }
    CScreenFade* fade = nullptr;
    // A concert session waiting for its track, as the set list finds it.
    void WaitingConcert() {
        Make(kConcert);
        Frames(2);
        ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kWaitForLoad);
    }
    void Go(i32 index) {
        machine->RequestState(index);
        machine->Update(kFrame);
        ASSERT_EQ(machine->GetCurrentIndex(), index);
    }
};

TEST_F(SongStatesTest, AConcertSongRunsFromLoadingToTheResults) {
    CEventRecorder events(kFlowEvents);
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    host.setlistSong = -1;  // the set list has not started: the players are activated
    WaitingConcert();
    // Waiting: the set list asks for the lead-in once the song is ready.
    Frames(5);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kWaitForLoad);
    Go(SongStates::kLeadIn);
    EXPECT_TRUE(guitarist->IsActivated());
    // The game's screen fade runs from opaque black to clear over 2 s.
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->IsFading());
    EXPECT_FLOAT_EQ(fade->GetAlpha(), 1.0f);
    for (u32 i = 0; i < 64; ++i) fade->Update(kFrame);
    EXPECT_FLOAT_EQ(fade->GetAlpha(), 0.5f);
    for (u32 i = 0; i < 64; ++i) fade->Update(kFrame);
    EXPECT_FLOAT_EQ(fade->GetAlpha(), 0.0f);
    Frames(3);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadIn);

    audio.leadInDone = true;
    ASSERT_TRUE(RunTo(SongStates::kPlaying));
    host.hasTrack = true;
    Frames(3);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
    host.audioEnded = true;
    ASSERT_TRUE(RunTo(SongStates::kLeadOut));
    // The lead-out waits for the set list to end.
    Frames(3);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadOut);
    Post(kSetlistFinished);
    ASSERT_TRUE(RunTo(SongStates::kResults));
    auto* concert = static_cast<CGameType_ViredArozaz*>(CurrentGameType);
    EXPECT_FALSE(concert->IsResultsDone());

    EXPECT_EQ(events.names,
              (std::vector<std::string>{kLeadInEnter, kLeadInExit, kPlayingEnter, kPlayingExit, kLeadOutEnter,
                                        kCanIncreaseTrack, kAwardsModelDone, kRivalsDone, kRewardXP, kRewardCoins,
                                        kLeadOutExit, kResultsGuitar, kResultsEnter, kCanIncreaseTrack}));
    for (const char* call : {"LoadMenuSystem UI_Phone/Results/ResultsFlow.xml", "MenuData QuickplayResults",
                             "InputSource 0", "InputSource 1", "Register Live Results", "GoTo QuickplayResults"})
        EXPECT_TRUE(host.Logged(call)) << call;

    events.names.clear();
    machine->Abort();
    EXPECT_EQ(events.names, std::vector<std::string>{kResultsExit});
    EXPECT_TRUE(host.Logged("Unregister Live Results"));
    EXPECT_TRUE(host.Logged("DeleteMenuSystem"));
    EXPECT_TRUE(concert->IsResultsDone());
}

TEST_F(SongStatesTest, TheRewardsServiceTakesOverTheEndOfSongRewards) {
    CEventRecorder events(kFlowEvents);
    host.rewardsService = true;
    WaitingConcert();
    Go(SongStates::kLeadOut);
    Go(SongStates::kResults);
    EXPECT_EQ(events.names, (std::vector<std::string>{kLeadOutEnter, kCanIncreaseTrack, kAwardsModelDone,
                                                      kLeadOutExit, kResultsEnter, kCanIncreaseTrack}));
}

// The game's own session host asks the kill switch through the session
// hooks: the lead-out leaves the end-of-song rewards to the rewards service
// only when the kill switch says it runs; without hooks there is none.
TEST_F(SongStatesTest, TheGamesHostLeavesTheRewardsToTheServiceOnlyWhenTheKillSwitchAllowsIt) {
    const struct {
        bool hooks;
        bool available;
        bool rewardsPosted;
    } cases[] = {{false, false, true}, {true, false, true}, {true, true, false}};
    IGameSessionHooks* saved = GameHost::GetSessionHooks();
    for (const auto& c : cases) {
        CTestSessionHooks hooks;
        hooks.available = c.available;
        GameHost::SetSessionHooks(c.hooks ? &hooks : nullptr);
        WaitingConcert();
        Go(SongStates::kLeadOut);
        CEventRecorder events(kFlowEvents);
        CTrackRingSessionHost gameHost;
        ISongSessionHost::Install(&gameHost);
        machine->Abort();  // the lead-out is left
        ISongSessionHost::Install(&host);
        const std::vector<std::string> rewards{kRivalsDone, kRewardXP, kRewardCoins};
        std::vector<std::string> expected{kAwardsModelDone};
        if (c.rewardsPosted) expected.insert(expected.end(), rewards.begin(), rewards.end());
        expected.push_back(kLeadOutExit);
        EXPECT_EQ(events.names, expected) << c.hooks << c.available;
        if (c.hooks) {
            EXPECT_EQ(hooks.lastService, 25u);
        }
        machine->Destroy();
        machine = nullptr;
    }
    GameHost::SetSessionHooks(saved);
}

// The concert type draws the song's video in every state's render but the
// results': their enter hides it, their exit shows it again.
TEST_F(SongStatesTest, NoSongVideoIsDrawnBehindTheResults) {
    class CVideo final : public ITrackVideoObject {
    public:
        int renders = 0;
        void Start() override {}
        void Render() override { ++renders; }
    } video;
    WaitingConcert();
    CGameponentDataTrack* track = CurrentGameType->GetTrackData();
    ASSERT_NE(track, nullptr);
    track->m_pVideo = &video;
    track->m_iLoadState = kLoadReady;
    machine->Render();
    EXPECT_EQ(video.renders, 1);
    Go(SongStates::kResults);
    machine->Render();
    machine->Render();
    EXPECT_EQ(video.renders, 1) << "drawn behind the results";
    Go(SongStates::kLoadTrack);
    machine->Render();
    EXPECT_EQ(video.renders, 2) << "not shown again once the results are left";
    track->m_pVideo = nullptr;
}

TEST_F(SongStatesTest, TheEndOfTheSetListInAChannelStopsTheLeadOutWithoutARequest) {
    typeHost.hasSetlist = true;
    Make(kChannel);
    Frames(2);
    Go(SongStates::kLeadOut);
    Post(kSetlistFinished);
    EXPECT_FALSE(machine->HasPendingRequests());
    EXPECT_TRUE(machine->GetState(SongStates::kLeadOut)->IsCovered());
    Frames(3);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadOut);
}

TEST_F(SongStatesTest, ResultsThatLeaveToTheGuideOpenItAndPostNothing) {
    CEventRecorder events(kFlowEvents);
    host.results.leaveToGuide = true;
    WaitingConcert();
    Go(SongStates::kResults);
    EXPECT_TRUE(host.Logged("OpenGuide"));
    EXPECT_FALSE(host.Logged("Register Live Results"));
    EXPECT_TRUE(events.names.empty());
    machine->Abort();
    EXPECT_TRUE(events.names.empty());  // no menu system: no exit event
}

TEST_F(SongStatesTest, TheResultsFlowFileFollowsTheScreen) {
    struct {
        bool external;
        i32 idiom;
        const char* file;
    } cases[] = {
        {true, 0, "UI_Console/Results/ResultsFlow.xml"}, {true, 1, "UI_Console/Results/ResultsFlow.xml"},
        {false, 0, "UI_Phone/Results/ResultsFlow.xml"},  {false, 1, "UI_Tablet/Results/ResultsFlow.xml"},
        {false, 2, "UI/Results/ResultsFlow.xml"},        {false, -1, "UI/Results/ResultsFlow.xml"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CSongState_Results::ChooseResultsFlow(c.external, c.idiom), c.file) << c.external << c.idiom;
    // The state asks the display host.
    display.external = true;
    WaitingConcert();
    Go(SongStates::kResults);
    EXPECT_TRUE(host.Logged("LoadMenuSystem UI_Console/Results/ResultsFlow.xml"));
}

TEST_F(SongStatesTest, TheResultsMenuIsAnnouncedByTheRolesPlayed) {
    struct {
        u32 roles[2];
        const char* event;
    } cases[] = {
        {{1u << kRoleGuitar, 0}, kResultsGuitar},
        {{1u << kRoleVocals, 0}, kResultsVocals},
        {{1u << kRoleGuitar, 1u << kRoleVocals}, kResultsGuitarAndVocals},
        {{0, 0}, nullptr},
    };
    for (const auto& c : cases) {
        players->RemoveAllPlayers();
        for (u32 i = 0; i < 2; ++i)
            if (c.roles[i]) players->AddPlayer(i32(i), c.roles[i], i + 1);
        CEventRecorder events({kResultsGuitar, kResultsVocals, kResultsGuitarAndVocals});
        WaitingConcert();
        Go(SongStates::kResults);
        if (c.event)
            EXPECT_EQ(events.names, std::vector<std::string>{c.event});
        else
            EXPECT_TRUE(events.names.empty());
        machine->Destroy();
        machine = nullptr;
    }
}

TEST_F(SongStatesTest, ANamedResultsTargetGetsItsMenuAndBackground) {
    static const int target = 0;
    host.results.namedTarget = &target;
    host.results.namedTargetMenu = "RivalsResults";
    host.results.backgroundSetlistName = "Arena";
    WaitingConcert();
    Go(SongStates::kResults);
    for (const char* call : {"MenuData RivalsResults",
                             "Background RivalsResults art/ui/images/Backgrounds/LiveQuickPlayResults/Arena.img",
                             "GoTo RivalsResults"})
        EXPECT_TRUE(host.Logged(call)) << call;
    EXPECT_FALSE(host.Logged("MenuData QuickplayResults"));
}

TEST_F(SongStatesTest, QuickplayResultsShowTheBackgroundOfTheSongsSetList) {
    host.songSetlist = "Festival";
    WaitingConcert();
    Go(SongStates::kResults);
    EXPECT_TRUE(host.Logged("Background (first) art/ui/images/Backgrounds/LiveQuickPlayResults/Festival.img"));
    EXPECT_TRUE(host.Logged("MenuData QuickplayResults"));
}

TEST_F(SongStatesTest, TheLeadInEndsByTheTrackEndLessItsTolerance) {
    struct {
        i32 mode;
        f32 time;
        bool leadOut;
    } cases[] = {
        {2, 89.5f, false}, {2, 90.0f, true},  // a concert track: no tolerance
        {0, 88.0f, false}, {0, 88.5f, true},  // a channel track: 1.5 s before the end
    };
    for (const auto& c : cases) {
        host.trackMode = c.mode;
        host.hasTrack = true;
        host.trackEnd = 90.0f;
        host.tolerance = 1.5f;
        WaitingConcert();
        Go(SongStates::kLeadIn);
        CGameTimeRecord::Get()->SetTime(c.time);
        machine->Update(kFrame);
        EXPECT_EQ(machine->HasPendingRequests(), c.leadOut) << c.mode << " " << c.time;
        if (c.leadOut) {
            machine->Update(kFrame);
            EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadOut);
        }
        machine->Destroy();
        machine = nullptr;
    }
}

TEST_F(SongStatesTest, PlayingReportsAFailedMusicAndLeavesOnTheLeadOutFrame) {
    CEventRecorder events({PlayerEvents::kTrackAssetError});
    WaitingConcert();
    Go(SongStates::kPlaying);
    host.hasTrack = true;
    host.musicRecord = 2;
    Frames(2);
    EXPECT_EQ(events.names.size(), 2u);
    EXPECT_EQ(events.texts[0], "Tracks/Song/Music.ogg 0");
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
    Post(kOnLeadOutFrame);
    machine->Update(kFrame);
    EXPECT_TRUE(machine->HasPendingRequests());
    machine->Update(kFrame);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadOut);
    // Left: the lead-out frame no longer reaches the state.
    Post(kOnLeadOutFrame);
    EXPECT_FALSE(static_cast<CSongState_Playing*>(machine->GetState(SongStates::kPlaying))->IsLeadOutFrame());
}

TEST_F(SongStatesTest, WaitingToPlayGoesToTheLeadInOrToNothingOnAir) {
    struct {
        EType type;
        i32 mode;
        bool session;
        i32 onAir;
        i32 next;
    } cases[] = {
        {kConcert, 2, false, -1, SongStates::kLeadIn},
        {kChannel, 0, true, 2, SongStates::kNonePlaying},
        {kChannel, 1, true, 2, SongStates::kNonePlaying},
        {kChannel, 2, true, 2, SongStates::kLeadIn},
        {kChannel, 0, false, 2, SongStates::kLeadIn},
        {kChannel, 0, true, 1, SongStates::kLeadIn},
    };
    typeHost.hasSetlist = true;
    for (const auto& c : cases) {
        host.trackMode = c.mode;
        host.channelSession = c.session;
        host.onAir = c.onAir;
        Make(c.type);
        Frames(2);
        Go(SongStates::kWaitForPlay);
        machine->Update(kFrame);
        EXPECT_EQ(machine->GetCurrentIndex(), c.next) << c.type << c.mode << c.session << c.onAir;
        machine->Destroy();
        machine = nullptr;
    }
}

TEST_F(SongStatesTest, NothingOnAirHidesTheHUDAndShowsItAgain) {
    CEventRecorder events({kNonePlayingEnter, kCanIncreaseTrack, kHUDDisable, kHUDEnable, kNonePlayingExit});
    typeHost.hasSetlist = true;
    Make(kChannel);
    Frames(2);
    Go(SongStates::kNonePlaying);
    Go(SongStates::kIdle);
    EXPECT_EQ(events.names, (std::vector<std::string>{kNonePlayingEnter, kCanIncreaseTrack, kHUDDisable, kHUDEnable,
                                                      kNonePlayingExit}));
}

TEST_F(SongStatesTest, CoveringFollowsTheStateAndWhetherGameplayIsActive) {
    struct {
        i32 index;
        bool coveredLive;    // in a channel without a set list
        bool coveredStage;
    } cases[] = {
        {SongStates::kLoadTrack, true, true},        {SongStates::kWaitForLoad, true, true},
        {SongStates::kWaitForPlay, true, true},      {SongStates::kLeadIn, false, true},
        {SongStates::kPlaying, false, true},         {SongStates::kPaused, false, true},
        {SongStates::kLeadOut, false, true},         {SongStates::kResults, false, false},
        {SongStates::kIdle, false, false},           {SongStates::kNonePlaying, false, true},
        {SongStates::kChangingChannel, true, true},  {SongStates::kChannelUnavailable, false, true},
    };
    for (bool stage : {false, true}) {
        typeHost.hasSetlist = false;
        Make(stage ? kConcert : kChannel);
        for (const auto& c : cases) {
            CSongState* s = machine->GetState(c.index);
            s->OnCovered("Gameplay_Paused");
            EXPECT_EQ(s->IsCovered(), stage ? c.coveredStage : c.coveredLive) << c.index << stage;
            s->OnUncovered("Gameplay_Paused");
            EXPECT_FALSE(s->IsCovered()) << c.index;
        }
        machine->Destroy();
        machine = nullptr;
    }
}

TEST_F(SongStatesTest, ALiveChannelChangesChannelOnceItsTrackHasLoaded) {
    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kWaitForLoad);
    Frames(2);
    EXPECT_FALSE(machine->HasPendingRequests());  // not loaded yet
    // The channel type is loaded once its session is and the primary user plays.
    typeHost.channelState = 3;
    typeHost.primaryPlayer = true;
    machine->Update(kFrame);
    machine->Update(kFrame);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kChangingChannel);
}

// A track of the ring whose loading thread owns the load state: it writes it
// under the track's lock, and a reset is finished by the thread, later.
class CThreadedTrack final : public ISongSessionTrack {
public:
    explicit CThreadedTrack(i32 state) : m_state(state), m_thread([this] { Run(); }) {}
    ~CThreadedTrack() override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    i32 GetLoadState() const override {
        std::lock_guard<std::mutex> g(m_lock);
        return m_state;
    }
    void RestorePreviousPlayState() override {
        std::lock_guard<std::mutex> g(m_lock);
        m_playState = m_previousPlayState;
        m_previousPlayState = 0;
    }
    void Reset() override {
        std::lock_guard<std::mutex> g(m_lock);
        ++resets;
        m_resetAsked = true;
        m_wake.notify_all();
    }
    // Lets the thread finish a reset it was asked for.
    void Release() {
        std::lock_guard<std::mutex> g(m_lock);
        m_released = true;
        m_wake.notify_all();
    }
    i32 PlayState() const {
        std::lock_guard<std::mutex> g(m_lock);
        return m_playState;
    }
    std::atomic<u32> resets{0};

private:
    void Run() {
        std::unique_lock<std::mutex> g(m_lock);
        while (!m_quit) {
            if (m_resetAsked && m_released) {
                m_state = kLoadInvalid;
                m_resetAsked = false;
            }
            m_wake.wait(g);
        }
    }
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    i32 m_state;
    i32 m_playState = 1;
    i32 m_previousPlayState = 2;
    bool m_resetAsked = false;
    bool m_released = false;
    bool m_quit = false;
    std::thread m_thread;
};

// Waits (a bounded time) for the track's thread to let go.
bool WaitForInvalid(const CThreadedTrack& track) {
    for (u32 i = 0; i < 2000 && track.GetLoadState() != kLoadInvalid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return track.GetLoadState() == kLoadInvalid;
}

TEST_F(SongStatesTest, AChannelChangeWaitsForEveryTrackToLetGo) {
    CEventRecorder events({kTelemetryChannelChange, kSpinnerShow, kChannelChangeRequested, kScheduledChannelChanged,
                           kChannelChangeResetCompleted, kSpinnerHide, kChannelChangeCompleted, kPlayingAbort});
    CThreadedTrack unloading(kLoadUnloading), ready(kLoadReady), loading(kLoadLoading), empty(kLoadInvalid);
    ISongSessionTrack* tracks[] = {&unloading, &ready, &loading, &empty};
    for (u32 i = 0; i < 4; ++i) host.tracks[i] = tracks[i];
    host.hasSlot = true;
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    p->Activate();
    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    Go(SongStates::kPlaying);
    Go(SongStates::kChangingChannel);
    EXPECT_EQ(events.names, (std::vector<std::string>{kPlayingAbort, kTelemetryChannelChange, kSpinnerShow,
                                                      kChannelChangeRequested, kScheduledChannelChanged}));
    for (const char* call : {"BlockBits 16 1", "EndSong", "ResetSetlist", "QBTV _root.fadeOffPrompt"})
        EXPECT_TRUE(host.Logged(call)) << call;
    EXPECT_TRUE(p->IsAsleep());
    auto* state = static_cast<CSongState_ChangingChannel*>(machine->GetState(SongStates::kChangingChannel));
    EXPECT_TRUE(state->IsResetPending());
    // The entering update already reset the unloading and the ready track;
    // the one still loading (state 0) and the empty one are left alone.
    EXPECT_EQ(unloading.PlayState(), 2);
    EXPECT_GE(unloading.resets.load(), 1u);
    EXPECT_GE(ready.resets.load(), 1u);
    EXPECT_EQ(loading.resets.load(), 0u);
    EXPECT_EQ(empty.resets.load(), 0u);

    Frames(3);
    EXPECT_TRUE(state->IsResetPending());  // the threads have not let go
    unloading.Release();
    ready.Release();
    EXPECT_TRUE(WaitForInvalid(unloading));
    EXPECT_TRUE(WaitForInvalid(ready));
    Frames(3);
    // The track still loading holds the change back.
    EXPECT_TRUE(state->IsResetPending());
    EXPECT_FALSE(host.Logged("ReleaseTrackRing"));
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kChangingChannel);
    machine->Destroy();
    machine = nullptr;
}

TEST_F(SongStatesTest, AChannelChangeCompletesOnceTheTracksAreEmpty) {
    CEventRecorder events({kChannelChangeResetCompleted, kSpinnerHide, kChannelChangeCompleted});
    CThreadedTrack ready(kLoadReady);
    host.tracks[0] = &ready;
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    p->Activate();
    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    Go(SongStates::kChangingChannel);
    ready.Release();
    ready.Reset();
    ASSERT_TRUE(WaitForInvalid(ready));
    host.loaderIdle = false;
    Frames(2);
    auto* state = static_cast<CSongState_ChangingChannel*>(machine->GetState(SongStates::kChangingChannel));
    EXPECT_TRUE(state->IsResetPending());  // the file loader is still busy
    host.loaderIdle = true;
    machine->Update(kFrame);
    state = static_cast<CSongState_ChangingChannel*>(machine->GetState(SongStates::kChangingChannel));
    EXPECT_FALSE(state->IsResetPending());
    EXPECT_TRUE(host.Logged("ReleaseTrackRing"));
    EXPECT_TRUE(host.Logged("ResetPlayerPowers"));
    EXPECT_EQ(events.names, std::vector<std::string>{kChannelChangeResetCompleted});
    Frames(2);
    EXPECT_EQ(events.names.size(), 1u);  // announced once

    Go(SongStates::kLeadIn);
    EXPECT_EQ(events.names, (std::vector<std::string>{kChannelChangeResetCompleted, kSpinnerHide,
                                                      kChannelChangeCompleted}));
    EXPECT_FALSE(p->IsAsleep());
    EXPECT_TRUE(host.Logged("QBTV _root.fadeOnPrompt"));
    EXPECT_TRUE(host.Logged("BlockBits 16 0"));
}

// A concert paused in a song's lead-out, with the song's time already past
// its end (the next track was still getting ready): the set list moves on
// only once play resumes. Moved on under the pause, its lead-in (or the
// results) would take the paused state's place, and the resume would then
// leave the old song's lead-out on top for good.
TEST_F(SongStatesTest, APausedConcertMovesOnToTheNextSongOrTheResultsOnlyOnceResumed) {
    const struct {
        u32 tracks;
        i32 after;  // the state the concert goes on to
    } cases[] = {{2, SongStates::kLeadIn}, {1, SongStates::kResults}};
    for (const auto& c : cases) {
        CSetlistTrackSlots slots;
        ISetlistTrackRing::Install(&slots);
        CGameTimeRecord::Get()->SetTime(0.0f);
        {
            WaitingConcert();
            SSetlistGameponentSetup setup;
            setup.m_iKind = 2;
            setup.m_szName.Assign("Encore");
            CGameponentSetlist setlist(setup);
            ASSERT_EQ(setlist.Initialise(nullptr), 0u);
            SSetlistEntry entries[2];
            entries[0].m_szName.Assign("first");
            entries[1].m_szName.Assign("second");
            setlist.GetManager()->AddTracks(entries, c.tracks);
            setlist.Update(kFrame);  // idle -> playing
            setlist.Update(kFrame);  // the first track loads
            slots.Complete(0, 3, 10.0f);
            setlist.Update(kFrame);  // it becomes current and asks for its lead-in
            machine->Update(kFrame);
            ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kLeadIn);
            setlist.Update(kFrame);  // a second track loads beside it
            Go(SongStates::kPlaying);
            Go(SongStates::kLeadOut);
            CGameTimeRecord::Get()->SetTime(10.0f);
            Pause();
            machine->Update(kFrame);
            ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
            if (c.tracks == 2) slots.Complete(1, 3, 20.0f);
            for (u32 i = 0; i < 3; ++i) {
                setlist.Update(kFrame);
                machine->Update(kFrame);
            }
            EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPaused) << c.tracks;
            EXPECT_EQ(setlist.GetManager()->GetCurrentIndex(), 0) << c.tracks;
            EXPECT_FALSE(setlist.GetManager()->IsFinished()) << c.tracks;
            Resume();
            machine->Update(kFrame);
            EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadOut) << c.tracks;
            for (u32 i = 0; i < 3; ++i) {
                setlist.Update(kFrame);
                machine->Update(kFrame);
            }
            EXPECT_EQ(machine->GetCurrentIndex(), c.after) << c.tracks;
            EXPECT_EQ(machine->GetStates()->GetDepth(), 1u) << c.tracks;
            machine->Destroy();
            machine = nullptr;
        }
        ISetlistTrackRing::Install(nullptr);
    }
}

// A track whose load failed stays failed until it is reset: the change of
// channel resets it with the others instead of waiting for it for ever.
TEST_F(SongStatesTest, AChannelChangeLetsGoOfATrackThatFailedToLoad) {
    for (const i32 failed : {kLoadMissingAudio, kLoadMissingArchive, kLoadMissingVideo}) {
        CEventRecorder events({kChannelChangeResetCompleted});
        CThreadedTrack track(failed);
        track.Release();  // its thread finishes a reset at once
        host.tracks[0] = &track;
        typeHost.hasSetlist = false;
        Make(kChannel);
        Frames(2);
        Go(SongStates::kChangingChannel);
        EXPECT_TRUE(WaitForInvalid(track)) << failed;
        Frames(2);
        EXPECT_EQ(events.names, std::vector<std::string>{kChannelChangeResetCompleted}) << failed;
        machine->Destroy();
        machine = nullptr;
        host.tracks[0] = nullptr;
    }
}

TEST_F(SongStatesTest, AnAbortedChannelChangeHidesTheSpinnerAndCompletesNothing) {
    CEventRecorder events({kSpinnerHide, kChannelChangeCompleted});
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    p->Activate();
    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    Go(SongStates::kChangingChannel);
    Post(kChannelChangeAbort);
    EXPECT_TRUE(static_cast<CSongState_ChangingChannel*>(machine->GetState(SongStates::kChangingChannel))->IsAborted());
    host.log.clear();
    Go(SongStates::kLeadIn);
    EXPECT_EQ(events.names, std::vector<std::string>{kSpinnerHide});
    EXPECT_FALSE(host.Logged("QBTV _root.fadeOnPrompt"));
    EXPECT_TRUE(host.Logged("BlockBits 16 0"));
    EXPECT_TRUE(p->IsAsleep());
}

// The channel's own schedule keeps the four upcoming items of the channel
// it shows. A change of channel through the game's host empties it, so the
// items the populator then fetches for the new channel are taken and the
// set list starts on them, not on the old channel's next song.
TEST_F(SongStatesTest, AChannelChangeEmptiesTheScheduleOfTheChannelLeft) {
    auto items = [](const char* channel, i64 from) {
        std::vector<SSetlistEntry> out(4);
        for (u32 i = 0; i < 4; ++i) {
            out[i].m_szName.Format("%s%u", channel, i);
            out[i].m_tTrack.m_tStart = CTimeValue::FromMs(from + i64(i) * 1000);
            out[i].m_tTrack.m_tEnd = CTimeValue::FromMs(from + i64(i) * 1000 + 999);
            out[i].m_uKind = 1;
        }
        return out;
    };
    CGameponentDateTimeData now;
    CSetlistManager schedule(0, &now);
    schedule.Assign("ScheduledSetlist", 0, 4, true);
    schedule.ResetIndices();
    CSetlistManager::SetCurrent(&schedule);
    const std::vector<SSetlistEntry> first = items("a", 0);
    schedule.AddTracks(first.data(), 4);
    schedule.IncreaseTrack();  // the first channel's first item plays
    ASSERT_EQ(schedule.GetSetlist().m_uCount, 4u);

    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    CTrackRingSessionHost gameHost;
    ISongSessionHost::Install(&gameHost);
    Go(SongStates::kChangingChannel);
    ISongSessionHost::Install(&host);
    EXPECT_EQ(schedule.GetCurrentIndex(), -1);
    const std::vector<SSetlistEntry> second = items("b", 500);
    schedule.AddTracks(second.data(), 4);
    const CSetlistRecord& list = schedule.GetSetlist();
    EXPECT_EQ(list.m_uCount, 4u);
    for (u32 i = 0; i < 4; ++i) {
        const std::string expected = "/QBTV/b" + std::to_string(i);
        EXPECT_EQ(std::string(list.GetEntry(i32(i))->m_szName.c_str()), expected) << i;
        EXPECT_EQ(list.GetEntry(i32(i))->m_tTrack.m_tStart.GetMs(), 500 + i64(i) * 1000) << i;
    }
    // The list keeps its assignment.
    EXPECT_STREQ(list.m_szName.c_str(), "ScheduledSetlist");
    EXPECT_EQ(list.m_uRingSize, 4u);
    EXPECT_TRUE(list.m_bLooping);
    machine->Destroy();
    machine = nullptr;
    CSetlistManager::SetCurrent(nullptr);
}

// The game's own session host calls the channel's movie through the game
// types' host: the prompt fades off as the channel change begins and on
// again once it completes, but not after an abort.
TEST_F(SongStatesTest, TheGamesHostFadesTheChannelPromptThroughTheChannelMovie) {
    for (const bool aborted : {false, true}) {
        typeHost.hasSetlist = false;
        typeHost.channelMovieCalls.clear();
        Make(kChannel);
        Frames(2);
        CTrackRingSessionHost gameHost;
        ISongSessionHost::Install(&gameHost);
        Go(SongStates::kChangingChannel);
        if (aborted) Post(kChannelChangeAbort);
        Go(SongStates::kLeadIn);
        ISongSessionHost::Install(&host);
        std::vector<std::string> expected{"_root.fadeOffPrompt"};
        if (!aborted) expected.push_back("_root.fadeOnPrompt");
        EXPECT_EQ(typeHost.channelMovieCalls, expected) << aborted;
        machine->Destroy();
        machine = nullptr;
    }
}

// The game's own session host covers a channel change with a fade of its
// own, black at once, for as long as the changing state lives; the state
// going takes the fade with it.
TEST_F(SongStatesTest, TheGamesHostCoversAChannelChangeWithItsOwnFade) {
    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    CTrackRingSessionHost gameHost;
    ISongSessionHost::Install(&gameHost);
    EXPECT_EQ(gameHost.GetChannelFade(), nullptr);
    Go(SongStates::kChangingChannel);
    ASSERT_NE(gameHost.GetChannelFade(), nullptr);
    machine->Update(kFrame);
    machine->Render();
    EXPECT_FLOAT_EQ(gameHost.GetChannelFade()->GetAlpha(), 1.0f);
    EXPECT_NE(gameHost.GetChannelFade()->GetState(), u32(FADE_IDLE));
    machine->Destroy();
    machine = nullptr;
    EXPECT_EQ(gameHost.GetChannelFade(), nullptr) << "the state's end releases the fade";
    EXPECT_EQ(gameHost.GetChannelFadeLayer(), nullptr);
    ISongSessionHost::Install(&host);
}

// The game's own session host clears the game object's last event (no
// marker, the lowest time) as each lead-in begins; without a game object
// the lead-in runs as before.
TEST_F(SongStatesTest, TheGamesHostClearsTheGamesLastEventAsTheLeadInBegins) {
    CTrackRingSessionHost gameHost;
    ASSERT_EQ(CGame::GetInstance(), nullptr);
    WaitingConcert();
    ISongSessionHost::Install(&gameHost);
    Go(SongStates::kLeadIn);
    ISongSessionHost::Install(&host);
    machine->Destroy();
    machine = nullptr;

    Pointer<CGame> game = CGame::Create();
    CGame::SetInstance(game.Get());
    WaitingConcert();
    ISongSessionHost::Install(&gameHost);
    Frames(3);
    EXPECT_EQ(game->GetLastEventMarker(), 0) << "only the lead-in clears it";
    EXPECT_EQ(game->GetLastEventTime(), 0.0f);
    Go(SongStates::kLeadIn);
    EXPECT_EQ(game->GetLastEventMarker(), -1);
    EXPECT_EQ(game->GetLastEventTime(), -FLT_MAX);
    ISongSessionHost::Install(&host);
    machine->Destroy();
    machine = nullptr;
    CGame::SetInstance(nullptr);
    game.Reset();
}

TEST_F(SongStatesTest, APlayersPerformanceStandsWhileTheSongIsPaused) {
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 0);
    ASSERT_NE(p, nullptr);
    WaitingConcert();
    Go(SongStates::kPlaying);
    u32 before = p->GetPerformance()->m_uUpdates;
    p->Update(kFrame);
    EXPECT_EQ(p->GetPerformance()->m_uUpdates, before + 1) << "playing";
    Pause();
    machine->Update(kFrame);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    before = p->GetPerformance()->m_uUpdates;
    p->Update(kFrame);
    EXPECT_EQ(p->GetPerformance()->m_uUpdates, before) << "paused";
    Resume();
    machine->Update(kFrame);
    ASSERT_NE(machine->GetCurrentIndex(), SongStates::kPaused);
    before = p->GetPerformance()->m_uUpdates;
    p->Update(kFrame);
    EXPECT_EQ(p->GetPerformance()->m_uUpdates, before + 1) << "resumed";
}

TEST_F(SongStatesTest, ThePauseOverlayIsDrawnAndUpdatedOnlyWhileTheGameIsPausedOnTop) {
    WaitingConcert();
    Go(SongStates::kPlaying);
    machine->Render();
    EXPECT_EQ(host.pause->renders, 0u);
    const u32 playingUpdates = host.pause->updates;
    EXPECT_GT(playingUpdates, 0u);  // the playing state runs the pause update
    Pause();
    machine->Update(kFrame);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    const u32 before = host.pause->updates;
    machine->Update(kFrame);
    // Only the paused state on top: the covered playing state stands.
    EXPECT_EQ(host.pause->updates, before + 1);
    machine->Render();
    machine->Render();
    EXPECT_EQ(host.pause->renders, 2u);
    machine->Abort();
    machine->Render();  // no states: nothing drawn
    EXPECT_EQ(host.pause->renders, 2u);
}

// The channel's lead-out frame comes one frame before the item ends, so it
// can arrive just after the music's end already asked for the lead-out. It
// belongs to that song: the next song plays on until its own end.
TEST_F(SongStatesTest, ALeadOutFrameLeftOverFromTheLastSongDoesNotEndTheNextOne) {
    WaitingConcert();
    Go(SongStates::kPlaying);
    host.hasTrack = true;
    host.audioEnded = true;
    machine->Update(kFrame);
    ASSERT_TRUE(machine->HasPendingRequests()) << "the music's end asks for the lead-out";
    Post(kOnLeadOutFrame);
    machine->Update(kFrame);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kLeadOut);

    host.audioEnded = false;
    Go(SongStates::kLeadIn);
    Go(SongStates::kPlaying);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
    Frames(3);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kPlaying);
    EXPECT_FALSE(machine->HasPendingRequests());
    // Its own lead-out frame still ends it.
    Post(kOnLeadOutFrame);
    Frames(2);
    EXPECT_EQ(machine->GetCurrentIndex(), SongStates::kLeadOut);
}
