/*
 * Turns each guitarist's judged hits, misses and bad strums into one meter value. Every active
 * Update reads the entries through the installed reader, lets a nearby chart marker pick the
 * harshness row, then applies a step and sends the value to the audio engine; PublishOutputData
 * copies it to the output stream. Initialise has to run first, as the step tables and needle step
 * are zero until then. Events change the same state between frames: they refill or reset the
 * meter, replace a role's modifiers, or switch the meter on or off for a song.
 */
#include "game/rules/rock_meter.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/guitar_config.h"
#include "game/config/track_listing.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/track/track_events.h"

#include <algorithm>
#include <cfloat>

// Not creatable by name: the stage set-up makes the one meter.
ENGINE_REGISTER_TYPE(CGameponentRockMeter, &CGameModeGameponentBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

namespace {
// Shared by all meters and never null, since SetReader turns a null reader back into ReadDefault.
RockMeterInput::Reader s_reader = &RockMeterInput::ReadDefault;

// Tolerances and video thresholds are read through this at each use, whereas the step tables are
// copied once in Initialise.
CGuitarConfig* Config() { return GuitarConfig::Create(); }

struct SHandler {
    const char* name;
    void (CGameponentRockMeter::*fn)(u32, u32, u32, uptr);
};
}  // namespace

namespace RockMeterInput {
void SetReader(Reader reader) { s_reader = reader ? reader : &ReadDefault; }

// Returns false when the entry has no player, which ends the caller's walk. The markers in out
// stay empty, so the meter falls back to its own.
bool ReadDefault(const CGuitaristData& entry, u32 index, SGuitaristResult& out) {
    out = SGuitaristResult{};
    CGamePlayers* players = CGamePlayers::Get();
    out.player = players ? players->GetPlayerChecked(entry.m_iPlayerIndex) : nullptr;
    if (!out.player) return false;
    // The judgement keeps both lists at their capacity: only a valid entry
    // is this frame's, and a hit only while its chord is newly hit (a held
    // sustain stays listed every frame).
    const CGuitarHitData* hit = nullptr;
    // There is no break, so the last qualifying entry wins. The min keeps a count larger than the
    // list from reading past the array.
    for (u32 i = 0; i < std::min(entry.hitCount, CGuitaristData::kListSize); ++i)
        if (entry.hits[i].m_uValid && entry.hits[i].m_uNewHit && entry.hits[i].m_pChord) hit = &entry.hits[i];
    const CGuitarMissData* miss = nullptr;
    // Unlike a hit, a miss may qualify without a chord; its time then comes from the entry's last
    // judged gem.
    for (u32 i = 0; i < std::min(entry.missCount, CGuitaristData::kListSize); ++i)
        if (entry.misses[i].m_uValid && entry.misses[i].m_uCountsAsMiss) miss = &entry.misses[i];
    out.hit = hit != nullptr;
    out.missed = miss != nullptr || entry.m_uMissed != 0;
    out.badStrum = entry.m_uBadStrum != 0 && entry.m_uAutoplay == 0 && entry.m_uIgnoreBadStrums == 0;
    // The judged gem's time: the first gem of the last hit or missed chord,
    // else the judgement's own last judged gem.
    const SChordRecord* chord = hit ? hit->m_pChord : miss ? miss->m_pChord : nullptr;
    // A miss can bring its own gem array, but a hit takes precedence and its chord indexes the
    // entry's gems.
    const SGemArray* gems = !hit && miss && miss->m_pGems ? miss->m_pGems : entry.m_pGems;
    const GemRecord* g = chord && gems && chord->m_uFirst != SChordRecord::kEmpty ? gems->Get(i32(chord->m_uFirst)) : nullptr;
    // If neither source gives a time, lastJudgedTime keeps its initial -1, and UpdateHarshness
    // leaves the harshness alone for negative times.
    if (g)
        out.lastJudgedTime = g->m_fTime;
    else if (entry.m_fLastJudgedGemTime > -FLT_MAX)
        out.lastJudgedTime = entry.m_fLastJudgedGemTime;
    // The fallback to the entry index can exceed the two roles; ModifierSlot clamps it later.
    out.roleIndex = out.player->GetRoleIndex(kRoleGuitar);
    if (out.roleIndex < 0) out.roleIndex = i32(index);
    return true;
}
}  // namespace RockMeterInput

CGameponentRockMeter::CGameponentRockMeter() { Subscribe(true); }

CGameponentRockMeter::~CGameponentRockMeter() {
    Subscribe(false);
    m_output.Reset();
}

// Asking for the state already held does nothing, so no handler is added twice. Without an
// initialised event manager the flag stays unchanged too, and a later call can still do the work.
void CGameponentRockMeter::Subscribe(bool on) {
    static const SHandler kTable[] = {
        {RockMeterEvents::kFill, &CGameponentRockMeter::OnFillRockMeter},
        {RockMeterEvents::kDecrementModifier, &CGameponentRockMeter::OnApplyDecrementModifier},
        {RockMeterEvents::kIncrementModifier, &CGameponentRockMeter::OnApplyIncrementModifier},
        {RockMeterEvents::kOnboardingComplete, &CGameponentRockMeter::ResetMeter},
        {RockMeterEvents::kSongBegin, &CGameponentRockMeter::OnSongBegin},
    };
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || on == m_bSubscribed) return;
    if (on) {
        for (const SHandler& h : kTable) events.Subscribe(h.name, EventDelegate(this, h.fn));
    } else {
        // The test runs before the decrement, so the unsigned index goes from 4 down to 0 without
        // wrapping.
        for (size_t i = std::size(kTable); i-- > 0;) events.Unsubscribe(kTable[i].name, EventDelegate(this, kTable[i].fn));
    }
    m_bSubscribed = on;
}

// Mode 0 starts halfway between the two video thresholds: with bad 0.3 and good 0.7, mid is 0.3 +
// 0.4 * 0.5 = 0.5. An unlisted mode keeps the current value unless it is negative.
void CGameponentRockMeter::ApplyStartValue() {
    const CGuitarConfig* cfg = Config();
    const f32 good = cfg->GoodVideoSwitchThreshold, bad = cfg->BadVideoSwitchThreshold;
    const f32 mid = std::clamp(bad + (good - bad) * 0.5f, 0.0f, 1.0f);
    switch (m_iStartMode) {
        case 0: m_fMeter = mid; break;
        case 1: m_fMeter = 1.0f; break;
        case 2: m_fMeter = 0.05f; break;
        default:
            if (m_fMeter < 0.0f) m_fMeter = mid;
            break;
    }
}

// A non-zero base result is returned and skips the stream registration, but the tables, counters
// and start value are still set. Harshness, meter lock and the active flag are left as they were.
u32 CGameponentRockMeter::Initialise(IAllocPool* heap) {
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    const CGuitarConfig* cfg = Config();
    m_iStartMode = cfg->MeterStartPosition;
    m_output.SetPublishName(RockMeterEvents::kPublish);
    u32 result = base;
    if (base == 0) {
        m_pInput->Add(&m_guitarInput);
        result = m_pOutput->Add(&m_output);
    }
    // One hit or miss per step means every one moves the meter until a setter changes it. The
    // tables are indexed harshness first, then difficulty.
    for (u32 d = 0; d < kDifficulties; ++d) {
        m_aiMissesPerStep[d] = 1;
        m_aiHitsPerStep[d] = 1;
        for (u32 h = 0; h < kHarshness; ++h) {
            m_afIncrement[h][d] = cfg->MeterIncrement[h][d];
            m_afDecrement[h][d] = cfg->MeterDecrement[h][d];
        }
    }
    m_iHitCounter = m_iMissCounter = 0;
    // A division of 0 would make every step infinite: no step then.
    m_fNeedleStep = cfg->NeedleMovementDivision != 0.0f ? 1.0f / cfg->NeedleMovementDivision : 0.0f;
    m_afIncrementModifier[0] = m_afIncrementModifier[1] = 1.0f;
    m_afDecrementModifier[0] = m_afDecrementModifier[1] = 1.0f;
    // Needs m_iStartMode, which was read from the configuration above.
    ApplyStartValue();
    return result;
}

// While inactive, both the meter and the audio parameters stand still, yet PublishOutputData goes
// on publishing the last value.
u32 CGameponentRockMeter::Update(f32 frameTime) {
    const u32 r = CGameModeGameponentBase::Update(frameTime);
    if (m_bActive) {
        ApplyGuitaristResults();
        UpdateAudioParameters();
    }
    return r;
}

u32 CGameponentRockMeter::PublishOutputData() {
    m_output.m_fValue = m_fMeter;
    return CGameModeGameponentBase::PublishOutputData();
}

void CGameponentRockMeter::ApplyGuitaristResults() {
    // A count of 0 is taken as all kGuitarists entries, and a larger count is cut to that number.
    const u32 count = std::min(m_guitarInput.count ? m_guitarInput.count : CGuitarGameponentData::kGuitarists,
                               CGuitarGameponentData::kGuitarists);
    for (u32 i = 0; i < count; ++i) {
        // A local copy: a handler run by what follows must not change the entry under us.
        const CGuitaristData entry = m_guitarInput.guitarists[i];
        SGuitaristResult res;
        // Stops rather than skips: entries after the first one without a player are not looked at.
        if (!s_reader(entry, i, res) || !res.player) break;
        const i32 d = res.player->GetDifficulty();
        // One entry gives at most one step per frame, and a hit outranks a miss or bad strum in
        // the same frame.
        const u32 kind = res.hit ? kHit : (res.missed || res.badStrum) ? kMiss : kNothing;
        // A bad strum is placed at the current game time instead of a gem's time.
        const f32 judged = res.badStrum ? GetGameTimeWithOffset(CGameTimeRecord::Get(), 1) : res.lastJudgedTime;
        SGuitaristResult withMarkers = res;
        if (!withMarkers.markers.events) withMarkers.markers = m_markers;
        // Must come before ApplyMeterStep, which reads the harshness set here. It also runs for an
        // entry with nothing judged, and the harshness is shared, so a later guitarist can
        // overwrite it.
        UpdateHarshness(withMarkers, d, judged);
        ApplyMeterStep(kind, d, res.roleIndex);
    }
}

i32 CGameponentRockMeter::FindMarkerLinear(SMarkerSpan list, f32 start, f32 end, u32 low, u32 high) {
    for (u32 i = 0; i < list.count; ++i) {
        const STrackEvent& e = list.events[i];
        if (e.time >= start && e.time <= end && e.id >= low && e.id <= high) return i32(i);
    }
    return -1;
}

// lower_bound skips what lies before start, then the walk checks ids, which are not sorted, until
// a time passes end. For times 1, 2, 2.5 and 4 and a window of 2 to 3, it checks indices 1 and 2
// and stops at 3.
i32 CGameponentRockMeter::FindMarkerBinary(SMarkerSpan list, f32 start, f32 end, u32 low, u32 high) {
    const STrackEvent* first = std::lower_bound(list.events, list.events + list.count, start,
                                                [](const STrackEvent& e, f32 t) { return e.time < t; });
    for (const STrackEvent* e = first; e != list.events + list.count && e->time <= end; ++e)
        if (e->id >= low && e->id <= high) return i32(e - list.events);
    return -1;
}

// Missing data keeps the present harshness, whereas a valid window with no marker in it sets
// kNormal. A marker therefore counts only for judgements close to it.
void CGameponentRockMeter::UpdateHarshness(const SGuitaristResult& entry, i32 difficulty, f32 judgedTime) {
    if (judgedTime < 0.0f || !entry.markers.events) return;
    // The tolerances are tables of five: a player without a difficulty (-1)
    // has no window, so the harshness stays.
    if (difficulty < 0 || difficulty >= i32(kDifficulties)) return;
    const CGuitarConfig* cfg = Config();
    // With tolerances of 0.1 on both sides, a gem judged at 10.0 searches from 9.9 to 10.1.
    const f32 start = judgedTime - cfg->GetGemBeforeTolerance(u32(difficulty));
    const f32 end = judgedTime + cfg->GetGemAfterTolerance(u32(difficulty));
    const i32 found = m_bBinarySearch
                          ? FindMarkerBinary(entry.markers, start, end, kFirstHarshnessMarker, kLastHarshnessMarker)
                          : FindMarkerLinear(entry.markers, start, end, kFirstHarshnessMarker, kLastHarshnessMarker);
    if (found < 0) {
        m_iHarshness = kNormal;
        return;
    }
    // The marker id gives the table row directly: 676 is row 0, 678 is row 2 (kNormal) and 680 is
    // row 4. Id 681 gives 5 and is brought down to 4 below.
    i32 h = i32(entry.markers.events[found].id - kFirstHarshnessMarker);
    if (h >= i32(kHarshness)) {
        // 681 names a sixth row the tables do not have: the harshest there is.
        ++m_uClamps;
        if (!m_bLoggedHarshness) {
            m_bLoggedHarshness = true;
            Log::Print(1, "RockMeter", "harshness marker %u has no row; using SuperHarsh",
                       entry.markers.events[found].id);
        }
        h = i32(kHarshness) - 1;
    }
    m_iHarshness = h;
}

// Each step is divided by the number of active guitarists, so the band shares the meter; the early
// return for n == 0 also prevents a division by zero.
void CGameponentRockMeter::ApplyMeterStep(u32 kind, i32 difficulty, i32 roleIndex) {
    const CGamePlayers* players = CGamePlayers::Get();
    const u32 n = players ? players->CountActivePlayersInRole(kRoleGuitar) : 0;
    if (!m_bActive || kind == kNothing || n == 0) return;
    if (difficulty < 0 || difficulty >= i32(kDifficulties)) {
        // No difficulty: no row of the tables applies, the meter stays.
        if (!m_bLoggedDifficulty) {
            m_bLoggedDifficulty = true;
            Log::Print(1, "RockMeter", "a guitarist without a difficulty (%d) does not move the meter", difficulty);
        }
        return;
    }
    const u32 d = u32(difficulty);
    // SetHarshness accepts any value, so the row is clamped again before it indexes the tables.
    const u32 h = u32(std::clamp(m_iHarshness, 0, i32(kHarshness) - 1));
    const u32 r = roleIndex >= 0 && roleIndex < i32(kRoles) ? u32(roleIndex) : ModifierSlot(roleIndex);
    if (kind == kHit && m_iMeterLock != kNoRise) {
        // With three hits per step, the third hit moves the meter and 3 % 3 returns the counter to
        // 0. If the limit drops from 5 to 2 while the counter is 4, the next hit steps and leaves
        // 5 % 2 = 1. A limit of 0 or less steps on every hit, and the check avoids a modulo by
        // zero. A locked direction does not count at all.
        if (++m_iHitCounter >= m_aiHitsPerStep[d]) {
            m_iHitCounter = m_aiHitsPerStep[d] > 0 ? m_iHitCounter % m_aiHitsPerStep[d] : 0;
            // With increment 2, modifier 1, two guitarists and a needle step of 0.05, the meter
            // rises by 2 * 1 / 2 * 0.05 = 0.05.
            m_fMeter += m_afIncrement[h][d] * m_afIncrementModifier[r] / f32(n) * m_fNeedleStep;
        }
    } else if (kind == kMiss && m_iMeterLock != kNoFall) {
        // Hits and misses are counted separately, so a hit does not undo progress towards the next
        // fall. Both counters are shared by all guitarists.
        if (++m_iMissCounter >= m_aiMissesPerStep[d]) {
            m_iMissCounter = m_aiMissesPerStep[d] > 0 ? m_iMissCounter % m_aiMissesPerStep[d] : 0;
            m_fMeter -= m_afDecrement[h][d] * m_afDecrementModifier[r] / f32(n) * m_fNeedleStep;
        }
    }
    // Runs even when no step was due, so an out-of-range value from SetMeter is corrected here as
    // well.
    m_fMeter = std::clamp(m_fMeter, 0.0f, 1.0f);
}

// Called after the results are applied, so the sound engine gets this frame's value, both globally
// and on each listed audio object.
void CGameponentRockMeter::UpdateAudioParameters() {
    AudioManager* audio = AudioManager::Get();
    SetGlobalAudioParameter(audio, kAudioParameter, m_fMeter);
    for (u32 object : kAudioObjects) SetAudioObjectParameter(audio, object, kAudioParameter, m_fMeter);
}

// Index -1 goes to slot 0 and index 3 to slot 1. Every clamp is counted, though only the first is
// logged.
u32 CGameponentRockMeter::ModifierSlot(i32 roleIndex) {
    if (roleIndex >= 0 && roleIndex < i32(kRoles)) return u32(roleIndex);
    ++m_uClamps;
    if (!m_bLoggedRole) {
        m_bLoggedRole = true;
        Log::Print(1, "RockMeter", "guitar role index %d is outside 0-1; clamped", roleIndex);
    }
    return roleIndex < 0 ? 0u : kRoles - 1;
}

// Sets the value directly, so neither the meter lock nor the active flag holds it back.
void CGameponentRockMeter::OnFillRockMeter(u32, u32, u32, uptr) { m_fMeter = 1.0f; }

// Replaces the role's modifier rather than multiplying it, and the value stays until another event
// or Initialise. A modifier of 0 stops that role's misses from lowering the meter. A payload of
// another kind changes nothing.
void CGameponentRockMeter::OnApplyDecrementModifier(u32, u32 kind, u32, uptr payload) {
    const auto* p = PayloadAs<CEventDataGuitarPlayerWithModifier>(kind, payload);
    if (!p) return;
    PlayerRef ref{p->m_iPlayerIndex, p->m_pPlayer, p->m_iGuitarIndex};
    m_afDecrementModifier[ModifierSlot(ref.GetRoleIndex())] = p->m_fModifier;
}

// Works as the decrement handler does, but for hits: a modifier of 2 doubles the rise of each step
// for that role.
void CGameponentRockMeter::OnApplyIncrementModifier(u32, u32 kind, u32, uptr payload) {
    const auto* p = PayloadAs<CEventDataGuitarPlayerWithModifier>(kind, payload);
    if (!p) return;
    PlayerRef ref{p->m_iPlayerIndex, p->m_pPlayer, p->m_iGuitarIndex};
    m_afIncrementModifier[ModifierSlot(ref.GetRoleIndex())] = p->m_fModifier;
}

// Only the meter value is reset; counters, modifiers and harshness carry on.
void CGameponentRockMeter::ResetMeter(u32, u32, u32, uptr) { ApplyStartValue(); }

void CGameponentRockMeter::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    if (IsQBTVGameType()) return;
    const auto* p = PayloadAs<CEventDataSongBegin>(kind, payload);
    if (!p) return;
    CTrackListing* listing = TrackListing::Get();
    const STrackRecord* track = listing ? listing->FindTrack(p->m_szTrackName.c_str()) : nullptr;
    // A tutorial track switches the meter off. A track that is not found counts as an ordinary one
    // and switches it on, which also ends the pause left by an earlier tutorial.
    m_bActive = !(track && track->tutorialTrack);
}
