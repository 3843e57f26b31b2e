// The guitar highway in play: the built engine plays the demo set list
// headless and the HUD's visibility window brings the first guitarist's
// highway on screen once the song leads in, and takes it off again before
// the results. Frames saved along the way show the highway's surface at
// the bottom of the screen while it is on, and the background before.
#include "platform/frame_capture.h"
#include "tests/stage/hud_frame_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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
    // Wall-clock seconds at which the engine's line saying the highway came
    // on was read (at or after the engine logged it).
    double on = 0.0;
};

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Runs the engine on the demo set list until it logs the results (then it
// is stopped) or the time limit passes. The highway's pixels are told from a
// plain background, so the crowd video (which its own tests draw) is off.
SHighwayRun RunDemo(const std::string& documents, const std::string& frames, int limitSeconds,
                    const char* difficulty = "1", const char* every = "30") {
    SHighwayRun run;
    const std::string exe = std::string(ENGINE_BINARY_DIR) + "/app/engine";
    const std::vector<std::string> args = {"--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents",
                                           documents, "--headless", "--frames", "200000", "--set", "BootToFEM=0",
                                           "--set", "BootSetlist=1", "--set", "DefaultSetlist=Warm-up Set", "--set",
                                           "GameTypeToActivate=0", "--set", "AutoplayGuitar=1", "--set",
                                           std::string("DefaultP1Difficulty=") + difficulty, "--set", "ShowGameState=1", "--set",
                                           "UseLocalQBLiveSWF=1", "--set", "DisableVideos=1"};
    int err[2];
    if (pipe(err) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // A frame every so many (30: about every half second of play).
        setenv("ENGINE_FRAME_PNG", frames.c_str(), 1);
        setenv("ENGINE_FRAME_PNG_EVERY", every, 1);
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
        if (run.on == 0.0 && run.log.find("Stage: Guitar highways on screen") != std::string::npos) run.on = WallSeconds();
        run.results = run.log.find("Stage: Song state Gameplay_Results") != std::string::npos;
    }
    if (open) kill(pid, SIGKILL);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

// The saved frames with the wall-clock time each was written and the
// number of the frame ("frame_<n>.png": the n-th handed over).
struct SFrame {
    std::string path;
    double written = 0.0;
    long number = -1;
};

std::vector<SFrame> SavedFrames(const std::string& dir) {
    std::vector<SFrame> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind("frame_", 0) != 0) continue;
        struct stat st {};
        const std::string path = dir + "/" + name;
        if (stat(path.c_str(), &st) != 0) continue;
        char* end = nullptr;
        const long number = std::strtol(name.c_str() + 6, &end, 10);
        out.push_back({path, double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9,
                       end && std::strcmp(end, ".png") == 0 ? number : -1});
    }
    closedir(d);
    return out;
}

// A column with this many trail pixels shows a trail (a sustain's trail
// runs a hundred rows or more up the highway at this size).
constexpr int kTrailColumn = 25;

// The song time a log line ends with ("... at 0.917 s"); -1 when the line
// is missing or gives none.
double SongTimeOf(const std::string& log, size_t line) {
    if (line == std::string::npos) return -1.0;
    size_t end = log.find('\n', line);
    if (end == std::string::npos) end = log.size();
    const size_t at = log.rfind(" at ", end);
    if (at == std::string::npos || at < line) return -1.0;
    char* stop = nullptr;
    const double t = std::strtod(log.c_str() + at + 4, &stop);
    return stop && std::strncmp(stop, " s", 2) == 0 ? t : -1.0;
}

// The frame a log line says the change came after ("... after frame 17");
// -1 when the line is missing or gives none.
long FrameOf(const std::string& log, size_t line) {
    if (line == std::string::npos) return -1;
    size_t end = log.find('\n', line);
    if (end == std::string::npos) end = log.size();
    const std::string tag = " after frame ";
    const size_t at = log.rfind(tag, end);
    if (at == std::string::npos || at < line) return -1;
    char* stop = nullptr;
    const long n = std::strtol(log.c_str() + at + tag.size(), &stop, 10);
    return stop && stop != log.c_str() + at + tag.size() ? n : -1;
}

HudFramePixels::SFrame ReadFrame(const std::string& path) {
    HudFramePixels::SFrame f;
    if (!FrameCapture::ReadPNG(path.c_str(), f.w, f.h, f.rgba, nullptr) || f.w < 64 || !f.h) f = {};
    return f;
}

}  // namespace

TEST(ConcertHighway, TheFirstGuitaristsHighwayIsOnScreenWhileTheSongPlays) {
    char dir[] = "/tmp/concert_highway_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    ASSERT_EQ(mkdir(documents.c_str(), 0755), 0);
    // A frame every 10 (about a sixth of a second): on a loaded machine the
    // highway may come on soon after the first frames.
    const SHighwayRun run = RunDemo(documents, std::string(dir) + "/frame.png", 240, "1", "10");
    std::vector<SFrame> frames = SavedFrames(dir);
    std::sort(frames.begin(), frames.end(), [](const SFrame& a, const SFrame& b) { return a.number < b.number; });
    // The frames the highway came on and went off after. A saved frame
    // numbered below the first was drawn before the highway came on: the
    // frame the change was seen after may hold it already, when the HUD took
    // the highway on after that frame's state line. Under load the line is
    // read late, so the wall clock alone cannot place a frame before it.
    const long onAfter = FrameOf(run.log, run.log.find("Stage: Guitar highways on screen"));
    const long offAfter = FrameOf(run.log, run.log.find("Stage: Guitar highways off screen"));
    // Frames well inside the highway's time on screen (written more than
    // 0.6 s after the line was read, so its fade-in is done; handed over
    // before it went off), and frames from before it came on.
    std::vector<std::string> during, before;
    for (const SFrame& f : frames) {
        if (f.number < 0) continue;
        if (run.on > 0.0 && onAfter >= 0 && offAfter > onAfter && f.number > onAfter && f.number < offAfter &&
            f.written > run.on + 0.6)
            during.push_back(f.path);
        if (onAfter >= 0 && f.number < onAfter) before.push_back(f.path);
    }
    std::vector<int> onPixels, beforePixels, gemPixels, trailPixels;
    std::vector<HudFramePixels::SFrame> onFrames;
    for (const std::string& p : during) {
        onFrames.push_back(ReadFrame(p));
        onPixels.push_back(onFrames.back().w ? HudFramePixels::SurfacePixels(onFrames.back()) : -1);
        gemPixels.push_back(onFrames.back().w ? HudFramePixels::GemPixels(onFrames.back()) : 0);
        trailPixels.push_back(onFrames.back().w ? HudFramePixels::TrailColumnPixels(onFrames.back()) : 0);
    }
    for (const std::string& p : before) {
        const HudFramePixels::SFrame f = ReadFrame(p);
        beforePixels.push_back(f.w ? HudFramePixels::SurfacePixels(f) : -1);
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    ASSERT_TRUE(run.results) << run.log;

    auto at = [&](const char* line) { return run.log.find(std::string("Stage: ") + line); };
    const size_t leadIn = at("Song state Gameplay_LeadIn");
    const size_t on = at("Guitar highways on screen");
    const size_t off = at("Guitar highways off screen");
    const size_t playing = at("Song state Gameplay_Playing");
    const size_t results = at("Song state Gameplay_Results");
    ASSERT_NE(leadIn, std::string::npos) << run.log;
    // The shipped lead-in (3 s) opens the window before the song's clock
    // starts, so the highway comes on once the song leads in, and is on
    // screen before the first note is played: the autoplay's first hit is
    // the rock meter's first move. The lead-in itself ends as soon as the
    // song's audio has begun, which one long frame can reach before the HUD
    // takes the highway on: the song time tells, not the order of the lines.
    ASSERT_NE(on, std::string::npos) << "no highway came on screen\n" << run.log;
    ASSERT_GE(onAfter, 0) << "the line names no frame\n" << run.log;
    ASSERT_GT(offAfter, onAfter) << run.log;
    EXPECT_GT(on, leadIn) << run.log;
    const double onAt = SongTimeOf(run.log, on);
    const double firstHitAt = SongTimeOf(run.log, run.log.find("Stage: Rock meter ", leadIn));
    ASSERT_GE(onAt, 0.0) << run.log;
    ASSERT_GT(firstHitAt, 0.0) << "no note was hit\n" << run.log;
    EXPECT_LT(onAt, firstHitAt) << "the highway came on after the first note\n" << run.log;
    // The window closes after the last note's lead-out, before the results.
    ASSERT_NE(off, std::string::npos) << run.log;
    EXPECT_GT(off, playing) << run.log;
    EXPECT_LT(off, results) << run.log;
    // The pixels: the background before, the highway's surface while on
    // (a bar or beat line scrolling past may cover some of the row).
    ASSERT_FALSE(beforePixels.empty()) << "no frame was saved before the highway came on (" << frames.size()
                                       << " frames saved)\n"
                                       << run.log;
    ASSERT_FALSE(onPixels.empty()) << "no frame was saved while the highway was on";
    for (int n : beforePixels) EXPECT_EQ(n, 0) << "before: the background";
    size_t surface = 0;
    for (int n : onPixels) {
        EXPECT_GE(n, 0) << "every saved frame reads";
        surface += n >= 30;
    }
    EXPECT_GT(surface, 0u) << "none of " << onPixels.size() << " frames shows the surface\n" << run.log;
    // Gems come down the highway while it is on.
    EXPECT_GT(*std::max_element(gemPixels.begin(), gemPixels.end()), 20) << "no frame shows a gem";
    // The Easy charts hold no sustain, so no trail: what the Expert run
    // below counts as a trail is not a gem or a line.
    EXPECT_LT(*std::max_element(trailPixels.begin(), trailPixels.end()), kTrailColumn) << "a trail at Easy";
    // The HUD movie draws the score, and as the score rises its glyphs
    // change between the first and the last frame of the highway's time.
    ASSERT_GE(onFrames.size(), 2u);
    const HudFramePixels::SFrame& first = onFrames.front();
    const HudFramePixels::SFrame& last = onFrames.back();
    ASSERT_TRUE(first.w && last.w);
    EXPECT_GT(HudFramePixels::ScoreGlyphPixels(last), 30) << "the score's glyphs";
    EXPECT_TRUE(HudFramePixels::ScoreRegionDiffers(first, last)) << "the score did not change on screen";
    // Once per song of the set list (it has two).
    const std::string onLine = "Stage: Guitar highways on screen";
    u32 ons = 0;
    for (size_t at = run.log.find(onLine); at != std::string::npos; at = run.log.find(onLine, at + onLine.size())) ++ons;
    EXPECT_EQ(ons, 2u) << "on screen once per song\n" << run.log;
}

// At Expert the charts hold sustains: while one comes down the highway its
// trail is drawn up its lane, a light strip over the surface, in the frames
// of both songs.
TEST(ConcertHighway, AtExpertEachSongsSustainsDrawTheirTrailsUpTheHighway) {
    char dir[] = "/tmp/concert_trails_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string documents = std::string(dir) + "/documents";
    ASSERT_EQ(mkdir(documents.c_str(), 0755), 0);
    // A frame every tenth of a second: a sustain is on the highway for
    // about a second.
    const SHighwayRun run = RunDemo(documents, std::string(dir) + "/frame.png", 240, "4", "6");
    std::vector<SFrame> frames = SavedFrames(dir);
    std::sort(frames.begin(), frames.end(), [](const SFrame& a, const SFrame& b) { return a.number < b.number; });
    // The numbers of the saved frames that read, and of those with a trail.
    std::vector<long> readFrames, trailFrames;
    for (const SFrame& f : frames) {
        const HudFramePixels::SFrame px = ReadFrame(f.path);
        if (!px.w || f.number < 0) continue;
        readFrames.push_back(f.number);
        if (HudFramePixels::TrailColumnPixels(px) >= kTrailColumn) trailFrames.push_back(f.number);
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    ASSERT_TRUE(run.results) << run.log;
    // The song a frame belongs to is told by the frames the highway came on
    // after, not by a run of frames without it between the songs: on a
    // loaded machine the time between them passes in a few frames, fewer
    // than are saved.
    const std::string onLine = "Stage: Guitar highways on screen";
    const size_t firstOn = run.log.find(onLine);
    const size_t secondOn = firstOn == std::string::npos ? firstOn : run.log.find(onLine, firstOn + onLine.size());
    const long firstSong = FrameOf(run.log, firstOn), secondSong = FrameOf(run.log, secondOn);
    ASSERT_GE(firstSong, 0) << run.log;
    ASSERT_GT(secondSong, firstSong) << "the highway came on once\n" << run.log;
    u32 songTrails[2] = {};
    for (long n : trailFrames) {
        EXPECT_GT(n, firstSong) << "a trail before the first song's highway";
        if (n > firstSong) ++songTrails[n > secondSong ? 1 : 0];
    }
    EXPECT_GT(songTrails[0], 0u) << "no trail in the first song's " << secondSong - firstSong << " frames\n" << run.log;
    EXPECT_GT(songTrails[1], 0u) << "no trail in the second song's frames (from frame " << secondSong << ")\n"
                                 << run.log;
    // Two stretches, not one: between the first song's last trail and the
    // second song's first, a saved frame shows none (the highway goes off
    // and comes back before the next sustain reaches it).
    if (songTrails[0] && songTrails[1]) {
        const auto split = std::upper_bound(trailFrames.begin(), trailFrames.end(), secondSong);
        const long lastOfFirst = *(split - 1), firstOfSecond = *split;
        const auto between = [&](long n) { return n > lastOfFirst && n < firstOfSecond; };
        EXPECT_TRUE(std::any_of(readFrames.begin(), readFrames.end(), between))
            << "the trails ran on from frame " << lastOfFirst << " to " << firstOfSecond << " across the songs";
    }
}
