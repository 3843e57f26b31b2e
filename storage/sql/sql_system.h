#pragma once
// Process-wide set-up of the SQL layer.
class IAllocPool;
class FileSystemManager;
class TimeProvider;

namespace SqlSystem {
void Initialise(IAllocPool* heap, TimeProvider* timeProviders, FileSystemManager* files);
void Shutdown();
bool IsInitialised();
IAllocPool* GetHeap();
}  // namespace SqlSystem
