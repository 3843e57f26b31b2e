/*
 * Answers whether a track's assets can be used and builds the per-track helpers on those answers.
 * The getters go through IsTrackAssetReady, which asks the track for one of its asset records, and
 * they return null unless that record is loaded. The looping sections and the video selector run
 * on the playback or game time of the ring's current track, the first posting events and the
 * second keeping a value. The chart view holds a reference to its chart and copies of the chart's
 * tempos and time signatures until it is cleared.
 */
#include "game/track/track_access.h"

#include "audio/track_audio.h"
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "game/track/song_video.h"
#include "video/video_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
bool EventsReady() { return EventManager::Instance().IsInitialised(); }
void PostPlain(const char* name) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}
}  // namespace

namespace TrackAccess {

void PostTrackAssetError(const char* description, i32 kind) {
    if (!EventsReady()) return;
    CEventDataTrackAssetError e;
    const char* d = description ? description : "";
    // A description longer than the limit is cut, and null is sent as an empty text.
    e.m_szPath.Assign(d, u32(std::min<size_t>(std::strlen(d), kDescriptionLimit)));
    e.m_iErrorKind = kind;
    EventManager::Instance().Post(CEventName(TrackEvents::kAssetError), SEventArg::Payload(&e));
}

// Not a pure query: a record in the failed state posts the asset error on each call, so polling a
// failed asset every frame repeats the event.
bool IsTrackAssetReady(const CTrack* track, u32 kind) {
    if (!track || kind >= kAssetRecords) return false;
    // The track's own look-up posts the error of a failed asset.
    return track->ConsultRecord(kind) == kAssetLoaded;
}

CTrack* GetTrackListEntry(i32 index) {
    CTrackManager* list = CTrackManager::Get();
    if (!list) return nullptr;
    // The current slot is itself -1 while no track is current, so the range check has to come
    // after this substitution.
    if (index == -1) index = list->GetCurrentSlot();
    if (index < 0 || index >= i32(CTrackManager::kSlots)) return nullptr;
    return list->GetTrack(index);
}

}  // namespace TrackAccess

CTrackAudio* GetTrackMusicPlayer(CTrack* track) {
    return TrackAccess::IsTrackAssetReady(track, kAssetMusic) ? &track->GetTrackAudio() : nullptr;
}

CTrackAudio* GetCurrentTrackMusicPlayer(i32 index) { return GetTrackMusicPlayer(TrackAccess::GetTrackListEntry(index)); }

CTrackVideo* GetTrackMediaPlayer(CTrack* track) {
    return TrackAccess::IsTrackAssetReady(track, kAssetVideo) ? track->GetVideo() : nullptr;
}

CTrackVideo* GetTrackVideoStream(CTrack* track) {
    if (!TrackAccess::IsTrackAssetReady(track, kAssetVideoStream)) return nullptr;
    CTrackVideo* player = track->GetVideo();
    return player && VideoSettings::AreVideosEnabled() && player->IsStreamOpen() ? player : nullptr;
}

// A track whose timing was never filled answers the default of -1, while a null track answers 0.
f32 GetTrackTimeOffset(const CTrack* track) { return track ? track->GetTiming().audioOffset : 0.0f; }

// ---------------------------------------------------------------------------
// Looping sections.

CTrackLoopingSections::CTrackLoopingSections() {
    m_aSections.Reserve(kReserved);
    m_aSecond.Reserve(kReserved);
}

void CTrackLoopingSections::Update(f32) {
    CTrackAudio* music = GetCurrentTrackMusicPlayer(-1);
    if (!music || m_aSections.Count() == 0) return;
    UpdateAt(music->IsStarted() && !music->IsLoadFailed(), f32(music->GetPositionSeconds()));
}

// Events are posted only on a change between inside and outside. With looping sections 10 to 20
// and 20 to 30, time 20 already belongs to the second, so passing from one to the other posts
// nothing. While the music is not loaded the inside flag keeps its value and no exit is posted.
void CTrackLoopingSections::UpdateAt(bool loaded, f32 t) {
    if (!loaded || m_aSections.Count() == 0) return;
    const u32 was = m_bInside;
    for (u32 i = 0; i < m_aSections.Count(); ++i) {
        const SSection& s = m_aSections[i];
        if (s.start <= t && t < s.end && s.looping != 0) {
            m_bInside = 1;
            if (!was) PostPlain(TrackAccess::kLoopingSectionEntered);
            return;
        }
    }
    m_bInside = 0;
    if (was) PostPlain(TrackAccess::kLoopingSectionExited);
}

// ---------------------------------------------------------------------------
// Video selector.

void CTrackVideoSelector::Init(CTrack* track) {
    m_pTrack = track;
    m_pPlayer = GetTrackMediaPlayer(track);
    // Readiness is tested first because it is false for a null track, which keeps the switch data
    // from being read through it. Such a track therefore starts at 1.
    const bool clear = !TrackAccess::IsTrackAssetReady(track, kAssetMarkup) || track->GetSwitchData().flag == 0;
    Give(clear ? 1 : -1);
}

void CTrackVideoSelector::Give(i32 value) { m_iValue = value; }

void CTrackVideoSelector::Update() {
    if (!m_pTrack) return;
    const CTrackEventQueues& queues = m_pTrack->GetQueues();
    const u32 count = queues.Count(CTrackEventQueues::kControlE);
    // Without control events the value given by Init stays.
    if (count == 0) return;
    // A switch data still loading or failed reads as a clear flag.
    const bool ownReady = TrackAccess::IsTrackAssetReady(m_pTrack, kAssetMarkup);
    const bool ownFlagClear = !ownReady || m_pTrack->GetSwitchData().flag == 0;
    const f32 t = GetGameTimeWithOffset(CGameTimeRecord::Get(), 1);
    // The flag comes from this selector's own track but the time limit from the current one, which
    // may be another track. With no limit to read it stays 0, so only a negative time can still
    // choose 1.
    f32 limit = 0.0f;
    CTrack* current = TrackAccess::GetTrackListEntry(-1);
    if (current && TrackAccess::IsTrackAssetReady(current, kAssetMarkup)) limit = current->GetSwitchData().time;
    Give(Choose(queues, t, ownFlagClear, limit));
}

// An active switch note decides for -1 at once. Otherwise the result is 1 only with a clear flag
// and a time before the limit: with limit 12, time 11.9 gives 1 and time 12 gives -1.
i32 CTrackVideoSelector::Choose(const CTrackEventQueues& queues, f32 t, bool ownFlagClear, f32 limit) {
    const u32 count = queues.Count(CTrackEventQueues::kControlE);
    u32 active = 0;
    // At most four events active at this time are examined; a switch note behind them in the queue
    // has no effect.
    for (u32 i = 0; i < count && active < 4; ++i) {
        const STrackEvent* e = queues.Get(CTrackEventQueues::kControlE, i);
        // The end is exclusive, so an event from 5 to 6 is active at 5 and no longer at 6.
        if (e->time > t || t >= e->end) continue;
        ++active;
        if ((e->id & 0x7FF) == kSwitchNote) return -1;
    }
    return ownFlagClear && t < limit ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Chart view.

u32 CTrackChartView::GrownCapacity(u32 capacity) {
    if (capacity < 2) return 16;
    return std::max(capacity / 2, 16u) + capacity;
}

void CTrackChartView::AppendTempo(const SXmkTempo& t) {
    if (m_uTempoCount == m_uTempoCapacity) {
        const u32 grown = GrownCapacity(m_uTempoCapacity);
        auto* p = static_cast<SXmkTempo*>(std::realloc(m_pTempos, size_t(grown) * sizeof(SXmkTempo)));
        // A failed realloc leaves the old block valid, so the pointer and capacity change only
        // after success; the entry is dropped.
        if (!p) return;
        m_pTempos = p;
        m_uTempoCapacity = grown;
    }
    m_pTempos[m_uTempoCount++] = t;
}

void CTrackChartView::AppendSignature(const SXmkTimeSignature& s) {
    if (m_uSignatureCount == m_uSignatureCapacity) {
        const u32 grown = GrownCapacity(m_uSignatureCapacity);
        auto* p = static_cast<SXmkTimeSignature*>(
            std::realloc(m_pSignatures, size_t(grown) * sizeof(SXmkTimeSignature)));
        if (!p) return;
        m_pSignatures = p;
        m_uSignatureCapacity = grown;
    }
    m_pSignatures[m_uSignatureCount++] = s;
}

void CTrackChartView::CopyEntries(const SXmkTempo* entries, u32 count) {
    // The expected count is stored even when nothing is copied, so it can differ from the number
    // of tempos held.
    m_uExpected = count;
    if (m_uTempoCount != 0 || !entries) return;
    if (count > m_uTempoCapacity) {
        auto* p = static_cast<SXmkTempo*>(std::realloc(m_pTempos, size_t(count) * sizeof(SXmkTempo)));
        if (!p) return;
        m_pTempos = p;
        m_uTempoCapacity = count;
    }
    for (u32 i = 0; i < count; ++i) AppendTempo(entries[i]);
}

// Lists that already hold entries are not refilled: assigning another chart without Clear changes
// the chart and header but keeps the earlier tempos and signatures. The result is 1 even for a
// null chart.
u32 CTrackChartView::Assign(u32 word, const Pointer<CXMKFileResource>& chart) {
    m_auWords[1] = word;
    // The header pointer refers into the chart, so this reference must be held as long as the
    // header is used.
    m_pChart = chart;
    m_pHeader = chart ? &chart->GetHeader() : nullptr;
    if (!m_pHeader) return 1;
    CopyEntries(m_pHeader->m_pTempos, m_pHeader->TempoCount());
    if (m_uSignatureCount == 0 && m_pHeader->m_pTimeSignatures) {
        const u32 n = m_pHeader->TimeSignatureCount();
        if (n > m_uSignatureCapacity) {
            auto* p = static_cast<SXmkTimeSignature*>(
                std::realloc(m_pSignatures, size_t(n) * sizeof(SXmkTimeSignature)));
            if (p) {
                m_pSignatures = p;
                m_uSignatureCapacity = n;
            }
        }
        for (u32 i = 0; i < n; ++i) AppendSignature(m_pHeader->m_pTimeSignatures[i]);
    }
    return 1;
}

// Zero counts and capacities must go with the null pointers, since the append methods trust them
// to decide whether there is room. The header pointer is dropped before the chart reference it
// depends on.
void CTrackChartView::Clear() {
    m_uTempoCount = m_uSignatureCount = m_uExpected = 0;
    m_pHeader = nullptr;
    std::free(m_pTempos);
    std::free(m_pSignatures);
    m_pTempos = nullptr;
    m_pSignatures = nullptr;
    m_uTempoCapacity = m_uSignatureCapacity = 0;
    m_pChart.Reset();
}
