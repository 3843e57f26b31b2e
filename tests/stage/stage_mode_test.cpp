/*
 * Runs the concert mode, its loading screen and the hosts that answer for a song session, and
 * checks them through their getters and the names of the events they post. Tests that activate the
 * mode take it through BeginLoad, OnLoadComplete, Start, Stop, BeginUnload and OnUnloadComplete in
 * that order. An event log is declared before the object it watches, so it hears the first events
 * and outlives that object. The players, the game instance, the file system and the hosts are
 * shared by the whole process, so a test that makes or replaces one puts the earlier state back
 * before it ends.
 */
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/track_payloads.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/setlist_manager.h"
#include "game/stage/song_session_hosts.h"
#include "game/track/track.h"
#include "video/track_video.h"
#include "core/string/paths.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/save/save_manager.h"
#include "storage/save_storage.h"
#include "storage/storage_services.h"
#include "tests/storage/temp_dir.h"
#include "stage_fixture.h"
#include "tests/support/mode_pass_log.h"

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

class StageLoadingScreen : public StageTest {};

// With no current track the screen waits until the video manager's load
// time-out (20 s as it is made) and then reports the failure; the spinner
// shows once, after three seconds, and is hidden when the screen ends.
TEST_F(StageLoadingScreen, WithoutATrackItFailsAtTheTimeOutAndShowsTheSpinnerOnce) {
    // The clock counts 1000 ticks a second and Advance rounds to the nearest tick, so the steps
    // below add up exactly: 2900 + 200 + 16800 + 100 = 20000 ticks. Without the rounding a step
    // could fall one tick short and the last update would miss the time-out.
    CStepTicks ticks;
    CStageEventLog log({StageEvents::kSpinnerActivated, StageEvents::kSpinnerDeactivated, StageEvents::kSpinnerShow,
                        StageEvents::kSpinnerHide});
    CStageLoadingScreen screen(&ticks);
    screen.Begin();
    EXPECT_TRUE(screen.IsActive());
    EXPECT_FLOAT_EQ(screen.GetSpinnerDelay(), 3.0f);
    ticks.Advance(2.9);
    EXPECT_TRUE(screen.Update(nullptr));
    EXPECT_FALSE(screen.IsSpinnerShown());
    // The total is now 3.1 s, just past the three-second delay. The check before it at 2.9 s
    // brackets the moment the spinner appears.
    ticks.Advance(0.2);
    EXPECT_TRUE(screen.Update(nullptr));
    EXPECT_TRUE(screen.IsSpinnerShown());
    ticks.Advance(16.8);  // 19.9 s
    EXPECT_TRUE(screen.Update(nullptr));
    EXPECT_TRUE(screen.IsActive());
    // The limit is inclusive: an update at 20.0 s already fails, where the one at 19.9 s did not.
    // That update also ends the screen by itself, so IsActive is false before End is called.
    ticks.Advance(0.1);  // exactly the time-out
    EXPECT_FALSE(screen.Update(nullptr));
    EXPECT_FALSE(screen.IsActive());
    screen.End();  // a second end does nothing
    // One show is expected although two more updates run after the spinner appears, and one hide
    // and one deactivation although End is called again. The hide comes before the deactivation.
    const std::vector<std::string> expected = {StageEvents::kSpinnerActivated, StageEvents::kSpinnerShow,
                                               StageEvents::kSpinnerHide, StageEvents::kSpinnerDeactivated};
    EXPECT_EQ(log.entries, expected);
}

TEST_F(StageLoadingScreen, EndingBeforeTheSpinnerShowsHidesNothing) {
    CStepTicks ticks;
    // The activation event is left out of the log, so a screen ended at 1.0 s should leave the
    // deactivation as the one entry. A hide without an earlier show would appear here and fail the
    // comparison.
    CStageEventLog log({StageEvents::kSpinnerShow, StageEvents::kSpinnerHide, StageEvents::kSpinnerDeactivated});
    CStageLoadingScreen screen(&ticks);
    screen.Begin();
    ticks.Advance(1.0);
    EXPECT_TRUE(screen.Update(nullptr));
    screen.End();
    EXPECT_EQ(log.entries, std::vector<std::string>{StageEvents::kSpinnerDeactivated});
    // A paused screen does not count time.
    screen.Begin();
    // This is a second run of the same screen, so the zero below also shows that Begin drops the
    // 1.0 s counted before. The 30 s step is longer than both the spinner delay and the time-out;
    // if it were counted, Update would return false.
    screen.SetPaused(true);
    ticks.Advance(30.0);
    EXPECT_TRUE(screen.Update(nullptr));
    EXPECT_DOUBLE_EQ(screen.GetElapsed(), 0.0);
}

class StageMode : public StageTest {};

TEST_F(StageMode, ADisconnectionWhileLoadingFailsTheLoadAndTheModeStillActivates) {
    CGameModeViredArozaz mode(Launch(0, false));
    EXPECT_EQ(mode.GetTrackLoadFailure(), 0u);
    // The mode has been constructed but BeginLoad has not been called, so it must already be
    // listening for the disconnection at this point. The failure is visible as soon as Post
    // returns.
    EventManager::Instance().Post(CEventName(StageEvents::kPlatformDisconnected), EventArgNone);
    EXPECT_EQ(mode.GetTrackLoadFailure(), 1u);
    // A failed load still reports as loaded. If it gave 0 here, whoever waits on IsLoaded would
    // never get to activation.
    EXPECT_EQ(mode.IsLoaded(), 1u);  // the failure path runs in the mode's update
}

// Without a set list nothing will read customisations, so the HUD guitars
// are asked for at once; a named set list leaves them to its customisations.
TEST_F(StageMode, LoadingPostsItsStartWithTheSetListNameAndAnEmptyNameLoadsNoArchive) {
    constexpr const char* kCustomGuitar = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";
    // The fixture's TearDown does not destroy the players, so this test does it itself after the
    // loop. Both cases run with the same single guitarist.
    CGamePlayers* players = CGamePlayers::Create();
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    const struct {
        const char* name;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {StageEvents::kSpinnerActivated, StageEvents::kLoadStarted, kCustomGuitar}},
        {"Warm-up Set", {StageEvents::kSpinnerActivated, StageEvents::kLoadStarted}},
    };
    for (const auto& c : cases) {
        // Each case gets a new log, so entries from the first cannot leak into the second. The
        // archive event is subscribed but stands in neither expected list, which makes the
        // comparison fail if an archive load is reported.
        CStageEventLog log(
            {StageEvents::kLoadStarted, StageEvents::kArchiveLoaded, StageEvents::kSpinnerActivated, kCustomGuitar});
        {
            CGameModeViredArozaz mode(Launch(0, false, c.name));
            mode.BeginLoad();
            EXPECT_EQ(mode.IsLoaded(), 1u);
            EXPECT_TRUE(mode.GetLoadingScreen().IsActive());
        }
        // The mode's scope has closed by now, so an event posted while it was being destroyed
        // would be in the log too and would break the match.
        EXPECT_EQ(log.entries, c.expected) << '"' << c.name << '"';
    }
    CGamePlayers::Destroy();
}

// The concert waits while the save game loads or is set up; other save work
// (a delete still to be reported) does not hold it.
TEST_F(StageMode, LoadingWaitsForTheSaveGameToLoadButNotForOtherSaveWork) {
    TempDir dir;
    Platform::SetDocumentsPath(dir.Path().string().c_str());
    // Remembered so the end of the test can prove the current manager is the same one, or still
    // none. The inner scope matters: CTestFileSystem has to be destroyed before that comparison.
    const FileSystemManager* before = FileSystemManager::Get();
    {
        CTestFileSystem files;
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(dir.Path().string().c_str());
        desc.uFlags = NATIVE_WRITABLE;
        // The mount handle is kept because the manager may be the process's own and outlive this
        // test. The temporary directory must then be unmounted by hand.
        u32 mount = 0;
        ASSERT_EQ(CNativeFilesystem::Create(files.Get(), "/", desc, 99, &mount), 0u);
        StorageServices::Start(files.Get(), SStorageServicesSettings());
        SaveManager* saves = StorageServices::GetSaveManager();
        ASSERT_NE(saves, nullptr);
        {
            CGameModeViredArozaz mode(Launch(0, false, ""));
            mode.BeginLoad();
            EXPECT_EQ(mode.IsLoaded(), 1u);
            // Deleting a save that does not exist still leaves the manager in state 1 until its
            // next update. The mode stays loaded meanwhile, so a busy save manager alone does not
            // hold the concert.
            saves->DeleteSave(0, CFixedString<32>("NoSuchSave"));
            ASSERT_EQ(saves->GetState(), 1u);  // reported at the next update
            EXPECT_EQ(mode.IsLoaded(), 1u);
            // Here the pending work is a load, and IsLoaded drops to 0 even though the mode had
            // already reported 1. The answer is worked out at each call and not latched.
            saves->LoadSection(0, CFixedString<32>("NoSuchSection"));
            EXPECT_EQ(mode.IsLoaded(), 0u);
            // The load needs real time and StorageServices::Update to be reported. The loop sleeps
            // 2 ms up to 500 times, about one second, and stops early once the state leaves 1. If
            // the load never finishes, the check after the loop fails and the test does not hang.
            for (int i = 0; i < 500 && saves->GetState() == 1; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                StorageServices::Update();
            }
            // The section does not exist, so a load that finds nothing must release the concert
            // just as a successful one would.
            EXPECT_EQ(mode.IsLoaded(), 1u);
        }
        // Order matters: the services stop while their files are still mounted, then the save
        // storage goes, then the mount, and last the file system at the end of the scope.
        StorageServices::Stop();
        CSaveStorage::Destroy();
        files.Get()->Unmount(mount);
    }
    Platform::SetDocumentsPath(nullptr);
    EXPECT_EQ(FileSystemManager::Get(), before) << "the concerts after this test load their tracks through it";
}

TEST_F(StageMode, AQuickPlayTakesTheSetListNameOfItsFirstTrackOnlyWhenTheTrackIsKnown) {
    SViredArozazLaunchData launch = Launch(1, false, "Kept");
    // No track with this id has been made known to the test, so the lookup finds nothing and the
    // launch keeps the name it came with. Only the constructor runs, so the name is settled there.
    launch.m_auTrackIds[0] = 987654;
    launch.m_uTrackIdCount = 1;
    CGameModeViredArozaz mode(launch);
    EXPECT_STREQ(mode.GetLaunch().m_szSetlistName.c_str(), "Kept");
}

class SongSessionHosts : public StageTest {};

TEST_F(SongSessionHosts, TheyInstallTogetherAndAnswerForAnEmptyRing) {
    // Kept to show that destroying the hosts brings back the session host that was installed
    // earlier, whatever it was. The clock media and the calibration are expected to be null
    // afterwards.
    ISongSessionHost* before = ISongSessionHost::Get();
    {
        CSongSessionHosts hosts;
        EXPECT_EQ(ISongSessionHost::Get(), &hosts.GetSessionHost());
        ASSERT_NE(IGameClockMedia::Get(), nullptr);
        ASSERT_NE(IGameTimeCalibration::Get(), nullptr);
        ISongSessionHost& host = ISongSessionHost::Current();
        EXPECT_FALSE(host.HasCurrentTrack());
        // The session host must answer with no track ring at all: a null track, and -1 for the
        // track mode. Callers therefore have to check GetTrack before using it.
        EXPECT_EQ(host.GetTrack(0), nullptr);  // no ring
        EXPECT_EQ(host.GetCurrentTrackMode(), -1);
        EXPECT_FALSE(IGameClockMedia::Get()->HasCurrentTrack());
        CTrackManager* ring = CTrackManager::Create();
        ring->Init(nullptr, Pointer<CVideoStreamSource>(), kTrackModeConcert, nullptr, nullptr);
        // Once initialised the ring has four slots, 0 to 3, and index 4 gives null. A slot exists
        // before anything is loaded into it, with load state kLoadInvalid, and none of them is
        // current yet.
        ASSERT_NE(host.GetTrack(3), nullptr);
        EXPECT_EQ(host.GetTrack(4), nullptr);
        EXPECT_EQ(host.GetTrack(3)->GetLoadState(), kLoadInvalid);
        EXPECT_FALSE(host.HasCurrentSlot());
        EXPECT_TRUE(host.IsFileLoaderIdle());
        CTrackManager::Destroy();
        // Without a results host a flow file that is not there gives no
        // menu system (an earlier run in this process may have left the
        // shipped bundle, whose flow is there, mounted).
        ISongResultsHost* results = ISongResultsHost::Get();
        // The installed results host is taken away just for the next call and put back straight
        // after, so the hosts object finds its own state unchanged when it is destroyed.
        ISongResultsHost::Install(nullptr);
        EXPECT_FALSE(host.LoadResultsMenuSystem("UI_Phone/Results/NoSuchFlow.xml"));
        ISongResultsHost::Install(results);
    }
    EXPECT_EQ(ISongSessionHost::Get(), before);
    EXPECT_EQ(IGameClockMedia::Get(), nullptr);
    EXPECT_EQ(IGameTimeCalibration::Get(), nullptr);
}

// The results' session values come from the game: its current festival,
// when that names a results menu, is the named target with that menu; a
// game started as an onboarding game leaves for the guide.
TEST_F(SongSessionHosts, TheResultsFollowTheGamesFestivalAndItsOnboardingFlag) {
    CSongSessionHosts hosts;
    ISongSessionHost& host = ISongSessionHost::Current();
    SResultsSessionValues values;
    // The values are filled with leftovers first, so the checks prove that the call resets each of
    // them when there is no game and does not merely leave them alone.
    values.leaveToGuide = true;
    values.namedTargetMenu = "stale";
    host.GetResultsSessionValues(values);
    EXPECT_EQ(values.namedTarget, nullptr) << "no game";
    EXPECT_EQ(values.namedTargetMenu, nullptr);
    EXPECT_FALSE(values.leaveToGuide);

    // The test installs its own game and sets the instance to null at the end. That restores the
    // earlier state only if there was no game to begin with, hence the assertion.
    ASSERT_EQ(CGame::GetInstance(), nullptr);
    Pointer<CGame> game = CGame::Create();
    CGame::SetInstance(game.Get());
    auto data = std::make_unique<CGameData>();
    // Only the first festival gets a results menu. The second shows that being the current
    // festival is not enough: without a menu name it yields neither target nor menu.
    CFestival named, unnamed;
    named.m_szResultsMenu.Assign("LiveResults");
    struct SCase {
        CFestival* festival;
        bool onboarding;
        const void* target;
        const char* menu;
    };
    const SCase cases[] = {
        {nullptr, false, nullptr, nullptr},
        {nullptr, true, nullptr, nullptr},
        {&named, false, &named, "LiveResults"},
        {&named, true, &named, "LiveResults"},
        {&unnamed, false, nullptr, nullptr},
    };
    // The target is compared by address, so it must be the festival object itself. The onboarding
    // flag decides leaveToGuide alone: it is true with no festival as well as with the named one,
    // and the target does not change with it.
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.festival == &named) << " " << c.onboarding);
        game->m_pCurrentFestival = c.festival;
        data->m_bOnboardingSetlist = c.onboarding;
        SResultsSessionValues out;
        host.GetResultsSessionValues(out);
        EXPECT_EQ(out.namedTarget, c.target);
        if (c.menu)
            EXPECT_STREQ(out.namedTargetMenu, c.menu);
        else
            EXPECT_EQ(out.namedTargetMenu, nullptr);
        EXPECT_EQ(out.leaveToGuide, c.onboarding);
    }
    // The festivals are locals, so the game's pointer to them is cleared before they go. The
    // instance is set to null before the last reference held here is released, so that no dangling
    // game stays current.
    game->m_pCurrentFestival = nullptr;
    data.reset();
    CGame::SetInstance(nullptr);
    game.Reset();
}

TEST_F(SongSessionHosts, CalibrationSettingsStartFromTheConfigurationAndKeepWhatIsStored) {
    CConfigTimeCalibration calibration;
    f32 record[IGameTimeCalibration::kValues] = {1.0f, 2.0f, 3.0f};
    calibration.SetRecord(record);
    f32 back[IGameTimeCalibration::kValues] = {};
    calibration.GetRecord(back);
    EXPECT_FLOAT_EQ(back[2], 3.0f);
    calibration.StoreSetting(IGameTimeCalibration::kAudioVideo, 42.0f);
    EXPECT_FLOAT_EQ(calibration.GetSetting(IGameTimeCalibration::kAudioVideo), 42.0f);
    // An index with no setting behind it is ignored on store and reads back as 0, not as the 1.0
    // just passed in.
    calibration.StoreSetting(7, 1.0f);  // no such setting
    EXPECT_FLOAT_EQ(calibration.GetSetting(7), 0.0f);
}

// A whole activation and deactivation: the events in their order, and the
// onboarding set list completing onboarding once when its second track
// begins.
TEST_F(StageMode, ActivationRunsItsStepsAndTheOnboardingSetListCompletesOnce) {
    CStageEventLog log({StageEvents::kStarted, StageEvents::kSessionSet, StageEvents::kLiveCalibrationRequested,
                        StageEvents::kQBStarted, "EVENT_LIVE_ONBOARDING_COMPLETE", StageEvents::kEnded,
                        StageEvents::kUnloadStarted, StageEvents::kUnloaded, StageEvents::kTutorialStarted,
                        StageEvents::kTutorialEnded, "EVENT_UI_LEGEND_BLOCKED_TRIGGERED"});
    CTestGameConfig config;  // its defaults allow live calibration
    ASSERT_NE(config.Get(), nullptr);
    {
        CGameModeViredArozaz mode(Launch(0, true, StageLaunch::kOnboardingSetlist));
        // Ready does not mean complete: onboarding still counts as not done until the second track
        // begins further down.
        mode.GetOnboardingRecord().tDone.SetReady(true);
        mode.BeginLoad();
        ASSERT_EQ(mode.IsLoaded(), 1u);
        ASSERT_NE(mode.GetGoToChannelDialog(), nullptr);
        EXPECT_EQ(mode.GetGoToChannelDialog()->GetContext(), 1u);
        mode.OnLoadComplete();
        mode.Start();
        // The song state machine can be checked once Start has run, and it is the process's
        // current one. BeginUnload takes it away again, together with the gameponents, before
        // OnUnloadComplete is called.
        ASSERT_NE(mode.GetSongStateMachine(), nullptr);
        EXPECT_EQ(CSongStateMachine::Get(), mode.GetSongStateMachine());
        EXPECT_TRUE(mode.GetGameponentSet()->GetListenerGroup().IsActive());
        // Onboarding is not complete: the go-to-channel dialog says so.
        const std::vector<std::string> activation = {StageEvents::kStarted, StageEvents::kSessionSet,
                                                     "EVENT_UI_LEGEND_BLOCKED_TRIGGERED", StageEvents::kTutorialStarted,
                                                     StageEvents::kLiveCalibrationRequested, StageEvents::kQBStarted};
        EXPECT_EQ(log.entries, activation);
        log.entries.clear();
        // The last argument is the new track's index, counted from zero. Index 0 must not complete
        // onboarding; index 1, the second track, must.
        EventManager::Instance().PostKind1(CEventName(SetlistEvents::kIncreasedTrack), 0, 0);
        EXPECT_EQ(log.Count("EVENT_LIVE_ONBOARDING_COMPLETE"), 0u);
        EventManager::Instance().PostKind1(CEventName(SetlistEvents::kIncreasedTrack), 0, 1);
        // The same event again: the completion count has to stay at one.
        EventManager::Instance().PostKind1(CEventName(SetlistEvents::kIncreasedTrack), 0, 1);
        EXPECT_EQ(log.Count("EVENT_LIVE_ONBOARDING_COMPLETE"), 1u);
        // Completion also rewrites the mode's launch data, so it now starts from track index 1
        // with the tutorial switched off.
        EXPECT_EQ(mode.GetLaunch().m_iFirstTrackIndex, 1);
        EXPECT_EQ(mode.GetLaunch().m_bTutorial, 0);
        EXPECT_TRUE(COnboardingProgress::IsComplete(mode.GetOnboardingRecord()));
        // Drops the events of the completion, the tutorial's end among them, so the list below
        // holds only what leaving the mode posts.
        log.entries.clear();
        mode.Stop();
        mode.BeginUnload();
        EXPECT_EQ(CSongStateMachine::Get(), nullptr);
        EXPECT_EQ(mode.GetGameponentCount(), 0u);
        mode.OnUnloadComplete();
        // The tutorial ended with the onboarding: no second end.
        const std::vector<std::string> leaving = {StageEvents::kSessionSet, StageEvents::kEnded,
                                                  StageEvents::kUnloadStarted, StageEvents::kUnloaded};
        EXPECT_EQ(log.entries, leaving);
    }
}

// Live calibration is asked for while onboarding is still to be done, and
// also after it when the profile wants it.
TEST_F(StageMode, LiveCalibrationIsAskedForByOnboardingOrByTheProfile) {
    CTestGameConfig config;  // its defaults allow live calibration
    ASSERT_NE(config.Get(), nullptr);
    auto data = std::make_unique<CGameData>();
    // Of the four combinations only complete and not wanted gives no request. Complete and wanted
    // gives one, and so do both cases with onboarding still to be done, whatever the profile says.
    const struct {
        bool onboardingComplete;
        bool wanted;
        u32 requests;
    } cases[] = {{false, false, 1}, {false, true, 1}, {true, true, 1}, {true, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "complete " << c.onboardingComplete << " wanted " << c.wanted);
        data->GetChannelFlags().m_bLiveCalibration = c.wanted;
        // The log is made anew for each case, so the count is that case's own and never a running
        // total.
        CStageEventLog log({StageEvents::kLiveCalibrationRequested});
        CGameModeViredArozaz mode(Launch(0, false, "Seven"));
        mode.GetOnboardingRecord().tDone.SetReady(true);
        // The completion has to be recorded before Start, since the requests are counted right
        // after it.
        if (c.onboardingComplete) COnboardingProgress::MarkComplete(mode.GetOnboardingRecord());
        mode.BeginLoad();
        mode.OnLoadComplete();
        mode.Start();
        EXPECT_EQ(log.Count(StageEvents::kLiveCalibrationRequested), c.requests);
        mode.Stop();
        mode.BeginUnload();
        mode.OnUnloadComplete();
    }
}

// The concert is one of the game's own modes: its clone, id, restart
// subscription and pause passes are the common ones.
TEST_F(StageMode, ItIsAGameModeQBWhoseRestartFollowsActivationAndPause) {
    CTestGameConfig config;
    ASSERT_NE(config.Get(), nullptr);
    {
        CGameModeViredArozaz mode(Launch(0, false, "Seven"));
        CGameModeQB& qb = mode;
        EXPECT_EQ(qb.GetGameModeId(), GameModeIds::kStage);
        // Clone hands over a new mode that the caller owns. It is called through the base class,
        // and the cast below shows that the copy is still a concert mode and carries the same
        // launch data.
        std::unique_ptr<CGameModeQB> clone(qb.Clone());
        auto* stage = dynamic_cast<CGameModeViredArozaz*>(clone.get());
        ASSERT_NE(stage, nullptr);
        EXPECT_STREQ(stage->GetLaunch().m_szSetlistName.c_str(), "Seven");
        EXPECT_FALSE(mode.IsRestartSubscribed());
        mode.BeginLoad();
        mode.OnLoadComplete();
        mode.Start();
        EXPECT_TRUE(mode.IsRestartSubscribed());
        std::vector<std::string> hooks;
        // The gameponent writes into hooks, which is declared after the mode and so destroyed
        // before it. BeginUnload removes the mode's gameponents while the vector is still alive;
        // leaving that step out would let one outlive its log.
        ASSERT_TRUE(mode.AddGameponent(new CModePassLog(hooks)));
        mode.Pause();
        // The restart subscription exists only while the mode is running: Start and Resume make
        // it, Pause and Stop remove it. A restart requested during a pause does not reach the mode
        // through it.
        EXPECT_FALSE(mode.IsRestartSubscribed());
        EXPECT_EQ(hooks, (std::vector<std::string>{"third"})) << "the pause pass runs the third hooks";
        mode.Resume();
        EXPECT_TRUE(mode.IsRestartSubscribed());
        EXPECT_EQ(hooks, (std::vector<std::string>{"third", "second"})) << "the resume pass runs the second hooks";
        mode.Stop();
        EXPECT_FALSE(mode.IsRestartSubscribed());
        mode.BeginUnload();
        mode.OnUnloadComplete();
    }
}

// A restart replaces the mode once: a second request before the mode has
// left does not drop another track from the copy's launch.
TEST_F(StageMode, ASecondRestartBeforeTheModeLeavesIsIgnored) {
    CTestGameConfig config;
    ASSERT_NE(config.Get(), nullptr);
    {
        SViredArozazLaunchData launch = Launch(1, false, "Seven");
        const u32 ids[] = {5, 6, 7};
        for (u32 id : ids) launch.m_auTrackIds[launch.m_uTrackIdCount++] = id;
        CGameModeViredArozaz mode(launch);
        mode.BeginLoad();
        mode.OnLoadComplete();
        mode.Start();
        // Without the subscription the two posts below would reach nothing, and the test would say
        // nothing about the second request.
        ASSERT_TRUE(mode.IsRestartSubscribed());
        CEventDataGameModeRestart restart;
        restart.m_uReason = 1;
        // The first request leaves tracks 6 and 7 of 5, 6 and 7 for the copy. Had the second also
        // counted, only 7 would remain and the count below would be 1.
        for (int i = 0; i < 2; ++i)
            EventManager::Instance().Post(CEventName(StageEvents::kRebootRequested), SEventArg::Payload(&restart));
        EXPECT_TRUE(mode.IsRestarting());
        std::unique_ptr<CGameModeQB> clone(static_cast<CGameModeQB&>(mode).Clone());
        const auto* copy = dynamic_cast<const CGameModeViredArozaz*>(clone.get());
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->GetLaunch().m_uTrackIdCount, 2u);
        EXPECT_EQ(copy->GetLaunch().m_auTrackIds[0], 6u);
        EXPECT_EQ(copy->GetLaunch().m_auTrackIds[1], 7u);
        mode.Stop();
        mode.BeginUnload();
        mode.OnUnloadComplete();
    }
}
