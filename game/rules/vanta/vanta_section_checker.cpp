/*
 * Follows the chart's sections as the song plays, decides whether each was completed or failed,
 * and for the local checker counts the judged ones until the requirement for a charge is met. Both
 * Update methods pick the current section by time, have JudgeWindow read the gem and chord states,
 * and let ApplyVerdict write the result into the shared CGuitaristData. There m_uSectionState is 0
 * while the current section is undecided and 1 once it is judged; a change of section puts it back
 * to 0. The local checker also listens to events that restart its count, recompute the charge or
 * suspend checking.
 */
#include "game/rules/vanta/vanta_section_checker.h"

#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_data.h"

#include <atomic>

namespace {

// Null until SetUserLevelQuery installs a callback, so readers must test the loaded pointer before
// calling it.
std::atomic<VantaSectionHooks::UserLevelQuery> g_userLevel{nullptr};

constexpr u32 kLevels = 6;
constexpr u32 kDefaultRequirement = 1;

// Guitar tolerances of the difficulty, in touch play too: the sections are
// judged against the chart's own timing, not the touch screen's.
f32 Before(u32 d) {
    // Without a config, or with a difficulty outside its table, the tolerance is 0, which narrows
    // the judged span to the section itself.
    const CGuitarConfig* c = GuitarJudgementConfig::Get();
    return c && d < CGuitarConfig::D ? c->GemBeforeTolerance[d] : 0.0f;
}
f32 After(u32 d) {
    const CGuitarConfig* c = GuitarJudgementConfig::Get();
    return c && d < CGuitarConfig::D ? c->GemAfterTolerance[d] : 0.0f;
}

const SGemArray* SectionsOf(const CGuitaristData* c) {
    // A missing stream and an empty section list both come back as null, so callers need only one
    // test.
    const SGemArray* s = c && c->m_pGemStream ? &c->m_pGemStream->GetSections() : nullptr;
    return s && s->m_uCount ? s : nullptr;
}

bool OfDifficulty(const GemRecord& s, u32 d) { return GemTypes::DifficultyOf(s) == d; }

// From index from on, the first section of the difficulty that overlaps
// [lo, hi]; -1 when none does.
i32 FindOverlapping(const SGemArray& sections, i32 from, u32 d, f32 lo, f32 hi) {
    // A negative start means the beginning, so the -1 of a failed search can be passed straight
    // back in to start over. Both ends are inclusive: a section from 10 to 14 still overlaps when
    // lo is exactly 14.
    for (u32 i = u32(from < 0 ? 0 : from); i < sections.m_uCount; ++i) {
        const GemRecord* s = sections.Get(i32(i));
        if (s && OfDifficulty(*s, d) && s->m_fTime <= hi && s->m_fEnd >= lo) return i32(i);
    }
    return -1;
}

// From index from on, the section of the difficulty whose [start, end) holds t.
i32 FindContaining(const SGemArray& sections, i32 from, u32 d, f32 t) {
    for (u32 i = u32(from < 0 ? 0 : from); i < sections.m_uCount; ++i) {
        const GemRecord* s = sections.Get(i32(i));
        // The end is exclusive here, so where one section ends at 20 and the next starts at 20,
        // time 20 belongs to the later one.
        if (s && OfDifficulty(*s, d) && s->m_fTime <= t && t < s->m_fEnd) return i32(i);
    }
    return -1;
}

void Post(const char* name, IObject& payload) {
    EventManager& events = EventManager::Instance();
    // Events are dropped silently while the event manager is not initialised.
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(&payload, kEventArgPayload2));
}

// The context's verdict on its open section, shared by both traits. The
// local checker keeps a completed section only for a real player, whose
// completion it reports; the opponent's checker keeps it silently.
void ApplyVerdict(CGuitaristData& c, VantaSections::EResult r, u32 id, bool post, bool keepCompleted) {
    // kOpen and kEmpty match neither branch and leave the context untouched, so the section stays
    // undecided and can be judged again on a later update.
    if (r == VantaSections::kFailed) {
        if (post) {
            CEventDataVantaPowerSectionData e;
            e.m_iPlayerIndex = c.m_iPlayerIndex;
            e.m_pPlayer = c.m_pPlayer;
            e.m_iGuitarIndex = c.m_iWindowIndex;
            e.m_uSection = u8(id);
            Post("EVENT_VANTAPOWER_SECTION_FAILED", e);
        }
        c.m_uSectionState = 1;
    } else if (r == VantaSections::kCompleted) {
        // Completing the same id twice in a row neither posts nor stores it again, but the section
        // is still closed below. The comparison uses the full id, while the event carries only its
        // low 8 bits.
        if (keepCompleted && i32(id) != c.m_iLastCompletedSection) {
            if (post) {
                CEventDataVantaPowerSectionData e;
                e.m_iPlayerIndex = c.m_iPlayerIndex;
                e.m_pPlayer = c.m_pPlayer;
                e.m_iGuitarIndex = c.m_iWindowIndex;
                e.m_uSection = u8(id);
                Post("EVENT_VANTAPOWER_SECTION_COMPLETED", e);
            }
            c.m_iLastCompletedSection = i32(id);
        }
        c.m_uSectionState = 1;
        c.m_uSectionCompleted = 1;
    }
}

}  // namespace

void VantaSectionHooks::SetUserLevelQuery(UserLevelQuery query) { g_userLevel.store(query); }
VantaSectionHooks::UserLevelQuery VantaSectionHooks::GetUserLevelQuery() { return g_userLevel.load(); }

VantaSections::EResult VantaSections::JudgeWindow(const CGuitaristData& c, f32 start, f32 end) {
    const CNoteWindow* w = c.GetNoteWindow();
    if (!w || !c.m_pGemStates || !c.m_pChordStates) return kEmpty;
    const u32 d = c.GetDifficulty();
    const u32 slot = c.GetTrackSlot();
    const u32 count = w->GetChordCount(slot, d);
    u32 taken = 0;
    for (u32 ci = 0; ci < count && taken < CTraitVantaSectionChecker::kMaxChords; ++ci) {
        const SChordRecord* chord = w->GetChord(slot, d, i32(ci));
        // A chord has no time of its own in this test; its first gem's time decides whether it
        // lies in the window.
        const GemRecord* first = chord ? w->m_gems.Get(GemIndexTable::Lookup(*chord, 0)) : nullptr;
        if (!first || first->m_fTime < start || first->m_fTime >= end) continue;
        ++taken;
        const bool chordHit = c.m_pChordStates->GetState(i32(ci)) == 3;
        for (u32 g = 0; g < SChordRecord::kMaxGems; ++g) {
            const i32 gem = GemIndexTable::Lookup(*chord, g);
            // A negative index marks the end of the chord's gems.
            if (gem < 0) break;
            const bool hit = c.m_pGemStates->GetHit(gem);
            // A finished, unhit gem fails the section only if its chord does not count as hit;
            // otherwise the verdict falls through to kOpen.
            if (c.m_pGemStates->GetState(gem) == CGemStateTable::kFinished && !hit && !chordHit) return kFailed;
            if (!hit) return kOpen;
        }
    }
    return taken ? kCompleted : kEmpty;
}

// ------------------------------------------------------------- local checker

CTraitVantaSectionChecker::CTraitVantaSectionChecker() : m_cloud(&CloudConfig::Main()) {
    m_rivals.SetPublishName(CGameponentRivalsFrameworkData::kPublishName);
    m_modifiers.SetPublishName(CGameponentGuitarModifiersData::kPublishName);
    Subscribe(true);
}

CTraitVantaSectionChecker::~CTraitVantaSectionChecker() { Subscribe(false); }

// The flag changes only after the work is done, so a call made before the event manager is ready
// leaves the object unsubscribed and can be repeated. Repeating the current state does nothing,
// which prevents double registration.
void CTraitVantaSectionChecker::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    using C = CTraitVantaSectionChecker;
    struct SRow {
        const char* name;
        void (C::*handler)(u32, u32, u32, uptr);
    };
    static const SRow kRows[] = {
        {"EVENT_SONG_BEGIN", &C::OnSongBegin},
        {"EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &C::OnDifficultyChangeReset},
        {"EVENT_GUITAR_MODIFIER_CHANGED", &C::OnModifierChanged},
        {"EVENT_PLAYER_SENT_TO_SLEEP", &C::OnSentToSleep},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER", &C::OnVantaPowerPublished},
    };
    if (on) {
        for (const SRow& r : kRows) events.Subscribe(r.name, EventDelegate(this, r.handler));
        m_hud.Subscribe();
        events.Subscribe(CGameponentRivalsFrameworkData::kPublishName,
                         EventDelegate(static_cast<CGameponent_Data*>(&m_rivals), &CGameponent_Data::Receive));
        events.Subscribe(CGameponentGuitarModifiersData::kPublishName,
                         EventDelegate(static_cast<CGameponent_Data*>(&m_modifiers), &CGameponent_Data::Receive));
    } else {
        // Removal mirrors registration in reverse order and builds each delegate from the same
        // object and handler. A row added to the table is covered in both directions, but a
        // subscription made outside it needs its own counterpart here.
        events.Unsubscribe(CGameponentGuitarModifiersData::kPublishName,
                           EventDelegate(static_cast<CGameponent_Data*>(&m_modifiers), &CGameponent_Data::Receive));
        events.Unsubscribe(CGameponentRivalsFrameworkData::kPublishName,
                           EventDelegate(static_cast<CGameponent_Data*>(&m_rivals), &CGameponent_Data::Receive));
        m_hud.Unsubscribe();
        for (u32 i = sizeof(kRows) / sizeof(kRows[0]); i-- > 0;)
            events.Unsubscribe(kRows[i].name, EventDelegate(this, kRows[i].handler));
    }
    m_bSubscribed = on;
}

void CTraitVantaSectionChecker::ResetCount() {
    m_uSectionsPlayed = 0;
    m_bCharged = 0;
    // The search only moves forward from the current index, so without this a restarted song would
    // skip the sections before it. Clearing the last counted index lets the same section count
    // again.
    m_iCurrent = -1;
    m_iLastCounted = -1;
}

void CTraitVantaSectionChecker::OnSongBegin(u32, u32, u32, uptr) { ResetCount(); }

void CTraitVantaSectionChecker::OnDifficultyChangeReset(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (e && m_pContext && PlayerPayload::GetPlayerIndex(*e) == m_pContext->m_iPlayerIndex) ResetCount();
}

u32 CTraitVantaSectionChecker::RequirementAtLevel(u32 level) const {
    // Levels of 6 and up are replaced by the default level. If the table is shorter than the
    // level, the requirement is 1; a zero or negative entry gives 0, which is met with no section
    // played. With a table of 4, 3, 2, level 2 needs two sections and level 4 needs one.
    if (level >= kLevels) level = SGuitarModifierLevels::kDefault;
    const SModifierValueList<i32>& t = m_cloud.vantaPower;
    if (level >= t.count) return kDefaultRequirement;
    return t.values[level] > 0 ? u32(t.values[level]) : 0u;
}

bool CTraitVantaSectionChecker::ModifiersActive() const {
    if (!m_modifiers.levelCount || !m_modifiers.valueCount) return false;
    // Only the first row of levels is consulted; one entry off the default is enough.
    for (u32 l : m_modifiers.levels[0].levels)
        if (l != SGuitarModifierLevels::kDefault) return true;
    return false;
}

void CTraitVantaSectionChecker::OnModifierChanged(u32, u32 kind, u32, uptr payload) {
    // The charge is recomputed from the sections already played, so it can be gained or lost here:
    // with two played, a new requirement of 2 charges and one of 3 clears it.
    const auto* e = PayloadAs<CEventDataGuitarModifierChanged>(kind, payload);
    if (!e) return;
    // The levels' order: base score, vanta power, max multiplier, streak.
    m_bCharged = RequirementAtLevel(e->m_auModifiers[1]) <= m_uSectionsPlayed ? 1 : 0;
}

void CTraitVantaSectionChecker::OnVantaPowerPublished(u32, u32 kind, u32, uptr payload) {
    const auto* data = PayloadAs<CGameponentVantaPowerData>(kind, payload);
    if (!data || !m_pContext) return;
    // One block per guitar role: the player's is its own role's, and its
    // power is in use while it is active.
    const i32 r = m_pContext->m_iWindowIndex;
    // The published count is capped at the array size before it bounds the index.
    const u32 blocks = data->count < CGameponentVantaPowerData::kEntries ? data->count : CGameponentVantaPowerData::kEntries;
    if (r < 0 || u32(r) >= blocks) return;
    m_bPowerInUse = data->records[r].slot.m_iState == CVantaPowerSlotInfo::STATE_ACTIVE ? 1 : 0;
}

void CTraitVantaSectionChecker::OnSentToSleep(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    // The player posts its sleep naming itself, with no index.
    if (!e || !m_pContext || PlayerPayload::GetPlayerIndex(*e) != m_pContext->m_iPlayerIndex) return;
    const SGemArray* sections = SectionsOf(m_pContext);
    if (!sections) return;
    // The section on the highway as the player leaves counts as played.
    const i32 s = FindOverlapping(*sections, 0, m_pContext->GetDifficulty(), m_pContext->m_fJudgementTime, Horizon());
    if (const GemRecord* r = sections->Get(s)) CountSection(r->m_fEnd);
}

f32 CTraitVantaSectionChecker::Horizon() const {
    const CGameponentPerPlayerBase::SBlock* b = m_pContext ? m_hud.m_block.GetBlock(m_pContext->m_iPlayerIndex) : nullptr;
    // With no HUD block the horizon lies before any section start, so overlap searches find
    // nothing.
    return b ? b->m_fWindowEnd : -FLT_MAX;
}

u32 CTraitVantaSectionChecker::Update(f32) {
    // While the power is in use or a charge is held, sections are neither judged nor counted, and
    // the current index stays where it was. CheckSections relies on the context and player tests
    // made here.
    if (m_pContext && m_pContext->m_pPlayer && !m_bPowerInUse && !m_bCharged) CheckSections();
    return 0;
}

void CTraitVantaSectionChecker::PostPlayer(const char* name) {
    if (!m_pContext->PostsEvents()) return;
    CEventDataGuitarPlayer e;
    e.m_iPlayerIndex = m_pContext->m_iPlayerIndex;
    e.m_pPlayer = m_pContext->m_pPlayer;
    e.m_iGuitarIndex = m_pContext->m_iWindowIndex;
    Post(name, e);
}

void CTraitVantaSectionChecker::CheckSections() {
    CGuitaristData& c = *m_pContext;
    const SGemArray* sections = SectionsOf(&c);
    if (!sections || !c.m_pPlayer->IsActivated()) return;
    const u32 d = c.GetDifficulty();
    const f32 t = c.m_fJudgementTime;
    m_iPrevious = m_iCurrent;
    // A section becomes current as soon as it enters the visible window and stays so until the
    // late tolerance has run out: one ending at 20.0 with a tolerance of 0.1 is kept up to 20.1,
    // so its last gems can still be resolved.
    m_iCurrent = FindOverlapping(*sections, m_iCurrent, d, t - After(d), Horizon());
    // Moving to or from no section counts as a change too, so the reset event is also posted when
    // a section is left with none following.
    if (m_iCurrent != m_iPrevious) {
        PostPlayer("EVENT_VANTAPOWER_SECTION_FAILED_RESET");
        c.m_uSectionState = 0;
    }
    const GemRecord* s = sections->Get(m_iCurrent);
    if (!s) return;
    if (c.m_uSectionState == 0) {
        c.m_afSectionWindow[0] = s->m_fTime;
        c.m_afSectionWindow[1] = s->m_fEnd;
    }
    // Being visible is not enough to be judged; the time must also lie within the section widened
    // by both tolerances.
    if (t < s->m_fTime - Before(d) || t > s->m_fEnd + After(d)) return;
    if (c.m_uSectionState == 0) {
        // A bad strum fails the section at once, whatever its gems say.
        if (c.m_uBadStrum) {
            ApplyVerdict(c, VantaSections::kFailed, s->m_uId, c.PostsEvents(), c.PostsEvents());
        } else {
            const VantaSections::EResult r = VantaSections::JudgeWindow(c, s->m_fTime, s->m_fEnd);
            if (r == VantaSections::kOpen) return;
            ApplyVerdict(c, r, s->m_uId, c.PostsEvents(), c.PostsEvents());
        }
    }
    // Failed and completed sections both count as played. The state stays set for the updates that
    // follow, so the last counted index is what keeps a section from being counted on each of
    // them.
    if (c.m_uSectionState && m_iCurrent != m_iLastCounted) {
        m_iLastCounted = m_iCurrent;
        CountSection(s->m_fEnd);
    }
}

// A local player's requirement comes from the published modifiers. A remote one's comes from the
// level table when its remote word is 0, and otherwise from its own score state. Where the source
// is absent the result is 0, so the next counted section charges.
u32 CTraitVantaSectionChecker::RequiredSections(const CPlayer& player) const {
    const CPlayerDataRemote* remote = player.Find<CPlayerDataRemote>();
    if (!remote || !remote->m_bRemote) return m_modifiers.valueCount ? u32(m_modifiers.values[0].vantaPower) : 0u;
    if (remote->m_uRemoteWord == 0) {
        // Level 1 for a user without options, and in a rivals match.
        u32 level = 1;
        // The pointer is loaded once, so the null test and the call use the same callback even if
        // another is installed in between.
        const VantaSectionHooks::UserLevelQuery query = g_userLevel.load();
        u32 own = 1;
        if (!m_rivals.m_bFlag && query && query(player.CopyUserID(), &own)) level = own;
        return RequirementAtLevel(level);
    }
    const CPlayerStatistics* stats = CPlayerStatistics::Of(&player);
    const CGuitarScoreState* state = stats ? stats->GetScoreState(kRoleGuitar) : nullptr;
    return state && state->IsAttached() ? state->GetMultiplierParams().fourth : 0u;
}

void CTraitVantaSectionChecker::CountSection(f32 endTime) {
    // The count rises even without active modifiers, so those enabled later see the sections
    // already played. With a requirement of 3, the third call sets the charge and records that
    // section's end time, not the current time.
    ++m_uSectionsPlayed;
    if (!ModifiersActive() || !m_pContext || !m_pContext->m_pPlayer) return;
    m_bCharged = RequiredSections(*m_pContext->m_pPlayer) <= m_uSectionsPlayed ? 1 : 0;
    if (m_bCharged) m_pContext->m_fChargedAt = endTime;
}

// ---------------------------------------------------------- opponent checker

u32 CZeruzevuraTraitVantaSectionChecker::Update(f32) {
    CGuitaristData* c = m_pContext;
    const SGemArray* sections = SectionsOf(c);
    if (!c || !c->m_pPlayer || !sections || !c->m_pPlayer->IsActivated()) return 0;
    const u32 d = c->GetDifficulty();
    m_iPrevious = m_iCurrent;
    // No tolerance or visible window is used here: a section is current only while the judgement
    // time is inside it, and its verdict must fall within that span.
    m_iCurrent = FindContaining(*sections, m_iCurrent, d, c->m_fJudgementTime);
    if (m_iCurrent != m_iPrevious) c->m_uSectionState = 0;
    const GemRecord* s = sections->Get(m_iCurrent);
    if (!s || c->m_uSectionState) return 0;
    // Closes the section as failed without reading the gems; no event is posted for the opponent.
    if (c->m_uBadStrum) {
        c->m_uSectionState = 1;
        return 0;
    }
    const VantaSections::EResult r = VantaSections::JudgeWindow(*c, s->m_fTime, s->m_fEnd);
    // Completing the section it completed last changes nothing.
    if (r == VantaSections::kFailed || (r == VantaSections::kCompleted && i32(s->m_uId) != c->m_iLastCompletedSection))
        ApplyVerdict(*c, r, s->m_uId, false, true);
    return 0;
}
