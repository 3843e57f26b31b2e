#pragma once
// The per-song telemetry recorders a player's statistics hold: the track's
// statistics, the player's vanta power use and what the track earned. They live in the telemetry
// layer, which installs the maker at start; without a maker a player keeps
// none and nothing is recorded.
#include "core/base/types.h"

class CPlayer;
class CEventDataSongBegin;

class ITrackStatsRecorder {
public:
    virtual ~ITrackStatsRecorder() = default;
    // At every song begin (null: a payload of another class).
    virtual void Start(const CEventDataSongBegin* song) = 0;
    virtual void Update() = 0;
    // At song end, for the game's current user, when the song counted.
    virtual void PostDataSets() = 0;
    virtual void End() = 0;
    virtual void Reset() = 0;
};

class IVantaPowerRecorder {
public:
    virtual ~IVantaPowerRecorder() = default;
    virtual void Begin() = 0;
    virtual void Update() = 0;
    virtual void Post() = 0;
    virtual void End() = 0;
};

class ITrackResultsRecorder {
public:
    virtual ~ITrackResultsRecorder() = default;
    // At song begin and song end.
    virtual void Begin() = 0;
    virtual void End() = 0;
    // The results' data set, once the reward session is known.
    virtual void Post() = 0;
    virtual void Update(f32 frameTime) = 0;
};

class IPlayerTelemetryMaker {
public:
    virtual ~IPlayerTelemetryMaker() = default;
    // Owned by the caller; null when the maker has none for the player.
    virtual ITrackStatsRecorder* MakeTrackStats(CPlayer* player) = 0;
    virtual IVantaPowerRecorder* MakeVantaPower(CPlayer* player) = 0;
    virtual ITrackResultsRecorder* MakeTrackResults(CPlayer* player) = 0;

    static IPlayerTelemetryMaker* Get();
    static void Install(IPlayerTelemetryMaker* maker);
};
