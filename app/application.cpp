/*
 * Runs the application's per-frame pass and takes its objects apart at the end. Frame reads the
 * timer's step and gives it to Update, which steps the engine systems in a fixed order around the
 * game object and answers whether to go on. The first zero from Update does not end the loop:
 * Frame sets m_uExitLatch and asks for one more pass, and from then on the game gets its inactive
 * update until that answers zero too. The event handlers stop or resume the frame timer and lock
 * or unlock the memory map's pools.
 */
#include "app/application.h"
#include "app/input_script_driver.h"

#include "app/engine_maps.h"
#include "audio/game_audio.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/commit/context_table.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/resource/resource_registry.h"
#include "core/thread/thread.h"
#include "storage/storage_services.h"
#include "game/game.h"
#include "input/input_service.h"
#include "core/user/user_profile_registry.h"
#include "shell/platform_queries.h"
#include "shell/touch_input.h"
#include "render/render_device.h"
#include "storage/file_system_service.h"
#include "storage/fs/file_system_manager.h"

#include <ctime>


CTimeValue Application::CUnixTimeSource::GetTime() {
    // The platform's Unix time: whole seconds, in milliseconds.
    CTimeValue now;
    Platform::GetUnixTimeMs(now);
    return now;
}

void Application::LocalDateConverter::ToDate(CTimeValue time, DateParts& out) {
    const u64 ms = u64(time.GetMs());
    const time_t seconds = time_t(ms / 1000ull);
    tm local{};
    if (!localtime_r(&seconds, &local)) return;
    out.milliseconds = i16(ms % 1000ull);
    out.seconds = i16(local.tm_sec);
    out.minutes = i16(local.tm_min);
    out.hours = i16(local.tm_hour);
    out.day = i16(local.tm_mday);
    // The C library counts months from 0 and years from 1900, so tm_mon 0 becomes 1 and tm_year
    // 124 becomes 2024. tm_yday below stays zero-based: 1 January is 0.
    out.month = i16(local.tm_mon + 1);
    out.year = i16(local.tm_year + 1900);
    out.weekday = i16(local.tm_wday);
    out.dayOfYear = i16(local.tm_yday);
    // tm_isdst is negative when the library cannot tell; that is stored as 0, like standard time.
    out.daylightSaving = local.tm_isdst >= 1 ? 1 : 0;
}

Application::Application(ITickSource* ticks)
    : m_appHeap(Mem::DefaultHeap(), kApplicationHeapSize, "Application", true), m_memoryMap(&m_appHeap),
      m_timer(true, ticks) {}

Application::~Application() {
    // Without a shutdown the heap manager would keep a heap that is going away.
    if (HeapManager* hm = HeapManager::Instance()) hm->RemoveHeap(&m_appHeap);
    // Left to member destruction, the game and the layers would be released only after the render
    // device and the file system were deleted.
    SetGame(nullptr);
    ReleaseLayers();
    ReleaseRenderDevice();
    delete m_pFileSystem;
    for (u32 i = 0; i < m_uRecordCount; ++i) delete m_apRecords[i];
    m_uRecordCount = 0;
}

void Application::ReleaseLayers() {
    m_keyboardLayer.Reset();
    m_overlayLayer.Reset();
    m_engineArchive.Reset();
}

void Application::ReleaseRenderDevice() {
    if (!m_pRenderDevice) return;
    // Cleared before the delete so that the global pointer never dangles, and only if it still
    // names this device.
    if (RenderDevice::Get() == m_pRenderDevice) RenderDevice::Set(nullptr);
    if (m_bOwnsRenderDevice) delete m_pRenderDevice;
    m_pRenderDevice = nullptr;
    m_bOwnsRenderDevice = false;
}

void Application::SetGame(CGame* game) { m_pGame = game; }

// On false nothing is stored and the record stays the caller's. Add a record only once, since the
// destructor deletes each filled slot.
bool Application::AddRecord(IApplicationRecord* record) {
    if (m_uRecordCount >= kMaxRecords) return false;
    m_apRecords[m_uRecordCount++] = record;
    return true;
}

u32 Application::Update(f32 step) {
    m_memoryMap.NextFrame();
    const bool active = IsActive();
    m_overlayQueue.DiscardOne();
    m_keyboard.Update();
    if (CTextEntry* entry = CTextEntry::Get()) entry->Update();
    UserProfileRegistry::Get().Update(step);
    EventManager::Instance().Dispatch();
    if (ResourceRegistry* resources = ResourceRegistry::Get()) {
        if (resources->GetPerFrameUpdate()) resources->Update();
        resources->NextFrame();
        resources->UpdateLane(0);
    }
    AppInputScript::Feed();
    InputService::Get().Update(step);
    FileSystemService::Get().Update();
    StorageServices::Update();

    CGameAudio* audio = CGameAudio::Get();
    audio->PreUpdate(step);
    u32 r = 0;
    if (m_pGame) r = (active && !m_uExitLatch) ? m_pGame->UpdateActive(step) : m_pGame->UpdateInactive(step);

    audio->PostUpdate(step);
    if (m_overlayLayer) m_overlayLayer->Submit();
    if (m_keyboardLayer) m_keyboardLayer->Submit();
    if (m_pRenderDevice) m_pRenderDevice->WaitForRenderThread();

    // Once the exit is latched the game's answer alone counts; open contexts and the hold count no
    // longer prolong the loop.
    if (m_uExitLatch) return r;
    const bool stopRequested = m_pRenderDevice && m_pRenderDevice->IsStopRequested();
    if (r == 1 && !stopRequested && active && !m_uStartupFailed) return 1;
    ContextTable* contexts = ContextTable::Get();
    // Either one overrides a stop: with a hold count of 1 and r at 0 the pass returns 1, so Frame
    // does not set the latch.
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
// The event adapters drop the context word and pass on only the low 32 bits of the value.
void Application::OnSuspendedEvent(u32, u32 kind, u32 reserved, uptr value) { OnSuspended(kind, reserved, u32(value)); }

void Application::OnResumedEvent(u32, u32 kind, u32 reserved, uptr value) { OnResumed(kind, reserved, u32(value)); }

void Application::OnPoolsLockedEvent(u32, u32 kind, u32 reserved, uptr value) {
    OnPoolsLocked(kind, reserved, u32(value));
}

void Application::OnPoolsUnlockedEvent(u32, u32 kind, u32 reserved, uptr value) {
    OnPoolsUnlocked(kind, reserved, u32(value));
}
