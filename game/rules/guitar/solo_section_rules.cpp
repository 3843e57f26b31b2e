/*
 * Follows each active guitar player through the solo sections of the chart, keeping the result in
 * the player's SSoloSectionState and posting an event at each change. Update reads the section
 * records from the pool source, then per player runs the warning, entry, exit and hit share steps
 * in that order. A section can therefore be entered and scored in one frame, while the frame that
 * leaves it no longer updates the share.
 */
#include "game/rules/guitar/solo_section_rules.h"

#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/payload/player_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/markup_pool.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/session/solo_sections.h"

#include <atomic>

namespace SoloSectionRules {
namespace {

// Atomic because it can be set while another thread runs Update, which loads it once and works
// with that copy.
std::atomic<PoolSource> g_source{nullptr};

i32 GuitarIndexOf(const CGamePlayers& players, i32 playerIndex) {
    const auto& list = players.GetRoleList(kRoleGuitar);
    for (u32 i = 0; i < players.GetRoleCount(kRoleGuitar); ++i)
        if (i32(list[i]) == playerIndex) return i32(i);
    return -1;
}

void Post(const char* name, IObject& payload) {
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
}

// The end is exclusive, so two sections that meet at 20.0 do not both cover that moment.
bool Covers(const GemRecord& e, f32 t) { return e.m_fTime <= t && t < e.m_fEnd; }
// Three bits from bit 11 up: flags of 0x1800 give difficulty 3.
u32 DifficultyOf(const GemRecord& e) { return (e.m_uFlags >> 11) & 7; }

void CheckWarning(SSoloSectionState& e, const BoundedArray<GemRecord>& list, f32 t, f32 step, const CPlayer& p,
                  i32 guitarIndex) {
    const u32 d = u32(p.GetDifficulty());
    for (u32 i = 0; i < list.Count(); ++i) {
        const GemRecord* s = list.Get(i);
        // The last five seconds do not count: a section from 30 to 50 matches from 30 up to, but
        // not including, 45, and one of five seconds or less never matches. A difficulty of -1
        // becomes a large unsigned number that no three-bit value equals.
        if (!s || !(s->m_fTime <= t && t < s->m_fEnd - kWarningLead) || DifficultyOf(*s) != d) continue;
        if (!e.m_uWarningPosted) {
            CEventDataGuitarPlayer ev;
            ev.m_iPlayerIndex = p.GetPlayerIndex();
            ev.m_iGuitarIndex = guitarIndex;
            Post("EVENT_TRACK_SOLOSECTION_WARNING_TRIGGERED", ev);
        }
        e.m_uWarningPosted = 1;
        // Counts down by the frame's step and stops at 0; returning after the first match keeps
        // overlapping sections from counting it down twice.
        e.m_fEntryDelay = e.m_fEntryDelay - step < 0.0f ? 0.0f : e.m_fEntryDelay - step;
        return;
    }
}

// A chord counts only when all its gems are hit, and the share is taken over the whole section: 3
// of 4 chords give 0.75. The event goes out each frame, even when the share is unchanged.
void UpdatePercentage(SSoloSectionState& e, const CPlayer& p, i32 g) {
    if (g < 0) return;
    CGemStream* stream = CGuitarGameponent::GetGemStream(u32(g));
    const CGemStateTable* states = CGuitarGameponent::GetGemStateTable(u32(g));
    const CNoteWindow* w = stream ? stream->GetNoteWindow(u32(g)) : nullptr;
    if (!w || !states) return;
    const SChordRecord* chords[kMaxChords];
    const u32 n = w->CollectChordsInRange(e.m_fStart, e.m_fEnd, chords, kMaxChords, u32(p.GetDifficulty()),
                                          stream->m_uTrackSlot);
    // Without chords the share keeps its last value and the division by zero is avoided.
    if (n == 0) return;
    u32 hits = 0;
    for (u32 c = 0; c < n; ++c) {
        bool all = true;
        for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
            const i32 gi = GemIndexTable::Lookup(*chords[c], i);
            // A negative index ends the chord's gem list.
            if (gi < 0) break;
            const GemRecord* gem = w->m_gems.Get(gi);
            if (!gem || !states->GetHit(i32(gem->m_uId))) all = false;
        }
        hits += all ? 1 : 0;
    }
    e.m_fHitShare = f32(hits) / f32(n);
    CEventDataGuitarPlayerSoloPercentage ev;
    ev.m_iPlayerIndex = p.GetPlayerIndex();
    ev.m_iGuitarIndex = g;
    ev.m_fPercentage = e.m_fHitShare;
    Post("EVENT_SOLO_PERCENTAGE_CHANGED", ev);
}

}  // namespace

void SetPoolSource(PoolSource source) { g_source.store(source); }

void Install() { CSoloSections::InstallHooks(&Update, nullptr); }

void Update(CSoloSections& record, f32 step) {
    const f32 t = GetGameTimeWithOffset(CGameTimeRecord::Get(), 1);
    PoolSource source = g_source.load();
    const CMarkupPool* pool = source ? source() : nullptr;
    CGamePlayers* players = CGamePlayers::Get();
    if (!pool || !players) return;
    const CMarkupPool::SSlot* slot = pool->GetSlot(kSoloMarkupKind);
    const BoundedArray<GemRecord> list = slot && slot->m_ppStorage && slot->m_iKind != -1
                                             ? pool->GetArray<GemRecord>(kSoloMarkupKind)
                                             : BoundedArray<GemRecord>();
    BoundedArray<GemRecord> counted = list;
    if (slot) counted.m_uCount = slot->m_uCount;
    for (u32 s = 0; s < CGamePlayers::kSlots; ++s) {
        CPlayer* p = players->GetPlayerAtIndex(i32(s));
        if (!p || !p->IsActivated() || !p->HasRole(kRoleGuitar)) continue;
        const i32 index = p->GetPlayerIndex();
        SSoloSectionState* e = record.GetState(index);
        if (!e) continue;
        const i32 g = GuitarIndexOf(*players, index);
        CheckWarning(*e, counted, t, step, *p, g);
        if (!e->m_uInSection) {
            u32 covering[kMaxCovering];
            u32 n = 0;
            // Gathers sections of every difficulty, at most kMaxCovering; the loop below takes the
            // first one of the player's own.
            for (u32 i = 0; i < counted.Count() && n < kMaxCovering; ++i)
                if (const GemRecord* m = counted.Get(i); m && Covers(*m, t)) covering[n++] = i;
            for (u32 i = 0; i < n; ++i) {
                const GemRecord& m = *counted.Get(covering[i]);
                if (DifficultyOf(m) != u32(p->GetDifficulty())) continue;
                e->m_fStart = m.m_fTime;
                e->m_fEnd = m.m_fEnd;
                e->m_uInSection = 1;
                CEventDataGuitarPlayerSoloSection ev;
                ev.m_iPlayerIndex = index;
                ev.m_iGuitarIndex = g;
                ev.m_bEnabled = true;
                Post("EVENT_SOLO_ENABLED", ev);
                break;
            }
        }
        // Being before the start also counts as leaving, which covers song time jumping back. At
        // exactly m_fEnd the player is still inside, unlike in Covers.
        if (e->m_uInSection && (t < e->m_fStart || t > e->m_fEnd)) {
            e->m_uInSection = 0;
            CEventDataGuitarPlayerSoloSection off;
            off.m_iPlayerIndex = index;
            off.m_iGuitarIndex = g;
            off.m_bEnabled = false;
            Post("EVENT_SOLO_DISABLED", off);
            CEventDataPlayer warning;
            warning.m_iPlayerIndex = index;
            Post("EVENT_TRACK_SOLOSECTION_WARNING_DISABLED", warning);
            e->m_uWarningPosted = 0;
            // The delay is refilled on leaving, so the next section's countdown starts from the
            // configured value.
            const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
            e->m_fEntryDelay = cfg ? cfg->SoloSectionEntryDelay : 0.0f;
        }
        if (e->m_uInSection) UpdatePercentage(*e, *p, g);
    }
}

}  // namespace SoloSectionRules
