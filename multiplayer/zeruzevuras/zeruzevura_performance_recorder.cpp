/*
 * Gathers one song's play into m_song from events and per-frame samples, then turns it into moving
 * averages in a heap-allocated profile that exists only between Start and Stop. A stage song's
 * begin clears the tallies, the vanta handlers and SampleWith fill them, and the lead-out runs
 * Fold. Commit comes after Fold, because it depends on the coverage and the profile weight that
 * Fold works out, and it ends by handing the profile to the writer. Too little coverage or an
 * autoplayed song leaves the averages as they were. The reader downloads into the same profile, so
 * its lifetime is tied to the reader's.
 */
#include "multiplayer/zeruzevuras/zeruzevura_performance_recorder.h"

#include "core/event/event_manager.h"
#include "game/config/cloud_config.h"
#include "game/config/touch_play.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/session/song_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kLeadOut = "EVENT_STATE_LEADOUT_ENTER";
constexpr const char* kActivated = "EVENT_VANTAPOWER_ACTIVATED";
constexpr const char* kDeactivated = "EVENT_VANTAPOWER_DEACTIVATED";
constexpr const char* kCompleted = "EVENT_VANTAPOWER_SECTION_COMPLETED";
constexpr const char* kFailed = "EVENT_VANTAPOWER_SECTION_FAILED";

// Falls back to 0 without a game-time record, so times taken then carry no information but nothing
// is dereferenced.
f32 GameTime() {
    const CGameTimeRecord* time = CGameTimeRecord::Get();
    return time ? time->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected) : 0.0f;
}

CPlayer* PlayerAt(i32 index) {
    const CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerAtIndex(index) : nullptr;
}

CGuitarScoreState* ScoreOf(const CPlayer* player) {
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    return stats ? stats->GetGuitarStatistics() : nullptr;
}

// The local player's level: its superstar status once the statistics are in.
bool LevelOf(const CPlayer* player, u32& level) {
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    if (!superstar || !superstar->IsReady()) return false;
    // The output is written only on success, so a caller must supply its own value for the false
    // case, as Fold does with 0.
    level = superstar->GetStatus();
    return true;
}

void Toward(f32& value, f32 target, f32 w) { value += w * (target - value); }
}  // namespace

// Linear between the two ends: at dt = 1.55 s, x is 1.45, half of 2.9, and the weight is 1.
// Negative gaps count as 0.1 s or less.
f32 ZeruzevuraLearning::TransitionWeight(f32 dt) {
    f32 x = dt < 0.1f ? 0.0f : dt - 0.1f;
    if (dt > 3.0f) x = 2.9f;
    return 2.0f * (1.0f - x / 2.9f);
}

// The song moves only the entry of its own intensity by averaging; the others change only if they
// have drifted outside the range allowed by their neighbour. With d = 3, an own entry of 0.5, x =
// 0.7 and weight 0.5, the entry becomes 0.6.
void ZeruzevuraLearning::FoldScorePerReference(f32 (&entries)[5], u32 d, f32 x, f32 weight,
                                               const CZeruzevuraSettings::SRange& ratio,
                                               const CZeruzevuraSettings::SRange& multiplier) {
    if (d < 1 || d > 5) return;
    f32& own = entries[d - 1];
    own = own + weight * (x - own);
    f32 v = own;
    for (u32 i = d; i < 5; ++i) {
        // Each entry is bounded by the neighbour just corrected, so one change can ripple outward.
        // With v = 0.6 and a ratio range of 0.8 to 1.0, an entry of 0.7 drops to 0.6, and the next
        // one is held against that 0.6. The inner std::max keeps the upper bound from falling
        // under the lower one, which std::clamp requires.
        entries[i] = std::clamp(entries[i], v * ratio.m_fMin, std::max(v * ratio.m_fMin, v * ratio.m_fMax));
        v = entries[i];
    }
    // The walk down starts again from the song's own entry, not from where the walk up ended.
    v = own;
    // The index is signed because d = 1 starts it at -1, which skips the loop; an unsigned index
    // would wrap round.
    for (i32 i = i32(d) - 2; i >= 0; --i) {
        entries[i] =
            std::clamp(entries[i], v * multiplier.m_fMin, std::max(v * multiplier.m_fMin, v * multiplier.m_fMax));
        v = entries[i];
    }
}

CZeruzevuraPerformanceRecorder::CZeruzevuraPerformanceRecorder(i32 playerIndex, const CGuitarGameponentData* guitar,
                                                               const CGameponentDataTrack* track,
                                                               const bool* songAutoplayed, const char* prefix,
                                                               u64 userId, CloudConfig* config)
    : m_iPlayerIndex(playerIndex), m_pGuitar(guitar), m_pTrack(track), m_pAutoplayed(songAutoplayed),
      m_pSettings(config ? std::make_unique<CZeruzevuraSettings>(config) : std::make_unique<CZeruzevuraSettings>()),
      m_writer(prefix ? prefix : ""), m_reader(prefix ? prefix : "", userId), m_uUserId(userId) {}

// The writer is cancelled only here: Stop cancels the reader but leaves an upload alone.
CZeruzevuraPerformanceRecorder::~CZeruzevuraPerformanceRecorder() {
    m_reader.Cancel();
    m_writer.Cancel();
    Stop();
}

// Calling it twice with the same value does nothing, so handlers are not registered twice. One
// table serves both directions, so that every name and handler subscribed is also the one
// unsubscribed; a new event needs only a new row.
void CZeruzevuraPerformanceRecorder::Subscribe(bool on) {
    if (on == m_bSubscribed) return;
    EventManager& e = EventManager::Instance();
    if (!e.IsInitialised()) {
        // The flag stays false when nothing could be registered, so a later Start tries again.
        m_bSubscribed = false;
        return;
    }
    using R = CZeruzevuraPerformanceRecorder;
    const struct {
        const char* name;
        void (R::*handler)(u32, u32, u32, uptr);
    } rows[] = {{kSongBegin, &R::OnSongBegin},
                {kLeadOut, &R::OnLeadOut},
                {kActivated, &R::OnVantaActivated},
                {kDeactivated, &R::OnVantaDeactivated},
                {kCompleted, &R::OnSectionCompleted},
                {kFailed, &R::OnSectionFailed},
                {CGameponentGuitarModifiersData::kPublishName, &R::OnGuitarModifiers}};
    for (const auto& r : rows) {
        if (on)
            e.Subscribe(r.name, EventDelegate(this, r.handler));
        else
            e.Unsubscribe(r.name, EventDelegate(this, r.handler));
    }
    m_bSubscribed = on;
}

// Stopping first makes a restart possible: the old profile is freed and its download cancelled
// before the new one takes its place. The song tallies are not cleared here but at the next stage
// song's begin.
void CZeruzevuraPerformanceRecorder::Start(IAllocPool* heap) {
    Stop();
    m_pHeap = heap;
    m_pProfile = new CZeruzevuraProfile(0);
    Subscribe(true);
}

void CZeruzevuraPerformanceRecorder::Stop() {
    Subscribe(false);
    // A download still running lands in the profile: it goes first.
    m_reader.Cancel();
    delete m_pProfile;
    // Null marks the stopped state, which Read, Reset, IsCurrentVersion, Fold and Commit all test.
    // The song's tallies survive, so IsMerged still answers for the last song.
    m_pProfile = nullptr;
}

u32 CZeruzevuraPerformanceRecorder::Read() { return m_pProfile ? m_reader.Read(m_pProfile) : 0; }
void CZeruzevuraPerformanceRecorder::CancelRead() { m_reader.Cancel(); }
u32 CZeruzevuraPerformanceRecorder::Poll(u32& code) const { return m_reader.Poll(code); }
bool CZeruzevuraPerformanceRecorder::IsCurrentVersion() const { return m_pProfile && m_pProfile->IsCurrentVersion(); }

void CZeruzevuraPerformanceRecorder::Reset(u32 seed) {
    if (m_pProfile) m_pProfile->Initialise(seed);
}

u32 CZeruzevuraPerformanceRecorder::CurrentReferenceScore() {
    ITrackScoreSource* source = ITrackScoreSource::Get();
    const STrackScoreFigures* figures = source ? source->GetTrackFigures() : nullptr;
    // Only a positive figure is converted to unsigned. A result of 0 means no reference, and both
    // Fold and Commit check for it before dividing.
    return figures && figures->hasStatistics && figures->maxScore[4] > 0 ? u32(figures->maxScore[4]) : 0;
}

// Gives 0 without a track, which Fold turns into a coverage of 0, so such a song is not folded.
f32 CZeruzevuraPerformanceRecorder::PlayableDuration() const {
    return m_pTrack ? m_pTrack->m_fEndGameTime - m_pTrack->m_fStartGameTime : 0.0f;
}

void CZeruzevuraPerformanceRecorder::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, payload);
    // Songs that are not stage songs leave the previous tallies in place.
    if (!begin || !begin->m_bStageSong) return;
    m_song = SSong();
    m_song.referenceScore = CurrentReferenceScore();
    // Forgetting the difficulty and the stream makes ChartFor take the chart afresh, even if the
    // new song's gem stream sits at the same address as the old one.
    m_iChartDifficulty = -1;
    m_pChartStream = nullptr;
}

// Pairs the n-th counted activation with the n-th completed section and keeps a running mean of
// the wait between them. Completions at 10 s and 30 s with activations at 14 s and 36 s give waits
// of 4 and 6, so the mean goes from 4 to 5.
void CZeruzevuraPerformanceRecorder::OnVantaActivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    if (!e || e->m_iPlayerIndex != m_iPlayerIndex) return;
    const f32 t = GameTime();
    SSong& s = m_song;
    // An activation with no completion left to pair with is not counted, but it still starts the
    // active period below. The test also keeps the index inside completionTimes, since
    // completionCount stops at kSections.
    if (s.activations < s.completionCount) {
        s.averageDelay += ((t - s.completionTimes[s.activations]) - s.averageDelay) / f32(s.activations + 1);
        ++s.activations;
    }
    s.activationTime = t;
    s.active = true;
    if (const auto* v = PayloadAs<CEventDataGuitarPlayerVantaPower>(kind, payload)) s.vantaPowerId = v->m_tSlotInfo.m_iPowerID;
}

// Continues the running mean of durations: 8 s, then 12 s on the second counted activation, gives
// 8 + 4 / 2 = 10. A deactivation without an active period is ignored.
void CZeruzevuraPerformanceRecorder::OnVantaDeactivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    if (!e || e->m_iPlayerIndex != m_iPlayerIndex || !m_song.active) return;
    SSong& s = m_song;
    // Without an activation counted (none followed a completed section) the
    // duration has no average to join.
    if (s.activations > 0)
        s.averageDuration += ((GameTime() - s.activationTime) - s.averageDuration) / f32(s.activations);
    s.active = false;
}

// Feeds two lists: completionTimes holds completions only, for pairing with activations, while
// sectionResults holds completions and failures in order. Completed, failed, completed gives two
// times and the results 1, 0, 1. Entries past kSections are dropped.
void CZeruzevuraPerformanceRecorder::OnSectionCompleted(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    if (!e || e->m_iPlayerIndex != m_iPlayerIndex) return;
    if (m_song.completionCount < kSections) m_song.completionTimes[m_song.completionCount++] = GameTime();
    if (m_song.sectionCount < kSections) m_song.sectionResults[m_song.sectionCount++] = 1;
}

void CZeruzevuraPerformanceRecorder::OnSectionFailed(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    if (!e || e->m_iPlayerIndex != m_iPlayerIndex) return;
    if (m_song.sectionCount < kSections) m_song.sectionResults[m_song.sectionCount++] = 0;
}

// Keeps only the first level set of the latest publication. A song begin does not clear it, so
// modifiers published before the song still count at the fold.
void CZeruzevuraPerformanceRecorder::OnGuitarModifiers(u32, u32 kind, u32, uptr payload) {
    const auto* data = PayloadAs<CGameponentGuitarModifiersData>(kind, payload);
    if (!data) return;
    m_modifiers.levels[0] = data->levels[0];
    m_modifiers.levelCount = data->levelCount;
    m_bModifiersValid = data->levelCount > 0;
}

// The chart belongs to the recorder and is refilled in place, so a returned pointer shows
// different gems after a call with another difficulty or stream. Null means the player has no
// guitarist entry or no gem stream yet.
const CZeruzevuraChart* CZeruzevuraPerformanceRecorder::ChartFor(u32 difficulty) {
    const CGuitaristData* g = nullptr;
    for (u32 i = 0; m_pGuitar && i < m_pGuitar->count && i < CGuitarGameponentData::kGuitarists; ++i)
        if (m_pGuitar->guitarists[i].m_iPlayerIndex == m_iPlayerIndex) g = &m_pGuitar->guitarists[i];
    if (!g || !g->m_pGemStream) return nullptr;
    if (!m_pChart) m_pChart = std::make_unique<CZeruzevuraChart>();
    // Taking the chart again only on a change matters because SampleWith asks for it every frame
    // in which the player has a usable difficulty.
    if (m_iChartDifficulty != i32(difficulty) || m_pChartStream != g->m_pGemStream) {
        m_pChart->Take(*g->m_pGemStream, g->GetTrackSlot(), difficulty, TouchPlay::IsActive(), nullptr);
        m_iChartDifficulty = i32(difficulty);
        m_pChartStream = g->m_pGemStream;
    }
    return m_pChart.get();
}

void CZeruzevuraPerformanceRecorder::AddGem(u32 k, bool hit, const CZeruzevuraChart& chart,
                                            const CChordStateTable* states) {
    // The first gem has no predecessor to form a transition with, so it is left out of the pattern
    // counts as well.
    if (k == 0 || k >= chart.GetCount()) return;
    // The masks keep both indices within the 64 patterns; i is this gem's and j the one before it.
    const u32 i = chart.Get(k).m_uMask & 63;
    const u32 j = chart.Get(k - 1).m_uMask & 63;
    (hit ? m_song.hits : m_song.misses)[i] += 1.0f;
    // A transition counts only if the gem before was hit. A gem of mask 3 hit 1.55 s after a hit
    // gem of mask 1 adds 1 to hits[3] and a weight of 1 to hitWeights[3][1].
    if (states && states->GetState(i32(k - 1)) == u32(kHitState)) {
        const f32 w = ZeruzevuraLearning::TransitionWeight(chart.Get(k).m_fTime - chart.Get(k - 1).m_fTime);
        (hit ? m_song.hitWeights : m_song.missWeights)[i][j] += w;
    }
}

void CZeruzevuraPerformanceRecorder::Sample() {
    const CGameTimeRecord* time = CGameTimeRecord::Get();
    if (time) SampleWith(time->GetFrameStep(), time->GetTime() - time->GetPreviousTime());
    else SampleWith(0.0f, 0.0f);
}

void CZeruzevuraPerformanceRecorder::SampleWith(f32 frameStep, f32 songStep) {
    // Two clocks are in use: coverage grows by the frame step, the time per difficulty by the
    // song-time step. This one advances even when no player is found.
    m_song.sampledTime += frameStep;
    CPlayer* player = PlayerAt(m_iPlayerIndex);
    const i32 difficulty = player ? player->GetDifficulty() : -1;
    // Patterns: the player's hits and misses of this frame.
    const CGuitaristData* g = nullptr;
    for (u32 n = 0; m_pGuitar && n < m_pGuitar->count && n < CGuitarGameponentData::kGuitarists; ++n)
        if (m_pGuitar->guitarists[n].m_iPlayerIndex == m_iPlayerIndex) g = &m_pGuitar->guitarists[n];
    if (g && difficulty >= 0 && difficulty < i32(kDifficulties))
        if (const CZeruzevuraChart* chart = ChartFor(u32(difficulty))) {
            // Both lists are bounded by their count and by kListSize. Requiring a positive chord
            // index keeps negative values from becoming huge when cast to unsigned.
            for (u32 h = 0; h < g->hitCount && h < CGuitaristData::kListSize; ++h)
                if (g->hits[h].m_uValid && g->hits[h].m_iChordIndex > 0)
                    AddGem(u32(g->hits[h].m_iChordIndex), true, *chart, g->m_pChordStates);
            for (u32 m = 0; m < g->missCount && m < CGuitaristData::kListSize; ++m)
                if (g->misses[m].m_uValid && g->misses[m].m_iChordIndex > 0)
                    AddGem(u32(g->misses[m].m_iChordIndex), false, *chart, g->m_pChordStates);
        }
    if (difficulty >= 0 && difficulty < i32(kDifficulties)) m_song.difficultyTime[difficulty] += songStep;
    // The peaks are taken only during an active vanta period, so a higher multiplier reached
    // outside one does not raise them.
    if (m_song.active)
        if (const CGuitarScoreState* score = ScoreOf(player)) {
            m_song.highestMultiplier = std::max(m_song.highestMultiplier, f32(score->GetMultiplier()));
            m_song.highestStatistic = std::max(m_song.highestStatistic, score->Record().GetHighestMultiplier());
        }
}

void CZeruzevuraPerformanceRecorder::OnLeadOut(u32, u32, u32, uptr) { Fold(); }

void CZeruzevuraPerformanceRecorder::Fold() {
    const f32 playable = PlayableDuration();
    // Stored before the checks below, because Commit tests the same figure later.
    m_song.coverage = playable > 0.0f ? m_song.sampledTime / playable : 0.0f;
    const bool autoplayed = m_pAutoplayed && *m_pAutoplayed;
    // Written as a negated comparison so that a NaN coverage is refused too.
    if (!(m_song.coverage > kMinCoverage) || autoplayed || !m_pProfile) return;
    CZeruzevuraProfile& P = *m_pProfile;
    // A swing speed of 0 would leave the weight undefined: one song then.
    const f32 cap = f32(std::max(1u, m_values.PlayerSkillSwingSpeedInTracks));
    // The weight is the amount of play behind the averages, in songs, up to the cap. From 0 the
    // first song gets w = 1 and replaces the values; at weight 2 a full song gets 1/3. With a cap
    // of 10, a full song never counts for less than a tenth, so the averages keep following the
    // player.
    P.m_fWeight = std::clamp(P.m_fWeight + m_song.coverage, 0.0f, cap);
    const f32 w = m_song.coverage / P.m_fWeight;
    const CPlayer* player = PlayerAt(m_iPlayerIndex);
    const CGuitarScoreState* score = ScoreOf(player);
    if (score && score->IsAttached()) {
        Toward(P.m_fStreak, f32(score->Record().GetHighestStreak()), w);
        const f32 R = f32(m_song.referenceScore);
        // A percentage: a score of 40000 against a reference of 50000 gives 80. Without a
        // reference, 0 is folded in.
        const f32 S = R > 0.0f ? 100.0f * f32(score->Record().GetScore()) / R : 0.0f;
        Toward(P.m_fScorePercent, S, w);
    }
    for (u32 i = 0; i < kPatterns; ++i) {
        const f32 n = m_song.hits[i] + m_song.misses[i];
        // Patterns the song did not contain keep their learned rate and are not pulled towards 0.
        if (!(n > 0.0f)) continue;
        Toward(P.m_afPatternRates[i], m_song.hits[i] / n, w);
        for (u32 j = 0; j < kPatterns; ++j) {
            const f32 s = m_song.hitWeights[i][j] + m_song.missWeights[i][j];
            if (!(s > 0.0f)) continue;
            // The step is the mean of the song's weight and of how much evidence this transition
            // has, full at a total of 500. With s = 50 and w = 0.3 the step is (0.1 + 0.3) / 2 =
            // 0.2, so an entry of 0.5 and a hit share of 0.8 give 0.56.
            const f32 r = std::clamp(s / 500.0f, 0.0f, 1.0f);
            f32& entry = P.m_afTransitionRates[64 * i + j];
            entry += ((r + w) / 2.0f) * (m_song.hitWeights[i][j] / s - entry);
        }
    }
    // Unlike the patterns, a difficulty not played is folded in as 0, so its share fades.
    for (u32 d = 0; d < kDifficulties; ++d)
        Toward(P.m_afDifficultyShares[d], m_song.sampledTime > 0.0f ? m_song.difficultyTime[d] / m_song.sampledTime : 0.0f,
               w);
    Toward(P.m_fVantaActivations, f32(m_song.activations), w);
    // A song without a counted activation lowers the activation average but says nothing about
    // multiplier, delay or duration, so those stay.
    if (m_song.activations > 0) {
        Toward(P.m_fVantaMultiplier, m_song.highestMultiplier, w);
        Toward(P.m_fVantaStatistic, f32(m_song.highestStatistic), w);
        Toward(P.m_fVantaDelay, m_song.averageDelay, w);
        Toward(P.m_fVantaDuration, m_song.averageDuration, w);
    }
    // Rates are kept by position in the song; positions the song did not reach are untouched.
    for (u32 k = 0; k < m_song.sectionCount && k < kSections; ++k)
        Toward(P.m_afSectionRates[k], f32(m_song.sectionResults[k]), w);
    if (score) {
        // These are settings rather than measurements, so the latest values replace the old ones.
        P.m_uStreakPerMultiplierLevel = score->GetNotesPerLevel();
        P.m_uMaxMultiplier = score->GetMaxMultiplier();
        P.m_fMultiplierSetting = score->GetScoreMultiplier();
    }
    u32 level = 0;
    P.m_uLevel = LevelOf(player, level) ? level : 0;
    // The player's own cosmetics are not kept.
    P.m_uPlayerCardId = P.m_uHighwayId = u32(-1);
    // Without published modifiers, each of the four slots is set to 1.
    for (u32 m = 0; m < 4; ++m)
        P.m_auModifiers[m] = m_bModifiersValid ? m_modifiers.levels[0].levels[m] : 1;
    // The id a song starts with, -1, and -2 do not overwrite the power already in the profile.
    if (m_song.vantaPowerId != -1 && m_song.vantaPowerId != -2) P.m_iVantaPowerId = m_song.vantaPowerId;
    // Reached only if the song passed the checks at the top, so IsMerged tells whether it entered
    // the averages.
    m_song.merged = true;
}

// The score step needs a Fold first: until then the coverage is still the 0 set at song begin and
// the step is skipped. The upload does not depend on it and happens whenever there is a profile.
void CZeruzevuraPerformanceRecorder::Commit() {
    const bool autoplayed = m_pAutoplayed && *m_pAutoplayed;
    if (m_pProfile && m_song.coverage > kMinCoverage && !autoplayed) {
        const auto* scheduled = m_pTrack ? static_cast<const SScheduledTrack*>(m_pTrack->m_pScheduledTrack) : nullptr;
        const CGuitarScoreState* score = ScoreOf(PlayerAt(m_iPlayerIndex));
        const f32 R = f32(m_song.referenceScore);
        // The tracker commits after the song's end has detached the record from
        // the track; its figures stay until the next song begins.
        if (scheduled && R > 0.0f && score && score->Record().GetScore() > 0 &&
            scheduled->m_iIntensity >= 1 && scheduled->m_iIntensity <= 5 && m_pProfile->m_fWeight > 0.0f) {
            const CZeruzevuraSettings::SRange& lerp = m_pSettings->GetIntensityLerpRatio();
            // The same coverage over weight as in Fold, but held within the configured range: 0.9
            // / 3 = 0.3 becomes 0.2 if the range is 0.05 to 0.2.
            const f32 weight = std::clamp(m_song.coverage / m_pProfile->m_fWeight, lerp.m_fMin,
                                          std::max(lerp.m_fMin, lerp.m_fMax));
            // The score goes in as a plain ratio to the reference, not as a percentage as in Fold.
            // The intensity was checked to be 1 to 5, so the cast cannot wrap.
            ZeruzevuraLearning::FoldScorePerReference(m_pProfile->m_afScorePerReference, u32(scheduled->m_iIntensity),
                                                      f32(score->Record().GetScore()) / R, weight,
                                                      m_pSettings->GetIntensityModSpacingRatio(),
                                                      m_pSettings->GetIntensityModSpacingMultiplier());
        }
    }
    // The tracker made this recorder for the primary local player's id.
    if (m_pProfile) m_writer.WriteAs(*m_pProfile, m_uUserId);
}
