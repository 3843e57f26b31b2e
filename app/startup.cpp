// Engine start-up and shutdown on the Game Loop thread: every system in a
// fixed order, each on the memory-map heap that bears its name, and taken
// down again after the last frame.
#include "app/channel_panels_hooks.h"
#include "app/hud_highways.h"
#include "app/play_session_hooks.h"
#include "app/application.h"
#include "app/engine_maps.h"
#include "app/game_features_setup.h"
#include "app/channel_mode_host.h"
#include "app/qbtv_onboarding_host.h"
#include "app/game_session_hooks.h"
#include "app/game_type_host.h"
#include "app/vanta_power_menu_host.h"
#include "core/commit/context_table.h"
#include "core/event/event_manager.h"
#include "core/job/job_threads.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/random/thread_random.h"
#include "render/render_names.h"
#include "render/config/render_config.h"
#include "core/resource/resource_registry.h"
#include "core/device/device.h"
#include "audio/game_audio.h"
#include "game/game.h"
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "input/ios/touchscreen_ios.h"
#include "online/time_provider.h"
#include "ui/frontend/reward_notification_collector.h"
#include "core/user/user_profile_registry.h"
#include "online/users/user_profile_registry.h"
#include "platform/system_log.h"
#include "shell/driver_start.h"
#include "shell/platform_queries.h"
#include "shell/touch_input.h"
#include "render/asset/model_asset.h"
#include "render/asset/shader_asset.h"
#include "render/asset/texture_asset.h"
#include "render/render_asset_handlers.h"
#include "render/render_device.h"
#include "render/system/render_system.h"
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/image/image_filesystem.h"
#include "storage/save_storage.h"
#include "storage/sql/sql_system.h"
#include "storage/storage_services.h"
#include "ui/flash/flash_startup.h"
#include "ui/menus/dialog_manager.h"
#include "ui/game/game_host_standin.h"
#include "hud/hud_common_archives.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
const char* const kEngineArchivePath = "FAR/Engine.FAR";

// Ids of the three root mounts.
u32 g_uNativeMountId = 0;
u32 g_uImageMountId = 0;
u32 g_uArchiveMountId = 0;

// The four asset handlers start-up makes, in its order.
Pointer<CTextureHandler> g_textureHandler;
Pointer<CShaderHandler> g_shaderHandler;
// With a shell's GL contexts textures and shaders become GPU objects.
Pointer<CTextureAssetHandler> g_gpuTextureHandler;
Pointer<CShaderAssetHandler> g_gpuShaderHandler;
Pointer<CModelHandler> g_modelHandler;
Pointer<CMSBModelAssetHandler> g_gpuModelHandler;
Pointer<CGenericFileHandler> g_plainFileHandler;

// What the game reaches of the menus and the HUD, until their own land.
CStandInGameHost* g_pGameHost = nullptr;
CHUDBootArchives* g_pHUDSystem = nullptr;

IAllocPool* FindHeap(const char* name) {
    HeapManager* heaps = HeapManager::Instance();
    return heaps ? heaps->FindHeap(name) : nullptr;
}

// Allocations of the calling thread come from the heap for the scope.
class CHeapScope {
public:
    explicit CHeapScope(IAllocPool* heap) {
        if (heap && HeapManager::Instance()) {
            HeapManager::Instance()->PushThreadHeap(heap);
            m_bPushed = true;
        }
    }
    ~CHeapScope() {
        if (m_bPushed && HeapManager::Instance()) HeapManager::Instance()->PopThreadHeap();
    }
    CHeapScope(const CHeapScope&) = delete;
    CHeapScope& operator=(const CHeapScope&) = delete;

private:
    bool m_bPushed = false;
};

u32 UnixTimeMsLow() {
    CTimeValue now;
    Platform::GetUnixTimeMs(now);
    return u32(u64(now.GetMs()));
}

const char* RenderConfigProblem(const char* path, u32 status) {
    if (status == RENDER_CONFIG_MISSING) {
        const char* problem = Engine::StartupFileProblem(path);
        return problem ? problem : "render configuration could not be read";
    }
    return "render configuration is not a valid \"config\" document";
}

// Why the engine archive did not load, as far as its file tells; file is
// what is at fault: the archive, or the memory map whose heap is too small.
void EngineArchiveProblem(const char* path, const char*& file, char* out, size_t size) {
    file = path;
    if (const char* problem = Engine::StartupFileProblem(path, false)) {
        std::snprintf(out, size, "%s", problem);
        return;
    }
    CArchive* archive = CArchive::Create(path, "", 0);
    if (!archive) {
        std::snprintf(out, size, "the engine archive could not be opened");
        return;
    }
    archive->ReadContents();
    const Far::EStatus status = archive->GetLastError();
    const u64 contents = Far::ContentsLength(archive->GetHeader());
    const bool opened = archive->IsOpened();
    CArchive::Destroy(archive);
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* hi = heaps ? heaps->GetHiHeap() : nullptr;
    if (!opened && status == Far::EStatus::ShortContents && hi && hi->GetLargestFreeBlock(0) < contents) {
        // The table of contents is read into the high-memory heap.
        std::snprintf(out, size, "heap \"%s\" is too small for the engine archive's table of contents",
                      hi->GetName());
        file = Engine::MemoryMapPathForTier(Device::GetTier());
        return;
    }
    if (!opened && status != Far::EStatus::Ok)
        std::snprintf(out, size, "the engine archive is damaged: %s", Far::StatusText(status));
    else
        std::snprintf(out, size, "the engine archive is damaged: an entry could not be read");
}
}  // namespace

namespace {
// The device's own user, signed in at start-up so that the keyboard and the
// guitars have a player to reach.
CUserProfileRegistry* g_pUsers = nullptr;
bool LocalPlayerId(CString& out) { return Platform::IsLocalPlayerAuthenticated() && Platform::GetLocalPlayerId(out); }
}  // namespace

void Application::FailStartup(const char* file, const char* problem) {
    // The first failure is the one reported; later steps are skipped.
    if (!m_uStartupFailed) {
        std::fprintf(stderr, "engine: start-up failed: %s: %s\n", file, problem);
        Log::Print(2, "Application", "Start-up failed: %s: %s\n", file, problem);
    }
    m_uStartupFailed = 1;
}

void Application::Startup() {
    // A failure while the maps were read on the main thread is not read again.
    if (m_uMapsLoaded == 0 && !m_uStartupFailed) {
        try {
            Engine::LoadSystemMaps(*this);
        } catch (const std::bad_alloc&) {
            FailStartup(Engine::MemoryMapPathForTier(Device::GetTier()), "out of memory while the system maps were read");
        }
    }
    if (m_uStartupFailed) return;
    OnBeforeStartup();
    m_pStartupHeap = nullptr;
    try {
        StartupSystems();
    } catch (const std::bad_alloc&) {
        // A heap of the memory map that cannot hold what start-up puts on
        // it: the map is at fault, and shutdown takes down what was made.
        char problem[160];
        if (m_pStartupHeap)
            std::snprintf(problem, sizeof problem, "heap \"%s\" is too small for start-up", m_pStartupHeap);
        else
            std::snprintf(problem, sizeof problem, "out of memory during start-up");
        FailStartup(Engine::MemoryMapPathForTier(Device::GetTier()), problem);
        if (m_uStartupTransaction) {
            if (ContextTable* contexts = ContextTable::Get()) contexts->Release(m_uStartupTransaction);
            m_uStartupTransaction = 0;
        }
    }
    m_pStartupHeap = nullptr;
}

void Application::StartupSystems() {

    m_overlayQueue.InstallHooks(FindHeap("OS Overlay"), m_overlayQueue.MakePostHook(), m_overlayQueue.MakeValueHook());
    m_keyboard.Initialise(FindHeap("Default"));
    if (Platform::SupportsTextEntry()) CTextEntry::Create(FindHeap("Default"));

    if (IAllocPool* zoruv = FindHeap("ZORUV")) {
        if (const size_t largest = zoruv->GetLargestFreeBlock(0)) m_pReservedBlock = Mem::AllocArray(largest, zoruv);
    }

    ContextTable* contexts = ContextTable::Create();
    contexts->RegisterOwnerThread();
    m_uStartupTransaction = contexts->Acquire();

    // The engine's errors and warnings go to the shell's log (stderr here).
    Log::SetChannelSink(1, Platform::SystemLogSink());
    Log::Print(2, "Application", "Online user log initialised\n");

    m_pStartupHeap = "Storage System";
    IAllocPool* storageHeap = FindHeap("Storage System");
    if (!FileSystemManager::Get()) {
        CHeapScope scope(storageHeap);
        m_pFileSystem = new FileSystemManager(storageHeap);
    }
    FileSystemManager* files = FileSystemManager::Get();
    // Without the thread that opens them, no file of the engine can be read.
    if (const int error = files->GetScheduler()->GetStartError())
        FailStartup("thread \"CDeferredFileHandleScheduler\"",
                    (std::string("could not be created: ") + std::strerror(error)).c_str());
    {
        CHeapScope scope(storageHeap);
        ArchiveTable::Create();
        // Root mounts: the one mounted last is asked first, so archives come
        // before the packed image and the image before the native folders.
        SNativeFilesystemDesc native;
        native.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(files, "/", native, 99, &g_uNativeMountId);
        CFilesystem::Create(files, "/", "DISC0.IMG", 99, &g_uImageMountId);
        CArchiveFilesystem::Create("/", 99, &g_uArchiveMountId);
    }

    m_pStartupHeap = nullptr;
    JobThreads& jobs = JobThreads::Get();
    jobs.Create();
    const u32 seed = UnixTimeMsLow();
    for (u32 i = 0; i < jobs.GetThreadCount(); ++i)
        CThreadRandomTable::Get().Add(jobs.GetThread(i)->GetThreadId(), seed + 1 + i);

    m_pStartupHeap = "Event System";
    EventManager::Instance().Init(FindHeap("Event System"));
    m_pStartupHeap = nullptr;
    ResourceRegistry::Instance();
    SInputManagerDesc input;
    input.m_pHeap = FindHeap("Peripheral System");
    input.m_uPortCount = 8;
    input.m_uEventCount = 32;
    m_pStartupHeap = "Peripheral System";
    InputManager::Create(&input);
    m_pStartupHeap = nullptr;

    // The movie player runs on its own heap from here to the shutdown.
    FlashStartup::StartOnFlashHeap();
    if (!GameHost::Get()) {
        g_pHUDSystem = new CHUDBootArchives();
        g_pGameHost = new CStandInGameHost();
        g_pGameHost->SetHUDSystem(g_pHUDSystem);
        GameHost::Set(g_pGameHost);
    }
    // The game creates the features of the layers above it from these factories.
    AppGameFeatures::Install();
    AppGameSessionHooks::Install();
    AppChannelModeHost::Install();
    AppQBTVOnboardingHost::Install();
    AppGameTypeHost::Install();
    AppVantaPowerMenuHost::Install();
    AppPlaySessionHooks::Install();
    AppChannelPanels::Install();
    if (!m_pGame) CreateGameInstance(m_pGame);
    m_pGame->OnCreated();

    SRenderConfig config;
    if (!m_uStartupFailed) {
        const u32 status = SRenderConfig::Load(config);
        if (status != RENDER_CONFIG_OK && m_bDataRequired)
            FailStartup(SRenderConfig::PathForTier(Device::GetTier()),
                        RenderConfigProblem(SRenderConfig::PathForTier(Device::GetTier()), status));
    }
    if (!m_uStartupFailed) {
        StartRenderingAndContent(config, seed);
    }

    if (!m_uStartupFailed) {
        m_pRenderDevice->OnEngineArchiveLoaded();
        ResourceRegistry::Instance().SetPostBatchSync(true);

        Pointer<CRenderTarget> main =
            m_pRenderDevice->FindRenderTargetByHash(RenderNames::TargetHash(RenderNames::TARGET_MAIN));
        Pointer<CRenderTarget> depth =
            m_pRenderDevice->FindRenderTargetByHash(RenderNames::TargetHash(RenderNames::TARGET_MAIN_DEPTH));
        if ((!main || !depth) && m_bDataRequired)
            FailStartup(SRenderConfig::PathForTier(Device::GetTier()), "no render target \"Main\" and \"MainDepth\"");
        m_overlayLayer = m_pRenderDevice->AddLayer("OSOverlay", main, depth,
                                                   Delegate<void()>(&m_overlayQueue, &COverlayMessageQueue::Draw));
        m_keyboardLayer = m_pRenderDevice->AddLayer("OnScreenKeyboard", main, depth,
                                                    Delegate<void()>(&m_keyboard, &COnScreenKeyboard::Draw));

        m_pRenderDevice->WriteContextSetting(3, m_uStartupTransaction);
        AppHUDHighways::Install();

        Clock& times = Clock::Create();
        times.AddProvider(&m_unixTime, 1);
        times.SetDateConverter(&m_localTime);
        // Reward records are stamped with the clock's time.
        CRewardNotificationCollector::SetClock([](CTimeValue& now) {
            Clock* clock = Clock::Get();
            return clock && clock->GetTime(now);
        });

        CSaveStorage::Create(FindHeap("Save"));
        StorageServices::Start(files, SStorageServicesSettings());

        if (!m_uStartupFailed) {
            SqlSystem::Initialise(FindHeap("SQL"), &times, files);
            // A registry installed before start-up (an online client's, a
            // test's) is kept.
            if (!g_pUsers && !UserProfileRegistry::Installed()) {
                SLocalIdentityQueries queries;
                queries.playerId = &LocalPlayerId;
                queries.playerAlias = &Platform::GetLocalPlayerAlias;
                queries.deviceName = &Platform::GetDeviceName;
                g_pUsers = new CUserProfileRegistry(queries);
                UserProfileRegistry::Set(g_pUsers);
            }
            m_pGame->Initialise(m_apRecords);
            // After the boot, so that the game and its user ports hear the
            // local user sign in as they would any later one.
            UserProfileRegistry::Get().Initialise(FindHeap("User System"));
            const char* file = nullptr;
            const char* problem = nullptr;
            // Without its scene files the main job would show an empty screen.
            if (m_bDataRequired && m_pGame->GetStartupProblem(file, problem)) FailStartup(file, problem);
        }
        if (!m_uStartupFailed) {
            // What start-up took is not a frame step.
            m_timer.Restart();
            EventManager& events = EventManager::Instance();
            events.Subscribe("EVENT_GAME_RESUMED", EventDelegate(this, &Application::OnResumedEvent));
            events.Subscribe("EVENT_GAME_SUSPENDED", EventDelegate(this, &Application::OnSuspendedEvent));
            events.Subscribe("EVENT_GAME_LOCK_ALL_POOLS", EventDelegate(this, &Application::OnPoolsLockedEvent));
            events.Subscribe("EVENT_GAME_UNLOCK_ALL_POOLS", EventDelegate(this, &Application::OnPoolsUnlockedEvent));
            m_bListenersSubscribed = true;
        }
    }
    // A failed start-up gives its transaction back as well: the thread goes
    // straight to shutdown instead of running frames that wait for it.
    contexts->Release(m_uStartupTransaction);
    m_uStartupTransaction = 0;
    config.Free();
}

void Application::StartRenderingAndContent(const SRenderConfig& config, u32 seed) {
    m_pRenderDevice = RenderDevice::Get();
    if (!m_pRenderDevice) {
        m_pRenderDevice = RenderSystem::CreateDevice();
        m_bOwnsRenderDevice = true;
        RenderDevice::Set(m_pRenderDevice);
    }
    IAllocPool* gpuHeap = FindHeap("GPUHEAP");
    if (gpuHeap) HeapManager::Instance()->SetDefaultGpuHeap(gpuHeap);
    // Lane 0 of the resource registry belongs to this thread from here on.
    ResourceRegistry::Instance().SetLaneOwner(0, Thread::GetCurrentId());

    // The asset manager, the input plug-ins, the handlers and the sound need
    // no GL: they run before the wait for the contexts, which an overlapped
    // launch is still making. The handlers only ask which device there is.
    CAssetManager::Create();
    // Without its loading thread no batch, the engine archive's included,
    // would ever load.
    if (const int error = CAssetManager::Get()->GetLoadingThreadStartError()) {
        FailStartup("thread \"AssetManagerLoadingThread\"", (std::string("could not be created: ") + std::strerror(error)).c_str());
        return;
    }
    TouchInput::Reset();
    if (InputManager* input = InputManager::Get()) {
        CGuitarPlugin_iOS::Get();
        CKeyboardPlugin_iOS::Get();
        CTouchscreenPlugin_iOS::Get();
        input->InitialisePlugins();
    }

    ResourceRegistry& resources = ResourceRegistry::Instance();
    if (dynamic_cast<CRenderSystemDevice*>(m_pRenderDevice)) {
        if (!g_gpuTextureHandler) g_gpuTextureHandler = resources.Create<CTextureAssetHandler>(nullptr);
        if (!g_gpuShaderHandler) g_gpuShaderHandler = resources.Create<CShaderAssetHandler>(nullptr);
        if (!g_gpuModelHandler) g_gpuModelHandler = resources.Create<CMSBModelAssetHandler>(nullptr);
    } else {
        if (!g_textureHandler) g_textureHandler = resources.Create<CTextureHandler>(nullptr);
        if (!g_shaderHandler) g_shaderHandler = resources.Create<CShaderHandler>(nullptr);
        if (!g_modelHandler) g_modelHandler = resources.Create<CModelHandler>(nullptr);
    }
    if (!g_plainFileHandler) g_plainFileHandler = resources.Create<CGenericFileHandler>(nullptr);

    // The game's audio: the sound device when there is one, else paced on
    // the clock; the microphone from a capture device when there is one.
    // A layer some earlier user of the process left running (on a sink of
    // its own, stepped by no one here) goes first: this run's sound runs on
    // these settings.
    {
        CGameAudio::Destroy();
        SAudioSettings audio;
        audio.engine.eSink = Snd::SINK_DEVICE;
        audio.engine.bCaptureDevice = true;
        CGameAudio::SetSettings(audio);
        CGameAudio::Get()->Initialise();
    }

    // From here on GL: the render thread, then the engine archive, whose
    // model needs the render thread's device.
    if (m_pfnBeforeRendering) m_pfnBeforeRendering();
    m_pRenderDevice->StartRenderThread(config, gpuHeap);
    if (const int error = m_pRenderDevice->GetRenderThreadStartError()) {
        FailStartup("thread \"RenderThread\"", (std::string("could not be created: ") + std::strerror(error)).c_str());
        return;
    }
    m_pRenderDevice->SetCallback(Delegate<void()>(this, &Application::OnRenderDeviceCallback));
    if (const ThreadId render = m_pRenderDevice->GetRenderThreadId()) CThreadRandomTable::Get().Add(render, seed);

    // The engine archive batch goes without the post-batch sync: its flag is
    // cleared before the loader can see the batch.
    Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true);
    m_engineArchive = Pointer<IResource>(batch.Get());
    if (!batch) {
        if (m_bDataRequired) FailStartup(kEngineArchivePath, "the engine archive could not be queued");
        return;
    }
    batch->AddArchive(kEngineArchivePath, 0, nullptr);
    batch->SetSync(false);
    CAssetManager::Get()->SubmitBatch(Pointer<CAssetManager::CBatch>(batch.Get()));
    batch->Wait();
    if (batch->GetState() != CAssetManager::STATE_LOADED && m_bDataRequired) {
        char problem[192];
        const char* file = kEngineArchivePath;
        EngineArchiveProblem(kEngineArchivePath, file, problem, sizeof problem);
        FailStartup(file, problem);
    }
}

void Application::Shutdown() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Post(CEventName("EVENT_GAME_UNLOCK_ALL_POOLS"), EventArgNone);
        if (m_bListenersSubscribed) {
            events.Unsubscribe("EVENT_GAME_RESUMED", EventDelegate(this, &Application::OnResumedEvent));
            events.Unsubscribe("EVENT_GAME_SUSPENDED", EventDelegate(this, &Application::OnSuspendedEvent));
            events.Unsubscribe("EVENT_GAME_LOCK_ALL_POOLS", EventDelegate(this, &Application::OnPoolsLockedEvent));
            events.Unsubscribe("EVENT_GAME_UNLOCK_ALL_POOLS", EventDelegate(this, &Application::OnPoolsUnlockedEvent));
            m_bListenersSubscribed = false;
        }
    }
    CTextEntry::Destroy();
    m_overlayQueue.Shutdown();
    m_keyboard.Shutdown();
    OnBeforeShutdown();

    if (m_pRenderDevice) {
        m_pRenderDevice->SetCallback(Delegate<void()>());
        m_pRenderDevice->FinalHandOff();
    }
    if (ResourceRegistry* resources = ResourceRegistry::Get()) {
        resources->SetBudgetMode(false);
        resources->Update();
        // The registry outlives this start-up: the next one begins without
        // the sync, as this one did.
        resources->SetPostBatchSync(false);
    }
    if (m_pGame) m_pGame->Shutdown();
    SetGame(nullptr);
    if (g_pGameHost && GameHost::Get() == g_pGameHost) GameHost::Set(nullptr);
    AppChannelPanels::Uninstall();
    AppVantaPowerMenuHost::Uninstall();
    AppGameTypeHost::Uninstall();
    AppPlaySessionHooks::Uninstall();
    AppGameSessionHooks::Uninstall();
    AppQBTVOnboardingHost::Uninstall();
    AppChannelModeHost::Uninstall();
    delete g_pGameHost;
    g_pGameHost = nullptr;
    delete g_pHUDSystem;
    g_pHUDSystem = nullptr;
    AppGameFeatures::Uninstall();
    AppHUDHighways::Uninstall();
    // The dialogs' panels are values of the movie player: they go before it.
    CDialogManager::Destroy();
    FlashStartup::Stop();
    UserProfileRegistry::Get().Shutdown();
    if (g_pUsers) {
        if (UserProfileRegistry::Installed() == g_pUsers) UserProfileRegistry::Set(nullptr);
        delete g_pUsers;
        g_pUsers = nullptr;
    }
    StorageServices::Stop();
    CSaveStorage::Destroy();
    ReleaseLayers();

    g_shaderHandler.Reset();
    g_textureHandler.Reset();
    g_gpuShaderHandler.Reset();
    g_gpuTextureHandler.Reset();
    g_modelHandler.Reset();
    g_gpuModelHandler.Reset();
    g_plainFileHandler.Reset();
    CGameAudio::Destroy();
    if (CAssetManager::Exists()) CAssetManager::Destroy();

    if (m_pRenderDevice) {
        if (RenderDevice::Get() == m_pRenderDevice) RenderDevice::Set(nullptr);
        m_pRenderDevice->StopRenderThread();
        if (m_bOwnsRenderDevice) delete m_pRenderDevice;
        m_pRenderDevice = nullptr;
        m_bOwnsRenderDevice = false;
    }
    InputManager::Destroy();
    if (m_pReservedBlock) {
        Mem::FreeArray(m_pReservedBlock);
        m_pReservedBlock = nullptr;
    }
    ContextTable::Destroy();

    JobThreads::Get().Shutdown();
    CThreadRandomTable::Get().Clear();
    // A manager made before this start-up outlives it: every root mount made
    // here goes, or the archives' worker and its blocks on this run's storage
    // heap would stay mounted on it.
    if (FileSystemManager* files = FileSystemManager::Get())
        for (u32* id : {&g_uArchiveMountId, &g_uImageMountId, &g_uNativeMountId})
            if (*id) files->Unmount(*id);
    g_uArchiveMountId = g_uImageMountId = g_uNativeMountId = 0;
    ArchiveTable::Destroy();
    delete m_pFileSystem;
    m_pFileSystem = nullptr;

    if (events.IsInitialised()) {
        events.Clear();
        events.Shutdown();
    }
    CRewardNotificationCollector::SetClock(nullptr);
    if (Clock* times = Clock::Get()) {
        times->RemoveProvider(&m_unixTime);
        if (times->GetDateConverter() == &m_localTime) times->SetDateConverter(nullptr);
        Clock::Destroy();
    }
    if (SqlSystem::IsInitialised()) SqlSystem::Shutdown();
    Log::ClearChannelSink(1);
    CThreadMap::Destroy();
    ShellDriver::WaitForStart();
    Engine::ReleaseSystemMaps(*this);
    OnShutdownFinished();
}
