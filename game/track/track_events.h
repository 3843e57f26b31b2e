#pragma once
// A loaded song's chart events sorted into twenty queues by note id, the gem
// and vocal ranges taken from them, and the cursors that walk them in play.
// Sorting happens once per load on the track's loading thread; in play only
// the cursors advance.
#include "core/base/types.h"
#include "core/thread/lock.h"
#include "game/chart/xmk_format.h"
#include "game/payload/track_payloads.h"

#include <cfloat>
#include <vector>

struct SXmkHeaderBlock;
class CPlayer;

// One queued chart event.
struct STrackEvent {
    u32 id = 0;  // the note id: the descriptor's low 11 bits
    f32 time = 0.0f;
    f32 end = 0.0f;
    u32 index = 0;  // the event's index in its chart
    u8 value = 0;   // the low byte of the event's value
    // The descriptor's bits above the note id as the chart stores them:
    // difficulty (11-13), sustain (14), hammer-on or link kind (15-16),
    // second lane (17), link count (29-31).
    u32 flags = 0;
};

class CTrackEventQueues {
public:
    static constexpr u32 kQueues = 20;
    // Guitar queues 0-9, vocals 10 (notes) and 11 (lyrics), control 12-16,
    // audio control 19.
    enum : u32 {
        kGems = 0, kSections = 7, kSolos = 8, kVocalNotes = 10, kLyrics = 11, kControlA = 12, kControlB = 13,
        kControlC = 14, kControlD = 15, kControlE = 16, kAudioControl = 19,
    };

    CTrackEventQueues();
    void Clear();
    void Clear(u32 queue);
    u32 Count(u32 queue) const { return queue < kQueues ? u32(m_aQueues[queue].size()) : 0; }
    const STrackEvent* Get(u32 queue, u32 i) const {
        return queue < kQueues && i < m_aQueues[queue].size() ? &m_aQueues[queue][i] : nullptr;
    }
    const std::vector<STrackEvent>& Queue(u32 queue) const { return m_aQueues[queue < kQueues ? queue : 0]; }
    void Push(u32 queue, const STrackEvent& e) { m_aQueues[queue].push_back(e); }
    // Keeps room for a chart of this many events in every queue it fills.
    void Reserve(u32 events);

private:
    std::vector<STrackEvent> m_aQueues[kQueues];
};

// The queue of a guitar id (0-9), or -1 for an id no queue takes.
i32 GuitarQueueOf(u32 id);
// The queue of a control id (12-16), or -1.
i32 ControlQueueOf(u32 id);

// What the song's charts give the session beyond the queues.
struct SGemRangeInfo {
    f32 firstGem = FLT_MAX;
    f32 lastGem = -FLT_MAX;
    f32 lastGemEnd = -FLT_MAX;
    f32 firstVocal = FLT_MAX;
    f32 lastVocalEnd = -FLT_MAX;
    // Per-part note counts handed to the section tracker.
    f32 perPart[5] = {};
};

// Ids that count as gems for the gem range.
bool IsRangeGem(u32 id);

struct SVocalPhrase {
    f32 start = 0.0f;
    f32 end = 0.0f;
    // Filled by the singing analysis: notes from the chart, the segments
    // they are cut into, the phrase's index and whether it has ended.
    u16 noteCount = 0;
    u16 segmentCount = 0;
    u16 phraseIndex = 0;
    u8 done = 0;
};

// The vocal phrases and pitch range of a song, fed from queue 10.
class CVocalPhraseTracker {
public:
    static constexpr i32 kDefaultLow = 47;
    static constexpr i32 kDefaultHigh = 69;
    void Reset();
    // charts: the vocal chart (texts of notes), or null.
    void Build(const CTrackEventQueues& queues, const SXmkHeaderBlock* vocals);
    // Current phrase at the time: the first phrase holding it, or the phrase
    // count once past the last phrase's end.
    void Update(f32 gameTime);
    i32 GetLowPitch() const { return m_iLow; }
    i32 GetHighPitch() const { return m_iHigh; }
    u32 GetPhraseCount() const { return m_uPhraseCount; }
    u32 GetNoteCount() const { return m_uNoteCount; }
    u32 GetCurrentPhrase() const { return m_uCurrent; }
    const std::vector<SVocalPhrase>& GetPhrases() const { return m_aPhrases; }

private:
    i32 m_iLow = kDefaultLow;
    i32 m_iHigh = kDefaultHigh;
    u32 m_uPhraseCount = 2;
    u32 m_uNoteCount = 0;
    u32 m_uCurrent = 0;
    std::vector<SVocalPhrase> m_aPhrases;
};

// The lyric shown now, from queue 11: value 674 - id of the event whose span
// holds the time, 255 when none.
class CLyricCursor {
public:
    void Reset() { m_uNext = 0; m_uValue = 255; }
    void Update(const CTrackEventQueues& queues, f32 gameTime);
    u32 GetNextIndex() const { return m_uNext; }
    u32 GetValue() const { return m_uValue; }

private:
    u32 m_uNext = 0;
    u32 m_uValue = 255;
};

// The charts whose events are sorted; any may be null (an empty stream).
struct STrackCharts {
    const SXmkHeaderBlock* guitar = nullptr;
    const SXmkHeaderBlock* touchGuitar = nullptr;
    const SXmkHeaderBlock* vocals = nullptr;
    const SXmkHeaderBlock* control = nullptr;
    const SXmkHeaderBlock* audioControl = nullptr;
};

struct SSortResult {
    f32 lastControl682 = 0.0f;  // time of the last control event 682
    bool guitarPushed = false;  // the last guitar push succeeded
};

// Fills the queues from the whole charts (window 0 to FLT_MAX), in the
// fixed order: control 128-132, the control scan, audio control, lyrics,
// guitar, vocal notes. touchPlay takes queue 0 from the touch chart and
// adds the normal chart's id 78 to queue 5.
SSortResult SortChartEvents(const STrackCharts& charts, bool touchPlay, CTrackEventQueues& queues);
// The gem and vocal ranges of sorted queues.
SGemRangeInfo ComputeGemRange(const CTrackEventQueues& queues);

struct SXmkEvent;
struct SXmkTempo;

// The guitar stream the gem highway reads: its event table, its tempo table,
// the beat period and the time of the last control marker 682.
class CGemStreamCursor {
public:
    static constexpr u32 kDefaultPeriod = 960;
    void Reset() { *this = CGemStreamCursor(); }
    // stream null: no stream.
    void SetStream(const SXmkHeaderBlock* stream);
    void SetLastControlTime(f32 t) { m_fLastControl = t; }
    const SXmkEvent* GetEvents() const { return m_pEvents; }
    u32 GetEventCount() const { return m_uEvents; }
    const SXmkTempo* GetTempos() const { return m_pTempos; }
    u32 GetTempoCount() const { return m_uTempos; }
    u32 GetPeriod() const { return m_uPeriod; }
    f32 GetLastControlTime() const { return m_fLastControl; }

private:
    const SXmkEvent* m_pEvents = nullptr;
    u32 m_uEvents = 0;
    const SXmkTempo* m_pTempos = nullptr;
    u32 m_uTempos = 0;
    u32 m_uPeriod = kDefaultPeriod;
    f32 m_fLastControl = -FLT_MAX;
};

// The stream the cursor takes: the touch chart under touch play, else the
// first stream of slots 0 to 5 that has events; null for none.
const SXmkHeaderBlock* ChooseGemStream(const SXmkHeaderBlock* const* slots, u32 slotCount,
                                       const SXmkHeaderBlock* touch, bool touchPlay);

// The song's sections (queue 7) and which of them holds the game time.
class CSectionTracker : public ISectionResults {
public:
    static constexpr u32 kParts = 5;
    struct SSection {
        i32 index = 0;
        f32 start = 0.0f;
        f32 end = 0.0f;
        u8 kind = 0;     // bit 0: lasts max(0.1 s, its length) from its start
        i8 visited = 0;  // 0 -> 1 when entered; -1 -> 0
    };
    void Reset();
    // One section per queue-7 event, each ending where the next begins
    // (the last at the last gem's end, never before its own end); the
    // per-part values are divided by the section count.
    void Setup(const CTrackEventQueues& queues, f32 lastGemEnd, const f32 (&perPart)[kParts]);
    void SetSections(std::vector<SSection> sections);
    void Update(f32 gameTime);

    u32 GetSectionCount() const override { return u32(m_aSections.size()); }
    i32 GetSectionResult(u32 i) const override { return i < m_aSections.size() ? m_aSections[i].visited : 0; }
    const SSection* GetSection(u32 i) const { return i < m_aSections.size() ? &m_aSections[i] : nullptr; }
    i32 GetPrevious() const { return m_iPrevious; }
    i32 GetCurrent() const { return m_iCurrent; }
    i32 GetNext() const { return m_iNext; }
    f32 GetPerSectionValue(u32 part) const { return part < kParts ? m_afPerSection[part] : 0.0f; }
    void SetVisited(u32 i, i8 v) {
        if (i < m_aSections.size()) m_aSections[i].visited = v;
    }

private:
    std::vector<SSection> m_aSections;
    f32 m_afPerSection[kParts] = {};
    i32 m_iPrevious = -1;
    i32 m_iCurrent = -1;
    i32 m_iNext = -1;
};

// Who hears that play starts: a fixed array of at most one listener.
class ISongPlayListener {
public:
    virtual ~ISongPlayListener() = default;
    virtual void OnPlayStart() = 0;
};
namespace SongPlayListeners {
// False (nothing changed) when one is already registered.
bool Register(ISongPlayListener* listener);
void Unregister(ISongPlayListener* listener);
void NotifyPlayStart();
}  // namespace SongPlayListeners

// The song's section markers (queue 7) as play passes them: a marker is
// taken once the game time has passed its time by the largest gem-after
// tolerance, so late hits on its gems still count. Taking one snapshots the
// activated players of the player container (at most three, in slot order)
// and posts EVENT_GEMSTREAM_SECTIONMARKER_HIT with the marker's id and
// time and the section index.
class CMarkerTracker {
public:
    static constexpr const char* kSectionHit = "EVENT_GEMSTREAM_SECTIONMARKER_HIT";
    void Reset() { m_uNext = 0; }
    // Posts every marker the time has passed; returns how many.
    u32 Update(const CTrackEventQueues& queues, f32 gameTime, f32 tolerance);
    u32 GetNextIndex() const { return m_uNext; }
    // The largest "GemAfterTolerance" of the five difficulties (of the touch
    // table under touch play), never below 0; 0 without a guitar configuration.
    static f32 LargestGemAfterTolerance();
    // Fills the payload's player records from the player container.
    static void SnapshotPlayers(CEventDataSectionMarker& marker);

private:
    u32 m_uNext = 0;
};

// The chart's control markers (queue 14, ids 676 to 680) of a song with
// its video loaded; in play the cursor is the last marker at or before the
// game time.
class CMarkerList {
public:
    void Reset() {
        m_aMarkers.clear();
        m_iCurrent = -1;
    }
    void Build(const CTrackEventQueues& queues);
    void Update(f32 gameTime);
    u32 Count() const { return u32(m_aMarkers.size()); }
    const STrackEvent* Get(u32 i) const { return i < m_aMarkers.size() ? &m_aMarkers[i] : nullptr; }
    i32 GetCurrent() const { return m_iCurrent; }
    // The first marker whose time lies in [start, end] and whose id lies in
    // [low, high]; -1 for none.
    i32 Find(f32 start, f32 end, u32 low, u32 high) const;

private:
    std::vector<STrackEvent> m_aMarkers;
    i32 m_iCurrent = -1;
};
