// The real game in the engine on the shipped data, headless: to the front
// end, through a reset back to it, and shut down. The game gives back to
// every heap of the memory map what it took, and no engine thread is left.
#include "app/application_thread.h"
#include "core/memory/heap_manager.h"
#include "core/string/paths.h"
#include "game/game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {
// The names of the process's threads. The GL driver's own workers
// ("llvmpipe-N") start with the first context and live as long as the
// process: they are not the engine's.
std::multiset<std::string> EngineThreads() {
    std::multiset<std::string> names;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char comm[64] = {};
            if (FILE* f = std::fopen((std::string("/proc/self/task/") + e->d_name + "/comm").c_str(), "r")) {
                if (std::fgets(comm, sizeof comm, f)) {
                    std::string n = comm;
                    if (!n.empty() && n.back() == '\n') n.pop_back();
                    if (n.rfind("llvmpipe", 0) != 0) names.insert(n);
                }
                std::fclose(f);
            }
        }
        closedir(d);
    }
    return names;
}

std::map<std::string, size_t> HeapUse() {
    std::map<std::string, size_t> use;
    if (HeapManager* heaps = HeapManager::Instance())
        for (u32 i = 0; i < heaps->GetHeapCount(); ++i)
            if (IAllocPool* h = heaps->GetHeap(i)) use[h->GetName()] = h->GetUsedBytes();
    return use;
}

struct SSeen {
    i32 state = -2;
    u32 modes = 0, frames = 0;
    std::map<std::string, size_t> before, after;
    bool frontEndAgain = false, shutDown = false;
};

class CResettingGame final : public CGame {
public:
    explicit CResettingGame(SSeen& seen) : m_seen(seen) {}
    ~CResettingGame() override {
        m_seen.before = before;
        m_seen.after = after;
        m_seen.frontEndAgain = frontEndAgain;
        m_seen.shutDown = shutDown;
        m_seen.frames = frames;
    }
    u32 Initialise(void* records) override {
        before = HeapUse();
        return CGame::Initialise(records);
    }
    u32 UpdateActive(f32 step) override {
        if (++frames > 3000) return 0;
        m_seen.state = GetGameState();
        m_seen.modes = GetGameModeCount();
        const u32 r = CGame::UpdateActive(step);
        if (GetGameState() == STATE_FRONT_END && GetGameModeCount() == 2) {
            if (!resetDone && !IsResetRequested()) {
                RequestReset(3);
                resetDone = true;
                return r;
            }
            if (resetDone && !IsResetRequested()) {
                frontEndAgain = true;
                return 0;
            }
        }
        return r;
    }
    u32 Shutdown() override {
        const u32 r = CGame::Shutdown();
        if (!shutDown) after = HeapUse();
        shutDown = true;
        return r;
    }
    std::map<std::string, size_t> before, after;
    u32 frames = 0;
    bool resetDone = false, frontEndAgain = false, shutDown = false;

private:
    SSeen& m_seen;
};

TEST(GameShutdown, AResetAndTheShutdownLeaveEveryHeapEmptyAndNoThreadBehind) {
    const std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
    char docs[] = "/tmp/game_shutdown_XXXXXX";
    ASSERT_NE(mkdtemp(docs), nullptr);
    Platform::SetBundlePath(bundle.c_str());
    Platform::SetDocumentsPath(docs);
    const std::multiset<std::string> threadsBefore = EngineThreads();
    SSeen seen;
    // The engine's own shutdown check names every heap of the memory map
    // that still holds blocks once everything is taken down.
    testing::internal::CaptureStderr();
    {
        GameLoopThread loop;
        loop.GetApplication().SetDataRequired(true);
        loop.GetApplication().SetGame(new CResettingGame(seen));
        loop.Start();
        loop.Stop();
        ASSERT_FALSE(loop.GetApplication().HasStartupFailed());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("still holds"), std::string::npos) << err;
    EXPECT_EQ(err.find("engine: "), std::string::npos) << err;
    const std::map<std::string, size_t>& before = seen.before;
    std::map<std::string, size_t>& after = seen.after;
    const bool frontEndAgain = seen.frontEndAgain, shutDown = seen.shutDown;
    EXPECT_TRUE(frontEndAgain) << "the reset ends in the front end again; state " << seen.state << ", "
                               << seen.modes << " modes after " << seen.frames << " frames";
    EXPECT_TRUE(shutDown);
    ASSERT_FALSE(before.empty());
    // The heaps only the game's own objects use are as the boot found them
    // right after its shutdown (the shared ones keep other systems' blocks).
    for (const char* name : {"Peripheral System", "Scaleform", "HUD", "Save", "XMK"}) {
        if (!before.count(name)) continue;
        EXPECT_EQ(after[name], before.at(name)) << "heap \"" << name << "\"";
    }
    // Threads told to stop may take a moment to end.
    for (int i = 0; i < 100 && EngineThreads().size() > threadsBefore.size(); ++i) usleep(20000);
    std::string left;
    for (const std::string& n : EngineThreads())
        if (!threadsBefore.count(n)) left += n + " ";
    std::string gone;
    const std::multiset<std::string> now = EngineThreads();
    for (const std::string& n : threadsBefore)
        if (now.count(n) < threadsBefore.count(n) && gone.find(n + " ") == std::string::npos) gone += n + " ";
    EXPECT_EQ(EngineThreads().size(), threadsBefore.size()) << "engine threads left: " << left << "; gone: " << gone;

    std::system((std::string("rm -rf '") + docs + "'").c_str());
}
}  // namespace

#include "game/payload/track_payloads.h"
#include "tests/game_object/game_fixture.h"

namespace {
class GameShutdownEvents : public GameFixture {
public:
    void OnScheduledReset(u32, u32 kind, u32, uptr value) {
        ++resets;
        lastKind = kind;
        auto* payload = reinterpret_cast<IObject*>(value);
        const auto* reset = kind == kEventArgPayload ? dynamic_cast<const CEventScheduledReset*>(payload) : nullptr;
        full = reset ? i32(reset->m_bFull) : -1;
    }
    u32 resets = 0, lastKind = 0;
    i32 full = -2;
};

TEST_F(GameShutdownEvents, TheShutdownPostsAScheduledResetThatIsNotFull) {
    CGame& game = Booted();
    EventDelegate d(static_cast<GameShutdownEvents*>(this), &GameShutdownEvents::OnScheduledReset);
    EventManager::Instance().Subscribe("EVENT_SCHEDULED_RESET", d);
    game.Shutdown();
    EventManager::Instance().Dispatch();
    EventManager::Instance().Unsubscribe("EVENT_SCHEDULED_RESET", d);
    EXPECT_EQ(resets, 1u);
    EXPECT_EQ(lastKind, u32(kEventArgPayload));
    EXPECT_EQ(full, 0) << "a CEventScheduledReset payload whose flag is 0";
}
}  // namespace
