#pragma once
// What the code under test synced to the disk. The suites that use this
// are linked with every fsync call passing through a recorder
// (tests/storage2/fsync_log.cpp), which notes the synced file's or
// folder's path and then syncs it as asked.
#include <string>
#include <vector>

namespace FsyncLog {
// Starts noting (anything noted before is dropped).
void Start();
// Stops and answers the paths synced since Start, in order.
std::vector<std::string> Stop();
}  // namespace FsyncLog
