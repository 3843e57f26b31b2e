// The HUD movie on our movie player: loaded on activation, its touch menu
// shown and hidden, its pause button, its advance while paused and its draw.
#include "hud/hud_movie.h"
#include "tests/hud/hud_fixture.h"
#include "core/device/device.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/config/game_config.h"
#include "game/config/touch_play.h"
#include "game/session/game_type_host.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"

#include <cstdio>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Runs the system with a real movie layer and the HUD movie from the build, so the checks read the
// state of the movie itself.
class HUDMovieTest : public HUDContentTest {
protected:
    // The order matters: the movie file must exist before an activation loads it, the flash
    // library needs its memory block before the layer is used, and the layer is set before the
    // system is created.
    void SetUp() override {
        HUDContentTest::SetUp();
        std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/flash_stage/flash/output/hud.swf", std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << "the build writes the HUD movie";
        WriteFile("flash/output/hud.swf", bytes);
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_movies = std::make_unique<CHUDFlashMovieLayer>();
        CHUDSystem::SetMovieLayer(m_movies.get());
        hud = CHUDSystem::Create();
        hud->Initialise();
    }
    // Takes things down in reverse. The system releases its movie through the layer, so it goes
    // before the layer, and the layer before the library.
    void TearDown() override {
        delete hud;
        CHUDSystem::SetMovieLayer(nullptr);
        m_movies.reset();
        // Without a block SetUp stopped before the library was started, so there is nothing to
        // shut down. The block itself is freed later, with the fixture's members.
        if (m_block) FlashKit::ShutdownSystem();
        HUDContentTest::TearDown();
    }
    // Reads the variable in the movie, not a flag of the HUD. A missing movie also gives false, so
    // a false result means a hidden menu only when a movie is loaded.
    bool MenuVisible() {
        FlashKit::Value v;
        FlashKit::Movie* m = Movies().GetMovie(hud->GetMovieHandle());
        return m && m->GetVariable(&v, "_root.touchMenu.visible") && v.GetBool();
    }
    // The frame count is how the tests see whether the movie advanced; without a movie it is 0.
    u64 Frames() {
        FlashKit::Movie* m = Movies().GetMovie(hud->GetMovieHandle());
        return m ? m->GetFrameCount() : 0;
    }
    static void Post(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }
    // Memory from the aligned form of new[] must go back through the matching aligned delete[];
    // the default deleter of unique_ptr would use the plain one.
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    // 24 shifted left by 20 is 25,165,824 bytes, or 24 MiB.
    static constexpr size_t kBlock = 24u << 20;
    std::unique_ptr<u8[], AlignedDelete> m_block;
    std::unique_ptr<CHUDFlashMovieLayer> m_movies;
    CHUDFlashMovieLayer& Movies() { return *m_movies; }
    CHUDSystem* hud = nullptr;
};

}  // namespace

TEST_F(HUDMovieTest, ActivationLoadsTheMovieAndShowsTheTouchMenu) {
    hud->Activate();
    ASSERT_NE(hud->GetMovieHandle(), 0u);
    EXPECT_TRUE(MenuVisible());
    Post(HUDSystemEvents::kGuideEntered);
    EXPECT_FALSE(MenuVisible()) << "the guide hides the menu";
    Post(HUDSystemEvents::kGuideExited);
    EXPECT_TRUE(MenuVisible());
    Post(HUDSystemEvents::kShowJoinPrompt);
    EXPECT_FALSE(MenuVisible());
    // The external screen comes into use while the prompt is up. Hiding the prompt would normally
    // bring the menu back, so its handler has to check again instead of restoring the old state.
    link.external = true;
    Post(HUDSystemEvents::kHideJoinPrompt);
    EXPECT_FALSE(MenuVisible()) << "an external screen keeps it hidden";
    hud->Deactivate();
    EXPECT_EQ(hud->GetMovieHandle(), 0u);
    EXPECT_EQ(Movies().GetMovie(1), nullptr) << "released on deactivation";
}

TEST_F(HUDMovieTest, AControllerKeepsTheMenuHidden) {
    link.controller = 1;
    hud->Activate();
    ASSERT_NE(hud->GetMovieHandle(), 0u);
    EXPECT_FALSE(MenuVisible());
    // In play, an unpause is an event that shows the menu, so this checks that the controller
    // outweighs it as well as the activation.
    link.gameplay = true;
    Post(HUDSystemEvents::kGameplayUnpaused);
    EXPECT_FALSE(MenuVisible());
}

// Destroyed after the session-end reset (which clears the active flag), the
// system still releases its movie and drops the touch menu's handlers.
TEST_F(HUDMovieTest, DestroyingASystemResetAtSessionEndReleasesItsMovie) {
    const char* const names[] = {HUDSystemEvents::kGameplayPaused, HUDSystemEvents::kGameplayUnpaused,
                                 HUDSystemEvents::kSlotAssigned, HUDSystemEvents::kShowJoinPrompt};
    EventManager& events = EventManager::Instance();
    // The fixture's system is replaced so that the counts are taken with no HUD at all. They then
    // also cover the handlers subscribed by Create and Initialise.
    delete hud;  // the counts of a machine without a HUD
    std::vector<u32> before;
    for (const char* n : names) before.push_back(events.ListenerCount(n));
    hud = CHUDSystem::Create();
    hud->Initialise();
    hud->Activate();
    // Kept in a local because the handle can't be asked for once the system is deleted, and the
    // layer is then checked for this very movie.
    const u32 movie = hud->GetMovieHandle();
    ASSERT_NE(movie, 0u);
    hud->Reset();
    ASSERT_FALSE(hud->IsRunning());
    delete hud;
    hud = nullptr;
    EXPECT_EQ(Movies().GetMovie(movie), nullptr);
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(events.ListenerCount(names[i]), before[i]) << names[i];
    Post(HUDSystemEvents::kShowJoinPrompt);
}

TEST_F(HUDMovieTest, ThePauseButtonAsksForATouchPause) {
    CHUDEventLog log{{HUDSystemEvents::kTouchPauseRequested}};
    hud->Activate();
    hud->Update(0.05f);
    EXPECT_EQ(log.Count(HUDSystemEvents::kTouchPauseRequested), 0u);
    // A press is stored until the next Update, which turns it into the event. The point lies
    // inside the pause button; the one at 10, 10 further down does not.
    Movies().Press(hud->GetMovieHandle(), 920.0f, 40.0f);
    hud->Update(0.05f);
    EXPECT_EQ(log.Count(HUDSystemEvents::kTouchPauseRequested), 1u);
    hud->Update(0.05f);
    // Count() leaves the log as it is, so the number is the total so far: staying at 1 means that
    // no further event came.
    EXPECT_EQ(log.Count(HUDSystemEvents::kTouchPauseRequested), 1u) << "once per press";
    Movies().Press(hud->GetMovieHandle(), 10.0f, 10.0f);
    hud->Update(0.05f);
    EXPECT_EQ(log.Count(HUDSystemEvents::kTouchPauseRequested), 1u) << "outside the button";
}

// The HUD deactivates (its session ends) before an update took a press of
// the pause button: the next session's movie does not pause its song.
TEST_F(HUDMovieTest, APressNotTakenBeforeDeactivationDoesNotPauseTheNextSession) {
    CHUDEventLog log{{HUDSystemEvents::kTouchPauseRequested}};
    hud->Activate();
    hud->Update(0.05f);
    // Pressed after the last update of this session, so the request is still waiting when the HUD
    // deactivates.
    Movies().Press(hud->GetMovieHandle(), 920.0f, 40.0f);
    hud->Deactivate();
    hud->Activate();
    ASSERT_NE(hud->GetMovieHandle(), 0u);
    hud->Update(0.05f);
    // A second update gives a press that was carried over another chance to appear.
    hud->Update(0.05f);
    EXPECT_EQ(log.Count(HUDSystemEvents::kTouchPauseRequested), 0u);
    Movies().Press(hud->GetMovieHandle(), 920.0f, 40.0f);
    hud->Update(0.05f);
    EXPECT_EQ(log.Count(HUDSystemEvents::kTouchPauseRequested), 1u) << "the new movie's own press";
    hud->Deactivate();
}

TEST_F(HUDMovieTest, APausedMovieMovesOneFrameAfterEachRenderSlotChange) {
    CPlayer* p = AddGuitarist(0);
    hud->Activate();
    // A pause counts as one in play only while the game reports gameplay, so this is set before
    // the pause is posted.
    link.gameplay = true;
    hud->Update(0.05f);
    const u64 running = Frames();
    EXPECT_GT(running, 0u);
    Post(HUDSystemEvents::kGameplayPaused);
    EXPECT_TRUE(hud->IsPausedInPlay());
    EXPECT_FALSE(MenuVisible()) << "pausing hides the menu";
    hud->Update(0.05f);
    hud->Update(0.05f);
    EXPECT_EQ(Frames(), running) << "paused in play: no advance";
    // The payload is shared by the activation and the later deactivation, so it stays in scope for
    // the whole test.
    CEventDataPlayer payload(p->GetPlayerIndex(), p);
    EventManager::Instance().Post(CEventName(HUDSystemEvents::kHighwayActivated), SEventArg::Payload(&payload, 5));
    // This update assigns the slot, which allows one advance, and the advance clears the mark
    // again. The next update finds no mark and the frame count stands still.
    hud->Update(0.05f);
    EXPECT_FALSE(hud->IsSlotChangedWhilePaused()) << "cleared by the advance it allowed";
    EXPECT_GT(Frames(), running);
    const u64 stepped = Frames();
    hud->Update(0.05f);
    EXPECT_EQ(Frames(), stepped);
    Post(HUDSystemEvents::kGameplayUnpaused);
    EXPECT_TRUE(MenuVisible());
    hud->Update(0.05f);
    EXPECT_GT(Frames(), stepped);
    // Outside a pause a slot change sets nothing.
    EventManager::Instance().Post(CEventName(HUDSystemEvents::kHighwayDeactivated), SEventArg::Payload(&payload, 5));
    hud->Update(0.05f);
    // Makes sure that the slot really changed; otherwise the unset mark below could simply mean
    // that the event was not handled.
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[0], -1) << "the slot was freed";
    EXPECT_FALSE(hud->IsSlotChangedWhilePaused());
    // Unpausing with an external screen in use leaves the menu hidden.
    Post(HUDSystemEvents::kGameplayPaused);
    link.external = true;
    Post(HUDSystemEvents::kGameplayUnpaused);
    EXPECT_FALSE(MenuVisible());
    link.external = false;
    link.gameplay = false;
    Post(HUDSystemEvents::kGameplayPaused);
    EXPECT_FALSE(hud->IsPausedInPlay()) << "outside play a pause is not one in play";
}

TEST_F(HUDMovieTest, TheMovieIsQueuedOnlyWhileUncoveredAndRendering) {
    hud->Activate();
    hud->Render();
    EXPECT_EQ(Movies().GetQueuedCount(), 1u);
    // Empties the queue, so the counts of 0 that follow belong to their own frames and not to this
    // one.
    Movies().EndFrame();
    Post(HUDSystemEvents::kGuideEntered);
    hud->Render();
    EXPECT_EQ(Movies().GetQueuedCount(), 0u);
    Post(HUDSystemEvents::kGuideExited);
    // The guide is left first, so that the rendering switch is the one thing that keeps the movie
    // out of the queue.
    Movies().SetRenderingEnabled(false);
    hud->Render();
    EXPECT_EQ(Movies().GetQueuedCount(), 0u);
}

TEST_F(HUDMovieTest, SteadyFramesMakeNoCallsIntoTheMovie) {
    hud->Activate();
    // The first frame may still call into the movie, so the count is taken after it.
    hud->Update(0.016f);
    hud->Render();
    const u64 calls = Movies().GetJournalCount();
    for (int i = 0; i < 30; ++i) {
        hud->Update(0.016f);
        hud->Render();
        Movies().EndFrame();
    }
    EXPECT_EQ(Movies().GetJournalCount(), calls);
    Post(HUDSystemEvents::kGuideEntered);
    // Shows that the journal does record calls, without which an unchanged count over 30 frames
    // would prove nothing.
    EXPECT_GT(Movies().GetJournalCount(), calls) << "a call is journaled";
}

namespace {
// The installer is a plain function pointer and can't carry state, so the movie's id is passed to
// the test through this global.
u32 g_installedOn = 0;
void RecordInstall(u32 movieId) { g_installedOn = movieId; }
}  // namespace

// Activation registers the movie with the front end and has the common
// callbacks installed on it; deactivation releases the registration before
// the movie goes.
TEST_F(HUDMovieTest, TheCommonCallbacksAreInstalledOnTheRegisteredMovie) {
    g_installedOn = 0;
    HUDMovieHooks::SetCommonCallbacksInstaller(&RecordInstall);
    hud->Activate();
    const u32 id = Movies().GetRegisteredId();
    ASSERT_NE(id, 0u);
    // The installer receives the id under which the movie is registered, and looking that id up
    // gives the same movie as the HUD's own handle.
    EXPECT_EQ(g_installedOn, id);
    EXPECT_EQ(CScaleformManager::FindMovie(id), Movies().GetMovie(hud->GetMovieHandle()));
    hud->Deactivate();
    EXPECT_EQ(Movies().GetRegisteredId(), 0u);
    EXPECT_EQ(CScaleformManager::FindMovie(id), nullptr);
    HUDMovieHooks::SetCommonCallbacksInstaller(nullptr);
    EXPECT_EQ(HUDMovieHooks::GetCommonCallbacksInstaller(), &InstallCommonCallbacks) << "null puts the game's back";
    g_installedOn = 0;
    hud->Activate();
    EXPECT_NE(Movies().GetRegisteredId(), 0u);
    // The value was cleared before this activation and stays 0, so the recording installer is no
    // longer called although the movie is registered again.
    EXPECT_EQ(g_installedOn, 0u);
    hud->Deactivate();
}

namespace {
i32 g_idiom = 0;
// The shell takes a plain function pointer, so the value to report sits in a global that the test
// changes between calls.
i32 Idiom() { return g_idiom; }
}  // namespace

// The game's common callbacks on the HUD movie's class, called the way the
// movie's script calls them.
TEST_F(HUDMovieTest, TheMovieAsksTheGameThroughTheCommonCallbacks) {
    hud->Activate();
    FlashKit::Movie* m = Movies().GetMovie(hud->GetMovieHandle());
    ASSERT_NE(m, nullptr);
    FlashKit::Value cls, className(CommonCallbacks::kClass);
    // Asks the movie for the class by name; the callbacks are then looked up and called as members
    // of that class.
    ASSERT_TRUE(m->Invoke("flash.utils.getDefinitionByName", &cls, &className, 1));
    for (u32 i = 0; i < CommonCallbacks::kCount; ++i)
        EXPECT_TRUE(cls.HasMember(CommonCallbacks::GetName(i))) << CommonCallbacks::GetName(i);
    // One index past the last name gives null instead of reading beyond the table.
    EXPECT_EQ(CommonCallbacks::GetName(CommonCallbacks::kCount), nullptr);
    // Checks that the call itself went through and returns its result, so a callback without a
    // result shows up as an undefined value and not as a failure.
    auto call = [&](const char* name, const FlashKit::Value* args = nullptr, u32 count = 0) {
        FlashKit::Value r;
        EXPECT_TRUE(cls.Invoke(name, &r, args, count)) << name;
        return r;
    };

    EXPECT_TRUE(call("ExtIsMobile").GetBool());
    EXPECT_TRUE(call("ExtIsCellularMobile").GetBool());
    EXPECT_TRUE(call("ExtIOSAllowUnpairedGuitars").IsUndefined()) << "no result";
    EXPECT_TRUE(call("TDGPerformanceMarker_Begin").IsUndefined());

    SPlatformShell shell;
    shell.getUserInterfaceIdiom = &Idiom;
    Platform::SetShell(shell);
    // Idiom 0 alone is a phone; 1 and the negative value both give false.
    for (i32 idiom : {0, 1, -1}) {
        g_idiom = idiom;
        EXPECT_EQ(call("ExtIsPhoneDevice").GetBool(), idiom == 0) << "idiom " << idiom;
    }
    // Puts a default shell back so that the test's function does not stay in place for later
    // tests.
    Platform::SetShell(SPlatformShell{});

    const struct {
        const char* model;
        bool highEnd;
    } devices[] = {{"iPhone5,1", false}, {"iPad2,5", false}, {"iPhone8,1", true}};
    for (const auto& d : devices) {
        Device::SetModelString(d.model);
        EXPECT_EQ(call("ExtIsHighEndDevice").GetBool(), d.highEnd) << d.model << " tier " << Device::GetTier();
    }
    Device::SetModelString("");

    GameConfig::Create();
    // The setting is compared with 1 and not taken as a truth value: 2 gives false just as 0 does.
    for (i32 value : {1, 0, 2}) {
        GameConfig::Get()->EnableQBTV = value;
        EXPECT_EQ(call("ExtEnabledQbtv").GetBool(), value == 1) << value;
    }
    GameConfig::Get()->ProfileModeEnabled = 1;
    EXPECT_TRUE(call("ExtIsLocalMultiplayer").GetBool()) << "profile mode: local multiplayer with one player";
    // Profile mode is switched off before the players are counted, as it would answer true
    // whatever their number. From here on the result needs two active guitarists.
    GameConfig::Get()->ProfileModeEnabled = 0;
    EXPECT_FALSE(call("ExtIsLocalMultiplayer").GetBool()) << "nobody plays";
    AddGuitarist(0);
    EXPECT_FALSE(call("ExtIsLocalMultiplayer").GetBool()) << "one guitarist";
    CPlayer* second = AddGuitarist(1);
    EXPECT_TRUE(call("ExtIsLocalMultiplayer").GetBool()) << "two active guitarists";
    second->Deactivate();
    EXPECT_FALSE(call("ExtIsLocalMultiplayer").GetBool()) << "the second is not active";
    GameConfig::Destroy();

    for (bool touch : {true, false}) {
        TouchPlay::SetActive(touch);
        EXPECT_EQ(call("ExtIsTouchGuitarEnabled").GetBool(), touch);
    }
    struct SGuideHost final : IGameTypeHost {
        bool IsInGuide() override { return inGuide; }
        bool inGuide = false;
    } guide;
    EXPECT_FALSE(call("ExtIsQBTVGuideVisible").GetBool()) << "no host";
    IGameTypeHost::Install(&guide);
    for (bool in : {true, false}) {
        guide.inGuide = in;
        EXPECT_EQ(call("ExtIsQBTVGuideVisible").GetBool(), in);
    }
    // The host is a local object, so it is uninstalled before it goes out of scope.
    IGameTypeHost::Install(nullptr);

    // Translating needs exactly one argument, a string, and a game to translate with. Each failed
    // case gives an empty string and not an undefined value, so the script can use the result as
    // text.
    FlashKit::Value one("STR_SELECT"), two[2] = {FlashKit::Value("STR_SELECT"), FlashKit::Value("STR_BACK")};
    EXPECT_STREQ(call("ExtTranslate", two, 2).GetString(), "") << "two arguments";
    EXPECT_EQ(call("ExtTranslate", two, 2).GetType(), FlashKit::VT_String);
    EXPECT_STREQ(call("ExtTranslate", &one, 1).GetString(), "") << "no game to translate with";
    FlashKit::Value number(3.0);
    EXPECT_STREQ(call("ExtTranslate", &number, 1).GetString(), "");

    FlashKit::Value images = call("ExtGetBackgroundImages");
    ASSERT_EQ(images.GetArraySize(), 10u);
    for (u32 i = 0; i < 10; ++i) {
        FlashKit::Value e;
        ASSERT_TRUE(images.GetElement(i, &e));
        char expected[16];
        // The names count from 1 with two digits: i = 0 gives FE/FE01.png and i = 9 gives
        // FE/FE10.png, eleven characters that fit the buffer with their null.
        std::snprintf(expected, sizeof expected, "FE/FE%02u.png", i + 1);
        EXPECT_STREQ(e.GetString(), expected);
    }
    EXPECT_FALSE(call("ExtIsPlayingQBLive").GetBool()) << "no game type";
    EXPECT_FALSE(call("ExtIsPlayingLiveQBTV").GetBool());
    EXPECT_FALSE(call("ExtIsTutorial").GetBool()) << "no track";
    EXPECT_FALSE(call("ExtIOSIsUserAuthenticated").GetBool()) << "no game, no primary user";
    hud->Deactivate();
}

namespace {
// A movie callback listener that journals its calls and runs a hook after.
struct SCallbackListener final : IHUDMovieCallbackListener {
    SCallbackListener(char who, std::string* log) : who(who), log(log) {}
    // Unregisters itself, so destroying a listener inside a dispatch is also a removal, and each
    // case leaves no listener behind for the next.
    ~SCallbackListener() override { HUDMovieCallbacks::RemoveCallbackListener(this); }
    void OnCallback(FlashKit::Movie*, const char*, const FlashKit::Value*, u32) override {
        *log += who;
        if (then) then();
    }
    char who;
    std::string* log;
    std::function<void()> then;
};
}  // namespace

// A handler that removes, destroys or adds listeners: those removed in the
// dispatch are not called by it, those added wait for the next one.
TEST(HUDMovieCallbacksDispatch, ListenersChangedByAHandler) {
    struct SCase {
        const char* what;
        // Traced for case 3: the first dispatch calls A, which adds D, then B and C, giving ABC;
        // the second calls D as well, after the others, giving ABCD.
        int change;  // 0 A removes B, 1 A destroys B, 2 A removes itself, 3 A adds D
        const char* first;
        const char* second;
    } cases[] = {
        {"removed", 0, "AC", "AC"},
        {"destroyed", 1, "AC", "AC"},
        {"itself", 2, "ABC", "BC"},
        {"added", 3, "ABC", "ABCD"},
    };
    for (const SCase& c : cases) {
        // Declared before the listeners that point to it, so it is destroyed after them.
        std::string log;
        auto a = std::make_unique<SCallbackListener>('A', &log);
        auto b = std::make_unique<SCallbackListener>('B', &log);
        auto cl = std::make_unique<SCallbackListener>('C', &log);
        SCallbackListener d('D', &log);
        // Registered in the order A, B, C, which is the order of the calls; D is left out for the
        // case that adds it.
        for (SCallbackListener* l : {a.get(), b.get(), cl.get()})
            ASSERT_TRUE(HUDMovieCallbacks::AddCallbackListener(l)) << c.what;
        bool done = false;
        a->then = [&] {
            // The change is made in the first dispatch alone. Without this guard the second one
            // would repeat it, and in the last case add D twice.
            if (done) return;
            done = true;
            switch (c.change) {
                case 0: HUDMovieCallbacks::RemoveCallbackListener(b.get()); break;
                // B is freed while the dispatch is still running, so the dispatch must not touch
                // its pointer again when it moves on to C.
                case 1: b.reset(); break;
                case 2: HUDMovieCallbacks::RemoveCallbackListener(a.get()); break;
                default: HUDMovieCallbacks::AddCallbackListener(&d); break;
            }
        };
        // The listeners ignore their arguments, so the dispatch can do without a movie.
        HUDMovieCallbacks::Dispatch(nullptr, "PopupComplete", nullptr, 0);
        EXPECT_EQ(log, c.first) << c.what;
        log.clear();
        HUDMovieCallbacks::Dispatch(nullptr, "PopupComplete", nullptr, 0);
        EXPECT_EQ(log, c.second) << c.what;
    }
}
