#include "render/render_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
// Stays inside its tick until released, to hold a call in flight.
class CSlowControl : public IRenderThreadControl {
public:
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    void OnDisplayLinkTick() override {
        inside = true;
        while (!release) std::this_thread::yield();
        finished = true;
    }
    void SetPaused(bool) override {}
};
}  // namespace

TEST(RenderThreadControl, RemovalWaitsForACallInFlight) {
    CSlowControl control;
    RenderThread::SetControl(&control);
    std::thread tick([] { RenderThread::OnDisplayLinkTick(); });
    while (!control.inside) std::this_thread::yield();

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        RenderThread::SetControl(nullptr);
        removed = true;
    });
    // The removal may not return while the tick still runs in the control.
    for (int i = 0; i < 1000 && !removed; ++i) std::this_thread::yield();
    EXPECT_FALSE(removed.load());
    control.release = true;
    remover.join();
    tick.join();
    EXPECT_TRUE(removed.load());
    EXPECT_TRUE(control.finished.load());
    RenderThread::OnDisplayLinkTick();  // no control: nothing happens
}
