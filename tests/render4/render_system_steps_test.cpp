// What the render thread does around each frame pass: the configured
// textures it makes, the label and tile request it takes over, the word it
// clears, frames it does not count while suspended, and the second-screen
// change it parks for.
#include "core/commit/context_table.h"
#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "shell/app_delegate.h"
#include "platform/window_system.h"
#include "render/context/render_context_hardware.h"
#include "render/layer/render_layer.h"
#include "render/system/render_device.h"
#include "render/system/render_system.h"
#include "render/system/swap_chain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One texture of each kind: colour target, depth target and plain shader resource. "Offscreen" has
// a pixel width different from its width, and "Sampled" also has a scale, so the tests can tell
// which of the values a texture takes.
const char* kConfig =
    "<config>"
    "<SwapChain Name=\"Main\" Width=\"256\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" DepthFormat=\"D24S8\" "
    "VSync=\"60Hz\" Flags=\"Primary\"/>"
    "<Texture Name=\"Offscreen\" Width=\"64\" Height=\"32\" PixelWidth=\"60\" Format=\"R8G8B8A8_UNORM\" "
    "Flags=\"RenderTarget\"/>"
    "<Texture Name=\"ShadowDepth\" Width=\"32\" Height=\"32\" Format=\"D16\" Flags=\"DepthTarget\"/>"
    "<Texture Name=\"Sampled\" Width=\"4\" Height=\"8\" PixelWidth=\"3\" Scale=\"0.5\" Format=\"R8G8B8A8_UNORM\" "
    "Flags=\"ShaderResource\"/>"
    "</config>";

// Runs a real render thread against a headless window system, with the test thread acting as both
// main and game thread unless a test starts another. Draw runs inside the frame passes and records
// what each one sees; Frame drives the passes and Seen looks a record up by label. Derived
// fixtures change the targets by overriding Config, which SetUp reads before it starts the thread.
class RenderSystemSteps : public ::testing::Test {
protected:
    virtual const char* Config() const { return kConfig; }
    void SetUp() override {
        // The model string lives outside the fixture, so it is set before the app delegate is made
        // and cleared with null in TearDown.
        Device::SetModelString("iPhone8,1");
        // The event manager is shared by all tests of the process, so only the first to get here
        // initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ContextTable::Create()->RegisterOwnerThread();
        SScreenInfo screen;
        screen.width = screen.height = 256.0f;
        screen.scale = 1.0f;
        screen.modes.push_back(SScreenMode{256, 256});
        m_windows.SetMainScreen(screen);
        m_delegate = std::make_unique<AppDelegate>(m_windows);
        ASSERT_TRUE(m_delegate->DidFinishLaunching());
        // Parsed from a local copy, so the literal stays untouched whatever the parser does with
        // its buffer.
        std::string text = Config();
        ASSERT_EQ(SRenderConfig::LoadText(m_config, text.data()), u32(RENDER_CONFIG_OK));
        m_system = std::make_unique<CRenderSystem>();
        // Installed before the thread starts, so no pass can read the delegate while it is being
        // set.
        m_system->SetFrameDraw(Delegate<void(CRenderContextHardware&)>(this, &RenderSystemSteps::Draw));
        // The thread is given the address of m_config, a member that outlives it.
        m_system->StartRenderThread(&m_config, nullptr);
    }
    void TearDown() override {
        // The stop is requested and waited for before the system is destroyed, and the system goes
        // before the delegate. Both steps must be harmless when repeated, as one test has already
        // stopped the thread by the time it gets here.
        m_system->RequestStop();
        m_system->StopRenderThread();
        m_system.reset();
        m_delegate.reset();
        Device::SetModelString(nullptr);
    }
    // A copy of the pass's state taken during the pass, since the system's own values move on with
    // later frames.
    struct SPassSeen {
        std::string label;
        u32 tiles, column, row;
        bool inFrame;
    };
    void Draw(CRenderContextHardware&) {
        {
            // Passes record here while the test thread may be searching the same list.
            std::lock_guard<std::mutex> hold(m_seenLock);
            m_seen.push_back({m_system->GetRenderFrameLabel().c_str(), m_system->GetActiveTileCount(),
                              m_system->GetTileColumn(), m_system->GetTileRow(), m_system->IsInFrame()});
        }
        // Counted after the record is stored. The counter is atomic because tests read it without
        // taking the lock.
        m_draws.fetch_add(1);
    }
    // What the pass of the frame labelled so saw (the first such pass).
    SPassSeen Seen(const char* label) {
        std::lock_guard<std::mutex> hold(m_seenLock);
        for (const SPassSeen& p : m_seen)
            if (p.label == label) return p;
        // No pass had that label: the odd name and the 99s make the caller's checks fail with a
        // readable value.
        return {"(none)", 99, 99, 99, false};
    }
    // One frame handed over and its pass finished.
    void Frame() {
        // The first wait hands the frame over; the second returns once its pass is through, so
        // what Draw recorded can be looked up afterwards.
        m_system->WaitForRenderThread();
        m_system->WaitForRenderThread();
    }

    // Declared before m_delegate, which is built on it, so it is destroyed after it.
    CHeadlessWindowSystem m_windows;
    std::unique_ptr<AppDelegate> m_delegate;
    SRenderConfig m_config;
    std::unique_ptr<CRenderSystem> m_system;
    std::mutex m_seenLock;
    std::vector<SPassSeen> m_seen;
    std::atomic<u32> m_draws{0};
};

TEST_F(RenderSystemSteps, EveryConfiguredTextureIsMadeNamed) {
    struct Case {
        const char* name;
        const CTypeInfo* type;
        u32 flags, width, height;
    } cases[] = {
        {"Offscreen", &CRenderTexture::s_TypeInfo, RESOURCE_RENDER_TARGET | RESOURCE_NAMED, 64, 32},
        {"ShadowDepth", &CDepthTexture::s_TypeInfo, RESOURCE_DEPTH_TARGET | RESOURCE_NAMED, 32, 32},
        {"Sampled", &CTexture::s_TypeInfo, RESOURCE_SHADER_RESOURCE | RESOURCE_NAMED, 4, 8},
    };
    for (const Case& c : cases) {
        // Looks up plain textures as well as targets: "Sampled" is only a shader resource.
        Pointer<CTexture> t = m_system->FindRenderTarget(c.name);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->GetTypeInfo(), c.type) << c.name;
        EXPECT_EQ(t->GetFlags(), c.flags) << c.name;
        EXPECT_EQ(t->GetWidth(), c.width) << c.name;
        EXPECT_EQ(t->GetHeight(), c.height) << c.name;
        EXPECT_NE(t->GetGLName(), 0u) << c.name;
    }
    // A plain texture takes no pixel size and no scale.
    EXPECT_FLOAT_EQ(m_system->FindRenderTarget("Sampled")->GetScale(), 1.0f);
    // 1 / 4 from the width of 4, not 1 / 3 from the pixel width of 3 in the configuration.
    EXPECT_FLOAT_EQ(m_system->FindRenderTarget("Sampled")->GetInvWidth(), 0.25f);
}

TEST_F(RenderSystemSteps, TheRenderThreadMakesTheLayerManagerAndReleasesItAtItsExit) {
    // No frame pass is installed here: the render system alone makes it.
    CRenderLayerManager* made = m_system->GetLayerManager();
    ASSERT_NE(made, nullptr) << "there as soon as the start-up returns";
    EXPECT_EQ(made->GetDevice(), m_system->GetDevice());
    // This extra reference keeps the manager alive after the thread has ended, so its count and
    // device can still be read. The count is taken with the reference included: if it is 2 here,
    // it must be 1 once the system has let go.
    Pointer<CRenderLayerManager> kept(made);
    const i32 held = kept->GetRefCount();
    Frame();
    m_system->RequestStop();
    m_system->StopRenderThread();
    EXPECT_EQ(m_system->GetLayerManager(), nullptr) << "released at the thread's exit";
    EXPECT_EQ(kept->GetRefCount(), held - 1) << "the system's reference is gone";
    EXPECT_NE(kept->GetDevice(), nullptr) << "its GPU release does nothing else";
}

TEST_F(RenderSystemSteps, EachPassTakesOverTheLabelAndTheTileRequestAndClearsItsWord) {
    // All three are set before the frame is handed over, so the next pass finds them together.
    m_system->SetFrameLabel("Intro");
    m_system->SetTileRequest(4);
    m_system->SetPassWord(7);
    Frame();
    // A new label without a new tile request: the "Song" passes must see 0 tiles, which shows that
    // the 4 was used up by "Intro" and not kept.
    m_system->SetFrameLabel("Song");
    Frame();
    Frame();
    // Looked up by label and not by position, since passes may have run before the label was set.
    const SPassSeen intro = Seen("Intro");
    EXPECT_EQ(intro.label, "Intro");
    EXPECT_EQ(intro.tiles, 1u) << "a tiled frame draws its first tile";
    EXPECT_EQ(intro.column, 0u);
    EXPECT_EQ(intro.row, 0u);
    EXPECT_TRUE(intro.inFrame);
    EXPECT_EQ(m_system->GetTileRequest(), 0u) << "taken over";
    EXPECT_EQ(m_system->GetPassWord(), 0u);
    const SPassSeen song = Seen("Song");
    EXPECT_EQ(song.tiles, 0u) << "the request is taken once";
    EXPECT_TRUE(song.inFrame) << "inside the pass";
    EXPECT_STREQ(m_system->GetRenderFrameLabel().c_str(), "Song");
}

TEST_F(RenderSystemSteps, SuspendedPassesAreNotCounted) {
    Frame();
    CRenderDevice* device = m_system->GetDevice();
    ASSERT_NE(device, nullptr);
    u32 suspend = 0;
    m_system->OnGameSuspended(&suspend);
    // Lets a pass already under way when the suspension came finish, so the counters read next are
    // at rest as far as drawing goes.
    Frame();
    const u32 counted = device->GetFrameCounter();
    // Two counters are compared: the system's pass count keeps rising, so the thread still answers
    // the game's handovers, while the device's frame counter stands still.
    const u32 passes = m_system->GetFramePassCount();
    Frame();
    Frame();
    EXPECT_GT(m_system->GetFramePassCount(), passes);
    EXPECT_EQ(device->GetFrameCounter(), counted) << "nothing drawn, nothing counted";
    u32 resume[2] = {0, 0};
    m_system->OnGameResuming(resume);
    Frame();
    // Counting picks up from the same value after the resume, so the test asks only for a higher
    // number.
    EXPECT_GT(device->GetFrameCounter(), counted);
}

SScreenInfo ExternalScreen() {
    SScreenInfo s;
    s.width = 1920;
    s.height = 1080;
    s.modes = {{640, 480}, {1920, 1080}, {1280, 720}};
    // An index into modes: 1 selects 1920 x 1080. It is placed between two smaller modes so that
    // picking the first or the last would give another size.
    s.preferredMode = 1;
    return s;
}


// Records the three swap-chain events in the order they are posted (an
// immediate listener) and keeps the queued copies of the orientation
// payloads that a listener of the test thread gets when it pumps.
class CChainEvents {
public:
    // The chain is a plain pointer, kept only for comparison. A counted one would change the
    // reference counts that the tests measure.
    struct SSeen {
        std::string name;
        u32 orientationClass = 0;
        CRenderSwapChain* chain = nullptr;
    };
    CChainEvents() {
        EventManager& events = EventManager::Instance();
        for (const char* n : kNames) {
            events.Subscribe(n, Immediate(n));
            // Queued copies go to the thread named here, so the object has to be made on the
            // thread that later calls Dispatch.
            events.SubscribeEx(n, Queued(n), Thread::GetCurrentId());
        }
    }
    // The event manager outlives this object, so both sets of delegates are removed. They are
    // rebuilt from the name and must equal those subscribed, which holds as long as Immediate and
    // Queued choose by name alone.
    ~CChainEvents() {
        EventManager& events = EventManager::Instance();
        for (const char* n : kNames) {
            events.Unsubscribe(n, Immediate(n));
            events.Unsubscribe(n, Queued(n));
        }
    }
    // Returns a copy made under the lock, so the caller can walk it while events are still being
    // posted.
    std::vector<SSeen> Posted() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_posted;
    }
    std::vector<SSeen> Delivered() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_delivered;
    }
    // The queued copies of the orientation payload, still undelivered.
    u32 QueuedOrientations() { return EventManager::Instance().QueuedCount(kNames[0]); }

    // The positions matter: Index turns a name into 0, 1 or 2, and the handlers and the queue
    // count use these numbers directly. Reordering the names means changing them too.
    static constexpr const char* kNames[3] = {"EVENT_RENDER_ORIENTATION_CHANGED", "EVENT_RENDER_SWAPCHAIN_RELEASED",
                                              "EVENT_RENDER_SWAPCHAIN_RESIZED"};

private:
    static u32 Index(const char* n) {
        for (u32 i = 0; i < 3; ++i)
            if (std::string(kNames[i]) == n) return i;
        // Reached only for a name outside the table; the callers here pass names from kNames.
        return 0;
    }
    EventDelegate Immediate(const char* n) {
        return EventDelegate(this, Index(n) == 0 ? &CChainEvents::PostedOrientation
                                   : Index(n) == 1 ? &CChainEvents::PostedReleased
                                                   : &CChainEvents::PostedResized);
    }
    EventDelegate Queued(const char* n) {
        // Only the orientation event has a queued handler that records; the other two share one
        // that does nothing.
        return EventDelegate(this, Index(n) == 0 ? &CChainEvents::DeliveredOrientation : &CChainEvents::DeliveredOther);
    }
    // Copies out what the tests need while the event is being handled and keeps no hold on the
    // payload. A value of 0 gives an entry with the name alone.
    static SSeen Read(const char* name, uptr value) {
        SSeen s;
        s.name = name;
        if (auto* p = reinterpret_cast<CRenderOrientationPayload*>(value)) {
            s.orientationClass = p->m_uOrientationClass;
            s.chain = p->m_pSwapChain.Get();
        }
        return s;
    }
    void Add(std::vector<SSeen>& to, SSeen s) {
        // One lock guards both lists, since events may be posted on one thread and delivered on
        // another.
        std::lock_guard<std::mutex> hold(m_lock);
        to.push_back(std::move(s));
    }
    void PostedOrientation(u32, u32 kind, u32, uptr value) {
        // The kind is checked because the value is about to be read as a pointer to a payload.
        EXPECT_EQ(kind, u32(kEventArgPayload));
        Add(m_posted, Read(kNames[0], value));
    }
    // Released and resized entries carry no chain, so a search by chain finds orientation entries
    // only.
    void PostedReleased(u32, u32, u32, uptr) { Add(m_posted, SSeen{kNames[1]}); }
    void PostedResized(u32, u32, u32, uptr) { Add(m_posted, SSeen{kNames[2]}); }
    void DeliveredOrientation(u32, u32, u32, uptr value) { Add(m_delivered, Read(kNames[0], value)); }
    // Empty on purpose for the recording: Delivered then holds orientation events and nothing
    // else, so an empty list means that none was sent.
    void DeliveredOther(u32, u32, u32, uptr) {}

    std::mutex m_lock;
    std::vector<SSeen> m_posted;
    std::vector<SSeen> m_delivered;
};

// Connects the external screen: the shell carries the change out while a
// game thread hands a frame over, then two more frames.
void ConnectExternal(CHeadlessWindowSystem& windows, AppDelegate& delegate, const std::function<void()>& frame) {
    // The screen has to exist before the delegate is told of it, and the change is requested last,
    // when there is a screen to change to.
    windows.AddScreen(ExternalScreen());
    delegate.HandleScreenDidConnectNotification();
    AppDelegate::RequestExternalScreenChange(true);
    // Handing a frame over blocks while the render thread is parked, and the render thread stays
    // parked until Update runs on this thread. On one thread the two would wait for each other for
    // ever.
    std::thread game(frame);
    // Polls for at most 500 x 2 ms, about one second, so a thread that does not park fails the
    // test and does not hang it.
    for (int i = 0; i < 500 && !delegate.m_bRenderThreadWaitingOnExternalScreen; ++i) Thread::SleepMs(2);
    ASSERT_TRUE(delegate.m_bRenderThreadWaitingOnExternalScreen);
    // Carries the change out and lets the render thread go on; only then can the game thread
    // finish and be joined.
    delegate.Update();
    game.join();
    ASSERT_TRUE(AppDelegate::IsExternalDisplayActive());
    // Two further frames give the swap chains passes in which to act on the new screen.
    frame();
    frame();
}

TEST_F(RenderSystemSteps, AScreenChangeWithoutASizeChangePostsOnlyReleasedAndResized) {
    Frame();
    // Made after the first frame, so only events caused by the screen change are recorded.
    CChainEvents events;
    ConnectExternal(m_windows, *m_delegate, [this] { Frame(); });
    // This configuration has no chain marked SwapWithPrimary, so the primary chain stays at its
    // size and one released and resized pair is all there is.
    const std::vector<CChainEvents::SSeen> posted = events.Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, "EVENT_RENDER_SWAPCHAIN_RELEASED");
    EXPECT_EQ(posted[1].name, "EVENT_RENDER_SWAPCHAIN_RESIZED");
    // Anything queued for this thread is delivered now; without this the list below would be empty
    // in any case.
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(events.Delivered().empty());
}

TEST_F(RenderSystemSteps, TheRenderThreadParksForASecondScreenChange) {
    Frame();
    // Goes to the external screen and back. The second turn needs only the request, as the screen
    // is already known to the delegate.
    for (bool connect : {true, false}) {
        if (connect) {
            m_windows.AddScreen(ExternalScreen());
            m_delegate->HandleScreenDidConnectNotification();
        }
        AppDelegate::RequestExternalScreenChange(connect);
        // Read before the change, to show below that passes went on afterwards: one frame comes
        // from the game thread and one from this thread, so at least two more draws.
        const u32 draws = m_draws.load();
        // The game thread hands frames over; the pass that sees the change
        // parks until the main thread has carried it out.
        std::thread game([&] { Frame(); });
        for (int i = 0; i < 500 && !m_delegate->m_bRenderThreadWaitingOnExternalScreen; ++i) Thread::SleepMs(2);
        ASSERT_TRUE(m_delegate->m_bRenderThreadWaitingOnExternalScreen) << connect;
        m_delegate->Update();
        game.join();
        EXPECT_EQ(AppDelegate::IsExternalDisplayActive(), connect);
        Frame();
        EXPECT_GE(m_draws.load(), draws + 2) << "frames go on";
    }
}

}  // namespace

namespace {

// Two chains of equal size, the second marked to trade places with the primary when an external
// screen is in use. The swap is what gives the primary chain a new size, which the other
// configuration cannot do.
const char* kSwappingConfig =
    "<config>"
    "<SwapChain Name=\"Main\" Width=\"256\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" VSync=\"60Hz\" "
    "Flags=\"Primary\"/>"
    "<SwapChain Name=\"DRC\" Width=\"256\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" VSync=\"60Hz\" "
    "Flags=\"SwapWithPrimary\"/>"
    "</config>";

// Runs the same fixture with two chains; the base SetUp picks the configuration up through the
// override.
class SwappingChains : public RenderSystemSteps {
protected:
    const char* Config() const override { return kSwappingConfig; }
};

TEST_F(SwappingChains, AnExternalScreenSwapsThePrimaryChainToo) {
    Frame();
    CRenderSwapChain* primary = m_system->GetPrimarySwapChain();
    ASSERT_NE(primary, nullptr);
    Pointer<CRenderSwapChain> other;
    {
        CRenderDevice* device = m_system->GetDevice();
        // The list is walked under the device's lock, and the braces let it go before any further
        // frame is run. The counted pointer keeps the chain found valid after that.
        CScopedLock guard(device->m_lock);
        for (const Pointer<CRenderSwapChain>& c : device->m_aSwapChains)
            if (c.Get() != primary) other = c;
    }
    ASSERT_TRUE(other);
    // The starting point: the primary chain is on the main screen before the change.
    EXPECT_EQ(primary->GetView(), AppDelegate::GetMainScreenIndex());
    m_windows.AddScreen(ExternalScreen());
    m_delegate->HandleScreenDidConnectNotification();
    AppDelegate::RequestExternalScreenChange(true);
    std::thread game([&] { Frame(); });
    for (int i = 0; i < 500 && !m_delegate->m_bRenderThreadWaitingOnExternalScreen; ++i) Thread::SleepMs(2);
    ASSERT_TRUE(m_delegate->m_bRenderThreadWaitingOnExternalScreen);
    m_delegate->Update();
    game.join();
    ASSERT_TRUE(AppDelegate::IsExternalDisplayActive());
    // The views are read after two more frames, when passes have run with the new screen.
    Frame();
    Frame();
    EXPECT_EQ(primary->GetView(), AppDelegate::GetExternalScreenIndex()) << "the primary chain draws to the external screen";
    EXPECT_EQ(other->GetView(), AppDelegate::GetMainScreenIndex()) << "the swapping chain takes the main screen";
    // The test's own reference goes before TearDown stops the system.
    other.Reset();
}

TEST_F(SwappingChains, ASizeChangePostsTheOrientationWithACountedChainThenReleasedAndResized) {
    Frame();
    CRenderSwapChain* primary = m_system->GetPrimarySwapChain();
    ASSERT_NE(primary, nullptr);
    // Taken before the recorder exists and before any event is queued, so every reference above
    // this number comes from the change.
    const i32 baseline = primary->GetRefCount();
    CChainEvents events;
    ConnectExternal(m_windows, *m_delegate, [this] { Frame(); });
    // The primary chain moves to the 1920 x 1080 screen: its size changes.
    std::vector<CChainEvents::SSeen> posted = events.Posted();
    std::vector<CChainEvents::SSeen> mine;
    // Finds the orientation entry that names the primary chain and takes the two entries after it,
    // whatever they are, so the checks below test the order. The bound on i + 2 keeps the last
    // entries from being read past the end; without a match the list stays empty and the size
    // check fails.
    for (size_t i = 0; i < posted.size(); ++i)
        if (posted[i].chain == primary && i + 2 < posted.size())
            mine = {posted[i], posted[i + 1], posted[i + 2]};
    ASSERT_EQ(mine.size(), 3u) << "one orientation event for the primary chain";
    EXPECT_EQ(mine[0].name, "EVENT_RENDER_ORIENTATION_CHANGED");
    EXPECT_EQ(mine[0].orientationClass, 2u) << "the status bar is portrait";
    EXPECT_EQ(mine[1].name, "EVENT_RENDER_SWAPCHAIN_RELEASED");
    EXPECT_EQ(mine[2].name, "EVENT_RENDER_SWAPCHAIN_RESIZED");
    // The queue holds the orientation events of every chain, but only those naming the primary add
    // to its count, so the two are counted apart. Each comparison adds 0 or 1.
    u32 orientations = 0, primaryOrientations = 0;
    for (const CChainEvents::SSeen& p : posted) {
        orientations += p.name == CChainEvents::kNames[0];
        primaryOrientations += p.name == CChainEvents::kNames[0] && p.chain == primary;
    }
    // Every undelivered copy holds the chain: its count is the render
    // system's and device's references plus one per queued copy.
    EXPECT_EQ(events.QueuedOrientations(), orientations);
    EXPECT_EQ(primary->GetRefCount(), baseline + i32(primaryOrientations)) << "each queued copy holds the chain";
    // Delivers the queued copies on this thread and so destroys them. With a baseline of 3 and one
    // copy for the primary chain, the count goes from 4 back to 3.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(primary->GetRefCount(), baseline) << "delivered copies let their reference go";
    bool delivered = false;
    // The handler's record is made during delivery, so the chain and class seen here come from the
    // queued copy and not from the first posting.
    for (const CChainEvents::SSeen& d : events.Delivered())
        delivered = delivered || (d.chain == primary && d.orientationClass == 2);
    EXPECT_TRUE(delivered) << "the queued copy names the chain";
}

// Targets the driver cannot draw into beside ones it can: no size, a size
// past the GL's limit, depth targets of a colour format or of none.
const char* kRefusedTargetsConfig =
    "<config>"
    "<SwapChain Name=\"Main\" Width=\"256\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" DepthFormat=\"D24S8\" "
    "VSync=\"60Hz\" Flags=\"Primary\"/>"
    "<Texture Name=\"Offscreen\" Width=\"64\" Height=\"32\" Format=\"R8G8B8A8_UNORM\" Flags=\"RenderTarget\"/>"
    "<Texture Name=\"ShadowDepth\" Width=\"32\" Height=\"32\" Format=\"D16\" Flags=\"DepthTarget\"/>"
    "<Texture Name=\"Flat\" Width=\"0\" Height=\"32\" Format=\"R8G8B8A8_UNORM\" Flags=\"RenderTarget\"/>"
    "<Texture Name=\"Vast\" Width=\"65000\" Height=\"16\" Format=\"R8G8B8A8_UNORM\" Flags=\"RenderTarget\"/>"
    "<Texture Name=\"Wrapped\" Width=\"65552\" Height=\"16\" Format=\"R8G8B8A8_UNORM\" Flags=\"RenderTarget\"/>"
    "<Texture Name=\"WrappedDepth\" Width=\"16\" Height=\"65552\" Format=\"D16\" Flags=\"DepthTarget\"/>"
    "<Texture Name=\"ColourDepth\" Width=\"32\" Height=\"32\" Format=\"R8\" Flags=\"DepthTarget\"/>"
    "<Texture Name=\"CompressedDepth\" Width=\"32\" Height=\"32\" Format=\"BC1\" Flags=\"DepthTarget\"/>"
    "</config>";

// Collects the log lines of channel 1 through the whole life of the render thread, so tests can
// ask what was said about one target by name.
class RefusedTargets : public RenderSystemSteps {
protected:
    const char* Config() const override { return kRefusedTargetsConfig; }
    // The render thread logs while it makes the targets, inside SetUp.
    void SetUp() override {
        Log::SetChannelSink(1, LogSink(this, &RefusedTargets::OnLog));
        RenderSystemSteps::SetUp();
    }
    void TearDown() override {
        // The thread is stopped before the sink is cleared, so the sink stays in place for as long
        // as the thread can log.
        RenderSystemSteps::TearDown();
        Log::ClearChannelSink(1);
    }
    void OnLog(const char*, const char* text) {
        // The render thread logs here while the test thread may be reading; the text is copied
        // into the list.
        std::lock_guard<std::mutex> hold(m_logLock);
        m_log.emplace_back(text);
    }
    // The space after the name is part of the search, so looking for "Wrapped" does not also find
    // the lines of "WrappedDepth".
    std::vector<std::string> LinesNaming(const std::string& name) {
        std::lock_guard<std::mutex> hold(m_logLock);
        std::vector<std::string> lines;
        for (const std::string& l : m_log)
            if (l.find("render target " + name + " ") != std::string::npos) lines.push_back(l);
        return lines;
    }
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

// A target the driver refuses would take every draw and show none of them:
// each is marked when it is made and named once in the log with the
// frame buffer's status; the usable ones are left alone.
TEST_F(RefusedTargets, ATargetTheDriverRefusesIsMarkedAndNamedInTheLog) {
    // The text in said is what must follow the target's name in its log line; it is left empty for
    // usable targets, which must have no line.
    struct SCase {
        const char* name;
        bool usable;
        const char* said;
    };
    // 65552 is 65536 + 16, so a size kept in 16 bits would come out as 16 and give a 16 x 16
    // target that draws. The message must therefore show the full number.
    const SCase cases[] = {
        {"Main", true, ""},
        {"MainDepth", true, ""},
        {"Offscreen", true, ""},
        {"ShadowDepth", true, ""},
        {"Flat", false, "(0 x 32) cannot be drawn into: frame buffer status incomplete attachment (0x8CD6)"},
        {"Vast", false, "(65000 x 16) cannot be drawn into: frame buffer status incomplete attachment (0x8CD6)"},
        // Past 16 bits: refused whole, not cut to a small size that draws.
        {"Wrapped", false, "(65552 x 16) cannot be drawn into: frame buffer status incomplete attachment (0x8CD6)"},
        {"WrappedDepth", false, "(16 x 65552) cannot be drawn into: frame buffer status incomplete attachment (0x8CD6)"},
        {"ColourDepth", false, "(32 x 32) cannot be drawn into: frame buffer status incomplete attachment (0x8CD6)"},
        {"CompressedDepth", false, "(32 x 32) cannot be drawn into: frame buffer status incomplete attachment (0x8CD6)"},
    };
    Frame();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer<CTexture> t = m_system->FindRenderTarget(c.name);
        // Refused targets are still made and can be found by name; only the usable mark tells them
        // apart.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->IsTargetUsable(), c.usable);
        const std::vector<std::string> lines = LinesNaming(c.name);
        if (c.usable) {
            // The message is built only when the check fails, and then there is at least one line,
            // so front() is valid.
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            // Exactly one line, and the test stops here otherwise, since the next check reads
            // lines[0].
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
        }
    }
}

// A display change makes every target again, on the Game Loop's context: a
// refused one is checked and named again, a usable one stays usable.
TEST_F(RefusedTargets, ATargetMadeAgainAtADisplayChangeIsCheckedAgain) {
    Frame();
    // The targets are made again on the calling thread, which needs a current GL context for it.
    // It is released straight after, because a context can be current on only one thread at a
    // time.
    AppDelegate::MakeGameLoopGLContextCurrent();
    m_system->OnDisplayChanged();
    AppDelegate::ReleaseGLContext();
    for (const char* name : {"Offscreen", "ShadowDepth"}) {
        EXPECT_TRUE(m_system->FindRenderTarget(name)->IsTargetUsable()) << name;
        EXPECT_TRUE(LinesNaming(name).empty()) << name;
    }
    for (const char* name : {"Flat", "Vast", "Wrapped", "WrappedDepth", "ColourDepth", "CompressedDepth"}) {
        EXPECT_FALSE(m_system->FindRenderTarget(name)->IsTargetUsable()) << name;
        // One line from the start-up in SetUp and one from the display change make two.
        EXPECT_EQ(LinesNaming(name).size(), 2u) << name;
    }
}

}  // namespace
