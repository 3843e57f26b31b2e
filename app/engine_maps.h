#pragma once
#include <cstddef>

class Application;

namespace Engine {
// Reads the system maps (memory map, then thread map) on the main thread,
// before the Game Loop thread exists, and marks them loaded.
void LoadSystemMaps(Application& app);
// Shutdown's last memory step: the memory map's heaps (the calling thread's
// current heap kept alive), the application heap, then the heap manager.
void ReleaseSystemMaps(Application& app);

// The data paths of the system maps.
extern const char* const kMemoryMapPath;
extern const char* const kMemoryMapLowPath;
extern const char* const kThreadMapPath;
// The low map for the low device tier, the full map for every other tier.
const char* MemoryMapPathForTier(unsigned tier);
// What keeps a start-up data file from being read: "not found", "permission
// denied", "not a regular file", "larger than the 4 MiB limit for start-up
// files"; null when it opens as a regular file within the limit.
const char* StartupFileProblem(const char* path, bool sizeLimited = true);
}  // namespace Engine

// Blocks for XML documents once the maps are loaded: from the heap
// "Temp (Hi)" (looked up once and kept), else the current allocator.
void* XmlTempAlloc(size_t size);
void XmlTempFree(void* p);
