#pragma once
// A file written, renamed or removed lasts a power cut only once its
// folder's entry has reached the disk too.

namespace FolderSync {
// Syncs the folder that holds `file` (the current folder for a bare name):
// 0, or the system's error.
int SyncFolderOf(const char* file);
}  // namespace FolderSync
