#include "core/app/application.h"

#include "core/app/engine_maps.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/commit/context_table.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/resource/resource_registry.h"
#include "core/thread/thread.h"
#include "game/game.h"
#include "input/input_service.h"
#include "input/input_system.h"
#include "online/user_profile_registry.h"
#include "platform/touch_input.h"
#include "render/render_device.h"
#include "storage/file_system_service.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/sql/sql_system.h"

#include <time.h>

CTimeValue Application::CUnixTimeSource::GetTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return CTimeValue::FromMs(i64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

Application::Application(ITickSource* ticks)
    : m_appHeap(Mem::DefaultHeap(), kApplicationHeapSize, "Application", true), m_memoryMap(&m_appHeap),
      m_timer(true, ticks) {}

Application::~Application() {
    // Without a shutdown the heap manager would keep a heap that is going away.
    if (HeapManager* hm = HeapManager::Instance()) hm->RemoveHeap(&m_appHeap);
    SetGame(nullptr);
    ReleaseLayers();
    ReleaseRenderDevice();
    delete m_pFileSystem;
    for (u32 i = 0; i < m_uRecordCount; ++i) delete m_apRecords[i];
    m_uRecordCount = 0;
}

void Application::ReleaseLayers() {
    delete m_pOverlayLayer;
    m_pOverlayLayer = nullptr;
    delete m_pKeyboardLayer;
    m_pKeyboardLayer = nullptr;
}

void Application::ReleaseRenderDevice() {
    if (!m_pRenderDevice) return;
    if (RenderDevice::Get() == m_pRenderDevice) RenderDevice::Set(nullptr);
    if (m_bOwnsRenderDevice) delete m_pRenderDevice;
    m_pRenderDevice = nullptr;
    m_bOwnsRenderDevice = false;
}

void Application::SetGame(CGame* game) {
    if (m_pGame) m_pGame->Release();
    m_pGame = game;
}

bool Application::AddRecord(IApplicationRecord* record) {
    if (m_uRecordCount >= kMaxRecords) return false;
    m_apRecords[m_uRecordCount++] = record;
    return true;
}

void Application::Startup() {
    if (m_uMapsLoaded == 0) {
        Engine::LoadSystemMaps(*this);
        if (m_uStartupFailed) return;
    }
    OnBeforeStartup();
    // In this order, as each system lands: the overlay message queue's
    // hooks, the text-entry object, the reserved "ZORUV" block.
    ContextTable* contexts = ContextTable::Create();
    contexts->RegisterOwnerThread();
    m_uStartupTransaction = contexts->Acquire();
    Log::SetChannelSink(1, Log::DiscardSink());
    Log::Print(2, "Application", "Online user log initialised\n");
    // The file system manager with the archive table and the root mounts.
    if (!m_pFileSystem) {
        m_pFileSystem = new FileSystemManager(nullptr);
        SNativeFilesystemDesc native;
        native.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_pFileSystem, "/", native, 99, nullptr);
    }
    // Here: the job threads and their random generators.
    // The event manager's tables come from the "Event System" heap once the
    // memory map provides it.
    EventManager::Instance().Init(nullptr);
    ResourceRegistry::Instance();
    InputSystem::Startup(nullptr);
    TouchInput::Reset();

    // The game object.
    if (!m_pGame) SetGame(CGame::Create());
    m_pGame->OnCreated();
    if (m_uStartupFailed) return;
    // The render configuration is read here.

    // The render device and its thread, then the asset manager with the
    // input plug-ins, the asset handlers and the engine archive.
    m_pRenderDevice = RenderDevice::Get();
    if (!m_pRenderDevice) {
        m_pRenderDevice = new CHeadlessRenderDevice();
        m_bOwnsRenderDevice = true;
        RenderDevice::Set(m_pRenderDevice);
    }
    // Starting the render device makes this thread the owner of the resource
    // registry's lane 0.
    ResourceRegistry::Instance().SetLaneOwner(0, Thread::GetCurrentId());
    if (m_uStartupFailed) return;

    // The two overlay layers.
    if (!m_pOverlayLayer) m_pOverlayLayer = new CEmptyRenderLayer("OSOverlay");
    if (!m_pKeyboardLayer) m_pKeyboardLayer = new CEmptyRenderLayer("OnScreenKeyboard");

    TimeProvider& times = TimeProvider::Create();
    times.AddSource(&m_unixTime, 1);
    times.SetLocalTimeConverter(&m_localTime);

    // Save storage, then the SQL layer.
    SqlSystem::Initialise(nullptr, &times, m_pFileSystem);
    if (m_uStartupFailed) return;
    UserProfileRegistry::Get().Initialise(nullptr);
    m_pGame->Initialise(m_apRecords);
    if (m_uStartupFailed) return;

    // What start-up took is not a frame step.
    m_timer.Restart();
    EventManager& events = EventManager::Instance();
    events.Subscribe("EVENT_GAME_RESUMED", EventDelegate(this, &Application::OnResumedEvent));
    events.Subscribe("EVENT_GAME_SUSPENDED", EventDelegate(this, &Application::OnSuspendedEvent));
    events.Subscribe("EVENT_GAME_LOCK_ALL_POOLS", EventDelegate(this, &Application::OnPoolsLockedEvent));
    events.Subscribe("EVENT_GAME_UNLOCK_ALL_POOLS", EventDelegate(this, &Application::OnPoolsUnlockedEvent));
    m_bListenersSubscribed = true;
    contexts->Release(m_uStartupTransaction);
    m_uStartupTransaction = 0;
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
    // The text entry object is destroyed here.
    OnBeforeShutdown();
    if (m_pRenderDevice) m_pRenderDevice->FinalHandOff();
    if (ResourceRegistry* resources = ResourceRegistry::Get()) {
        resources->SetBudgetMode(false);
        resources->Update();
    }
    SetGame(nullptr);
    UserProfileRegistry::Get().Shutdown();
    ReleaseLayers();
    // The asset handlers and the asset manager go here.
    ReleaseRenderDevice();
    InputSystem::Shutdown();
    // Then the "ZORUV" block.
    ContextTable::Destroy();
    // Then the job threads, the archive table and the file system manager.
    delete m_pFileSystem;
    m_pFileSystem = nullptr;
    if (events.IsInitialised()) {
        events.Clear();
        events.Shutdown();
    }
    if (TimeProvider* times = TimeProvider::Get()) {
        times->RemoveSource(&m_unixTime);
        if (times->GetLocalTimeConverter() == &m_localTime) times->SetLocalTimeConverter(nullptr);
        TimeProvider::Destroy();
    }
    if (SqlSystem::IsInitialised()) SqlSystem::Shutdown();
    Log::ClearChannelSink(1);
    CThreadMap::Destroy();
    Engine::ReleaseSystemMaps(*this);
    OnShutdownFinished();
}

u32 Application::Update(f32 step) {
    m_memoryMap.NextFrame();
    const bool active = IsActive();
    // Here, in order: one overlay message is dropped, the on-screen keyboard
    // and the text entry are updated (nothing happens on this platform).
    UserProfileRegistry::Get().Update(step);
    EventManager::Instance().Dispatch();
    if (ResourceRegistry* resources = ResourceRegistry::Get()) {
        if (resources->GetPerFrameUpdate()) resources->Update();
        resources->NextFrame();
        resources->UpdateLane(0);
    }
    InputService::Get().Update(step);
    FileSystemService::Get().Update();

    u32 r = 0;
    if (m_pGame) r = (active && !m_uExitLatch) ? m_pGame->UpdateActive(step) : m_pGame->UpdateInactive(step);

    if (m_pOverlayLayer) m_pOverlayLayer->Submit();
    if (m_pKeyboardLayer) m_pKeyboardLayer->Submit();
    if (m_pRenderDevice) m_pRenderDevice->WaitForRenderThread();

    if (m_uExitLatch) return r;
    const bool stopRequested = m_pRenderDevice && m_pRenderDevice->IsStopRequested();
    if (r == 1 && !stopRequested && active && !m_uStartupFailed) return 1;
    ContextTable* contexts = ContextTable::Get();
    if ((contexts && contexts->OpenCount() > 0) || m_uHoldCount != 0) return 1;
    return 0;
}

u32 Application::Frame() {
    const f32 step = m_timer.GetDeltaSeconds();
    m_fLastFrameStep = step;
    const u32 r = Update(step);
    if (r != 0) return 1;
    if (m_uExitLatch) return 0;
    m_uExitLatch = 1;
    return 1;
}

void Application::OnSuspended(u32, u32, u32) { m_timer.Stop(); }

void Application::OnResumed(u32, u32, u32) { m_timer.Resume(); }

void Application::OnPoolsLocked(u32, u32, u32) { m_memoryMap.SetPoolsLocked(true); }

void Application::OnPoolsUnlocked(u32, u32, u32) { m_memoryMap.SetPoolsLocked(false); }
void Application::OnSuspendedEvent(u32, u32 kind, u32 reserved, uptr value) { OnSuspended(kind, reserved, u32(value)); }

void Application::OnResumedEvent(u32, u32 kind, u32 reserved, uptr value) { OnResumed(kind, reserved, u32(value)); }

void Application::OnPoolsLockedEvent(u32, u32 kind, u32 reserved, uptr value) {
    OnPoolsLocked(kind, reserved, u32(value));
}

void Application::OnPoolsUnlockedEvent(u32, u32 kind, u32 reserved, uptr value) {
    OnPoolsUnlocked(kind, reserved, u32(value));
}
