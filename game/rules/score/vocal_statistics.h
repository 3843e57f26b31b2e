#pragma once
// A vocalist's statistics: the score state and the vocal telemetry block of
// the session "SESSION_VOCALS" (sung share, phrases, rap, pitch, richness).
#include "game/rules/score/score_state.h"

class CVocalStatistics {
public:
    static constexpr const char* kSession = "SESSION_VOCALS";
    explicit CVocalStatistics(CPlayer* player);
    ~CVocalStatistics();

    void CountNoteHit();
    void AddSectionScore(i32 points, bool rap, f32 deviation);
    void AddRichnessBonus(i32 points, f32 richness);
    void SetRapNoteCount(u32 n) { m_uRapTotal = n; }
    void AddPhrasePercentage(f32 percentage);
    void SetSegmentTotal(u32 n) { m_uSegmentTotal = n; }
    void BeginTelemetry();
    void EndTelemetry();
    // The container's reset: the score state and the song's counters.
    void Reset();

    CGuitarScoreState& ScoreState() { return m_state; }
    bool IsRegistered() const { return m_bRegistered; }
    bool m_bActive = false;

    TScoreTelemetryItem<const char*> m_stats{"TELEMETRY_VOCALS_STATS", ""};
    TScoreTelemetryItem<i32> m_richness{"TELEMETRY_VOCALS_HARMONIC_RICHNESS"};
    TScoreTelemetryItem<f32> m_richnessMean{"TELEMETRY_VOCALS_HARMONIC_RICHNESS_MEAN"};
    TScoreTelemetryItem<f32> m_richnessStdDev{"TELEMETRY_VOCALS_HARMONIC_RICHNESS_STDDEV"};
    TScoreTelemetryItem<f32> m_phraseMean{"TELEMETRY_VOCALS_PERCENTAGE_PHRASES_HIT_MEAN"};
    TScoreTelemetryItem<f32> m_phraseStdDev{"TELEMETRY_VOCALS_PERCENTAGE_PHRASES_HIT_STDDEV"};
    TScoreTelemetryItem<f32> m_rapHit{"TELEMETRY_VOCALS_PERCENTAGE_RAP_HIT"};
    TScoreTelemetryItem<f32> m_tuningStdDev{"TELEMETRY_VOCALS_PITCH_TUNING_STDDEV"};
    TScoreTelemetryItem<f32> m_percentSung{"TELEMETRY_VOCALS_PERCENT_SUNG"};

private:
    struct SSums {
        u32 n = 0;
        f32 s = 0.0f, q = 0.0f;
        void Add(f32 v) {
            ++n;
            s += v;
            q += v * v;
        }
    };
    void AddScore(i32 points);
    void SetItem(TScoreTelemetryItem<f32>& item, f32 v) {
        if (item.IsRegistered()) item.Set(v);
    }
    void RecomputeRichness();
    void RecomputePhrases();
    void RecomputeTuning();
    void RecomputeRap();
    void RecomputeSung();
    void ClearCounters();

    u64 m_uTime = 0;
    CGuitarScoreState m_state;
    bool m_bRegistered = false;
    CPlayer* m_pPlayer;
    u32 m_uUser = 0;
    SSums m_richnessSums, m_phraseSums, m_tuningSums;
    u32 m_uRapTotal = 0, m_uRapHits = 0;
    u32 m_uSegmentTotal = 0;
};

// The standard deviation of n samples with sum s and sum of squares q; the
// variance is held at 0 where rounding takes it below.
f32 VocalStdDev(u32 n, f32 s, f32 q);
