#pragma once
// The per-player guitar score state: the statistics record, the multiplier
// and its rules, the streak and the running averages; and its song-level
// extension with the track's figures, stars, crowd rating and the streak
// break in play.
#include "core/string/string.h"
#include "game/rules/score/stats_records.h"

class CPlayer;

// The guitar modifiers in force for a player: {score multiplier, maximum
// multiplier, notes per multiplier level, a fourth value}.
struct SGuitarModifierRecord {
    f32 scoreMultiplier = 1.0f;
    u32 maxMultiplier = 0;
    u32 notesPerLevel = 0;
    u32 fourth = 0;
};

// The published guitar modifiers as the score state reads them (the
// modifier link). The guitar-modifier component installs it; without one a
// state uses the streak configuration.
class IGuitarModifierSource {
public:
    virtual ~IGuitarModifierSource() = default;
    // False while no modifiers are active for the player.
    virtual bool GetCurrentRecord(const CPlayer* player, SGuitarModifierRecord& out) = 0;
    static IGuitarModifierSource* Get();
    static void Install(IGuitarModifierSource* source);
};

// {notes per level, maximum multiplier} of the streak configuration.
struct SStreakConfigPair {
    SStreakConfigPair();
    u32 notesPerLevel = 1;
    u32 maxMultiplier = 1;
};

// A notes-per-level value from data, held to at least 1 (a zero would stop
// every division by it); the first refused value is logged.
u32 ClampNotesPerLevel(u32 value, const char* source);

class CGuitarScoreState {
public:
    static constexpr u32 kNameSize = 32;
    static constexpr u32 kMaxMilestoneLevel = 10;

    explicit CGuitarScoreState(CPlayer* player);
    virtual ~CGuitarScoreState();
    CGuitarScoreState(const CGuitarScoreState&) = delete;
    CGuitarScoreState& operator=(const CGuitarScoreState&) = delete;

    void IncrementStreak();
    virtual void OnStreakDropped();
    void IncreaseMultiplier();
    void SetMultiplier(u32 m);
    void SetMultiplierMultiplier(f32 f);
    void ResetMultiplierMultiplier();
    void SetMaxMultiplierBonus(u32 n) { m_uMaxBonus = n; }
    void ClearMaxMultiplierBonus();
    void SetMaxMultiplierFactor(u32 f) { m_uMaxFactor = f; }
    u32 GetEffectiveMultiplier() const;
    u32 GetEffectiveMaximum() const { return m_uEffectiveMax; }
    u32 GetStreak() const { return m_pRecord->GetStreak(); }
    u32 GetNotesHitPercentage() const;
    f32 GetStreakProgress() const;
    void SetScores(i32 score, i32 baseScore);
    void SetMultiplierParams(u32 notesPerLevel, u32 maximum, f32 scoreMultiplier, u32 fourth);
    SGuitarModifierRecord GetMultiplierParams() const;
    void UpdateHighestMultiplier();
    void RefreshMultiplierParams();
    void AddScore(i32 points);
    void Attach(const char* name);
    void Detach();
    virtual void Reset();
    // The in-game reset of the statistics container.
    void InGameReset();

    // What the streak rules, the trackers and the HUD read and write.
    CPlayer* GetPlayer() const { return m_pPlayer; }
    IGuitarStatsRecord& Record() const { return *m_pRecord; }
    bool IsAttached() const { return m_bAttached != 0; }
    const char* GetName() const { return m_name.c_str(); }
    u32 GetMultiplier() const { return m_uMultiplier; }
    f32 GetMultiplierMultiplier() const { return m_fMultiplierMultiplier; }
    u32 GetNotesPerLevel() const { return m_uNotesPerLevel; }
    u32 GetMaxMultiplier() const { return m_uMaxMultiplier; }
    f32 GetScoreMultiplier() const { return m_fScoreMultiplier; }
    i32 GetBestStreakDifficulty() const { return m_iBestStreakDifficulty; }
    i32 GetSetlistKind() const { return m_iSetlistKind; }
    bool IsMultiplierFrozen() const { return m_bFrozen != 0; }
    void SetMultiplierFrozen(bool frozen) { m_bFrozen = frozen ? 1 : 0; }

    u32 m_uBankedStreak = 0;
    u32 m_uBestBankedStreak = 0;
    u32 m_uMilestoneLevel = 0;
    u32 m_uHitCount = 0;
    u32 m_uMissCount = 0;
    u32 m_uStreakCount = 0;
    u32 m_uStreakSum = 0;
    u32 m_uMultiplierCount = 0;
    u32 m_uMultiplierSum = 0;

protected:
    bool IsRealPlayer() const;
    void PostMultiplierEvent(const char* name, i32 oldM, i32 newM, f32 oldF, f32 newF) const;
    void ResetFigures();
    void SubscribeAttachEvents(bool on);
    void OnSetlistAssigned(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSmartBombFired(u32 context, u32 kind, u32 reserved, uptr value);
    void OnIncreaseMultiplierBase(u32 context, u32 kind, u32 reserved, uptr value);
    void OnChannelUnloaded(u32 context, u32 kind, u32 reserved, uptr value);

    CPlayer* m_pPlayer;
    u32 m_uMultiplier = 1;
    f32 m_fMultiplierMultiplier = 1.0f;
    u32 m_uNotesPerLevelCopy = 1;
    u32 m_uEffectiveMax = 1;
    u32 m_bFrozen = 0;
    CFixedString<kNameSize> m_name;
    u8 m_bAttached = 0;
    bool m_bModifierLink = false;
    u32 m_uNotesPerLevel = 1;
    u32 m_uMaxMultiplier = 1;
    f32 m_fScoreMultiplier = 1.0f;
    u32 m_uFourth = 0;
    i32 m_iBestStreakDifficulty = -1;
    IGuitarStatsRecord* m_pRecord = nullptr;
    u32 m_uMaxBonus = 0;
    u32 m_uMaxFactor = 1;
    i32 m_iSetlistKind = 2;
    bool m_bSmartBombSubscribed = false;
    bool m_bAttachEventsSubscribed = false;
};

// The figures of the song in play that the song-level state reads: the
// track statistics (per difficulty maximum score and note count, the first
// gem's time) and the track record (star thresholds, bests).
struct STrackScoreFigures {
    static constexpr u32 D = 5;
    bool hasStatistics = false;
    i32 maxScore[D] = {};
    u32 noteCount[D] = {};
    f32 firstGemTime = 0.0f;
    bool hasRecord = false;
    bool trackingEnabled = false;
    i32 starThreshold[D] = {-1, -1, -1, -1, -1};  // negative: the configuration's
    u32 bestStars[D] = {};
    u32 bestScorePercentage[D] = {};
    u32 bestHighestStreak[D] = {};
    i32 bestScore[D] = {};
    bool setlistFlag = false;
};

// The crowd video of the current track entry as the crowd rating reads it.
struct SCrowdTransition {
    u32 state = 0;  // 1 while the positive version shows
    f32 positiveTime = 0.0f;
};
struct SCrowdTrackEntry {
    i32 assetState = 0;  // 0 ready, 2 failed
    const char* assetName = "";
    SCrowdTransition* transition = nullptr;
};

// Where the song-level state finds the published track figures and the
// current track entry; the track side installs it.
class ITrackScoreSource {
public:
    virtual ~ITrackScoreSource() = default;
    virtual STrackScoreFigures* GetTrackFigures() = 0;
    virtual bool GetCurrentEntry(SCrowdTrackEntry& out) = 0;
    static ITrackScoreSource* Get();
    static void Install(ITrackScoreSource* source);
};

class CGuitarTrackScoreState : public CGuitarScoreState {
public:
    explicit CGuitarTrackScoreState(CPlayer* player);
    ~CGuitarTrackScoreState() override;

    // The owner's attach and detach around a song.
    void AttachToSong(const char* name);
    void DetachFromSong();

    f32 GetScorePercent() const;
    f32 GetScorePercentAt(i32 difficulty) const;
    f32 GetStarMeter(i32 difficulty) const;
    void UpdateStars();
    void UpdateCrowd(f32 step, f32 presenceStart, f32 presenceEnd);
    void UpdateTrackBests();
    void OnStreakDropped() override;
    void OnStreakBrokenInPlay();
    void RecountMilestones();
    void AttachTrackEvents();
    void DetachTrackEvents();
    void Reset() override;
    // The track-level part of the container's reset.
    void ResetTrackFields();

    INoteTypeStatsRecord& NoteRecord() const { return *m_pNoteRecord; }
    bool IsActive() const { return m_bActive != 0; }
    const STrackScoreFigures* GetFigures() const { return m_pFigures; }
    // The "DifficultyLevel" at the last song begin; -1 before any song.
    i32 GetSongStartDifficulty() const { return m_iSongStartDifficulty; }

    u32 m_uBrokenInPlay = 0;
    u32 m_uDifficultyChanged = 0;
    u8 m_abGuitarFlags[3] = {};

private:
    bool BeforeFirstGem(i32 difficulty) const;
    void OnDifficultyChangeReset(u32 context, u32 kind, u32 reserved, uptr value);
    void OnLeadOut(u32 context, u32 kind, u32 reserved, uptr value);
    void OnTrackPublished(u32 context, u32 kind, u32 reserved, uptr value);
    void OnRivalsEnded(u32 context, u32 kind, u32 reserved, uptr value);

    u8 m_bActive = 0;
    INoteTypeStatsRecord* m_pNoteRecord = nullptr;
    STrackScoreFigures* m_pFigures = nullptr;  // the track link
    bool m_bTrackLink = false;
    bool m_bTrackEvents = false;
    i32 m_iSongStartDifficulty = -1;
};

// The score-data fields of a player's entry that the rules write, by the
// line's own numbers: 1 and 2 are the slot and role index, which the scoring
// gameponent fills.
namespace ScoreEntry {
enum : u32 { kStreak = 3, kMilestoneNote, kScore, kStars, kCrowdRating, kTrackHitPercentage, kMultiplier };
}
