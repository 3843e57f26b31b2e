// The main job: the built engine, given what scripts/run.sh gives it with no
// display, plays the shipped demo set list by itself to the results, prints
// one line per song, saves the frame halfway through the first song, ends
// by itself and gives every heap back at shutdown.
#include "platform/frame_capture.h"
#include "tests/stage/chart_chords.h"
#include "tests/stage/engine_run.h"
#include "tests/stage/hud_frame_pixels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kBundle = std::string(ENGINE_BINARY_DIR) + "/bundle";

// A value of the bundle's configuration files, read as plain text.
double ConfigValue(const std::string& file, const std::string& key) {
    std::ifstream in(kBundle + "/" + file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return std::nan("");
    return std::stod(m[1].str());
}

// The score of a song whose chords are all hit in a row, all or none of
// them inside the perfect window. Touch play: each gem scores the single-note
// score, more by the perfect-hit share inside the window; the multiplier rises
// by one every "notes per level" in the streak, up to its maximum.
struct SScoreRules {
    i32 single = 0;
    double perfect = 0.0;
    u32 notesPerLevel = 1, maxMultiplier = 1;
};
i32 ScoreOf(const std::vector<SChord>& chords, const SScoreRules& rules, bool perfect) {
    i32 score = 0;
    for (size_t i = 0; i < chords.size(); ++i) {
        const u32 multiplier = std::min<u32>(1 + u32(i) / rules.notesPerLevel, rules.maxMultiplier);
        i32 base = rules.single * i32(chords[i].gems);
        if (perfect) base += i32(f32(base) * f32(rules.perfect));
        score += i32(multiplier) * base;
    }
    return score;
}

struct SSongLine {
    std::string track;
    int score = -1;
    unsigned stars = 0, bestStreak = 0, hit = 0, missed = 0;
};

std::vector<SSongLine> SongLines(const std::string& out) {
    std::vector<SSongLine> lines;
    const std::regex line(
        R"re(Song (\d+) "([^"]*)": score (-?\d+), stars (\d+), best streak (\d+), notes hit (\d+), missed (\d+))re");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        SSongLine s;
        s.track = (*it)[2].str();
        s.score = std::stoi((*it)[3].str());
        s.stars = unsigned(std::stoul((*it)[4].str()));
        s.bestStreak = unsigned(std::stoul((*it)[5].str()));
        s.hit = unsigned(std::stoul((*it)[6].str()));
        s.missed = unsigned(std::stoul((*it)[7].str()));
        lines.push_back(s);
    }
    return lines;
}

std::vector<std::string> SongStates(const std::string& err) {
    std::vector<std::string> states;
    const std::string marker = "Stage: Song state ";
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);)
        if (const size_t at = l.find(marker); at != std::string::npos) states.push_back(l.substr(at + marker.size()));
    return states;
}

}  // namespace

TEST(MainJob, TheDemoSetListPlaysItselfToTheResultsAndTheEngineEndsClean) {
    const SScoreRules rules{i32(ConfigValue("configs/configscore.xml", "SingleNoteScore")),
                            ConfigValue("configs/configscore.xml", "PerfectHitPercentage"),
                            u32(ConfigValue("configs/config_streak.xml", "StreakPerMultiplierLevel")),
                            u32(ConfigValue("configs/config_streak.xml", "MaxMultiplier"))};
    ASSERT_GT(rules.single, 0);
    ASSERT_GT(rules.notesPerLevel, 0u);
    ASSERT_GT(rules.maxMultiplier, 0u);
    // Autoplay at Easy; no guitar is connected headless, so the touch charts
    // are the ones judged.
    constexpr u32 kEasy = 1;
    const std::vector<std::string> songs = {"warmup", "encore"};
    std::vector<std::vector<SChord>> charts;
    for (const std::string& s : songs) {
        charts.push_back(Chords(kBundle + "/tracks/viredarozaz/" + s + "/touchguitar.xmk", kEasy));
        ASSERT_FALSE(charts.back().empty()) << s;
    }

    char dir[] = "/tmp/main_job_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    const std::string png = std::string(dir) + "/song.png";
    // The autoplay strikes each chord within half a clock step of its time,
    // so a run whose clock keeps its pace hits every chord inside the perfect
    // window. A machine short of time can stall the music: a chord struck in
    // a frame whose clock jumps past the window is hit late or missed by any
    // player. The engine logs such jumps; a run that made one and fell short
    // is tried again, one that fell short without is a fault.
    auto stalled = [](const std::string& err) { return err.find("Song clock jumped") != std::string::npos; };
    std::vector<i32> expectedScores;
    for (const std::vector<SChord>& chords : charts) {
        expectedScores.push_back(ScoreOf(chords, rules, true));
        // The bonus shows: a chord struck outside the window scores less.
        ASSERT_GT(expectedScores.back(), ScoreOf(chords, rules, false));
    }
    SEngineRun run;
    std::vector<SSongLine> lines;
    int attempts = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ++attempts;
        std::remove(png.c_str());
        run = RunEngine({"--bundle", kBundle, "--documents", documents, "--headless", "--until-results", "--frames",
                         "36000", "--song-frame", png, "--set", "BootToFEM=0", "--set", "GameTypeToActivate=0", "--set",
                         "BootSetlist=1", "--set", "DefaultSetlist=Warm-up Set", "--set", "DefaultP1Difficulty=1",
                         "--set", "AutoplayGuitar=1", "--set", "UseLocalQBLiveSWF=1", "--set", "ShowGameState=1"},
                        240);
        lines = SongLines(run.out);
        bool clean = lines.size() == songs.size();
        for (size_t i = 0; clean && i < lines.size(); ++i)
            clean = lines[i].missed == 0 && lines[i].score == expectedScores[i];
        if (clean || run.status != 0 || !stalled(run.err)) break;
        std::fprintf(stderr, "the song clock jumped and a chord fell short of perfect; trying again\n");
    }
    HudFramePixels::SFrame frame;
    std::string pngError;
    const bool pngRead = FrameCapture::ReadPNG(png.c_str(), frame.w, frame.h, frame.rgba, &pngError);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());

    // The engine ends by itself at the results, well before the frame cap.
    EXPECT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.status, 0) << EngineRunEnd(run);
    const std::vector<std::string> perSong = {"Gameplay_LeadIn", "Gameplay_Playing", "Gameplay_LeadOut"};
    std::vector<std::string> expected = {"Gameplay_LoadTrack", "Gameplay_WaitForLoad"};
    for (size_t i = 0; i < songs.size(); ++i) expected.insert(expected.end(), perSong.begin(), perSong.end());
    expected.push_back("Gameplay_Results");
    EXPECT_EQ(SongStates(run.err), expected) << run.err;
    // Every heap of the memory map is back to its start; no engine error.
    EXPECT_EQ(run.err.find("still holds"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("engine: "), std::string::npos) << run.err;

    ASSERT_EQ(lines.size(), songs.size()) << run.out << run.err;
    for (size_t i = 0; i < songs.size(); ++i) {
        const SSongLine& l = lines[i];
        const std::vector<SChord>& chords = charts[i];
        EXPECT_EQ(l.track, songs[i]);
        EXPECT_EQ(l.hit, chords.size()) << songs[i];
        EXPECT_EQ(l.missed, 0u) << songs[i];
        EXPECT_EQ(l.bestStreak, chords.size()) << songs[i];
        // Every chord inside the perfect window: the score is the chart's
        // all-perfect score, nothing more and nothing less.
        EXPECT_EQ(l.score, expectedScores[i]) << songs[i] << ", run " << attempts << "\n" << run.err;
        // Every chord hit is every star.
        EXPECT_EQ(l.stars, 5u) << songs[i];
    }

    // The frame halfway through the first song is saved, the screen's size.
    ASSERT_TRUE(pngRead) << pngError;
    ASSERT_GE(frame.w, 64u);
    ASSERT_GT(frame.h, 0u);
    ASSERT_EQ(frame.rgba.size(), size_t(frame.w) * frame.h * 4);
    // Mid-song the HUD is on: the highway with gems coming down it, and the
    // score drawn by the HUD movie.
    EXPECT_GE(HudFramePixels::SurfacePixels(frame), 30) << "the highway's surface";
    EXPECT_GT(HudFramePixels::GemPixels(frame), 20) << "gems on the highway";
    // The engine's log says which HUD states the run went through.
    EXPECT_GT(HudFramePixels::ScoreGlyphPixels(frame), 30) << "the score's glyphs, run " << attempts << "\n" << run.err;
    // Behind the HUD, the song's crowd video fills the frame around it.
    EXPECT_GT(HudFramePixels::CrowdVideoPixels(frame), int(frame.w / 2 * frame.h / 2) / 5) << "the crowd video";
}

// What the run writes cannot all be written (a full device): the run must end
// with a failure and say which output was lost, not end as if all were there.
// Each case is a whole engine run of its own: they run side by side.
class MainJobOutput : public ::testing::TestWithParam<int> {};

TEST_P(MainJobOutput, AnOutputThatCannotBeWrittenMakesTheRunFail) {
    char dir[] = "/tmp/main_job_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string wav = std::string(dir) + "/out.wav";
    const std::vector<std::string> concert = {
        "--bundle", kBundle, "--documents", std::string(dir) + "/documents", "--headless", "--until-results",
        "--frames", "36000", "--set", "BootToFEM=0", "--set", "GameTypeToActivate=0", "--set", "BootSetlist=1",
        "--set", "DefaultSetlist=Warm-up Set", "--set", "DefaultP1Difficulty=1", "--set", "AutoplayGuitar=1",
        "--set", "UseLocalQBLiveSWF=1"};
    struct SCase {
        const char* name;
        std::vector<std::string> extra;
        std::function<void()> inChild;
        std::string said;
    };
    const std::vector<SCase> cases = {
        {"song lines on a full device", {},
         [] {
             const int full = open("/dev/full", O_WRONLY);
             dup2(full, 1);
             close(full);
         },
         "engine: the standard output could not be written"},
        // Files may not grow past 256 KiB: the WAV (about 190 KB a second)
        // outgrows it in the first song; SIGXFSZ ignored, the write fails.
        {"WAV on a disk that fills", {"--audio-wav", wav},
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{256 * 1024, 256 * 1024};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "output file \"" + wav + "\" could not be written"},
        // The song's frame is taken halfway through the first song; a full
        // device loses it.
        {"song frame on a full device", {"--song-frame", "/dev/full"}, {}, "frame capture /dev/full: "},
        // A run stopped before the first song's halfway point never takes it.
        {"song frame never reached", {"--song-frame", std::string(dir) + "/song.png", "--frames", "30"}, {},
         "no song frame was saved to " + std::string(dir) + "/song.png"},
    };
    ASSERT_EQ(cases.size(), 4u);
    {
        const SCase& c = cases[size_t(GetParam())];
        std::vector<std::string> args = concert;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const SEngineRun run = RunEngine(args, 240, {}, nullptr, c.inChild);
        EXPECT_FALSE(run.timedOut) << c.name << "\n" << run.err;
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
        size_t said = 0;
        for (size_t at = run.err.find(c.said); at != std::string::npos; at = run.err.find(c.said, at + 1)) ++said;
        EXPECT_EQ(said, 1u) << c.name << "\n" << run.err;
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

std::string MainJobOutputName(const ::testing::TestParamInfo<int>& info) {
    static const char* const kNames[] = {"SongLinesOnAFullDevice", "WavOnADiskThatFills", "SongFrameOnAFullDevice",
                                         "SongFrameNeverReached"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Cases, MainJobOutput, ::testing::Range(0, 4), MainJobOutputName);
