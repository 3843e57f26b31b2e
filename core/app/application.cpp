#include "core/app/application.h"

#include "core/app/engine_maps.h"
#include "game/game.h"
#include "input/input_service.h"
#include "online/user_profile_registry.h"
#include "render/render_device.h"
#include "storage/file_system_service.h"

#include <time.h>

CTimeValue Application::CUnixTimeSource::GetTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return CTimeValue::FromMs(i64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

Application::Application(ITickSource* ticks) : m_timer(true, ticks) {}

Application::~Application() {
    SetGame(nullptr);
    ReleaseLayers();
    ReleaseRenderDevice();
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
    // hooks, the text-entry object, the reserved "ZORUV" block, the context
    // table (owned by this thread, one id held until the end of start-up),
    // the log sinks, the file system manager with the archive table and the
    // three root mounts, the job threads and their random generators, the
    // event manager, the resource registry, the input manager.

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
    if (m_uStartupFailed) return;

    // The two overlay layers.
    if (!m_pOverlayLayer) m_pOverlayLayer = new CEmptyRenderLayer("OSOverlay");
    if (!m_pKeyboardLayer) m_pKeyboardLayer = new CEmptyRenderLayer("OnScreenKeyboard");

    TimeProvider& times = TimeProvider::Create();
    times.AddSource(&m_unixTime, 1);
    times.SetLocalTimeConverter(&m_localTime);

    // Save storage, then the SQL layer.
    if (m_uStartupFailed) return;
    UserProfileRegistry::Get().Initialise(nullptr);
    m_pGame->Initialise(m_apRecords);
    if (m_uStartupFailed) return;

    // What start-up took is not a frame step.
    m_timer.Restart();
    // The suspend, resume and pool-lock listeners are subscribed here once
    // the event manager exists; then the context table id is released.
}

void Application::Shutdown() {
    // The pool-lock and suspend listeners are unsubscribed and the text
    // entry object destroyed here.
    OnBeforeShutdown();
    if (m_pRenderDevice) m_pRenderDevice->FinalHandOff();
    // The resource registry's queues are drained here.
    SetGame(nullptr);
    UserProfileRegistry::Get().Shutdown();
    ReleaseLayers();
    // The asset handlers and the asset manager go here.
    ReleaseRenderDevice();
    // Then the input manager, the "ZORUV" block, the context table, the job
    // threads, the archive table, the file system manager and the event
    // manager.
    if (TimeProvider* times = TimeProvider::Get()) {
        times->RemoveSource(&m_unixTime);
        if (times->GetLocalTimeConverter() == &m_localTime) times->SetLocalTimeConverter(nullptr);
        TimeProvider::Destroy();
    }
    // Then the SQL layer, the log sink, the thread table and the heaps.
    OnShutdownFinished();
}

u32 Application::Update(f32 step) {
    // The memory map's heaps start their next frame here.
    const bool active = IsActive();
    // Here, in order: one overlay message is dropped, the on-screen keyboard
    // and the text entry are updated (nothing happens on this platform).
    UserProfileRegistry::Get().Update(step);
    // Here, in order: the Game Loop's queued events are dispatched, and the
    // resource registry runs its update, its next frame and lane 0.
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
    // Open context-table transactions keep the loop going here as well.
    if (m_uHoldCount != 0) return 1;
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
