#pragma once
// Payloads of the song session and its surroundings: section markers and
// chart loading, tracks and set lists, game modes, the channel schedule,
// audio markers, previews, crowd and video transitions, pre-caching and
// archives.
#include "core/base/delegate.h"
#include "game/payload/payload_enums.h"
#include "game/payload/player_payloads.h"

#include <cfloat>
#include <vector>

class CEventDataSectionMarker : public IObject {
    ENGINE_PAYLOAD(CEventDataSectionMarker)
    static constexpr u32 kMaxPlayers = 3;
    i32 m_iMarkerID = -1;
    f32 m_fMarkerTime = FLT_MAX;
    u32 m_uStreamValue = 0;
    SPlayerSectionRecord m_aPlayerSections[kMaxPlayers];
    u32 m_uPlayerSectionCount = 0;

    // False (nothing stored) once three records are held.
    bool AddPlayerSection(const SPlayerSectionRecord& record) {
        if (m_uPlayerSectionCount >= kMaxPlayers) return false;
        m_aPlayerSections[m_uPlayerSectionCount++] = record;
        return true;
    }
};

// What the gem stream counts of a loaded chart, per difficulty: the chords'
// points at full score and the chords.
struct STrackChordStatistics {
    static constexpr u32 kDifficulties = 5;
    u32 m_auMaxScore[kDifficulties] = {};
    u32 m_uMaxScoreCount = 0;
    u32 m_auChordCount[kDifficulties] = {};
    u32 m_uChordCountCount = 0;
};

class CEventDataPostMarkupLoaded : public IObject {
    ENGINE_PAYLOAD(CEventDataPostMarkupLoaded)
    f32 m_fRangeAStart = -FLT_MAX;
    f32 m_fRangeAEnd = FLT_MAX;
    f32 m_fRangeBStart = -FLT_MAX;
    f32 m_fRangeBEnd = FLT_MAX;
    i32 m_iMarkupValue = -1;
    const void* m_apMarkup[4]{};
    // The loading track's block, filled by the subscribers; null: none.
    STrackChordStatistics* m_pStatistics = nullptr;
};

class CEventDataTrackAssetError : public IObject {
    ENGINE_PAYLOAD(CEventDataTrackAssetError)
    CFixedString<260> m_szPath;
    i32 m_iErrorKind = -1;
};

class CEventDataSetlistSelected : public IObject {
    ENGINE_PAYLOAD(CEventDataSetlistSelected)
    CHeapString m_pszSetlistName;  // owned copy of the chosen set list's name
    u32 m_uSetlistID = 0;
    u32 m_uValue = 0;
};

class CEventDataTrackSelected : public IObject {
    ENGINE_PAYLOAD(CEventDataTrackSelected)
    CHeapString m_pszTrackName;  // owned copy of the chosen track's text
};

class CEventDataTrack : public IObject {
    ENGINE_PAYLOAD(CEventDataTrack)
    HashName m_tTrack;
};

class CEventDataSongBegin : public IObject {
    ENGINE_PAYLOAD(CEventDataSongBegin)
    i32 m_iSessionValue = -1;
    i32 m_iTrackValueA = -1;
    i32 m_iTrackValueB = -1;
    CFixedString<32> m_szTrackName;
    u32 m_uSessionCounter = 0;
    u32 m_uAudioValue = 0;
    const SScheduledTrack* m_pScheduledTrack = nullptr;
    bool m_bStageSong = false;
    f32 m_fLength = 0.0f;
    // The song's gem and vocal ranges and its hide-note events; null when
    // the track has none (read while the event is delivered).
    const struct SGemRangeInfo* m_pGemRange = nullptr;
    const std::vector<struct STrackEvent>* m_pHideNotes = nullptr;
    // The channel watermark shows the track information: set outside the
    // channel mode and for programme items whose song flag is 1.
    u8 m_bTrackInfo = 1;
};

class CEventDataSongEnd : public IObject {
    ENGINE_PAYLOAD(CEventDataSongEnd)
    bool m_bStageSong = false;
    bool m_bTimeout = false;
    bool m_bNotKind2 = false;
    bool m_bMediaFinished = false;
    bool m_bScheduledFlag = false;
    bool m_bReachedEnd = false;
};

// The six song-end flags (the first four in the bytes of A from its lowest,
// the last two in those of B), whether the song counted as a quick-play song
// (C) and whether it was the track's first five-star result (D).
class CEventDataSongEndAchievementData : public IObject {
    ENGINE_PAYLOAD(CEventDataSongEndAchievementData)
    u32 m_uValueA = 0;
    u16 m_uValueB = 0;
    u8 m_uValueC = 0;
    u8 m_uValueD = 0;

    static constexpr u32 kSongEndFlags = 6;
    // Flag 0 is the first.
    bool SongEndFlag(u32 index) const {
        if (index < 4) return ((m_uValueA >> (8 * index)) & 0xFF) != 0;
        if (index < kSongEndFlags) return ((m_uValueB >> (8 * (index - 4))) & 0xFF) != 0;
        return false;
    }
    void SetSongEndFlag(u32 index, bool set) {
        if (index < 4) {
            m_uValueA = (m_uValueA & ~(0xFFu << (8 * index))) | (u32(set ? 1 : 0) << (8 * index));
        } else if (index < kSongEndFlags) {
            const u32 shift = 8 * (index - 4);
            m_uValueB = u16((m_uValueB & ~(0xFFu << shift)) | (u32(set ? 1 : 0) << shift));
        }
    }
    bool IsQuickPlay() const { return m_uValueC != 0; }
    bool IsFirstFiveStars() const { return m_uValueD != 0; }
};

class CEventDataSetlistInfo : public IObject {
    ENGINE_PAYLOAD(CEventDataSetlistInfo)
    CFixedString<32> m_szSetlistName;
    u32 m_uValue = 0;
    u32 m_uState = 2;  // the set-list type
};

class CEventDataSetlistTrackAdded : public IObject {
    ENGINE_PAYLOAD(CEventDataSetlistTrackAdded)
    const void* m_pTrack = nullptr;
    u32 m_uTrackCount = 0;  // after the addition
};

// ---------------------------------------------------------------------------
// Game modes.

class CEventDataGameMode : public IObject {
    ENGINE_PAYLOAD(CEventDataGameMode)
    u32 m_uGameModeValue = 0;
    const void* m_pGameModeData = nullptr;
    CFixedString<32> m_szName;
};

class CEventDataGameModeOnDemand : public CEventDataGameMode {
    ENGINE_PAYLOAD(CEventDataGameModeOnDemand)
    static constexpr u32 kMaxEntries = 20;
    struct SEntry {
        f64 time = 0.0;
        u8 flag = 0;
    };
    f64 m_dStartTime = AllBits();
    f64 m_dEndTime = AllBits();
    u32 m_uTrackValue = 0xFFFFFFFFu;
    SEntry m_aEntries[kMaxEntries];
    u32 m_uEntryCount = 0;
    CFixedString<64> m_szRuleset;
    u32 m_uValueA = 0;
    u32 m_uValueB = 0;
    i32 m_iValueC = -1;
    CFixedString<25> m_szCode;
    u32 m_auValues[2]{};
    // What was asked for: the request's kind, its first number (the premium
    // show's id) and its second (the show's tier), -1 when none.
    i32 m_iContentKind = -1;
    i32 m_iContentId = -1;
    i32 m_iContentTier = -1;

    // What the on-demand game mode's current state hands a new payload.
    struct SSource {
        f64 startTime = 0.0;
        f64 endTime = 0.0;
        u32 trackValue = 0xFFFFFFFFu;
        const SEntry* entries = nullptr;
        u32 entryCount = 0;
        const char* ruleset = nullptr;
        u32 valueA = 0;
        u32 valueB = 0;
        i32 valueC = -1;
        const char* code = nullptr;
        u32 values[2] = {};
    };

    CEventDataGameModeOnDemand() = default;
    // The game mode's value, no data and no name, then the state's members
    // in order: its entries one by one with its count (twenty at most), its
    // texts cut to 63 and 24 characters.
    CEventDataGameModeOnDemand(u32 gameModeValue, const SSource& source) {
        m_uGameModeValue = gameModeValue;
        m_dStartTime = source.startTime;
        m_dEndTime = source.endTime;
        m_uTrackValue = source.trackValue;
        const u32 n = source.entries ? (source.entryCount < kMaxEntries ? source.entryCount : kMaxEntries) : 0u;
        for (u32 i = 0; i < n; ++i) m_aEntries[i] = source.entries[i];
        m_uEntryCount = n;
        m_szRuleset.Assign(source.ruleset ? source.ruleset : "");
        m_uValueA = source.valueA;
        m_uValueB = source.valueB;
        m_iValueC = source.valueC;
        m_szCode.Assign(source.code ? source.code : "");
        m_auValues[0] = source.values[0];
        m_auValues[1] = source.values[1];
    }

    // False (nothing stored) once twenty entries are held.
    bool AddEntry(f64 time, u8 flag) {
        if (m_uEntryCount >= kMaxEntries) return false;
        m_aEntries[m_uEntryCount++] = SEntry{time, flag};
        return true;
    }

private:
    static f64 AllBits() {
        const u64 bits = ~u64(0);
        f64 d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

class CEventDataGameModeStarted : public IObject {
    ENGINE_PAYLOAD(CEventDataGameModeStarted)
    i32 m_iGameMode = -1;
};

class CEventDataGameModeRestart : public IObject {
    ENGINE_PAYLOAD(CEventDataGameModeRestart)
    u32 m_uReason = 0;
};

class CEventDataTrackSync : public IObject {
    ENGINE_PAYLOAD(CEventDataTrackSync)
    u32 m_uValue = 0;
    bool m_bSync = true;
};

// ---------------------------------------------------------------------------
// Schedule and channels.

class CEventScheduledReset : public IObject {
    ENGINE_PAYLOAD(CEventScheduledReset)
    bool m_bFull = false;
};

class CEventScheduledAssetChannelChanged : public IObject {
    ENGINE_PAYLOAD(CEventScheduledAssetChannelChanged)
    i32 m_iChannel = -1;
    const void* m_pChannelData = nullptr;
};

class CEventScheduledAssetRequested : public IObject {
    ENGINE_PAYLOAD(CEventScheduledAssetRequested)
    i32 m_iChannel = -1;
    CScheduledContentRecord m_tRecord;
};

class CEventScheduledTrackRequested : public IObject {
    ENGINE_PAYLOAD(CEventScheduledTrackRequested)
    SScheduledTrack m_tTrack;
    i32 m_iChannel = -1;
};

class CEventScheduledAssetLoaded : public IObject {
    ENGINE_PAYLOAD(CEventScheduledAssetLoaded)
    CScheduledContentRecord m_tRecord;
};

class CEventScheduledAssetStart : public IObject {
    ENGINE_PAYLOAD(CEventScheduledAssetStart)
    CScheduledContentRecord m_tRecord;
};

class CEventScheduledAssetStop : public IObject {
    ENGINE_PAYLOAD(CEventScheduledAssetStop)
    CScheduledContentRecord m_tRecord;
};

class CEventScheduledAssetUnloaded : public IObject {
    ENGINE_PAYLOAD(CEventScheduledAssetUnloaded)
    CScheduledContentRecord m_tRecord;
};

class CEventProgrammeRequested : public IObject {
    ENGINE_PAYLOAD(CEventProgrammeRequested)
    SProgrammeRecord m_tProgramme;
};

class CEventDataOnStartTimeRequestComplete : public IObject {
    ENGINE_PAYLOAD(CEventDataOnStartTimeRequestComplete)
    i32 m_iResult = -1;
};

class CEventDataScheduleForecast : public IObject {
    ENGINE_PAYLOAD(CEventDataScheduleForecast)
    SScheduledTrack m_tCurrent;
    SScheduledTrack m_tNext;
};

class CEventDataBlockTrackChanges : public IObject {
    ENGINE_PAYLOAD(CEventDataBlockTrackChanges)
    bool m_bBlock = false;
};

class CEventDataChannelChange : public IObject {
    ENGINE_PAYLOAD(CEventDataChannelChange)
    i32 m_iChannel = -1;
    bool m_bFlagA = false;
    bool m_bFlagB = false;
};

class CEventDataChannelChangeCompleted : public IObject {
    ENGINE_PAYLOAD(CEventDataChannelChangeCompleted)
    i32 m_iChannel = -1;
};

class CEventDataChannelChangeReason : public IObject {
    ENGINE_PAYLOAD(CEventDataChannelChangeReason)
    EChannelChangeReason m_eChannelChangeReason = ECHANNELCHANGEREASON_NOT_SET;
};

class CEventDataTimeOffset : public IObject {
    ENGINE_PAYLOAD(CEventDataTimeOffset)
    CTimeValue m_tOffset;
};

// ---------------------------------------------------------------------------
// Audio, video and files.

class CEventDataAudioFileMarker : public IObject {
    ENGINE_PAYLOAD(CEventDataAudioFileMarker)
    CFixedString<32> m_szMarker;
};

class CEventDataTrackPreviewStartedStopped : public IObject {
    ENGINE_PAYLOAD(CEventDataTrackPreviewStartedStopped)
    CFixedString<32> m_szTrackName;
    bool m_bFlag = false;
    f64 m_dTime = 0.0;
};

class CEventDataCrowdArchiveLoaded : public IObject {
    ENGINE_PAYLOAD(CEventDataCrowdArchiveLoaded)
    CFixedString<32> m_szArchive;
};

class CEventDataVideoTransition : public IObject {
    ENGINE_PAYLOAD(CEventDataVideoTransition)
    u32 m_uTransition = 0;    // zeroed: a payload never carries stale memory
    u32 m_auWords[5]{};
};

class CEventDataVideoTransitionChangeBlurState : public IObject {
    ENGINE_PAYLOAD(CEventDataVideoTransitionChangeBlurState)
    u32 m_uState = 0;
    u32 m_uValue = 0;
};

// Owns its entries: a copy copies them, the destructor releases each
// entry's handle once.
class CEventDataPreCacheTrackFilePaths : public IObject {
    ENGINE_PAYLOAD(CEventDataPreCacheTrackFilePaths)
    CEventDataPreCacheTrackFilePaths() = default;
    CEventDataPreCacheTrackFilePaths(const CEventDataPreCacheTrackFilePaths& o);
    CEventDataPreCacheTrackFilePaths& operator=(const CEventDataPreCacheTrackFilePaths&) = delete;
    ~CEventDataPreCacheTrackFilePaths() override;

    bool Add(const char* path, const ContentHandle& content);
    u32 Count() const { return m_uCount; }
    const SFilePathEntry& Entry(u32 i) const { return m_pEntries[i]; }

    u32 m_uCount = 0;
    u32 m_auValues[2]{};

private:
    SFilePathEntry* m_pEntries = nullptr;
    u32 m_uCapacity = 0;
};

class CEventDataPreCacheUiFilePaths : public IObject {
    ENGINE_PAYLOAD(CEventDataPreCacheUiFilePaths)
    CEventDataPreCacheUiFilePaths() = default;
    CEventDataPreCacheUiFilePaths(const CEventDataPreCacheUiFilePaths& o);
    CEventDataPreCacheUiFilePaths& operator=(const CEventDataPreCacheUiFilePaths&) = delete;
    ~CEventDataPreCacheUiFilePaths() override;

    // Takes ownership of the entry.
    bool Add(CUiFilePath* entry);
    u32 Count() const { return m_uCount; }
    const CUiFilePath* Entry(u32 i) const { return m_pEntries[i]; }

    u32 m_uCount = 0;
    u32 m_auValues[2]{};

private:
    CUiFilePath** m_pEntries = nullptr;
    u32 m_uCapacity = 0;
};

class CEventDataFEVideo : public IObject {
    ENGINE_PAYLOAD(CEventDataFEVideo)
    CFixedString<128> m_szVideo;
};

class CEventDataPlayActCompleted : public IObject {
    ENGINE_PAYLOAD(CEventDataPlayActCompleted)
    bool m_bCompleted = false;
    u32 m_uActIndex = 0;
};

class CEventDataPlayCreditsRequested : public IObject {
    ENGINE_PAYLOAD(CEventDataPlayCreditsRequested)
    u32 m_uDurationMs = 0;
};

class CEventDataAsyncArchiveLoadStarted : public IObject {
    ENGINE_PAYLOAD(CEventDataAsyncArchiveLoadStarted)
    CFixedString<260> m_szArchive;
    u32 m_auValues[2]{};
};

class CEventDataFar : public IObject {
    ENGINE_PAYLOAD(CEventDataFar)
    u32 m_uValue = 0;
    i32 m_iArchiveID = -1;
    u32 m_uKind = 3;
    u32 m_uState = 0;
};

class CEventDataFarDownloadFailed : public IObject {
    ENGINE_PAYLOAD(CEventDataFarDownloadFailed)
    i32 m_iArchiveID = -1;
    u32 m_uKind = 3;
};

// Read access to the sections a song's tracker has seen (visited flags).
class ISectionResults {
public:
    virtual ~ISectionResults() = default;
    virtual u32 GetSectionCount() const = 0;
    // 1 visited, 0 not (yet), -1 reset after a visit; 0 out of range.
    virtual i32 GetSectionResult(u32 section) const = 0;
};

class CEventDataMultiplayerRoundReset : public IObject {
    ENGINE_PAYLOAD(CEventDataMultiplayerRoundReset)
    // What the real-time samples of the round are taken from: a
    // CRealTimeSampleBase, or null (an unbound delegate means no source).
    using SampleSource = Delegate<const IObject*()>;
    SScheduledTrack m_tTrack;
    // The round's id and name (at most 31 characters).
    u32 m_uRoundId = 0xFFFFFFFFu;
    CFixedString<32> m_szRoundName;
    SampleSource m_sampleSource;
    // Null when the track has no section tracker.
    const ISectionResults* m_pSectionResults = nullptr;
    u32 GetSectionCount() const { return m_pSectionResults ? m_pSectionResults->GetSectionCount() : 0; }
    i32 GetSectionResult(u32 i) const { return m_pSectionResults ? m_pSectionResults->GetSectionResult(i) : 0; }
};
