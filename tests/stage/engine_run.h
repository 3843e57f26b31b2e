#pragma once
// Runs the built engine to its own end (or kills it past the limit, or when
// a watcher of its stderr says stop), keeping stdout and stderr apart;
// headless, with the dummy sound driver. Shared by the stage tests and the
// main job's benchmark.
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct SEngineRun {
    std::string out, err;
    int status = -1;
    bool timedOut = false;
    // The watcher ended the run (the engine was killed then).
    bool stopped = false;
    // Taken just before the engine's process was made.
    std::chrono::steady_clock::time_point started;
};

// Sees each stderr line as it arrives, with its arrival time; false stops
// the engine there.
using EngineLineWatch = std::function<bool(const std::string& line, std::chrono::steady_clock::time_point at)>;

// The engine's process id is written to *pid once it is made, for a watcher
// that signals it. inChild runs in the engine's process just before it
// starts (to point its stdout elsewhere, or limit it).
inline SEngineRun RunEngine(const std::vector<std::string>& args, int limitSeconds,
                            const EngineLineWatch& watch = {}, pid_t* pid = nullptr,
                            const std::function<void()>& inChild = {}) {
    SEngineRun run;
    const std::string exe = std::string(ENGINE_BINARY_DIR) + "/app/engine";
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    run.started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (pid) *pid = child;
    if (child == 0) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        if (inChild) inChild();
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const auto deadline = run.started + std::chrono::seconds(limitSeconds);
    bool outOpen = true, errOpen = true;
    size_t watched = 0;  // stderr up to here has been shown to the watcher
    while ((outOpen || errOpen) && !run.stopped && std::chrono::steady_clock::now() < deadline) {
        pollfd p[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (poll(p, 2, 500) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buf, size_t(n));
            if (i == 0 || !watch) continue;
            const auto at = std::chrono::steady_clock::now();
            for (size_t eol; !run.stopped && (eol = run.err.find('\n', watched)) != std::string::npos;) {
                run.stopped = !watch(run.err.substr(watched, eol - watched), at);
                watched = eol + 1;
            }
        }
    }
    if (run.stopped) {
        kill(child, SIGKILL);
    } else if (outOpen || errOpen) {
        run.timedOut = true;
        kill(child, SIGKILL);
    }
    close(out[0]);
    close(err[0]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

// The lines of a run's stderr that say why it ended badly, ahead of the whole
// of it: a long log cut short in a report still shows them.
inline std::string EngineRunEnd(const SEngineRun& run) {
    static const char* const kMarks[] = {"engine:", "ERROR", "rror", "ailed", "Sanitizer", "terminate", "bort",
                                         "could not", "out of memory"};
    std::string lines;
    size_t taken = 0;
    for (size_t at = 0; at < run.err.size() && taken < 20;) {
        size_t eol = run.err.find('\n', at);
        if (eol == std::string::npos) eol = run.err.size();
        const std::string line = run.err.substr(at, eol - at);
        for (const char* mark : kMarks) {
            if (line.find(mark) == std::string::npos) continue;
            lines += "  " + line + "\n";
            ++taken;
            break;
        }
        at = eol + 1;
    }
    return "exit status " + std::to_string(run.status) + (run.timedOut ? " (timed out)" : "") + "; its problems:\n" +
           lines + "--- its whole stderr ---\n" + run.err;
}
