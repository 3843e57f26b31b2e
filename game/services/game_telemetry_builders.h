#pragma once
// The game object's telemetry data-set client: the game-wide telemetry
// sessions, kept by a layer above the game. The game makes one through the
// installed maker when it is made, tells it of the save game's load and
// unload, of every frame, of a reset and of its teardown, and destroys it
// with itself.
#include "core/base/types.h"

class CGame;

class IGameTelemetryBuilders {
public:
    virtual ~IGameTelemetryBuilders() = default;
    // The save game has loaded: the sessions open.
    virtual void OnSaveGameLoaded() = 0;
    // Once per frame with the frame's time step in seconds.
    virtual void Update(f32 dt) = 0;
    // With "EVENT_SAVEGAME_UNLOADED": the sessions close.
    virtual void OnSaveGameUnloaded() = 0;
    // The game reset: the sessions close.
    virtual void OnReset() = 0;
    // The game's teardown, with or without a loaded save game: the sessions
    // close.
    virtual void OnShutdown() = 0;

    using Maker = IGameTelemetryBuilders* (*)(CGame& game);
    static void SetMaker(Maker maker);
    static Maker GetMaker();
    // A new one for the game, or null while no maker is installed.
    static IGameTelemetryBuilders* Make(CGame& game);
};
