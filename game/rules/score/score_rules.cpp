/*
 * Turns the hits and misses listed in a CGuitarScoringContext into points, streaks, counters, hit
 * percentage, stars and crowd rating. BindTo gives a rule its context, score sheet and the state
 * behind the context's player; Update then does the work and leaves early when a piece it needs is
 * absent. Totals live in the shared CGuitarTrackScoreState, and SetEntry copies the shown ones to
 * the player's sheet entry. The rules meet only in that state, so order matters: the percentage
 * and the streak notifier include the current hits only if CStatTracker and CStreakIncreaser ran
 * before them.
 */
#include "game/rules/score/score_rules.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/guitar_config.h"
#include "game/config/score_config.h"
#include "game/config/touch_play.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/services/game_transitions.h"
#include "game/rules/score/score_math.h"
#include "game/rules/scoring_gameponent.h"
#include "game/session/game_to_hud.h"
#include "game/session/game_types.h"
#include "game/session/players.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<ScoreRules::TutorialQuery> g_tutorial{nullptr};
std::atomic<bool> g_incrementLogged{false};

// Drops the event when the event manager is not initialised, so the rules can run without one.
void Post(const char* name, IObject& payload, u32 word = kEventArgPayload) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(&payload, word));
}

// Returns false only when the event manager is not initialised. The streak and crowd rules store
// that result as their subscribed flag, so a later Enter tries again.
template <class T>
bool Subscribe(T* self, const char* name, void (T::*fn)(u32, u32, u32, uptr), bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return false;
    if (on)
        events.Subscribe(name, EventDelegate(self, fn));
    else
        events.Unsubscribe(name, EventDelegate(self, fn));
    return true;
}

// Makes any difficulty a valid index into the five-entry difficulty tables: -1 becomes 0 and 7
// becomes 4.
i32 Clamp4(i32 d) { return d < 0 ? 0 : d > 4 ? 4 : d; }

// A "StreakIncrement" of 0 (a missing streak file) would divide by zero past
// the milestone table; 1 is used and the first such value is logged.
u32 StreakIncrementOf(i32 d) {
    const u32 inc = StreakConfig::Create()->StreakIncrement[Clamp4(d)];
    if (inc >= 1) return inc;
    // The atomic exchange lets exactly one caller see false, so the message appears once even if
    // several threads get here together.
    if (!g_incrementLogged.exchange(true)) Log::Print(1, "Score", "StreakIncrement of difficulty %d is 0; 1 is used", d);
    return 1;
}

enum class EKind { None, Hopo, Held, Two, Three, Four };
// Gives each chord one kind, so it moves one counter at most. Two to four gems are classed by
// count alone, whatever their hopo or held flags; no gems, or five and more, give None.
EKind Classify(const SScoringChord& c) {
    if (c.count <= 1) {
        bool hopo = false, held = false;
        for (u32 i = 0; i < c.count; ++i) {
            hopo |= c.gems[i].hopo;
            held |= c.gems[i].held;
        }
        // Hopo wins over held for a single gem. During touch play the hopo flag is ignored, so the
        // same gem counts as Held or None.
        if (hopo && !TouchPlay::IsActive()) return EKind::Hopo;
        return held ? EKind::Held : EKind::None;
    }
    switch (c.count) {
        case 2: return EKind::Two;
        case 3: return EKind::Three;
        case 4: return EKind::Four;
        default: return EKind::None;
    }
}

// Finds the player index through the guitar role list, falling back to the context's own player.
// With a role list of {2, 0}, roleIndex 1 gives player 0; roleIndex 5 is past the end and gives
// the fallback. The result is -1 when there is no context or no player.
i32 GuitarRoleEntry(const CGuitarScoringContext* ctx) {
    if (!ctx) return -1;
    const CGamePlayers* players = CGamePlayers::Get();
    if (players && ctx->roleIndex >= 0) {
        const PodArray<u32>& list = players->GetRoleList(kRoleGuitar);
        if (u32(ctx->roleIndex) < list.Count()) return i32(list[u32(ctx->roleIndex)]);
    }
    return ctx->player ? ctx->player->GetPlayerIndex() : -1;
}
}  // namespace

namespace ScoreRules {
// Null when the context, its player's statistics or the guitar state is absent; the rules test the
// bound state before using it.
CGuitarTrackScoreState* ScoreStateOf(const CGuitarScoringContext* context) {
    CPlayerStatistics* stats = context ? CPlayerStatistics::Of(context->player) : nullptr;
    return stats ? stats->GetGuitarStatistics() : nullptr;
}
// Unwraps a CScoringBinding in place, replacing context with the one inside it. A context of
// another type is left alone, and a scoring object the caller already supplied wins over the
// binding's sheet.
void ResolveBinding(IObject*& context, IObject*& scoring) {
    if (!context || !context->GetTypeInfo() || !context->GetTypeInfo()->IsKindOf(CScoringBinding::s_TypeInfo.NameHash()))
        return;
    auto* binding = static_cast<CScoringBinding*>(context);
    context = &binding->m_context;
    if (!scoring) scoring = binding->m_pSheet;
}
void SetTutorialQuery(TutorialQuery query) { g_tutorial.store(query); }
bool IsTutorialTrack(const char* trackName) {
    // Loaded once into a local, so a SetTutorialQuery(nullptr) on another thread cannot clear the
    // pointer between the test and the call.
    TutorialQuery q = g_tutorial.load();
    return q && trackName && q(trackName);
}
// Each gem pays SingleNoteScore, and a second-lane gem pays it twice outside touch play. With a
// SingleNoteScore of 50, two gems of which one is second-lane give 150, or 100 during touch play.
i32 GetChordBaseScore(const SScoringChord& chord) {
    const u32 single = ScoreConfig::Create()->SingleNoteScore;
    const bool touch = TouchPlay::IsActive();
    // A damaged score file's SingleNoteScore stops the chord at i32's top.
    i32 base = 0;
    for (u32 i = 0; i < chord.count && i < SScoringChord::kMaxGems; ++i) {
        base = ScoreMath::Clamp(f64(base) + single);
        if (chord.gems[i].secondLane && !touch) base = ScoreMath::Clamp(f64(base) + single);
    }
    return base;
}
}  // namespace ScoreRules

// Clears both pointers first, so an object of the wrong type leaves the rule unbound instead of
// still tied to the previous song's data. The type test must come before each static_cast, which
// checks nothing itself.
void CScoreRuleBinding::BindTo(IObject* first, IObject* second) {
    m_pContext = nullptr;
    m_pScoring = nullptr;
    if (first && first->GetTypeInfo() && first->GetTypeInfo()->IsKindOf(CGuitarScoringContext::s_TypeInfo.NameHash()))
        m_pContext = static_cast<CGuitarScoringContext*>(first);
    if (second && second->GetTypeInfo() &&
        second->GetTypeInfo()->IsKindOf(CScoringGameponentData::s_TypeInfo.NameHash()))
        m_pScoring = static_cast<CScoringGameponentData*>(second);
    m_pState = ScoreRules::ScoreStateOf(m_pContext);
    // An index of -1 makes Entry return null, which turns the sheet writes into no-ops.
    m_iPlayerIndex = m_pContext && m_pContext->player ? m_pContext->player->GetPlayerIndex() : -1;
}

// Writer and readers use separate sets of field numbers. Renumbering one alone would still compile
// without this check and put, say, stars where the score is read.
static_assert(ScoreEntry::kStreak == CScoreData::kStreak && ScoreEntry::kMilestoneNote == CScoreData::kStreakMilestone &&
                  ScoreEntry::kScore == CScoreData::kScore && ScoreEntry::kStars == CScoreData::kStars &&
                  ScoreEntry::kCrowdRating == CScoreData::kCrowdRating &&
                  ScoreEntry::kTrackHitPercentage == CScoreData::kHitPercentage &&
                  ScoreEntry::kMultiplier == CScoreData::kMultiplier,
              "the rules write the fields the line's readers read");

// Field numbers run from 1 to 9 while the array starts at 0, so field 3 is fields[2]. Null means
// no sheet, a player outside the sheet or an unknown field.
u32* CScoreRuleBinding::Entry(u32 field) const {
    if (!m_pScoring || m_iPlayerIndex < 0 || u32(m_iPlayerIndex) >= CScoringGameponentData::kEntries || field < 1 ||
        field > 9)
        return nullptr;
    return &m_pScoring->scores[m_iPlayerIndex].fields[field - 1];
}

#define DEFAULT_BIND(Name) \
    void Name::BindScoring(IObject* first, IObject* second) { m_bind.BindTo(first, second); }
// These rules keep the player index BindTo takes from the context's player. The two streak rules
// are not listed because they replace it with the guitar role's entry.
DEFAULT_BIND(CNoteScoreCalculator)
DEFAULT_BIND(CHeldScoreCalculator)
DEFAULT_BIND(CZeruzevuraHeldScoreCalculator)
DEFAULT_BIND(CStatTracker)
DEFAULT_BIND(CMissedStatTracker)
DEFAULT_BIND(CTrackHitPercentageCalculator)
DEFAULT_BIND(CTraitStarCalculator)
DEFAULT_BIND(CTraitCrowdRatingCalculator)
#undef DEFAULT_BIND

static void SetEntry(const CScoreRuleBinding& b, u32 field, u32 value) {
    if (u32* f = b.Entry(field)) *f = value;
}

// ------------------------------------------------------------ note scores

u32 CNoteScoreCalculator::Update(f32) {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    if (!ctx || !m_bind.m_pState) return 0;
    // Only a new, valid hit pays the chord score; a sustain that stays in the list with newHit
    // clear is left to the held-score rules.
    for (u32 i = 0; i < ctx->hitCount && i < CGuitarScoringContext::kEntries; ++i)
        if (ctx->hits[i].newHit && ctx->hits[i].valid) ScoreChord(ctx->hits[i]);
    return 0;
}

// Pays the chord's base score plus a bonus for a perfect hit. PerfectHitPercentage is used as a
// fraction: with a base of 100 and 0.5, the bonus is 50 and the player gets 150.
void CNoteScoreCalculator::ScoreChord(const SScoringHit& hit) {
    CGuitarTrackScoreState* state = m_bind.m_pState;
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    if (!state || !ctx || hit.chord.count == 0) return;
    const SScoringGem& gem0 = hit.chord.gems[0];
    const i32 d = Clamp4(ctx->player ? ctx->player->GetMenuDifficulty() : 0);
    i32 base = ScoreRules::GetChordBaseScore(hit.chord);
    // Timing is judged on the first gem for the whole chord, and early or late count alike. An
    // error equal to the tolerance is no longer perfect.
    f32 err = gem0.time - ctx->judgementTime;
    err = err < 0.0f ? -err : err;
    const CGuitarConfig* guitar = GuitarConfig::Get();
    if (guitar && err < guitar->GetPerfectHitTolerance(u32(d)))
        base = ScoreMath::Clamp(f64(base) + f64(ScoreMath::Clamp(f64(f32(base) * ScoreConfig::Create()->PerfectHitPercentage))));
    if (base != 0) {
        state->AddScore(base);
        // Reads the score back from the record instead of adding to the entry, so the sheet shows
        // the record's total whatever other rules have added.
        SetEntry(m_bind, ScoreEntry::kScore, u32(state->Record().GetScore()));
    }
}

// ------------------------------------------------------------ held scores

CHeldScoreCalculator::~CHeldScoreCalculator() { Subscribe(false); }

void CHeldScoreCalculator::Subscribe(bool on) {
    // Makes repeated calls harmless: Exit followed by the destructor removes the delegates once,
    // and a second Enter does not add them twice.
    if (on == m_bSubscribed) return;
    ::Subscribe(this, "EVENT_SMART_BOMB_FIRED", &CHeldScoreCalculator::OnSmartBombFired, on);
    for (const char* n : {"EVENT_PLAYER_RESET", "EVENT_PLAYER_INGAME_RESET", "EVENT_PLAYER_DIFFICULTY_CHANGE_RESET"})
        ::Subscribe(this, n, &CHeldScoreCalculator::OnPlayerReset, on);
    m_bSubscribed = on;
}

u32 CHeldScoreCalculator::Enter() {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    // A player that posts no events gets no delegates, so neither smart bombs nor resets reach its
    // held records through this rule.
    if (ctx && ctx->player && ctx->player->PostsEvents()) Subscribe(true);
    return 0;
}

u32 CHeldScoreCalculator::Exit() {
    Subscribe(false);
    return 0;
}

u32 CHeldScoreCalculator::Update(f32) {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    if (!ctx) return 0;
    const bool asleep = ctx->player && ctx->player->IsAsleep();
    for (u32 i = 0; i < ctx->hitCount && i < CGuitarScoringContext::kEntries; ++i) {
        const SScoringHit& h = ctx->hits[i];
        // A sleeping player neither opens records nor earns sustain points, though the dueCount
        // test below still runs.
        if (!h.valid || h.sustainMode == 0 || asleep) continue;
        // A new hit only opens a record; its sustain points start with a later update in which
        // newHit is clear. ScoreHeld pays nothing for a chord that has no record.
        if (!h.newHit)
            ScoreHeld(h);
        else
            AddHeldChord(h.chordIndex, h.chord);
    }
    // With no chords due, any records left are stale and are dropped without payment.
    if (ctx->dueCount == 0) m_uHeldCount = 0;
    return 0;
}

// Appends a record for a sustained chord. laneHeld is indexed by the gem's position in the chord,
// the same index ScoreHeld passes to ReleaseLane, so the two must stay in step.
void CHeldScoreCalculator::AddHeldChord(i32 key, const SScoringChord& chord) {
    SHeldChordRecord r;
    r.key = key;
    for (u32 i = 0; i < 6; ++i) r.laneHeld[i] = i < chord.count && chord.gems[i].held ? 1 : 0;
    // A full list drops its oldest record by shifting the others down. Records therefore stay in
    // the order they were added, with the oldest at 0.
    if (m_uHeldCount == kMaxHeld) {
        for (u32 i = 1; i < kMaxHeld; ++i) m_held[i - 1] = m_held[i];
        --m_uHeldCount;
    }
    m_held[m_uHeldCount++] = r;
}

SHeldChordRecord* CHeldScoreCalculator::FindRecord(i32 key) {
    for (u32 i = 0; i < m_uHeldCount; ++i)
        if (m_held[i].key == key) return &m_held[i];
    return nullptr;
}

// Ends one gem of a record and removes the record once no gem in it is held. Removal shifts later
// records down, so a pointer from FindRecord may then name another chord or lie past the end of
// the list.
void CHeldScoreCalculator::ReleaseLane(i32 key, u32 lane) {
    for (u32 i = 0; i < m_uHeldCount; ++i) {
        SHeldChordRecord& r = m_held[i];
        if (r.key != key) continue;
        if (lane < 6) r.laneHeld[lane] = 0;
        bool any = false;
        for (u32 l = 0; l < 6; ++l) any |= r.laneHeld[l] != 0;
        if (!any) {
            for (u32 j = i + 1; j < m_uHeldCount; ++j) m_held[j - 1] = m_held[j];
            --m_uHeldCount;
        }
        return;
    }
}

namespace {
// Points for a sustain held to its end, counting whole segments only. A 1.1 second sustain with
// 0.25 second segments has 4; at 5 points each that is 20, or 40 on a second lane. Touch play
// makes no difference here.
i32 FullSustain(const SScoringGem& g, u32 pps, f32 seg) {
    if (seg <= 0.0f) return 0;
    const i32 full = ScoreMath::Mul(f64(i32(pps)), ScoreMath::Segments(g.endTime - g.time, seg));
    return g.secondLane ? ScoreMath::Mul(full, 2) : full;
}
}  // namespace

// Pays a sustain by mode: 1 while it is held, 2 for the part up to now, 3 for all that remains.
// Take 10 points per 0.25 second segment and a gem from 4.0 to 6.0 with 2 segments counted. Mode 1
// at 5.1 finds 4 whole segments and pays 20. Mode 2 at 5.125 then pays the half segment, 5. Mode 3
// instead pays the full 80 less the 40 already counted.
void CHeldScoreCalculator::ScoreHeld(const SScoringHit& hit) {
    CGuitarTrackScoreState* state = m_bind.m_pState;
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    if (!state || !ctx) return;
    const CScoreConfig& cfg = *ScoreConfig::Create();
    const f32 seg = cfg.HeldNoteSegmentLength;
    const u32 pps = cfg.PointsPerHeldNoteSegment;
    const i32 key = hit.chordIndex;
    i32 total = 0;  // one running total for the whole chord, as the rule pays it
    for (u32 i = 0; i < hit.chord.count && i < SScoringChord::kMaxGems; ++i) {
        const SScoringGem& g = hit.chord.gems[i];
        if (!g.held && !g.linkedHeld) continue;
        const f32 elapsed = ctx->judgementTime - g.time;
        // A gem hit early has no elapsed time yet and adds nothing. The segment test also protects
        // the division in mode 2.
        if (elapsed > 0.0f && seg > 0.0f) {
            const i32 full = FullSustain(g, pps, seg);
            // Looked up again for each gem, because releasing the previous gem may have removed
            // the record.
            if (SHeldChordRecord* r = FindRecord(key)) {
                switch (hit.sustainMode) {
                    case 1: {
                        const i32 n = ScoreMath::Segments(elapsed, seg);
                        // countedSegments belongs to the chord, not the gem. With two held gems
                        // that start together, the first raises it and the second finds nothing
                        // new, but total still holds the first gem's points and is paid again for
                        // the second.
                        if (n > r->countedSegments) {
                            total = ScoreMath::Add(total, ScoreMath::Mul(f64(i32(pps)), f64(n) - r->countedSegments));
                            r->countedSegments = n;
                        }
                        break;
                    }
                    case 2: {
                        // Copied before ReleaseLane, after which r may no longer point at this
                        // chord's record.
                        const i32 c = r->countedSegments;
                        ReleaseLane(key, i);
                        // Assigned rather than added, so this gem's remainder replaces what an
                        // earlier gem left in total. Multiplying before truncating is what lets a
                        // part of a segment pay.
                        total = ScoreMath::Clamp(f64(f32(pps) * ((elapsed - f32(c) * seg) / seg)));
                        break;
                    }
                    case 3: {
                        const i32 c = r->countedSegments;
                        if (ctx->tables) ctx->tables->SetHeldChordDone(key);
                        ReleaseLane(key, i);
                        // Subtracts what mode 1 has already counted from the whole sustain, so
                        // holding to the end does not pay the early segments twice.
                        total = ScoreMath::Clamp(f64(full) - f64(c) * f64(i32(pps)));
                        break;
                    }
                    default: break;
                }
            }
        }
        if (total != 0) state->AddScore(total);
    }
}

// Pays the player's held chords as if each had been held to its end. Every round takes record 0,
// scores it with a made-up mode 3 hit and makes sure it leaves the list, so the next round sees
// the next record.
void CHeldScoreCalculator::OnSmartBombFired(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSmartBomb>(kind, value);
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    if (!e || !ctx || e->m_iPlayerIndex != m_bind.m_iPlayerIndex || m_uHeldCount == 0) return;
    // Fixed at the start, which bounds the loop by the number of records the bomb found.
    const u32 rounds = m_uHeldCount;
    const u32 difficulty = u32(Clamp4(ctx->player ? ctx->player->GetDifficulty() : 0));
    for (u32 n = 0; n < rounds && m_uHeldCount > 0; ++n) {
        const i32 k = m_held[0].key;
        SScoringHit h;
        h.chordIndex = k;
        h.valid = 1;
        h.sustainMode = 3;
        if (!ctx->tables || !ctx->tables->FindChord(k, e->m_uStreamIndex, difficulty, h.chord)) {
            // Without its chord the record cannot complete: drop it so the
            // next round reaches the next record.
            for (u32 j = 1; j < m_uHeldCount; ++j) m_held[j - 1] = m_held[j];
            --m_uHeldCount;
            continue;
        }
        // ScoreHeld can leave the record in place, for example when the judgement time has not
        // passed the gem's start. The test after it then removes the record by hand; without that,
        // the following rounds would work on the same chord.
        const u32 before = m_uHeldCount;
        ScoreHeld(h);
        for (u32 g = 0; g < h.chord.count; ++g) ctx->tables->SetGemStateBit(k, g, 9);
        if (m_uHeldCount == before && m_uHeldCount > 0 && m_held[0].key == k) {
            for (u32 j = 1; j < m_uHeldCount; ++j) m_held[j - 1] = m_held[j];
            --m_uHeldCount;
        }
    }
}

void CHeldScoreCalculator::OnPlayerReset(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, value);
    // Resets of other players are ignored, so one player's restart does not end another's
    // sustains.
    if (e && e->m_iPlayerIndex == m_bind.m_iPlayerIndex) m_uHeldCount = 0;
}

u32 CZeruzevuraHeldScoreCalculator::Update(f32) {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    if (!ctx) return 0;
    const bool awake = !ctx->player || !ctx->player->IsAsleep();
    for (u32 i = 0; i < ctx->hitCount && i < CGuitarScoringContext::kEntries; ++i) {
        const SScoringHit& h = ctx->hits[i];
        // Pays the whole sustain at the moment of the hit. No record is kept, so letting go later
        // neither adds nor takes back points.
        if (h.valid && h.sustainMode != 0 && awake && h.newHit) ScoreWholeSustain(h);
    }
    return 0;
}

void CZeruzevuraHeldScoreCalculator::ScoreWholeSustain(const SScoringHit& hit) {
    CGuitarTrackScoreState* state = m_bind.m_pState;
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    if (!state) return;
    const CScoreConfig& cfg = *ScoreConfig::Create();
    for (u32 i = 0; i < hit.chord.count && i < SScoringChord::kMaxGems; ++i) {
        const SScoringGem& g = hit.chord.gems[i];
        if (!g.held) continue;
        const i32 pts = FullSustain(g, cfg.PointsPerHeldNoteSegment, cfg.HeldNoteSegmentLength);
        if (pts != 0) state->AddScore(pts);
    }
    // Marked done at once, even if no gem paid, because this rule has nothing further to count for
    // the chord.
    if (ctx && ctx->tables) ctx->tables->SetHeldChordDone(hit.chordIndex);
}

// ------------------------------------------------------------ streaks

CStreakIncreaser::~CStreakIncreaser() { Exit(); }

void CStreakIncreaser::BindScoring(IObject* first, IObject* second) {
    m_bind.BindTo(first, second);
    // Must follow BindTo, which sets the index from the context's player; the guitar role's entry
    // then replaces it.
    m_bind.m_iPlayerIndex = GuitarRoleEntry(m_bind.m_pContext);
}

u32 CStreakIncreaser::Enter() {
    if (!m_bSubscribed) m_bSubscribed = Subscribe(this, "EVENT_SONG_BEGIN", &CStreakIncreaser::OnSongBegin, true);
    return 0;
}

u32 CStreakIncreaser::Exit() {
    if (m_bSubscribed) Subscribe(this, "EVENT_SONG_BEGIN", &CStreakIncreaser::OnSongBegin, false);
    m_bSubscribed = false;
    return 0;
}

void CStreakIncreaser::OnSongBegin(u32, u32 kind, u32, uptr value) {
    // Cleared before the payload is examined, so an ordinary song, or a payload of another type,
    // ends a tutorial's streak freeze.
    m_bTutorial = 0;
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    if (e && !IsQBTVGameType() && ScoreRules::IsTutorialTrack(e->m_szTrackName.c_str())) m_bTutorial = 1;
}

u32 CStreakIncreaser::Update(f32) {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    CGuitarTrackScoreState* state = m_bind.m_pState;
    if (!ctx) return 0;
    // The streak grows by one per chord hit, not per gem, and stays still during a tutorial track.
    for (u32 i = 0; i < ctx->hitCount && i < CGuitarScoringContext::kEntries; ++i)
        if (ctx->hits[i].newHit && ctx->hits[i].valid && !m_bTutorial && state && state->IsAttached())
            state->IncrementStreak();
    return 0;
}

CStreakNotifier::~CStreakNotifier() { Exit(); }

void CStreakNotifier::BindScoring(IObject* first, IObject* second) {
    m_bind.BindTo(first, second);
    m_bind.m_iPlayerIndex = GuitarRoleEntry(m_bind.m_pContext);
}

u32 CStreakNotifier::Enter() {
    if (!m_bSubscribed) {
        // One result stands for all three subscriptions, since each can fail only on the same
        // uninitialised event manager.
        m_bSubscribed = Subscribe(this, "EVENT_SONG_BEGIN", &CStreakNotifier::OnSongBegin, true);
        Subscribe(this, "EVENT_GUITAR_BAD_STRUM", &CStreakNotifier::OnBadStrum, true);
        Subscribe(this, "EVENT_SMART_BOMB_FIRED", &CStreakNotifier::OnSmartBombFired, true);
    }
    // Read on each Enter, even when already subscribed, so a change of game type takes effect the
    // next time the rule is entered.
    m_bChannelMode = IsQBTVGameType() ? 1 : 0;
    return 0;
}

u32 CStreakNotifier::Exit() {
    if (m_bSubscribed) {
        Subscribe(this, "EVENT_SONG_BEGIN", &CStreakNotifier::OnSongBegin, false);
        Subscribe(this, "EVENT_GUITAR_BAD_STRUM", &CStreakNotifier::OnBadStrum, false);
        Subscribe(this, "EVENT_SMART_BOMB_FIRED", &CStreakNotifier::OnSmartBombFired, false);
    }
    m_bSubscribed = false;
    return 0;
}

void CStreakNotifier::OnSongBegin(u32, u32 kind, u32, uptr value) {
    m_bTutorial = 0;
    const auto* e = PayloadAs<CEventDataSongBegin>(kind, value);
    if (e && !IsQBTVGameType() && ScoreRules::IsTutorialTrack(e->m_szTrackName.c_str())) m_bTutorial = 1;
    // -1 means no milestone is pending: CheckMilestones then announces nothing past the table, and
    // Refresh adds no notes to go.
    m_iNextMilestone = -1;
}

void CStreakNotifier::OnBadStrum(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    // Forced, because a bad strum need not come with the miss or hit flags that Refresh otherwise
    // waits for.
    if (e && e->m_iPlayerIndex == m_bind.m_iPlayerIndex) Refresh(true);
}

void CStreakNotifier::OnSmartBombFired(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSmartBomb>(kind, value);
    if (!e || e->m_iPlayerIndex != m_bind.m_iPlayerIndex || e->m_iLastGem == -1 || !m_bind.m_pContext) return;
    // Moves the chord positions to the last gem the bomb covered. With a last gem of 40 they
    // become 39 and 40, so Refresh sees no gap and counts from 40. A last gem of -1 leaves
    // everything as it was.
    m_bind.m_pContext->previousChord = e->m_iLastGem - 1;
    m_bind.m_pContext->lastChord = e->m_iLastGem;
    Refresh(true);
}

u32 CStreakNotifier::Update(f32) {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    CGuitarTrackScoreState* state = m_bind.m_pState;
    if (!ctx || !state || !state->IsAttached() || !ctx->player || !ctx->player->PostsEvents()) return 0;
    m_iDifficulty = m_bChannelMode ? ctx->player->GetMenuDifficulty() : ctx->player->GetDifficulty();
    Refresh(false);
    return 0;
}

// The reverse of GuitarRoleEntry: from a player index to its position in the guitar role list.
// With a list of {2, 0}, player 0 has position 1; a player not in the list gives -1.
i32 CStreakNotifier::GuitarIndex() const {
    const CGamePlayers* players = CGamePlayers::Get();
    if (!players) return m_bind.m_pContext ? m_bind.m_pContext->roleIndex : -1;
    const PodArray<u32>& list = players->GetRoleList(kRoleGuitar);
    for (u32 i = 0; i < list.Count(); ++i)
        if (i32(list[i]) == m_bind.m_iPlayerIndex) return i32(i);
    return -1;
}

// Updates the streak and the chord at which the next milestone falls, and reports a changed
// streak. Without a hit, a miss or force, it only writes the last values to the sheet again.
void CStreakNotifier::Refresh(bool force) {
    CGuitarScoringContext* ctx = m_bind.m_pContext;
    CGuitarTrackScoreState* state = m_bind.m_pState;
    if (!ctx || !state) return;
    if (!force && !ctx->missed && !ctx->hitBatchPending) {
        SetEntry(m_bind, ScoreEntry::kStreak, m_uLastStreak);
        SetEntry(m_bind, ScoreEntry::kMilestoneNote, m_uLastMilestoneNote);
        return;
    }
    const u32 s = state->GetStreak();
    // Must run before m_iNextMilestone is read below, since it moves that value on once the streak
    // has reached it.
    CheckMilestones(s, state->m_uMilestoneLevel, m_iDifficulty);
    const i32 n = m_iNextMilestone;
    i32 togo = 0;
    // Notes still to go: a streak of 30 with the next milestone at 50 gives 20.
    if (n > 0) togo = n >= i32(s) ? n - i32(s) : n - i32(s % u32(n));
    // When chords were skipped, counting starts at the first one after the previous chord.
    // Positions 10 and 13 give 11, so with 20 to go the marker is at chord 31; positions 10 and 11
    // also give 11.
    const i32 base = ctx->lastChord - ctx->previousChord >= 2 ? ctx->previousChord + 1 : ctx->lastChord;
    const u32 note = u32(base + togo);
    SetEntry(m_bind, ScoreEntry::kStreak, s);
    SetEntry(m_bind, ScoreEntry::kMilestoneNote, note);
    // Compared with the last reported value, so a refresh that leaves the streak unchanged posts
    // nothing. The sheet entries are already written by this point.
    if (s != m_uLastStreak) {
        CEventDataGuitarPlayer e;
        e.m_iPlayerIndex = m_bind.m_iPlayerIndex;
        e.m_iGuitarIndex = GuitarIndex();
        Post("EVENT_GUITAR_STREAK_CHANGED", e);
    }
    m_uLastStreak = s;
    m_uLastMilestoneNote = note;
}

// Walks the ten table values from the level already reached. With values starting 25, 50, 100, a
// streak of 60 at level 0 passes two of them, stores level 2, announces only 50 and sets the next
// milestone to 100. The stored level keeps 25 and 50 from being announced again on later calls.
void CStreakNotifier::CheckMilestones(u32 s, u32 level, i32 d) {
    CGuitarTrackScoreState* state = m_bind.m_pState;
    const CStreakConfig& cfg = *StreakConfig::Create();
    const u32* V = cfg.StreakValue[Clamp4(d)];
    if (level <= 9) {
        i32 next = -1;
        bool reachedAny = false;
        u32 reached = 0;
        for (u32 i = level; i <= 9; ++i) {
            if (V[i] > s) {
                next = i32(V[i]);
                break;
            }
            level = level + 1 < 10 ? level + 1 : 10;
            if (state) state->m_uMilestoneLevel = level;
            reached = V[i];
            reachedAny = true;
        }
        // Level 10 means the table is used up. Passing the last value does not announce here; the
        // code below does so while m_iNextMilestone still holds V[9].
        if (level < 10) {
            if (reachedAny) Notify(reached);
            m_iNextMilestone = next;
            return;
        }
    }
    const u32 inc = StreakIncrementOf(d);
    const u32 v9 = V[9];
    // Past the table, milestones repeat every inc notes. With a last value of 1000 and inc 100, a
    // streak of 1000 aims for 1100 and one of 1250 for 1300.
    const u32 next = s >= v9 ? v9 + inc + inc * ((s - v9) / inc) : v9;
    // Tests the old target before it is replaced; the other order would lose the milestone just
    // reached.
    if (m_iNextMilestone >= 0 && u32(m_iNextMilestone) <= s) Notify(u32(m_iNextMilestone));
    m_iNextMilestone = i32(next);
}

void CStreakNotifier::Notify(u32 value) {
    CGuitarTrackScoreState* state = m_bind.m_pState;
    // Tutorials and a streak of 0 announce nothing, though CheckMilestones still moves the level
    // and the next milestone.
    if (m_bTutorial || !state || state->GetStreak() == 0) return;
    char text[128];
    std::snprintf(text, sizeof text, "%u NOTE", value);
    // The game's pop-up request: it posts only while the HUD draws the
    // role's highway.
    CGameTransitions::RequestPopupMessage("STREAK", u32(GuitarIndex()), CEventDataPopupMessageRequested::kStreak,
                                          text);
    CEventDataGuitarPlayer e;
    e.m_iPlayerIndex = m_bind.m_iPlayerIndex;
    e.m_iGuitarIndex = GuitarIndex();
    Post("EVENT_GUITAR_STREAK_REACHED", e);
}

// Moves the running streak into the bank and restarts it at 0. With 30 banked and a streak of 12,
// mode 2 adds up to 42, while any other non-zero mode replaces the bank with 12. Mode 0 or an
// empty streak changes nothing, so an earlier bank survives, and the best value only ever rises
// here.
void BankStreak(CGuitarTrackScoreState& state, u32 mode) {
    const u32 s = state.GetStreak();
    if (mode == 0 || s == 0) return;
    state.m_uBankedStreak = mode == 2 ? state.m_uBankedStreak + s : s;
    if (state.m_uBankedStreak > state.m_uBestBankedStreak) state.m_uBestBankedStreak = state.m_uBankedStreak;
    state.Record().SetStreak(0);
}

// ------------------------------------------------------------ trackers

u32 CStatTracker::Update(f32) {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    CGuitarTrackScoreState* state = m_bind.m_pState;
    if (!ctx || !state) return 0;
    for (u32 i = 0; i < ctx->hitCount && i < CGuitarScoringContext::kEntries; ++i) {
        const SScoringHit& h = ctx->hits[i];
        if (!h.newHit || !h.valid) continue;
        // Counted before the chord is classified, so a plain single note, whose kind is None,
        // still counts as a hit.
        state->Record().SetNotesHit(state->Record().GetNotesHit() + 1);
        ++state->m_uHitCount;
        INoteTypeStatsRecord& n = state->NoteRecord();
        switch (Classify(h.chord)) {
            case EKind::Hopo: n.AddHopoHit(); break;
            case EKind::Held: n.AddHeldNoteHit(); break;
            case EKind::Two: n.AddTwoNoteChordHit(); break;
            case EKind::Three: n.AddThreeNoteChordHit(); break;
            case EKind::Four: n.AddFourNoteChordHit(); break;
            case EKind::None: break;
        }
    }
    return 0;
}

u32 CMissedStatTracker::Update(f32) {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    CGuitarTrackScoreState* state = m_bind.m_pState;
    if (!ctx || !state) return 0;
    for (u32 i = 0; i < ctx->missCount && i < CGuitarScoringContext::kEntries; ++i) {
        const SScoringMiss& m = ctx->misses[i];
        if (!m.valid) continue;
        // countsAsMiss governs only the record's missed-note figure; the counter by kind and
        // m_uMissCount move for every valid miss.
        if (m.countsAsMiss) state->Record().SetNotesMissed(state->Record().GetNotesMissed() + 1);
        INoteTypeStatsRecord& n = state->NoteRecord();
        switch (Classify(m.chord)) {
            case EKind::Four: n.AddFourNoteChordMiss(); break;
            case EKind::Three: n.AddThreeNoteChordMiss(); break;
            case EKind::Two: n.AddTwoNoteChordMiss(); break;
            case EKind::Hopo: n.AddHopoMiss(); break;
            case EKind::Held: n.AddHeldNoteMiss(); break;
            case EKind::None: break;
        }
        ++state->m_uMissCount;
    }
    return 0;
}

u32 CTrackHitPercentageCalculator::Update(f32) {
    const CGuitarScoringContext* ctx = m_bind.m_pContext;
    CGuitarTrackScoreState* state = m_bind.m_pState;
    if (!ctx || !state) return 0;
    for (u32 i = 0; i < ctx->hitCount && i < CGuitarScoringContext::kEntries; ++i) {
        const SScoringHit& h = ctx->hits[i];
        if (!h.valid || !h.newHit) continue;
        const i32 d = ctx->player ? ctx->player->GetMenuDifficulty() : -1;
        const STrackScoreFigures* f = state->GetFigures();
        // An unknown difficulty gives a note count of 0 here instead of being clamped, so a
        // percentage is never taken from another difficulty's chart.
        const u32 N = f && f->hasStatistics && d >= 0 && d <= 4 ? f->noteCount[d] : 0;
        // No notes at the difficulty (or no statistics) gives 0, never x/0.
        const u32 p = N ? u32(f32(state->Record().GetNotesHit()) / f32(N) * 100.0f) : 0;
        state->NoteRecord().SetTrackHitPercentage(p);
        SetEntry(m_bind, ScoreEntry::kTrackHitPercentage, state->NoteRecord().GetTrackHitPercentage());
    }
    return 0;
}

// ------------------------------------------------------------ stars, crowd

u32 CTraitStarCalculator::Update(f32) {
    CGuitarTrackScoreState* state = m_bind.m_pState;
    // Stars are recomputed only while the state is active and attached; otherwise the sheet keeps
    // its last value.
    if (!state || !state->IsActive() || !state->IsAttached()) return 0;
    state->UpdateStars();
    SetEntry(m_bind, ScoreEntry::kStars, state->Record().GetStars());
    return 0;
}

CTraitCrowdRatingCalculator::~CTraitCrowdRatingCalculator() { Exit(); }

u32 CTraitCrowdRatingCalculator::Enter() {
    if (!m_bSubscribed)
        m_bSubscribed = Subscribe(this, "EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED",
                                  &CTraitCrowdRatingCalculator::OnPresenceTimes, true);
    return 0;
}

u32 CTraitCrowdRatingCalculator::Exit() {
    if (m_bSubscribed)
        Subscribe(this, "EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED", &CTraitCrowdRatingCalculator::OnPresenceTimes,
                  false);
    m_bSubscribed = false;
    return 0;
}

void CTraitCrowdRatingCalculator::OnPresenceTimes(u32, u32 kind, u32, uptr value) {
    if (const auto* e = PayloadAs<CEventDataGuitarHUDPresenceTimesCalculated>(kind, value)) {
        // Kept until the next such event, and handed to UpdateCrowd on each update as the start
        // and end of the presence window.
        m_fPresenceStart = e->m_fAppearStart;
        m_fPresenceEnd = e->m_fAppearEnd;
    }
}

u32 CTraitCrowdRatingCalculator::Update(f32 step) {
    CGuitarTrackScoreState* state = m_bind.m_pState;
    if (!state || !state->IsActive() || !state->IsAttached()) return 0;
    // Must come before the sheet is written, so the entry shows the rating after this step rather
    // than the one before it.
    state->UpdateCrowd(step, m_fPresenceStart, m_fPresenceEnd);
    SetEntry(m_bind, ScoreEntry::kCrowdRating, state->Record().GetCrowdRating());
    return 0;
}

#include "core/type/field_descriptor.h"
// Registers the context type with a function that makes instances and with no declared fields.
// BindTo relies on this type's info to recognise a context before casting to it.
ENGINE_REGISTER_TYPE(CGuitarScoringContext, nullptr, 0, &MakeInstance<CGuitarScoringContext>, &DeclareNoFields);
