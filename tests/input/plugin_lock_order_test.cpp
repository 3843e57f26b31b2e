// A plug-in singleton made on one thread while another thread holds the
// input lock and asks for the same plug-in: both must finish.
#include "tests/input/input_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

CSemaphore g_makerInside;
CSemaphore g_holderHasInputLock;

// Runs first among the plug-in's bases: pauses the maker while it already
// holds whatever Get holds around the making, until the other thread has
// the input lock (or could not take it).
struct SPauseWhileMaking {
    SPauseWhileMaking() {
        g_makerInside.Signal();
        g_holderHasInputLock.TimedWait(300);
    }
};

class CPausingPlugin final : public SPauseWhileMaking, public CSingletonPlugin<CPausingPlugin> {
public:
    void Create() override { m_uCreated = 1; }
    void Destroy() override {
        m_uCreated = 0;
        ReleaseSingleton();
    }
    void Update(f32) override {}
};

class PluginLockOrderTest : public InputFixture {};

}  // namespace

TEST_F(PluginLockOrderTest, MakingASingletonWhileTheInputLockIsHeldDoesNotDeadlock) {
    std::atomic<CPausingPlugin*> made{nullptr}, seen{nullptr};
    CSemaphore finished;
    std::thread maker([&] {
        made.store(CPausingPlugin::Get());
        finished.Signal();
    });
    std::thread holder([&] {
        g_makerInside.Wait();
        CInputLock lock;
        g_holderHasInputLock.Signal();
        seen.store(CPausingPlugin::Get());
        finished.Signal();
    });
    const bool timedOut = finished.TimedWait(10000) || finished.TimedWait(10000);
    if (timedOut) {
        // Deadlocked: the threads can never be joined.
        maker.detach();
        holder.detach();
        FAIL() << "plug-in lock and input lock taken in opposite orders";
    }
    maker.join();
    holder.join();
    ASSERT_NE(made.load(), nullptr);
    EXPECT_EQ(made.load(), seen.load());
}
