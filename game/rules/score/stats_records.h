/*
 * Keeps a song's figures for one guitar player in two records: one for score, streaks and
 * averages, one for hits and misses by note type. Callers work through the two interfaces and need
 * not know whether a value lands in a plain field or in a telemetry item. The main record stores
 * finished values that its caller computes, while the note-type record counts hits and misses
 * itself, one per call. Begin comes before the first figure and End after the last, and a plain
 * record loses its figures at both.
 */
#pragma once
// A guitar player's running figures of a song behind two fixed interfaces:
// plain records for avatar opponents, telemetry records (session
// "SESSION_TRACK_STATS") for real players.
#include "game/rules/score/score_telemetry.h"

class CPlayer;

// Setters overwrite and derive nothing: SetStreak does not raise the highest streak, and
// SetNotesHit does not change a percentage. The caller works out maxima and averages and stores
// each one itself.
class IGuitarStatsRecord {
public:
    virtual ~IGuitarStatsRecord() = default;
    // A telemetry record reads the user id from the player here and keeps it until the next Begin;
    // a plain record ignores the player.
    virtual void Begin(CPlayer* player) = 0;
    // Read the results of a plain record before this call, since its End clears every figure.
    virtual void End(CPlayer* player) = 0;
    // Restarts the figures within a song. What it covers differs: a plain record also clears
    // score, base score and timestamp, while a telemetry record leaves those three alone and does
    // nothing when its session is closed.
    virtual void Reset(CPlayer* player) = 0;
    // Ends the current streak only; the highest streak and the average streak keep their values.
    virtual void ResetStreak(CPlayer* player) = 0;
    virtual u32 GetPerfectHits() const = 0;
    virtual void SetPerfectHits(u32 v) = 0;
    virtual u32 GetNotesHit() const = 0;
    virtual void SetNotesHit(u32 v) = 0;
    virtual u32 GetNotesMissed() const = 0;
    virtual void SetNotesMissed(u32 v) = 0;
    virtual u32 GetHighestMultiplier() const = 0;
    virtual void SetHighestMultiplier(u32 v) = 0;
    virtual i32 GetScore() const = 0;
    virtual void SetScore(i32 v) = 0;
    virtual i32 GetBaseScore() const = 0;
    virtual void SetBaseScore(i32 v) = 0;
    virtual u32 GetCrowdRating() const = 0;
    virtual void SetCrowdRating(u32 v) = 0;
    virtual void SetPositivePercentage(f32 v) = 0;
    virtual f32 GetPositivePercentage() const = 0;
    virtual u32 GetStars() const = 0;
    virtual void SetStars(u32 v) = 0;
    virtual u32 GetStreak() const = 0;
    virtual void SetStreak(u32 v) = 0;
    virtual u32 GetHighestStreak() const = 0;
    virtual void SetHighestStreak(u32 v) = 0;
    virtual u64 GetTimestamp() const = 0;
    virtual void SetTimestamp(u64 v) = 0;
    virtual f32 GetAverageStreak() const = 0;
    virtual void SetAverageStreak(f32 v) = 0;
    virtual f32 GetAverageMultiplier() const = 0;
    virtual void SetAverageMultiplier(f32 v) = 0;
};

// Plain fields with no session behind them, so every setter takes effect at any time, even before
// Begin.
class CGuitarStatsRecord final : public IGuitarStatsRecord {
public:
    // Begin and End are both a Reset, so a record can be used again for the next song without
    // being rebuilt.
    void Begin(CPlayer* p) override { Reset(p); }
    void End(CPlayer* p) override { Reset(p); }
    void Reset(CPlayer*) override;
    void ResetStreak(CPlayer*) override { m_uStreak = 0; }
    u32 GetPerfectHits() const override { return m_uPerfectHits; }
    void SetPerfectHits(u32 v) override { m_uPerfectHits = v; }
    u32 GetNotesHit() const override { return m_uNotesHit; }
    void SetNotesHit(u32 v) override { m_uNotesHit = v; }
    u32 GetNotesMissed() const override { return m_uNotesMissed; }
    void SetNotesMissed(u32 v) override { m_uNotesMissed = v; }
    u32 GetHighestMultiplier() const override { return m_uHighestMultiplier; }
    void SetHighestMultiplier(u32 v) override { m_uHighestMultiplier = v; }
    i32 GetScore() const override { return m_iScore; }
    void SetScore(i32 v) override { m_iScore = v; }
    i32 GetBaseScore() const override { return m_iBaseScore; }
    void SetBaseScore(i32 v) override { m_iBaseScore = v; }
    u32 GetCrowdRating() const override { return m_uCrowdRating; }
    void SetCrowdRating(u32 v) override { m_uCrowdRating = v; }
    void SetPositivePercentage(f32 v) override { m_fPositivePercentage = v; }
    f32 GetPositivePercentage() const override { return m_fPositivePercentage; }
    u32 GetStars() const override { return m_uStars; }
    void SetStars(u32 v) override { m_uStars = v; }
    u32 GetStreak() const override { return m_uStreak; }
    void SetStreak(u32 v) override { m_uStreak = v; }
    u32 GetHighestStreak() const override { return m_uHighestStreak; }
    void SetHighestStreak(u32 v) override { m_uHighestStreak = v; }
    u64 GetTimestamp() const override { return m_uTimestamp; }
    void SetTimestamp(u64 v) override { m_uTimestamp = v; }
    f32 GetAverageStreak() const override { return m_fAverageStreak; }
    void SetAverageStreak(f32 v) override { m_fAverageStreak = v; }
    f32 GetAverageMultiplier() const override { return m_fAverageMultiplier; }
    void SetAverageMultiplier(f32 v) override { m_fAverageMultiplier = v; }

private:
    u32 m_uPerfectHits = 0;
    u32 m_uNotesHit = 0;
    u32 m_uNotesMissed = 0;
    u32 m_uHighestMultiplier = 0;
    i32 m_iScore = 0;
    i32 m_iBaseScore = 0;
    u32 m_uCrowdRating = 0;
    f32 m_fPositivePercentage = 0.0f;
    u32 m_uStars = 0;
    u32 m_uStreak = 0;
    u32 m_uHighestStreak = 0;
    // Stays 0 until the caller sets it; Begin does not stamp the time here as the telemetry record
    // does.
    u64 m_uTimestamp = 0;
    f32 m_fAverageStreak = 0.0f;
    // The one figure that does not start at 0. Reset sets it to 0 explicitly after copying a new
    // record over this one.
    f32 m_fAverageMultiplier = 1.0f;
};

// Each figure is a telemetry item registered under the user id and session name from Begin to End.
// Getters read the item itself, so there is no second copy of a value to keep in step.
class CGuitarStatsTelemetryRecord final : public IGuitarStatsRecord {
public:
    // The note-type telemetry record registers under this name too, so a change here moves both.
    static constexpr const char* kSession = "SESSION_TRACK_STATS";
    CGuitarStatsTelemetryRecord();
    ~CGuitarStatsTelemetryRecord() override;
    void Begin(CPlayer* player) override;
    void End(CPlayer* player) override;
    void Reset(CPlayer* player) override;
    void ResetStreak(CPlayer* player) override;
    // Not part of the interface: only code that holds the concrete type can ask.
    bool IsSessionOpen() const { return m_bSessionOpen; }

    u32 GetPerfectHits() const override { return m_perfectHits.Get(); }
    void SetPerfectHits(u32 v) override { m_perfectHits.Set(v); }
    u32 GetNotesHit() const override { return m_notesHit.Get(); }
    void SetNotesHit(u32 v) override { m_notesHit.Set(v); }
    u32 GetNotesMissed() const override { return m_notesMissed.Get(); }
    void SetNotesMissed(u32 v) override { m_notesMissed.Set(v); }
    u32 GetHighestMultiplier() const override { return m_highestMultiplier.Get(); }
    void SetHighestMultiplier(u32 v) override { m_highestMultiplier.Set(v); }
    i32 GetScore() const override { return m_score.Get(); }
    // A score that arrives before Begin or after End is dropped without notice, and GetScore then
    // does not show it.
    void SetScore(i32 v) override {
        if (m_bSessionOpen) m_score.Set(v);
    }
    i32 GetBaseScore() const override { return m_baseScore.Get(); }
    // Gated like the score, so the two are accepted or dropped together.
    void SetBaseScore(i32 v) override {
        if (m_bSessionOpen) m_baseScore.Set(v);
    }
    u32 GetCrowdRating() const override { return m_crowdRating.Get(); }
    void SetCrowdRating(u32 v) override { m_crowdRating.Set(v); }
    void SetPositivePercentage(f32 v) override { m_positivePercentage.Set(v); }
    f32 GetPositivePercentage() const override { return m_positivePercentage.Get(); }
    u32 GetStars() const override { return m_stars.Get(); }
    void SetStars(u32 v) override { m_stars.Set(v); }
    u32 GetStreak() const override { return m_streak.Get(); }
    void SetStreak(u32 v) override { m_streak.Set(v); }
    u32 GetHighestStreak() const override { return m_highestStreak.Get(); }
    void SetHighestStreak(u32 v) override { m_highestStreak.Set(v); }
    u64 GetTimestamp() const override { return m_timestamp.Get(); }
    // Checks the item itself, not the session flag, so it depends only on whether the timestamp is
    // registered.
    void SetTimestamp(u64 v) override {
        if (m_timestamp.IsRegistered()) m_timestamp.Set(v);
    }
    f32 GetAverageStreak() const override { return m_averageStreak.Get(); }
    void SetAverageStreak(f32 v) override { m_averageStreak.Set(v); }
    f32 GetAverageMultiplier() const override { return m_averageMultiplier.Get(); }
    void SetAverageMultiplier(f32 v) override { m_averageMultiplier.Set(v); }

private:
    // Defined in the .cpp, which is enough because only the methods there use it.
    template <class F>
    void ForEachCounter(F&& f);
    // The id found by Begin. End ignores its player argument and unregisters under this one, so
    // the keys match even if the player's user changes during the song.
    u32 m_uUser = 0;
    TScoreTelemetryItem<u32> m_perfectHits{"TELEMETRY_NOTES_PERFECT_HIT"};
    TScoreTelemetryItem<u32> m_notesHit{"TELEMETRY_NOTES_HIT"};
    TScoreTelemetryItem<u32> m_notesMissed{"TELEMETRY_NOTES_MISSED"};
    TScoreTelemetryItem<u32> m_highestMultiplier{"TELEMETRY_HIGHEST_MULTIPLIER"};
    TScoreTelemetryItem<i32> m_score{"TELEMETRY_SCORE"};
    TScoreTelemetryItem<i32> m_baseScore{"TELEMETRY_BASE_SCORE"};
    TScoreTelemetryItem<u32> m_crowdRating{"TELEMETRY_CROWD_RATING"};
    TScoreTelemetryItem<f32> m_positivePercentage{"TELEMETRY_POSITIVE_PERCENTAGE_OF_PLAYBLE_WINDOW"};
    TScoreTelemetryItem<u32> m_stars{"TELEMETRY_STARS"};
    TScoreTelemetryItem<u32> m_streak{"TELEMETRY_STREAK"};
    TScoreTelemetryItem<u32> m_highestStreak{"TELEMETRY_HIGHEST_STREAK"};
    TScoreTelemetryItem<u64> m_timestamp{"TELEMETRY_TIMESTAMP"};
    TScoreTelemetryItem<f32> m_averageStreak{"TELEMETRY_AVERAGE_STREAK"};
    // Given 1.0 here and registered with 1.0 again in Begin, so the start value must be changed in
    // both places.
    TScoreTelemetryItem<f32> m_averageMultiplier{"TELEMETRY_AVERAGE_MULTIPLIER", 1.0f};
    // True from the end of Begin to the start of End. It gates Reset, ResetStreak and the two
    // score setters.
    bool m_bSessionOpen = false;
};

// Hits and misses by kind of note: hopos, held notes, and chords of two, three and four notes and
// bar chords. Counters only go up, one per call, until Reset, Begin or End; there is no call to
// take a hit back.
class INoteTypeStatsRecord {
public:
    virtual ~INoteTypeStatsRecord() = default;
    virtual void Begin(CPlayer* player) = 0;
    virtual void End(CPlayer* player) = 0;
    virtual void Reset(CPlayer* player) = 0;
    // Empty by default and overridden by neither record below, since no streak is kept here. It
    // lets the owner treat both interfaces alike.
    virtual void ResetStreak(CPlayer*) {}
    // Set by the caller, not worked out from the hit and miss counters.
    virtual u32 GetTrackHitPercentage() const = 0;
    virtual void SetTrackHitPercentage(u32 v) = 0;
    virtual u32 GetHopoHits() const = 0;
    virtual u32 GetHeldNoteHits() const = 0;
    virtual u32 GetTwoNoteChordHits() const = 0;
    virtual u32 GetThreeNoteChordHits() const = 0;
    virtual u32 GetFourNoteChordHits() const = 0;
    virtual u32 GetBarChordHits() const = 0;
    virtual void AddHopoHit() = 0;
    virtual void AddHopoMiss() = 0;
    virtual void AddHeldNoteHit() = 0;
    virtual void AddHeldNoteMiss() = 0;
    virtual void AddTwoNoteChordHit() = 0;
    virtual void AddThreeNoteChordHit() = 0;
    virtual void AddFourNoteChordHit() = 0;
    virtual void AddBarChordHit() = 0;
    virtual void AddTwoNoteChordMiss() = 0;
    virtual void AddThreeNoteChordMiss() = 0;
    virtual void AddFourNoteChordMiss() = 0;
    virtual void AddBarChordMiss() = 0;
    // Takes the positive share, as a percentage. The telemetry record derives the negative share
    // from it; the plain record keeps the positive one alone.
    virtual void SetCrowdPositivePercentage(f32 p) = 0;

    // Readers of the miss counters (tests, results).
    virtual u32 GetHopoMisses() const = 0;
    virtual u32 GetHeldNoteMisses() const = 0;
    // One reader for four counters, chosen by the number of gems; a count other than 2, 3 or 4
    // means the bar chord counter.
    virtual u32 GetChordMisses(u32 gems) const = 0;
    virtual f32 GetCrowdPositivePercentage() const = 0;
};

class CNoteTypeStatsRecord final : public INoteTypeStatsRecord {
public:
    void Begin(CPlayer* p) override { Reset(p); }
    void End(CPlayer* p) override { Reset(p); }
    // Copies a new record over this one, so a field added with a default value is reset without
    // any change here.
    void Reset(CPlayer*) override { *this = CNoteTypeStatsRecord(); }
    u32 GetTrackHitPercentage() const override { return m_uTrackHitPercentage; }
    void SetTrackHitPercentage(u32 v) override { m_uTrackHitPercentage = v; }
    u32 GetHopoHits() const override { return m_uHopoHit; }
    u32 GetHeldNoteHits() const override { return m_uHeldHit; }
    u32 GetTwoNoteChordHits() const override { return m_uTwoHit; }
    u32 GetThreeNoteChordHits() const override { return m_uThreeHit; }
    u32 GetFourNoteChordHits() const override { return m_uFourHit; }
    u32 GetBarChordHits() const override { return m_uBarHit; }
    void AddHopoHit() override { ++m_uHopoHit; }
    void AddHopoMiss() override { ++m_uHopoMiss; }
    void AddHeldNoteHit() override { ++m_uHeldHit; }
    void AddHeldNoteMiss() override { ++m_uHeldMiss; }
    void AddTwoNoteChordHit() override { ++m_uTwoHit; }
    void AddThreeNoteChordHit() override { ++m_uThreeHit; }
    void AddFourNoteChordHit() override { ++m_uFourHit; }
    void AddBarChordHit() override { ++m_uBarHit; }
    void AddTwoNoteChordMiss() override { ++m_uTwoMiss; }
    void AddThreeNoteChordMiss() override { ++m_uThreeMiss; }
    void AddFourNoteChordMiss() override { ++m_uFourMiss; }
    void AddBarChordMiss() override { ++m_uBarMiss; }
    void SetCrowdPositivePercentage(f32 p) override { m_fCrowdPositive = p; }
    u32 GetHopoMisses() const override { return m_uHopoMiss; }
    u32 GetHeldNoteMisses() const override { return m_uHeldMiss; }
    u32 GetChordMisses(u32 gems) const override;
    f32 GetCrowdPositivePercentage() const override { return m_fCrowdPositive; }

    // Reset relies on this assignment and on the default constructor. The latter must be declared,
    // because declaring the copy constructor stops the compiler from providing it.
    CNoteTypeStatsRecord& operator=(const CNoteTypeStatsRecord&) = default;
    CNoteTypeStatsRecord() = default;
    CNoteTypeStatsRecord(const CNoteTypeStatsRecord&) = default;

private:
    u32 m_uTrackHitPercentage = 0;
    u32 m_uHopoHit = 0, m_uHopoMiss = 0;
    u32 m_uHeldHit = 0, m_uHeldMiss = 0;
    u32 m_uTwoHit = 0, m_uTwoMiss = 0;
    u32 m_uThreeHit = 0, m_uThreeMiss = 0;
    u32 m_uFourHit = 0, m_uFourMiss = 0;
    u32 m_uBarHit = 0, m_uBarMiss = 0;
    f32 m_fCrowdPositive = 0.0f;
};

// The counters sit in one array and are addressed by fixed index, so Begin, End and Reset can loop
// over them. Slot 0 is the track hit percentage; after it come pairs, with hits at odd and misses
// at even indices.
class CNoteTypeStatsTelemetryRecord final : public INoteTypeStatsRecord {
public:
    // One percentage plus a hit and a miss counter for each of six kinds: 1 + 6 * 2 = 13.
    static constexpr u32 kItems = 13;
    CNoteTypeStatsTelemetryRecord();
    ~CNoteTypeStatsTelemetryRecord() override;
    void Begin(CPlayer* player) override;
    void End(CPlayer* player) override;
    void Reset(CPlayer* player) override;
    bool IsSessionOpen() const { return m_bSessionOpen; }
    u32 GetTrackHitPercentage() const override { return m_counters[0].Get(); }
    // Slot 0 is overwritten through Store, not counted up through Add like the others.
    void SetTrackHitPercentage(u32 v) override { Store(0, v); }
    u32 GetHopoHits() const override { return m_counters[1].Get(); }
    u32 GetHeldNoteHits() const override { return m_counters[3].Get(); }
    u32 GetTwoNoteChordHits() const override { return m_counters[5].Get(); }
    u32 GetThreeNoteChordHits() const override { return m_counters[7].Get(); }
    u32 GetFourNoteChordHits() const override { return m_counters[9].Get(); }
    u32 GetBarChordHits() const override { return m_counters[11].Get(); }
    void AddHopoHit() override { Add(1); }
    void AddHopoMiss() override { Add(2); }
    void AddHeldNoteHit() override { Add(3); }
    void AddHeldNoteMiss() override { Add(4); }
    // Hits of two, three and four note chords and bar chords use 5, 7, 9 and 11; the miss of each
    // is one higher. The getters and GetChordMisses repeat these numbers, so a moved slot has to
    // be changed in all of them.
    void AddTwoNoteChordHit() override { Add(5); }
    void AddThreeNoteChordHit() override { Add(7); }
    void AddFourNoteChordHit() override { Add(9); }
    void AddBarChordHit() override { Add(11); }
    void AddTwoNoteChordMiss() override { Add(6); }
    void AddThreeNoteChordMiss() override { Add(8); }
    void AddFourNoteChordMiss() override { Add(10); }
    void AddBarChordMiss() override { Add(12); }
    void SetCrowdPositivePercentage(f32 p) override;
    u32 GetHopoMisses() const override { return m_counters[2].Get(); }
    u32 GetHeldNoteMisses() const override { return m_counters[4].Get(); }
    u32 GetChordMisses(u32 gems) const override;
    f32 GetCrowdPositivePercentage() const override { return m_crowdPositive.Get(); }
    // Offered only by this class; through the interface, a caller can get the positive share
    // alone.
    f32 GetCrowdNegativePercentage() const { return m_crowdNegative.Get(); }

private:
    // Drops the value when the item is not registered. The index is not checked and must be below
    // kItems.
    void Store(u32 i, u32 v) {
        if (m_counters[i].IsRegistered()) m_counters[i].Set(v);
    }
    // Reads the current value and writes it back one higher, so a counter at 3 becomes 4. Hits and
    // misses reported while the item is unregistered are not made up for later.
    void Add(u32 i) {
        if (m_counters[i].IsRegistered()) m_counters[i].Set(m_counters[i].Get() + 1);
    }
    // Kept from Begin for End, as in the main record.
    u32 m_uUser = 0;
    using Item = TScoreTelemetryItem<u32>;
    // The order defines the indices used above: swapping two entries still compiles but files
    // counts under the wrong name. A new entry goes at the end together with a higher kItems; more
    // entries than kItems do not compile.
    Item m_counters[kItems]{Item("TELEMETRY_TRACK_HIT_PERCENTAGE"), Item("TELEMETRY_NUMBER_OF_HOPOS_HIT"), Item("TELEMETRY_NUMBER_OF_HOPOS_MISSED"), Item("TELEMETRY_NUMBER_OF_HELD_NOTES_HIT"), Item("TELEMETRY_NUMBER_OF_HELD_NOTES_MISSED"), Item("TELEMETRY_NUMBER_OF_TWO_NOTE_CHORDS_HIT"), Item("TELEMETRY_NUMBER_OF_TWO_NOTE_CHORDS_MISSED"), Item("TELEMETRY_NUMBER_OF_THREE_NOTE_CHORDS_HIT"), Item("TELEMETRY_NUMBER_OF_THREE_NOTE_CHORDS_MISSED"), Item("TELEMETRY_NUMBER_OF_FOUR_NOTE_CHORDS_HIT"), Item("TELEMETRY_NUMBER_OF_FOUR_NOTE_CHORDS_MISSED"), Item("TELEMETRY_NUMBER_OF_BAR_CHORDS_HIT"), Item("TELEMETRY_NUMBER_OF_BAR_CHORDS_MISSED")};
    TScoreTelemetryItem<f32> m_crowdPositive{"TELEMETRY_CROWD_POSITIVE_PERCENTAGE"};
    // Written together with the positive share, as 100 minus it, and has no setter of its own.
    TScoreTelemetryItem<f32> m_crowdNegative{"TELEMETRY_CROWD_NEGATIVE_PERCENTAGE"};
    // Gates only Reset; the other writers ask each item whether it is registered.
    bool m_bSessionOpen = false;
};
