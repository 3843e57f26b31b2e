#pragma once
class Application;

namespace Engine {
// Reads the system maps (memory map, then thread map) on the main thread,
// before the Game Loop thread exists, and marks them loaded.
void LoadSystemMaps(Application& app);
}  // namespace Engine
