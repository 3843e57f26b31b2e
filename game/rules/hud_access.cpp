/*
 * Holds the current HUD system and turns free-function calls into calls or writes on it, so
 * callers need only the abstract base. CreateHUDSystem must have succeeded before the unguarded
 * forwarders, SetGemStateTable to UpdatePlayerElement, are used; those after them test the pointer
 * themselves. The system is owned here and deleted on replacement or destruction, while the
 * particle manager is only borrowed. The pool at the end shares none of this state.
 */
#include "game/rules/hud_access.h"

#include "render/particle/particle_manager.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<HUDAccess::Factory> g_factory{nullptr};
CHUDSystemBase* g_pHUD = nullptr;
CParticleManager* g_pParticles = nullptr;
std::atomic<SessionAccess::ScheduleStep> g_schedule{nullptr};
}  // namespace

namespace HUDAccess {

void SetFactory(Factory factory) { g_factory.store(factory); }
CHUDSystemBase* GetHUDSystem() { return g_pHUD; }
void SetParticleManager(CParticleManager* particles) { g_pParticles = particles; }
CParticleManager* GetParticleManager() { return g_pParticles; }

bool CreateHUDSystem() {
    Factory make = g_factory.load();
    CHUDSystemBase* hud = make ? make() : nullptr;
    if (!hud) return false;
    // The old system goes only once the factory has delivered a new one, so a failed creation
    // leaves the current HUD in place.
    delete g_pHUD;
    // Stored before Initialise, so code that runs inside it already reaches the new system through
    // these functions.
    g_pHUD = hud;
    hud->Initialise();
    if (g_pParticles) g_pParticles->ClearInstances();
    return true;
}

void ResetHUDSystem() {
    if (g_pHUD) g_pHUD->Reset();
}

void DestroyHUDSystem() {
    if (!g_pHUD) return;
    delete g_pHUD;
    g_pHUD = nullptr;
}

void SetGemStateTable(u32 role, const void* table) {
    g_pHUD->SetViewGemStateTable(CHUDSystemBase::kHighwayView, role, table);
}

void SetPlayContext(u32 role, const void* context) {
    for (u32 view : CHUDSystemBase::kPlayContextViews) g_pHUD->SetViewPlayContext(view, role, context);
}

void SetRoleValue(u32 role, u32 value) {
    if (role < CHUDSystemBase::kRoles) g_pHUD->m_auRoleValues[role] = value;
}

void SetSharedValue(u32 value) { g_pHUD->m_uSharedValue = value; }

void SetGuitarRoleCount(u32 n) {
    // The cut to 16 bits comes first: 2 sets both flags, 65,536 becomes 0 and clears both.
    const u16 count = u16(n);
    g_pHUD->m_abRoleFlags[0] = count != 0;
    g_pHUD->m_abRoleFlags[1] = count >= 2;
}

bool AnyGuitarHUDActive() { return g_pHUD->AnyGuitarHUDActive(); }
bool IsHUDSettled() { return g_pHUD->IsSettled(); }

bool HasRoleFailure() {
    for (u32 role = 0; role < CHUDSystemBase::kRoles; ++role)
        if (g_pHUD->GetRoleFailureFlag(role, 0) || g_pHUD->GetRoleFailureFlag(role, 1)) return true;
    return false;
}

void UpdatePlayerElement(i32 player) { g_pHUD->UpdatePlayerElement(player); }

bool AreGuitarHUDsReady() { return g_pHUD && g_pHUD->AreGuitarHUDsReady(); }
void ActivateHUD() {
    if (g_pHUD) g_pHUD->Activate();
}
void DeactivateHUD() {
    if (g_pHUD) g_pHUD->Deactivate();
}
void ResetHUDSession() {
    if (g_pHUD) g_pHUD->ResetViewsAndComponents();
}
void UpdateHUD(f32 dt) {
    if (g_pHUD) g_pHUD->Update(dt);
}
void RenderHUD() {
    if (g_pHUD) g_pHUD->Render();
}
bool IsGuitarHUDActive() { return g_pHUD && g_pHUD->AnyGuitarHUDActive(); }
bool IsArchiveLoaded(u32 archive, u32 position) { return g_pHUD && g_pHUD->IsArchiveLoaded(archive, position); }
void SetPunishmentFlag(u32 slot, bool on) {
    if (g_pHUD && slot < CHUDSystemBase::kRoles) g_pHUD->m_abPunishmentFlags[slot] = on;
}
bool GetPunishmentFlag(u32 slot) {
    return g_pHUD && slot < CHUDSystemBase::kRoles && g_pHUD->m_abPunishmentFlags[slot];
}

}  // namespace HUDAccess

namespace SessionAccess {
void SetScheduleStep(ScheduleStep step) { g_schedule.store(step); }
void UpdateSchedule() {
    if (ScheduleStep step = g_schedule.load()) step();
}
}  // namespace SessionAccess

CPlayContextPool::CPlayContextPool() { Reserve(kInitialReserve); }

CPlayContextPool::~CPlayContextPool() {
    delete[] m_pEntries;
    delete[] m_pFree;
    m_pEntries = nullptr;
    m_pFree = nullptr;
}

// Growth moves the entries, so pointers from GetEntry are invalid afterwards; indices stay good.
void CPlayContextPool::Reserve(u32 capacity) {
    // The cap keeps the highest index at 0x7FFD, clear of the markers kNone and kEnd.
    capacity = std::min(capacity, kMaxEntries);
    if (capacity <= m_uCapacity) return;
    SEntry* entries = new SEntry[capacity];
    u16* free = new u16[capacity];
    std::copy(m_pEntries, m_pEntries + m_uCapacity, entries);
    for (u32 i = m_uCapacity; i < capacity; ++i) entries[i].m_uIndex = u16(i);
    // The free indices held so far, then the new entries.
    const u32 held = m_uCapacity - m_uUsed;
    std::copy(m_pFree, m_pFree + held, free);
    // Keeps the first capacity - used slots of the table filled. Growing from 10 to 20 with 4
    // used: 6 indices are carried over, 10 to 19 land in slots 6 to 15, and 16 are free.
    for (u32 i = m_uCapacity; i < capacity; ++i) free[held + (i - m_uCapacity)] = u16(i);
    delete[] m_pEntries;
    delete[] m_pFree;
    m_pEntries = entries;
    m_pFree = free;
    m_uCapacity = capacity;
}
