#pragma once
// Learns how the local player plays and keeps it in the player's zeruzevura
// profile. While a song runs it counts hits and misses per gem pattern and
// per pattern transition, the time played at each difficulty and how the
// player completes vanta sections and uses vanta power; at the song's
// lead-out it folds the counts into the profile as moving averages weighted
// by how much of the song was played, and at the tracker's commit it adds
// the score per reference score and uploads the profile.
#include "core/base/types.h"
#include "core/memory/alloc_pool.h"
#include "game/config/cloud_config.h"
#include "game/rules/guitar_modifiers.h"
#include "multiplayer/zeruzevuras/zeruzevura_profile.h"
#include "multiplayer/zeruzevuras/zeruzevura_settings.h"
#include "multiplayer/zeruzevuras/zeruzevura_simulation.h"

#include <memory>

class CGuitarGameponentData;
class CChordStateTable;
class CGameponentDataTrack;
class CloudConfig;

namespace ZeruzevuraLearning {
// The transition weight a gem adds dt seconds after a hit gem: 2 at 0.1 s
// or less, falling to 0 at 3 s and beyond.
f32 TransitionWeight(f32 dt);
// Folds a song's score per reference x into the entries of intensity d
// (1 to 5) with the weight, then holds the entries above d within the
// spacing ratio and those below within the spacing multiplier of their
// neighbour towards d.
void FoldScorePerReference(f32 (&entries)[5], u32 d, f32 x, f32 weight, const CZeruzevuraSettings::SRange& ratio,
                           const CZeruzevuraSettings::SRange& multiplier);
}  // namespace ZeruzevuraLearning

class CZeruzevuraPerformanceRecorder {
public:
    static constexpr u32 kPatterns = 64;
    static constexpr u32 kDifficulties = 5;
    static constexpr u32 kSections = 500;
    static constexpr f32 kMinCoverage = 0.7f;
    static constexpr i32 kHitState = 5;

    // The song's counts, cleared at every song begin.
    struct SSong {
        f32 hits[kPatterns] = {};
        f32 misses[kPatterns] = {};
        f32 hitWeights[kPatterns][kPatterns] = {};
        f32 missWeights[kPatterns][kPatterns] = {};
        f32 difficultyTime[kDifficulties] = {};
        f32 completionTimes[kSections] = {};
        u32 completionCount = 0;
        u8 sectionResults[kSections] = {};
        u32 sectionCount = 0;
        f32 sampledTime = 0.0f;
        f32 coverage = 0.0f;
        u32 activations = 0;
        f32 highestMultiplier = 0.0f;
        u32 highestStatistic = 0;
        f32 averageDelay = 0.0f;
        f32 averageDuration = 0.0f;
        f32 activationTime = 0.0f;
        i32 vantaPowerId = -1;
        bool active = false;
        u32 referenceScore = 0;
        bool merged = false;
    };

    // The player index is always 0 in the game; the guitar and track data
    // and the autoplayed flag are the tracker's (not owned). config: the
    // cloud configuration of the settings (null: the registered one).
    CZeruzevuraPerformanceRecorder(i32 playerIndex, const CGuitarGameponentData* guitar,
                                   const CGameponentDataTrack* track, const bool* songAutoplayed, const char* prefix,
                                   u64 userId, CloudConfig* config = nullptr);
    virtual ~CZeruzevuraPerformanceRecorder();
    CZeruzevuraPerformanceRecorder(const CZeruzevuraPerformanceRecorder&) = delete;
    CZeruzevuraPerformanceRecorder& operator=(const CZeruzevuraPerformanceRecorder&) = delete;

    // A fresh working profile (seed 0) and the song and vanta subscriptions.
    virtual void Start(IAllocPool* heap);
    virtual void Stop();
    // One frame of a tracked song, with the game-time record's frame step
    // and song-time step.
    virtual void Sample();
    void SampleWith(f32 frameStep, f32 songStep);
    virtual bool IsMerged() const { return m_song.merged; }
    // The score per reference and the record values, then the upload.
    virtual void Commit();
    virtual u32 Read();
    virtual void CancelRead();
    virtual u32 Poll(u32& code) const;
    virtual bool IsCurrentVersion() const;
    virtual void Reset(u32 seed);

    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnLeadOut(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnVantaActivated(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnVantaDeactivated(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSectionCompleted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSectionFailed(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnGuitarModifiers(u32 context, u32 kind, u32 reserved, uptr payload);

    CZeruzevuraProfile* GetProfile() const { return m_pProfile; }
    const SSong& GetSong() const { return m_song; }
    const CZeruzevuraProfileWriter& GetWriter() const { return m_writer; }
    const CZeruzevuraProfileReader& GetReader() const { return m_reader; }
    const CZeruzevuraSettings& GetSettings() const { return *m_pSettings; }
    // The reference score a song begin takes (entry 4 of the current track's
    // reference scores; 0 without them).
    static u32 CurrentReferenceScore();

private:
    void Subscribe(bool on);
    void Fold();
    void AddGem(u32 k, bool hit, const CZeruzevuraChart& chart, const CChordStateTable* states);
    const CZeruzevuraChart* ChartFor(u32 difficulty);
    f32 PlayableDuration() const;

    i32 m_iPlayerIndex;
    const CGuitarGameponentData* m_pGuitar;
    const CGameponentDataTrack* m_pTrack;
    const bool* m_pAutoplayed;
    IAllocPool* m_pHeap = nullptr;
    CZeruzevuraProfile* m_pProfile = nullptr;
    SSong m_song;
    CGameponentGuitarModifiersData m_modifiers;
    bool m_bModifiersValid = false;
    std::unique_ptr<CZeruzevuraSettings> m_pSettings;
    // The shared gameplay values ("PlayerSkillSwingSpeedInTracks").
    CCloudConfigValues m_values;
    CZeruzevuraProfileWriter m_writer;
    CZeruzevuraProfileReader m_reader;
    u64 m_uUserId;
    bool m_bSubscribed = false;
    // The chart of the difficulty last sampled, taken once per song.
    std::unique_ptr<CZeruzevuraChart> m_pChart;
    i32 m_iChartDifficulty = -1;
    const void* m_pChartStream = nullptr;
};
