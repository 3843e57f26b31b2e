/*
 * Cuts a path down to its folder and fsyncs that folder through a descriptor opened just for the
 * call.
 */
#include "platform/folder_sync.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace FolderSync {
int SyncFolderOf(const char* file) {
    const char* slash = std::strrchr(file, '/');
    // "a/b" gives "a"; "/b" must give "/", as cutting at the slash would leave an empty path.
    const std::string folder = !slash ? "." : slash == file ? "/" : std::string(file, size_t(slash - file));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is saved before close can overwrite it.
    const int r = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return r;
}
}  // namespace FolderSync
