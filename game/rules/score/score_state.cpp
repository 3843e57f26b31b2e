/*
 * Keeps one guitar player's running score: streak, multiplier, score and base score, and for a
 * track also stars, crowd rating and best results. The figures live in a record picked by whether
 * the player posts events, and the multiplier is built from the streak as notes are counted.
 * Attaching starts the record and subscribes to further events, detaching ends it, and event
 * handlers change the same fields as direct calls do. The track state builds on the base state and
 * borrows the track's figures from an installed source, so its percentages and bests need a song
 * to be attached. Changes are announced through the event manager, for real players only where
 * they concern multiplier or streak.
 */
#include "game/rules/score/score_state.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/guitar_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/score_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/score_math.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/services/game_data.h"

#include <atomic>
#include <cmath>

namespace {
// Neither pointer is owned here. The release store in Install pairs with the acquire load in Get,
// so a thread that sees the pointer also sees the object set up before it.
std::atomic<IGuitarModifierSource*> g_modifiers{nullptr};
std::atomic<ITrackScoreSource*> g_trackSource{nullptr};
std::atomic<bool> g_notesPerLevelLogged{false};

CStreakConfig& Streak() { return *StreakConfig::Create(); }
CScoreConfig& Score() { return *ScoreConfig::Create(); }

// Without an initialised event manager the event is dropped silently, so state changes must not
// depend on its delivery.
void Post(const char* name, IObject& payload, u32 word = kEventArgPayload) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(&payload, word));
}

// One helper serves both directions. The delegate is built anew for each call, so a pair of calls
// must name the same object and the same method. False means that the event manager was not ready
// and nothing was done.
bool Subscribe(const char* name, const EventDelegate& d, bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return false;
    if (on)
        events.Subscribe(name, d);
    else
        events.Unsubscribe(name, d);
    return true;
}

// Brings any difficulty into the five slots of the per-difficulty arrays: -1, used for no
// difficulty, becomes 0 and 7 becomes 4.
i32 DifficultyIndex(i32 d) { return d < 0 ? 0 : d > 4 ? 4 : d; }
}  // namespace

IGuitarModifierSource* IGuitarModifierSource::Get() { return g_modifiers.load(std::memory_order_acquire); }
void IGuitarModifierSource::Install(IGuitarModifierSource* s) { g_modifiers.store(s, std::memory_order_release); }
ITrackScoreSource* ITrackScoreSource::Get() { return g_trackSource.load(std::memory_order_acquire); }
void ITrackScoreSource::Install(ITrackScoreSource* s) { g_trackSource.store(s, std::memory_order_release); }

// The streak code divides by this value and takes remainders with it, so 0 must not get through.
u32 ClampNotesPerLevel(u32 value, const char* source) {
    if (value >= 1) return value;
    // The exchange returns the earlier value, so one line is logged per run. The flag is shared by
    // all sources: once one has been logged, a zero from another stays quiet.
    if (!g_notesPerLevelLogged.exchange(true))
        Log::Print(1, "Score", "%s gives 0 notes per multiplier level; 1 is used", source);
    return 1;
}

SStreakConfigPair::SStreakConfigPair() {
    CStreakConfig& c = Streak();
    notesPerLevel = ClampNotesPerLevel(c.StreakPerMultiplierLevel, "StreakPerMultiplierLevel");
    maxMultiplier = c.MaxMultiplier;
}

// ---------------------------------------------------------------- base state

CGuitarScoreState::CGuitarScoreState(CPlayer* player) : m_pPlayer(player) {
    CStreakConfig& c = Streak();
    m_uNotesPerLevel = m_uNotesPerLevelCopy = ClampNotesPerLevel(c.StreakPerMultiplierLevel, "StreakPerMultiplierLevel");
    m_uMaxMultiplier = c.MaxMultiplier;
    m_uEffectiveMax = c.MaxMultiplier;
    Subscribe("EVENT_SETLIST_ASSIGNED", EventDelegate(this, &CGuitarScoreState::OnSetlistAssigned), true);
    // The player decides the record type once, here. A null player gets the plain record.
    if (IsRealPlayer()) {
        m_pRecord = PlayerHeap::New<CGuitarStatsTelemetryRecord>();
        // The result is kept so that the destructor only unsubscribes what was really subscribed.
        m_bSmartBombSubscribed =
            Subscribe("EVENT_SMART_BOMB_FIRED", EventDelegate(this, &CGuitarScoreState::OnSmartBombFired), true);
    } else {
        m_pRecord = PlayerHeap::New<CGuitarStatsRecord>();
    }
    // The record must exist before this point, as ResetFigures writes the scores through it.
    m_pRecord->Reset(m_pPlayer);
    ResetFigures();
}

// Subscriptions go before the record is deleted, since the smart bomb handler writes to that
// record.
CGuitarScoreState::~CGuitarScoreState() {
    SubscribeAttachEvents(false);
    if (m_bSmartBombSubscribed)
        Subscribe("EVENT_SMART_BOMB_FIRED", EventDelegate(this, &CGuitarScoreState::OnSmartBombFired), false);
    Subscribe("EVENT_SETLIST_ASSIGNED", EventDelegate(this, &CGuitarScoreState::OnSetlistAssigned), false);
    delete m_pRecord;
}

bool CGuitarScoreState::IsRealPlayer() const { return m_pPlayer && m_pPlayer->PostsEvents(); }

// Sets the multiplier back without posting an event. The parameters set by SetMultiplierParams,
// the set list kind and the attachment are left as they are.
void CGuitarScoreState::ResetFigures() {
    m_uBankedStreak = m_uBestBankedStreak = m_uMilestoneLevel = 0;
    m_uHitCount = m_uMissCount = 0;
    m_uStreakCount = m_uStreakSum = 0;
    m_pRecord->SetScore(0);
    m_pRecord->SetBaseScore(0);
    m_uMultiplier = 1;
    m_uMultiplierCount = m_uMultiplierSum = 0;
    m_fMultiplierMultiplier = 1.0f;
    m_bFrozen = 0;
}

void CGuitarScoreState::PostMultiplierEvent(const char* name, i32 oldM, i32 newM, f32 oldF, f32 newF) const {
    // Filtering here lets the methods that change the multiplier call this without asking about
    // the player first.
    if (!IsRealPlayer()) return;
    // The concert type keeps multiplier changes quiet unless the set list asks.
    if (CurrentGameType && CurrentGameType->GetTypeIndex() == 0 && m_iSetlistKind != 1) return;
    CEventDataMultiplierChange e;
    // The index stays -1; a listener finds the player through the pointer.
    e.m_iPlayerIndex = -1;
    e.m_pPlayer = m_pPlayer;
    e.m_iPreviousMultiplier = oldM;
    e.m_iMultiplier = newM;
    e.m_fPreviousModifier = oldF;
    e.m_fModifier = newF;
    Post(name, e);
}

// The fraction is cut off: a multiplier of 3 with a modifier of 1.5 gives 4.5 and counts as 4.
u32 CGuitarScoreState::GetEffectiveMultiplier() const { return u32(f32(m_uMultiplier) * m_fMultiplierMultiplier); }

// Does not check the maximum itself. IncrementStreak tests it before calling, while
// OnIncreaseMultiplierBase does not; a value above the effective maximum is brought down at the
// next IncrementStreak.
void CGuitarScoreState::IncreaseMultiplier() {
    const u32 old = m_uMultiplier++;
    PostMultiplierEvent("EVENT_STATS_MULTIPLIER_INCREASED", i32(old), i32(m_uMultiplier), m_fMultiplierMultiplier,
                        m_fMultiplierMultiplier);
}

// The event name is the same whichever way the value moves, so a listener must compare the
// previous and the new multiplier.
void CGuitarScoreState::SetMultiplier(u32 m) {
    const u32 old = m_uMultiplier;
    m_uMultiplier = m;
    PostMultiplierEvent("EVENT_STATS_MULTIPLIER_INCREASED", i32(old), i32(m), m_fMultiplierMultiplier,
                        m_fMultiplierMultiplier);
}

// Only the modifier changes, so both multiplier fields of the event carry the same number.
void CGuitarScoreState::SetMultiplierMultiplier(f32 f) {
    const f32 old = m_fMultiplierMultiplier;
    m_fMultiplierMultiplier = f;
    PostMultiplierEvent("EVENT_STATS_MULTIPLIER_INCREASED", i32(m_uMultiplier), i32(m_uMultiplier), old, f);
}

void CGuitarScoreState::ResetMultiplierMultiplier() {
    const f32 old = m_fMultiplierMultiplier;
    m_fMultiplierMultiplier = 1.0f;
    PostMultiplierEvent("EVENT_STATS_MULTIPLIER_RESET", i32(m_uMultiplier), i32(m_uMultiplier), old, 1.0f);
}

// The effective maximum is not worked out again here; that happens at the next IncrementStreak or
// SetMultiplierParams.
void CGuitarScoreState::ClearMaxMultiplierBonus() {
    m_uMaxBonus = 0;
    PostMultiplierEvent("EVENT_STATS_MULTIPLIER_DECREASED", i32(m_uMultiplier), i32(m_uMaxMultiplier),
                        m_fMultiplierMultiplier, m_fMultiplierMultiplier);
}

u32 CGuitarScoreState::GetNotesHitPercentage() const {
    const u32 hit = m_pRecord->GetNotesHit();
    const u32 missed = m_pRecord->GetNotesMissed();
    // Before the first note the division would be 0 by 0. Otherwise the result is cut to a whole
    // percent: 2 hit and 1 missed give 66.
    if (hit == 0 && missed == 0) return 0;
    return u32(f32(hit) / (f32(hit) + f32(missed)) * 100.0f);
}

// The part of the current level already filled: with 10 notes per level a streak of 13 gives 0.3,
// and a streak of 20 starts again at 0.
f32 CGuitarScoreState::GetStreakProgress() const {
    const u32 n = m_uNotesPerLevel ? m_uNotesPerLevel : 1;
    return f32(GetStreak() % n) / f32(n);
}

void CGuitarScoreState::SetScores(i32 score, i32 baseScore) {
    m_pRecord->SetScore(score);
    m_pRecord->SetBaseScore(baseScore);
}

void CGuitarScoreState::SetMultiplierParams(u32 notesPerLevel, u32 maximum, f32 scoreMultiplier, u32 fourth) {
    m_uNotesPerLevel = ClampNotesPerLevel(notesPerLevel, "The guitar modifiers");
    m_uMaxMultiplier = maximum;
    m_fScoreMultiplier = scoreMultiplier;
    m_uFourth = fourth;
    m_uNotesPerLevelCopy = m_uNotesPerLevel;
    // Needs the new maximum stored above. The factor also scales the bonus: a maximum of 4, a
    // bonus of 1 and a factor of 2 allow 10.
    m_uEffectiveMax = m_uMaxFactor * (m_uMaxMultiplier + m_uMaxBonus);
}

SGuitarModifierRecord CGuitarScoreState::GetMultiplierParams() const {
    return {m_fScoreMultiplier, m_uMaxMultiplier, m_uNotesPerLevel, m_uFourth};
}

void CGuitarScoreState::RefreshMultiplierParams() {
    if (!IsRealPlayer() || !m_pPlayer->HasRole(kRoleGuitar)) return;
    const CPlayerDataRemote* remote = m_pPlayer->Find<CPlayerDataRemote>();
    // A remote player's parameters are not taken from the local modifiers or configuration;
    // whatever was set last stays.
    if (remote && remote->m_bRemote) return;
    SGuitarModifierRecord r;
    // The installed source counts only while the link set by Attach holds. Without it, or when the
    // source has no record for the player, the streak configuration applies with a score
    // multiplier of 1.
    IGuitarModifierSource* source = m_bModifierLink ? IGuitarModifierSource::Get() : nullptr;
    if (source && source->GetCurrentRecord(m_pPlayer, r)) {
        SetMultiplierParams(r.notesPerLevel, r.maxMultiplier, r.scoreMultiplier, r.fourth);
    } else {
        CStreakConfig& c = Streak();
        SetMultiplierParams(ClampNotesPerLevel(c.StreakPerMultiplierLevel, "StreakPerMultiplierLevel"), c.MaxMultiplier,
                            1.0f, 0);
    }
}

void CGuitarScoreState::UpdateHighestMultiplier() {
    // Refreshes the limits and the score multiplier used by later notes; the effective multiplier
    // compared below does not depend on them.
    RefreshMultiplierParams();
    const u32 e = GetEffectiveMultiplier();
    if (e > m_pRecord->GetHighestMultiplier()) m_pRecord->SetHighestMultiplier(e);
}

// The effective multiplier goes into both scores, the score multiplier only into the first. With
// 50 points, a multiplier of 4 and a score multiplier of 1.5, the score gains 300 and the base
// score 200.
void CGuitarScoreState::AddScore(i32 points) {
    const u32 e = GetEffectiveMultiplier();
    const i32 gained = ScoreMath::Clamp(f64(f32(e) * f32(points) * m_fScoreMultiplier));
    m_pRecord->SetScore(ScoreMath::Add(m_pRecord->GetScore(), gained));
    m_pRecord->SetBaseScore(ScoreMath::Add(m_pRecord->GetBaseScore(), ScoreMath::Mul(f64(e), f64(points))));
}

void CGuitarScoreState::IncrementStreak() {
    u32 streak = m_pRecord->GetStreak();
    // At the configured limit the streak stands still, but the multiplier checks below still run.
    if (streak < Streak().MaxStreakValue) {
        ++streak;
        m_pRecord->SetStreak(streak);
    }
    if (streak > m_pRecord->GetHighestStreak()) {
        m_pRecord->SetHighestStreak(streak);
        // Remembers the difficulty under which the best streak was last raised; a streak that only
        // equals the best does not change it.
        m_iBestStreakDifficulty = m_pPlayer ? m_pPlayer->GetMenuDifficulty() : -1;
    }
    // Worked out again for each note, because the bonus can change without a call to
    // SetMultiplierParams.
    m_uEffectiveMax = m_uMaxFactor * (m_uMaxMultiplier + m_uMaxBonus);
    const u32 perLevel = m_uNotesPerLevel ? m_uNotesPerLevel : 1;
    // With 10 notes per level and an effective maximum of 4, streaks of 10, 20 and 30 raise the
    // multiplier to 2, 3 and 4, and a streak of 40 leaves it there.
    if (streak % perLevel == 0 && m_uMultiplier < m_uEffectiveMax) IncreaseMultiplier();
    // Catches a maximum that shrank in the meantime. If a doubled maximum of 8 falls back to 4, a
    // multiplier of 8 drops to 4 with the next note.
    if (m_uMultiplier > m_uEffectiveMax) {
        const u32 old = m_uMultiplier;
        m_uMultiplier = m_uMaxMultiplier;
        PostMultiplierEvent("EVENT_STATS_MULTIPLIER_DECREASED", i32(old), i32(m_uMultiplier), m_fMultiplierMultiplier,
                            m_fMultiplierMultiplier);
    }
}

void CGuitarScoreState::OnStreakDropped() {
    const u32 s = m_pRecord->GetStreak();
    // Empty streaks would pull the average down, so they are left out: drops at 10, 0 and 30
    // average 20.
    if (s != 0) {
        m_uStreakSum += s;
        ++m_uStreakCount;
        m_pRecord->SetAverageStreak(f32(m_uStreakSum) / f32(m_uStreakCount));
    }
    // A frozen state keeps its streak and multiplier; only the average above has taken note of the
    // drop.
    if (m_bFrozen) return;
    m_pRecord->SetStreak(0);
    m_uMilestoneLevel = 0;
    // Both values must be read before the multiplier goes back to 1: the reset event and the drop
    // size need the first, the average the second.
    const u32 m = m_uMultiplier;
    const u32 e = GetEffectiveMultiplier();
    // Only effective multipliers of 2 or more enter the average, so drops without a raised
    // multiplier do not count.
    if (e >= 2) {
        m_uMultiplierSum += e;
        ++m_uMultiplierCount;
        m_pRecord->SetAverageMultiplier(f32(m_uMultiplierSum) / f32(m_uMultiplierCount));
    }
    m_uMultiplier = 1;
    PostMultiplierEvent("EVENT_STATS_MULTIPLIER_RESET", i32(m), 1, m_fMultiplierMultiplier, m_fMultiplierMultiplier);
    u32 drop = 0;
    // The drop size stops at 4. Between 2 and 4 it equals the old multiplier, but only if the HUD
    // configuration gives a shake above 0 for that level; without that configuration it is 0 and
    // no event follows.
    if (m >= 5) {
        drop = 4;
    } else if (m >= 2) {
        const CHUDCommonConfig* hud = HUDCommonConfig::Get();
        const f32 shake = !hud                 ? 0.0f
                          : m == 2             ? hud->settings.HighwayShakeAmountMul2
                          : m == 3             ? hud->settings.HighwayShakeAmountMul3
                                               : hud->settings.HighwayShakeAmountMul4;
        drop = shake > 0.0f ? m : 0;
    }
    if (drop != 0 && IsRealPlayer() && m_pPlayer->HasRole(kRoleGuitar)) {
        CEventDataGuitarPlayerStreak e2;
        e2.m_iPlayerIndex = -1;
        e2.m_pPlayer = m_pPlayer;
        e2.m_iGuitarIndex = -1;
        e2.m_uStreak = drop;
        Post("EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED", e2);
    }
}

void CGuitarScoreState::SubscribeAttachEvents(bool on) {
    // The flag makes repeated calls do nothing, so Detach and the destructor can both ask for the
    // removal.
    if (on == m_bAttachEventsSubscribed) return;
    Subscribe("EVENT_INCREASE_MULTIPLIER_BASE", EventDelegate(this, &CGuitarScoreState::OnIncreaseMultiplierBase), on);
    Subscribe("EVENT_GAMEMODE_QBTV_UNLOADED", EventDelegate(this, &CGuitarScoreState::OnChannelUnloaded), on);
    m_bAttachEventsSubscribed = on;
}

void CGuitarScoreState::Attach(const char* name) {
    if (IsRealPlayer()) SubscribeAttachEvents(true);
    m_name = name ? name : "";
    // Begin is matched by the End in Detach.
    m_pRecord->Begin(m_pPlayer);
    m_bAttached = 1;
    // From here RefreshMultiplierParams may ask the modifier source.
    if (IsRealPlayer()) m_bModifierLink = true;
}

void CGuitarScoreState::Detach() {
    // Ends the record only if Attach began it, so a second Detach has no effect.
    if (!m_bAttached) return;
    m_pRecord->End(m_pPlayer);
    m_bAttached = 0;
    SubscribeAttachEvents(false);
    m_bModifierLink = false;
}

void CGuitarScoreState::Reset() {
    m_pRecord->Reset(m_pPlayer);
    m_iBestStreakDifficulty = -1;
    ResetFigures();
}

// Restarts streak and multiplier during play. Unlike Reset it keeps the hit and miss counts and
// the sums behind the averages.
void CGuitarScoreState::InGameReset() {
    m_pRecord->ResetStreak(m_pPlayer);
    m_uBankedStreak = 0;
    m_uMilestoneLevel = 0;
    // Set before the call below, so that the reset event already reports a multiplier of 1.
    m_uMultiplier = 1;
    ResetMultiplierMultiplier();
    m_bFrozen = 0;
}

void CGuitarScoreState::OnSetlistAssigned(u32, u32 kind, u32, uptr value) {
    if (const auto* e = PayloadAs<CEventDataSetlistInfo>(kind, value)) m_iSetlistKind = i32(e->m_uState);
}

void CGuitarScoreState::OnSmartBombFired(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSmartBomb>(kind, value);
    // The bomb names its player by index, not by pointer, and counts only while attached.
    if (!e || !m_bAttached || !m_pPlayer || e->m_iPlayerIndex != m_pPlayer->GetPlayerIndex()) return;
    const i32 points = ScoreMath::Clamp(f64(e->m_uScore));
    // The bomb's points skip the effective multiplier that AddScore applies: 1000 points with a
    // score multiplier of 1.5 add 1500 to the score and 1000 to the base score.
    m_pRecord->SetScore(ScoreMath::Add(m_pRecord->GetScore(), ScoreMath::Clamp(f64(f32(points) * m_fScoreMultiplier))));
    m_pRecord->SetBaseScore(ScoreMath::Add(m_pRecord->GetBaseScore(), points));
    // Each gem in range counts as a hit note and a streak step, so one bomb can raise the
    // multiplier by several levels.
    for (u32 i = 0; i < e->m_uGemsInRange; ++i) {
        IncrementStreak();
        m_pRecord->SetNotesHit(m_pRecord->GetNotesHit() + 1);
    }
}

void CGuitarScoreState::OnIncreaseMultiplierBase(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    if (e && e->m_pPlayer && e->m_pPlayer == m_pPlayer) IncreaseMultiplier();
}

// Until the next Attach the parameters come from the streak configuration again.
void CGuitarScoreState::OnChannelUnloaded(u32, u32, u32, uptr) { m_bModifierLink = false; }

// ------------------------------------------------------------ track state

CGuitarTrackScoreState::CGuitarTrackScoreState(CPlayer* player) : CGuitarScoreState(player) {
    // The same choice as the base class makes for its own record, so both records of a player are
    // of one kind.
    if (IsRealPlayer())
        m_pNoteRecord = PlayerHeap::New<CNoteTypeStatsTelemetryRecord>();
    else
        m_pNoteRecord = PlayerHeap::New<CNoteTypeStatsRecord>();
    m_pRecord->Reset(m_pPlayer);
    ResetFigures();
    m_pNoteRecord->Reset(m_pPlayer);
}

CGuitarTrackScoreState::~CGuitarTrackScoreState() {
    // Handlers such as OnRivalsEnded use the note record, so they must be gone before it is
    // deleted. The base destructor then frees the other record.
    DetachTrackEvents();
    delete m_pNoteRecord;
}

void CGuitarTrackScoreState::AttachToSong(const char* name) {
    m_bTrackLink = true;
    // The figures stay with the source; this state only points at them and has to cope with null.
    m_pFigures = ITrackScoreSource::Get() ? ITrackScoreSource::Get()->GetTrackFigures() : nullptr;
    // The difficulty the song starts at: a marked player keeps its bests
    // under it even when the difficulty moves during the song.
    m_iSongStartDifficulty = m_pPlayer ? m_pPlayer->GetDifficulty() : -1;
    Attach(name);
    m_pNoteRecord->Begin(m_pPlayer);
    m_bActive = 1;
    AttachTrackEvents();
}

void CGuitarTrackScoreState::DetachFromSong() {
    DetachTrackEvents();
    Detach();
    m_pNoteRecord->End(m_pPlayer);
    // With the link cleared, a track published later cannot hand the figures back to a detached
    // state.
    m_bTrackLink = false;
    m_pFigures = nullptr;
    m_bActive = 0;
}

void CGuitarTrackScoreState::AttachTrackEvents() {
    if (m_bTrackEvents) return;
    // Another player's state does not need these two, as their work is for real players; the
    // events below go to every track state.
    if (IsRealPlayer()) {
        Subscribe("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET",
                  EventDelegate(this, &CGuitarTrackScoreState::OnDifficultyChangeReset), true);
        Subscribe("EVENT_STATE_LEADOUT_ENTER", EventDelegate(this, &CGuitarTrackScoreState::OnLeadOut), true);
    }
    Subscribe("EVENT_GAMEPONENT_DATA_PUBLISH_TRACK", EventDelegate(this, &CGuitarTrackScoreState::OnTrackPublished),
              true);
    for (const char* n : {"EVENT_RIVALS_STOP", "EVENT_RIVALS_PLAYER_LEFT", "EVENT_RIVALS_ARENA_STOPPED"})
        Subscribe(n, EventDelegate(this, &CGuitarTrackScoreState::OnRivalsEnded), true);
    m_bTrackEvents = true;
}

void CGuitarTrackScoreState::DetachTrackEvents() {
    if (!m_bTrackEvents) return;
    Subscribe("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET",
              EventDelegate(this, &CGuitarTrackScoreState::OnDifficultyChangeReset), false);
    Subscribe("EVENT_STATE_LEADOUT_ENTER", EventDelegate(this, &CGuitarTrackScoreState::OnLeadOut), false);
    Subscribe("EVENT_GAMEPONENT_DATA_PUBLISH_TRACK", EventDelegate(this, &CGuitarTrackScoreState::OnTrackPublished),
              false);
    for (const char* n : {"EVENT_RIVALS_STOP", "EVENT_RIVALS_PLAYER_LEFT", "EVENT_RIVALS_ARENA_STOPPED"})
        Subscribe(n, EventDelegate(this, &CGuitarTrackScoreState::OnRivalsEnded), false);
    m_bTrackEvents = false;
}

f32 CGuitarTrackScoreState::GetScorePercentAt(i32 d) const {
    // Also covers a missing player, for whom GetScorePercent passes -1.
    if (!m_pFigures || !m_pFigures->hasStatistics || d < 0 || d > 4) return 0.0f;
    const i32 max = m_pFigures->maxScore[d];
    if (max == 0) return 0.0f;
    // A score of 45000 against a maximum of 60000 gives 75. The result is not capped at 100.
    return f32(m_pRecord->GetScore()) / f32(max) * 100.0f;
}

f32 CGuitarTrackScoreState::GetScorePercent() const {
    return GetScorePercentAt(m_pPlayer ? m_pPlayer->GetDifficulty() : -1);
}

// Turns the score percentage into a meter on which the five star bands are worth 10, 15, 19, 22
// and 24, together 90; the last 10 lie beyond the fifth star. If the stars stood at 10, 20, 30, 40
// and 50 percent, 25 percent would fill two bands and half the third: 10 + 15 + 9.5 = 34.5.
f32 CGuitarTrackScoreState::GetStarMeter(i32 d) const {
    const CScoreConfig& c = Score();
    const f32 p = GetScorePercentAt(d);
    const f32 F[6] = {0.0f, f32(c.OneStar), f32(c.TwoStar), f32(c.ThreeStar), f32(c.FourStar), f32(c.FiveStar)};
    // Reaches 100 at twice the fifth star's percentage: with that star at 50, a score of 75
    // percent gives 95. The test for 0 avoids a division by zero.
    if (p > F[5]) return F[5] > 0.0f ? 90.0f + 10.0f * (p - F[5]) / F[5] : 100.0f;
    static constexpr f32 kWeights[6] = {0.0f, 10.0f, 15.0f, 19.0f, 22.0f, 24.0f};
    f32 meter = 0.0f;
    for (u32 k = 1; k <= 5; ++k) {
        // A percentage exactly on a star goes to the part below, which then adds the whole weight,
        // so the meter has no jump there.
        if (p > F[k]) {
            meter += kWeights[k];
            continue;
        }
        // A band without width (a star of 0 percent) holds p at its start.
        const f32 band = F[k] - F[k - 1];
        if (band > 0.0f) meter += kWeights[k] * (p - F[k - 1]) / band;
        break;
    }
    return meter;
}

void CGuitarTrackScoreState::UpdateStars() {
    if (!m_bActive || !m_bAttached || !m_pFigures || !m_pFigures->hasRecord) return;
    const u32 s = m_pRecord->GetStars();
    // The number of stars already won is the index of the next threshold, so 5 would read past the
    // arrays.
    if (s > 4) return;
    const CScoreConfig& c = Score();
    const u32 defaults[5] = {c.OneStar, c.TwoStar, c.ThreeStar, c.FourStar, c.FiveStar};
    const i32 own = m_pFigures->starThreshold[s];
    // A negative threshold in the track's figures means that the track has none of its own and the
    // configured one applies.
    const u32 t = own < 0 ? defaults[s] : u32(own);
    // At most one star is added per call, and none is taken away. The percentage is cut first, so
    // 74.9 does not reach a threshold of 75.
    if (u32(GetScorePercent()) >= t) m_pRecord->SetStars(s + 1);
}

void CGuitarTrackScoreState::UpdateCrowd(f32 step, f32 presenceStart, f32 presenceEnd) {
    if (!m_bActive || !m_bAttached) return;
    ITrackScoreSource* source = ITrackScoreSource::Get();
    SCrowdTrackEntry entry;
    if (!source || !source->GetCurrentEntry(entry)) return;
    // Posted again on every call for as long as the entry stays in this state.
    if (entry.assetState == 2) {
        CEventDataTrackAssetError e;
        e.m_szPath = entry.assetName ? entry.assetName : "";
        e.m_iErrorKind = 2;
        Post("EVENT_TRACK_ASSET_ERROR", e);
        return;
    }
    if (entry.assetState != 0 || !entry.transition) return;
    SCrowdTransition& v = *entry.transition;
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    const f32 t = clock ? clock->GetTime() : 0.0f;
    // Nothing is counted before the window opens or while its end is not a number.
    if (t < presenceStart || std::isnan(presenceEnd)) return;
    // The time is added to the source's own transition object, not to a copy held here.
    if (v.state == 1) v.positiveTime += step;
    // A window without length (before the presence times arrive) rates 0.
    // Scaling before dividing keeps whole percentages whole.
    const f32 window = presenceEnd - presenceStart;
    // Measured against the whole window and rounded up: 30.5 seconds of 200 give 15.25, hence 16.
    const f32 P = window > 0.0f ? std::ceil(v.positiveTime * 100.0f / window) : 0.0f;
    m_pRecord->SetPositivePercentage(P);
    const CScoreConfig& c = Score();
    const u32 thresholds[5] = {c.TwoThumbsDown, c.OneThumbDown, c.OneThumbUp, c.TwoThumbsUp, c.RockHand};
    const u32 r = m_pRecord->GetCrowdRating();
    // The current rating picks the next threshold. It climbs at most one step per call and does
    // not fall here, even if the percentage does.
    if (r <= 4 && P >= f32(thresholds[r])) m_pRecord->SetCrowdRating(r + 1);
    if (t > 0.0f) {
        // The second figure is measured against the time passed so far: 30 positive seconds after
        // 40 give 75, where a window of 200 gives 15.
        const f32 elapsed = t - presenceStart;
        f32 Q = elapsed > 0.0f ? v.positiveTime * 100.0f / elapsed : 0.0f;
        // The step added above can exceed the elapsed time just after the start, which would give
        // more than 100.
        Q = Q < 0.0f ? 0.0f : Q > 100.0f ? 100.0f : Q;
        m_pNoteRecord->SetCrowdPositivePercentage(std::ceil(Q));
    }
}

void CGuitarTrackScoreState::UpdateTrackBests() {
    if (!m_bActive || !m_bAttached || !IsRealPlayer() || !m_pFigures || !m_pFigures->hasRecord ||
        !m_pFigures->trackingEnabled)
        return;
    const CGameData* data = CGameData::Get();
    const i32 index = m_pPlayer->GetPlayerIndex();
    // The index is tested before the conversion, since a negative one would become a huge unsigned
    // number.
    const bool marked = data && index >= 0 && data->IsSongStartBestsMarked(u32(index));
    const i32 d = DifficultyIndex(marked ? m_iSongStartDifficulty : m_pPlayer->GetMenuDifficulty());
    const u32 percent = u32(GetScorePercent());
    // Each best is raised on its own, so the three values of a difficulty can come from different
    // performances.
    if (percent > m_pFigures->bestScorePercentage[d]) m_pFigures->bestScorePercentage[d] = percent;
    if (m_pRecord->GetHighestStreak() > m_pFigures->bestHighestStreak[d])
        m_pFigures->bestHighestStreak[d] = m_pRecord->GetHighestStreak();
    if (m_pRecord->GetScore() > m_pFigures->bestScore[d]) m_pFigures->bestScore[d] = m_pRecord->GetScore();
}

void CGuitarTrackScoreState::OnStreakDropped() {
    // Must come before the base call, which sets the multiplier back to 1; the event carries the
    // effective multiplier being lost. A frozen state loses nothing, so it sends no event, but the
    // base call still updates the average.
    if (!m_bFrozen && IsRealPlayer()) {
        CEventDataGuitarPlayerStreak e;
        e.m_iPlayerIndex = -1;
        e.m_pPlayer = m_pPlayer;
        e.m_iGuitarIndex = -1;
        e.m_uStreak = GetEffectiveMultiplier();
        Post("EVENT_GUITAR_STREAK_DROPPED", e);
    }
    CGuitarScoreState::OnStreakDropped();
}

// With the first gem at 5.0 seconds and a tolerance of 0.1, this holds until 4.9. Without track
// statistics it is false, so callers treat the song as already in play.
bool CGuitarTrackScoreState::BeforeFirstGem(i32 d) const {
    if (!m_pFigures || !m_pFigures->hasStatistics) return false;
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    const f32 now = clock ? clock->GetGameTimeWithOffset(1) : 0.0f;
    const CGuitarConfig* guitar = GuitarConfig::Get();
    const f32 before = guitar ? guitar->GetGemBeforeTolerance(u32(DifficultyIndex(d))) : 0.0f;
    return now < m_pFigures->firstGemTime - before;
}

void CGuitarTrackScoreState::OnStreakBrokenInPlay() {
    // The mark stays until ResetTrackFields clears it; a break before the first gem can be hit
    // does not set it.
    if (m_pPlayer && m_pPlayer->GetDifficulty() != -1 && !BeforeFirstGem(m_pPlayer->GetDifficulty()))
        m_uBrokenInPlay = 1;
    // Calls the base version by name, so the dropped event of this class's own override is not
    // posted.
    CGuitarScoreState::OnStreakDropped();
}

// Counts the milestones the streak has already passed at the current difficulty. With values of
// 25, 50 and 100 a streak of 60 gives level 2. A value of 0 ends the list early.
void CGuitarTrackScoreState::RecountMilestones() {
    const i32 d = DifficultyIndex(m_pPlayer ? m_pPlayer->GetDifficulty() : 0);
    const CStreakConfig& c = Streak();
    const u32 streak = GetStreak();
    u32 level = 0;
    while (level < kMaxMilestoneLevel && c.StreakValue[d][level] != 0 && c.StreakValue[d][level] <= streak) ++level;
    m_uMilestoneLevel = level;
}

void CGuitarTrackScoreState::Reset() {
    CGuitarScoreState::Reset();
    ResetTrackFields();
}

void CGuitarTrackScoreState::ResetTrackFields() {
    m_pNoteRecord->Reset(m_pPlayer);
    m_uBrokenInPlay = m_uDifficultyChanged = 0;
    m_abGuitarFlags[0] = m_abGuitarFlags[1] = m_abGuitarFlags[2] = 0;
}

void CGuitarTrackScoreState::OnDifficultyChangeReset(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, value);
    // Either the pointer or the index is enough to match the player.
    if (!e || !m_pPlayer || (e->m_pPlayer != m_pPlayer && e->m_iPlayerIndex != m_pPlayer->GetPlayerIndex())) return;
    if (!m_bAttached || !m_pFigures || !m_pFigures->setlistFlag) return;
    if (!BeforeFirstGem(m_pPlayer->GetDifficulty())) m_uDifficultyChanged = 1;
    // The milestone values differ by difficulty while the streak goes on, so the level has to be
    // found again.
    RecountMilestones();
}

// Stores the star result at the end of the song; the other bests are kept up by UpdateTrackBests.
void CGuitarTrackScoreState::OnLeadOut(u32, u32, u32, uptr) {
    if (!m_bActive || !m_bAttached || !IsRealPlayer() || !m_pPlayer->Find<CPlayerDataDifficulty>()) return;
    if (!m_pFigures || !m_pFigures->hasRecord || !m_pFigures->trackingEnabled) return;
    const i32 d = DifficultyIndex(m_pPlayer->GetMenuDifficulty());
    if (m_pRecord->GetStars() > m_pFigures->bestStars[d]) m_pFigures->bestStars[d] = m_pRecord->GetStars();
}

void CGuitarTrackScoreState::OnTrackPublished(u32, u32, u32, uptr) {
    // Fetches the pointer again because the published track may have other figures than the ones
    // held.
    if (m_bTrackLink && ITrackScoreSource::Get()) m_pFigures = ITrackScoreSource::Get()->GetTrackFigures();
}

void CGuitarTrackScoreState::OnRivalsEnded(u32, u32, u32, uptr) {
    const CPlayerDataRemote* remote = m_pPlayer ? m_pPlayer->Find<CPlayerDataRemote>() : nullptr;
    // Only the state of a remote player is cleared; a local player's figures survive the end of
    // the rivals session.
    if (!remote || !remote->m_bRemote) return;
    // The base version called by name leaves out the track fields, so they are reset separately.
    CGuitarScoreState::Reset();
    ResetTrackFields();
}
