#pragma once
// The catalogue of shipped songs: one record per track named in
// "Audio/AudioTracks/Tracklisting.xml", each filled from the track's own
// "Trackconfig.xml"; and stand-alone records for streamed tracks.
#include "game/config/config_file.h"
#include "game/config/config_lists.h"
#include "game/config/difficulty.h"
#include "game/services/game_telemetry_values.h"
#include "core/thread/lock.h"

struct STrackLight {
    f32 position[4];
    f32 colour[4];
};

// Five values, one per difficulty (Beginner to Expert), written by the
// score keeping while menus read them: every access takes the mutex.
struct SDifficultyTable {
    u32 Get(u32 difficulty) const {
        if (difficulty >= 5) return 0;
        mutex.Lock();
        const u32 v = values[difficulty];
        mutex.Unlock();
        return v;
    }
    void Set(u32 difficulty, u32 value) {
        if (difficulty >= 5) return;
        mutex.Lock();
        values[difficulty] = value;
        mutex.Unlock();
    }
    mutable CMutex mutex;
    u32 values[5] = {};
};

// A concert track's live statistics, registered in the local user's session
// "SESSION_QBLIVE_TRACK_UNLOCK" named after the track: whether the track is
// unlocked (stored with the session) and the bests per difficulty (0 to 4)
// of the current session.
struct SLiveTrackStatistics {
    static constexpr const char* kSession = "SESSION_QBLIVE_TRACK_UNLOCK";
    static constexpr u32 kDifficulties = 5;
    TGameTelemetryValue<bool> unlocked{"TELEMETRY_LIVE_TRACK_UNLOCKED", true, false};
    TGameTelemetryArray<u32, kDifficulties> maxStars{"TELEMETRY_LIVE_TRACK_MAX_STARS_ACHIEVED_PER_DIFFICULTY", false};
    TGameTelemetryArray<u32, kDifficulties> maxNotesHit{"TELEMETRY_LIVE_TRACK_MAX_NOTES_HIT_PER_DIFFICULTY", false};
    TGameTelemetryArray<u32, kDifficulties> maxStreak{"TELEMETRY_LIVE_TRACK_MAX_LONGEST_STREAK_PER_DIFFICULTY", false};
    TGameTelemetryArray<u32, kDifficulties> maxScore{"TELEMETRY_LIVE_TRACK_MAX_SCORE_PER_DIFFICULTY", false};
    // Set by the registration, cleared when the session closes.
    bool registered = false;

    // All five under the session context's key: unlocked false, every
    // array five elements of 0 (each write marking every sink changed).
    // Registering again leaves each registered once.
    void Register(const char* contextKey);
    void Unregister();
};

struct STrackRecord {
    STrackRecord();
    STrackRecord(const STrackRecord&) = delete;
    STrackRecord& operator=(const STrackRecord&) = delete;
    // Back to the state of a new record: the telemetry entries and the
    // credits are destroyed and made again.
    void Reset();

    CFixedString<32> name;
    i32 id = -1;
    CFixedString<32> folder;
    CFixedString<128> configPath;
    CFixedString<128> artist;
    CFixedString<128> trackname;
    CFixedString<128> arrayModel;
    CFixedString<128> traditionalModel;
    CHeapString credits;
    i32 word = 0;  // the flag word read at the song's end (1: set)
    i32 singingKey = 0;  // 0..11
    u32 intensity = 1;
    u32 tutorialTrack = 0;
    bool hasVideo = false;
    f32 trackStartTime = 0;
    f32 quickplayStartTime = 0;
    u32 useQuickStart = 0;
    f32 musicStartTime = 0;
    f32 quickplayEndTime = 0;
    f32 trackEndTime = 0;
    CFixedString<32> parentSetlist;
    f32 highwaySpeed[ConfigNames::kDifficultyCount] = {0, 0, 0, 0, 0};
    f32 globalAlpha = 1.0f;
    f32 highwayOpacityMultiplier = 1.0f;
    STrackLight lights[4];
    f32 countInDurationBars = 1.0f;
    i32 starOverride[5] = {-1, -1, -1, -1, -1};  // -1: no override
    i32 quickplayLeaderboardIndex = -1;
    bool unlockedInQBLiveByDefault = false;
    // Unlocked in the saved progress (bought or earned); the progression
    // layer sets it.
    bool savedUnlocked = false;
    // The saved values (the unlocked state and the per-difficulty bests)
    // are bound to the saved progress; the progression layer sets it.
    bool progressBound = false;
    // Where the song's audio preview starts, in seconds.
    f32 previewStartTime = 0.0f;
    i32 centsTuning = 0;
    f32 vocalScrollSpeed = 1.0f;
    u8 block[16] = {};
    // Best score, best star count and best crowd rating per difficulty.
    SDifficultyTable bestScores;
    SDifficultyTable bestStars;
    SDifficultyTable bestCrowdRatings;
    // What telemetry reads of the track: four id lists with value arrays
    // and one plain id list. The configuration neither fills nor reads them.
    CTelemetryIdListArray telemetryArrays[4];
    CTelemetryIdList telemetryList;
    // The track's live statistics (a track of a set list registers them).
    SLiveTrackStatistics liveStats;

    // Applies a parsed "Trackconfig.xml" (root "Track"); false without one.
    bool ReadConfig(const XmlElement* track);
};

class CTrackListing : public CConfigFile {
public:
    static constexpr u32 kMaxTracks = 50;
    static constexpr const char* kListingPath = "Audio/AudioTracks/Tracklisting.xml";

    CTrackListing();
    ~CTrackListing() override;

    // Empties the listing, reads the listing file and every track's
    // configuration; true only when every "Trackconfig.xml" was read.
    bool LoadListing();
    // False when the listing is full.
    bool AddListedTrack(const char* name);
    // Links the record's configuration path to the listed track of the same
    // name and reads the configuration into the record.
    bool RegisterAndLoadConfig(STrackRecord& record);

    STrackRecord* FindTrack(const char* name);
    STrackRecord* FindTrackById(i32 id);
    STrackRecord* GetTrackByIndex(u32 index);
    u32 GetTrackCount() const { return m_uTrackCount; }
    bool HasTrack(const char* name) { return FindTrack(name) != nullptr; }

    // A record owned by the caller, outside the listing: the name from its
    // seventh character on (the first six are the folder prefix), folder
    // "/QBTV/", lights all zero.
    static STrackRecord* CreateTrackRecord(const char* prefixedName);
    // CreateTrackRecord, then reads the configuration at configPath; the
    // record is returned whether or not that was read.
    STrackRecord* AddTrack(const char* prefixedName, const char* configPath);
    static void DeleteTrackRecord(STrackRecord* record);

    // The track id a listed name gets: "QBL" + four digits gives the
    // number, "TST" + four digits its negative, any other name its CRC-32.
    static i32 TrackIdFromName(const char* name);

    struct SOverride {
        u64 value = 0;
        u32 word = 0;
        CHeapString path;
    };
    const SOverride& GetOverride(u32 i) const { return m_overrides[i]; }
    u32 GetOverrideCount() const { return m_uOverrideCount; }

private:
    void Clear();

    STrackRecord m_tracks[kMaxTracks];
    u32 m_uTrackCount = 0;
    SOverride m_overrides[kMaxTracks];
    u32 m_uOverrideCount = 0;
};

using TrackListing = TConfigSingleton<CTrackListing>;
