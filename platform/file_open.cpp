/*
 * Opens a path without blocking, then checks the descriptor itself and refuses pipes and sockets.
 */
#include "platform/file_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOpen {
int OpenNotPipe(const char* path, int flags, int mode) {
    const int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat st;
    int e = 0;
    if (fstat(fd, &st) != 0) e = errno;
    else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) e = ENXIO;
    if (e) {
        close(fd);
        // Set again after close, which may change errno itself.
        errno = e;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
}  // namespace FileOpen
