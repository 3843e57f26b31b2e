/*
 * Answers two questions for a set list: may a track start loading into a ring slot, and may the
 * list move on to its next track. The channel policies compare schedule times with the session's
 * date-time data, while the concert policies look at the song clock, occupied slots and chart
 * resources. Event handlers set permission flags between calls, and a successful ShouldAdvance
 * uses the permission up, so each later advance needs a new one. The policies read the set list
 * and the track ring without changing them; the caller acts on the returned 1 or 0.
 */
#include "game/setlist/setlist_policies.h"
#include "game/payload/payload_cast.h"
#include "game/util/event_table.h"

#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/setlist/setlist_record.h"
#include "game/setlist/setlist_track_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Without date-time data the time is 0, so an entry with a later start is not yet due.
i64 Now(const CGameponentDateTimeData* dateTime) { return dateTime ? dateTime->m_iCurrent : 0; }

void PostPlain(const char* name) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}

// With no clock record the song time is 0, which keeps a song with a positive end limit from
// counting as ended.
f32 SongTime() {
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    return clock ? clock->GetTime() : 0.0f;
}

// The time at which a track counts as ended: concert tracks play to their
// end time, others stop short by their end-of-track tolerance.
f32 EndLimit(const ISetlistTrackRing& ring, u32 slot) {
    const f32 end = ring.GetEndTime(slot);
    // For example, an end time of 180.0 with a tolerance of 0.5 gives 179.5 outside concert mode
    // and 180.0 in it.
    return ring.GetTrackMode(slot) == ISetlistTrackRing::kConcertMode ? end : end - ring.GetEndTolerance(slot);
}

}  // namespace

namespace SetlistPolicy {

bool IsFailed(i32 s) { return s == 5 || s == 6 || s == 7; }

bool SongReachedEnd(const ISetlistTrackRing& ring, u32 slot) { return SongTime() >= EndLimit(ring, slot); }

const char* FailureDescription(i32 s) {
    switch (s) {
    case 5: return "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL";
    case 6: return "STR_DIALOGDESCRIPTION_MARKUP_LOAD_FAIL";
    case 7: return "PLT_STR_DIALOGDESCRIPTION_VIDEO_LOAD_FAIL";
    // The calls in ShouldAdvance test IsFailed first, so they reach only the three cases above;
    // the late-load branch there passes this general text itself.
    default: return "STR_DIALOGDESCRIPTION_TRACK_LOAD_FAIL";
    }
}

void PostLoadFailure(const char* description) {
    if (!EventsReady()) return;
    CEventDataOnlineError error;
    error.m_iSource = 2;
    error.m_iCode = 0;
    error.m_iValueC = 3;
    error.m_iValueD = 2;
    error.m_szOptionKey = "STR_DIALOGOPTION_CONNECTION_ERROR";
    error.m_szDescriptionKey = description;
    EventManager::Instance().Post(CEventName(SetlistEvents::kErrorOnline),
                                  SEventArg::Payload(&error, kEventArgPayload2));
}

// An empty slot (-1) takes any entry that has not ended. A slot in state 2 or 3 may be replaced,
// but any other state refuses, so a load under way or a failed one is left alone.
bool SlotFits(const ISetlistTrackRing& ring, u32 slot, const CSetlistRecord& setlist, i32 i, i64 now) {
    if (!setlist.HasRecord(i)) return false;
    const SSetlistEntry& entry = *setlist.GetEntry(i);
    if (now >= entry.m_tTrack.m_tEnd.GetMs()) return false;
    const i32 state = ring.GetLoadState(slot);
    if (state == -1) return true;
    if (state != 2 && state != 3) return false;
    // A different name means the slot holds another track and may be reused. The same name
    // normally means the entry is already there.
    if (std::strcmp(ring.GetTrackName(slot), entry.m_szName.c_str()) != 0) return true;
    if (ISetlistChannelSession::Get().GetSessionSetlistType() != 0) return false;
    const SScheduledTrack* held = ring.GetScheduledTrack(slot);
    // With session type 0 the same song can be scheduled twice. Equal start times mean this very
    // entry is held already; different ones mean a later showing, which has to be loaded again.
    return held && held->m_tStart.GetMs() != entry.m_tTrack.m_tStart.GetMs();
}

}  // namespace SetlistPolicy

// ---------------------------------------------------------------------------

u32 CChannelPreloadPolicy::CanPreload(const CSetlistRecord& setlist, i32 current, i32& candidate, u32& slot) {
    const ISetlistTrackRing* ring = ISetlistTrackRing::Get();
    if (!ring) return 0;
    const i64 now = Now(m_pDateTime);
    ISetlistChannelSession& session = ISetlistChannelSession::Get();
    // Before the first track only entry 0 in slot 0 is considered, and candidate and slot are left
    // as the caller set them. Kind 1 waits for its schedule; other kinds need the selector's
    // schedule and a channel change in progress.
    if (current == -1) {
        if (m_iKind == 1) return session.IsScheduleLoaded() && SetlistPolicy::SlotFits(*ring, 0, setlist, 0, now);
        if (!session.IsSelectorScheduleLoaded() || !session.IsChangingChannel()) return 0;
        return SetlistPolicy::SlotFits(*ring, 0, setlist, 0, now) ? 1 : 0;
    }
    const i32 ringSize = i32(setlist.m_uRingSize);
    // Bounds how far the search may step. With ring size 10, count 3 and current 4 the limit is 7,
    // so a step that would reach index 7 ends the search.
    const i32 limit = std::min(ringSize, i32(setlist.m_uCount) + current);
    i32 c = candidate;
    i32 p = current;
    // The guard ends the walk even if NextIndex leads round in a circle.
    for (u32 guard = 0; guard <= CSetlistRecord::kMaxEntries; ++guard) {
        if (!setlist.HasNext(p)) return 0;
        if (c < 0) return 0;
        const i32 state = ring->GetLoadState(u32(c) % ISetlistTrackRing::kSlots);
        // A slot that is loading or has failed stops the whole search instead of being skipped, so
        // later entries do not overtake it.
        if (state != -1 && state != 2 && state != 3) return 0;
        if (SetlistPolicy::SlotFits(*ring, u32(c) % ISetlistTrackRing::kSlots, setlist, c, now)) {
            const SSetlistEntry& entry = *setlist.GetEntry(c);
            const i64 start = entry.m_tTrack.m_tStart.GetMs();
            // A start of 100000 ms opens loading at 75000 ms. Starts within the first 25000 ms are
            // clamped to 0 instead of going negative.
            const i64 threshold = start > SetlistPolicy::kPreloadLeadMs ? start - SetlistPolicy::kPreloadLeadMs : 0;
            if (now < threshold) return 0;
            // Both outputs are written only on success, so a refusal leaves the caller's candidate
            // and slot as they were.
            slot = u32(c) % ISetlistTrackRing::kSlots;
            candidate = c;
            return 1;
        }
        // The entry did not fit, because it has no record, has ended or is already held, so the
        // next one is tried.
        if (!setlist.HasNext(c)) return 0;
        const i32 next = setlist.NextIndex(c);
        if (next >= limit) return 0;
        p = c;
        c = next;
    }
    return 0;
}

// ---------------------------------------------------------------------------

CChannelAdvancePolicy::CChannelAdvancePolicy(i32 kind, const CGameponentDateTimeData* dateTime)
    : m_iKind(kind), m_pDateTime(dateTime) {
    Subscribe(true);
}

CChannelAdvancePolicy::~CChannelAdvancePolicy() { Subscribe(false); }

void CChannelAdvancePolicy::Subscribe(bool on) {
    using Self = CChannelAdvancePolicy;
    static const SEventHandler<Self> table[] = {
        {SetlistEvents::kCanIncreaseTrack, &Self::OnCanIncrease},
        {SetlistEvents::kChannelChangeRequested, &Self::OnChannelChange},
        {SetlistEvents::kChannelLoaded, &Self::OnChannelLoaded},
    };
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

void CChannelAdvancePolicy::OnCanIncrease(u32, u32, u32, uptr) { m_bCanIncrease = 1; }
// Permission and a waiting lead-out belong to the channel being left, so both are dropped.
void CChannelAdvancePolicy::OnChannelChange(u32, u32, u32, uptr) {
    m_bCanIncrease = 0;
    m_bLeadOutPending = 0;
}
void CChannelAdvancePolicy::OnChannelLoaded(u32, u32, u32, uptr) { m_bChannelLoaded = 1; }

u32 CChannelAdvancePolicy::ShouldAdvance(f32, const CSetlistRecord& setlist, i32 current) {
    const ISetlistTrackRing* ring = ISetlistTrackRing::Get();
    if (!ring || !setlist.HasNext(current)) return 0;
    const i64 now = Now(m_pDateTime);
    const i32 next = setlist.NextIndex(current);
    const u32 slot = u32(next) % ISetlistTrackRing::kSlots;
    const i32 state = ring->GetLoadState(slot);
    const bool failed = SetlistPolicy::IsFailed(state);
    if (current != -1) {
        const SSetlistEntry* entry = setlist.GetEntry(current);
        // The end is in milliseconds, so one frame is about 16.68. An end of 200000 gives roughly
        // 199983.3, and the lead-out event goes out once from 199984 on, unless permission to
        // advance came first.
        const f64 leadOutAt = f64(entry ? entry->m_tTrack.m_tEnd.GetMs() : 0) - SetlistPolicy::kFrameSeconds * 1000.0;
        if (m_bLeadOutPending && !m_bCanIncrease && entry && f64(now) >= leadOutAt) {
            PostPlain(SetlistEvents::kOnLeadOutFrame);
            m_bLeadOutPending = 0;
        }
    } else {
        // Before the first track there is no earlier song to give permission, so the
        // channel-loaded flag stands in for it and overwrites whatever was set.
        m_bCanIncrease = m_bChannelLoaded;
        if (!failed || m_bErrorShown) {
            // The paused flag pairs the two events: a resume is posted only after a pause from
            // here, and neither repeats on every update.
            if ((state == 2 || state == 3) && m_bDateTimePaused) {
                PostPlain(SetlistEvents::kDateTimeResume);
                m_bDateTimePaused = 0;
            } else if ((state == 0 || state == 1) && !m_bDateTimePaused) {
                // The session clock waits while the first track loads.
                PostPlain(SetlistEvents::kDateTimePause);
                m_bDateTimePaused = 1;
            }
        }
        if (failed && !m_bErrorShown) {
            SetlistPolicy::PostLoadFailure(SetlistPolicy::FailureDescription(state));
            m_bErrorShown = 1;
        }
    }
    const SSetlistEntry* nextEntry = setlist.GetEntry(next);
    if (!m_bCanIncrease || !nextEntry || now < nextEntry->m_tTrack.m_tStart.GetMs()) return 0;
    // Only state 3 advances. It is tested before the error flag, so a track that becomes ready
    // after an error was shown can still start.
    if (state == 3) {
        m_bCanIncrease = 0;
        m_bLeadOutPending = 1;
        return 1;
    }
    if (m_bErrorShown) return 0;
    if (failed) {
        SetlistPolicy::PostLoadFailure(SetlistPolicy::FailureDescription(state));
        m_bErrorShown = 1;
        return 0;
    }
    // A track neither ready nor in state 2 once its own end has passed has missed its whole time,
    // which is reported once as a general load failure.
    if (state != 2 && now > nextEntry->m_tTrack.m_tEnd.GetMs() && current != -1) {
        SetlistPolicy::PostLoadFailure("STR_DIALOGDESCRIPTION_TRACK_LOAD_FAIL");
        m_bErrorShown = 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------

CConcertPreloadPolicy::CConcertPreloadPolicy() {
    // If events are not initialised, the policy stays unsubscribed, the chart count stays 0 and
    // only occupied slots limit loading.
    if (!EventsReady()) return;
    EventManager& events = EventManager::Instance();
    events.Subscribe(SetlistEvents::kXmkAllocated, EventDelegate(this, &CConcertPreloadPolicy::OnChartResources));
    events.Subscribe(SetlistEvents::kXmkDeallocated, EventDelegate(this, &CConcertPreloadPolicy::OnChartResources));
    m_bSubscribed = true;
}

CConcertPreloadPolicy::~CConcertPreloadPolicy() {
    if (!m_bSubscribed || !EventsReady()) return;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(SetlistEvents::kXmkAllocated, EventDelegate(this, &CConcertPreloadPolicy::OnChartResources));
    events.Unsubscribe(SetlistEvents::kXmkDeallocated, EventDelegate(this, &CConcertPreloadPolicy::OnChartResources));
}

void CConcertPreloadPolicy::OnChartResources(u32, u32 kind, u32, uptr value) {
    if (kind == kEventArgInteger) m_uChartResources = u32(value);
}

u32 CConcertPreloadPolicy::CanPreload(const CSetlistRecord& setlist, i32, i32& candidate, u32& slot) {
    const ISetlistTrackRing* ring = ISetlistTrackRing::Get();
    if (!ring) return 0;
    // Here the slot is an input chosen by the caller, unlike in the channel policy, and neither it
    // nor the candidate is changed.
    const u32 s = slot % ISetlistTrackRing::kSlots;
    const i32 state = ring->GetLoadState(s);
    if (state != -1) {
        // A slot is reused only for another track that is loaded or waiting.
        const SSetlistEntry* entry = setlist.GetEntry(candidate);
        if (state != 2 && state != 3) return 0;
        if (entry && std::strcmp(ring->GetTrackName(s), entry->m_szName.c_str()) == 0) return 0;
    }
    u32 occupied = 0;
    for (u32 i = 0; i < ISetlistTrackRing::kSlots; ++i)
        if (ring->GetLoadState(i) != -1) ++occupied;
    // Rounds up, so a partly held song counts as a whole one: 6 resources make 1 song, 7 make 2.
    // The larger of the two counts decides, so chart data still in memory blocks loading even
    // after its slot is free.
    const u32 songs = u32(std::ceil(f64(m_uChartResources) / 6.0));
    return std::max(occupied, songs) < 2 ? 1 : 0;
}

// ---------------------------------------------------------------------------

CConcertAdvancePolicy::CConcertAdvancePolicy() {
    if (!EventsReady()) return;
    EventManager& events = EventManager::Instance();
    events.Subscribe(SetlistEvents::kCanIncreaseTrack, EventDelegate(this, &CConcertAdvancePolicy::OnCanIncrease));
    events.Subscribe(SetlistEvents::kBlockTrackChanges, EventDelegate(this, &CConcertAdvancePolicy::OnBlock));
    m_bSubscribed = true;
}

CConcertAdvancePolicy::~CConcertAdvancePolicy() {
    if (!m_bSubscribed || !EventsReady()) return;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(SetlistEvents::kCanIncreaseTrack, EventDelegate(this, &CConcertAdvancePolicy::OnCanIncrease));
    events.Unsubscribe(SetlistEvents::kBlockTrackChanges, EventDelegate(this, &CConcertAdvancePolicy::OnBlock));
}

void CConcertAdvancePolicy::OnCanIncrease(u32, u32, u32, uptr) { m_bCanIncrease = 1; }

void CConcertAdvancePolicy::OnBlock(u32, u32 kind, u32, uptr value) {
    const CEventDataBlockTrackChanges* p = PayloadAs<CEventDataBlockTrackChanges>(kind, value);
    // A payload that does not cast lifts the block, just as one with the flag clear does.
    m_bBlocked = p && p->m_bBlock ? 1 : 0;
}

u32 CConcertAdvancePolicy::ShouldAdvance(f32, const CSetlistRecord& setlist, i32 current) {
    const ISetlistTrackRing* ring = ISetlistTrackRing::Get();
    if (!ring || !setlist.HasNext(current) || m_bBlocked) return 0;
    // The next song's lead-in would take the paused state's place, and the
    // resume would bring back the lead-out of the song that went.
    if (IsSongSessionPaused()) return 0;
    const i32 currentSlot = ring->GetCurrentSlot();
    if (currentSlot < 0) return 0;
    u32 answer = 0;
    if (current == -1) {
        // The first track needs no song end and no permission, only a current slot in state 3.
        answer = ring->GetLoadState(u32(currentSlot)) == 3 ? 1 : 0;
    } else {
        if (!SetlistPolicy::SongReachedEnd(*ring, u32(currentSlot)) || !m_bCanIncrease) return 0;
        const u32 nextSlot = u32(setlist.NextIndex(current)) % ISetlistTrackRing::kSlots;
        answer = ring->GetLoadState(nextSlot) == 3 ? 1 : 0;
    }
    // Permission is kept while the next slot is not ready, so later calls can try again, and is
    // cleared only when the list moves on.
    if (answer) m_bCanIncrease = 0;
    return answer;
}
