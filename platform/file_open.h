#pragma once
// An open that never waits: the open of a pipe or socket in a file's place
// would wait for good for the other end, so such a path is refused.

namespace FileOpen {
// open(2) of path with flags (O_CLOEXEC added) and mode: the descriptor,
// blocking as usual, or -1 with errno set (ENXIO for a pipe or socket).
int OpenNotPipe(const char* path, int flags, int mode = 0666);
}  // namespace FileOpen
