#pragma once
// Process-wide set-up of the SQL layer.
class IAllocPool;
class FileSystemManager;

namespace SqlSystem {
void Initialise(IAllocPool* heap, void* timeProviders, FileSystemManager* files);
void Shutdown();
bool IsInitialised();
IAllocPool* GetHeap();
}  // namespace SqlSystem
