// The built engine boots straight into the channel mode, headless (the boot
// adds no players, so no guitar HUD is in use), and the mode gets past its
// load check long before its load time-out.
#include "platform/frame_capture.h"
#include "tests/stage/engine_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct SChannelCase {
    const char* name;
    const char* gameType;
};

class ChannelRun : public ::testing::TestWithParam<SChannelCase> {};

}  // namespace

TEST_P(ChannelRun, TheModeStartsWithoutWaitingForItsLoadTimeOut) {
    char dir[] = "/tmp/channel_run_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    ASSERT_EQ(mkdir(documents.c_str(), 0755), 0);
    const std::string marker = "Channel: Mode starts after ";
    std::string startLine;
    const SEngineRun run = RunEngine(
        {"--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents", documents, "--headless", "--frames",
         "200000", "--set", "BootToFEM=0", "--set", std::string("GameTypeToActivate=") + GetParam().gameType, "--set",
         "ShowGameState=1"},
        150, [&](const std::string& line, std::chrono::steady_clock::time_point) {
            const size_t at = line.find(marker);
            if (at == std::string::npos) return true;
            startLine = line.substr(at);
            return false;
        });
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    ASSERT_FALSE(startLine.empty()) << "the mode never started\n" << run.err;
    EXPECT_EQ(startLine.find("error"), std::string::npos) << startLine;
    double seconds = -1.0;
    ASSERT_EQ(std::sscanf(startLine.c_str() + marker.size(), "%lf", &seconds), 1) << startLine;
    // The time-out is 60 s; a start well before it was not the time-out's.
    EXPECT_LT(seconds, 30.0) << startLine;
}

INSTANTIATE_TEST_SUITE_P(BootTypes, ChannelRun,
                         ::testing::Values(SChannelCase{"Channel", "1"}, SChannelCase{"SecondChannelType", "2"}),
                         [](const ::testing::TestParamInfo<SChannelCase>& i) { return std::string(i.param.name); });

// While the channel waits for its track (it never gets one here) the screen
// has faded in from black and the connecting spinner, asked for as the mode
// loads, shows in the lower right corner of the persistent movie, its text
// under it.
TEST(ChannelLoading, TheConnectingSpinnerShowsWhileTheChannelWaits) {
    char dir[] = "/tmp/channel_spinner_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    ASSERT_EQ(mkdir(documents.c_str(), 0755), 0);
    const std::string png = std::string(dir) + "/frame.png";
    // Frame 400 is past the two-second fade-in however the frames are paced.
    setenv("ENGINE_FRAME_PNG", png.c_str(), 1);
    setenv("ENGINE_FRAME_PNG_AT", "400", 1);
    const SEngineRun run = RunEngine({"--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents", documents,
                                      "--headless", "--frames", "410", "--set", "BootToFEM=0", "--set",
                                      "GameTypeToActivate=1", "--set", "ShowGameState=1"},
                                     120);
    unsetenv("ENGINE_FRAME_PNG");
    unsetenv("ENGINE_FRAME_PNG_AT");
    u32 w = 0, h = 0;
    std::vector<u8> rgba;
    std::string error;
    const bool read = FrameCapture::ReadPNG(png.c_str(), w, h, rgba, &error);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    ASSERT_FALSE(run.timedOut) << run.err;
    ASSERT_NE(run.err.find("Channel: Mode starts after "), std::string::npos) << run.err;
    ASSERT_TRUE(read) << error << "\n" << run.err;
    ASSERT_GE(w, 64u);
    ASSERT_GE(h, 64u);
    // Lit pixels in the lower right sixteenth of the screen.
    size_t lit = 0;
    for (u32 y = h * 3 / 4; y < h; ++y)
        for (u32 x = w * 3 / 4; x < w; ++x) {
            const u8* p = &rgba[(size_t(y) * w + x) * 4];
            lit += p[0] >= 32 || p[1] >= 32 || p[2] >= 32;
        }
    EXPECT_GT(lit, 100u) << "the frame shows no spinner";
    // Its text, under the blocks: drawn with the engine font's page.
    size_t text = 0;
    for (u32 y = h * 7 / 8; y < h * 15 / 16; ++y)
        for (u32 x = w * 3 / 4; x < w; ++x) {
            const u8* p = &rgba[(size_t(y) * w + x) * 4];
            text += p[0] >= 128 && p[1] >= 128 && p[2] >= 128;
        }
    EXPECT_GT(text, 50u) << "the spinner's text is not drawn";
}

// The event tables hold the same subscriptions whatever the device: a
// low-tier device's memory map must leave them room too, or listeners of
// the channel session (and the front end before it) never hear their events.
struct SDeviceCase {
    const char* name;
    const char* model;
};

class ChannelRunOnDevice : public ::testing::TestWithParam<SDeviceCase> {};

TEST_P(ChannelRunOnDevice, EverySubscriptionIsTakenAndTheRunEndsCleanly) {
    char dir[] = "/tmp/channel_device_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    ASSERT_EQ(mkdir(documents.c_str(), 0755), 0);
    const SEngineRun run = RunEngine(
        {"--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents", documents, "--headless", "--frames",
         "240", "--device-model", GetParam().model, "--set", "BootToFEM=0", "--set", "GameTypeToActivate=1", "--set",
         "ShowGameState=1"},
        120);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.status, 0) << EngineRunEnd(run);
    EXPECT_NE(run.err.find("Channel: Mode starts after "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("still holds"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Tiers, ChannelRunOnDevice,
                         ::testing::Values(SDeviceCase{"LowTierPhone", "iPhone5,1"},
                                           SDeviceCase{"LowTierPad", "iPad2,5"},
                                           SDeviceCase{"MidTierPhone", "iPhone6,1"},
                                           SDeviceCase{"HighTierPad", "iPad5,3"}),
                         [](const ::testing::TestParamInfo<SDeviceCase>& i) { return std::string(i.param.name); });
