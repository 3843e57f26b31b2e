#pragma once
// What a track earned a player, as the telemetry layer records it: the
// player's statistics hold one recorder and drive it with the song. The
// telemetry layer lies above the game, so it installs the factory; without
// one a player has no recorder.
#include "core/base/types.h"

class CPlayer;

class ITrackResultsRecorder {
public:
    virtual ~ITrackResultsRecorder() = default;
    // At song begin and song end.
    virtual void Begin() = 0;
    virtual void End() = 0;
    // The results' data set, once the reward session is known.
    virtual void Post() = 0;
    virtual void Update(f32 frameTime) = 0;

    using Factory = ITrackResultsRecorder* (*)(CPlayer* player);
    static void InstallFactory(Factory factory);
    // A new recorder for the player, or null without a factory.
    static ITrackResultsRecorder* Create(CPlayer* player);
};
