// The crowd video in the concert: the demo bundle, whose songs have their own
// crowd videos, plays both songs to the results, and the frame halfway
// through the first song shows the crowd video behind the HUD across the
// whole screen.
#include "platform/frame_capture.h"
#include "tests/stage/engine_run.h"
#include "tests/stage/hud_frame_pixels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A copy of the built bundle, for a test that edits its configuration.
bool CopyBundle(const std::string& bundle) {
    return std::system(("cp -r '" + std::string(ENGINE_BINARY_DIR) + "/bundle' '" + bundle + "'").c_str()) == 0;
}

TEST(CrowdVideo, TheSongsPlayToTheResultsWithTheirCrowdVideoBehindTheHUD) {
    char dir[] = "/tmp/crowd_video_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
    const std::string png = std::string(dir) + "/song.png";
    // The frame is taken halfway through the song; where the engine reports
    // its song clock jumping, the machine fell behind the music and the
    // video may not have kept up: such a run is tried again.
    SEngineRun run;
    HudFramePixels::SFrame frame;
    std::string pngError;
    bool pngRead = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::remove(png.c_str());
        run = RunEngine({"--bundle", bundle, "--documents", std::string(dir) + "/documents", "--headless",
                         "--until-results", "--frames", "36000", "--song-frame", png, "--set", "BootToFEM=0", "--set",
                         "GameTypeToActivate=0", "--set", "BootSetlist=1", "--set", "DefaultSetlist=Warm-up Set",
                         "--set", "DefaultP1Difficulty=1", "--set", "AutoplayGuitar=1", "--set", "UseLocalQBLiveSWF=1",
                         "--set", "ShowGameState=1"},
                        240);
        frame = HudFramePixels::SFrame();
        pngRead = FrameCapture::ReadPNG(png.c_str(), frame.w, frame.h, frame.rgba, &pngError);
        const bool shown = pngRead && HudFramePixels::CrowdVideoPixels(frame) > int(frame.w / 2 * frame.h / 2) / 5;
        if (run.status != 0 || shown || run.err.find("Song clock jumped") == std::string::npos) break;
        std::fprintf(stderr, "the song clock jumped and the frame shows no crowd video; trying again\n");
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());

    // Both songs reach their end (a looping crowd video shorter than its
    // song once held the clock back for ever) and the engine ends clean.
    EXPECT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.status, 0) << EngineRunEnd(run);
    EXPECT_EQ(CountOf(run.err, "Stage: Song state Gameplay_LeadOut"), 2) << run.err;
    EXPECT_EQ(CountOf(run.err, "Stage: Song state Gameplay_Results"), 1) << run.err;
    EXPECT_EQ(CountOf(run.out, "Song "), 2) << run.out;
    EXPECT_EQ(run.out.find("notes hit 0,"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("still holds"), std::string::npos) << run.err;

    ASSERT_TRUE(pngRead) << pngError;
    ASSERT_GE(frame.w, 64u);
    // The crowd video covers a good part of the screen, up to both edges,
    // with the HUD drawn over it.
    EXPECT_GT(HudFramePixels::CrowdVideoPixels(frame), int(frame.w / 2 * frame.h / 2) / 5) << "the crowd video";
    EXPECT_GT(HudFramePixels::CrowdVideoPixels(frame, 0, frame.w / 20), int(frame.w / 40 * frame.h / 2) / 2);
    EXPECT_GT(HudFramePixels::CrowdVideoPixels(frame, frame.w - frame.w / 20), int(frame.w / 40 * frame.h / 2) / 2);
    EXPECT_GE(HudFramePixels::SurfacePixels(frame), 30) << "the highway's surface";
    EXPECT_GT(HudFramePixels::GemPixels(frame), 20) << "gems on the highway";
    EXPECT_GT(HudFramePixels::ScoreGlyphPixels(frame), 30) << "the score's glyphs";
}

// Nobody plays: the meter falls from its start below the bad threshold and
// the concert cuts its crowd video to the negative version, which it never
// leaves, as the meter does not rise again.
TEST(CrowdVideo, AFallingMeterCutsTheCrowdVideoToItsNegativeVersion) {
    char dir[] = "/tmp/crowd_video_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bundle = std::string(dir) + "/bundle";
    ASSERT_TRUE(CopyBundle(bundle));
    // The meter moves by whole steps, so the short song's misses take it
    // across the threshold.
    ASSERT_EQ(std::system(("sed -i 's/<NeedleMovementDivision>[^<]*</<NeedleMovementDivision>1</' '" + bundle +
                           "/configs/config_guitar.xml' && grep -q '<NeedleMovementDivision>1<' '" + bundle +
                           "/configs/config_guitar.xml'")
                              .c_str()),
              0);
    const SEngineRun run =
        RunEngine({"--bundle", bundle, "--documents", std::string(dir) + "/documents", "--headless", "--until-results",
                   "--frames", "36000", "--set", "BootToFEM=0", "--set", "GameTypeToActivate=0", "--set",
                   "BootSetlist=1", "--set", "DefaultSetlist=Warm-up Set", "--set", "DefaultP1Difficulty=1", "--set",
                   "AutoplayGuitar=0", "--set", "UseLocalQBLiveSWF=1", "--set", "ShowGameState=1",
                   // Nobody plays: the idle pause would stop the song.
                   "--set", "DisableAutoPause=1"},
                  240);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.status, 0) << EngineRunEnd(run);
    EXPECT_EQ(CountOf(run.err, "Video: Crowd video on the negative version"), 1) << run.err;
    EXPECT_EQ(CountOf(run.err, "Video: Crowd video on the positive version"), 0) << run.err;
    // The cut comes once the meter is under the bad threshold (0.33; the log
    // rounds the meter to four places).
    const size_t cut = run.err.find("Video: Crowd video on the negative version");
    ASSERT_NE(cut, std::string::npos);
    const size_t meter = run.err.rfind("Rock meter ", cut);
    ASSERT_NE(meter, std::string::npos) << run.err;
    EXPECT_LE(std::stod(run.err.substr(meter + 11)), 0.33005) << run.err.substr(meter, cut - meter);
    EXPECT_EQ(run.err.find("Video: Crowd video"), cut) << "no cut before it";
}

}  // namespace
