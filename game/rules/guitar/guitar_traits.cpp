/*
 * Judges a guitar player's input against the chords in the player's note window, as a chain of
 * small traits that share one CGuitaristData context. Strum, tap and touch traits turn input into
 * a strum timer and correctness flags; the note and chord handlers turn those into chord states,
 * where 5 means played; the hit marker then sets the gems down. The result traits sum up the
 * states and report hits, misses and dropped notes through events and the score hook. Each trait
 * reads flags and states that earlier ones left in the context, so their order decides the
 * outcome. The configuration's shared lifetime is kept here as well.
 */
#include "game/rules/guitar/guitar_traits.h"

#include "audio/track_audio.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/player_services.h"
#include "game/session/game_time.h"
#include "game/session/players.h"

#include <atomic>
#include <cmath>
#include <mutex>

// ---- the configuration in use ----

namespace GuitarJudgementConfig {
namespace {
// Guards the user count, the ownership flag and the creation of the configuration. The loaded flag
// is atomic because WasLoaded reads it without the lock.
std::mutex g_lock;
u32 g_users = 0;
// True when the first Acquire found no configuration, in which case the last Release destroys it.
bool g_owned = false;
std::atomic<bool> g_loaded{false};

// The caller must hold g_lock. A configuration that fails to load is kept, so later calls return
// it without trying the file again.
CGuitarConfig* CreateLoaded() {
    CGuitarConfig* c = GuitarConfig::Get();
    if (c) return c;
    c = GuitarConfig::Create();
    const bool ok = c->Load(CGuitarConfig::kPath);
    g_loaded.store(ok);
    if (!ok) Log::Print(1, "Guitar", "%s could not be read: no timing window is set\n", CGuitarConfig::kPath);
    return c;
}
}  // namespace

bool Acquire() {
    std::lock_guard<std::mutex> lock(g_lock);
    // Existence has to be read before CreateLoaded runs, since afterwards there is always a
    // configuration.
    const bool existed = GuitarConfig::Get() != nullptr;
    // One made elsewhere stays its maker's.
    if (g_users == 0) g_owned = !existed;
    CreateLoaded();
    ++g_users;
    return existed || g_loaded.load();
}

void Release() {
    std::lock_guard<std::mutex> lock(g_lock);
    // A release without a matching Acquire is ignored, otherwise the unsigned count would wrap.
    if (g_users == 0) return;
    if (--g_users == 0 && g_owned) GuitarConfig::Destroy();
}

// The common case takes no lock. When none exists, CreateLoaded looks again under the lock, so two
// threads arriving together make only one.
const CGuitarConfig* Get() {
    if (const CGuitarConfig* c = GuitarConfig::Get()) return c;
    std::lock_guard<std::mutex> lock(g_lock);
    return CreateLoaded();
}

bool WasLoaded() { return g_loaded.load(); }
}  // namespace GuitarJudgementConfig

namespace {
// May be null; users load it once into a local and test that.
std::atomic<IGuitarScoreStateHook*> g_scoreHook{nullptr};
}  // namespace
IGuitarScoreStateHook* IGuitarScoreStateHook::Get() { return g_scoreHook.load(); }
void IGuitarScoreStateHook::Install(IGuitarScoreStateHook* hook) { g_scoreHook.store(hook); }

namespace {

// Gem times closer than this count as simultaneous, and a strum timer within it counts as stopped.
constexpr f32 kEpsilon = 0.00001f;

bool Touch() { return TouchPlay::IsActive(); }

// Without a configuration the window is zero, so the timer never runs and no strum can be good.
f32 StrumWindow(const CGuitaristData& c) {
    const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
    return cfg ? cfg->GetStrumTimingWindow(c.GetDifficulty()) : 0.0f;
}
f32 AfterTolerance(const CGuitaristData& c) {
    const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
    return cfg ? cfg->GetGemAfterTolerance(c.GetDifficulty()) : 0.0f;
}
f32 GracePeriod(const CGuitaristData& c) {
    const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
    return cfg ? cfg->GetHeldNoteGracePeriod(c.GetDifficulty()) : 0.0f;
}
bool HOPOsAsTaps() {
    const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
    return cfg && cfg->HOPOsAsTaps != 0;
}

// The song time of the judged frame with the second offset.
f32 NowKind1(const CGuitaristData& c) {
    // Exchanges one offset for the other: a judgement time of 10.00 with offsets 0.05 and 0.02
    // becomes 9.97. Without a time record the judgement time is used as it is.
    if (const CGameTimeRecord* r = CGameTimeRecord::Get())
        return c.m_fJudgementTime - GetGameTimeOffset(r, 0) + GetGameTimeOffset(r, 1);
    return c.m_fJudgementTime;
}

void PostPlayerEvent(const CGuitaristData& c, const char* name) {
    if (!c.PostsEvents()) return;
    // The payload points to this local, so the pointer is dead once the function returns.
    CEventDataGuitarPlayer e;
    e.m_pPlayer = c.m_pPlayer;
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e, kEventArgPayload));
}

// A chord of the player's window with its gems.
struct SChord {
    i32 index = -1;
    const SChordRecord* record = nullptr;
    // Packed from the front: the first n entries are set and hold no gaps.
    const GemRecord* gems[SChordRecord::kMaxGems] = {};
    u32 n = 0;
    // One sustained gem is enough to set this, and one hammer-on gem is enough for the flag below.
    bool hasSustain = false;
    bool hammer = false;

    const GemRecord* First() const { return n ? gems[0] : nullptr; }
};

// Collects a chord's gem records and flags for the traits. It succeeds only if at least one gem
// was found, so after true First() is not null; after false the contents of out must not be used.
bool ViewChord(const CGuitaristData& ctx, i32 c, SChord& out) {
    const CNoteWindow* w = ctx.GetNoteWindow();
    if (!w || !ctx.m_pGems) return false;
    out = SChord();
    out.index = c;
    out.record = w->GetChord(ctx.GetTrackSlot(), ctx.GetDifficulty(), c);
    if (!out.record) return false;
    const bool touch = Touch();
    for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
        const i32 gi = GemIndexTable::Lookup(*out.record, i);
        // A negative index ends the chord, whereas an index without a gem record is only skipped.
        // The position in gems can thus differ from the position in the chord record.
        if (gi < 0) break;
        const GemRecord* g = ctx.m_pGems->Get(gi);
        if (!g) continue;
        out.gems[out.n++] = g;
        out.hasSustain |= g->IsSustain();
        out.hammer |= GemTypes::IsHammerOn(*g, touch);
    }
    return out.n > 0;
}

bool IsLinked(const CGuitaristData& ctx, const GemRecord& g) {
    return ctx.m_pGemStream && ctx.m_pGems && ctx.m_pGemStream->IsLinked(ctx.GetDifficulty(), g, *ctx.m_pGems);
}
// The gem stream decides the end time, taking links into account through its own lookup; the gem's
// own end serves only when there is no stream or gem list.
f32 EndOf(const CGuitaristData& ctx, const GemRecord& g) {
    return ctx.m_pGemStream && ctx.m_pGems ? ctx.m_pGemStream->EndTimeOf(ctx.GetDifficulty(), g, *ctx.m_pGems)
                                            : g.m_fEnd;
}
f32 ChordEnd(const CGuitaristData& ctx, const SChord& ch) {
    // Starts below every real time so that the first gem always replaces it.
    f32 end = -FLT_MAX;
    for (u32 i = 0; i < ch.n; ++i) end = std::max(end, EndOf(ctx, *ch.gems[i]));
    return end;
}
u32 GemState(const CGuitaristData& ctx, const GemRecord& g) {
    return ctx.m_pGemStates ? ctx.m_pGemStates->GetState(i32(g.m_uId)) : 0;
}
void SetGemState(CGuitaristData& ctx, const GemRecord& g, u32 s) {
    if (ctx.m_pGemStates) ctx.m_pGemStates->SetState(i32(g.m_uId), s);
}
bool AllDown(const CGuitaristData& ctx, const SChord& ch) {
    for (u32 i = 0; i < ch.n; ++i)
        if (GemState(ctx, *ch.gems[i]) != CGemStateTable::kDown) return false;
    // A chord without gems does not count as down.
    return ch.n > 0;
}

// The chord's lanes: each gem's lane (and its second lane); an open note
// gives 0, 1, 2 and ends the list; -1 pads.
void LaneList(const CGuitaristData& ctx, const SChord& ch, i32 out[CGuitaristData::kLanes]) {
    // A gem on lane 1 followed by one on lanes 2 and 5 gives 1, 2, 5 and then -1 to the end. The
    // bounds on k stop gems with two lanes from writing past the array.
    for (u32 i = 0; i < CGuitaristData::kLanes; ++i) out[i] = -1;
    const bool touch = Touch();
    u32 k = 0;
    for (u32 i = 0; i < ch.n && k < CGuitaristData::kLanes; ++i) {
        const i32 lane = GemTypes::LaneOf(*ch.gems[i], ctx.m_iPlayerIndex, touch);
        if (lane < 0) {
            for (i32 l = 0; l < 3 && k < CGuitaristData::kLanes; ++l) out[k++] = l;
            break;
        }
        out[k++] = lane;
        if (GemTypes::HasSecondLane(*ch.gems[i], touch) && k < CGuitaristData::kLanes)
            out[k++] = GemTypes::SecondLaneOf(*ch.gems[i], ctx.m_iPlayerIndex, touch);
    }
}

// Leaves a hit record for a note let go before its end. It is not marked as a new hit, so the
// batch handler does not take it for the last chord played. Positions beyond the list are dropped.
void ReleasedEarly(CGuitaristData& ctx, u32 position, const SChord& ch) {
    if (position >= CGuitaristData::kListSize) return;
    CGuitarHitData& h = ctx.hits[position];
    h.m_iChordIndex = ch.index;
    h.m_pChord = ch.record;
    h.m_uNewHit = 0;
    h.m_uValid = 1;
    h.m_uSustainMode = CGuitarHitData::kSustainReleasedEarly;
}

// Closes a chord for good: with its gems finished it no longer passes the tests for a held note.
// The chord state table must exist, which Ready ensures for the callers.
void FinishChord(CGuitaristData& ctx, const SChord& ch, u32 chordState) {
    for (u32 i = 0; i < ch.n; ++i) SetGemState(ctx, *ch.gems[i], CGemStateTable::kFinished);
    ctx.m_pChordStates->SetState(ch.index, chordState);
}

// The precondition for traits that use the window, gems and chord states directly. The gem state
// table is not covered; GemState and SetGemState test it themselves.
bool Ready(const CGuitaristData* c) { return c && c->m_pGems && c->GetNoteWindow() && c->m_pChordStates; }

// The fret check of a chord.
bool FretsCorrect(const CGuitaristData& ctx, const SChord& ch) {
    const f32 now = NowKind1(ctx);
    const f32 grace = GracePeriod(ctx);
    const bool touch = Touch();
    for (u32 i = 0; i < ch.n; ++i) {
        const GemRecord& g = *ch.gems[i];
        // Near its end a sustained gem may be let go: with an end of 12.0 and a grace period of
        // 0.1, its fret is no longer checked after 11.9.
        const bool pastGrace = g.IsSustain() && (EndOf(ctx, g) - grace) < now;
        // A gem is checked until it is down, and a sustained one also while it is held. A short
        // gem already down no longer needs its finger; if no gem is left to check, the chord is
        // correct.
        const bool checked = GemState(ctx, g) != CGemStateTable::kDown || (g.IsSustain() && !pastGrace);
        if (!checked) continue;
        const i32 lane = GemTypes::LaneOf(g, ctx.m_iPlayerIndex, touch);
        // An open note decides for the whole chord: it is right only with no fret held.
        if (lane < 0) return ctx.m_input.heldMask == 0;
        if (!ctx.m_input.held[lane]) return false;
        if (GemTypes::HasSecondLane(g, touch)) {
            const i32 second = GemTypes::SecondLaneOf(g, ctx.m_iPlayerIndex, touch);
            if (second >= 0 && !ctx.m_input.held[second]) return false;
        }
    }
    return true;
}

}  // namespace

namespace GuitarLanes {

u32 ChordCount(const CGuitaristData& ctx) {
    const CNoteWindow* w = ctx.GetNoteWindow();
    return w ? w->GetChordCount(ctx.GetTrackSlot(), ctx.GetDifficulty()) : 0;
}

// Both outputs are optional and stay untouched when there is no such chord.
bool ChordAt(const CGuitaristData& ctx, i32 chord, f32* firstGemTime, i32 (*lanes)[CGuitaristData::kLanes]) {
    SChord ch;
    if (chord < 0 || !ViewChord(ctx, chord, ch) || !ch.First()) return false;
    if (firstGemTime) *firstGemTime = ch.First()->m_fTime;
    if (lanes) LaneList(ctx, ch, *lanes);
    return true;
}

}  // namespace GuitarLanes

// ---- the base ----

u32 CGuitarTraitBase::Bind(void* data, u32) {
    // Null keeps the current context. An object of another type clears it, which makes the traits'
    // updates do nothing instead of reading the wrong type.
    if (!data) return 0;
    const IObject* o = static_cast<const IObject*>(data);
    m_pContext = o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(CGuitaristData::s_TypeInfo.NameHash())
                     ? static_cast<CGuitaristData*>(data)
                     : nullptr;
    return 0;
}

// ---- strum validation ----

CTraitStrumValidator::~CTraitStrumValidator() { Exit(); }

u32 CTraitStrumValidator::Enter() {
    // The flag keeps a repeated Enter from subscribing twice. Without an event manager it stays
    // false, so a later Enter can still subscribe.
    if (!m_bSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager::Instance().Subscribe("EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED",
                                           EventDelegate(this, &CTraitStrumValidator::OnPresenceTimes));
        m_bSubscribed = true;
    }
    return 0;
}

// The destructor calls this too, because the delegate holds this object's address. The flag is
// cleared in either case, so a second call does nothing.
u32 CTraitStrumValidator::Exit() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe("EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED",
                                             EventDelegate(this, &CTraitStrumValidator::OnPresenceTimes));
    m_bSubscribed = false;
    return 0;
}

void CTraitStrumValidator::OnPresenceTimes(u32, u32 kind, u32, uptr payload) {
    if (const auto* e = PayloadAs<CEventDataGuitarHUDPresenceTimesCalculated>(kind, payload))
        m_fHUDPresenceTime = e->m_fAppearStart;
}

u32 CTraitStrumValidator::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!c) return 0;
    // Strums before the HUD appears are ignored, so they neither open a window nor count as bad.
    if (c->m_input.strum != 0 && m_fHUDPresenceTime <= c->m_fJudgementTime) {
        c->m_uStrumActive = 1;
        c->m_fStrumTimer = StrumWindow(*c);
        PostPlayerEvent(*c, "EVENT_GUITAR_STRUM");
    }
    return 0;
}

u32 CTraitTapValidator::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!c) return 0;
    // Taps stay in the mask over several frames, so the window opens only while the timer is at
    // zero; otherwise an old tap would restart it every frame.
    if (c->m_auTouch[0] != 0 && std::fabs(c->m_fStrumTimer) <= kEpsilon) {
        c->m_uStrumActive = 1;
        c->m_fStrumTimer = StrumWindow(*c);
    }
    return 0;
}

u32 CTraitStrumTimerReducer::Update(f32 dt) {
    CGuitaristData* c = m_pContext;
    // A stopped timer returns early, so the expired flag is raised only by the frame that crosses
    // zero. With 0.03 left and frames of 0.02, the first leaves 0.01 and the second expires at
    // -0.01. The bad strum handler or ReportHit then puts the timer back to exactly zero, as the
    // tap validator needs.
    if (!c || !(c->m_fStrumTimer > 0.0f)) return 0;
    c->m_fStrumTimer -= dt;
    c->m_uStrumExpired = c->m_fStrumTimer <= 0.0f ? 1 : 0;
    return 0;
}

u32 CTraitStrumToleranceChecker::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c)) return 0;
    const SChordList& due = *c->GetNoteWindow()->m_pDue;
    // With nothing due, the good-strum flag is left as it was.
    if (due.m_uCount == 0) return 0;
    c->m_uGoodStrum = 0;
    const f32 after = AfterTolerance(*c);
    for (u32 i = 0; i < due.m_uCount; ++i) {
        SChord ch;
        if (!ViewChord(*c, due.m_aiItems[i], ch)) continue;
        // The first due chord that can still be strummed decides. A sustained chord past its
        // tolerance is passed over: starting at 10.0 with a tolerance of 0.1, it no longer counts
        // at 10.2, and a chord due after it is asked instead.
        if (!ch.hasSustain || c->m_fJudgementTime < ch.First()->m_fTime + after) {
            c->m_uGoodStrum = c->m_fStrumTimer > 0.0f ? 1 : 0;
            break;
        }
    }
    return 0;
}

u32 CTraitGoodStrumDetector::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!c) return 0;
    // Posts only on the change from no good strum to a good one, so a flag that stays set over
    // several frames gives one event.
    if (c->m_uPreviousGoodStrum == 0 && c->m_uGoodStrum != 0) PostPlayerEvent(*c, "EVENT_GUITAR_GOOD_STRUM");
    c->m_uPreviousGoodStrum = c->m_uGoodStrum;
    return 0;
}

// ---- note and chord judgement ----

u32 CTraitButtonChecker::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c)) return 0;
    for (u32 l = 0; l < CGuitaristData::kLanes; ++l) c->m_auHeldCopy[l] = c->m_input.held[l];
    const SChordList& due = *c->GetNoteWindow()->m_pDue;
    // The verdicts go into the chord state table, where the note and chord handlers read them;
    // this has to run first.
    for (u32 i = 0; i < due.m_uCount; ++i) {
        SChord ch;
        if (ViewChord(*c, due.m_aiItems[i], ch)) c->m_pChordStates->SetFretsCorrect(ch.index, FretsCorrect(*c, ch));
    }
    return 0;
}

namespace {
// Outside touch play a lone gem with a second lane is treated as a chord. The single-note and
// chord handlers use this same test with opposite sense, so each due chord is handled by exactly
// one of them.
bool IsSingleNote(const SChord& ch, bool touch) {
    return ch.n == 1 && (touch || !GemTypes::HasSecondLane(*ch.gems[0], touch));
}
// Works out whether a chord is played by strum and whether it is played at all. In touch play both
// answers are the touch checker's verdict.
void StrumAndTap(const CGuitaristData& c, const SChord& ch, bool frets, bool touch, bool* strumHit, bool* tapHit) {
    if (touch) {
        *strumHit = *tapHit = c.m_pChordStates->GetTouchCorrect(ch.index);
        return;
    }
    *strumHit = frets && c.m_uGoodStrum != 0;
    *tapHit = *strumHit;
    if (ch.hammer && frets) {
        *tapHit = true;
        // A hammer-on after a hit chord needs no strum. Hitting chord 7 puts 7 and 8 in the
        // follow-on list, so hammer-on 8 is played by its frets alone.
        if (ch.index > 0 && c.m_followOn.Contains(ch.index)) *strumHit = true;
    }
    // Unless hammer-ons count as taps everywhere, one outside the follow-on list needs a good
    // strum like any other note.
    if (!HOPOsAsTaps()) *tapHit = *strumHit;
}
}  // namespace

u32 CTraitSingleNoteHandler::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c)) return 0;
    const bool touch = Touch();
    const SChordList& due = *c->GetNoteWindow()->m_pDue;
    CChordStateTable& cs = *c->m_pChordStates;
    for (u32 i = 0; i < due.m_uCount; ++i) {
        SChord ch;
        if (!ViewChord(*c, due.m_aiItems[i], ch) || !IsSingleNote(ch, touch)) continue;
        const GemRecord& g = *ch.gems[0];
        // Difficulty 0 takes any frets as correct.
        const bool frets = c->GetDifficulty() == 0 ? true : cs.GetFretsCorrect(ch.index);
        bool strumHit = false, tapHit = false;
        StrumAndTap(*c, ch, frets, touch, &strumHit, &tapHit);
        i32 lanes[CGuitaristData::kLanes];
        LaneList(*c, ch, lanes);
        const i32 firstLane = lanes[0] < 0 ? 0 : lanes[0];
        const bool down = GemState(*c, g) == CGemStateTable::kDown;
        // A linked note already down is being slid along. It fails only if its input is lost
        // before its end; otherwise its state is left alone.
        if (down && IsLinked(*c, g)) {
            if (!tapHit && c->m_fJudgementTime < EndOf(*c, g)) {
                FinishChord(*c, ch, 3);
                ReleasedEarly(*c, i, ch);
            }
            continue;
        }
        if (ch.hasSustain && down) {
            // Holding goes on while the frets are right, and letting go is forgiven within the
            // grace period: with an end of 12.0 and a grace of 0.1, from 11.9 on. Any earlier
            // release finishes the chord with state 3.
            if (frets || (g.m_fEnd - GracePeriod(*c)) <= c->m_fJudgementTime) {
                cs.SetState(ch.index, 5);
                // A good strum on a hammer-on that was first played without one sets its lane to
                // 2, which ReportHit accepts as a new hit.
                if (ch.hammer && !cs.GetStrummed(ch.index) && c->m_uGoodStrum) cs.m_aiLaneStates[firstLane] = 2;
                c->m_uSustainHeld = 1;
            } else {
                FinishChord(*c, ch, 3);
                ReleasedEarly(*c, i, ch);
            }
            continue;
        }
        if (tapHit) {
            if (ch.hammer) cs.m_aiLaneStates[firstLane] = 2;
            if (ch.hammer && down && c->m_uGoodStrum) {
                // Strumming again on a hammer-on already down takes it back.
                cs.SetState(ch.index, 0);
                // Stopping the timer uses the strum up, so it cannot run out later and be counted
                // as wasted.
                if (c->m_fStrumTimer > 0.0f) c->m_fStrumTimer = 0.0f;
                for (u32& t : c->m_auTouch) t = 0;
            } else {
                cs.SetState(ch.index, 5);
            }
        }
    }
    return 0;
}

// The counterpart of the single-note handler for several gems. A chord counts as held only when
// all its gems are down, and it lasts until its latest gem ends.
u32 CTraitChordHandler::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c)) return 0;
    const bool touch = Touch();
    const SChordList& due = *c->GetNoteWindow()->m_pDue;
    CChordStateTable& cs = *c->m_pChordStates;
    for (u32 i = 0; i < due.m_uCount; ++i) {
        SChord ch;
        if (!ViewChord(*c, due.m_aiItems[i], ch) || IsSingleNote(ch, touch)) continue;
        const f32 end = ChordEnd(*c, ch);
        const bool frets = cs.GetFretsCorrect(ch.index);
        bool strumHit = false, tapHit = false;
        StrumAndTap(*c, ch, frets, touch, &strumHit, &tapHit);
        const bool allDown = AllDown(*c, ch);
        if (allDown && IsLinked(*c, *ch.First())) {
            // Once the end is reached, missing input no longer drops a linked chord.
            if (!(tapHit || end <= c->m_fJudgementTime)) {
                FinishChord(*c, ch, 3);
                ReleasedEarly(*c, i, ch);
            }
            continue;
        }
        if (ch.hasSustain && allDown) {
            // Both conditions must hold to drop the chord: wrong frets, and a time before the
            // grace period. After that, letting go leaves it played.
            if (!frets && c->m_fJudgementTime < end - GracePeriod(*c)) {
                FinishChord(*c, ch, 3);
                ReleasedEarly(*c, i, ch);
            } else {
                cs.SetState(ch.index, 5);
                if (ch.hammer && !cs.GetStrummed(ch.index) && c->m_uGoodStrum) {
                    i32 lanes[CGuitaristData::kLanes];
                    LaneList(*c, ch, lanes);
                    for (u32 k = 0; k < ch.n && k < CGuitaristData::kLanes; ++k)
                        if (lanes[k] >= 0) cs.m_aiLaneStates[lanes[k]] = 2;
                }
                c->m_uSustainHeld = 1;
            }
            continue;
        }
        // A strum on a hammer-on chord already down is not taken back here; the hit marker does
        // that.
        if (tapHit) cs.SetState(ch.index, 5);
    }
    return 0;
}

// Turns played chords into gems that are down, so it must follow the handlers that set state 5.
u32 CTraitGemHitMarker::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c)) return 0;
    const SChordList& due = *c->GetNoteWindow()->m_pDue;
    CChordStateTable& cs = *c->m_pChordStates;
    for (u32 i = 0; i < due.m_uCount; ++i) {
        SChord ch;
        if (!ViewChord(*c, due.m_aiItems[i], ch) || cs.GetState(ch.index) != 5) continue;
        // Read before any state changes below, since it separates a chord played for the first
        // time from one still held.
        const bool firstDown = GemState(*c, *ch.First()) == CGemStateTable::kDown;
        if (ch.hammer) {
            i32 lanes[CGuitaristData::kLanes];
            LaneList(*c, ch, lanes);
            bool sustainHeld = false;
            for (i32 l : lanes)
                if (l >= 0 && cs.m_aiLaneStates[l] == 3) sustainHeld = true;
            if (!sustainHeld) {
                // Remembered so that the handlers do not take a later strum on the held hammer-on
                // for its first.
                if (c->m_uGoodStrum) cs.SetStrummed(ch.index, true);
                if (firstDown) {
                    // Already down with no sustain held on its lanes, the hammer-on was counted
                    // before. State 0 keeps it from being reported as played again, and stopping
                    // the timer uses up the strum.
                    cs.SetState(ch.index, 0);
                    if (c->m_fStrumTimer > 0.0f) c->m_fStrumTimer = 0.0f;
                }
            }
        }
        if (!firstDown) {
            for (u32 k = 0; k < ch.n; ++k) {
                SetGemState(*c, *ch.gems[k], CGemStateTable::kDown);
                if (c->m_pGemStates) c->m_pGemStates->SetHit(i32(ch.gems[k]->m_uId), true);
            }
            // ReportHit looks here to tell a fresh short chord from one that is merely still due.
            c->m_newlyDown.Push(ch.index);
        }
    }
    return 0;
}

// ---- results ----

u32 CTraitResultHandler::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!c) return 0;
    const CNoteWindow* w = c->GetNoteWindow();
    // A bad strum already found, for example by the touch checker, stands: the due chords are then
    // not summed up.
    if (c->m_uBadStrum == 0) {
        // With no chord due, any strum is a bad one.
        if (!w || w->m_pDue->m_uCount == 0) {
            c->m_uBadStrum = c->m_uStrumActive;
        } else if (c->m_pChordStates) {
            const SChordList& due = *w->m_pDue;
            c->m_uBadStrum = 0;
            // Only the first due chord gives the result state, while the two flags below cover all
            // due chords.
            c->m_uResultState = c->m_pChordStates->GetState(due.m_aiItems[0]);
            for (u32 i = 0; i < due.m_uCount; ++i) {
                const u32 s = c->m_pChordStates->GetState(due.m_aiItems[i]);
                if (s != 0) c->m_uAnyJudged = 1;
                if (s == 5) c->m_uAnyHit = 1;
            }
        }
    }
    // A strum is wasted when its window ran out and nothing was hit.
    c->m_uStrumWasted = c->m_uAnyHit == 0 && c->m_uStrumExpired != 0 ? 1 : 0;
    return 0;
}

u32 CTraitBadStrumResultHandler::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!c || !(c->m_uBadStrum || c->m_uStrumWasted)) return 0;
    // The strum and taps are used up even when bad strums are not punished; otherwise the same
    // input would be judged again in the next frame.
    c->m_fStrumTimer = 0.0f;
    for (u32& t : c->m_auTouch) t = 0;
    if (c->m_uAutoplay || c->m_uIgnoreBadStrums) return 0;
    c->m_uBadStrum = 1;
    c->m_uBadStrumSeen = 1;
    if (IGuitarScoreStateHook* hook = IGuitarScoreStateHook::Get()) hook->OnStreakBrokenInPlay(c->m_pPlayer);
    PostPlayerEvent(*c, "EVENT_GUITAR_BAD_STRUM");
    c->m_uResultState = (c->m_uAutoplay || c->m_uIgnoreBadStrums) ? 3 : 2;
    return 0;
}

u32 CTraitBatchResultHandler::Bind(void* data, u32 value) {
    CGuitarTraitBase::Bind(data, value);
    if (m_pContext) {
        m_iPlayerIndex = m_pContext->m_iPlayerIndex;
        m_iWindowIndex = m_pContext->m_iWindowIndex;
    }
    return 0;
}

CTraitBatchResultHandler::~CTraitBatchResultHandler() { Exit(); }

u32 CTraitBatchResultHandler::Enter() {
    // Whether to subscribe depends on the bound context, so Bind has to come before Enter.
    if (!m_bSubscribed && m_pContext && m_pContext->PostsEvents() && EventManager::Instance().IsInitialised()) {
        EventManager& ev = EventManager::Instance();
        ev.Subscribe("EVENT_SMART_BOMB_FIRED", EventDelegate(this, &CTraitBatchResultHandler::OnSmartBomb));
        ev.Subscribe("EVENT_PLAYER_DIFFICULTY_DYNAMIC_SWITCH",
                     EventDelegate(this, &CTraitBatchResultHandler::OnDynamicSwitch));
        m_bSubscribed = true;
    }
    return 0;
}

u32 CTraitBatchResultHandler::Exit() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager& ev = EventManager::Instance();
        ev.Unsubscribe("EVENT_SMART_BOMB_FIRED", EventDelegate(this, &CTraitBatchResultHandler::OnSmartBomb));
        ev.Unsubscribe("EVENT_PLAYER_DIFFICULTY_DYNAMIC_SWITCH",
                       EventDelegate(this, &CTraitBatchResultHandler::OnDynamicSwitch));
    }
    m_bSubscribed = false;
    return 0;
}

// Builds the list of chords from which a hammer-on may follow without a strum. While ref is
// FLT_MAX no chord has been accepted; the first one clears the old list and sets the reference
// time, and later ones join only if they start at the same time.
void CTraitBatchResultHandler::CollectFollowOn(i32 chord, u32 trackSlot, u32 difficulty, f32* ref, bool force) {
    CGuitaristData* c = m_pContext;
    if (!c || !c->m_pGemStream || !c->m_pGems) return;
    const CNoteWindow* w = c->GetNoteWindow();
    if (!w) return;
    const SChordRecord* rec = w->GetChord(trackSlot, difficulty, chord);
    const GemRecord* g0 = rec ? c->m_pGems->Get(GemIndexTable::Lookup(*rec, 0)) : nullptr;
    if (!g0) return;
    if (*ref == FLT_MAX) {
        // Only chords actually played may open the list, unless the caller forces it.
        if (!force && GemState(*c, *g0) != CGemStateTable::kDown) return;
        c->m_followOn.Clear();
        *ref = g0->m_fTime;
    } else if (!force && std::fabs(g0->m_fTime - *ref) > kEpsilon) {
        return;
    }
    if (std::fabs(g0->m_fTime - *ref) <= kEpsilon) {
        // The chord itself and its successor go in. For simultaneous chords 8 and 7, taken in that
        // order, the list becomes 8, 9, 7.
        for (i32 k : {chord, chord + 1})
            if (!c->m_followOn.Contains(k)) c->m_followOn.Push(k);
    }
}

// Writes the hit records and lane flags of all played due chords, then posts a single batch event.
// It does not test its pointers: Update calls it only after Ready.
void CTraitBatchResultHandler::ReportHit() {
    CGuitaristData* c = m_pContext;
    const CNoteWindow* w = c->GetNoteWindow();
    m_pHitWindow = w;
    c->m_iMissRun = 0;
    PostPlayerEvent(*c, "EVENT_GUITAR_FAILED_RESET");
    PostPlayerEvent(*c, "EVENT_GUITAR_HIT_NOTE");
    for (u32 l = 0; l < CGuitaristData::kLanes; ++l) c->m_auLanesHit[l] = c->m_auLanesInTime[l] = 0;
    const bool touch = Touch();
    const f32 after = AfterTolerance(*c);
    const f32 grace = GracePeriod(*c);
    const f32 t = c->m_fJudgementTime;
    CChordStateTable& cs = *c->m_pChordStates;
    const i32* ls = cs.m_aiLaneStates;
    const SChordList& due = *w->m_pDue;
    const bool traditional = c->m_pPlayer && c->m_pPlayer->GetGuitarType() == 1;
    for (u32 i = 0; i < due.m_uCount; ++i) {
        SChord ch;
        if (!ViewChord(*c, due.m_aiItems[i], ch) || cs.GetState(ch.index) != 5) continue;
        const GemRecord* g = ch.First();
        // Picks the first gem not yet over to stand for the chord in the checks below; if all are
        // over, the first gem stays.
        for (u32 k = 0; k < ch.n; ++k)
            if (EndOf(*c, *ch.gems[k]) + after > t) {
                g = ch.gems[k];
                break;
            }
        const f32 end = ChordEnd(*c, ch);
        // Mode 0 is a chord without a sustain, 1 one being held, 3 one in its last stretch: with
        // an end of 12.0 and a grace of 0.1, from 11.9 on.
        u32 mode = ch.hasSustain ? (t >= end - grace ? 3u : 1u) : 0u;
        const bool firstLinked = IsLinked(*c, *ch.First());
        // A linked chord has no grace period here: it stays in mode 1 right up to its end.
        if (firstLinked) mode = t < end ? 1u : 3u;
        const bool open = GemTypes::IsOpenNote(GemTypes::TypeOf(*g));
        i32 lane = GemTypes::LaneOf(*g, c->m_iPlayerIndex, touch);
        // Open notes have a negative lane, so the value is brought into 0 to 10 before it indexes
        // the lane states.
        lane = lane < 0 ? 0 : (lane > 10 ? 10 : lane);
        u32 newHit = 1;
        // A sustained chord is played in every frame it is held; lane state 1 or 2 marks the frame
        // that counts as new. An open note has a state of its own for this.
        if (ch.hasSustain && ls[lane] != 1 && ls[lane] != 2) newHit = open && cs.m_iOpenNoteState == 1 ? 1 : 0;
        if (IsLinked(*c, *g) && ls[lane] == 4) newHit = 0;
        // A chord without a sustain is new only in the frame its gems went
        // down: a held hammer-on stays due through its window and is played
        // again each frame, but must not score again.
        if (!ch.hasSustain && !firstLinked && !c->m_newlyDown.Contains(ch.index)) newHit = 0;
        if (i < CGuitaristData::kListSize) {
            CGuitarHitData& h = c->hits[i];
            h.m_iChordIndex = ch.index;
            h.m_pChord = ch.record;
            h.m_uNewHit = newHit;
            h.m_uValid = 1;
            h.m_uSustainMode = mode;
        }
        if (newHit) {
            c->m_uHitBatchPending = 1;
            c->m_uSustainAllowed = 1;
            c->m_uHeldNoteDropped = 0;
            c->m_fLastJudgedGemTime = g->m_fTime;
            // Positive when the note was played late: 10.03 against a gem at 10.00 gives 0.03.
            c->m_fLastHitTimeOffset = t - g->m_fTime;
            c->m_uSustainCount += ch.n;
        }
        i32 lanes[CGuitaristData::kLanes];
        LaneList(*c, ch, lanes);
        for (u32 k = 0; k < CGuitaristData::kLanes; ++k) c->m_aiHitLanes[k] = lanes[k];
        for (i32 L : lanes) {
            if (L < 0) continue;
            if (traditional) {
                c->m_auLanesHit[L] = 1;
                if (ls[L] == 1 || ls[L] == 2 || open) c->m_auLanesInTime[L] = 1;
            } else if (touch) {
                c->m_auLanesHit[L] = 1;
                if (ls[L] == 1) c->m_auLanesInTime[L] = 1;
            } else if (L >= 6) {
                // Other guitars fold their lanes: 0 to 5 go to 0 to 2, and 6 to 10 move down to 3
                // to 7. Lane 4 is shown as 1 and lane 8 as 5.
                c->m_auLanesHit[L - 3] = 1;
                if (ls[L] == 1 || ls[L] == 2 || open) c->m_auLanesInTime[L - 3] = 1;
            } else {
                const i32 M = L % 3;
                c->m_auLanesHit[M] = 1;
                if (ls[M] == 1 || ls[M] == 2 || ls[M + 3] == 1 || open) c->m_auLanesInTime[M] = 1;
            }
        }
    }
    // Cleared after the loop, once every due chord has been reported, so the input that hit them
    // cannot serve another chord later.
    for (u32& k : c->m_auTouch) k = 0;
    c->m_fStrumTimer = 0.0f;
    if (c->m_uHitBatchPending) {
        if (c->PostsEvents()) {
            CEventDataGuitarPlayerHitBatch e;
            e.m_pPlayer = c->m_pPlayer;
            for (u32 i = 0; i < due.m_uCount && i < CEventDataGuitarPlayerHitBatch::kMaxNotes; ++i)
                // The batch carries the chord records of the due chords.
                e.m_apHitNotes[i] = reinterpret_cast<const SNoteRecord*>(
                    w->GetChord(c->GetTrackSlot(), c->GetDifficulty(), due.m_aiItems[i]));
            EventManager::Instance().Post(CEventName("EVENT_GUITAR_HIT_NOTE_BATCH"), SEventArg::Payload(&e));
        }
        f32 ref = FLT_MAX;
        // Runs from the last due chord back, so the latest chord that is down sets the reference
        // time and earlier ones at other times are left out.
        for (u32 i = due.m_uCount; i-- > 0;)
            CollectFollowOn(due.m_aiItems[i], c->GetTrackSlot(), c->GetDifficulty(), &ref, false);
    }
}

u32 CTraitBatchResultHandler::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c)) return 0;
    if (c->m_uAnyJudged) {
        if (c->m_uAnyHit) {
            ReportHit();
        } else {
            // State 3 means a held note was let go too soon. In touch play the event is withheld
            // when the first due chord has a partner with a non-zero index.
            if (c->m_uResultState == 3) {
                c->m_uHeldNoteDropped = 1;
                bool linkedFirst = false;
                const SChordList& due = *c->GetNoteWindow()->m_pDue;
                SChord ch;
                if (Touch() && due.m_uCount && ViewChord(*c, due.m_aiItems[0], ch)) {
                    i32 v = 0;
                    linkedFirst = c->m_pGemStream->FindPartner(c->GetDifficulty(), ch.First()->m_uId, &v) && v != 0;
                }
                if (!linkedFirst) PostPlayerEvent(*c, "EVENT_GUITAR_HELD_NOTE_DROPPED");
            }
            for (u32& k : c->m_auTouch) k = 0;
        }
    }
    const SChordList& due = *c->GetNoteWindow()->m_pDue;
    for (u32 i = 0; i < due.m_uCount && i < CGuitaristData::kListSize; ++i)
        if (c->hits[i].m_uNewHit) {
            c->m_iPreviousChord = c->m_iLastChord;
            c->m_iLastChord = c->hits[i].m_iChordIndex;
            break;
        }
    return 0;
}

void CTraitBatchResultHandler::OnSmartBomb(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataSmartBomb>(kind, payload);
    CGuitaristData* c = m_pContext;
    // Events for other players and those without a last gem are ignored. The last gem's number is
    // used below as a chord index.
    if (!e || !c || e->m_iPlayerIndex != c->m_iPlayerIndex || e->m_iLastGem == -1) return;
    f32 ref = FLT_MAX;
    CollectFollowOn(e->m_iLastGem, c->GetTrackSlot(), c->GetDifficulty(), &ref, false);
}

void CTraitBatchResultHandler::OnDynamicSwitch(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    CGuitaristData* c = m_pContext;
    // Goes on only if the last judged chord was a hit: ReportHit sets the sustain flag and a
    // recorded miss clears it.
    if (!e || !c || e->m_iPlayerIndex != c->m_iPlayerIndex || c->m_uSustainAllowed != 1 || !Ready(c)) return;
    const u32 d = c->GetDifficulty();
    const CNoteWindow* w = c->GetNoteWindow();
    const f32 now = NowKind1(*c);
    // Looks back from the end for the latest chord that has started in the context's difficulty.
    // It is forced into the follow-on list, since its gems need not be marked down.
    for (u32 k = w->GetChordCount(c->GetTrackSlot(), d); k-- > 0;) {
        const GemRecord* g0 = c->m_pGems->Get(GemIndexTable::Lookup(*w->GetChord(c->GetTrackSlot(), d, i32(k)), 0));
        if (g0 && g0->m_fTime <= now) {
            f32 ref = FLT_MAX;
            CollectFollowOn(i32(k), c->GetTrackSlot(), d, &ref, true);
            return;
        }
    }
}

namespace {
// Steps shared by the local and remote miss handlers.
u8 ReportMissedWindow(CGuitaristData& c) {
    const SChordList& due = *c.GetNoteWindow()->m_pDue;
    // A miss does not count against the player while a sustained chord is still being held.
    u8 countsAsMiss = 1;
    for (u32 i = 0; i < due.m_uCount; ++i) {
        SChord ch;
        if (ViewChord(c, due.m_aiItems[i], ch) && ch.hasSustain && c.m_pChordStates->GetState(ch.index) == 5)
            countsAsMiss = 0;
    }
    PostPlayerEvent(c, "EVENT_GUITAR_MISSED_NOTE");
    PostPlayerEvent(c, "EVENT_PLAYER_PUNISHED");
    if (IGuitarScoreStateHook* hook = IGuitarScoreStateHook::Get()) hook->OnStreakDropped(c.m_pPlayer);
    PostPlayerEvent(c, "EVENT_GUITAR_FAILED");
    c.m_iMissRun += 1;
    for (u32& k : c.m_auTouch) k = 0;
    return countsAsMiss;
}

void RecordMissedChord(CGuitaristData& c, i32 chord, u32 i, u8 countsAsMiss) {
    SChord ch;
    if (!ViewChord(c, chord, ch)) return;
    // Overwritten by each chord, so after a batch it holds the lanes of the last chord viewed,
    // even one with state 0.
    LaneList(c, ch, c.m_aiMissedLanes);
    const u32 state = c.m_pChordStates->GetState(chord);
    if (state == 0) return;
    // A sustained chord let go early has been played, so it is reported as dropped and leaves no
    // miss record.
    if (state == 3 && ch.hasSustain) {
        c.m_uHeldNoteDropped = 1;
        PostPlayerEvent(c, "EVENT_GUITAR_HELD_NOTE_DROPPED");
        return;
    }
    // Chords beyond the list get no record but still set the miss flags below.
    if (i < CGuitaristData::kListSize) {
        CGuitarMissData& m = c.misses[i];
        m.m_iPlayerIndex = c.m_iPlayerIndex;
        m.m_iWindowIndex = c.m_iWindowIndex;
        m.m_pWindow = c.GetNoteWindow();
        m.m_uEntry = i;
        m.m_iChordIndex = chord;
        m.m_pChord = ch.record;
        m.m_pChordStates = c.m_pChordStates;
        m.m_pGems = c.m_pGems;
        m.m_iDifficulty = i32(c.GetDifficulty());
        m.m_uValid = 1;
        // Of the states that get this far, only 1 and 2 count as a miss.
        m.m_uCountsAsMiss = countsAsMiss && (state == 1 || state == 2) ? 1 : 0;
    }
    c.m_uMissed = 1;
    c.m_uSustainAllowed = 0;
    c.m_uHeldNoteDropped = 0;
    c.m_fLastJudgedGemTime = ch.First()->m_fTime;
}

// Breaks a hammer-on run when one of its chords has gone by. With 7 and 8 in the list, passing
// chord 7 clears both, so hammer-on 8 needs a strum again; passing chord 6 changes nothing.
void TrimFollowOn(CGuitaristData& c, i32 last) {
    if (last == -1) return;
    for (u32 i = 0; i < c.m_followOn.m_uCount; ++i)
        if (c.m_followOn.m_aiItems[i] <= last) {
            c.m_followOn.Clear();
            break;
        }
}
}  // namespace

u32 CTraitMissedBatchHandler::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c)) return 0;
    const SChordList& passed = *c->GetNoteWindow()->m_pPassed;
    if (passed.m_uCount == 0) return 0;
    const u8 countsAsMiss = ReportMissedWindow(*c);
    for (u32 i = 0; i < passed.m_uCount; ++i) RecordMissedChord(*c, passed.m_aiItems[i], i, countsAsMiss);
    // Safe to index because an empty list has returned above; the last passed chord is the
    // furthest one lost.
    const i32 L = passed.m_aiItems[passed.m_uCount - 1];
    TrimFollowOn(*c, L);
    c->m_iPreviousChord = L;
    // The maximum keeps a late miss from moving the last chord back behind one already hit.
    c->m_iLastChord = std::max(c->m_iLastChord, L);
    return 0;
}

u32 CTraitRemoteMissedBatchHandler::Bind(void* data, u32 value) {
    // A new binding starts with no streak and no pending miss, so nothing noted for the former
    // player is reported for this one.
    CGuitarTraitBase::Bind(data, value);
    m_uLastStreak = 0;
    m_iPendingChord = 0;
    m_uPending = 0;
    return 0;
}
CTraitRemoteMissedBatchHandler::~CTraitRemoteMissedBatchHandler() { Exit(); }
u32 CTraitRemoteMissedBatchHandler::Enter() {
    if (!m_bSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager::Instance().Subscribe("EVENT_RIVALS_INCOMING_PLAYER_UPDATE",
                                           EventDelegate(this, &CTraitRemoteMissedBatchHandler::OnIncoming));
        m_bSubscribed = true;
    }
    return 0;
}

u32 CTraitRemoteMissedBatchHandler::Exit() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe("EVENT_RIVALS_INCOMING_PLAYER_UPDATE",
                                             EventDelegate(this, &CTraitRemoteMissedBatchHandler::OnIncoming));
    m_bSubscribed = false;
    return 0;
}

void CTraitRemoteMissedBatchHandler::OnIncoming(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, payload);
    if (!e) return;
    // The rival's update record as the remote event translator fills it:
    // kind 2 reports a missed batch whose index is b, i is the streak; the
    // event's value word tells the rival's sessions apart.
    const SRemotePlayerUpdate& u = e->m_tUpdate;
    OnRemoteUpdate(e->m_tUserID.Get(), u.m_uI, i32(u.m_uB), u.m_iA == kRemoteMissedBatch, i32(e->m_uValue));
}

// Notes a rival's miss for the next Update instead of judging it here. Updates for other users, or
// while this player has no user id, are ignored.
void CTraitRemoteMissedBatchHandler::OnRemoteUpdate(u64 userId, u32 streak, i32 chord, bool miss, i32 session) {
    CGuitaristData* c = m_pContext;
    if (!c || !c->m_pPlayer || c->m_pPlayer->GetUserID() == CPlayerServices::kNoUser ||
        u64(c->m_pPlayer->GetUserID()) != userId)
        return;
    if (miss) {
        // Only a falling streak makes a miss: from 12 to 0 one is noted, while a second report at
        // 0 adds none.
        if (streak < m_uLastStreak) {
            m_uPending = 1;
            m_iPendingChord = chord;
        }
        // A change of session discards the pending miss, including one noted just above.
        if (m_iLastSession != -1 && session != m_iLastSession) m_uPending = 0;
        m_iLastSession = session;
    }
    m_uLastStreak = streak;
}

u32 CTraitRemoteMissedBatchHandler::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c) || !m_uPending) return 0;
    // Cleared before reporting, so each noted miss is handled once.
    m_uPending = 0;
    const u8 countsAsMiss = ReportMissedWindow(*c);
    const CNoteWindow* w = c->GetNoteWindow();
    // A rival without a difficulty counts the chords of them all.
    const u32 chords = c->GetPlayerChordCount();
    // The index comes from the rival's update, so it is checked against this player's chord count
    // before use.
    if (m_iPendingChord >= 0 && u32(m_iPendingChord) < chords) RecordMissedChord(*c, m_iPendingChord, 0, countsAsMiss);
    const SChordList& passed = *w->m_pPassed;
    if (passed.m_uCount) {
        TrimFollowOn(*c, passed.m_aiItems[passed.m_uCount - 1]);
        c->m_iPreviousChord = passed.m_aiItems[0];
        c->m_iLastChord = std::max(c->m_iLastChord, passed.m_aiItems[0]);
    }
    return 0;
}

// ---- touch and bad input ----

u32 CTraitTouchChecker::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c)) return 0;
    for (u32 l = 0; l < CGuitaristData::kLanes; ++l) c->m_auHeldCopy[l] = c->m_input.held[l];
    // Taps collect until a hit, a bad strum or a failed judgement clears them, so that the taps of
    // a chord may land in different frames. Swipes hold for the current frame only.
    c->m_auTouch[0] |= c->m_input.tapMask;
    c->m_auTouch[1] = c->m_input.swipeLeftMask;
    c->m_auTouch[2] = c->m_input.swipeRightMask;
    const SChordList& due = *c->GetNoteWindow()->m_pDue;
    CChordStateTable& cs = *c->m_pChordStates;
    u32 good = 0, bad = 0;
    const u32 taps = c->m_auTouch[0];
    if (due.m_uCount) {
        bool linkedDone = false;
        const f32 grace = GracePeriod(*c);
        for (u32 i = 0; i < due.m_uCount; ++i) {
            SChord ch;
            if (!ViewChord(*c, due.m_aiItems[i], ch)) continue;
            const bool firstLinked = IsLinked(*c, *ch.First());
            // Of the linked chords due, only the first is judged in a frame; the others keep the
            // verdicts they had.
            if (firstLinked) {
                if (linkedDone) continue;
                linkedDone = true;
            }
            u32 laneSet = 0, g = 0, b = 0;
            bool allHeld = true, allDown = true;
            for (u32 k = 0; k < ch.n; ++k) {
                const GemRecord& gem = *ch.gems[k];
                const i32 L = GemTypes::LaneOf(gem, c->m_iPlayerIndex, true);
                if (L < 0) continue;
                laneSet |= 1u << L;
                const bool heldL = c->m_input.held[L] != 0;
                if (heldL && (taps >> L & 1)) g |= 1u << L;
                bool held = heldL;
                const bool down = GemState(*c, gem) == CGemStateTable::kDown;
                // A short gem already down may be released while the chord's sustained gems go on.
                if (down && !gem.IsSustain() && ch.hasSustain) held = true;
                // On a slide the finger may be anywhere between the two gems' lanes: from lane 0
                // to a partner on lane 2, holding lane 1 counts. Without a partner record only the
                // gem's own lane does.
                if (!held && IsLinked(*c, gem) && (!gem.IsSustain() || EndOf(*c, gem) - grace < c->m_fJudgementTime)) {
                    i32 partner = -1;
                    c->m_pGemStream->FindPartner(c->GetDifficulty(), gem.m_uId, &partner);
                    const GemRecord* p = c->m_pGems->Get(partner);
                    const i32 P = p ? GemTypes::LaneOf(*p, c->m_iPlayerIndex, true) : L;
                    for (i32 x = std::min(L, P); x <= std::max(L, P); ++x)
                        if (x >= 0 && x < 11 && c->m_input.held[x]) held = true;
                }
                allHeld = allHeld && held;
                if (!down) allDown = false;
            }
            // A tap on one of the four touch lanes that this chord does not use is bad for this
            // chord.
            for (u32 l = 0; l < 4; ++l)
                if ((taps >> l & 1) && !(laneSet >> l & 1)) b |= 1u << l;
            bool correct = false;
            const GemRecord& f = *ch.First();
            const u32 swipe = (f.m_uFlags >> 29) == 0 ? (f.m_uFlags >> 15) & 3 : 0;
            // Every lane of the chord must be tapped: lanes 0 and 2 make the mask 5, so a tap on
            // lane 0 alone is not enough.
            const bool covered = (taps & laneSet) == laneSet;
            // A swipe note needs only the swipe in its direction, neither a hold nor a tap.
            if (swipe == 1 || swipe == 2) {
                const u32 mask = swipe == 1 ? c->m_auTouch[1] : c->m_auTouch[2];
                correct = (mask & laneSet) == laneSet;
            } else if (!firstLinked) {
                correct = allHeld && covered;
            } else {
                correct = allHeld;
                // Nothing links to the first gem: it starts a slide and needs its tap.
                if (!allDown) correct = allHeld && covered;
            }
            cs.SetFretsCorrect(ch.index, allHeld);
            cs.SetTouchCorrect(ch.index, correct);
            good |= g;
            bad |= b;
        }
        // A tap that suits one due chord is not bad for missing another: with chords on lanes 0
        // and 1 due, a tap on lane 0 is both good and bad until this line.
        bad &= ~good;
        if (bad) {
            // A wrong tap voids all due chords for this frame, even those tapped correctly.
            for (u32 i = 0; i < due.m_uCount; ++i) cs.SetTouchCorrect(due.m_aiItems[i], false);
            c->m_uBadStrum = 1;
        }
    } else {
        // With nothing due, a tap on any of the four lanes is bad.
        bad = taps & 0xF;
        if (bad) c->m_uBadStrum = 1;
        good = 0;
    }
    auto post = [&](const char* name, u32 mask) {
        if (!c->PostsEvents()) return;
        CEventDataPlayerTouchInput e;
        e.m_iPlayerIndex = c->m_iPlayerIndex;
        e.m_iGuitarIndex = c->m_iWindowIndex;
        e.m_uTouchMask = mask;
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e));
    };
    if (good) post("EVENT_GUITAR_GOOD_TOUCH", good);
    if (bad && !c->m_uAutoplay && !c->m_uIgnoreBadStrums) post("EVENT_GUITAR_BAD_TOUCH", bad);
    return 0;
}

// Looks for frets and strums that do not belong to the chords just played, and takes those chords
// back or ends them. It needs the states set by the note and chord handlers.
u32 CTraitBadInputChecker::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!Ready(c) || c->GetDifficulty() == 0 || c->m_uAutoplay) return 0;
    const SChordList& due = *c->GetNoteWindow()->m_pDue;
    if (due.m_uCount == 0) return 0;
    const bool touch = Touch();
    CChordStateTable& cs = *c->m_pChordStates;
    bool sustainHeld = false;
    for (i32 l : cs.m_aiLaneStates)
        if (l == 3) sustainHeld = true;
    // One list per lane, holding the chords that the lane's extra input spoils. List 0 also takes
    // chords spoilt by a strum during a sustain.
    for (SChordList& l : m_aLaneLists) l.Clear();
    m_extraInput.Clear();
    const SGuitarPlayerInput& in = c->m_input;
    // The bounds come first, so open notes' negative lanes never index the input.
    auto active = [&](i32 lane) { return lane >= 0 && lane < 11 && (in.held[lane] || in.pressed[lane]); };
    for (u32 i = 0; i < due.m_uCount; ++i) {
        SChord ch;
        if (!ViewChord(*c, due.m_aiItems[i], ch) || cs.GetState(ch.index) != 5) continue;
        const bool strummed = touch ? c->m_auTouch[0] != 0 : c->m_uStrumActive != 0;
        i32 lanes[CGuitaristData::kLanes];
        LaneList(*c, ch, lanes);
        if (sustainHeld && strummed) {
            // Strumming during a sustain is excused for an open note, or when the chord's first
            // lane in state 1 or 2 is held, as the strum then belongs to that note.
            bool excused = GemTypes::IsOpenNote(GemTypes::TypeOf(*ch.First()));
            for (i32 L : lanes)
                if (L >= 0 && (cs.m_aiLaneStates[L] == 1 || cs.m_aiLaneStates[L] == 2)) {
                    if (in.held[L]) excused = true;
                    break;
                }
            if (!excused) {
                c->m_uBadStrum = 1;
                m_aLaneLists[0].Push(ch.index);
            }
        }
        if (!c->m_uBadStrum || !sustainHeld || !strummed) {
            if (IsSingleNote(ch, touch)) {
                const i32 own = GemTypes::LaneOf(*ch.First(), c->m_iPlayerIndex, touch);
                // Frets in a lower column may stay down under a single note. For a note on lane 1,
                // lanes 0 and 3 are allowed, while 2, 4 and 5 count as extra.
                const i32 col = own < 0 ? 0 : own % 3;
                for (i32 L = 0; L < 6; ++L)
                    if (L != own && active(L) && L % 3 >= col && !m_aLaneLists[L].Contains(ch.index))
                        m_aLaneLists[L].Push(ch.index);
                if (ch.hammer && c->m_followOn.m_uCount) {
                    SChord p;
                    if (ViewChord(*c, c->m_followOn.m_aiItems[0], p)) {
                        const GemRecord& pg = *p.gems[p.n - 1];
                        const GemRecord& g = *ch.First();
                        const i32 gg = GemTypes::GroupOf(g, touch), pgGroup = GemTypes::GroupOf(pg, touch);
                        // A hammer-on to a lower group than the chord before needs the higher
                        // finger lifted. While such a fret is held on a lane not in state 3, the
                        // hit is undone and the gem waits again.
                        if (gg < pgGroup && pg.m_fTime < g.m_fTime) {
                            for (i32 j = own + 1; j <= 5; ++j)
                                if (gg < j % 3 && cs.m_aiLaneStates[j] != 3 && in.held[j]) {
                                    cs.SetState(ch.index, 0);
                                    SetGemState(*c, g, CGemStateTable::kPending);
                                    break;
                                }
                        }
                    }
                }
            } else {
                bool extra = false;
                // For a chord any lane outside it is extra, lower ones included. Lanes above 5
                // have no list, so they only affect the hammer-on test below.
                for (i32 L = 0; L < 11; ++L) {
                    bool inChord = false;
                    for (i32 x : lanes)
                        if (x == L) inChord = true;
                    if (inChord || !active(L)) continue;
                    extra = true;
                    if (L < 6 && !m_aLaneLists[L].Contains(ch.index)) m_aLaneLists[L].Push(ch.index);
                }
                if (extra && ch.hammer) cs.SetState(ch.index, 0);
            }
        }
        // Lanes the chart lets be held as well.
        for (i32 L = 0; L < 6; ++L)
            if (active(L) && (ch.First()->m_uFlags >> (18 + L) & 1))
                for (u32 k = 0; k < m_aLaneLists[L].m_uCount; ++k)
                    if (m_aLaneLists[L].m_aiItems[k] == ch.index) m_aLaneLists[L].m_aiItems[k] = -1;
        // Gathers each spoilt chord once, however many lanes spoil it. Entries excused above were
        // set to -1 and no longer match.
        for (const SChordList& l : m_aLaneLists)
            if (l.Contains(ch.index) && !m_extraInput.Contains(ch.index)) m_extraInput.Push(ch.index);
    }
    for (u32 e = 0; e < m_extraInput.m_uCount; ++e) {
        if (c->m_uIgnoreBadStrums) break;
        c->m_uBadStrumSeen = 1;
        SChord ch;
        if (!ViewChord(*c, m_extraInput.m_aiItems[e], ch)) continue;
        // A fully held sustain without a link ends early when extra frets come without a strum.
        // State 4 instead of 3 records that a bad strum was involved.
        if (cs.GetState(ch.index) == 5 && ch.hasSustain && !IsLinked(*c, *ch.First()) && AllDown(*c, ch) &&
            !c->m_uStrumActive) {
            FinishChord(*c, ch, c->m_uBadStrum ? 4 : 3);
            ReleasedEarly(*c, e, ch);
            PostPlayerEvent(*c, "EVENT_GUITAR_HELD_NOTE_DROPPED");
        } else if (c->m_uBadStrum) {
            FinishChord(*c, ch, 4);
            ReleasedEarly(*c, e, ch);
            PostPlayerEvent(*c, "EVENT_GUITAR_HELD_NOTE_DROPPED");
        } else {
            // Extra frets without a bad strum only take the hit back, so the chord can still be
            // played while it is due.
            cs.SetState(ch.index, 0);
        }
    }
    return 0;
}

// ---- held notes and whammy ----

u32 CTraitSustainDetector::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!c) return 0;
    // Compares this frame's flag with the last one's, so it must run after the handlers that set
    // it. Neither flag is changed here, because the whammy setter reads the same pair.
    if (!c->m_uSustainHeldLastFrame && c->m_uSustainHeld) PostPlayerEvent(*c, "EVENT_GUITAR_HELD_NOTE_STARTED");
    if (c->m_uSustainHeldLastFrame && !c->m_uSustainHeld) PostPlayerEvent(*c, "EVENT_GUITAR_HELD_NOTE_ENDED");
    return 0;
}

namespace {
void DefaultWhammySink(i32 window, f32 value) {
    // A negative window must be stopped before the cast, which would turn it into a huge index.
    if (window >= 0) SetTrackWhammy(u32(window), value);
}
// Never null: it begins with the default, and SetSink puts the default in place of null. Update
// therefore calls it without a test.
std::atomic<CTraitWhammySetter::WhammySink> g_whammySink{&DefaultWhammySink};
}  // namespace

void CTraitWhammySetter::SetSink(WhammySink sink) { g_whammySink.store(sink ? sink : &DefaultWhammySink); }

u32 CTraitWhammySetter::Update(f32) {
    CGuitaristData* c = m_pContext;
    if (!c) return 0;
    const f32 w = c->m_input.whammy;
    // Small jitter does not count as movement: from 0.50 to 0.51 the bar is still, to 0.53 it
    // moves.
    c->m_uWhammyMoving = std::fabs(w - c->m_fPreviousWhammy) >= 0.02f ? 1 : 0;
    c->m_fPreviousWhammy = w;
    if (!c->m_uSustainHeld) {
        // The first frame after a sustain still goes on to send a zero, which ends the effect on
        // the track. Later frames send nothing and let the next touch sustain take a new starting
        // value.
        if (!c->m_uSustainHeldLastFrame) {
            m_uTouchWhammyActive = 0;
            return 0;
        }
        c->m_fWhammyOutput = 0.0f;
    } else if (!Touch()) {
        c->m_fWhammyOutput = w < 0.0f ? 0.0f : std::min(w, 1.0f);
    } else {
        if (!m_uTouchWhammyActive) {
            m_fTouchWhammyStart = w;
            m_uTouchWhammyActive = 1;
        }
        // Touch whammy is measured from its value at the sustain's start: from 0.2 to 0.6 gives
        // 0.4. A change below the minimum gives zero.
        const f32 d = w - m_fTouchWhammyStart;
        const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
        const f32 minimum = cfg ? cfg->TouchWhammyMinimumWiggle : 0.0f;
        c->m_fWhammyOutput = d < minimum ? 0.0f : std::min(std::fabs(d), 1.0f);
    }
    g_whammySink.load()(c->m_iWindowIndex, c->m_fWhammyOutput);
    return 0;
}
