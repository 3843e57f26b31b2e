// Boots the engine in this process from a temporary copy of the shipped
// data, runs frames, shuts down, and checks what is left behind.
#include "app/application_thread.h"
#include "audio/game_audio.h"
#include "core/memory/allocator_stack.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/memory/slot_pool.h"
#include "core/random/thread_random.h"
#include "game/game.h"
#include "core/string/paths.h"
#include "platform/sound/sound_engine.h"
#include "render/render_device.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/app/run_engine.h"
#include "tests/core/no_new_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// The names of this process's threads, as the kernel keeps them.
std::multiset<std::string> ThreadNames() {
    std::multiset<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    closedir(dir);
    return names;
}

// Detached threads leave the kernel's list a moment after they finish.
std::multiset<std::string> ThreadNamesOnceSettled(size_t expected) {
    std::multiset<std::string> names = ThreadNames();
    for (int i = 0; i < 500 && names.size() > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names = ThreadNames();
    }
    return names;
}

int HandlerIndex(const char* extension) {
    for (u32 i = 0; i < CAssetManager::GetHandlerCount(); ++i)
        for (const char* ext : CAssetManager::GetHandler(i)->Extensions())
            if (std::strcmp(ext, extension) == 0) return int(i);
    return -1;
}

// What the game saw while the engine ran.
struct SObserved {
    std::vector<int> handlerOrder;  // img, vsl, msb, xml
    std::vector<std::string> loaded;
    bool renderThreadRandom = false;
    u64 framesRenderedAtEnd = 0;
    u64 overlayDrawn = 0;
    u32 activeFrames = 0;
    u32 inactiveFrames = 0;
    bool reservedBlock = false;
    int sink = -1;  // the sound engine's, in the first frame
    // When set, the first frame signals the one and waits for the other.
    CSemaphore* firstFrame = nullptr;
    CSemaphore* goOn = nullptr;
};

class CProbeGame final : public CGame {
public:
    CProbeGame(SObserved* seen, Application* app, u32 frames, bool leak)
        : m_pSeen(seen), m_pApp(app), m_uFrames(frames), m_bLeak(leak) {}

    u32 Initialise(void*) override {
        for (const char* ext : {"img", "vsl", "msb", "xml"}) m_pSeen->handlerOrder.push_back(HandlerIndex(ext));
        for (const char* path : {"engine/about.txt", "engine/defaults.xml", "engine/textures/white.img",
                                 "engine/shaders/overlay.vsl", "engine/shaders/overlay.psl", "engine/models/quad.msb"}) {
            Pointer<CAsset> record = CAssetManager::Get()->LookupAsset(path);
            if (record && record->HasData()) m_pSeen->loaded.push_back(path);
        }
        IRenderDevice* device = RenderDevice::Get();
        m_pSeen->renderThreadRandom = device && CThreadRandomTable::Get().Find(device->GetRenderThreadId()) != nullptr;
        m_pSeen->reservedBlock = m_pApp->GetReservedBlock() != nullptr;
        return 1;
    }
    u32 UpdateActive(f32) override {
        ++m_pSeen->activeFrames;
        if (m_pSeen->activeFrames == 1) m_pSeen->sink = int(Snd::GetSink());
        if (m_pSeen->firstFrame && m_pSeen->activeFrames == 1) {
            m_pSeen->firstFrame->Signal();
            m_pSeen->goOn->Wait();
        }
        if (m_bLeak && m_pSeen->activeFrames == 1) Mem::AllocArray(64, HeapManager::Instance()->FindHeap("Default"));
        if (auto* device = dynamic_cast<CHeadlessRenderDevice*>(RenderDevice::Get()))
            m_pSeen->framesRenderedAtEnd = device->FramesRendered();
        if (m_pApp->GetOverlayLayer()) m_pSeen->overlayDrawn = m_pApp->GetOverlayLayer()->TimesDrawn();
        return m_pSeen->activeFrames < m_uFrames ? 1 : 0;
    }
    u32 UpdateInactive(f32) override {
        ++m_pSeen->inactiveFrames;
        return 0;
    }

private:
    SObserved* m_pSeen;
    Application* m_pApp;
    u32 m_uFrames;
    bool m_bLeak;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/engine_startup_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        m_bundle = m_root + "/bundle";
        const std::string docs = m_root + "/documents";
        ASSERT_EQ(std::system(("cp -r '" + std::string(ENGINE_BINARY_DIR) + "/bundle' '" + m_bundle + "' && mkdir '" +
                               docs + "'").c_str()),
                  0);
        Platform::SetBundlePath(m_bundle.c_str());
        Platform::SetDocumentsPath(docs.c_str());
    }
    void TearDown() override {
        Platform::SetBundlePath(nullptr);
        Platform::SetDocumentsPath(nullptr);
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    // Runs the Game Loop thread from start-up to the end of shutdown.
    void Boot(ApplicationThread& loop, SObserved& seen, u32 frames, bool leak = false) {
        Application& app = loop.GetApplication();
        app.SetDataRequired(true);
        app.SetGame(new CProbeGame(&seen, &app, frames, leak));
        // Stop waits for the thread; the guard turns a hang into a failure.
        // The joiner is made before the loop starts: a test's start-up may
        // make every new thread of the process fail while it runs.
        CSemaphore started, ended;
        std::thread joiner([&] {
            started.Wait();
            loop.Stop();
            ended.Signal();
        });
        loop.Start();
        started.Signal();
        if (ended.TimedWait(60000)) {
            ADD_FAILURE() << "the engine did not shut down";
            std::abort();
        }
        joiner.join();
    }

    void WriteBundleFile(const std::string& name, const std::string& text) {
        std::ofstream(m_bundle + "/" + name, std::ios::trunc) << text;
    }

    std::string m_root, m_bundle;
};
}  // namespace

// The program's shell thread goes on ticking, and allocating, after the Game
// Loop has shut down, until it sees the loop finished. A kept heap manager is
// still there to serve it (from the system pool, the map's heaps gone) until
// the process lets it go.
TEST_F(StartupTest, AKeptHeapManagerServesAThreadThatAllocatesThroughTheShutdown) {
    std::atomic<bool> stop{false};
    std::atomic<u64> rounds{0};
    // Every free of the program goes through the allocator stack's top entry,
    // the manager once it exists; the blocks themselves are the system
    // pool's, so that only the manager's own lifetime is at stake here.
    std::thread shell([&] {
        while (!stop.load()) {
            void* block = Mem::DefaultHeap()->Alloc(256 + rounds.load() % 512, 16, 0, 0, "shell");
            AllocatorStack::Get().Free(block, 0, 0, nullptr);
            rounds.fetch_add(1);
        }
    });
    SObserved seen;
    HeapManager* after = nullptr;
    IAllocPool* served = nullptr;
    u64 roundsAfter = 0;
    {
        GameLoopThread loop;
        loop.GetApplication().SetHeapManagerKept(true);
        Boot(loop, seen, 8);
        EXPECT_FALSE(loop.GetApplication().HasStartupFailed());
        EXPECT_EQ(loop.GetApplication().GetLeakedHeapCount(), 0u);
        after = HeapManager::Instance();
        if (after) served = after->GetThreadHeap();
        const u64 at = rounds.load();
        for (int i = 0; i < 2000 && rounds.load() < at + 1000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        roundsAfter = rounds.load() - at;
    }
    stop.store(true);
    shell.join();
    EXPECT_EQ(seen.activeFrames, 8u);
    ASSERT_NE(after, nullptr) << "the heap manager went while another thread allocated through it";
    EXPECT_EQ(served, Mem::DefaultHeap());
    EXPECT_GE(roundsAfter, 1000u);
    HeapManager::Destroy();
    EXPECT_EQ(HeapManager::Instance(), nullptr);
}

namespace {
// A Game Loop whose start-up can make no thread of its own.
class CNoThreadsStartupLoop final : public GameLoopThread {
public:
    void Startup() override {
        const CNoNewThreads noThreads;
        GameLoopThread::Startup();
    }
};
}  // namespace

// The threads start-up makes (the file opener first) cannot be made, on a
// machine out of memory say: start-up fails naming it, and the engine shuts
// down instead of waiting for files nobody opens.
TEST_F(StartupTest, AStartUpWhoseThreadsCannotBeMadeFailsAndShutsDown) {
    SObserved seen;
    CNoThreadsStartupLoop loop;
    ::testing::internal::CaptureStderr();
    Boot(loop, seen, 8);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loop.GetApplication().HasStartupFailed());
    EXPECT_NE(err.find("engine: start-up failed: thread \"CDeferredFileHandleScheduler\": could not be created"),
              std::string::npos)
        << err;
    EXPECT_EQ(seen.activeFrames, 0u);
    EXPECT_EQ(loop.GetApplication().GetLeakedHeapCount(), 0u);
    EXPECT_EQ(HeapManager::Instance(), nullptr);
}

namespace {
// From just before the render thread on, no thread can be made; lifted by the
// test once the engine has shut down.
std::optional<CNoNewThreads> s_noThreadsFromRendering;
void StopMakingThreads() { s_noThreadsFromRendering.emplace(); }
}  // namespace

// The threads before rendering were made; then the system can make no more.
// Start-up fails naming the render thread, and the engine shuts down (its
// sound stopped without a thread of its own) instead of waiting for a render
// thread that does not exist.
TEST_F(StartupTest, AStartUpWhoseRenderThreadCannotBeMadeFailsAndShutsDown) {
    SObserved seen;
    // Not the Game Loop, which sets the hook for the GL contexts.
    ApplicationThread loop("Start-up Probe");
    loop.GetApplication().SetBeforeRenderingHook(&StopMakingThreads);
    ::testing::internal::CaptureStderr();
    Boot(loop, seen, 8);
    s_noThreadsFromRendering.reset();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loop.GetApplication().HasStartupFailed());
    EXPECT_NE(err.find("engine: start-up failed: thread \"RenderThread\": could not be created"), std::string::npos)
        << err;
    EXPECT_EQ(seen.activeFrames, 0u);
    EXPECT_EQ(loop.GetApplication().GetLeakedHeapCount(), 0u);
    EXPECT_EQ(HeapManager::Instance(), nullptr);
}

// An asset manager made before start-up (start-up keeps it) whose loading
// thread could not be made: start-up fails naming it instead of waiting for
// an engine archive that nobody loads.
TEST_F(StartupTest, AnAssetManagerWithoutItsLoadingThreadFailsTheStartUp) {
    {
        const CNoNewThreads noThreads;
        CAssetManager::Create();
    }
    ASSERT_NE(CAssetManager::Get()->GetLoadingThreadStartError(), 0);
    SObserved seen;
    ApplicationThread loop("Start-up Probe");
    ::testing::internal::CaptureStderr();
    Boot(loop, seen, 8);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loop.GetApplication().HasStartupFailed());
    EXPECT_NE(err.find("engine: start-up failed: thread \"AssetManagerLoadingThread\": could not be created"),
              std::string::npos)
        << err;
    EXPECT_EQ(seen.activeFrames, 0u);
    EXPECT_FALSE(CAssetManager::Exists());
}

// The shell's thread takes blocks through operator new while the engine runs
// (strings, the screen modes of a screen's description, event payloads) and
// may free them once the maps are gone. Its small blocks come from the map's
// small slot pool, kept for the process while it holds them; the others from
// the system pool: every one of them goes back where it came from.
TEST_F(StartupTest, BlocksTheShellThreadTookWhileTheMapsLivedAreFreedAfterThem) {
    struct SHeld {
        void* p;
        bool aligned;
        bool small;
    };
    std::vector<SHeld> held;
    CSemaphore firstFrame, goOn, mapsGone, freed;
    SObserved seen;
    seen.firstFrame = &firstFrame;
    seen.goOn = &goOn;
    u32 fromMapSmallPool = 0, retiredOwned = 0;
    std::thread shell([&] {
        firstFrame.Wait();
        IAllocPool* small = HeapManager::Instance()->FindHeap("Small");
        held.reserve(64);
        for (size_t size : {size_t(1), size_t(24), size_t(100), size_t(128), size_t(129), size_t(600), size_t(5000),
                            size_t(1) << 20}) {
            for (int i = 0; i < 4; ++i) {
                void* p = ::operator new(size);
                std::memset(p, 0x5A, size);
                held.push_back({p, false, small && small->Owns(p)});
            }
        }
        for (int i = 0; i < 4; ++i) held.push_back({::operator new(48, std::align_val_t(64)), true, false});
        for (const SHeld& h : held) fromMapSmallPool += h.small;
        goOn.Signal();
        mapsGone.Wait();
        for (const SHeld& h : held) retiredOwned += h.small && CSlotPool::RetiredOwner(h.p) != nullptr;
        for (const SHeld& h : held) {
            if (h.aligned)
                ::operator delete(h.p, std::align_val_t(64));
            else
                ::operator delete(h.p);
        }
        freed.Signal();
    });
    {
        GameLoopThread loop;
        loop.GetApplication().SetHeapManagerKept(true);
        Boot(loop, seen, 3);
        EXPECT_FALSE(loop.GetApplication().HasStartupFailed());
        EXPECT_EQ(loop.GetApplication().GetLeakedHeapCount(), 0u);
    }
    mapsGone.Signal();
    freed.Wait();
    shell.join();
    EXPECT_EQ(seen.activeFrames, 3u);
    EXPECT_GT(fromMapSmallPool, 0u);
    EXPECT_EQ(retiredOwned, fromMapSmallPool);
    // A block taken again is a whole, usable one.
    void* again = ::operator new(5000);
    std::memset(again, 0, 5000);
    ::operator delete(again);
    HeapManager::Destroy();
}

TEST_F(StartupTest, BootsRunsFramesAndLeavesNothingBehind) {
    const std::multiset<std::string> before = ThreadNames();
    SObserved seen;
    {
        GameLoopThread loop;
        Boot(loop, seen, 8);
        Application& app = loop.GetApplication();
        EXPECT_FALSE(app.HasStartupFailed());
        EXPECT_TRUE(loop.IsFinished());
        // Every heap of the memory map was back to what the map built.
        EXPECT_EQ(app.GetLeakedHeapCount(), 0u);
        EXPECT_EQ(HeapManager::Instance(), nullptr);
        EXPECT_EQ(RenderDevice::Get(), nullptr);
        EXPECT_FALSE(CAssetManager::Exists());
    }
    EXPECT_EQ(seen.activeFrames, 8u);
    EXPECT_EQ(seen.inactiveFrames, 1u);
    // The render thread consumed the frames and drew the layers.
    EXPECT_GE(seen.framesRenderedAtEnd, 6u);
    EXPECT_GE(seen.overlayDrawn, 6u);
    // Handlers in start-up's order: textures, shaders, models, plain files.
    ASSERT_EQ(seen.handlerOrder.size(), 4u);
    EXPECT_GE(seen.handlerOrder[0], 0);
    EXPECT_LT(seen.handlerOrder[0], seen.handlerOrder[1]);
    EXPECT_LT(seen.handlerOrder[1], seen.handlerOrder[2]);
    EXPECT_LT(seen.handlerOrder[2], seen.handlerOrder[3]);
    // The engine archive loaded through every one of them.
    EXPECT_EQ(seen.loaded.size(), 6u) << ::testing::PrintToString(seen.loaded);
    EXPECT_TRUE(seen.renderThreadRandom);
    EXPECT_TRUE(seen.reservedBlock);
    // Every engine thread has ended.
    EXPECT_EQ(ThreadNamesOnceSettled(before.size()), before);
}

TEST_F(StartupTest, ALeakedBlockIsReported) {
    SObserved seen;
    GameLoopThread loop;
    Boot(loop, seen, 2, /*leak=*/true);
    EXPECT_EQ(loop.GetApplication().GetLeakedHeapCount(), 1u);
}

TEST_F(StartupTest, MapWithoutReservedOrGpuHeapStillStarts) {
    std::ifstream in(m_bundle + "/system/memorymap.xml");
    std::string map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* name : {"ZORUV", "GPUHEAP"}) {
        const size_t at = map.find(std::string("id=\"") + name + "\"");
        ASSERT_NE(at, std::string::npos) << name;
        const size_t open = map.rfind('<', at);
        map.erase(open, map.find("/>", at) + 2 - open);
    }
    WriteBundleFile("system/memorymap.xml", map);
    SObserved seen;
    GameLoopThread loop;
    Boot(loop, seen, 3);
    EXPECT_FALSE(loop.GetApplication().HasStartupFailed());
    EXPECT_EQ(seen.activeFrames, 3u);
    EXPECT_FALSE(seen.reservedBlock);
    EXPECT_EQ(loop.GetApplication().GetLeakedHeapCount(), 0u);
}

TEST_F(StartupTest, BootsTwiceInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        SObserved seen;
        GameLoopThread loop;
        Boot(loop, seen, 2);
        EXPECT_FALSE(loop.GetApplication().HasStartupFailed()) << round;
        EXPECT_EQ(seen.loaded.size(), 6u) << round;
        EXPECT_EQ(loop.GetApplication().GetLeakedHeapCount(), 0u) << round;
    }
}

// What an earlier user of the process left standing when the engine starts
// (a test's world, say): the run mounts on a file system manager made before
// it, and gives back every mount it made there with the blocks of its storage
// heap they hold; the manager keeps only its own.
TEST_F(StartupTest, AFileSystemManagerMadeBeforeTheRunKeepsOnlyItsOwnMountsAfterIt) {
    auto* files = new FileSystemManager(nullptr);
    SNativeFilesystemDesc d;
    d.tBasePath.Assign(m_bundle.c_str());
    u32 own = 0;
    ASSERT_EQ(CNativeFilesystem::Create(files, "/", d, 99, &own), 0u);
    SObserved seen;
    {
        GameLoopThread loop;
        Boot(loop, seen, 2);
        EXPECT_FALSE(loop.GetApplication().HasStartupFailed());
        EXPECT_EQ(loop.GetApplication().GetLeakedHeapCount(), 0u);
    }
    EXPECT_EQ(seen.loaded.size(), 6u);
    ASSERT_EQ(files->GetMountCount(), 1u);
    EXPECT_EQ(files->GetMount(0).uId, own);
    EXPECT_EQ(FileSystemManager::Get(), files);
    delete files;
}

// A game audio layer left running on the stepped null sink, which nothing in
// the run steps: the run's sound goes where it asks for, and its
// shutdown takes that layer down.
TEST_F(StartupTest, ASoundLayerLeftRunningOnTheSteppedSinkGivesWayToTheRunsOwn) {
    SAudioSettings stepped;
    stepped.engine.eSink = Snd::SINK_NULL;
    CGameAudio::SetSettings(stepped);
    CGameAudio::Get()->Initialise();
    ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
    ASSERT_EQ(Snd::GetSink(), Snd::SINK_NULL);
    SObserved seen;
    {
        GameLoopThread loop;
        Boot(loop, seen, 2);
        EXPECT_FALSE(loop.GetApplication().HasStartupFailed());
    }
    // The device, or paced on the clock where no device opens.
    EXPECT_TRUE(seen.sink == int(Snd::SINK_DEVICE) || seen.sink == int(Snd::SINK_PACED)) << seen.sink;
    EXPECT_FALSE(CGameAudio::Get()->IsInitialised());
    EXPECT_FALSE(Snd::IsInitialized());
}

namespace {
// What start-up has made when it reaches the wait for the GL contexts (the
// hook an overlapped launch waits in).
struct SAtTheContextWait {
    static inline int calls = 0;
    static inline bool assetManager = false, audio = false, renderThread = true;
    static inline int handlers = 0;
    static void Record() {
        ++calls;
        assetManager = CAssetManager::Exists();
        handlers = 0;
        for (const char* ext : {"img", "vsl", "msb", "xml"}) handlers += HandlerIndex(ext) >= 0 ? 1 : 0;
        audio = CGameAudio::Get() && CGameAudio::Get()->IsInitialised();
        IRenderDevice* device = RenderDevice::Get();
        renderThread = !device || device->GetRenderThreadId() != 0;
    }
};
}  // namespace

// The steps that need no GL (the asset manager, the input plug-ins, the four
// handlers, the sound) are done before start-up waits for the contexts, so
// they run while the driver comes up; the render thread starts after it.
TEST_F(StartupTest, TheStepsThatNeedNoGLComeBeforeTheWaitForTheContexts) {
    SAtTheContextWait::calls = 0;
    SObserved seen;
    {
        ApplicationThread thread("Start-up Probe");
        Application& app = thread.GetApplication();
        app.SetDataRequired(true);
        app.SetBeforeRenderingHook(&SAtTheContextWait::Record);
        app.SetGame(new CProbeGame(&seen, &app, 2, false));
        thread.Start();
        thread.Stop();
        EXPECT_FALSE(app.HasStartupFailed());
    }
    EXPECT_EQ(SAtTheContextWait::calls, 1);
    EXPECT_TRUE(SAtTheContextWait::assetManager);
    EXPECT_EQ(SAtTheContextWait::handlers, 4);
    EXPECT_TRUE(SAtTheContextWait::audio);
    EXPECT_FALSE(SAtTheContextWait::renderThread);
    // The engine archive still loads after the render thread has started.
    EXPECT_EQ(seen.loaded.size(), 6u) << ::testing::PrintToString(seen.loaded);
    EXPECT_TRUE(seen.renderThreadRandom);
}

namespace {
std::vector<std::string> EngineLines(const std::string& err) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        if (err.compare(start, 8, "engine: ") == 0) lines.push_back(err.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The built engine on a bundle, three frames.
SRun RunOnBundle(const std::string& bundle, const std::string& documents, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--bundle", bundle, "--documents", documents, "--frames", "3"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunEngine(args);
}
}  // namespace

TEST_F(StartupTest, BadDataEndsStartupWithOneLineNamingTheFile) {
    struct {
        const char* what;
        const char* file;         // in the bundle
        const char* replacement;  // null: removed
        const char* named;        // what the message names
        std::vector<std::string> extra;
    } cases[] = {
        {"missing memory map", "system/memorymap.xml", nullptr, "System/MemoryMap.xml", {}},
        {"malformed memory map", "system/memorymap.xml", "<MemoryMap><Pool id=", "System/MemoryMap.xml", {}},
        {"missing low memory map", "system/memorymaplow.xml", nullptr, "System/MemoryMapLow.xml",
         {"--device-model", "iPhone5,1"}},
        {"missing thread map", "system/threadmap.xml", nullptr, "System/ThreadMap.xml", {}},
        {"malformed thread map", "system/threadmap.xml", "<ThreadMap><Thread", "System/ThreadMap.xml", {}},
        {"missing render configuration", "configs/rendergeneral.xml", nullptr, "Configs/RenderGeneral.xml", {}},
        {"malformed render configuration", "configs/rendergeneral.xml", "<config><SwapChain", "Configs/RenderGeneral.xml",
         {}},
        {"render configuration without targets", "configs/rendergeneral.xml", "<config/>", "Configs/RenderGeneral.xml",
         {}},
        {"missing mid-tier configuration", "configs/rendergeneralmid.xml", nullptr, "Configs/RenderGeneralMid.xml",
         {"--device-model", "iPhone6,1"}},
        {"missing engine archive", "far/engine.far", nullptr, "FAR/Engine.FAR", {}},
        {"damaged engine archive", "far/engine.far", "FAR? not an archive at all", "FAR/Engine.FAR", {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string bundle = m_root + "/bad" + std::to_string(i) + "/bundle";
        const std::string docs = m_root + "/bad" + std::to_string(i++) + "/documents";
        ASSERT_EQ(std::system(("mkdir -p '" + docs + "' && cp -r '" + m_bundle + "/.' '" + bundle + "'").c_str()), 0);
        if (c.replacement)
            std::ofstream(bundle + "/" + c.file, std::ios::trunc) << c.replacement;
        else
            ASSERT_EQ(std::remove((bundle + "/" + c.file).c_str()), 0) << c.file;
        const SRun run = RunOnBundle(bundle, docs, c.extra);
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_NE(run.status, 127) << "engine not built";
        EXPECT_LT(run.status, 128) << c.what << ": ended by a signal";
        // stderr also carries the shell's system log; the engine's own
        // lines start with "engine: ".
        const std::vector<std::string> lines = EngineLines(run.err);
        ASSERT_EQ(lines.size(), 1u) << c.what << ": " << run.err;
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << c.what << ": " << run.err;
    }
}

TEST_F(StartupTest, TheShippedDataRunsAndExitsZero) {
    const SRun run = RunOnBundle(m_bundle, m_root + "/documents", {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(EngineLines(run.err).empty()) << run.err;
}
