/*
 * Starts /bin/ls on its own descriptor folder with its output sent into a pipe, and reads until
 * the pipe ends. The child is then reaped and the target is cut from each listing line that has an
 * arrow. A failed pipe or start comes back as one bracketed entry.
 */
#pragma once
// What a program started now inherits: the targets of the descriptors past
// stderr that /bin/ls finds open in itself (its own listing of /proc left
// out), one string each ("socket:[123]", "/tmp/x/a.wav", ...).
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

extern char** environ;

inline std::vector<std::string> ChildDescriptorTargets() {
    std::vector<std::string> targets;
    int out[2];
    // Close-on-exec keeps the pipe's two original ends out of the listing.
    if (pipe2(out, O_CLOEXEC) != 0) return {"(no pipe)"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char ls[] = "/bin/ls", l[] = "-l", dir[] = "/proc/self/fd/";
    char* argv[] = {ls, l, dir, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, ls, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close before the loop, or read would never report the end.
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    close(out[0]);
    if (spawned != 0) return {"(no child)"};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        // For "... 5 -> /tmp/a.wav" this finds the space before the 5.
        const size_t space = line.rfind(' ', arrow - 1);
        const int fd = std::atoi(line.c_str() + space + 1);
        const std::string target = line.substr(arrow + 4);
        if (fd <= 2 || target.rfind("/proc/", 0) == 0) continue;
        targets.push_back(target);
    }
    return targets;
}
