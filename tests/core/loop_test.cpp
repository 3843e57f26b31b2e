#include "app/application.h"
#include "app/application_thread.h"
#include "app/engine_maps.h"
#include "core/commit/context_table.h"
#include "core/event/event_manager.h"
#include "core/resource/resource_registry.h"
#include "game/game.h"
#include "input/input_service.h"
#include "online/time_provider.h"
#include "core/user/user_profile_registry.h"
#include "shell/app_callbacks.h"
#include "core/string/paths.h"
#include "render/render_device.h"
#include "storage/file_system_service.h"
#include "storage/localisation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

// The program's entry point, declared here so that the tests can call it like any other function,
// even twice in one process.
int Main(int argc, char** argv);

namespace {
using Trace = std::vector<std::string>;

// Time moves only when a test calls Advance, so frame steps are exact. At 1000000000 ticks per
// second one tick is a nanosecond: Advance(16000000) is a 16 ms frame. The counter is atomic
// because a loop on another thread may read it.
class CFakeTicks final : public ITickSource {
public:
    u64 GetTicks() override { return m_now.load(); }
    u64 GetTicksPerSecond() override { return 1000000000ull; }
    void Advance(u64 ticks) { m_now += ticks; }

private:
    std::atomic<u64> m_now{1};
};

// Services that write what the frame asked of them into one trace.
struct CTracingInput final : IInputManager {
    Trace* trace;
    void Update(f32) override { trace->push_back("input"); }
};
struct CTracingFiles final : IFileSystemService {
    Trace* trace;
    void Update() override { trace->push_back("files"); }
};
// Unlike the other tracing services it also remembers whether it is initialised, which lets a test
// see that start-up and shutdown both reached it.
struct CTracingUsers final : IUserProfileRegistry {
    Trace* trace;
    bool initialised = false;
    void Initialise(IAllocPool*) override { initialised = true; }
    void Update(f32) override { trace->push_back("users"); }
    void Shutdown() override { initialised = false; }
    bool IsInitialised() const override { return initialised; }
};
struct CTracingDevice final : IRenderDevice {
    Trace* trace;
    // Set by a test to make the device ask for a stop while the game itself still answers 1.
    bool stop = false;
    // Counted rather than traced, so the final hand-off at shutdown does not disturb comparisons
    // of the per-frame order.
    int finalHandOffs = 0;
    void WaitForRenderThread() override { trace->push_back("render"); }
    void FinalHandOff() override { ++finalHandOffs; }
    bool IsStopRequested() const override { return stop; }
};

// A game that answers from scripts and records which update ran.
class CScriptedGame final : public CGame {
public:
    CScriptedGame(Trace* trace, std::deque<u32> active, std::deque<u32> inactive)
        : m_trace(trace), m_active(std::move(active)), m_inactive(std::move(inactive)) {}
    u32 UpdateActive(f32) override { return Next(m_active, "active"); }
    u32 UpdateInactive(f32) override { return Next(m_inactive, "inactive"); }

private:
    // Records the call first, then takes the next answer from the front of the script. An
    // exhausted script answers 0, which requests a stop in the active stage and ends the loop in
    // the inactive one, so a script that is too short cannot keep the loop alive.
    u32 Next(std::deque<u32>& script, const char* what) {
        m_trace->push_back(what);
        if (script.empty()) return 0;
        const u32 r = script.front();
        script.pop_front();
        return r;
    }
    Trace* m_trace;
    std::deque<u32> m_active, m_inactive;
};

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These loops run on no shipped data, whatever an engine run in the
        // process pointed the paths at.
        Platform::SetBundlePath("");
        Platform::SetDocumentsPath("");
        // The trace pointers have no initial value, so they must be set before any service can be
        // called.
        input.trace = files.trace = users.trace = device.trace = &trace;
        // The registrations are global and must be in place before Startup, which works with the
        // services it finds there.
        InputService::Set(&input);
        FileSystemService::Set(&files);
        UserProfileRegistry::Set(&users);
        RenderDevice::Set(&device);
    }
    // Runs even when a fatal assertion has ended the test early. The services are members of the
    // fixture, so the global pointers must be cleared before it is destroyed. The frame limit is
    // static too and would otherwise cut short a default game in a later test.
    void TearDown() override {
        InputService::Set(nullptr);
        FileSystemService::Set(nullptr);
        UserProfileRegistry::Set(nullptr);
        RenderDevice::Set(nullptr);
        CGame::SetFrameLimit(0);
    }
    // Start-up returns once the engine archive has loaded, but the loading
    // thread may hold its write transaction a moment longer, and an open
    // transaction rightly keeps the loop running: wait until it is closed.
    static void StartUp(Application& app) {
        app.Startup();
        ContextTable* contexts = ContextTable::Get();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A null table skips the wait. After twenty seconds the wait ends without a failure of its
        // own; a transaction still open then shows up as wrong frame counts in the test.
        while (contexts && contexts->OpenCount() != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }
    // Runs frames until the loop ends; returns how many ran.
    int RunFrames(Application& app, int guard = 100) {
        int n = 0;
        while (n < guard) {
            ++n;
            if (app.Frame() == 0) break;
        }
        return n;
    }
    // Which game update each frame ran.
    Trace GameUpdates() const {
        Trace out;
        for (const std::string& s : trace)
            if (s == "active" || s == "inactive") out.push_back(s);
        return out;
    }

    Trace trace;
    CTracingInput input;
    CTracingFiles files;
    CTracingUsers users;
    CTracingDevice device;
    CFakeTicks ticks;
};
}  // namespace

TEST_F(LoopTest, FrameWalksTheServicesInOrder) {
    Application app(&ticks);
    // The game has to be set before start-up. The application takes it over and lets go of it in
    // Shutdown, so the test never deletes it.
    app.SetGame(new CScriptedGame(&trace, {1}, {}));
    StartUp(app);
    EXPECT_TRUE(users.initialised);
    // Drops whatever start-up has traced, leaving just the one frame to compare.
    trace.clear();
    ticks.Advance(16000000);
    EXPECT_EQ(app.Frame(), 1u);
    EXPECT_EQ(trace, (Trace{"users", "input", "files", "active", "render"}));
    EXPECT_FLOAT_EQ(app.GetLastFrameStep(), 0.0f);  // the smoothing window is still filling
    app.Shutdown();
    EXPECT_EQ(device.finalHandOffs, 1);
    EXPECT_FALSE(users.initialised);
    EXPECT_EQ(app.GetGame(), nullptr);
}

TEST_F(LoopTest, StopsInTwoStages) {
    Application app(&ticks);
    // Frame 1 gets 1 and goes on; frame 2 gets 0, which latches the exit but still returns 1.
    // Frames 3 to 5 ask the inactive update, whose 1, 1, 0 ends the loop at the fifth. The third
    // active answer is never read, which shows that the latch does not open again.
    app.SetGame(new CScriptedGame(&trace, {1, 0, 1}, {1, 1, 0}));
    StartUp(app);
    EXPECT_EQ(RunFrames(app), 5);
    EXPECT_EQ(GameUpdates(), (Trace{"active", "active", "inactive", "inactive", "inactive"}));
    EXPECT_TRUE(app.IsExitLatched());
    app.Shutdown();
}

TEST_F(LoopTest, AnswerOtherThanOneIsAStopRequest) {
    Application app(&ticks);
    // In the active stage just 1 means go on: the 2 latches the exit as a 0 would. The inactive
    // stage reads its answers differently, as any value but 0 there means work is left.
    app.SetGame(new CScriptedGame(&trace, {2}, {0}));
    StartUp(app);
    EXPECT_EQ(RunFrames(app), 2);
    EXPECT_EQ(GameUpdates(), (Trace{"active", "inactive"}));
    app.Shutdown();
}

TEST_F(LoopTest, HoldCountKeepsTheActiveUpdateGoingOnlyWhileRunning) {
    Application app(&ticks);
    app.SetGame(new CScriptedGame(&trace, {2, 0, 0}, {7, 0}));
    StartUp(app);
    // While the count is above zero the stop requests 2 and 0 of the next two frames are passed
    // over, not remembered; the third active answer has to ask again once the count is back at
    // zero.
    app.SetHoldCount(1);
    EXPECT_EQ(app.Frame(), 1u);
    EXPECT_EQ(app.Frame(), 1u);
    EXPECT_FALSE(app.IsExitLatched());
    app.SetHoldCount(0);
    EXPECT_EQ(app.Frame(), 1u);  // the stop request is taken now
    EXPECT_TRUE(app.IsExitLatched());
    app.SetHoldCount(1);         // no longer keeps the loop alive
    EXPECT_EQ(app.Frame(), 1u);  // inactive answered 7: still work to do
    EXPECT_EQ(app.Frame(), 0u);
    EXPECT_EQ(GameUpdates(), (Trace{"active", "active", "active", "inactive", "inactive"}));
    app.Shutdown();
}

TEST_F(LoopTest, RenderStopTestAndInactiveApplicationEndTheRunningStage) {
    {
        Application app(&ticks);
        app.SetGame(new CScriptedGame(&trace, {1, 1}, {0}));
        StartUp(app);
        // The game would answer 1 twice, yet the first frame already latches the exit because the
        // device asks for a stop. The second frame gets the inactive 0, hence two frames.
        device.stop = true;
        EXPECT_EQ(RunFrames(app), 2);
        app.Shutdown();
        // The device belongs to the fixture and is used again by the second application below.
        device.stop = false;
    }
    // Both halves share one trace, so the first application's entries must go before the second is
    // judged.
    trace.clear();
    // An application that reports itself inactive goes straight to the inactive update: the active
    // script is never touched, even in the first frame.
    struct CInactiveApp final : Application {
        using Application::Application;
        bool IsActive() override { return false; }
    } app(&ticks);
    app.SetGame(new CScriptedGame(&trace, {1}, {1, 1, 0}));
    StartUp(app);
    EXPECT_EQ(RunFrames(app), 3);
    EXPECT_EQ(GameUpdates(), (Trace{"inactive", "inactive", "inactive"}));
    app.Shutdown();
}

TEST_F(LoopTest, SuspensionKeepsBackgroundTimeOutOfFrameSteps) {
    Application app(&ticks);
    // Parentheses matter here: they give a hundred answers of 1, where braces would give the two
    // answers 100 and 1. Forty frames run, so the script does not run out.
    app.SetGame(new CScriptedGame(&trace, std::deque<u32>(100, 1), {}));
    StartUp(app);
    // Twenty regular frames of about 16.7 ms come first, so that the step smoothing has real
    // values to work with before the suspension.
    for (int i = 0; i < 20; ++i) {
        ticks.Advance(16666667);
        app.Frame();
    }
    // Suspend and resume are each reported twice, since a repeated notice must not upset the timer
    // either.
    app.OnSuspended(0, 0, 0);
    app.OnSuspended(0, 0, 0);
    ticks.Advance(10000000000ull);
    app.OnResumed(0, 0, 0);
    app.OnResumed(0, 0, 0);
    for (int i = 0; i < 20; ++i) {
        ticks.Advance(16666667);
        app.Frame();
        // A normal step is about 0.0167 s. Were the ten seconds let in, even spreading them over
        // twenty frames would add 0.5 s to each, far above this bound. It is checked in every
        // frame because smoothing could bring the gap in late.
        EXPECT_LT(app.GetLastFrameStep(), 0.02f);
    }
    app.Shutdown();
}

TEST_F(LoopTest, SuspendAndResumeEventsDriveTheFrameTimer) {
    Application app(&ticks);
    app.SetGame(new CScriptedGame(&trace, std::deque<u32>(10, 1), {}));
    StartUp(app);
    EventManager& events = EventManager::Instance();
    ASSERT_TRUE(events.IsInitialised());
    // Posted from another thread, as the shell does; the listeners are
    // immediate and run there.
    std::thread shell([&] { events.Post(CEventName("EVENT_GAME_SUSPENDED"), EventArgNone); });
    // The join guarantees that the post has returned, so the timer can be checked without waiting
    // or running a frame.
    shell.join();
    EXPECT_TRUE(app.GetFrameTimer().IsStopped());
    events.Post(CEventName("EVENT_GAME_RESUMED"), EventArgNone);
    EXPECT_FALSE(app.GetFrameTimer().IsStopped());
    // Shutdown takes down the event manager and the context table as well, so the reference to the
    // manager serves only for the check that follows.
    app.Shutdown();
    EXPECT_FALSE(events.IsInitialised());
    EXPECT_EQ(ContextTable::Get(), nullptr);
}

TEST_F(LoopTest, FrameDispatchesQueuedEventsAndRunsTheReleaseQueues) {
    Application app(&ticks);
    app.SetGame(new CScriptedGame(&trace, std::deque<u32>(10, 1), {}));
    StartUp(app);
    struct SListener {
        int calls = 0;
        void On(u32, u32, u32, uptr) { ++calls; }
    } listener;
    EventManager& events = EventManager::Instance();
    // Subscribing with this thread's id makes the delivery queued: the post only stores the event,
    // and the next Frame on this thread calls the listener. Hence 0 calls before the frame and 1
    // after it.
    events.SubscribeEx("EVENT_TEST_FRAME", EventDelegate(&listener, &SListener::On), Thread::GetCurrentId());
    events.Post(CEventName("EVENT_TEST_FRAME"), EventArgNone);
    EXPECT_EQ(listener.calls, 0);
    app.Frame();
    EXPECT_EQ(listener.calls, 1);
    // The listener lives on the stack, so its delegate is taken out before it goes. The delegate
    // is built anew from the same object and method, which is enough to find the subscription.
    events.Unsubscribe("EVENT_TEST_FRAME", EventDelegate(&listener, &SListener::On));

    // A resource whose release was deferred goes in the frames that follow.
    struct CFrameResource : IResource {
        // Points at a flag outside the resource, as the destructor's effect has to be readable
        // after the resource is gone.
        bool* gone;
        explicit CFrameResource(bool* g) : gone(g) {}
        ~CFrameResource() override { *gone = true; }
    };
    bool gone = false;
    ResourceRegistry& resources = ResourceRegistry::Instance();
    resources.SetBudgetMode(true);
    // The result is dropped at once, so the test keeps no reference. With budget mode on, the
    // resource outlives this statement and the next frame, and must be gone after two more.
    resources.Create<CFrameResource>(nullptr, &gone);
    app.Frame();
    EXPECT_FALSE(gone);
    app.Frame();
    app.Frame();
    EXPECT_TRUE(gone);
    // The registry is shared through Instance, so the mode is put back for whoever uses it next.
    resources.SetBudgetMode(false);
    app.Shutdown();
}

TEST_F(LoopTest, OpenTransactionKeepsTheLoopRunningOnlyInTheFirstStage) {
    Application app(&ticks);
    app.SetGame(new CScriptedGame(&trace, {0, 0, 0}, {1, 0}));
    StartUp(app);
    u32 id = 0;
    // The transaction is opened on a thread of its own, as a loader would do. The join comes
    // before id is read, so the value written there is visible here.
    std::thread loader([&] { id = ContextTable::Get()->Acquire(); });
    loader.join();
    ASSERT_GE(id, 2u);
    // The game answers 0 in both frames, but the open transaction holds back the stop, just as a
    // hold count does.
    EXPECT_EQ(app.Frame(), 1u);
    EXPECT_EQ(app.Frame(), 1u);
    EXPECT_FALSE(app.IsExitLatched());
    ContextTable::Get()->Release(id);
    EXPECT_EQ(app.Frame(), 1u);  // the stop request is taken now
    EXPECT_TRUE(app.IsExitLatched());
    // A new transaction after the latch must not revive the loop: from here the inactive answers
    // alone decide, 1 then 0.
    std::thread again([&] { id = ContextTable::Get()->Acquire(); });
    again.join();
    EXPECT_EQ(app.Frame(), 1u);  // inactive still has work
    EXPECT_EQ(app.Frame(), 0u);  // the open transaction no longer counts
    EXPECT_EQ(GameUpdates(), (Trace{"active", "active", "active", "inactive", "inactive"}));
    app.Shutdown();
}

TEST_F(LoopTest, DestroyingWithoutStartupReleasesOnlyItsOwnMembers) {
    // Static because a local class cannot reach the automatic variables of its function. It is
    // reset by hand, since a static keeps its value if the test is repeated in one process.
    static int destroyed;
    destroyed = 0;
    struct CRecord final : IApplicationRecord {
        ~CRecord() override { ++destroyed; }
    };
    {
        Application app;
        EXPECT_TRUE(app.AddRecord(new CRecord));
        EXPECT_EQ(app.GetGame(), nullptr);
        // The fixture has registered a device globally, but the application takes it up only in
        // Startup, so there is none here yet.
        EXPECT_EQ(app.GetRenderDevice(), nullptr);
    }
    // AddRecord hands the record over: the application deleted it at the end of the block,
    // although neither Startup nor Shutdown was called.
    EXPECT_EQ(destroyed, 1);
    Application full;
    for (u32 i = 0; i < Application::kMaxRecords; ++i) EXPECT_TRUE(full.AddRecord(new CRecord));
    // On the stack on purpose: a refused record stays with the caller. Had the full application
    // accepted it, it would later delete an object that was never allocated.
    CRecord extra;
    EXPECT_FALSE(full.AddRecord(&extra));
}

TEST_F(LoopTest, StartupReadsTheMapsOnceAndRegistersTheTimeSource) {
    Application app(&ticks);
    EXPECT_EQ(app.GetMapsLoaded(), 0u);
    StartUp(app);
    EXPECT_EQ(app.GetMapsLoaded(), 1u);
    ASSERT_NE(Clock::Get(), nullptr);
    CTimeValue now;
    EXPECT_TRUE(Clock::Get()->GetTime(now));
    EXPECT_GT(now.GetMs(), 1600000000000ll);  // after 2020
    // The clock points at the application's own converter instead of holding one, which is why
    // Shutdown has to remove the clock as well.
    EXPECT_EQ(Clock::Get()->GetDateConverter(), &app.GetDateConverter());
    EXPECT_STREQ(app.GetDateConverter().GetTimeZoneName(), "Unknown");
    app.Shutdown();
    EXPECT_EQ(Clock::Get(), nullptr);
}

TEST_F(LoopTest, DefaultGameStopsAfterTheFrameLimit) {
    RenderDevice::Set(nullptr);  // start-up makes the stand-in device
    // No game is set in this test, so start-up supplies the default one, whose active update asks
    // for a stop once the limit is used up.
    CGame::SetFrameLimit(5);
    Application app(&ticks);
    StartUp(app);
    auto* headless = dynamic_cast<CHeadlessRenderDevice*>(app.GetRenderDevice());
    ASSERT_NE(headless, nullptr);
    EXPECT_EQ(RunFrames(app), 7);  // five frames, the stop request, the last inactive frame
    // The device is handed every frame, the stopping and inactive ones included. Read it before
    // Shutdown, which removes the device that start-up made.
    EXPECT_EQ(headless->FramesHandedOver(), 7u);
    app.Shutdown();
    EXPECT_EQ(RenderDevice::Get(), nullptr);
}

namespace {
// A game whose first active update waits until the test lets it go.
class CGatedGame final : public CGame {
public:
    u32 UpdateActive(f32) override {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
        // The first answer is already a stop request, so the loop winds down as soon as the test
        // opens the gate.
        return 0;
    }
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false;
};
}  // namespace

TEST_F(LoopTest, FinishedTestAnswersOneOnlyAfterShutdown) {
    GameLoopThread loop(&ticks);
    auto* game = new CGatedGame;
    // Shutdown gives up the application's reference. Without this second one the game, with the
    // mutex and the condition variable in it, would be destroyed while the test still uses them.
    game->AddRef();  // the test keeps its own reference
    loop.GetApplication().SetGame(game);
    EXPECT_FALSE(loop.IsFinished());
    loop.Start();
    {
        std::unique_lock<std::mutex> lock(game->m);
        // The time limit turns a loop that never reaches the game into a failure instead of a
        // hang.
        ASSERT_TRUE(game->cv.wait_for(lock, std::chrono::seconds(30), [&] { return game->entered; }));
        EXPECT_FALSE(loop.IsFinished());
        game->released = true;
        game->cv.notify_all();
    }
    // The lock has to be given up before this call: the game needs the mutex to wake from its
    // wait, and the loop cannot finish until it does.
    loop.Stop();
    EXPECT_TRUE(loop.IsFinished());
    EXPECT_EQ(loop.GetApplication().GetGame(), nullptr);  // shutdown ran
    game->Release();
}

TEST(Localisation, FirstUseCreatesTheTableThenTranslates) {
    // The table is global and may exist from an earlier test, so it is removed first to make the
    // next use really the first.
    CLocalisation::Destroy();
    EXPECT_FALSE(CLocalisation::Exists());
    EXPECT_EQ(CLocalisation::Get().Translate("STR_UNKNOWN"), nullptr);
    EXPECT_TRUE(CLocalisation::Exists());

    CLocalisation& table = CLocalisation::Get();
    table.SetText("STR_OK", "OK");
    table.SetText("BACK_IOS", "Back (touch)");
    table.SetText("BACK", "Back");
    table.SetText("MENU", "Menu");
    struct Case {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"STR_OK", "OK"},
        {"PLT_BACK", "Back (touch)"},  // the platform's own text first
        {"PLT_MENU", "Menu"},          // then the shared one
        {"PLT_NONE", nullptr},
        {"BACK_IOS", "Back (touch)"},
        {"", nullptr},
    };
    // EXPECT_STREQ compares text and treats two null pointers as equal, so the same check covers
    // keys that have no translation.
    for (const Case& c : cases) EXPECT_STREQ(table.Translate(c.key), c.text) << c.key;
    CLocalisation::Destroy();
}

TEST(ClockProviders, FirstAvailableProviderByPriorityAnswers) {
    struct CSource final : ITimeProvider {
        bool available;
        i64 ms;
        CSource(bool a, i64 m) : available(a), ms(m) {}
        bool IsAvailable() override { return available; }
        CTimeValue GetTime() override { return CTimeValue::FromMs(ms); }
    };
    // Each source gives its own number of milliseconds, so the time read tells which one answered.
    // The sources are declared before the clock and so outlive it.
    CSource low(true, 1), high(true, 3), mid(false, 2), sameAsLow(true, 4);
    Clock p;
    CTimeValue t;
    EXPECT_FALSE(p.GetTime(t));
    p.AddProvider(&low, 1);
    p.AddProvider(&high, 9);
    p.AddProvider(&mid, 5);
    p.AddProvider(&sameAsLow, 1);  // goes before the older source of equal priority
    ASSERT_TRUE(p.GetTime(t));
    EXPECT_EQ(t.GetMs(), 3);
    // With 9 gone, priority 5 comes next but is unavailable, so the search goes on to priority 1,
    // where the source added last answers 4.
    p.RemoveProvider(&high);
    ASSERT_TRUE(p.GetTime(t));
    EXPECT_EQ(t.GetMs(), 4);  // mid is unavailable
    p.RemoveProvider(&sameAsLow);
    ASSERT_TRUE(p.GetTime(t));
    EXPECT_EQ(t.GetMs(), 1);
    // The two left are low and mid: an unavailable provider is skipped, not removed.
    EXPECT_EQ(p.GetProviderCount(), 2u);
}

TEST(ProgramEntry, RunsTheEngineAndMakesBrokenPipesHarmless) {
    // mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to
    // a literal.
    char dir[] = "/tmp/engine_entry_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The engine starts from the data it ships.
    std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
    std::string documents = dir;
    std::string frames = "3";
    char* argv[] = {const_cast<char*>("engine"), const_cast<char*>("--bundle"), bundle.data(),
                    const_cast<char*>("--documents"), documents.data(), const_cast<char*>("--frames"),
                    frames.data(), nullptr};
    // The count is 7 because the closing null pointer is not an argument. Three frames are asked
    // for, so the call returns by itself.
    EXPECT_EQ(Main(7, argv), 0);
    EXPECT_EQ(std::string(Platform::GetBundlePath()), bundle);
    EXPECT_EQ(Platform::GetFinishedCallback()(), 1u);
    ASSERT_NE(Platform::GetTranslateCallback(), nullptr);
    // A key without a translation comes back as it is, whereas the table's own Translate gives
    // null.
    EXPECT_STREQ(Platform::GetTranslateCallback()("STR_X"), "STR_X");

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the reading end closed, a write raises SIGPIPE, whose default action ends the process.
    // Getting -1 with EPIPE back instead shows that the entry point has left the signal ignored.
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
    std::system((std::string("rm -rf '") + dir + "'").c_str());
}

// The engine's loop and application live for the process: a second run in
// it starts from the data again, as the first did, and ends as cleanly.
TEST(ProgramEntry, ASecondRunInTheSameProcessStartsAsTheFirst) {
    char dir[] = "/tmp/engine_rerun_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
    std::string documents = dir;
    std::string frames = "3";
    // Indexed by the run number, 1 and 2; element 0 stays unused.
    ThreadId loops[3] = {};
    for (int run = 1; run <= 2; ++run) {
        char* argv[] = {const_cast<char*>("engine"), const_cast<char*>("--bundle"), bundle.data(),
                        const_cast<char*>("--documents"), documents.data(), const_cast<char*>("--frames"),
                        frames.data(), nullptr};
        EXPECT_EQ(Main(7, argv), 0) << "run " << run;
        EXPECT_EQ(Platform::GetFinishedCallback()(), 1u) << "run " << run;
        loops[run] = TheGameLoop().GetThreadId();
        EXPECT_NE(loops[run], 0u) << "run " << run << ": the game loop ran";
    }
    EXPECT_NE(loops[2], loops[1]) << "the second run had a game loop of its own";
    std::system((std::string("rm -rf '") + dir + "'").c_str());
}

namespace {
// The real game, counting the frames it is given.
class CCountingGame final : public CGame {
public:
    // The counter is the test's, not the game's, since the game is gone by the time the count is
    // read. It is atomic because the loop's thread does the counting.
    explicit CCountingGame(std::atomic<u32>& frames) : m_frames(frames) {}
    u32 UpdateActive(f32 step) override {
        ++m_frames;
        return CGame::UpdateActive(step);
    }

private:
    std::atomic<u32>& m_frames;
};
}  // namespace

// A game handed to the process's loop before a run is the one that run
// plays, the second run's as the first's: the renewed loop takes it over.
TEST(ProgramEntry, TheGameHandedToTheLoopBeforeEachRunIsTheOneThatRuns) {
    char dir[] = "/tmp/engine_handed_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
    std::string documents = dir;
    std::string frames = "3";
    std::atomic<u32> seen[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        char* argv[] = {const_cast<char*>("engine"), const_cast<char*>("--bundle"), bundle.data(),
                        const_cast<char*>("--documents"), documents.data(), const_cast<char*>("--frames"),
                        frames.data(), nullptr};
        // Has to happen before Main in each round, as the previous run has let go of its game.
        // Each round gets a counter of its own, so a game left over from the first could not pass
        // for the second.
        TheGameLoop().GetApplication().SetGame(new CCountingGame(seen[run]));
        EXPECT_EQ(Main(7, argv), 0) << "run " << run;
        EXPECT_GT(seen[run].load(), 0u) << "run " << run << ": the handed game played no frame";
        EXPECT_EQ(TheGameLoop().GetApplication().GetGame(), nullptr) << "run " << run;
    }
    std::system((std::string("rm -rf '") + dir + "'").c_str());
}
