/*
 * Turns a singer's scoring events into score and running telemetry figures. Each event adds to the
 * score state or to counters and sums, and the matching Recompute method then derives the
 * published value from them. The sums grow whether or not telemetry is registered, while the items
 * change only between BeginTelemetry and EndTelemetry.
 */
#include "game/rules/score/vocal_statistics.h"

#include "game/rules/score/score_math.h"
#include "game/session/players.h"

#include <cmath>

// Population deviation, dividing by n, from sums alone so that no samples need storing. Samples 1
// and 3 give n 2, s 4, q 10: mean 2, variance (10 - 8) / 2 = 1, result 1.
f32 VocalStdDev(u32 n, f32 s, f32 q) {
    if (n == 0) return 0.0f;
    const f32 m = s / f32(n);
    const f32 variance = (q - m * m * f32(n)) / f32(n);
    // Float rounding can leave a constant series a hair below zero.
    return variance > 0.0f ? std::sqrt(variance) : 0.0f;
}

CVocalStatistics::CVocalStatistics(CPlayer* player) : m_state(player), m_pPlayer(player) {}

CVocalStatistics::~CVocalStatistics() {
    // The items leave the session; the session itself stays open.
    if (m_bRegistered) {
        // These share the f32 type and fit one list; the text and integer items are unregistered
        // separately below.
        for (auto* item : {&m_richnessMean, &m_richnessStdDev, &m_phraseMean, &m_phraseStdDev, &m_rapHit,
                           &m_tuningStdDev, &m_percentSung})
            item->Unregister(m_uUser, kSession);
        m_stats.Unregister(m_uUser, kSession);
        m_richness.Unregister(m_uUser, kSession);
    }
}

void CVocalStatistics::CountNoteHit() {
    IGuitarStatsRecord& r = m_state.Record();
    r.SetNotesHit(r.GetNotesHit() + 1);
}

void CVocalStatistics::AddScore(i32 points) {
    IGuitarStatsRecord& r = m_state.Record();
    // Stops at i32's top, as the guitar's score does, rather than wrap.
    r.SetScore(ScoreMath::Add(r.GetScore(), ScoreMath::Clamp(f64(f32(points) * m_state.GetScoreMultiplier()))));
    // The base score takes the points without the multiplier: 100 points at multiplier 2 add 200
    // to the score and 100 here.
    r.SetBaseScore(ScoreMath::Add(r.GetBaseScore(), points));
}

// A section feeds either the rap count or the pitch sums, never both, so their counts can be added
// in RecomputeSung without counting a section twice.
void CVocalStatistics::AddSectionScore(i32 points, bool rap, f32 deviation) {
    AddScore(points);
    if (rap) {
        ++m_uRapHits;
        RecomputeRap();
    } else {
        m_tuningSums.Add(deviation);
        RecomputeTuning();
    }
    RecomputeSung();
}

void CVocalStatistics::AddRichnessBonus(i32 points, f32 richness) {
    AddScore(points);
    ++m_richnessSums.n;
    if (m_richness.IsRegistered()) m_richness.Set(m_richness.Get() + points);
    m_richnessSums.s += richness;
    m_richnessSums.q += richness * richness;
    RecomputeRichness();
}

void CVocalStatistics::AddPhrasePercentage(f32 p) {
    m_phraseSums.Add(p);
    RecomputePhrases();
}

void CVocalStatistics::RecomputeRichness() {
    const SSums& r = m_richnessSums;
    if (r.n > 0) {
        SetItem(m_richnessMean, r.s / f32(r.n));
        SetItem(m_richnessStdDev, VocalStdDev(r.n, r.s, r.q));
    } else {
        // With no samples there is no mean to compute, so the mean item keeps its value and just
        // the deviation is set to 0.
        SetItem(m_richnessStdDev, 0.0f);
    }
}

void CVocalStatistics::RecomputePhrases() {
    const SSums& r = m_phraseSums;
    if (r.n > 0) {
        SetItem(m_phraseMean, r.s / f32(r.n));
        SetItem(m_phraseStdDev, VocalStdDev(r.n, r.s, r.q));
    } else {
        SetItem(m_phraseStdDev, 0.0f);
    }
}

void CVocalStatistics::RecomputeTuning() {
    const SSums& r = m_tuningSums;
    SetItem(m_tuningStdDev, r.n > 0 ? VocalStdDev(r.n, r.s, r.q) : 0.0f);
}

void CVocalStatistics::RecomputeRap() {
    SetItem(m_rapHit, m_uRapTotal > 0 ? f32(m_uRapHits) / f32(m_uRapTotal) * 100.0f : 0.0f);
}

void CVocalStatistics::RecomputeSung() {
    f32 v = 0.0f;
    if (m_uSegmentTotal > 0) {
        // Six sung and two rapped sections out of ten give 80. The clamp holds the figure at 100
        // if more sections are counted than the total announced.
        const f32 p = f32(m_tuningSums.n + m_uRapHits) / f32(m_uSegmentTotal) * 100.0f;
        v = p < 0.0f ? 0.0f : p > 100.0f ? 100.0f : p;
    }
    SetItem(m_percentSung, v);
}

void CVocalStatistics::BeginTelemetry() {
    if (m_bRegistered) return;
    const CPlayerDataUserID* id = m_pPlayer ? m_pPlayer->Find<CPlayerDataUserID>() : nullptr;
    // Stored because the items must later be unregistered under this same id, even if the player's
    // current user has changed.
    m_uUser = id ? id->m_uCurrentUser : 0xFFFFFFFFu;
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->OpenSession(m_uUser, kSession);
    m_stats.Register(m_uUser, kSession, "VocalStats");
    m_richness.Register(m_uUser, kSession, 0);
    for (auto* item : {&m_richnessMean, &m_richnessStdDev, &m_phraseMean, &m_phraseStdDev, &m_rapHit, &m_tuningStdDev,
                       &m_percentSung})
        item->Register(m_uUser, kSession, 0.0f);
    m_bRegistered = true;
}

void CVocalStatistics::ClearCounters() {
    m_richnessSums = m_phraseSums = m_tuningSums = SSums();
    m_uRapHits = 0;
    m_uSegmentTotal = 0;
}

void CVocalStatistics::EndTelemetry() {
    // Done before the registered test, so the song's sums are cleared even when telemetry never
    // began.
    ClearCounters();
    if (!m_bRegistered) return;
    m_stats.Unregister(m_uUser, kSession);
    m_richness.Unregister(m_uUser, kSession);
    for (auto* item : {&m_richnessMean, &m_richnessStdDev, &m_phraseMean, &m_phraseStdDev, &m_rapHit, &m_tuningStdDev,
                       &m_percentSung})
        item->Unregister(m_uUser, kSession);
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->CloseSession(m_uUser, kSession);
    m_bRegistered = false;
}

// Clears the sums but does not recompute: the derived items keep their last values until the next
// event of their kind.
void CVocalStatistics::Reset() {
    m_state.Reset();
    ClearCounters();
}
