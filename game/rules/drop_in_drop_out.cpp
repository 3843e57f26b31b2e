#include "game/rules/drop_in_drop_out.h"

#include "core/time/ticks.h"
#include "game/payload/payload_cast.h"

#include <algorithm>

// The play-and-flow unit registers both classes (game/types/play_flow_unit.cpp).

void CGameponentDropInDropOutData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentDropInDropOutData>(kind, payload);
    if (!o || o == this) return;
    for (auto [to, from] : {std::pair{&first, &o->first}, std::pair{&second, &o->second}}) {
        to->count = std::min(from->count, SDropSlotBytes::kSlots);
        std::copy(from->values, from->values + to->count, to->values);
    }
}

u32 CGameponentDropInDropOutData::Reset() {
    first = SDropSlotBytes{};
    second = SDropSlotBytes{};
    return 0;
}

void CStopwatch::Start() {
    m_uTicksPerSecond = Time::GetTicksPerSecond();
    m_uStart = Time::GetTicks();
}

f64 CStopwatch::GetElapsedSeconds() const {
    if (!m_uTicksPerSecond) return 0.0;
    return f64(Time::GetTicks() - m_uStart) / f64(m_uTicksPerSecond);
}

CGameponentDropInDropOut::CGameponentDropInDropOut(bool setupFlag) : m_bSetupFlag(setupFlag) {
    // The track copy starts with every state unset.
    m_track.m_iLoadState = -1;
    m_track.m_iPlayState = -1;
    m_track.m_iStartSyncSubstate = -1;
    m_stopwatch.Start();
}
