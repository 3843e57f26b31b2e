/*
 * Collects the stream cache's counters over a window of bound time and posts them as one data set.
 * Begin registers the values, Update adds up frame time until the window closes, then fills the
 * values and posts, and End takes the values down. Nothing is counted here: the numbers come from
 * the game's cache policy.
 */
#include "telemetry/builders/cache_telemetry_builder.h"

#include "game/game.h"
#include "game/services/stream_cache_policy.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"

namespace {
// The values are 32-bit: a larger count shows as the largest one.
u32 Narrow(u64 v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(v); }
}  // namespace

CacheTelemetryBuilder::CacheTelemetryBuilder(const STelemetryBuilderContext& context) : TelemetryBuilder(context) {}

CacheTelemetryBuilder::~CacheTelemetryBuilder() { End(); }

void CacheTelemetryBuilder::Begin() {
    if (m_bBound) return;
    TelemetrySessionContext* context = nullptr;
    const char* group = OpenBuilderSession(kSession, context);
    m_hits.Register(kHits, group);
    m_misses.Register(kMisses, group);
    m_duration.Register(kDuration, group);
    m_hitBytes.Register(kHitBytes, group);
    m_missedBytes.Register(kMissedBytes, group);
    m_bBound = true;
    // Reset returns at once while unbound, so the flag has to be set before this call.
    Reset();
    TelemetrySessionContext::Release(context);
}

void CacheTelemetryBuilder::End() {
    if (!m_bBound) return;
    // Cleared first, so the destructor's call after an explicit End does nothing.
    m_bBound = false;
    m_missedBytes.Unregister();
    m_hitBytes.Unregister();
    m_duration.Unregister();
    m_misses.Unregister();
    m_hits.Unregister();
    TelemetrySession::Post(1, CFixedString<32>(kSession), CFixedString<32>(""));
}

void CacheTelemetryBuilder::Reset() {
    if (!m_bBound) return;
    SetIfRegistered(m_hits, 0u);
    SetIfRegistered(m_misses, 0u);
    SetIfRegistered(m_duration, 0.0f);
    SetIfRegistered(m_hitBytes, 0u);
    SetIfRegistered(m_missedBytes, 0u);
}

void CacheTelemetryBuilder::Update(f32 dt) {
    if (!m_bBound) return;
    m_fElapsed += dt;
    // Exactly 60 seconds keeps the window open. From 59.99, a frame of 0.03 closes it, and the
    // duration reported is 60.02, not 60.
    if (!(m_fElapsed > kWindowSeconds)) return;
    SetIfRegistered(m_duration, m_fElapsed);
    // Without a game or its statistics the window still closes and posts default counts.
    CGameStreamCachePolicy* stats = m_pGame ? m_pGame->GetStreamCachePolicy() : nullptr;
    // Exchanged with 0: what the cache counts meanwhile is the next window's.
    const CGameStreamCachePolicy::SCounts counts = stats ? stats->TakeCounters() : CGameStreamCachePolicy::SCounts();
    SetIfRegistered(m_hits, Narrow(counts.uHitCount));
    SetIfRegistered(m_misses, Narrow(counts.uMissCount));
    SetIfRegistered(m_hitBytes, Narrow(counts.uHitBytes));
    SetIfRegistered(m_missedBytes, Narrow(counts.uMissedBytes));
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->PostSession(kDataSet);
    m_fElapsed = 0.0f;
}

TelemetryBuilder* MakeCacheTelemetryBuilder(const STelemetryBuilderContext& context) {
    return new CacheTelemetryBuilder(context);
}
