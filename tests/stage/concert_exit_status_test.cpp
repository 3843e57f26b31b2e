// A headless concert run asked for its results (--until-results) whose song
// cannot load has no results to give: it must end soon after, name why on
// stderr and exit 1, not play on in the front end and exit 0.
#include "tests/stage/engine_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kBundle = std::string(ENGINE_BINARY_DIR) + "/bundle";

TEST(ConcertExitStatus, ARunUntilResultsWhoseSongCannotLoadEndsWithStatusOne) {
    char dir[] = "/tmp/concert_exit_status_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The shipped bundle without the set list's first song.
    const fs::path bundle = fs::path(dir) / "bundle";
    fs::copy(kBundle, bundle, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove_all(bundle / "tracks/viredarozaz/warmup") > 0);
    const SEngineRun run = RunEngine({"--bundle", bundle.string(), "--documents", std::string(dir) + "/documents",
                                      "--headless", "--until-results", "--frames", "36000", "--set", "BootToFEM=0",
                                      "--set", "GameTypeToActivate=0", "--set", "BootSetlist=1", "--set",
                                      "DefaultSetlist=Warm-up Set"},
                                     120);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_FALSE(run.timedOut) << EngineRunEnd(run);
    EXPECT_EQ(run.status, 1) << EngineRunEnd(run);
    EXPECT_NE(run.err.find("engine: the concert has no results: a track of the set list did not load"),
              std::string::npos)
        << EngineRunEnd(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("still holds"), std::string::npos) << run.err;
}

}  // namespace
