// The built engine plays the shipped demo set list headless, from the boot
// to the results, told only by overrides of the game configuration.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct SConcertRun {
    std::vector<std::string> states;  // the song states in the order logged
    std::string log;
    bool results = false;
    int status = -1;
};

// Runs the engine until it logs the results state (then it is stopped) or
// the time limit passes.
SConcertRun RunConcert(const std::vector<std::string>& args, int limitSeconds) {
    SConcertRun run;
    const std::string exe = std::string(ENGINE_BINARY_DIR) + "/app/engine";
    int err[2];
    if (pipe(err) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    std::string pending;
    const std::string marker = "Stage: Song state ";
    bool open = true;
    while (open && !run.results && std::chrono::steady_clock::now() < deadline) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        char buf[1024];
        const ssize_t n = read(err[0], buf, sizeof buf);
        if (n <= 0) {
            open = false;
            break;
        }
        run.log.append(buf, size_t(n));
        pending.append(buf, size_t(n));
        for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            const size_t at = line.find(marker);
            if (at == std::string::npos) continue;
            run.states.push_back(line.substr(at + marker.size()));
            if (run.states.back() == "Gameplay_Results") run.results = true;
        }
    }
    if (open) kill(pid, SIGKILL);
    close(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

}  // namespace

TEST(ConcertRun, TheDemoSetListPlaysFromLoadToResults) {
    char dir[] = "/tmp/concert_run_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    ASSERT_EQ(mkdir(documents.c_str(), 0755), 0);
    const SConcertRun run = RunConcert({"--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents",
                                        documents, "--headless", "--frames", "200000", "--set", "BootToFEM=0",
                                        "--set", "BootSetlist=1", "--set", "DefaultSetlist=Warm-up Set", "--set",
                                        "GameTypeToActivate=0", "--set", "AutoplayGuitar=1", "--set",
                                        "ShowGameState=1", "--set", "UseLocalQBLiveSWF=1"},
                                       240);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_TRUE(run.results) << run.log;
    const std::vector<std::string> expected = {"Gameplay_LoadTrack", "Gameplay_WaitForLoad", "Gameplay_LeadIn",
                                               "Gameplay_Playing",   "Gameplay_LeadOut",     "Gameplay_Results"};
    EXPECT_EQ(run.states, expected) << run.log;
    EXPECT_EQ(run.log.find("engine: "), std::string::npos) << run.log;
    // The HUD's highway archive loads and the song session activates the HUD
    // before the song plays.
    const size_t hud = run.log.find("Stage: HUD activated");
    EXPECT_NE(hud, std::string::npos) << run.log;
    EXPECT_LT(hud, run.log.find("Stage: Song state Gameplay_Playing")) << run.log;
}

// Without the set list the configuration names, nothing plays: the mode
// waits for a track that never comes and no song state moves past loading.
TEST(ConcertRun, AnUndefinedSetListPlaysNothing) {
    char dir[] = "/tmp/concert_run_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    ASSERT_EQ(mkdir(documents.c_str(), 0755), 0);
    const SConcertRun run = RunConcert({"--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents",
                                        documents, "--headless", "--frames", "300", "--set", "BootToFEM=0",
                                        "--set", "BootSetlist=1", "--set", "DefaultSetlist=No Such Set", "--set",
                                        "GameTypeToActivate=0", "--set", "ShowGameState=1"},
                                       120);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_FALSE(run.results) << run.log;
    EXPECT_EQ(run.status, 0) << run.log;
    const std::vector<std::string> expected = {"Gameplay_LoadTrack", "Gameplay_WaitForLoad"};
    EXPECT_EQ(run.states, expected) << run.log;
    EXPECT_NE(run.log.find("set list \"No Such Set\" is not defined"), std::string::npos) << run.log;
}
