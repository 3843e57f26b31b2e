// The front end's game mode on the real game object: its archives, movies
// and events, the service watch of the online menus, and its unloading.
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/channel_gameponents.h"
#include "game/session/game_mode_front_end.h"
#include "game/services/game_data.h"
#include "tests/game_object/game_fixture.h"
#include "tests/session/session_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/dialogs/online_entry_flow.h"
#include "ui/game/game_dialog_queue.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Answers the questions a mode asks about movies, sign-in, menus and the HUD from public fields
// that a test sets, and appends the calls that act to log in call order. Comparing log with a full
// list therefore proves two things at once: the expected calls came, in that order, and no other
// logged call did. Service calls not overridden here keep the behaviour of the interface itself.
class CFrontEndServices : public IGameModeServices {
public:
    // Compared by text with the name the mode asks for. While the list is empty, no movie counts
    // as loaded.
    std::vector<std::string> loadedMovies;
    // With these starting values a service loss is reported as a lost connection. The service-loss
    // test turns gameCenter on and signedIn off to get the sign-in message instead.
    bool mainMenu = false, gameCenter = false, signedIn = true;
    std::vector<std::string> log;
    bool IsMovieLoaded(const char* movie) override {
        return std::find(loadedMovies.begin(), loadedMovies.end(), movie) != loadedMovies.end();
    }
    void OpenFrontEndMenus() override { log.push_back("menus"); }
    bool IsGameCenterSignInAllowed() override { return gameCenter; }
    bool IsPrimaryProfileSignedIn() override { return signedIn; }
    bool IsMainMenuCurrent() override { return mainMenu; }
    void GoToMainMenu() override { log.push_back("main menu"); }
    bool IsHUDIdle() override { return hudIdle; }
    // The user is written into the entry, so one string comparison checks both that the call came
    // and whom it was for.
    void StartOnboardingTelemetry(i32 user) override { log.push_back("onboarding " + std::to_string(user)); }
    // An unloading mode is held while this is false. It starts true, so tests that don't care
    // about the HUD see their mode go within a few frames.
    bool hudIdle = true;
};

// Boots the real game on demand and routes the mode's services and dialogs to the two members
// below. Tests either add a mode to the game and run frames, or build one on the stack and drive
// it by events alone, with no frames.
class FrontEnd : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        IGameModeServices::Install(&services);
        IGameDialogQueue::Install(&dialogs);
    }
    // Undoes SetUp in reverse order. Both installed pointers refer to members of this fixture, so
    // they must be cleared before the fixture object goes, or the next test would start with
    // dangling ones.
    void TearDown() override {
        IGameDialogQueue::Install(nullptr);
        IGameModeServices::Install(nullptr);
        GameFixture::TearDown();
    }
    // After this the game brings no mode of its own: a test finds the mode it adds at index 0 and
    // sees the count return to 0 once that mode is gone.
    CGame& Quiet() {
        CGame& game = Booted();
        game.SetBootTarget(-1, 0);
        return game;
    }
    // Quiet, with the front end's movies and XML read loose from the bundle.
    CGame& QuietWithLocalFrontEnd() {
        // The two settings below keep both archives from being queued, so the mode has no batch to
        // wait for and reaches play within the four frames the tests run.
        CGame& game = Quiet();
        CGameConfig* config = GameConfig::Get();
        // EXPECT instead of ASSERT, because a fatal assertion returns without a value and this
        // function must return a reference. That is also why the null check follows.
        EXPECT_NE(config, nullptr);
        if (config) {
            config->UseLocalFrontEndSWF = 1;
            config->LoadXMLFromFAR = 2;  // 0 and 1 read it from archives
        }
        return game;
    }
    // Steps the game by a sixtieth of a second per frame but sleeps a millisecond of real time,
    // which lets other threads, such as the loading thread, get on. A loop of 200 frames thus
    // covers about 3.3 seconds of game time and at least 0.2 seconds of real time.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            m_game->Update(1.0f / 60);
            usleep(1000);
        }
    }
    // Posts without an argument. Listeners run before Post returns, which is why tests check
    // dialogs and logs right after it without running a frame.
    static void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
    CFrontEndServices services;
    CGameDialogQueue dialogs;
};

TEST_F(FrontEnd, WithLocalMoviesAndLooseXMLItLoadsAtOnceAndAnnouncesItself) {
    CGame& game = QuietWithLocalFrontEnd();
    // Created before the mode, so the earliest loading event is caught. The delayed shutdown is
    // listened for as well: its absence from the names compared at the end is part of the result.
    CEventLog events({"EVENT_FE_LOADING", "EVENT_FE_LOADED", "EVENT_FE_ENTERED", "EVENT_GAMEMODE_QB_STARTED",
                      "EVENT_FE_EXITED", "EVENT_FE_UNLOADING", "EVENT_FE_UNLOADED", "EVENT_DELAYED_FE_SHUTDOWN"});
    // One movie is reported as loaded and Onboarding is not, so the same run covers both the
    // skipped and the requested load.
    services.loadedMovies = {"FrontEnd"};
    // The game owns the mode once it is added and deletes it after the unload, so this pointer
    // must not be used after the mode count has dropped.
    auto* mode = new CGameModeFrontEnd();
    game.AddGameMode(mode);
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    // Index 0 is the batch of the Flash archive, which local movies make unnecessary.
    EXPECT_EQ(mode->GetBatch(0), nullptr);
    EXPECT_FALSE(mode->HasMenuArchiveBatch());
    EXPECT_TRUE(Has("movie load Onboarding"));
    EXPECT_FALSE(Has("movie load FrontEnd")) << "already loaded";
    EXPECT_EQ(services.log, (std::vector<std::string>{"menus"}));
    EXPECT_EQ(mode->GetGameponentCount(), 4u) << "the radio, the date-time, the credits and the asset timeline";
    game.DestroyTopGameMode();
    Frames(6);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    EXPECT_EQ(events.Names(),
              (std::vector<std::string>{"EVENT_FE_LOADING", "EVENT_FE_LOADED", "EVENT_FE_ENTERED",
                                        "EVENT_GAMEMODE_QB_STARTED", "EVENT_FE_EXITED", "EVENT_FE_UNLOADING",
                                        "EVENT_FE_UNLOADED"}))
        << "no delayed shutdown outside a reset";
    EXPECT_FALSE(Has("movie unload FrontEnd")) << "the movies outlive the mode";
}

// The front end's credits run on its own clock: a request schedules one
// entry from the clock's time, carrying the display's credits number, and
// the stop ends it.
TEST_F(FrontEnd, TheCreditsAreScheduledFromTheFrontEndsClock) {
    CGame& game = QuietWithLocalFrontEnd();
    services.loadedMovies = {"FrontEnd"};
    auto* mode = new CGameModeFrontEnd();
    game.AddGameMode(mode);
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    // Found by type instead of by index, so this test does not depend on the order of the
    // gameponents. The loop ends at the first match.
    CGameponentCreditsAssetTimelineProvider* credits = nullptr;
    for (u32 i = 0; i < mode->GetGameponentCount() && !credits; ++i)
        credits = dynamic_cast<CGameponentCreditsAssetTimelineProvider*>(mode->GetGameponent(i));
    ASSERT_NE(credits, nullptr);
    // Taken before the request. No frame runs between here and the checks on the entry, so the
    // clock stands still and the entry's times can be compared exactly.
    const i64 now = credits->m_dateTime.m_iCurrent;
    // Read after the mode's clock, so that clock can't be ahead of it. The lower bound allows a
    // minute of lag, which still tells a linked clock from an input left at zero.
    const i64 wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_GT(now, wall - 60'000) << "the clock's time reached its input";
    EXPECT_LE(now, wall);
    EXPECT_EQ(credits->m_output.m_pAssets, &credits->m_assets) << "published every frame";

    // A local is enough as payload, because the provider handles the request inside Post.
    CEventDataPlayCreditsRequested request;
    request.m_uDurationMs = 90'000;
    EventManager::Instance().Post(CEventName(CGameponentCreditsAssetTimelineProvider::kPlayRequested),
                                  SEventArg::Payload(&request));
    // A reference, not a copy, so the check after the stop sees the slot as the provider changed
    // it.
    const CScheduledContentRecord& entry = credits->m_assets.m_aSlots[0];
    ASSERT_TRUE(entry.IsLive());
    EXPECT_EQ(entry.m_tStart.GetMs(), now);
    // The duration is added to the start in milliseconds: a request at time T ends at T + 90,000,
    // a minute and a half later.
    EXPECT_EQ(entry.m_tEnd.GetMs(), now + 90'000);
    EXPECT_EQ(entry.m_iChannel, i32(CGameModeFrontEnd::kCreditsPhone)) << "no external display, not a tablet";
    Post(CGameponentCreditsAssetTimelineProvider::kStopRequested);
    // The stop takes effect inside Post and is seen as an end time of zero, not as the current
    // time.
    EXPECT_EQ(entry.m_tEnd.GetMs(), 0);
    game.DestroyTopGameMode();
    Frames(6);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
}

// The front end's gameponents, in their order: the radio (kind 2), the
// clock, the credits provider and the asset timeline, whose clock input is
// linked and which reads the game data's scheduled-content overrides; its
// go-to-channel dialog (context 2) steps every frame.
TEST_F(FrontEnd, GameponentsComeInOrderAndTheGoToChannelDialogSteps) {
    // Static, so the hook's lambda can reach it without a capture. Being static it also survives a
    // repeated run in the same process, hence the clear.
    static std::vector<u32> s_stepContexts;
    s_stepContexts.clear();
    // The hook is shared by all dialogs of this class, so the test records the context of
    // whichever dialog steps and checks below that no other context turned up.
    CQBLIveGoToQBTVDialog::SetStepHook(
        [](CQBLIveGoToQBTVDialog& dialog, f32) { s_stepContexts.push_back(dialog.GetContext()); });
    CGame& game = QuietWithLocalFrontEnd();
    services.loadedMovies = {"FrontEnd"};
    auto* mode = new CGameModeFrontEnd();
    // The context is set by the constructor: it can be read before the game has the mode.
    EXPECT_EQ(mode->GetGoToChannelDialog().GetContext(), 2u);
    game.AddGameMode(mode);
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    // Stops the test before the indexed reads below if there are fewer than four gameponents.
    ASSERT_GE(mode->GetGameponentCount(), 4u);
    auto* radio = dynamic_cast<CGameponentRadio*>(mode->GetGameponent(0));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetRecord().m_uValue, 2u);
    EXPECT_FALSE(radio->GetRecord().m_bFlag);
    EXPECT_STREQ(radio->GetRecord().m_szName.c_str(), "");
    EXPECT_NE(dynamic_cast<CGameponentAsynchronousDateTime*>(mode->GetGameponent(1)), nullptr);
    EXPECT_NE(dynamic_cast<CGameponentCreditsAssetTimelineProvider*>(mode->GetGameponent(2)), nullptr);
    auto* timeline = dynamic_cast<CGameponentAssetTimeline*>(mode->GetGameponent(3));
    ASSERT_NE(timeline, nullptr);
    const i64 wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_GT(timeline->m_DateTimeInput.m_iCurrent, wall - 60'000) << "the clock reaches the timeline";
    // It reads the game data's scheduled-content overrides.
    ASSERT_NE(CGameData::Get(), nullptr);
    // Compares addresses: the timeline must point at the game data's own overrides, and an equal
    // copy would not do, since later changes to the overrides would not reach it.
    EXPECT_EQ(timeline->GetModeContext(), &CGameData::Get()->GetGameDataBlock()->GetScheduledContentOverrides());
    // Needed beside the loop, which would pass without checking anything if the dialog had not
    // stepped.
    EXPECT_FALSE(s_stepContexts.empty());
    for (u32 c : s_stepContexts) EXPECT_EQ(c, 2u);
    // Taken out before the mode goes, so dialogs of later tests are no longer recorded.
    CQBLIveGoToQBTVDialog::SetStepHook(nullptr);
    game.DestroyTopGameMode();
    Frames(6);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
}

// The game shutting down removes the front end while it is active: the
// mode's links (the credits' clock input among them) leave the events with
// the gameponents they call.
TEST_F(FrontEnd, ShuttingDownWhileTheFrontEndIsActiveLeavesNoLinkSubscribed) {
    CGame& game = QuietWithLocalFrontEnd();
    services.loadedMovies = {"FrontEnd"};
    // Other listeners may already be on this event, so the test compares with this count and not
    // with zero.
    const u32 before = EventManager::Instance().ListenerCount(kDateTimePublishName);
    game.AddGameMode(new CGameModeFrontEnd());
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    EXPECT_GT(EventManager::Instance().ListenerCount(kDateTimePublishName), before) << "the credits' clock input";
    // Called while the mode is still in play, without DestroyTopGameMode first, so the shutdown
    // itself has to take the mode and its links down.
    game.Shutdown();
    EXPECT_EQ(EventManager::Instance().ListenerCount(kDateTimePublishName), before);
}

// The unload shuts the mode down as it begins (its gameponents go, its
// batches are let go of) and only then waits to be idle; the unloaded event
// comes once it is.
TEST_F(FrontEnd, TheUnloadShutsTheModeDownFirstAndThenWaitsToBeIdle) {
    CGame& game = QuietWithLocalFrontEnd();
    services.loadedMovies = {"FrontEnd"};
    CEventLog events({"EVENT_FE_UNLOADING", "EVENT_FE_UNLOADED"});
    auto* mode = new CGameModeFrontEnd();
    game.AddGameMode(mode);
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    ASSERT_EQ(mode->GetGameponentCount(), 4u);
    // Set before the destroy request, so the mode can enter its unload but can't finish it.
    services.hudIdle = false;
    game.DestroyTopGameMode();
    Frames(6);
    // Six frames are enough to remove a mode when the HUD is idle, as other tests show, so a count
    // of one means it is waiting. It also means that mode may still be read below.
    ASSERT_EQ(game.GetGameModeCount(), 1u);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_UNLOAD");
    EXPECT_EQ(mode->GetGameponentCount(), 0u) << "shut down on entering the unload";
    EXPECT_EQ(events.Names(), (std::vector<std::string>{"EVENT_FE_UNLOADING"}));
    // The wait is checked again as frames run: turning the answer back is enough, with no second
    // request.
    services.hudIdle = true;
    Frames(4);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    EXPECT_EQ(events.Names(), (std::vector<std::string>{"EVENT_FE_UNLOADING", "EVENT_FE_UNLOADED"}));
}

// A listener of the unload counts its outstanding work on the payload, and
// may end it later from another thread (the HUD's archives do, from the
// loading thread): the payload is the mode's, and the mode waits for it.
TEST_F(FrontEnd, TheUnloadWaitsForWhatItsListenersCountOnTheModesPayload) {
    CGame& game = QuietWithLocalFrontEnd();
    services.loadedMovies = {"FrontEnd"};
    // A listener with work outstanding: it raises the counter found in the payload and keeps its
    // address for later. An event of another payload type gives null and is ignored.
    struct SUnloader {
        u32* counter = nullptr;
        void OnUnloading(u32, u32 kind, u32, uptr value) {
            const auto* m = PayloadAs<CEventDataGameMode>(kind, value);
            if (!m) return;
            // The payload arrives as const, but its counter is meant to be changed by listeners,
            // so the const is cast away here.
            counter = const_cast<u32*>(&m->m_uGameModeValue);
            // Atomic, because the matching decrement comes from another thread while the mode may
            // be reading the value.
            std::atomic_ref<u32>(*counter).fetch_add(1);
        }
    } unloader;
    // Kept in a variable so the very same delegate can be handed to Unsubscribe at the end. The
    // listener object has to live until then.
    const EventDelegate listener(&unloader, &SUnloader::OnUnloading);
    ASSERT_TRUE(EventManager::Instance().Subscribe("EVENT_FE_UNLOADING", listener));
    auto* mode = new CGameModeFrontEnd();
    game.AddGameMode(mode);
    Frames(4);
    game.DestroyTopGameMode();
    Frames(10);
    // Shows that the event came, and guards the dereference further down.
    ASSERT_NE(unloader.counter, nullptr);
    // Checks that the counter's address lies inside the mode object. A counter in a temporary made
    // for the post would be gone by the time the thread below writes to it.
    const auto* at = reinterpret_cast<const char*>(unloader.counter);
    EXPECT_TRUE(at >= reinterpret_cast<const char*>(mode) && at < reinterpret_cast<const char*>(mode) + sizeof(*mode))
        << "the counter lives with the mode, not with the post";
    EXPECT_EQ(game.GetGameModeCount(), 1u) << "an unload still outstanding holds the mode";
    // The counter goes from 0 to 1 in the listener and back to 0 here. Joining at once makes sure
    // the decrement is done before the next frames look for it.
    std::thread([&] { std::atomic_ref<u32>(*unloader.counter).fetch_sub(1); }).join();
    Frames(6);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    EventManager::Instance().Unsubscribe("EVENT_FE_UNLOADING", listener);
}

// Takes the archive path that the helper above switches off, and follows the references to the
// batches: both are there after one frame, and reaching play clears index 1 of the base while the
// mode's own hold on the menu archive stays.
TEST_F(FrontEnd, ArchivesAreQueuedAndTheMenuArchiveIsKeptPastActivation) {
    CGame& game = Quiet();
    CGameConfig* config = GameConfig::Get();
    // Set before the mode is added, because the first frame already decides what to queue.
    config->UseLocalFrontEndSWF = 0;
    config->LoadXMLFromFAR = 1;
    auto* mode = new CGameModeFrontEnd();
    game.AddGameMode(mode);
    Frames(1);
    ASSERT_NE(mode->GetBatch(0), nullptr);
    ASSERT_NE(mode->GetBatch(1), nullptr);
    EXPECT_TRUE(mode->HasMenuArchiveBatch());
    // The archives do not exist: the batches end, and the mode plays on.
    for (u32 i = 0; i < 200 && std::strcmp(game.GetGameModeState(0), "GAMEMODESTATE_PLAY") != 0; ++i) Frames(1);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    EXPECT_EQ(mode->GetBatch(1), nullptr) << "the common activation drops the base's reference";
    EXPECT_TRUE(mode->HasMenuArchiveBatch());
    game.DestroyTopGameMode();
    Frames(2);
}

// The menu archive follows the game's own archive test: "LoadXMLFromFAR"
// 0 (the default) and 1 read the XML from archives, other values read it
// loose.
TEST_F(FrontEnd, TheMenuArchiveIsQueuedWhenTheGameReadsItsXMLFromArchives) {
    // The values 2 and -1 lie on either side of the range that means archives, so a test for "not
    // 1" or "less than 2" would fail here.
    const std::pair<i32, bool> cases[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    // One booted game serves the four cases, so each pass has to see its mode removed before the
    // next one adds another at index 0.
    CGame& game = Quiet();
    for (const auto& [value, queued] : cases) {
        CGameConfig* config = GameConfig::Get();
        ASSERT_NE(config, nullptr);
        config->UseLocalFrontEndSWF = 1;
        config->LoadXMLFromFAR = value;
        auto* mode = new CGameModeFrontEnd();
        game.AddGameMode(mode);
        // Polls up to 200 frames instead of running a fixed number, since a queued batch ends in
        // its own time. The assertion after it reports the value that timed out.
        for (u32 i = 0; i < 200 && std::strcmp(game.GetGameModeState(0), "GAMEMODESTATE_PLAY") != 0; ++i) Frames(1);
        ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY") << value;
        EXPECT_EQ(mode->HasMenuArchiveBatch(), queued) << value;
        EXPECT_EQ(mode->GetBatch(0), nullptr) << "the local Flash archive is not queued";
        game.DestroyTopGameMode();
        // Waits for the removal with a limit of 50 frames. A mode left over would make the next
        // pass read the state of the wrong one.
        for (u32 i = 0; i < 50 && game.GetGameModeCount() != 0; ++i) Frames(1);
        ASSERT_EQ(game.GetGameModeCount(), 0u) << value;
    }
}

TEST_F(FrontEnd, ServiceLossInAnOnlineMenuSendsThePlayerBackToTheMainMenu) {
    // Not added to the game and not initialised, so its listening to menu events must already
    // begin in the constructor.
    CGameModeFrontEnd mode;
    Post("EVENT_CORVENT_DISCONNECTED");
    EXPECT_EQ(dialogs.GetCount(0), 0u) << "not in an online menu";
    // Enters two online menus in a row. If the second added another subscription, the
    // disconnection would show two dialogs instead of the one expected below.
    Post("EVENT_FE_MENU_QUICKPICK_ENTERED");
    Post("EVENT_FE_MENU_VIREDAROZAZ_ENTERED");
    EXPECT_TRUE(mode.IsWatchingService());
    Post("EVENT_CORVENT_DISCONNECTED");
    ASSERT_EQ(dialogs.GetCount(0), 1u) << "subscribed once";
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.title.c_str(), "STR_LOST_CONNECTION");
    EXPECT_STREQ(head.message.c_str(), "STR_QBLIVE_SERVICE_LOST");
    // A dialog for another owner, there to show that the answer clears more than the queue it was
    // given in.
    SSessionDialog other;
    other.owner = 1;
    dialogs.Show(other);
    // Answering runs the mode's handler inside the call, so the closed queues and the trip to the
    // main menu can be checked straight away.
    ASSERT_TRUE(DialogTesting::Answer(handle, 1));
    EXPECT_EQ(dialogs.GetCount(1), 0u) << "every player's dialogs close";
    EXPECT_EQ(services.log, (std::vector<std::string>{"main menu"}));
    // Already in the main menu: dialogs close, the menu stays.
    services.mainMenu = true;
    services.gameCenter = true;
    services.signedIn = false;
    Post("EVENT_CORVENT_DISCONNECTED");
    // Overwrites handle with that of the new dialog. The first one has been answered and can't be
    // used again.
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.title.c_str(), "STR_SIGNED_OUT");
    EXPECT_STREQ(head.message.c_str(), "STR_PLEASE_SIGN_INTO_GAME_CENTER");
    ASSERT_TRUE(DialogTesting::Answer(handle, 1));
    // The size is still one, from the first loss: with the main menu already current, the answer
    // adds no second trip.
    EXPECT_EQ(services.log.size(), 1u);
    // The main menu ends the watch.
    Post("EVENT_FE_MENU_MAINMENU_ENTERED");
    EXPECT_FALSE(mode.IsWatchingService());
    Post("EVENT_CORVENT_DISCONNECTED");
    EXPECT_EQ(dialogs.GetCount(0), 0u);
    // Enters one more menu and then signs out. A service loss after the sign-out must bring no
    // dialog either.
    Post("EVENT_FE_MENU_DEZUDEDOVUZUBANDSELECT_ENTERED");
    Post("EVENT_USER_SIGNING_OUT");
    Post("EVENT_CORVENT_DISCONNECTED");
    EXPECT_EQ(dialogs.GetCount(0), 0u);
}

TEST_F(FrontEnd, AServiceLossDialogStillUpIsWithdrawnWhenTheModeGoes) {
    // Declared outside the block, so the dialog can still be looked up after the mode that showed
    // it has been destroyed.
    u32 handle = 0;
    {
        CGameModeFrontEnd mode;
        Post("EVENT_FE_MENU_QUICKPICK_ENTERED");
        Post("EVENT_CORVENT_DISCONNECTED");
        SSessionDialog head;
        ASSERT_TRUE(dialogs.GetHead(0, head, handle));
        EXPECT_STREQ(head.title.c_str(), "STR_LOST_CONNECTION");
    }
    // Dismissing it now would have called the mode that went.
    EXPECT_EQ(dialogs.GetCount(0), 0u);
    EXPECT_FALSE(dialogs.IsQueued(handle));
    // A withdrawn handle can't be answered, and the empty log below confirms that no handler ran
    // and asked for the main menu.
    EXPECT_FALSE(DialogTesting::Answer(handle, 1));
    EXPECT_TRUE(services.log.empty());
    // Another owner's dialog is left alone.
    SSessionDialog other;
    // Owner 0 is also the owner the mode uses for its service dialog, so clearing that whole queue
    // on destruction would take this dialog too. The mode has to withdraw by the handle it got.
    other.owner = 0;
    const u32 kept = dialogs.Show(other);
    {
        // This mode shows no dialog and goes at once, so its destruction must leave the queue as
        // it is.
        CGameModeFrontEnd mode;
    }
    EXPECT_TRUE(dialogs.IsQueued(kept));
}

TEST_F(FrontEnd, TheSaveGameOpensAndClosesTheFrontEndSession) {
    CGameModeFrontEnd mode;
    std::vector<std::pair<i32, std::string>> seen;
    // Copies the id and the name while the event is delivered, so the list stays valid after the
    // payload is gone.
    struct SSink {
        std::vector<std::pair<i32, std::string>>* out;
        void On(u32, u32 kind, u32, uptr v) {
            if (const auto* e = PayloadAs<CEventDataSession>(kind, v))
                out->emplace_back(e->m_iSessionID, e->m_tSessionName.Get().c_str());
        }
    } sink{&seen};
    EventManager::Instance().Subscribe("EVENT_SESSION_SET", EventDelegate(&sink, &SSink::On));
    // The three posts give three entries: loading the save sends 0, which opens the session, while
    // unloading it and the delayed shutdown each send 1, which closes it.
    Post("EVENT_SAVEGAME_LOADED");
    Post("EVENT_SAVEGAME_UNLOADED");
    Post("EVENT_DELAYED_FE_SHUTDOWN");
    EventManager::Instance().Unsubscribe("EVENT_SESSION_SET", EventDelegate(&sink, &SSink::On));
    const std::vector<std::pair<i32, std::string>> expected = {
        {0, "SESSION_FRONTEND"}, {1, "SESSION_FRONTEND"}, {1, "SESSION_FRONTEND"}};
    EXPECT_EQ(seen, expected);
}

// Records the front end's telemetry-session posts: {action, session name}.
struct SSessionSink {
    std::vector<std::pair<i32, std::string>> seen;
    void On(u32, u32 kind, u32, uptr v) {
        if (const auto* e = PayloadAs<CEventDataSession>(kind, v))
            seen.emplace_back(e->m_iSessionID, e->m_tSessionName.Get().c_str());
    }
    // Built anew on each call from the same object and method, so the delegate passed to
    // Unsubscribe equals the one subscribed. The sink must therefore stay at its address in
    // between.
    EventDelegate Delegate() { return EventDelegate(this, &SSessionSink::On); }
};

// The game's own front end, once it plays; null after the frames.
CGameModeFrontEnd* PlayingFrontEnd(CGame& game) {
    // Looks at the whole stack and accepts a front end in play, so one that is still loading or
    // already unloading is passed over.
    for (u32 i = 0; i < game.GetGameModeCount(); ++i)
        if (auto* fe = dynamic_cast<CGameModeFrontEnd*>(game.GetGameMode(i)))
            if (!std::strcmp(game.GetGameModeState(i), "GAMEMODESTATE_PLAY")) return fe;
    return nullptr;
}

// The reset is over before the new front end activates: that front end
// still reopens its session and starts the onboarding telemetry, once; a
// front end activated later outside a reset does neither.
TEST_F(FrontEnd, AfterAReturnToStartTheNewFrontEndReopensItsSessionAndStartsTheOnboardingTelemetry) {
    // Booted and not Quiet: here the game has to reach its own front end, because the reset is
    // tested from there.
    CGame& game = Booted();
    // Waits up to 2500 frames, about 42 seconds of game time, and returns null on a timeout, so
    // callers assert on the result.
    const auto playWait = [&] {
        for (u32 i = 0; i < 2500 && !PlayingFrontEnd(game); ++i) Frames(1);
        return PlayingFrontEnd(game);
    };
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    CGameModeFrontEnd* first = playWait();
    ASSERT_NE(first, nullptr);
    // Subscribed after the first front end is playing, so the list begins with that front end
    // closing its session and not with it opening one.
    SSessionSink sessions;
    EventManager::Instance().Subscribe("EVENT_SESSION_SET", sessions.Delegate());
    EXPECT_TRUE(services.log.empty() || services.log == std::vector<std::string>{"menus"})
        << "the boot's front end is not one after a reset";

    services.log.clear();
    game.ReturnToStart();
    // Waits for the reset to begin before the next loop waits for it to end. Without this loop the
    // second could finish at once, before the reset had started.
    for (u32 i = 0; i < 2500 && !game.IsResetRequested(); ++i) Frames(1);
    ASSERT_NE(game.IsResetRequested(), 0u);
    for (u32 i = 0; i < 2500 && game.IsResetRequested(); ++i) Frames(1);
    ASSERT_EQ(game.IsResetRequested(), 0u);
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    ASSERT_NE(playWait(), nullptr);
    const std::string onboarding = "onboarding " + std::to_string(game.GetPrimaryUser());
    // The order counts: the telemetry starts before the menus open.
    EXPECT_EQ(services.log, (std::vector<std::string>{onboarding, "menus"}));
    const std::vector<std::pair<i32, std::string>> closedThenOpened = {{1, "SESSION_FRONTEND"},
                                                                       {0, "SESSION_FRONTEND"}};
    EXPECT_EQ(sessions.seen, closedThenOpened) << "the old front end closes it, the new one opens it";

    // Another front end, with no reset between.
    services.log.clear();
    // Both records are emptied, so the checks below cover the second front end alone.
    sessions.seen.clear();
    game.DestroyTopGameMode();
    // Lets the old front end leave play first, otherwise playWait would find it and return without
    // waiting for the new one.
    for (u32 i = 0; i < 2500 && PlayingFrontEnd(game); ++i) Frames(1);
    game.AddGameMode(new CGameModeFrontEnd());
    ASSERT_NE(playWait(), nullptr);
    EXPECT_EQ(services.log, (std::vector<std::string>{"menus"}));
    EXPECT_TRUE(sessions.seen.empty());
    EventManager::Instance().Unsubscribe("EVENT_SESSION_SET", sessions.Delegate());
}

// The main menu's live option reaches the mode's entry flow, which runs
// its checks in the mode's update: a banned player gets the error.
TEST_F(FrontEnd, TheLiveOptionRunsTheEntryFlowInTheModesUpdate) {
    // Answers as a player who is signed in and authenticated but banned, which leaves the ban as
    // the message to expect. The permission and availability calls return empty results.
    struct SBannedLink final : IOnlineEntryLink {
        bool IsOnline() override { return false; }
        bool IsBanned() override { return true; }
        bool IsPlatformSignedIn() override { return true; }
        bool IsServiceBusyConnecting() override { return false; }
        void RequestConnection() override {}
        void StartConnecting() override {}
        bool IsGameCenterSignInAllowed() override { return false; }
        bool IsPrimaryProfileAuthenticated() override { return true; }
        IGoToChannelLink::SVerdict CheckAvailability() override { return {}; }
        bool HasPermissionCheck() override { return false; }
        bool IsPermissionCheckRunning() override { return false; }
        void StartPermissionCheck() override {}
        IGoToChannelLink::SPermission PollPermissionCheck() override { return {}; }
        void ReleasePermissionCheck() override {}
        bool IsMainMenuCurrent() override { return true; }
        void BackOneMenu(i32) override {}
    } link;
    OnlineEntry::InstallLink(&link);
    // The installation matters while a mode is constructed: this one keeps its flow although the
    // next lines uninstall it, and the temporary mode built afterwards gets none.
    OnlineEntry::InstallInFrontEnd();
    CGame& game = QuietWithLocalFrontEnd();
    services.loadedMovies = {"FrontEnd"};
    auto* mode = new CGameModeFrontEnd();
    OnlineEntry::UninstallFromFrontEnd();
    auto* flow = dynamic_cast<CQBLiveEntryDialog*>(mode->GetEntryFlow());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(CGameModeFrontEnd().GetEntryFlow(), nullptr) << "uninstalled: no flow";
    game.AddGameMode(mode);
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    // Frames have already run in play, so the flow doesn't start its checks until the option is
    // chosen.
    EXPECT_EQ(flow->GetState(), u32(CQBLiveEntryDialog::kIdle));
    Post("EVENT_UI_QBLIVE_MENU_OPTION_SELECTED");
    Frames(2);
    EXPECT_EQ(flow->GetState(), u32(CQBLiveEntryDialog::kErrorShown));
    EXPECT_STREQ(flow->GetPendingMessage(), "STR_DIALOGDESCRIPTION_PLAYER_BANNED");
    game.DestroyTopGameMode();
    Frames(6);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    // The link is a local object, so it is removed before the test returns, and after the mode
    // that used it has gone.
    OnlineEntry::InstallLink(nullptr);
    DialogTesting::Reset();
}

}  // namespace
