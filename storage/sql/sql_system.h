#pragma once
// Process-wide set-up of the SQL layer.
class IAllocPool;
class FileSystemManager;
class Clock;

namespace SqlSystem {
void Initialise(IAllocPool* heap, Clock* clock, FileSystemManager* files);
void Shutdown();
bool IsInitialised();
IAllocPool* GetHeap();
}  // namespace SqlSystem
