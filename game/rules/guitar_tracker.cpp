/*
 * Counts, for each guitar role, strums, hit and missed notes, button presses and the time buttons
 * are held, all inside the output record the gameponent publishes. Update reads the current
 * judgement, input and vanta power data and adds to running totals. No frame clears them; the
 * three reset events do that, each for one player and one group of counters. Initialise has to run
 * first, as it connects the data streams and the events.
 */
#include "game/rules/guitar_tracker.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/rules/autoplay.h"
#include "game/session/player_data.h"
#include "game/session/players.h"

#include <algorithm>
#include <cstring>

// The play-and-flow unit registers both classes (game/types/play_flow_unit.cpp).

namespace {
// Without this query nothing counts as blocked.
GuitarTrackerHooks::BlockedQuery s_blocked = nullptr;
GuitarTrackerHooks::LayoutQuery s_layout = nullptr;
}  // namespace

namespace GuitarTrackerHooks {
void SetBlockedQuery(BlockedQuery query) { s_blocked = query; }
void SetLayoutQuery(LayoutQuery query) { s_layout = query; }
}  // namespace GuitarTrackerHooks

// Records below both the old and the new count keep their values. Going from 1 to 2 fills only
// record 1; going back to 1 empties its lists before the count drops.
void ResizeGuitarTrackerPlayerData(CGuitarTrackerPlayerDataArray& records, u32 n) {
    n = std::min(n, CGameponentGuitarTrackerData::kRecords);
    const u32 old = records.Count();
    for (u32 i = n; i < old; ++i) {
        records[i].m_afButtonPressTime.Clear();
        records[i].m_auButtonPressCounts.Clear();
    }
    records.SetCount(n);
    for (u32 i = old; i < n; ++i) {
        SGuitarTrackerPlayerData& r = records[i];
        r.m_uNotesHit = r.m_uNotesMissed = r.m_uStrumCount = 0;
        r.m_bGuitarTilted = 0;
        r.m_afButtonPressTime.Clear();
        r.m_auButtonPressCounts.Clear();
        // Both lists must hold kButtons entries, because the copying, counting and reset code
        // writes to them by index and adds none.
        for (u32 k = 0; k < SGuitarTrackerPlayerData::kButtons; ++k) {
            r.m_afButtonPressTime.PushBack(0.0f);
            r.m_auButtonPressCounts.PushBack(0u);
        }
    }
}

CGameponentGuitarTrackerData::CGameponentGuitarTrackerData() {
    m_uConstructed = 1;
    ResizeGuitarTrackerPlayerData(m_PlayerData, kRecords);
}

CGameponentGuitarTrackerData::~CGameponentGuitarTrackerData() {
    for (u32 i = 0; i < m_PlayerData.Count(); ++i) {
        m_PlayerData[i].m_afButtonPressTime.Clear();
        m_PlayerData[i].m_auButtonPressCounts.Clear();
    }
    m_PlayerData.Clear();
}

void CGameponentGuitarTrackerData::ReceiveData(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentGuitarTrackerData>(kind, payload);
    if (!o || o == this) return;
    // Both records by index, whatever either side counts: the lists' own
    // counts stay as they are.
    for (u32 r = 0; r < kRecords; ++r) {
        const SGuitarTrackerPlayerData& from = o->m_PlayerData[r];
        SGuitarTrackerPlayerData& to = m_PlayerData[r];
        to.m_uNotesHit = from.m_uNotesHit;
        to.m_uNotesMissed = from.m_uNotesMissed;
        to.m_uStrumCount = from.m_uStrumCount;
        to.m_bGuitarTilted = from.m_bGuitarTilted;
        for (u32 k = 0; k < SGuitarTrackerPlayerData::kButtons; ++k) {
            std::memcpy(&to.m_afButtonPressTime[k], &from.m_afButtonPressTime[k], sizeof(f32));
            to.m_auButtonPressCounts[k] = from.m_auButtonPressCounts[k];
        }
    }
}

CGameponentGuitarTracker::~CGameponentGuitarTracker() { Subscribe(false); }

// The flag turns a repeated call into a no-op, so Shutdown and the destructor can both
// unsubscribe. While the event manager is not initialised, nothing happens and the flag keeps its
// value. Both directions build the same delegates, so a removal names the same object and method
// as the subscription.
void CGameponentGuitarTracker::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || on == m_bSubscribed) return;
    const EventDelegate strums(this, &CGameponentGuitarTracker::OnResetStrumCounter);
    const EventDelegate notes(this, &CGameponentGuitarTracker::OnResetNotesHitAndMissed);
    const EventDelegate buttons(this, &CGameponentGuitarTracker::OnResetButtonsPressed);
    if (on) {
        events.Subscribe(kResetStrums, strums);
        events.Subscribe(kResetNotes, notes);
        events.Subscribe(kResetButtons, buttons);
    } else {
        events.Unsubscribe(kResetButtons, buttons);
        events.Unsubscribe(kResetNotes, notes);
        events.Unsubscribe(kResetStrums, strums);
    }
    m_bSubscribed = on;
}

u32 CGameponentGuitarTracker::Initialise(IAllocPool* heap) {
    const u32 r = CGameModeGameponentBase::Initialise(heap);
    m_output.SetPublishName(CGameponentGuitarTrackerData::kPublishName);
    m_pOutput->Add(&m_output);
    m_pInput->Add(&m_guitar);
    m_pInput->Add(&m_input);
    m_pInput->Add(&m_vantaPower);
    Subscribe(true);
    return r;
}

u32 CGameponentGuitarTracker::Shutdown() {
    const u32 r = CGameModeGameponentBase::Shutdown();
    Subscribe(false);
    return r;
}

u32 CGameponentGuitarTracker::Update(f32 dt) {
    const u32 result = CGameModeGameponentBase::Update(dt);
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return result;
    // Asked once per frame, so all players get the same answer. Blocking stops strums and buttons,
    // but hits and misses are still counted.
    const bool blocked = s_blocked && s_blocked();
    for (i32 slot = players->First(); slot >= 0 && slot < CGamePlayers::kEnd; slot = players->Next(slot)) {
        const CPlayer* player = players->GetPlayerChecked(slot);
        if (!player) continue;
        const i32 index = player->GetPlayerIndex();
        // Two indices are in play: the player index selects the input entry, the role index
        // selects the judgement data and the output record. A player without the guitar role is
        // skipped.
        const i32 r = player->GetRoleIndex(kRoleGuitar);
        if (r < 0 || r >= i32(CGameponentGuitarTrackerData::kRecords)) continue;
        SGuitarTrackerPlayerData& rec = m_output.m_PlayerData[r];
        const bool hasInput = index >= 0 && index < i32(CGuitarPlayerInputGameponentData::kSlots);
        // Either of the low two bits is a strum, and a frame adds at most one: a value of 3 counts
        // once.
        if (!blocked && hasInput && (m_input.entries[index].strum & 3u)) ++rec.m_uStrumCount;
        const CGuitaristData& g = m_guitar.guitarists[r];
        // A valid hit that carries a chord, a valid miss that counts as one.
        for (u32 i = 0; i < std::min(g.hitCount, CGuitaristData::kListSize); ++i)
            rec.m_uNotesHit += g.hits[i].m_uValid && g.hits[i].m_pChord != nullptr ? 1 : 0;
        for (u32 i = 0; i < std::min(g.missCount, CGuitaristData::kListSize); ++i)
            rec.m_uNotesMissed += g.misses[i].m_uValid && g.misses[i].m_uCountsAsMiss ? 1 : 0;
        TrackButtons(dt, index, r, blocked);
    }
    return result;
}

// A blocked frame changes nothing here, the tilt flag included, while a missing input slot skips
// only the buttons. The flag is raised here but not lowered when the vanta power ends; it stays
// until the button reset.
void CGameponentGuitarTracker::TrackButtons(f32 dt, i32 playerIndex, i32 r, bool blocked) {
    if (r < 0 || r >= i32(CGameponentGuitarTrackerData::kRecords)) return;
    const bool hasInput = playerIndex >= 0 && playerIndex < i32(CGuitarPlayerInputGameponentData::kSlots);
    if (blocked) return;
    SGuitarTrackerPlayerData& rec = m_output.m_PlayerData[r];
    if (hasInput) {
        const SGuitarPlayerInput& frame = m_input.entries[playerIndex];
        for (u32 i = 0; i < SGuitarTrackerPlayerData::kButtons; ++i) {
            // A pressedMask of 5 adds one press to buttons 0 and 2. Holding adds the frame time
            // instead, so 60 held frames of 0.02 add 1.2.
            if ((frame.pressedMask >> i) & 1u) ++rec.m_auButtonPressCounts[i];
            if ((frame.heldMask >> i) & 1u) rec.m_afButtonPressTime[i] += dt;
        }
        // A map whose layout routes a further control to button 6 adds a press
        // of it, but only in a frame where the player really pressed something.
        const bool pressedAny = frame.pressedMask != 0 || (frame.strum & 3u) != 0;
        // This comes on top of the loop, so a frame that also presses button 6 itself adds two.
        if (pressedAny && s_layout && (s_layout(playerIndex) & 1u)) ++rec.m_auButtonPressCounts[6];
    }
    // The role's vanta power is in use while its slot is active.
    if (u32(r) < m_vantaPower.kEntries && m_vantaPower.records[r].slot.m_iState == CVantaPowerSlotInfo::STATE_ACTIVE)
        rec.m_bGuitarTilted = 1;
}

// Finds the record of the player named in the event. Null means another payload kind, a player
// that does not resolve or one without the guitar role, and the handlers then do nothing. The
// pointer leads into the output data itself, so a reset acts on the published totals directly.
SGuitarTrackerPlayerData* CGameponentGuitarTracker::RecordOf(u32 kind, uptr payload) {
    const auto* p = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    if (!p) return nullptr;
    const CPlayer* player = ResolveHandle(*p);
    const i32 r = player ? player->GetRoleIndex(kRoleGuitar) : -1;
    // No guitar role: no record to clear.
    if (r < 0 || r >= i32(CGameponentGuitarTrackerData::kRecords)) return nullptr;
    return &m_output.m_PlayerData[r];
}

void CGameponentGuitarTracker::OnResetStrumCounter(u32, u32 kind, u32, uptr payload) {
    if (SGuitarTrackerPlayerData* r = RecordOf(kind, payload)) r->m_uStrumCount = 0;
}

void CGameponentGuitarTracker::OnResetNotesHitAndMissed(u32, u32 kind, u32, uptr payload) {
    if (SGuitarTrackerPlayerData* r = RecordOf(kind, payload)) r->m_uNotesHit = r->m_uNotesMissed = 0;
}

// Also lowers the tilt flag, which has no reset event of its own.
void CGameponentGuitarTracker::OnResetButtonsPressed(u32, u32 kind, u32, uptr payload) {
    if (SGuitarTrackerPlayerData* r = RecordOf(kind, payload)) {
        // The lists keep their eleven entries.
        for (u32 k = 0; k < SGuitarTrackerPlayerData::kButtons; ++k) {
            r->m_auButtonPressCounts[k] = 0;
            r->m_afButtonPressTime[k] = 0.0f;
        }
        r->m_bGuitarTilted = 0;
    }
}
