#pragma once
// The configuration singletons the game object makes at boot, in one place.
namespace GameConfigurations {
// Runs between the game configuration and the others (the game-data set-up
// copies values of the game configuration).
using AfterGameConfigFn = void (*)(void* context);

// Creates, each only when its pointer is empty, the game configuration;
// then runs afterGameConfig; then the meta-game, scoring, streak,
// leaderboard, radio and online-service configurations; and loads
// "Configs/ConfigCorvent.xml" into the last.
void CreateConfigurations(AfterGameConfigFn afterGameConfig = nullptr, void* context = nullptr);
// Deletes those singletons, last created first.
void DestroyConfigurations();
}  // namespace GameConfigurations
