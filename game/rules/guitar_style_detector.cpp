#include "game/rules/guitar_style_detector.h"

#include "audio/game_audio.h"
#include "game/session/game_time.h"
#include "game/track/track.h"
#include "game/track/track_events.h"
#include "game/util/event_table.h"

#include <atomic>

// The play-and-flow unit registers the gameponent (game/types/play_flow_unit.cpp).

namespace {

std::atomic<CGuitarStyleDetectorComponent::SwitchFn> g_switch{nullptr};

const SEventHandler<CGuitarStyleDetectorComponent> kEvents[] = {
    {"EVENT_SONG_BEGIN", &CGuitarStyleDetectorComponent::OnSongBegin},
    {"EVENT_SONG_END", &CGuitarStyleDetectorComponent::OnSongEnd},
};

}  // namespace

void CGuitarStyleDetectorComponent::SetSwitchTarget(SwitchFn fn) { g_switch.store(fn); }

void CGuitarStyleDetectorComponent::Switch(u32 state) {
    SwitchFn fn = g_switch.load();
    for (u32 object : kObjects) fn ? fn(object, kSwitchGroup, state) : SetAudioSwitch(object, kSwitchGroup, state);
}

CGuitarStyleDetectorComponent::CGuitarStyleDetectorComponent() {
    Switch(kStates[0]);
    EventTable::Subscribe(this, kEvents, true, m_bSubscribed);
}

CGuitarStyleDetectorComponent::~CGuitarStyleDetectorComponent() {
    EventTable::Subscribe(this, kEvents, false, m_bSubscribed);
}

void CGuitarStyleDetectorComponent::OnSongBegin(u32, u32, u32, uptr) {
    m_iLast = -1;
    // The last song's style is not this chart's: it starts in the default
    // until its own first style event.
    Switch(kStates[0]);
    // The chart's control events of the track now playing.
    CTrackManager* tracks = CTrackManager::Get();
    const CTrack* track = tracks ? tracks->GetCurrentTrack() : nullptr;
    const i32 queue = ControlQueueOf(kFirstCode);
    m_pEvents = track && queue >= 0 ? &track->GetQueues().Queue(u32(queue)) : nullptr;
}

void CGuitarStyleDetectorComponent::OnSongEnd(u32, u32, u32, uptr) {
    m_iLast = -1;
    m_pEvents = nullptr;
}

u32 CGuitarStyleDetectorComponent::Update(f32) {
    if (!m_pEvents) return 0;
    const u32 next = u32(m_iLast + 1);
    if (next >= m_pEvents->size()) return 0;
    const STrackEvent& e = (*m_pEvents)[next];
    if (GetGameTimeWithOffset(CGameTimeRecord::Get(), 1) < e.time) return 0;
    m_iLast = i32(next);
    // Codes outside the nine styles are consumed without a change.
    const i32 code = i32(e.id & 0x7FF) - i32(kFirstCode);
    if (code >= 0 && code < 9) Switch(kStates[code]);
    return 0;
}
