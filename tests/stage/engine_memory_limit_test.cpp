// The headless engine under a small address-space limit (ulimit -v): the
// threads it starts cannot be made. The run must end soon, naming what
// failed, with status 1, and must still end at once when told to.
#include "tests/stage/engine_run.h"
#include "tests/storage/huge_allocation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

namespace {

const std::string kBundle = std::string(ENGINE_BINARY_DIR) + "/bundle";

struct SLimitCase {
    rlim_t kilobytes;  // as ulimit -v takes it
    int signal;        // sent once a thread is logged as not made; 0 for none
};

// Which thread is the first that cannot be made varies from run to run: a
// few runs reach the file opener's. (Higher limits reach the software
// rasteriser's own allocations, which can end the process by themselves.)
constexpr int kRuns = 6;

class EngineMemoryLimit : public testing::TestWithParam<SLimitCase> {};

TEST_P(EngineMemoryLimit, AStartUpWithoutItsThreadsFailsAndEnds) {
#if defined(HUGE_ALLOCATION_SANITIZED)
    GTEST_SKIP() << "the sanitizers' shadow memory does not live under an address-space cap";
#endif
    const SLimitCase& c = GetParam();
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        char dir[] = "/tmp/engine_memory_limit_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        pid_t pid = -1;
        bool sent = false;
        const SEngineRun run = RunEngine(
            {"--bundle", kBundle, "--documents", std::string(dir) + "/documents", "--headless", "--frames", "4000000000",
             "--set", "BootToFEM=0", "--set", "GameTypeToActivate=0", "--set", "BootSetlist=1", "--set",
             "DefaultSetlist=Warm-up Set"},
            20,
            [&](const std::string& line, auto) {
                if (c.signal && !sent && pid > 0 && line.find("could not be created") != std::string::npos) {
                    kill(pid, c.signal);
                    sent = true;
                }
                return true;
            },
            &pid,
            [&c] {
                const rlimit limit = {c.kilobytes << 10, c.kilobytes << 10};
                if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
            });
        std::system(("rm -rf '" + std::string(dir) + "'").c_str());
        ASSERT_NE(run.status, 100) << "the limit could not be set";
        EXPECT_FALSE(run.timedOut) << EngineRunEnd(run);
        EXPECT_EQ(run.status, 1) << EngineRunEnd(run);
        EXPECT_NE(run.err.find("engine: start-up failed: "), std::string::npos) << EngineRunEnd(run);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineMemoryLimit,
                         testing::Values(SLimitCase{300000, 0}, SLimitCase{300000, SIGTERM}, SLimitCase{300000, SIGINT}),
                         [](const testing::TestParamInfo<SLimitCase>& info) {
                             return "Kb" + std::to_string(info.param.kilobytes) + "Signal" +
                                    std::to_string(info.param.signal);
                         });

}  // namespace
