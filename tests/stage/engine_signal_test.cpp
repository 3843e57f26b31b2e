// The headless engine asked to end by the system (SIGTERM, or SIGINT from a
// terminal) ends as when its window is closed: the application is told it
// will terminate, the game loop shuts down, and every heap is back to its
// start.
#include "tests/stage/engine_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <sys/syscall.h>
#include <thread>
#include <string>
#include <sys/types.h>
#include <vector>

namespace {

const std::string kBundle = std::string(ENGINE_BINARY_DIR) + "/bundle";

struct SSignalCase {
    int signal;
    const char* at;  // the log line that sends it
    // A second signal, sent right after the first (at == nullptr) or when
    // its own line is logged; 0 for none.
    int again = 0;
    const char* againAt = nullptr;
};

// What an ended run leaves in its documents that a whole end would not: a
// temporary of a replace that never finished, or an empty file.
std::string LeftBehind(const std::string& documents) {
    std::string found;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(documents, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        if (path.ends_with(".tmp") || entry.file_size() == 0) found += path + "\n";
    }
    return found;
}

const std::vector<std::string> kConcertArgs = {"--set", "BootToFEM=0",   "--set", "GameTypeToActivate=0",
                                               "--set", "BootSetlist=1", "--set", "DefaultSetlist=Warm-up Set"};

// Runs the demo concert headless, sends each case's signal when its line is
// logged, and checks the engine ends as when its window is closed. frames:
// a limit no run should reach; seconds: the run's time limit, which catches
// an engine that plays on.
void ExpectEachSignalEndsTheEngineCleanly(const std::vector<SSignalCase>& cases, const char* frames, int seconds,
                                          const std::vector<std::string>& mode = kConcertArgs) {
    for (const SSignalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " at \"" << c.at << "\"");
        char dir[] = "/tmp/engine_signal_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        pid_t pid = -1;
        bool sent = false, sentAgain = c.again == 0;
        const std::string documents = std::string(dir) + "/documents";
        std::vector<std::string> args = {"--bundle", kBundle,  "--documents", documents,         "--headless",
                                         "--frames", frames,   "--set",       "ShowGameState=1"};
        args.insert(args.end(), mode.begin(), mode.end());
        const SEngineRun run = RunEngine(
            args, seconds,
            [&](const std::string& line, auto) {
                if (pid <= 0) return true;
                if (sent && !sentAgain && c.againAt && line.find(c.againAt) != std::string::npos) {
                    kill(pid, c.again);
                    sentAgain = true;
                }
                if (!sent && line.find(c.at) != std::string::npos) {
                    kill(pid, c.signal);
                    sent = true;
                    if (!c.againAt && !sentAgain) {
                        kill(pid, c.again);
                        sentAgain = true;
                    }
                }
                return true;
            },
            &pid);
        const std::string left = LeftBehind(documents);
        std::system(("rm -rf '" + std::string(dir) + "'").c_str());
        ASSERT_TRUE(sent) << run.err;
        ASSERT_TRUE(sentAgain) << run.err;
        EXPECT_EQ(left, "") << "left in the documents";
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

// The phases the cases above miss: the boot's loading, the change from one
// song to the next, and a second signal, at once or while the first one's
// shutdown runs.
TEST(EngineSignals, ASignalAtEachPhaseOfAConcertEndsTheEngineCleanly) {
    ExpectEachSignalEndsTheEngineCleanly({{SIGTERM, "Ble : no Bluetooth"},
                                          {SIGINT, "CloudConfig: Preparing to download"},
                                          {SIGTERM, "Song state Gameplay_LeadOut"},
                                          {SIGTERM, "Song state Gameplay_Playing", SIGINT},
                                          {SIGINT, "Song state Gameplay_LeadIn", SIGTERM, "applicationWillTerminate"}},
                                         "360000", 180);
}

// The front end the program boots to when no concert is asked for.
TEST(EngineSignals, ASignalInTheFrontEndEndsTheEngineCleanly) {
    ExpectEachSignalEndsTheEngineCleanly({{SIGTERM, "LeDiscovery : startScanning"},
                                          {SIGINT, "killswitches", SIGTERM, "applicationWillTerminate"}},
                                         "4000000000", 120, {});
}

// Signal after signal from the first moment the shell catches them until the
// process is gone: wherever the end is when one comes (the shell's return,
// the program's last checks, the exit), the engine ends as the first one
// asked, with status 0, not killed by a later one.
TEST(EngineSignals, SignalsUntilTheProcessIsGoneDoNotKillIt) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        char dir[] = "/tmp/engine_signal_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        pid_t pid = -1;
        std::atomic<bool> done{false};
        std::thread sender;
        std::vector<std::string> args = {"--bundle", kBundle, "--documents", std::string(dir) + "/documents",
                                         "--headless", "--frames", "4000000000"};
        args.insert(args.end(), kConcertArgs.begin(), kConcertArgs.end());
        const SEngineRun run = RunEngine(args, 120, [&](const std::string& line, auto) {
            if (pid > 0 && !sender.joinable() && line.find("Building Platform info") != std::string::npos) {
                // A process descriptor: signals never reach a later process
                // given the same id once this one is reaped.
                const int fd = int(syscall(SYS_pidfd_open, pid, 0));
                if (fd >= 0)
                    sender = std::thread([fd, signal, &done] {
                        while (!done.load() && syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0)
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                        close(fd);
                    });
            }
            return true;
        }, &pid);
        done.store(true);
        const bool sent = sender.joinable();
        if (sent) sender.join();
        std::system(("rm -rf '" + std::string(dir) + "'").c_str());
        ASSERT_TRUE(sent) << run.err;
        EXPECT_FALSE(run.timedOut) << "the engine went on after the signals";
        EXPECT_EQ(run.status, 0) << EngineRunEnd(run);
    }
}

}  // namespace
