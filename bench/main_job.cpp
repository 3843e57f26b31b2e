// The main job as a person runs it, measured from outside the process:
// - from the engine's exec to the first frame of the first song (its
//   lead-in) and to the first frame it is played (the playing state), on
//   the shipped demo set list headless;
// - a simulated guitar's strum report to the judgement it brings, over a
//   whole song played by an input script that hits every chord: the frames
//   from the first frame that can judge the report to the frame whose rock
//   meter shows the hit (0: judged in the frame that read it). Frames are
//   counted, not taken from song times: the report is sent before the
//   frame's clock runs, and the song clock moves by whole audio buffers
//   (21 ms), standing still in one frame and moving a buffer in the next.
//   With the argument 1 the guitar's strums are buffered (the cloud
//   configuration's "UsingBufferedStrumInputs", in a copy of the bundle),
//   which shows each strum one frame late.
#include "tests/stage/chart_chords.h"
#include "tests/stage/engine_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
const std::string kBundle = std::string(ENGINE_BINARY_DIR) + "/bundle";
constexpr int kLimitSeconds = 240;

std::vector<std::string> ConcertArgs(const std::string& docs, u32 difficulty, const std::string& bundle = kBundle) {
    return {"--bundle", bundle, "--documents", docs, "--headless", "--until-results", "--frames", "36000", "--set",
            "BootToFEM=0", "--set", "GameTypeToActivate=0", "--set", "BootSetlist=1", "--set",
            "DefaultSetlist=Warm-up Set", "--set", "DefaultP1Difficulty=" + std::to_string(difficulty), "--set",
            "ShowGameState=1"};
}

std::string TempDir(const char* name) {
    std::string d = std::string("/tmp/") + name + "_XXXXXX";
    return mkdtemp(d.data()) ? d : std::string();
}

void ProcessStartToFirstSongFrame(benchmark::State& state) {
    f64 leadInSum = 0.0, playingSum = 0.0;
    u32 runs = 0;
    for (auto _ : state) {
        const std::string docs = TempDir("bench_main_job");
        Clock::time_point leadIn{}, playing{};
        const SEngineRun run = RunEngine(
            ConcertArgs(docs, 1), kLimitSeconds,
            [&](const std::string& l, Clock::time_point at) {
                if (l.find("Song state Gameplay_LeadIn") != std::string::npos && leadIn == Clock::time_point{})
                    leadIn = at;
                if (l.find("Song state Gameplay_Playing") != std::string::npos) {
                    playing = at;
                    return false;
                }
                return true;
            });
        const Clock::time_point start = run.started;
        std::system(("rm -rf '" + docs + "'").c_str());
        if (playing == Clock::time_point{} || leadIn == Clock::time_point{}) {
            state.SkipWithError("the song never played");
            return;
        }
        const f64 p = std::chrono::duration<f64>(playing - start).count();
        leadInSum += std::chrono::duration<f64, std::milli>(leadIn - start).count();
        playingSum += p * 1e3;
        ++runs;
        state.SetIterationTime(p);
    }
    state.counters["to_lead_in_ms"] = benchmark::Counter(runs ? leadInSum / runs : 0.0);
    state.counters["to_playing_ms"] = benchmark::Counter(runs ? playingSum / runs : 0.0);
}
BENCHMARK(ProcessStartToFirstSongFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void GuitarReportToJudgedStrum(benchmark::State& state) {
    const std::vector<SChord> chords = Chords(kBundle + "/tracks/viredarozaz/warmup/guitar_3x2.xmk", 4);
    if (chords.empty()) {
        state.SkipWithError("no chart");
        return;
    }
    const std::string dir = TempDir("bench_strum");
    const std::string script = dir + "/script.txt";
    std::string bundle = kBundle;
    if (state.range(0)) {
        bundle = dir + "/bundle";
        if (std::system(("cp -r '" + kBundle + "' '" + bundle + "'").c_str()) != 0) {
            state.SkipWithError("the bundle could not be copied");
            return;
        }
        const std::string cloud = bundle + "/configs/cloudconfig.xml";
        std::ifstream in(cloud);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find("</Gameplay>");
        if (at == std::string::npos) {
            state.SkipWithError("the cloud configuration has no Gameplay section");
            return;
        }
        text.insert(at, "  <UsingBufferedStrumInputs>true</UsingBufferedStrumInputs>\n  ");
        std::ofstream(cloud, std::ios::trunc) << text;
    }
    {
        std::ofstream out(script);
        out.setf(std::ios::fixed);
        out.precision(3);
        for (const SChord& c : chords)
            out << c.time - 0.12f << " guitar " << c.lanes << " 0\n" << c.time << " guitar " << c.lanes << " 1\n"
                << c.time + 0.06f << " guitar 0 0\n";
    }
    std::vector<f64> frames;
    for (auto _ : state) {
        std::vector<std::string> args = ConcertArgs(dir + "/documents", 4, bundle);
        args.push_back("--input-script");
        args.push_back(script);
        const std::regex sent(R"(strum sent at [0-9.]+ s after clock frame ([0-9]+))"),
            meter(R"(Rock meter ([0-9.]+) at [0-9.]+ s in clock frame ([0-9]+))");
        i64 lastSent = -1;
        f64 lastMeter = -1.0;
        bool playing = false;
        RunEngine(
            args, kLimitSeconds,
            [&](const std::string& l, Clock::time_point) {
                std::smatch m;
                if (l.find("Song state Gameplay_Playing") != std::string::npos) playing = true;
                if (playing && l.find("Song state Gameplay_LeadOut") != std::string::npos) return false;
                if (std::regex_search(l, m, sent)) lastSent = std::stoll(m[1].str());
                if (playing && std::regex_search(l, m, meter)) {
                    const f64 value = std::stod(m[1].str());
                    if (lastSent >= 0 && value > lastMeter)
                        frames.push_back(f64(std::stoll(m[2].str()) - (lastSent + 1)));
                    lastSent = -1;
                    lastMeter = value;
                } else if (std::regex_search(l, m, meter)) {
                    lastMeter = std::stod(m[1].str());
                }
                return true;
            });
        state.SetIterationTime(1.0);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    if (frames.empty()) {
        state.SkipWithError("no strum was judged");
        return;
    }
    std::sort(frames.begin(), frames.end());
    f64 sum = 0.0;
    for (f64 f : frames) sum += f;
    state.counters["strums"] = benchmark::Counter(f64(frames.size()));
    state.counters["chords"] = benchmark::Counter(f64(chords.size()));
    state.counters["mean_frames"] = benchmark::Counter(sum / f64(frames.size()));
    state.counters["worst_frames"] = benchmark::Counter(frames.back());
}
BENCHMARK(GuitarReportToJudgedStrum)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}  // namespace

BENCHMARK_MAIN();
