// The built engine plays the shipped demo set list headless, from the boot
// to the results, told only by overrides of the game configuration.
#include "tests/stage/chart_chords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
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
        // The per-song lines go to stdout: both streams are read as one log.
        dup2(err[1], 1);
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
    // The players' results lines follow the results state: they are waited
    // for a little before the engine is stopped.
    auto stopAt = deadline;
    auto done = [&] {
        if (!run.results) return false;
        const size_t state = run.log.find(marker + "Gameplay_Results");
        const size_t line = run.log.find(" results: ", state);
        return (line != std::string::npos && run.log.find('\n', line) != std::string::npos) ||
               std::chrono::steady_clock::now() >= stopAt;
    };
    while (open && !done() && std::chrono::steady_clock::now() < deadline) {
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
            if (run.states.back() == "Gameplay_Results" && !run.results) {
                run.results = true;
                stopAt = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(5));
            }
        }
    }
    if (open) kill(pid, SIGKILL);
    close(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

// A guitar player's line at the results.
struct SGuitarResults {
    bool found = false;
    unsigned hit = 0, missed = 0;
    int score = 0;
    float meter = 0.0f;
};

// The per-song line of the first guitar player printed at the results.
SGuitarResults ParseSong(const std::string& log, unsigned song) {
    SGuitarResults r;
    const std::string marker = "Song " + std::to_string(song) + " \"";
    const size_t at = log.find(marker);
    if (at == std::string::npos) return r;
    const size_t figures = log.find("\": ", at + marker.size());
    if (figures == std::string::npos) return r;
    unsigned stars = 0, streak = 0;
    r.found = std::sscanf(log.c_str() + figures + 3, "score %d, stars %u, best streak %u, notes hit %u, missed %u",
                          &r.score, &stars, &streak, &r.hit, &r.missed) == 5;
    return r;
}

SGuitarResults ParseResults(const std::string& log, unsigned player) {
    SGuitarResults r;
    const std::string marker = "Guitar " + std::to_string(player) + " results: ";
    const size_t at = log.find(marker);
    if (at == std::string::npos) return r;
    r.found = std::sscanf(log.c_str() + at + marker.size(), "notes hit %u, missed %u, score %d, rock meter %f", &r.hit,
                          &r.missed, &r.score, &r.meter) == 4;
    return r;
}

// The engine booted headless straight into a concert, with fresh documents
// and these settings (each a KEY=VALUE), run as RunConcert runs it.
SConcertRun RunConcertWith(const std::vector<std::string>& settings, const char* frames, int limitSeconds) {
    char dir[] = "/tmp/concert_run_XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string documents = std::string(dir) + "/documents";
    mkdir(documents.c_str(), 0755);
    std::vector<std::string> args = {"--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents", documents,
                                     "--headless", "--frames", frames, "--set", "BootToFEM=0", "--set",
                                     "GameTypeToActivate=0", "--set", "ShowGameState=1"};
    for (const std::string& setting : settings) {
        args.push_back("--set");
        args.push_back(setting);
    }
    SConcertRun run = RunConcert(args, limitSeconds);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return run;
}

// The demo set list with the first guitarist at a difficulty, autoplay on
// or off, logging the song states and the results. No guitar is connected in
// a headless run, so the touch screen plays unless the configuration's HUD
// guitar mode override asks for guitar play. These runs count the
// judgement's chords against the chart; the crowd video (its own runs play
// it) is off, so that its decoding adds nothing to the long frames a loaded
// machine has at a song's start, which lose chords to the clock.
SConcertRun RunDemo(int difficulty, bool autoplay, bool touch) {
    return RunConcertWith({"BootSetlist=1", "DefaultSetlist=Warm-up Set",
                           std::string("AutoplayGuitar=") + (autoplay ? "1" : "0"),
                           "DefaultP1Difficulty=" + std::to_string(difficulty),
                           std::string("HUDGuitarModeOverride=") + (touch ? "0" : "1"), "DisableVideos=1",
                           // Without autoplay nobody plays, and the idle pause would stop the song.
                           std::string("DisableAutoPause=") + (autoplay ? "0" : "1")},
                          "200000", 240);
}

}  // namespace

// The milestone: with autoplay the demo song plays itself, and the guitar
// judgement hits every chord of the player's difficulty, misses none, and the
// score and the rock meter rise; without autoplay the same chords are all
// missed, nothing is scored and the meter falls below its start. In touch
// play each song's touch chart is the one judged, in guitar play its guitar
// chart. Guitar play runs at Easy: at Expert its first chords come every
// quarter second from 1 s on, and the first frames of a song drawn on the
// software rasteriser in guitar play can take 0.2 to 2 s while the clock
// follows the music, so the chords inside such a frame pass unplayed (the
// log's "Song clock jumped" lines show them).
struct SDemoCase {
    int difficulty;
    bool autoplay;
    bool touch;
};

class ConcertAutoplay : public ::testing::TestWithParam<SDemoCase> {};

TEST_P(ConcertAutoplay, TheJudgementTakesTheDemoSongsChordsAtThePlayersDifficulty) {
    const SDemoCase c = GetParam();
    const std::vector<std::string> songs = {"warmup", "encore"};
    std::vector<u32> chords;
    for (const std::string& song : songs) {
        chords.push_back(Chords(std::string(ENGINE_BINARY_DIR) + "/bundle/tracks/viredarozaz/" + song + "/" +
                                         (c.touch ? "touchguitar.xmk" : "guitar_3x2.xmk"),
                                u32(c.difficulty))
                             .size());
        ASSERT_GT(chords.back(), 0u) << song << " has chords at difficulty " << c.difficulty;
    }
    // The song's clock follows the music, which a machine short of time can
    // stall for longer than a chord's window: the chords passed meanwhile
    // are missed by any player. Such a run is tried again, up to three runs.
    SConcertRun run;
    std::vector<SGuitarResults> perSong;
    SGuitarResults last;
    for (int attempt = 0; attempt < 3; ++attempt) {
        run = RunDemo(c.difficulty, c.autoplay, c.touch);
        ASSERT_TRUE(run.results) << run.log;
        perSong.clear();
        bool missed = false;
        for (unsigned i = 0; i < songs.size(); ++i) {
            perSong.push_back(ParseSong(run.log, i + 1));
            ASSERT_TRUE(perSong.back().found) << "song " << i + 1 << "\n" << run.log;
            missed = missed || perSong.back().missed != 0;
        }
        last = ParseResults(run.log, 0);
        ASSERT_TRUE(last.found) << run.log;
        if (!c.autoplay || !missed) break;
        std::fprintf(stderr, "run %d missed chords; trying again\n%s\n", attempt + 1, run.log.c_str());
    }
    // The results line is the last song's, as its per-song line says.
    EXPECT_EQ(last.hit, perSong.back().hit) << run.log;
    EXPECT_EQ(last.score, perSong.back().score) << run.log;
    // The meter starts in the middle for this mode.
    constexpr float kStart = 0.5f;
    for (size_t i = 0; i < songs.size(); ++i) {
        const SGuitarResults& r = perSong[i];
        if (c.autoplay) {
            EXPECT_EQ(r.hit, chords[i]) << songs[i] << "\n" << run.log;
            EXPECT_EQ(r.missed, 0u) << songs[i] << "\n" << run.log;
            EXPECT_GT(r.score, 0) << songs[i] << "\n" << run.log;
        } else {
            EXPECT_EQ(r.hit, 0u) << songs[i] << "\n" << run.log;
            EXPECT_EQ(r.missed, chords[i]) << songs[i] << "\n" << run.log;
            EXPECT_EQ(r.score, 0) << songs[i] << "\n" << run.log;
        }
    }
    if (c.autoplay) {
        EXPECT_GT(last.meter, kStart) << run.log;
    } else {
        EXPECT_LT(last.meter, kStart) << run.log;
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, ConcertAutoplay,
                         ::testing::Values(SDemoCase{1, true, true}, SDemoCase{4, true, true}, SDemoCase{4, false, true},
                                           SDemoCase{1, false, true}, SDemoCase{1, true, false}),
                         [](const ::testing::TestParamInfo<SDemoCase>& i) {
                             return std::string(i.param.autoplay ? "Autoplay" : "NoAutoplay") + "AtDifficulty" +
                                    std::to_string(i.param.difficulty) +
                                    (i.param.touch ? "OnTheTouchScreen" : "OnTheGuitar");
                         });

TEST(ConcertRun, TheDemoSetListPlaysFromLoadToResults) {
    const SConcertRun run = RunConcertWith({"BootSetlist=1", "DefaultSetlist=Warm-up Set", "AutoplayGuitar=1",
                                            "UseLocalQBLiveSWF=1"},
                                           "200000", 240);
    EXPECT_TRUE(run.results) << run.log;
    // The second song follows from its lead-in.
    const std::vector<std::string> expected = {"Gameplay_LoadTrack", "Gameplay_WaitForLoad", "Gameplay_LeadIn",
                                               "Gameplay_Playing",   "Gameplay_LeadOut",     "Gameplay_LeadIn",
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
    const SConcertRun run = RunConcertWith({"BootSetlist=1", "DefaultSetlist=No Such Set"}, "300", 120);
    EXPECT_FALSE(run.results) << run.log;
    EXPECT_EQ(run.status, 0) << run.log;
    const std::vector<std::string> expected = {"Gameplay_LoadTrack", "Gameplay_WaitForLoad"};
    EXPECT_EQ(run.states, expected) << run.log;
    EXPECT_NE(run.log.find("set list \"No Such Set\" is not defined"), std::string::npos) << run.log;
}

// A quick play of one demo track: its name has no set-list archive, so no
// customisations name the HUD guitar, and the concert must still show the
// configured highway before the song plays.
TEST(ConcertRun, AQuickPlayOfOneTrackShowsTheHighwayOfTheConfiguredHUDGuitar) {
    const SConcertRun run = RunConcertWith({"BootSetlist=0", "DefaultTrack=encore", "AutoplayGuitar=1",
                                            "UseLocalQBLiveSWF=1", "DisableVideos=1"},
                                           "200000", 240);
    ASSERT_TRUE(run.results) << run.log;
    const std::vector<std::string> expected = {"Gameplay_LoadTrack", "Gameplay_WaitForLoad", "Gameplay_LeadIn",
                                               "Gameplay_Playing", "Gameplay_LeadOut", "Gameplay_Results"};
    EXPECT_EQ(run.states, expected) << run.log;
    const size_t hud = run.log.find("Stage: HUD activated");
    ASSERT_NE(hud, std::string::npos) << run.log;
    EXPECT_LT(hud, run.log.find("Stage: Song state Gameplay_Playing")) << run.log;
    EXPECT_NE(run.log.find("Stage: Guitar highways on screen"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Song 1 \"encore\""), std::string::npos) << run.log;
}
