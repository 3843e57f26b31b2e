// The render system over the shell's headless screens and contexts: the
// render thread, the frame hand-off, releases on the render thread,
// suspend and resume, configured targets.
#include "core/commit/context_table.h"
#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "shell/app_delegate.h"
#include "platform/window_system.h"
#include "render/context/render_context_hardware.h"
#include "render/system/render_device.h"
#include "render/layer/render_layer.h"
#include "render/pass/frame_pass.h"
#include "render/system/render_system.h"
#include "render/system/swap_chain.h"
#include "tests/core/no_new_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

const char* kConfig =
    "<config>"
    "<SwapChain Name=\"Main\" Width=\"2048\" Height=\"1536\" Format=\"R8G8B8A8_UNORM\" DepthFormat=\"D24S8\" "
    "VSync=\"60Hz\" Flags=\"Primary\"/>"
    "<Texture Name=\"Offscreen\" Width=\"128\" Height=\"64\" Format=\"R8G8B8A8_UNORM\" Flags=\"RenderTarget|Named\"/>"
    "<Texture Name=\"Half\" Width=\"1\" Height=\"1\" Format=\"R8G8B8A8_UNORM\" Scale=\"0.5\" "
    "Flags=\"RenderTarget|ScreenFit\"/>"
    "<Texture Name=\"Sampled\" Width=\"4\" Height=\"4\" Format=\"R8G8B8A8_UNORM\" Flags=\"ShaderResource\"/>"
    "</config>";

// A texture that notes the thread its destructor ran on.
class CTracedTexture : public CTexture {
public:
    ~CTracedTexture() override { s_destroyedOn.store(Thread::GetCurrentId()); }
    static inline std::atomic<ThreadId> s_destroyedOn{0};
};

class RenderSystemTest : public ::testing::Test {
public:
    void SetUp() override {
        CTracedTexture::s_destroyedOn.store(0);  // no texture of this test destroyed yet
        Device::SetModelString("iPhone8,1");
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ContextTable::Create()->RegisterOwnerThread();
        m_delegate = std::make_unique<AppDelegate>(m_windows);
        ASSERT_TRUE(m_delegate->DidFinishLaunching());
        std::string text = Config();
        ASSERT_EQ(SRenderConfig::LoadText(m_config, text.data()), u32(RENDER_CONFIG_OK));
        m_system = std::make_unique<CRenderSystem>();
        m_system->SetFrameDraw(Delegate<void(CRenderContextHardware&)>(this, &RenderSystemTest::Draw));
        m_system->StartRenderThread(&m_config, nullptr);
    }
    void TearDown() override {
        if (m_system) {
            m_system->RequestStop();
            m_system->StopRenderThread();
        }
        m_system.reset();
        m_delegate.reset();
        Device::SetModelString(nullptr);
    }

    virtual const char* Config() const { return kConfig; }

    // Runs on the render thread in every frame pass.
    void Draw(CRenderContextHardware& context) {
        if (m_bSleep.load()) {
            m_bEntered.store(true);
            Thread::SleepMs(20);
            m_bFinished.store(true);
            m_bSleep.store(false);
        }
        if (m_bMakeTexture.exchange(false)) {
            Pointer<CTexture> t = RenderResource::Create<CTracedTexture>();
            const u8 white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
            STextureLevel level{white, sizeof(white)};
            t->Initialise(nullptr, GL_RGBA8, 1, 2, 2, 1, 0, 1, 1, 0, 0, &level, 0, 0, 1.0f);
            m_uTextureName.store(t->GetGLName());
            m_texture = t;
        }
        if (const u32 name = m_uTextureName.load())
            m_bTextureAlive.store(glIsTexture(name) == GL_TRUE);
        if (m_bClear.exchange(false)) {
            Pointer<CTexture> main = m_system->FindRenderTarget("Main");
            SRenderTargetSet t;
            const f32 blue[4] = {0, 0, 1, 1};
            t.AddTargetPointer(main.Get(), TARGETCLEAR_NOW, blue, 0);
            context.SetRenderTargets(t, nullptr);
            AppDelegate::BindFrameBuffer(AppDelegate::GetMainScreenIndex());
            u32 px = 0;
            glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
            m_uPixel.store(px);
        }
        if (m_uDraws.load() == 0) {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            m_threadName = name;
        }
        ++m_uDraws;
    }

    CHeadlessWindowSystem m_windows;
    std::unique_ptr<AppDelegate> m_delegate;
    SRenderConfig m_config;
    std::unique_ptr<CRenderSystem> m_system;
    std::atomic<bool> m_bSleep{false}, m_bEntered{false}, m_bFinished{false};
    std::atomic<bool> m_bMakeTexture{false}, m_bTextureAlive{false}, m_bClear{false};
    std::atomic<u32> m_uTextureName{0}, m_uPixel{0}, m_uDraws{0};
    Pointer<CTexture> m_texture;  // handed from the render thread at a hand-off
    std::string m_threadName;
};

TEST_F(RenderSystemTest, FirstHandOffReturnsAtOnceAndTheNextWaitsForTheFramePass) {
    EXPECT_NE(m_system->GetRenderThreadId(), 0u);
    EXPECT_NE(m_system->GetRenderThreadId(), Thread::GetCurrentId());
    EXPECT_EQ(m_system->GetFramePassCount(), 0u);
    m_bSleep.store(true);
    m_system->WaitForRenderThread();  // frame-done starts signalled
    EXPECT_EQ(m_system->GetHandOffCount(), 1u);
    while (!m_bEntered.load())
        Thread::Yield();
    m_system->WaitForRenderThread();  // blocks until the sleeping pass ends
    EXPECT_TRUE(m_bFinished.load());
    EXPECT_GE(m_system->GetFramePassCount(), 1u);
    EXPECT_EQ(m_threadName, "RenderThread");
    m_system->WaitForRenderThread();
    // One frame pass per hand-off: the last one may still be running.
    const u32 passes = m_system->GetFramePassCount();
    EXPECT_GE(passes, m_system->GetHandOffCount() - 1);
    EXPECT_LE(passes, m_system->GetHandOffCount());
    EXPECT_EQ(m_system->GetStatus(), 0u);
    // After the stop's last hand-off further hand-offs return at once.
    m_system->RequestStop();
    const u32 handOffs = m_system->GetHandOffCount();
    m_system->WaitForRenderThread();
    EXPECT_EQ(m_system->GetHandOffCount(), handOffs);
    m_system->StopRenderThread();
    EXPECT_EQ(CRenderDevice::Current(), nullptr);
}

TEST_F(RenderSystemTest, LastReferenceOnTheGameThreadReleasesOnTheRenderThread) {
    m_bMakeTexture.store(true);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();  // that pass made the texture
    ASSERT_TRUE(m_texture);
    const ResourceRegistry::SClassCounts before = RenderResource::Counts("CTexture");
    EXPECT_GE(before.live, 1u);
    EXPECT_GE(before.peak, before.live);
    // The last reference goes inside the next hand-off, while the render
    // thread is idle: the texture is queued, not destroyed on this thread.
    struct SDrop {
        RenderSystemTest* test;
        bool queued = false;
        ThreadId destroyedAtDrop = 1;
        void On() {
            if (!test->m_texture)
                return;
            test->m_texture.Reset();
            destroyedAtDrop = CTracedTexture::s_destroyedOn.load();
            queued = ResourceRegistry::Get()->HasPendingReleases();
        }
    } drop{this};
    m_system->AddFrameCallback(Delegate<void()>(&drop, &SDrop::On));
    m_system->WaitForRenderThread();
    m_system->RemoveFrameCallback(Delegate<void()>(&drop, &SDrop::On));
    EXPECT_EQ(drop.destroyedAtDrop, 0u);
    EXPECT_TRUE(drop.queued);
    EXPECT_EQ(RenderResource::Counts("CTexture").live, before.live - 1);
    EXPECT_EQ(RenderResource::Counts("CTexture").peak, before.peak);
    // Releases are deferred once the render thread runs: the Game Loop's
    // update passes count the entry down before it moves to the render
    // thread's queue, so two frames later it is still alive.
    ResourceRegistry& registry = ResourceRegistry::Instance();
    EXPECT_TRUE(registry.GetBudgetMode());
    for (int i = 0; i < 2; ++i) {
        registry.Update();
        m_system->WaitForRenderThread();
        m_system->WaitForRenderThread();
    }
    EXPECT_TRUE(m_bTextureAlive.load());
    registry.Update();
    // The pass of the first hand-off destroys it, the draw of the next one
    // sees its GL name gone, and the third waits for that draw.
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(CTracedTexture::s_destroyedOn.load(), m_system->GetRenderThreadId());
    EXPECT_FALSE(m_bTextureAlive.load());
}

// Callbacks that take themselves or others off the list at the hand-off:
// every one listed when the hand-off began and still listed is called once.
TEST_F(RenderSystemTest, FrameCallbacksRemovedAtTheHandOffLeaveTheRestCalled) {
    struct SCallback {
        CRenderSystem* system = nullptr;
        u32 calls = 0;
        std::vector<SCallback*> drops;  // taken off the list from its call
        Delegate<void()> Self() { return Delegate<void()>(this, &SCallback::On); }
        void On() {
            ++calls;
            for (SCallback* d : drops) system->RemoveFrameCallback(d->Self());
        }
    };
    struct Case {
        const char* name;
        std::vector<std::pair<u32, u32>> drops;  // {who, whom}
        u32 calls[3];
    };
    const Case cases[] = {
        {"the first takes itself off", {{0, 0}}, {1, 1, 1}},
        {"the middle one takes itself and the first off", {{1, 1}, {1, 0}}, {1, 1, 1}},
        {"the first takes the next off", {{0, 1}}, {1, 0, 1}},
    };
    m_system->WaitForRenderThread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCallback cb[3];
        for (SCallback& one : cb) one.system = m_system.get();
        for (const auto& [who, whom] : c.drops) cb[who].drops.push_back(&cb[whom]);
        const u32 listed = m_system->GetFrameCallbackCount();
        for (SCallback& one : cb) m_system->AddFrameCallback(one.Self());
        m_system->WaitForRenderThread();
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(cb[i].calls, c.calls[i]) << "callback " << i;
        for (SCallback& one : cb) m_system->RemoveFrameCallback(one.Self());
        EXPECT_EQ(m_system->GetFrameCallbackCount(), listed);
    }
}

TEST_F(RenderSystemTest, FlushResourceReleasesWaitsForTheRenderThread) {
    m_bMakeTexture.store(true);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    ASSERT_TRUE(m_texture);
    m_texture.Reset();
    // A helper keeps handing frames over while this thread waits.
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        m_system->GetDevice()->FlushResourceReleases();
        done.store(true);
    });
    while (!done.load())
        m_system->WaitForRenderThread();
    waiter.join();
    EXPECT_EQ(CTracedTexture::s_destroyedOn.load(), m_system->GetRenderThreadId());
}

// A layer's target the game thread was last answered goes with the render
// system it belongs to: kept past the stop, its final release would reach
// the next system's registry and delete a GL name of the next context.
TEST_F(RenderSystemTest, ALayerTargetAnsweredOnTheGameThreadGoesWithItsRenderSystem) {
    m_bMakeTexture.store(true);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    ASSERT_TRUE(m_texture);
    CRenderLayerManager* layers = m_system->GetLayerManager();
    ASSERT_NE(layers, nullptr);
    Pointer<CRenderLayer> layer =
        layers->AddLayer("Answered", m_texture.Get(), m_texture.Get(), 0, 0, CRenderLayer::DrawCallback(), 0);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetColourTarget(0).Get(), m_texture.Get());
    EXPECT_EQ(layer->GetDepthTarget().Get(), m_texture.Get());
    layer.Reset();
    m_texture.Reset();
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(CTracedTexture::s_destroyedOn.load(), 0u) << "still answered on this thread";
    m_system->RequestStop();
    m_system->StopRenderThread();
    EXPECT_NE(CTracedTexture::s_destroyedOn.load(), 0u) << "outlived its render system";
}

TEST_F(RenderSystemTest, ConfiguredTargetsAreFoundByName) {
    Pointer<CTexture> main = m_system->FindRenderTarget("Main");
    Pointer<CTexture> depth = m_system->FindRenderTarget("MainDepth");
    Pointer<CTexture> offscreen = m_system->FindRenderTarget("Offscreen");
    ASSERT_TRUE(main);
    ASSERT_TRUE(depth);
    ASSERT_TRUE(offscreen);
    CRenderSwapChain* chain = m_system->GetPrimarySwapChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(main.Get(), chain->GetColourTarget());
    EXPECT_EQ(depth.Get(), chain->GetDepthTarget());
    EXPECT_EQ(main->GetFlags(), 0x800002u);
    EXPECT_EQ(depth->GetFlags(), 0x800004u);
    EXPECT_EQ(main->GetWidth(), 1136u);  // the drawable's size, not the description's
    EXPECT_EQ(main->GetHeight(), 640u);
    EXPECT_EQ(offscreen->GetWidth(), 128u);
    EXPECT_NE(offscreen->GetGLName(), 0u);
    EXPECT_FALSE(m_system->FindRenderTarget("Nothing"));
    // Not a target: a plain named texture of the description.
    Pointer<CTexture> sampled = m_system->FindRenderTarget("Sampled");
    ASSERT_TRUE(sampled);
    EXPECT_EQ(sampled->GetTypeInfo(), &CTexture::s_TypeInfo);
    Pointer<CTexture> half = m_system->FindRenderTarget("Half");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->GetWidth(), 568u);  // half the screen's drawable
    EXPECT_EQ(half->GetHeight(), 320u);
    EXPECT_EQ(m_system->FindRenderTargetByHash(HashName("Main").Value()).Get(), main.Get());
}

TEST_F(RenderSystemTest, DrawableTargetClearsThePresentedFrameBuffer) {
    m_bClear.store(true);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(m_uPixel.load(), 0xFFFF0000u);  // blue, opaque
    EXPECT_GE(m_system->GetPrimarySwapChain()->GetPresentCount(), 1u);
}

TEST_F(RenderSystemTest, SuspendAndResumeBeforeTheNextPassCancel) {
    u32 suspend = 0;
    u32 resume[2] = {0, 0};
    m_system->OnGameSuspended(&suspend);
    EXPECT_EQ(suspend, 1u);
    m_system->OnGameResuming(resume);
    EXPECT_EQ(suspend, 0u);
    EXPECT_EQ(resume[1], 0u);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_TRUE(m_system->IsLayerManagerEnabled());
}

TEST_F(RenderSystemTest, SuspendIsServedAfterTheGpuFinished) {
    u32 suspend = 0;
    m_system->OnGameSuspended(&suspend);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(suspend, 0u);
    EXPECT_FALSE(m_system->IsLayerManagerEnabled());
    const u32 draws = m_uDraws.load();
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(m_uDraws.load(), draws);  // nothing is drawn while suspended
    u32 resume[2] = {0, 0};
    m_system->OnGameResuming(resume);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(resume[1], 0u);
    EXPECT_TRUE(m_system->IsLayerManagerEnabled());
    EXPECT_GT(m_uDraws.load(), draws);
}

// What the shell does while a hand-off runs its frame callbacks (the render
// thread idle): asks for a suspend, and here also takes the system lock that
// every frame pass takes first, so the next pass cannot serve the request.
struct SSuspendAtHandOff {
    CRenderSystem* system = nullptr;
    u32 counter = 0;
    bool locked = false;
    u32 passes = 0;  // frame passes done when the hand-off began
    void On() {
        if (locked) return;
        passes = system->GetFramePassCount();
        system->OnGameSuspended(&counter);
        system->GetSystemLock().Lock();
        locked = true;
    }
};

// A suspend seen at the hand-off is served there: the GPU has finished and
// the counter is back at 0 before the next frame pass starts.
TEST_F(RenderSystemTest, ASuspendSeenAtTheHandOffIsServedThereAfterTheGpuFinished) {
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    SSuspendAtHandOff shell;
    shell.system = m_system.get();
    const u32 waits = m_system->GetSuspendGpuWaitCount();
    const Delegate<void()> callback(&shell, &SSuspendAtHandOff::On);
    m_system->AddFrameCallback(callback);
    m_system->WaitForRenderThread();
    ASSERT_TRUE(shell.locked);
    EXPECT_EQ(shell.counter, 0u) << "served at the hand-off, not at the next pass";
    EXPECT_EQ(m_system->GetSuspendGpuWaitCount(), waits + 1) << "after the GPU finished";
    EXPECT_FALSE(m_system->IsLayerManagerEnabled());
    EXPECT_EQ(m_system->GetFramePassCount(), shell.passes) << "the pass waits for the lock";
    m_system->GetSystemLock().Unlock();
    m_system->RemoveFrameCallback(callback);

    const u32 draws = m_uDraws.load();
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(m_uDraws.load(), draws);
    EXPECT_EQ(m_system->GetSuspendGpuWaitCount(), waits + 1) << "served once";
    // A resume now is a request of its own, not a cancellation.
    // The render thread may be finishing a frame: holding the system lock
    // keeps it from serving the request before the count is read.
    u32 resume[2] = {0, 0};
    m_system->GetSystemLock().Lock();
    m_system->OnGameResuming(resume);
    EXPECT_EQ(__atomic_load_n(&resume[1], __ATOMIC_SEQ_CST), 1u);
    m_system->GetSystemLock().Unlock();
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(__atomic_load_n(&resume[1], __ATOMIC_SEQ_CST), 0u);
    EXPECT_GT(m_uDraws.load(), draws);
}

// A suspend handed over with the stop (the render thread may have left its
// loop by then) is served once the thread exits, after the GPU finished;
// the stop never waits for a thread that no longer takes work.
TEST_F(RenderSystemTest, ASuspendAtTheLastHandOffIsServedWhenTheThreadExits) {
    for (u32 round = 0; round < 2; ++round) {
        if (round == 1) {
            TearDown();
            SetUp();
        }
        m_system->WaitForRenderThread();
        // Round 0: the pass just handed over may still run when the stop is
        // raised, and the thread then leaves its loop; round 1: it waits in
        // its loop for the next frame.
        if (round == 1) Thread::SleepMs(20);
        u32 suspend = 0;
        m_system->OnGameSuspended(&suspend);
        const u32 waits = m_system->GetSuspendGpuWaitCount();
        m_system->RequestStop();
        m_system->StopRenderThread();
        EXPECT_EQ(suspend, 0u) << round;
        EXPECT_EQ(m_system->GetSuspendGpuWaitCount(), waits + 1) << round;
    }
}

struct SCounter {
    int calls = 0;
    void On() { ++calls; }
};

TEST_F(RenderSystemTest, FrameCallbacksRunAtTheHandOffAndRemoveTheFirstCopy) {
    SCounter a;
    const u32 base = m_system->GetFrameCallbackCount();  // the swap chain's
    m_system->AddFrameCallback(Delegate<void()>(&a, &SCounter::On));
    m_system->AddFrameCallback(Delegate<void()>(&a, &SCounter::On));
    m_system->WaitForRenderThread();
    EXPECT_EQ(a.calls, 2);
    m_system->RemoveFrameCallback(Delegate<void()>(&a, &SCounter::On));
    EXPECT_EQ(m_system->GetFrameCallbackCount(), base + 1);
    m_system->WaitForRenderThread();
    EXPECT_EQ(a.calls, 3);
    m_system->RemoveFrameCallback(Delegate<void()>(&a, &SCounter::On));
    m_system->RemoveFrameCallback(Delegate<void()>(&a, &SCounter::On));  // absent: nothing
    EXPECT_EQ(m_system->GetFrameCallbackCount(), base);
}

TEST_F(RenderSystemTest, SwapChainParametersFlipAtTheHandOff) {
    CRenderSwapChain* chain = m_system->GetPrimarySwapChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->RenderSide().uOrientationA, 4u);
    chain->SetBrightness(0.25f);
    chain->SetBrightness(0.5f);
    EXPECT_EQ(chain->RenderSide().fBrightness, 1.0f);
    m_system->WaitForRenderThread();
    EXPECT_EQ(chain->RenderSide().fBrightness, 0.5f);
    EXPECT_EQ(chain->GameSide().fBrightness, 0.5f);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_EQ(chain->GetPresentedBrightness(), 0.5f);
}

TEST_F(RenderSystemTest, PresetsFollowTheirTables) {
    CRenderDevice* d = m_system->GetDevice();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->m_aDepthPresets[0]->m_uHash, d->m_aDepthPresets[2]->m_uHash);
    Pointer<CTotalState> t = RenderResource::Create<CTotalState>();
    t->Set(d, 2, 2, 3, nullptr, nullptr, nullptr);
    EXPECT_EQ(t->m_uBlendHash, d->m_aTotalPresets[3]->m_uBlendHash);
    EXPECT_EQ(t->m_uRasterizerHash, d->m_aTotalPresets[3]->m_uRasterizerHash);
    EXPECT_EQ(t->m_uDepthHash, d->m_aTotalPresets[3]->m_uDepthHash);
    SBlendDesc a, b;
    a.aTargets[0].uSrcColour = b.aTargets[0].uSrcColour = GL_SRC_ALPHA;
    EXPECT_EQ(DescHash(a), DescHash(b));
    b.aTargets[3].bEnabled = 0;
    EXPECT_NE(DescHash(a), DescHash(b));
    EXPECT_EQ(d->m_aSamplerPresets[3]->m_iMagFilter, GL_NEAREST);
    EXPECT_EQ(d->m_aSamplerPresets[3]->m_iMinFilter, GL_NEAREST_MIPMAP_LINEAR);  // not a low-tier device
}

TEST_F(RenderSystemTest, UnpacedChainsIgnoreTheDisplayLink) {
    CRenderSwapChain* chain = m_system->GetPrimarySwapChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetVSync(), 1u);
    for (int i = 0; i < 5; ++i)
        CRenderSwapChain::DisplayLinkTick();
    EXPECT_EQ(chain->GetPendingGrants(), 0u);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_GE(chain->GetPresentCount(), 1u);  // nothing held the presents back
}

class PacedRenderSystemTest : public RenderSystemTest {
protected:
    const char* Config() const override {
        return "<config><SwapChain Name=\"Main\" Width=\"64\" Height=\"64\" Format=\"R8G8B8A8_UNORM\" "
               "VSync=\"30Hz\" Flags=\"Primary\"/></config>";
    }
    void TearDown() override {
        CRenderSwapChain::SetPresentPaused(true);  // the last frame pass must not wait for a grant
        RenderSystemTest::TearDown();
    }
};

TEST_F(PacedRenderSystemTest, TheDisplayLinkGrantsEverySecondTickAtMostTwo) {
    CRenderSwapChain* chain = m_system->GetPrimarySwapChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetVSync(), 2u);
    EXPECT_EQ(m_system->FindRenderTarget("MainDepth").Get(), nullptr);  // no depth format
    const u32 expected[] = {1, 1, 2, 2, 2, 2};
    for (u32 want : expected) {
        CRenderSwapChain::DisplayLinkTick();
        EXPECT_EQ(chain->GetPendingGrants(), want);
    }
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();  // the first present consumed one grant
    EXPECT_EQ(chain->GetPresentCount(), 1u);
    EXPECT_EQ(chain->GetPendingGrants(), 1u);
    // The second pass now waits for a grant whose signal has not come;
    // pausing releases it and later presents skip the wait.
    CRenderSwapChain::SetPresentPaused(true);
    m_system->WaitForRenderThread();
    // The second pass presented; the third, started by this hand-off, may
    // have too.
    EXPECT_GE(chain->GetPresentCount(), 2u);
    EXPECT_LE(chain->GetPresentCount(), 3u);
    EXPECT_LE(chain->GetPendingGrants(), 1u);
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();
    EXPECT_GE(chain->GetPresentCount(), 3u);
}

TEST_F(PacedRenderSystemTest, AGrantedTickLetsAWaitingPresentGo) {
    CRenderSwapChain* chain = m_system->GetPrimarySwapChain();
    ASSERT_NE(chain, nullptr);
    CRenderSwapChain::DisplayLinkTick();  // grant 1
    CRenderSwapChain::DisplayLinkTick();
    CRenderSwapChain::DisplayLinkTick();  // grant 2
    m_system->WaitForRenderThread();
    m_system->WaitForRenderThread();  // first present: signal consumed, one grant left
    ASSERT_EQ(chain->GetPresentCount(), 1u);  // the second pass waits for a signal
    std::atomic<bool> handed{false};
    std::thread game([&] {
        m_system->WaitForRenderThread();  // blocks until the waiting pass ends
        handed.store(true);
    });
    while (!handed.load()) {
        CRenderSwapChain::DisplayLinkTick();
        Thread::SleepMs(1);
    }
    game.join();
    EXPECT_GE(chain->GetPresentCount(), 2u);
}

}  // namespace

#include "app/application.h"
#include "game/game.h"

// A render thread the system cannot make: the start returns at once with
// the error, the system stays unstarted (hand-offs and the stop do not wait
// for it), and it is not the process's render system.
TEST_F(RenderSystemTest, ARenderThreadThatCannotBeMadeLeavesTheSystemUnstarted) {
    m_system->RequestStop();
    m_system->StopRenderThread();
    m_system.reset();
    CRenderSystemDevice device;
    {
        const CNoNewThreads noThreads;
        device.StartRenderThread(m_config, nullptr);
    }
    EXPECT_NE(device.GetRenderThreadStartError(), 0);
    EXPECT_EQ(CRenderSystem::Get(), nullptr);
    EXPECT_EQ(CFramePass::Get(), nullptr);
    device.WaitForRenderThread();
    device.FinalHandOff();
    device.StopRenderThread();
}

namespace {

// The Application's frames reach the render system through its device: one
// hand-off per frame, and the Application's stop hands over the last frame.
TEST_F(RenderSystemTest, ApplicationFramesHandOffToTheRenderSystem) {
    m_system->RequestStop();
    m_system->StopRenderThread();
    m_system.reset();
    CRenderSystemDevice device;
    device.StartRenderThread(m_config, nullptr);
    // The device's frame pass draws the layers of each frame.
    EXPECT_EQ(CFramePass::Get(), &device.FramePass());
    RenderDevice::Set(&device);
    Pointer<CRenderTarget> depth = device.FindRenderTargetByHash(HashName("MainDepth").Value());
    ASSERT_TRUE(depth);
    EXPECT_STREQ(depth->GetName(), "MainDepth");
    EXPECT_EQ(depth->GetWidth(), 1136u);
    EXPECT_FALSE(device.FindRenderTargetByHash(HashName("Nothing").Value()));
    CGame::SetFrameLimit(3);
    {
        Application app;
        app.Startup();
        EXPECT_EQ(app.GetRenderDevice(), &device);
        int frames = 0;
        while (frames < 50 && app.Frame() != 0)
            ++frames;
        EXPECT_GE(device.System().GetHandOffCount(), 3u);
            EXPECT_GE(device.System().GetFramePassCount(), 2u);
        EXPECT_GE(device.FramePass().GetPassCount(), 2u);
        app.Shutdown();
    }
    CGame::SetFrameLimit(0);
    device.StopRenderThread();
    RenderDevice::Set(nullptr);
    EXPECT_EQ(CRenderDevice::Current(), nullptr);
}

}  // namespace
