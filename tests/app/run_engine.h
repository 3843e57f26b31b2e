#pragma once
// Runs the built engine executable with arguments and collects its exit
// status and what it wrote on stderr.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct SRun {
    int status = -1;  // kRunHung when it did not end in time
    std::string err;
};

inline constexpr int kRunHung = -2;

namespace RunEngineDetail {
// What a command prints, for the report of a run that did not end.
inline std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}
}  // namespace RunEngineDetail

// env: variables set for the engine only. A run that has not closed its
// stderr after `seconds` is ended (with whatever it started) and reported:
// the engine's threads when it still runs, else the processes it left that
// hold the pipe; a test then fails at once rather than at CTest's limit.
inline SRun RunEngine(const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env = {}, int seconds = 120) {
    const std::string exe = std::string(ENGINE_BINARY_DIR) + "/app/engine";
    int errPipe[2];
    SRun run;
    if (pipe(errPipe) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // what it starts can be found and ended with it
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        close(errPipe[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    if (pid < 0) {
        close(errPipe[0]);
        return run;
    }
    setpgid(pid, pid);  // either side may run first
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool hung = false;
    char buf[512];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            hung = true;
            break;
        }
        pollfd p{errPipe[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(errPipe[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.err.append(buf, size_t(n));
    }
    close(errPipe[0]);
    int wstatus = 0;
    if (hung) {
        const std::string group = std::to_string(pid);
        const bool running = waitpid(pid, &wstatus, WNOHANG) == 0;
        run.err += "\n[the run did not end in " + std::to_string(seconds) + " s: ";
        if (running) {
            run.err += "the engine still runs; its threads:]\n" +
                       RunEngineDetail::Capture("gdb -batch -p " + group + " -ex 'thread apply all bt' 2>&1");
        } else {
            run.err += "the engine ended, a process it started holds its stderr:]\n" +
                       RunEngineDetail::Capture("ps -eo pid,ppid,pgid,args | awk 'NR == 1 || $3 == " + group + "'");
        }
        kill(-pid, SIGKILL);
        if (running) waitpid(pid, &wstatus, 0);
        run.status = kRunHung;
        return run;
    }
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}
