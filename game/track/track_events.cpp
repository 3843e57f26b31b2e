/*
 * Sorts a loaded song's chart events into queues by note id and derives from them what play needs:
 * gem and vocal ranges, vocal phrases, sections and markers. SortChartEvents has to run first,
 * since the builders read the queues it fills. In play, the trackers and cursors are then given
 * the current time on each update. The lyric cursor and the marker tracker only move forward until
 * they are reset, while the phrase, section and marker-list searches start again from the first
 * entry, so they also follow a jump back. Queues keep chart order, and the forward walks rely on
 * that order being by time.
 */
#include "game/track/track_events.h"
#include "game/track/section_markers.h"
#include "game/session/players.h"
#include "game/config/guitar_config.h"
#include "core/event/event_manager.h"

#include "game/chart/xmk_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

CTrackEventQueues::CTrackEventQueues() = default;

void CTrackEventQueues::Clear() {
    for (u32 q = 0; q < kQueues; ++q) m_aQueues[q].clear();
}

void CTrackEventQueues::Clear(u32 queue) {
    if (queue < kQueues) m_aQueues[queue].clear();
}

void CTrackEventQueues::Reserve(u32 events) {
    // Gems dominate; the other queues stay small.
    m_aQueues[kGems].reserve(events);
    // The other queues get an eighth of the chart plus 16, so a chart of 800 events reserves 116
    // in each. These are only hints, and a queue that outgrows its share still grows.
    for (u32 q = 1; q < kQueues; ++q) m_aQueues[q].reserve(events / 8 + 16);
}

namespace {

constexpr u32 kIds = 2048;

// One table for every id -> queue decision, built once: guitar (0-9),
// control (12-16), vocals (10, 11), audio control (19); -1 elsewhere.
struct SQueueTables {
    std::array<i8, kIds> guitar{};
    std::array<i8, kIds> control{};
    SQueueTables() {
        guitar.fill(-1);
        control.fill(-1);
        // Every accepted id starts in queue 0 and the set calls then move the special ones, so the
        // fill has to come first. Ids that no call names, such as 21 or 39, stay with the gems.
        auto accepted = [](u32 id) { return id <= 86 || (id >= 512 && id <= 573) || id == 896; };
        for (u32 id = 0; id < kIds; ++id)
            if (accepted(id)) guitar[id] = 0;
        auto set = [this](std::initializer_list<u32> ids, i8 q) {
            for (u32 id : ids) guitar[id] = q;
        };
        set({3, 20, 38, 56, 74, 531, 543, 555, 567}, 1);
        set({532, 533, 544, 545, 556, 557, 568, 569}, 2);
        set({534, 546, 558, 570}, 3);
        set({17, 18, 19, 35, 36, 37, 53, 54, 55, 71, 72, 73}, 4);
        set({78}, 5);
        set({79}, 6);
        set({896}, 7);
        set({22, 40, 58, 76}, 8);
        set({83, 84, 85}, 9);
        // Ids 661 and 663 to 674 keep -1 here. The latter are the lyric ids, which SortChartEvents
        // takes from the vocal chart instead.
        for (u32 id = 652; id <= 660; ++id) control[id] = 12;
        control[675] = 12;
        control[662] = 13;
        for (u32 id = 676; id <= 680; ++id) control[id] = 14;
        for (u32 id = 768; id <= 786; ++id) control[id] = 15;
        for (u32 id = 128; id <= 132; ++id) control[id] = 16;
    }
};

const SQueueTables& Tables() {
    // Built on the first call. C++ runs the initialisation of a local static once even when
    // several threads arrive together.
    static const SQueueTables t;
    return t;
}

// The mask limits an id to 0-2047, just inside the kIds entries of the tables, so an id taken from
// an event can index them without a check.
inline u32 NoteId(const SXmkEvent& e) { return e.m_uDescriptor & 0x7FFu; }

inline STrackEvent Make(const SXmkEvent& e, u32 index) {
    // The index is the event's position in its own chart, which lets CVocalPhraseTracker::Build
    // return to the source event for its text.
    return STrackEvent{NoteId(e), e.m_fStart, e.m_fEnd, index, u8(e.m_uValueLow & 0xFF), e.m_uDescriptor & ~0x7FFu};
}

}  // namespace

// Ids passed in from elsewhere may exceed the mask, so these two functions check the bound before
// indexing.
i32 GuitarQueueOf(u32 id) { return id < kIds ? Tables().guitar[id] : -1; }
i32 ControlQueueOf(u32 id) { return id < kIds ? Tables().control[id] : -1; }

// Narrower than queue 0: ids such as 4 or 21 are queued as gems but don't count for the range.
bool IsRangeGem(u32 id) {
    return (id >= 1 && id <= 2) || (id >= 5 && id <= 16) || (id >= 23 && id <= 34) || (id >= 41 && id <= 52) ||
           (id >= 59 && id <= 70) || (id >= 512 && id <= 573);
}

SSortResult SortChartEvents(const STrackCharts& charts, bool touchPlay, CTrackEventQueues& queues) {
    const SQueueTables& t = Tables();
    SSortResult r;
    // Clearing first makes a second sort replace the earlier events instead of appending to them.
    queues.Clear();
    constexpr f32 kWindowEnd = FLT_MAX;
    // Control 128-132.
    if (const SXmkHeaderBlock* c = charts.control) {
        for (u32 i = 0; i < c->EventCount(); ++i) {
            const u32 id = NoteId(c->m_pEvents[i]);
            if (id >= 128 && id <= 132) queues.Push(CTrackEventQueues::kControlE, Make(c->m_pEvents[i], i));
        }
        // The scan for queues 12 to 15: ids 640-786 in time order, up to the
        // first event past the window.
        for (u32 i = 0; i < c->EventCount(); ++i) {
            const SXmkEvent& e = c->m_pEvents[i];
            if (e.m_fStart > kWindowEnd) break;
            const u32 id = NoteId(e);
            if (id < 640 || id > 786) continue;
            // Id 682 has no queue. Only its time is kept, and the last one in chart order wins.
            if (id == 682) r.lastControl682 = e.m_fStart;
            const i32 q = t.control[id];
            if (q >= 12 && q <= 15) queues.Push(u32(q), Make(e, i));
        }
    }
    if (const SXmkHeaderBlock* a = charts.audioControl)
        for (u32 i = 0; i < a->EventCount(); ++i)
            if (NoteId(a->m_pEvents[i]) == 1153) queues.Push(CTrackEventQueues::kAudioControl, Make(a->m_pEvents[i], i));
    if (const SXmkHeaderBlock* v = charts.vocals)
        for (u32 i = 0; i < v->EventCount(); ++i) {
            const u32 id = NoteId(v->m_pEvents[i]);
            if (id >= 663 && id <= 674) queues.Push(CTrackEventQueues::kLyrics, Make(v->m_pEvents[i], i));
        }
    // Touch play without a touch chart leaves g null, so no gems are queued; it doesn't fall back
    // to the normal chart.
    const SXmkHeaderBlock* g = touchPlay && charts.touchGuitar ? charts.touchGuitar : (touchPlay ? nullptr : charts.guitar);
    if (g) {
        queues.Reserve(g->EventCount());
        for (u32 i = 0; i < g->EventCount(); ++i) {
            const u32 id = NoteId(g->m_pEvents[i]);
            const i32 q = t.guitar[id];
            // Push doesn't check its queue number, so -1 has to be dropped before the cast to
            // unsigned.
            if (q < 0) continue;
            queues.Push(u32(q), Make(g->m_pEvents[i], i));
            // Set by an event of any guitar queue, not only gems. The 78s added below don't set
            // it, and their index refers to the normal chart even under touch play.
            r.guitarPushed = true;
        }
    }
    // Touch play also shows the normal chart's 78s.
    if (touchPlay && charts.guitar)
        for (u32 i = 0; i < charts.guitar->EventCount(); ++i)
            if (NoteId(charts.guitar->m_pEvents[i]) == 78) queues.Push(5, Make(charts.guitar->m_pEvents[i], i));
    if (const SXmkHeaderBlock* v = charts.vocals)
        for (u32 i = 0; i < v->EventCount(); ++i) {
            const u32 id = NoteId(v->m_pEvents[i]);
            if (id >= 256 && id <= 388) queues.Push(CTrackEventQueues::kVocalNotes, Make(v->m_pEvents[i], i));
        }
    return r;
}

// With no matching events the extreme starting values remain, so firstGem lies above lastGem and a
// caller can recognise an empty range.
SGemRangeInfo ComputeGemRange(const CTrackEventQueues& queues) {
    SGemRangeInfo g;
    for (const STrackEvent& e : queues.Queue(CTrackEventQueues::kGems)) {
        if (!IsRangeGem(e.id)) continue;
        if (e.time < g.firstGem) g.firstGem = e.time;
        // At equal times the later entry wins, so the last gem queued in a closing chord supplies
        // lastGemEnd.
        if (e.time >= g.lastGem) {
            g.lastGem = e.time;
            g.lastGemEnd = e.end;
        }
        // Parts: the four difficulty bands of the low ids and the high ids.
        const u32 part = e.id >= 512 ? 4 : e.id <= 16 ? 0 : e.id <= 34 ? 1 : e.id <= 52 ? 2 : 3;
        // Id 10 counts for part 0, 25 for part 1, 45 for part 2, 60 for part 3 and 520 for part 4.
        // CSectionTracker::Setup later divides these counts by the number of sections.
        g.perPart[part] += 1.0f;
    }
    for (const STrackEvent& e : queues.Queue(CTrackEventQueues::kVocalNotes)) {
        if (e.id < 256 || e.id > 388) continue;
        if (e.time < g.firstVocal) g.firstVocal = e.time;
        // Takes the largest end, not the end of the last event. Phrase events (385) take part too.
        if (e.end > g.lastVocalEnd) g.lastVocalEnd = e.end;
    }
    return g;
}

void CVocalPhraseTracker::Reset() {
    m_iLow = kDefaultLow;
    m_iHigh = kDefaultHigh;
    // The count starts at 2 and Build adds one per phrase, so five phrases give 7. It is therefore
    // not the size of m_aPhrases.
    m_uPhraseCount = 2;
    m_uNoteCount = 0;
    m_uCurrent = 0;
    m_aPhrases.clear();
}

// The vocals chart must be the one the queue was sorted from, because e.index is looked up in it.
void CVocalPhraseTracker::Build(const CTrackEventQueues& queues, const SXmkHeaderBlock* vocals) {
    Reset();
    i32 low = 1 << 30, high = -(1 << 30);
    for (const STrackEvent& e : queues.Queue(CTrackEventQueues::kVocalNotes)) {
        if (e.id == 385) {
            m_aPhrases.push_back({e.time, e.end});
            ++m_uPhraseCount;
            continue;
        }
        if (e.id > 384) continue;
        ++m_uNoteCount;
        if (vocals && e.index < vocals->EventCount()) {
            const char* text = vocals->GetText(vocals->m_pEvents[e.index]);
            // A note whose text starts with '@' counts twice.
            if (text && text[0] == '@') ++m_uNoteCount;
        }
        // These two ids count as notes but are kept out of the pitch range.
        if (e.id == 282 || e.id == 285) continue;
        const i32 pitch = i32(e.id) - 256;
        if (pitch < low) low = pitch;
        if (pitch > high) high = pitch;
    }
    // With no pitched note, or a single pitch throughout, the default range 47-69 stays, so the
    // high pitch is always above the low one.
    if (low < high) {
        m_iLow = low;
        m_iHigh = high;
    }
}

void CVocalPhraseTracker::Update(f32 t) {
    if (m_aPhrases.empty()) return;
    if (t > m_aPhrases.back().end) {
        m_uCurrent = m_uPhraseCount;
        return;
    }
    // In a gap between phrases nothing matches and the previous value stays. Where phrases
    // overlap, the earlier one wins.
    for (u32 i = 0; i < m_aPhrases.size(); ++i)
        if (m_aPhrases[i].start <= t && t <= m_aPhrases[i].end) {
            m_uCurrent = i;
            return;
        }
}

// Events that have ended are skipped for good, so going back in time needs a Reset first.
void CLyricCursor::Update(const CTrackEventQueues& queues, f32 t) {
    const std::vector<STrackEvent>& q = queues.Queue(CTrackEventQueues::kLyrics);
    while (m_uNext < q.size() && q[m_uNext].end < t) ++m_uNext;
    // Queue 11 holds ids 663 to 674, which give values 11 down to 0, so 255 can't be mistaken for
    // a lyric.
    if (m_uNext < q.size() && q[m_uNext].time <= t && t <= q[m_uNext].end) m_uValue = 674 - q[m_uNext].id;
    else m_uValue = 255;
}

// Only borrows the chart's tables, so the chart must outlive the cursor or be replaced by another
// SetStream. The period and the last control time are left as they were.
void CGemStreamCursor::SetStream(const SXmkHeaderBlock* s) {
    m_pEvents = s ? s->m_pEvents : nullptr;
    m_uEvents = s ? s->EventCount() : 0;
    m_pTempos = s ? s->m_pTempos : nullptr;
    m_uTempos = s ? s->TempoCount() : 0;
}

const SXmkHeaderBlock* ChooseGemStream(const SXmkHeaderBlock* const* slots, u32 slotCount,
                                       const SXmkHeaderBlock* touch, bool touchPlay) {
    if (touchPlay) return touch;
    for (u32 i = 0; i < slotCount && i < 6; ++i)
        if (slots[i] && slots[i]->EventCount() != 0) return slots[i];
    return nullptr;
}

void CSectionTracker::Reset() {
    m_aSections.clear();
    for (f32& v : m_afPerSection) v = 0.0f;
    m_iPrevious = m_iCurrent = m_iNext = -1;
}

void CSectionTracker::Setup(const CTrackEventQueues& queues, f32 lastGemEnd, const f32 (&perPart)[kParts]) {
    Reset();
    const std::vector<STrackEvent>& q = queues.Queue(CTrackEventQueues::kSections);
    std::vector<SSection> s;
    s.reserve(q.size());
    for (u32 i = 0; i < q.size(); ++i) {
        SSection e;
        e.index = i32(i);
        e.start = q[i].time;
        // Sections starting at 0, 30 and 60 s with the last gem ending at 95 s end at 30, 60 and
        // 95 s.
        e.end = i + 1 < q.size() ? q[i + 1].time : std::max(lastGemEnd, q[i].end);
        s.push_back(e);
    }
    // The test avoids dividing by zero for a song without sections. With three sections, a part of
    // 120 gems gets 40 per section.
    if (!q.empty())
        for (u32 p = 0; p < kParts; ++p) m_afPerSection[p] = perPart[p] / f32(q.size());
    m_aSections = std::move(s);
}

// The per-section values stay as they were; only Setup and Reset change them.
void CSectionTracker::SetSections(std::vector<SSection> sections) {
    m_aSections = std::move(sections);
    m_iPrevious = m_iCurrent = m_iNext = -1;
}

void CSectionTracker::Update(f32 t) {
    if (m_aSections.empty()) return;
    if (t < m_aSections.front().start) {
        m_iPrevious = m_iCurrent = -1;
        m_iNext = 0;
        return;
    }
    const i32 last = i32(m_aSections.size()) - 1;
    for (i32 i = 0; i <= last; ++i) {
        SSection& s = m_aSections[u32(i)];
        // A short flagged section still shows for a tenth of a second.
        const f32 end = (s.kind & 1) ? s.start + std::max(0.1f, s.end - s.start) : s.end;
        // Both ends are inclusive, so at the exact moment two sections share, the earlier one is
        // still current.
        if (s.start <= t && t <= end) {
            m_iPrevious = i - 1;
            m_iCurrent = i;
            m_iNext = i < last ? i + 1 : -1;
            // This runs on every update inside the section, not just on entry: -1 becomes 0, and
            // the next update makes that 0 a 1.
            if (s.visited == 0) s.visited = 1;
            else if (s.visited == -1) s.visited = 0;
            return;
        }
    }
    // Reached between sections or after the last one. Only leaving the last section changes
    // m_iNext; in a gap the previous and next indices keep their values.
    if (m_iCurrent == last) m_iNext = last;
    m_iCurrent = -1;
}

namespace {
std::atomic<ISongPlayListener*> g_pPlayListener{nullptr};
}

bool SongPlayListeners::Register(ISongPlayListener* l) {
    ISongPlayListener* none = nullptr;
    // The exchange succeeds only while the slot is empty, so testing and claiming it are one
    // atomic step.
    return l && g_pPlayListener.compare_exchange_strong(none, l);
}
void SongPlayListeners::Unregister(ISongPlayListener* l) {
    // Clears the slot only if this listener holds it, so a listener that was refused can't remove
    // the registered one.
    ISongPlayListener* cur = l;
    g_pPlayListener.compare_exchange_strong(cur, nullptr);
}
void SongPlayListeners::NotifyPlayStart() {
    // Loads the pointer once, so the one tested is the one called.
    if (ISongPlayListener* l = g_pPlayListener.load()) l->OnPlayStart();
}

// ---- markers ------------------------------------------------------------------

f32 CMarkerTracker::LargestGemAfterTolerance() {
    CGuitarConfig* c = GuitarConfig::Get();
    if (!c) return 0.0f;
    f32 most = 0.0f;
    for (u32 d = 0; d < CGuitarConfig::D; ++d) most = std::max(most, c->GetGemAfterTolerance(d));
    return most;
}

void CMarkerTracker::SnapshotPlayers(CEventDataSectionMarker& marker) {
    SectionMarkers::SnapshotPlayers(nullptr, marker);
}

u32 CMarkerTracker::Update(const CTrackEventQueues& queues, f32 gameTime, f32 tolerance) {
    u32 taken = 0;
    const u32 n = queues.Count(CTrackEventQueues::kSections);
    while (m_uNext < n) {
        const STrackEvent* e = queues.Get(CTrackEventQueues::kSections, m_uNext);
        // A marker at 20 s with a tolerance of 0.1 s is taken from 20.1 s on. Stopping at the
        // first one not yet due is enough because the queue is in time order. One call may take
        // several after a long frame.
        if (gameTime < e->time + tolerance) break;
        CEventDataSectionMarker marker;
        marker.m_iMarkerID = i32(e->id);
        marker.m_fMarkerTime = e->time;
        marker.m_uStreamValue = m_uNext;
        SnapshotPlayers(marker);
        EventManager::Instance().Post(CEventName(kSectionHit), SEventArg::Payload(&marker));
        ++m_uNext;
        ++taken;
    }
    return taken;
}

// Copies the events, so the list stays valid when the queues are cleared or sorted again.
void CMarkerList::Build(const CTrackEventQueues& queues) {
    Reset();
    for (const STrackEvent& e : queues.Queue(CTrackEventQueues::kControlC))
        if (e.id >= 676 && e.id <= 680) m_aMarkers.push_back(e);
}

// Searches from the start each time. Before the first marker the result is -1.
void CMarkerList::Update(f32 gameTime) {
    i32 current = -1;
    for (u32 i = 0; i < m_aMarkers.size() && m_aMarkers[i].time <= gameTime; ++i) current = i32(i);
    m_iCurrent = current;
}

i32 CMarkerList::Find(f32 start, f32 end, u32 low, u32 high) const {
    for (u32 i = 0; i < m_aMarkers.size(); ++i) {
        const STrackEvent& e = m_aMarkers[i];
        if (e.time >= start && e.time <= end && e.id >= low && e.id <= high) return i32(i);
    }
    return -1;
}
