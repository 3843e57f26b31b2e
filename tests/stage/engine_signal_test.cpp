// The headless engine asked to end by the system (SIGTERM, or SIGINT from a
// terminal) ends as when its window is closed: the application is told it
// will terminate, the game loop shuts down, and every heap is back to its
// start.
#include "tests/stage/engine_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <vector>

namespace {

const std::string kBundle = std::string(ENGINE_BINARY_DIR) + "/bundle";

struct SSignalCase {
    int signal;
    const char* at;  // the log line that sends it
};

// Runs the demo concert headless, sends each case's signal when its line is
// logged, and checks the engine ends as when its window is closed. frames:
// a limit no run should reach; seconds: the run's time limit, which catches
// an engine that plays on.
void ExpectEachSignalEndsTheEngineCleanly(const std::vector<SSignalCase>& cases, const char* frames, int seconds) {
    for (const SSignalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " at \"" << c.at << "\"");
        char dir[] = "/tmp/engine_signal_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        pid_t pid = -1;
        bool sent = false;
        const SEngineRun run = RunEngine(
            {"--bundle", kBundle, "--documents", std::string(dir) + "/documents", "--headless", "--frames", frames,
             "--set", "BootToFEM=0", "--set", "GameTypeToActivate=0", "--set", "BootSetlist=1", "--set",
             "DefaultSetlist=Warm-up Set", "--set", "ShowGameState=1"},
            seconds,
            [&](const std::string& line, auto) {
                if (!sent && pid > 0 && line.find(c.at) != std::string::npos) {
                    kill(pid, c.signal);
                    sent = true;
                }
                return true;
            },
            &pid);
        std::system(("rm -rf '" + std::string(dir) + "'").c_str());
        ASSERT_TRUE(sent) << run.err;
        EXPECT_FALSE(run.timedOut) << "the engine went on after the signal";
        EXPECT_EQ(run.status, 0) << EngineRunEnd(run);
        EXPECT_NE(run.err.find("applicationWillTerminate"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("still holds"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("engine: "), std::string::npos) << run.err;
    }
}

// No --until-results: left alone the engine would play on to its frame
// limit, far past the run's time limit.
TEST(EngineSignals, ATerminateOrInterruptEndsTheEngineCleanly) {
    ExpectEachSignalEndsTheEngineCleanly(
        {{SIGTERM, "Song state Gameplay_Playing"}, {SIGINT, "Song state Gameplay_LoadTrack"}}, "360000", 180);
}

// A signal while the shell is still making its window and GL contexts comes
// while the engine's start-up already runs beside it: the engine must still
// start, run no further than a frame and shut down, not lose its contexts
// mid start-up or play on with no shell to end it.
TEST(EngineSignals, ATerminateOrInterruptDuringTheLaunchEndsTheEngineCleanly) {
    ExpectEachSignalEndsTheEngineCleanly({{SIGTERM, "Building Platform info"}, {SIGINT, "## MainViewController"}},
                                         "4000000000", 120);
}

}  // namespace
