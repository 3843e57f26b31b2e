#pragma once
// The gem stream: a chart's gems grouped into chords per track slot and
// difficulty, one note window per guitar player that lists each frame the
// chords that are due and those that just passed unplayed, and the judgement
// tables of every gem and chord of one player. Everything has a fixed
// capacity and is made once; a frame allocates nothing.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/gem_chord_table.h"
#include "game/rules/markup_pool.h"

#include <map>

// The gem array of a chart: gem-record pointers and their count. An index at
// or above the count reads as no gem.
struct SGemArray {
    const GemRecord* const* m_ppGems = nullptr;
    u32 m_uCount = 0;
    const GemRecord* Get(i32 i) const { return i >= 0 && u32(i) < m_uCount && m_ppGems ? m_ppGems[i] : nullptr; }
};

// What a gem's type and flags say: difficulty, lane, open notes, hammer-ons.
namespace GemTypes {
constexpr u32 kNeverInChord = 81;
constexpr u32 kGuitarBase[5] = {5, 5, 23, 41, 59};
// The lane bit of a type is the type minus its difficulty's base.
constexpr u32 kTouchBase[5] = {525, 525, 537, 549, 561};
// Touch charts come in blocks of 12 ids, one per difficulty (Beginner and
// Easy share the first); a block's first four ids are touch lanes 0-3.
constexpr u32 kTouchFirstLane[5] = {526, 526, 538, 550, 562};
constexpr u32 kTouchBlock = 12, kTouchLanes = 4;
constexpr u32 kHammerOnBit = 1u << 15;
constexpr u32 kSecondLaneBit = 1u << 17;
inline u32 TypeOf(const GemRecord& g) { return g.m_uFlags & 0x7FF; }
inline u32 DifficultyOf(const GemRecord& g) { return (g.m_uFlags >> 11) & 7; }
inline u32 LinkCountOf(const GemRecord& g) { return g.m_uFlags >> 29; }
inline u32 LinkKindOf(const GemRecord& g) { return (g.m_uFlags >> 15) & 3; }
bool IsOpenNote(u32 type);
// The button of a guitar type's place in its block (type minus the block's
// base). The first six places are three columns of an up and a down id:
// places 0, 2, 4 are buttons 0-2 (the first row), places 1, 3, 5 buttons
// 3-5 (the second row), so button k and k + 3 share a column. Later places
// keep their number, above 10 counted as 10.
i32 ButtonOfPlace(u32 place);
// The lane of a gem for a player: a guitar type's button (ButtonOfPlace);
// a touch type's touch lane 0-3. -1 for an open note or a type with no
// lane.
i32 LaneOf(const GemRecord& g, i32 playerIndex, bool touch);
// The touch lane 0-3 of a touch-chart type, -1 for any other type.
i32 TouchLaneOf(u32 type);
// A type's bit in a chord's lane mask: type minus its difficulty's base.
i32 LaneBitOf(const GemRecord& g, bool touch);
bool HasSecondLane(const GemRecord& g, bool touch);
// The lane of a second-lane gem's second type: the other id of its pair,
// the other row of its column.
i32 SecondLaneOf(const GemRecord& g, i32 playerIndex, bool touch);
bool IsHammerOn(const GemRecord& g, bool touch);
// The touch lane (0-3) or the fret column (lane mod 3); -1 for open notes.
i32 GroupOf(const GemRecord& g, bool touch);
// When the link count is 0 and the link kind is 1 or 2: the kind, true.
bool GetLinkKind(const GemRecord& g, u32* out);
}  // namespace GemTypes

struct STrackChordStatistics;

// A chord's points at full score: the vanta-power commands' chord points
// (streak and score configuration), installed by them. Without it a chord
// counts 0 points. multiplier kPrecalculated lets the operation choose it
// from the chord's index.
namespace ChordPoints {
constexpr u32 kPrecalculated = 0xFFFFFFFFu;
using Fn = u32 (*)(u32 chordIndex, const SChordRecord& chord, const SGemArray& gems, u32 multiplier);
void Install(Fn fn);
Fn Get();
}  // namespace ChordPoints

// A fixed list of up to six chord indexes.
struct SChordList {
    static constexpr u32 kCapacity = 6;
    i32 m_aiItems[kCapacity] = {};
    u32 m_uCount = 0;
    bool Push(i32 c) {
        if (m_uCount >= kCapacity) return false;
        m_aiItems[m_uCount++] = c;
        return true;
    }
    bool Contains(i32 c) const {
        for (u32 i = 0; i < m_uCount; ++i)
            if (m_aiItems[i] == c) return true;
        return false;
    }
    void Clear() { m_uCount = 0; }
};

// What the game types keep of a guitar player's gem states: a handle they
// pass back to the play rules and never look into.
class CGuitarPlayerState {
protected:
    CGuitarPlayerState() = default;
    ~CGuitarPlayerState() = default;
};

class CGemStateTable : public CGuitarPlayerState {
public:
    static constexpr u32 kCapacity = 30000;
    enum : u16 { kPending = 1, kDown = 2, kFinished = 3 };
    CGemStateTable() { ResetAll(); }
    virtual ~CGemStateTable() = default;
    void Reset() { ResetAll(); }
    // Every word keeps bits 10-15; bits 0-9 become 9 (pending, bit 3 set).
    void ResetAll();
    void SetAllPending();
    void ClearAllVantaGems();
    void Clear() { m_uCount = 0; }
    u32 GetCount() const { return m_uCount; }
    u32 GetState(i32 id) const { return Valid(id) ? m_auWords[id] & 3 : 0; }
    void SetState(i32 id, u32 v) { Set(id, 0x3, v); }
    bool GetHit(i32 id) const { return Bit(id, 2); }
    void SetHit(i32 id, bool v) { Set(id, 1u << 2, v ? 1u << 2 : 0); }
    bool GetBit3(i32 id) const { return Bit(id, 3); }
    void SetBit3(i32 id, bool v) { Set(id, 1u << 3, v ? 1u << 3 : 0); }
    bool GetInSection(i32 id) const { return Bit(id, 4); }
    void SetInSection(i32 id, bool v) { Set(id, 1u << 4, v ? 1u << 4 : 0); }
    u32 GetValue(i32 id) const { return Valid(id) ? (m_auWords[id] >> 5) & 7 : 0; }
    void SetValue(i32 id, u32 v) { Set(id, 7u << 5, (v & 7) << 5); }
    bool GetVantaGem(i32 id) const { return Bit(id, 8); }
    void SetVantaGem(i32 id, bool v) { Set(id, 1u << 8, v ? 1u << 8 : 0); }
    bool GetBit9(i32 id) const { return Bit(id, 9); }
    void SetBit9(i32 id, bool v) { Set(id, 1u << 9, v ? 1u << 9 : 0); }
    u16 GetWord(i32 id) const { return Valid(id) ? m_auWords[id] : 0; }
    // Bit 4 for every gem inside a section of its own difficulty; sections
    // are records of the gem layout (difficulty in the flags' bits 11-13,
    // start, end).
    void MarkGemsInSections(const SGemArray& gems, const SGemArray& sections);

private:
    bool Valid(i32 id) const { return id >= 0 && u32(id) < m_uCount; }
    bool Bit(i32 id, u32 b) const { return Valid(id) && (m_auWords[id] >> b) & 1; }
    void Set(i32 id, u32 mask, u32 bits) {
        if (Valid(id)) m_auWords[id] = u16((m_auWords[id] & ~mask) | (bits & mask));
    }
    // Zeroed first: the first reset keeps bits 10-15 of whatever was here.
    u16 m_auWords[kCapacity] = {};
    u32 m_uCount = kCapacity;
};

class CChordStateTable {
public:
    static constexpr u32 kCapacity = 7500;
    static constexpr u32 kLanes = 11;
    CChordStateTable() { ResetAll(); }
    virtual ~CChordStateTable() = default;
    void Reset() { ResetAll(); }
    void ResetAll();
    void Clear() { m_uCount = 0; }
    u32 GetState(i32 c) const { return Valid(c) ? m_auStates[c] & 7 : 0; }
    void SetState(i32 c, u32 v) { Set(c, 7, v); }
    bool GetHeldDone(i32 c) const { return Bit(c, 3); }
    void SetHeldDone(i32 c, bool v) { Set(c, 1u << 3, v ? 1u << 3 : 0); }
    bool GetStrummed(i32 c) const { return Bit(c, 4); }
    void SetStrummed(i32 c, bool v) { Set(c, 1u << 4, v ? 1u << 4 : 0); }
    bool GetTouchCorrect(i32 c) const { return Bit(c, 5); }
    void SetTouchCorrect(i32 c, bool v) { Set(c, 1u << 5, v ? 1u << 5 : 0); }
    bool GetFretsCorrect(i32 c) const { return Bit(c, 6); }
    void SetFretsCorrect(i32 c, bool v) { Set(c, 1u << 6, v ? 1u << 6 : 0); }
    i32* GetLaneStates() { return m_aiLaneStates; }
    const i32* GetLaneStates() const { return m_aiLaneStates; }
    i32 m_aiLaneStates[kLanes] = {};
    u32 m_uLaneCount = kLanes;
    i32 m_iOpenNoteState = 0;

private:
    bool Valid(i32 c) const { return c >= 0 && u32(c) < m_uCount; }
    bool Bit(i32 c, u32 b) const { return Valid(c) && (m_auStates[c] >> b) & 1; }
    void Set(i32 c, u32 mask, u32 bits) {
        if (Valid(c)) m_auStates[c] = u8((m_auStates[c] & ~mask) | (bits & mask));
    }
    u8 m_auStates[kCapacity];
    u32 m_uCount = kCapacity;
};

class CGemStream;

class CNoteWindow {
public:
    static constexpr u32 kTrackSlots = 4;
    i32 m_iPlayerSlot = -1;
    CGemChordTable* m_apTables[kTrackSlots] = {};
    CChordStateTable* m_pChordStates = nullptr;
    CGemStateTable* m_pGemStates = nullptr;
    SChordList* m_pDue = nullptr;
    SChordList* m_pPassed = nullptr;
    SGemArray m_gems;
    const CGemStream* m_pStream = nullptr;

    const SChordRecord* GetChord(u32 slot, u32 d, i32 c) const {
        return slot < kTrackSlots && m_apTables[slot] ? m_apTables[slot]->Get(d, c) : nullptr;
    }
    u32 GetChordCount(u32 slot, u32 d) const {
        return slot < kTrackSlots && m_apTables[slot] && d < 5 ? m_apTables[slot]->GetCount(d) : 0;
    }
    // The chords whose first gem lies in [start, end), in chord order.
    u32 CollectChordsInRange(f32 start, f32 end, const SChordRecord** out, u32 max, u32 difficulty, u32 slot) const;
    const SChordRecord* FindChordAfter(f32 time, u32 difficulty, u32 offset, u32 slot) const;
    bool HasChord(u32 slot, u32 difficulty, i32 index) const;
    // One bit per gem type (LaneBitOf): a touch block's lane 0 is bit 1.
    u8 GetChordLaneMask(const SChordRecord& chord, u32 slot, u32 difficulty, bool touch) const;
    u32 ClassifyChord(const SChordRecord& chord, bool touch) const;
};

// The chords' builder and per-player window trackers, plus the tables.
class CGemStream {
public:
    static constexpr u32 kChordCapacity = 7500;
    static constexpr u32 kWindows = 2;
    static constexpr u32 kTrackSlots = CNoteWindow::kTrackSlots;

    struct STracker {
        SGemArray m_gems;
        CGemStateTable* m_pGemStates = nullptr;
        CChordStateTable* m_pChordStates = nullptr;
        u32 m_auCursor[5] = {};
    };
    // One frame's window of one player.
    struct SWindowFrame {
        u32 slot = 0;         // player slot
        u32 difficulty = 0;
        f32 activation = 0.0f;  // chords at or before it are never due
        f32 now = 0.0f;
        u32 trackSlot = 0;
        f32 before = 0.0f;
        f32 after = 0.0f;
        f32 difficultyChange = -1.0f;
        bool touch = false;
    };

    CGemStream(CGemStateTable* gems0, CGemStateTable* gems1, CChordStateTable* chords0, CChordStateTable* chords1,
               u32 chordCapacity = kChordCapacity, bool subscribe = true);
    virtual ~CGemStream();
    CGemStream(const CGemStream&) = delete;
    CGemStream& operator=(const CGemStream&) = delete;

    // Groups the gems of difficulty d lying in the window into chords. False
    // (the slot's difficulty left empty) when the chart does not fit: a
    // first gem index past 16 bits or a gem more than 254 after its chord's
    // first gem; the message says which.
    bool BuildChords(const SGemArray& gems, u32 d, f32 windowStart, f32 windowEnd, u32 trackSlot,
                     CFixedString<128>* error = nullptr);
    // All five difficulties; on a refusal every difficulty of the slot is
    // emptied and the error logged.
    bool BuildAllChords(const SGemArray& gems, f32 windowStart, f32 windowEnd, u32 trackSlot);
    // Per difficulty of the track slot: the chords' full-score points and
    // the chord counts, five values each.
    void FillStatistics(u32 trackSlot, STrackChordStatistics& out) const;

    // Song begin: binds window k (k < windows) to the player slot.
    void BeginSong(const SGemArray& gems, u32 windows, const i32 playerSlots[kWindows], bool touch);
    void DifficultyChanged(u32 k);
    void FastForwardFinished(u32 windows);
    void UpdateNoteWindow(u32 k, const SWindowFrame& f);
    // Every frame before the traits: the window of each guitar player that
    // takes part in play, at the game time with offset.
    void UpdateNoteWindows(f32 dt);
    void ResetWindow(u32 k);

    CNoteWindow* GetNoteWindow(u32 k) { return k < kWindows ? &m_aWindows[k] : nullptr; }
    const CNoteWindow* GetNoteWindow(u32 k) const { return k < kWindows ? &m_aWindows[k] : nullptr; }
    const SGemArray& GetSongGems() const { return m_songGems; }
    // The chart's vanta sections, one gem-layout record each (id, difficulty
    // in the flags, start, end), in time order; the owner keeps the records.
    void SetSections(const SGemArray& sections) { m_sections = sections; }
    const SGemArray& GetSections() const { return m_sections; }
    CGemChordTable* GetChordTable(u32 slot) { return slot < kTrackSlots ? m_apTables[slot] : nullptr; }
    // False when a track slot's chord table could not get its arrays: charts
    // are then refused rather than read past an array that is not there.
    bool HasChordTables() const;
    STracker& GetTracker(u32 k) { return m_aTrackers[k < kWindows ? k : 0]; }
    // The partner of a linked gem id (touch charts), -1 for an end gem, and
    // false when the gem has no entry.
    bool FindPartner(u32 difficulty, u32 id, i32* partner) const;
    bool IsLinked(u32 difficulty, const GemRecord& g, const SGemArray& gems) const;
    // The time a gem's sustain ends: its partner's time when linked.
    f32 EndTimeOf(u32 difficulty, const GemRecord& g, const SGemArray& gems) const;
    f32 ChordEndTime(u32 difficulty, const SChordRecord& chord, const SGemArray& gems) const;
    void RebuildLinks(const SGemArray& gems);

    // The current track slot, which the owner keeps up to date.
    u32 m_uTrackSlot = 0;

private:
    void OnMarkupLoaded(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr);
    void OnDifficultyChanged(u32, u32, u32, uptr);
    void OnFastForwardFinished(u32, u32, u32, uptr);

    u32 m_uChordCapacity;
    SGemArray m_songGems;
    SGemArray m_sections;
    SGemArray m_builderGems;
    STracker m_aTrackers[kWindows];
    CNoteWindow m_aWindows[kWindows];
    CGemStateTable* m_apGemStates[kWindows];
    CChordStateTable* m_apChordStates[kWindows];
    CGemChordTable* m_apTables[kTrackSlots] = {};
    SChordList m_aDue[kWindows];
    SChordList m_aPassed[kWindows];
    std::map<u32, i32> m_aLinks[5];
    bool m_bSubscribed = false;
};
