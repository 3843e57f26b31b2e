// The guitar highway in play: the built engine plays the demo set list
// headless and the HUD's visibility window brings the first guitarist's
// highway on screen once the song leads in, and takes it off again before
// the results.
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

struct SHighwayRun {
    std::string log;
    bool results = false;
};

// Runs the engine on the demo set list until it logs the results (then it
// is stopped) or the time limit passes.
SHighwayRun RunDemo(const std::string& documents, int limitSeconds) {
    SHighwayRun run;
    const std::string exe = std::string(ENGINE_BINARY_DIR) + "/app/engine";
    const std::vector<std::string> args = {"--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents",
                                           documents, "--headless", "--frames", "200000", "--set", "BootToFEM=0",
                                           "--set", "BootSetlist=1", "--set", "DefaultSetlist=Warm-up Set", "--set",
                                           "GameTypeToActivate=0", "--set", "AutoplayGuitar=1", "--set",
                                           "DefaultP1Difficulty=1", "--set", "ShowGameState=1", "--set",
                                           "UseLocalQBLiveSWF=1"};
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
        run.results = run.log.find("Stage: Song state Gameplay_Results") != std::string::npos;
    }
    if (open) kill(pid, SIGKILL);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

}  // namespace

TEST(ConcertHighway, TheFirstGuitaristsHighwayIsOnScreenWhileTheSongPlays) {
    char dir[] = "/tmp/concert_highway_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    ASSERT_EQ(mkdir(documents.c_str(), 0755), 0);
    const SHighwayRun run = RunDemo(documents, 240);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    ASSERT_TRUE(run.results) << run.log;

    auto at = [&](const char* line) { return run.log.find(std::string("Stage: ") + line); };
    const size_t leadIn = at("Song state Gameplay_LeadIn");
    const size_t on = at("Guitar highways on screen");
    const size_t off = at("Guitar highways off screen");
    const size_t playing = at("Song state Gameplay_Playing");
    const size_t results = at("Song state Gameplay_Results");
    ASSERT_NE(leadIn, std::string::npos) << run.log;
    // The shipped lead-in opens the window before the first note: the
    // highway comes on during the lead-in, before the song plays.
    ASSERT_NE(on, std::string::npos) << "no highway came on screen\n" << run.log;
    EXPECT_GT(on, leadIn) << run.log;
    EXPECT_LT(on, playing) << run.log;
    // The window closes after the last note's lead-out, before the results.
    ASSERT_NE(off, std::string::npos) << run.log;
    EXPECT_GT(off, playing) << run.log;
    EXPECT_LT(off, results) << run.log;
    const std::string onLine = "Stage: Guitar highways on screen";
    EXPECT_EQ(run.log.find(onLine, on + onLine.size()), std::string::npos) << "on screen once\n" << run.log;
}
