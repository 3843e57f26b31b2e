#pragma once
// How readers reach a loaded track's media: an asset is handed out only while
// it is ready; a failed one posts EVENT_TRACK_ASSET_ERROR (its description and
// kind) on every access, so that the game type can show it and leave the song.
// Also three small objects a track owns: the looping-section tracker, the video
// selector and the chart view.
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "game/chart/xmk_file.h"
#include "game/track/track.h"

class CTrack;
class CTrackAudio;
class CTrackVideo;

namespace TrackAccess {
constexpr const char* kLoopingSectionEntered = "EVENT_TRACK_LOOPING_SECTION_ENTERED";
constexpr const char* kLoopingSectionExited = "EVENT_TRACK_LOOPING_SECTION_EXITED";
constexpr u32 kDescriptionLimit = 259;

// Posts the asset error (post word 4, no player); the description is cut to
// 259 characters.
void PostTrackAssetError(const char* description, i32 kind);

// The asset access every accessor shares: true when the asset of that kind is
// ready; a failed asset posts its error; any other state answers false.
// Kinds are the track's records: 0 music, 1 markup (its switch data),
// 2 media player, 3 video stream.
bool IsTrackAssetReady(const CTrack* track, u32 kind);

// The track-list entry: index 0-3, or -1 for the current index. Null when
// there is no track list, the current index is negative, the index is 4 or
// more, or the entry is empty.
CTrack* GetTrackListEntry(i32 index);
}  // namespace TrackAccess

// The music player of the track (kind 0), or null.
CTrackAudio* GetTrackMusicPlayer(CTrack* track);
// The music player of the track-list entry (index 0-3, -1 the current one).
CTrackAudio* GetCurrentTrackMusicPlayer(i32 index);
// The track's media player (kind 2), or null.
CTrackVideo* GetTrackMediaPlayer(CTrack* track);
// The video stream (kind 3): the media player while its stream is open and
// videos are enabled; else null.
CTrackVideo* GetTrackVideoStream(CTrack* track);
// The track's time offset (its audio offset), 0 without a track.
f32 GetTrackTimeOffset(const CTrack* track);

// Posts EVENT_TRACK_LOOPING_SECTION_ENTERED when the music enters a looping
// section and EVENT_TRACK_LOOPING_SECTION_EXITED when it leaves the last one.
class CTrackLoopingSections {
public:
    static constexpr u32 kReserved = 10;
    struct SSection {
        u32 looping = 0;  // non-zero: a looping section
        u32 word = 0;
        f32 start = 0.0f;  // seconds
        f32 end = 0.0f;
        u32 spare[2] = {};
    };

    CTrackLoopingSections();
    // Reads the current track's music player; the frame time is not read.
    void Update(f32 frameTime);
    // One step at the music time t (loaded: the music player is loaded).
    void UpdateAt(bool loaded, f32 t);

    void Add(const SSection& section) { m_aSections.PushBack(section); }
    // A cleared tracker is outside every section.
    void Clear() {
        m_aSections.Clear();
        m_bInside = 0;
    }
    u32 GetCount() const { return m_aSections.Count(); }
    bool IsInside() const { return m_bInside != 0; }

private:
    PodArray<SSection> m_aSections;
    PodArray<SSection> m_aSecond;
    u32 m_auBlocks[3][4] = {};
    i32 m_iUnused = -1;
    u32 m_bInside = 0;
};

// The values the track's media player's video selector takes: 1 the
// selected video, -1 the other.
class CTrackVideoSelector {
public:
    static constexpr u32 kSwitchNote = 131;

    // Stores the track and its media player; the value from the switch flag
    // of the track's switch data (1 when clear, else -1).
    void Init(CTrack* track);
    // Game time with offset kind 1 against the switch time of the current
    // track; a switch note active now gives -1.
    void Update();
    i32 GetValue() const { return m_iValue; }
    CTrack* GetTrack() const { return m_pTrack; }
    // The value at time t from the switch events (queue 16, up to four active
    // ones), the own track's switch flag and the current track's switch time.
    static i32 Choose(const CTrackEventQueues& queues, f32 t, bool ownFlagClear, f32 limit);

private:
    void Give(i32 value);
    CTrack* m_pTrack = nullptr;
    CTrackVideo* m_pPlayer = nullptr;
    i32 m_iValue = 0;
};

// A view of a chart's tempo (12-byte) and time-signature (16-byte) tables,
// copied once into tables of its own; a view that holds entries is not
// refilled by a second chart.
class CTrackChartView {
public:
    CTrackChartView() = default;
    ~CTrackChartView() { Clear(); }
    CTrackChartView(const CTrackChartView&) = delete;
    CTrackChartView& operator=(const CTrackChartView&) = delete;

    // Takes a counted reference and the chart's header; 1.
    u32 Assign(u32 word, const Pointer<CXMKFileResource>& chart);
    void CopyEntries(const SXmkTempo* entries, u32 count);
    void Clear();

    u32 GetTempoCount() const { return m_uTempoCount; }
    u32 GetTempoCapacity() const { return m_uTempoCapacity; }
    u32 GetExpectedCount() const { return m_uExpected; }
    const SXmkTempo* GetTempo(u32 i) const { return i < m_uTempoCount ? &m_pTempos[i] : nullptr; }
    u32 GetSignatureCount() const { return m_uSignatureCount; }
    u32 GetSignatureCapacity() const { return m_uSignatureCapacity; }
    const SXmkTimeSignature* GetSignature(u32 i) const {
        return i < m_uSignatureCount ? &m_pSignatures[i] : nullptr;
    }
    const SXmkHeaderBlock* GetHeader() const { return m_pHeader; }
    const Pointer<CXMKFileResource>& GetChart() const { return m_pChart; }

    // The growth of a full table.
    static u32 GrownCapacity(u32 capacity);

private:
    void AppendSignature(const SXmkTimeSignature& s);
    void AppendTempo(const SXmkTempo& t);

    u32 m_auWords[2] = {};
    Pointer<CXMKFileResource> m_pChart;
    const SXmkHeaderBlock* m_pHeader = nullptr;
    SXmkTempo* m_pTempos = nullptr;
    u32 m_uTempoCount = 0;
    u32 m_uTempoCapacity = 0;
    u32 m_uExpected = 0;
    SXmkTimeSignature* m_pSignatures = nullptr;
    u32 m_uSignatureCount = 0;
    u32 m_uSignatureCapacity = 0;
};
