// Taking the frame pass out while the render thread is inside it: the
// removal waits for the running pass, and no later frame calls it.
#include "tests/render4/render4_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class FramePassShutdown : public Render4Fixture {};

struct SBlockingDraw {
    std::atomic<int> entered{0};
    std::atomic<bool> release{false};
    void Draw(CRenderContext&, u32) {
        entered.fetch_add(1);
        // Bounded, so a fault cannot hang the suite.
        for (int i = 0; i < 400 && !release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

TEST_F(FramePassShutdown, UninstallWaitsForTheRunningPassAndNoFrameCallsItAfter) {
    SBlockingDraw draw;
    Pointer<CRenderLayer> layer = Layers().AddLayer("Blocking", Target("Main"), nullptr, 0, 0,
                                                    CRenderLayer::DrawCallback(&draw, &SBlockingDraw::Draw), 0);
    layer->Submit();
    m_system->WaitForRenderThread();  // hands the frame over; the pass starts
    for (int i = 0; i < 400 && draw.entered.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(draw.entered.load(), 1) << "the render thread is inside the pass";
    const u32 passesBefore = m_pass.GetPassCount();

    std::atomic<bool> done{false};
    std::thread remover([&] {
        m_pass.Uninstall();
        done.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done.load()) << "the pass was taken out (and its objects freed) while it ran";
    draw.release.store(true);
    remover.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(CFramePass::Get(), nullptr);

    // Later frames run without the pass.
    Frame();
    Frame();
    EXPECT_EQ(draw.entered.load(), 1);
    EXPECT_LE(m_pass.GetPassCount(), passesBefore + 1);
    layer.Reset();
}

}  // namespace
