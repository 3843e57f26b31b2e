// The built engine plays the first demo song from a script of input: keys
// on the keyboard, or a simulated guitar with chords left out on purpose.
// The device's own user is signed in at start-up, so both reach player 0;
// the song's figures and the rock meter's steps follow the misses as the
// shipped rules give them.
#include "tests/stage/chart_chords.h"
#include "tests/stage/engine_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kBundle = std::string(ENGINE_BINARY_DIR) + "/bundle";

double ConfigValue(const std::string& bundle, const std::string& file, const std::string& key) {
    std::ifstream in(bundle + "/" + file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return std::nan("");
    return std::stod(m[1].str());
}

// The concert on the demo set list at Expert, played by an input script.
// Keys and a simulated guitar reach the player through the game control map,
// which guitar play reads: the HUD guitar mode override asks for it, as no
// guitar is connected headless and the touch screen would play otherwise.
std::vector<std::string> ScriptedConcert(const std::string& bundle, const std::string& documents,
                                         const std::string& script) {
    return {"--bundle", bundle, "--documents", documents, "--headless", "--until-results", "--frames", "36000",
            "--input-script", script, "--set", "BootToFEM=0", "--set", "GameTypeToActivate=0", "--set", "BootSetlist=1",
            "--set", "DefaultSetlist=Warm-up Set", "--set", "DefaultP1Difficulty=4", "--set", "ShowGameState=1",
            "--set", "HUDGuitarModeOverride=1"};
}

// A copy of the shipped bundle in DIR/bundle whose demo set list holds only
// its first song: these runs check that song alone, and each try then ends
// at its results instead of playing the second song too.
std::string FirstSongBundle(const std::string& dir) {
    const std::string bundle = dir + "/bundle";
    if (std::system(("cp -r '" + kBundle + "' '" + bundle + "'").c_str()) != 0) return {};
    const std::string setlists = bundle + "/audio/audiotracks/setlists.xml";
    std::ifstream in(setlists);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string second = "<Value>encore</Value>";
    const size_t at = text.find(second);
    if (at == std::string::npos) return {};
    text.erase(at, second.size());
    std::ofstream(setlists, std::ios::trunc) << text;
    return bundle;
}

// The tries of one test stop here even without a clear one, so that the
// test ends well inside the suite's time-out.
constexpr auto kTriesBudget = std::chrono::seconds(120);

// The first song's part of the log: from its first state to the next lead-in.
std::vector<std::string> FirstSongLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    bool playing = false;
    for (std::string l; std::getline(in, l);) {
        if (l.find("Song state Gameplay_Playing") != std::string::npos) playing = true;
        if (playing && l.find("Song state Gameplay_LeadIn") != std::string::npos) break;
        if (playing) lines.push_back(l);
    }
    return lines;
}

}  // namespace

TEST(ScriptedGuitar, MissedChordsBreakTheStreakAndMoveTheMeterAsTheRulesGive) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Its exact counts need strums inside Expert's 50 ms windows, which a
    // sanitized engine drawing through the software rasteriser cannot keep.
    // The other engine runs of this suite cover it there.
    GTEST_SKIP() << "the scripted guitar's timing needs an engine built without sanitizers";
#endif
    constexpr u32 kExpert = 4;
    const std::vector<SChord> chords = Chords(kBundle + "/tracks/viredarozaz/warmup/guitar_3x2.xmk", kExpert);
    ASSERT_GE(chords.size(), 24u);
    // A copy of the bundle whose meter moves by whole steps, so that a short
    // song can take it across both thresholds.
    char dir[] = "/tmp/scripted_guitar_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bundle = FirstSongBundle(dir);
    ASSERT_FALSE(bundle.empty());
    const std::string guitarConfig = bundle + "/configs/config_guitar.xml";
    {
        std::ifstream in(guitarConfig);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text = std::regex_replace(text, std::regex("<NeedleMovementDivision>[^<]*<"), "<NeedleMovementDivision>1<");
        std::ofstream(guitarConfig, std::ios::trunc) << text;
    }
    const std::string file = "configs/config_guitar.xml";
    const double good = ConfigValue(bundle, file, "GoodVideoSwitchThreshold");
    const double bad = ConfigValue(bundle, file, "BadVideoSwitchThreshold");
    const double division = ConfigValue(bundle, file, "NeedleMovementDivision");
    ASSERT_EQ(division, 1.0);
    const double up = ConfigValue(bundle, file, "MeterIncrementNormalExpert") / division;
    const double down = ConfigValue(bundle, file, "MeterDecrementNormalExpert") / division;
    ASSERT_TRUE(good > bad && up > 0.0 && down > 0.0);

    // Two chords hit, then misses enough to take the meter from its start
    // (halfway between the crowd video's thresholds) below the bad one, then
    // hits up to the top, where the meter stays.
    const double start = bad + (good - bad) * 0.5;
    u32 misses = 0;
    for (double m = start + 2 * up; m >= bad; m -= down) ++misses;
    ASSERT_LT(2 + misses, chords.size() - 2) << "the song is too short for the performance";
    std::set<size_t> missed;
    for (size_t i = 2; i < 2 + misses; ++i) missed.insert(i);
    missed.insert(chords.size() - 2);  // one more break near the end

    std::ostringstream script;
    script.setf(std::ios::fixed);
    script.precision(3);
    for (size_t i = 0; i < chords.size(); ++i) {
        if (missed.count(i)) continue;
        const SChord& c = chords[i];
        script << c.time - 0.12f << " guitar " << c.lanes << " 0\n";
        script << c.time << " guitar " << c.lanes << " 1\n";
        script << c.time + 0.06f << " guitar 0 0\n";
    }
    const std::string scriptPath = std::string(dir) + "/performance.txt";
    std::ofstream(scriptPath) << script.str();

    // What the rules give, chord by chord, starting at the start value, with
    // the chords in `lost` missed as well as the script's own.
    struct SExpected {
        u32 best = 0;
        size_t misses = 0;
    };
    const auto rules = [&](const std::set<size_t>& lost) {
        SExpected e;
        u32 streak = 0;
        for (size_t i = 0; i < chords.size(); ++i) {
            const bool hit = !missed.count(i) && !lost.count(i);
            streak = hit ? streak + 1 : 0;
            e.best = std::max(e.best, streak);
            if (!hit) ++e.misses;
        }
        return e;
    };
    // Whether the logged meter values are the rules' steps. A lost chord's
    // strum comes after its window and may also cost a bad strum's step,
    // logged apart or in the same frame as the miss.
    const auto meterMatches = [&](const std::vector<double>& logged, const std::set<size_t>& lost) {
        const auto step = [&](auto& self, size_t i, double m, size_t k) -> bool {
            if (i == chords.size()) return k == logged.size();
            const auto at = [&](size_t j, double v) { return j < logged.size() && std::fabs(logged[j] - v) < 1e-3; };
            const bool hit = !missed.count(i) && !lost.count(i);
            const double next = std::clamp(hit ? m + up : m - down, 0.0, 1.0);
            size_t k1 = k;
            if (std::fabs(next - m) > 1e-6) {
                if (at(k, next)) ++k1;
                else if (!lost.count(i)) return false;
                else k1 = size_t(-1);
            }
            if (k1 != size_t(-1) && self(self, i + 1, next, k1)) return true;
            if (!lost.count(i)) return false;
            const double twice = std::clamp(next - down, 0.0, 1.0);
            if (std::fabs(twice - next) < 1e-6) return false;
            if (k1 != size_t(-1) && at(k1, twice) && self(self, i + 1, twice, k1 + 1)) return true;
            return at(k, twice) && self(self, i + 1, twice, k + 1);
        };
        return step(step, 0, start, 0);
    };

    // A strum reaches the game on the first frame whose song clock has passed
    // it and is judged on that clock. Each frame waits for the last one to be
    // drawn, and on a loaded machine the software renderer can hold a frame
    // for a few hundred milliseconds while the music plays on: a strum that
    // only got out past its chord's window may be lost to the machine, not to
    // the rules, and that chord may be missed. A strum near the
    // window's edge, or one that lands in another chord's window, could go
    // either way: that run is tried again.
    const double window = ConfigValue(bundle, file, "StrumTimingWindowExpert");
    ASSERT_GT(window, 0.0);
    constexpr double kMargin = 0.02;
    struct SDelivery {
        std::set<size_t> lost;
        bool clear = true;
    };
    const auto delivery = [&](const std::vector<std::string>& lines) {
        SDelivery d;
        std::vector<double> sent;
        const std::regex strum(R"(strum sent at ([0-9.]+) s)");
        std::smatch g;
        for (const std::string& l : lines)
            if (std::regex_search(l, g, strum)) sent.push_back(std::stod(g[1].str()));
        size_t k = 0;
        for (size_t i = 0; i < chords.size(); ++i) {
            if (missed.count(i)) continue;
            if (k >= sent.size()) {
                d.clear = false;
                break;
            }
            const double at = sent[k++];
            const double late = at - chords[i].time;
            if (late <= window - kMargin) continue;
            bool nearOther = false;
            for (size_t j = 0; j < chords.size(); ++j)
                if (j != i && std::fabs(at - chords[j].time) < window + kMargin) nearOther = true;
            if (late >= window + kMargin && !nearOther)
                d.lost.insert(i);
            else
                d.clear = false;
        }
        if (k != sent.size()) d.clear = false;
        // A frame whose clock passes the ends of two chords' windows judges
        // them together, and the meter's steps of that frame cannot be told
        // apart either.
        const std::regex jump(R"(Song clock jumped ([0-9.]+) s to ([0-9.]+) s)");
        for (const std::string& l : lines) {
            if (!std::regex_search(l, g, jump)) continue;
            const double to = std::stod(g[2].str()), from = to - std::stod(g[1].str());
            u32 passed = 0;
            for (const SChord& c : chords) passed += c.time + window > from && c.time + window <= to;
            if (passed > 1) d.clear = false;
        }
        return d;
    };

    SEngineRun run;
    std::vector<double> logged;
    SDelivery delivered;
    std::smatch f;
    // A try whose every strum is told apart (in its window, or clearly lost)
    // is checked; a try with a strum at a window's edge cannot be, and a
    // loaded machine may give several of those in a row.
    bool haveClear = false;
    const auto triesStart = std::chrono::steady_clock::now();
    for (int attempt = 0; attempt < 6 && std::chrono::steady_clock::now() - triesStart < kTriesBudget; ++attempt) {
        SEngineRun tried = RunEngine(ScriptedConcert(bundle, std::string(dir) + "/documents", scriptPath), 240);
        const std::vector<std::string> song = FirstSongLines(tried.err);
        std::vector<double> meter;
        const std::regex meterLine(R"(Rock meter ([0-9.]+) at)");
        for (const std::string& l : song)
            if (std::regex_search(l, f, meterLine)) meter.push_back(std::stod(f[1].str()));
        const SDelivery d = delivery(song);
        if (tried.status != 0 || d.clear || !haveClear) {
            run = tried;
            logged = meter;
            delivered = d;
            haveClear = d.clear;
        }
        if (tried.status != 0 || (d.clear && d.lost.empty())) break;
        std::fprintf(stderr, "a stalled frame held %zu strum(s) past their chords%s; trying again\n", d.lost.size(),
                     d.clear ? "" : " (one near a window's edge)");
        if (d.clear && attempt >= 2) break;
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());

    EXPECT_FALSE(run.timedOut) << run.err;
    ASSERT_EQ(run.status, 0) << EngineRunEnd(run);

    // A strum is judged by the frame that reads it, however late or long the
    // frame: the report goes out before the clock runs, so its hit shows in
    // the next clock frame. Only hits that raise the meter can be paired.
    const std::regex sentFrame(R"(strum sent at [0-9.]+ s after clock frame ([0-9]+))");
    const std::regex meterFrame(R"(Rock meter ([0-9.]+) at [0-9.]+ s in clock frame ([0-9]+))");
    long sent = -1;
    double before = start;
    u32 paired = 0;
    for (const std::string& l : FirstSongLines(run.err)) {
        if (std::regex_search(l, f, sentFrame)) sent = std::stol(f[1].str());
        if (!std::regex_search(l, f, meterFrame)) continue;
        const double value = std::stod(f[1].str());
        if (sent >= 0 && value > before) {
            EXPECT_EQ(std::stol(f[2].str()), sent + 1) << l;
            ++paired;
        }
        sent = -1;
        before = value;
    }
    EXPECT_GT(paired, 0u) << "no hit could be paired with its strum\n" << run.err;

    if (!delivered.clear)
        GTEST_SKIP() << "every try had a strum at a window's edge: this machine cannot keep the song's time";
    const std::regex first(R"re(Song 1 "warmup": score (-?\d+), stars (\d+), best streak (\d+), notes hit (\d+), missed (\d+))re");
    ASSERT_TRUE(std::regex_search(run.out, f, first)) << run.out << run.err;
    const size_t hit = std::stoul(f[4].str()), miss = std::stoul(f[5].str()), best = std::stoul(f[3].str());
    // The meter's steps, in the order the chords were judged; the first
    // logged value may be the start value itself. The script's misses take
    // it below the bad threshold, and its hits back above the good one.
    if (!logged.empty() && std::fabs(logged.front() - start) < 1e-3) logged.erase(logged.begin());
    // A strum that got out clearly late is judged on the clock of the frame
    // that takes it, which a stall may have held back too: its chord can go
    // either way. One choice of those chords as misses must give every
    // figure and every meter step.
    const std::vector<size_t> late(delivered.lost.begin(), delivered.lost.end());
    ASSERT_LE(late.size(), 10u) << run.err;
    std::set<size_t> lost = delivered.lost;
    for (u32 mask = 0; mask < (1u << late.size()); ++mask) {
        std::set<size_t> choice;
        for (size_t b = 0; b < late.size(); ++b)
            if (mask & (1u << b)) choice.insert(late[b]);
        const SExpected e = rules(choice);
        if (hit == chords.size() - e.misses && miss == e.misses && best == e.best && meterMatches(logged, choice)) {
            lost = choice;
            break;
        }
    }
    if (!late.empty())
        std::fprintf(stderr, "%zu strum(s) got out late; %zu of their chords were missed\n", late.size(), lost.size());
    const SExpected expected = rules(lost);
    EXPECT_EQ(hit, chords.size() - expected.misses) << "notes hit";
    EXPECT_EQ(miss, expected.misses) << "missed";
    EXPECT_EQ(best, expected.best) << "best streak";
    EXPECT_TRUE(meterMatches(logged, lost)) << run.err;
    const auto below = std::find_if(logged.begin(), logged.end(), [&](double v) { return v < bad; });
    ASSERT_NE(below, logged.end()) << "the meter never went below the bad threshold";
    EXPECT_NE(std::find_if(below, logged.end(), [&](double v) { return v > good; }), logged.end())
        << "the meter never came back above the good threshold";

    // The crowd video follows the meter: it cuts to its negative version once
    // the meter is below the bad threshold, and back once it is above the
    // good one (the log rounds the meter to four places).
    const std::vector<std::string> song = FirstSongLines(run.err);
    double meterNow = start;
    std::vector<std::pair<bool, double>> cuts;  // (to positive, the meter then)
    const std::regex meterLine(R"(Rock meter ([0-9.]+) at)");
    for (const std::string& l : song) {
        if (std::regex_search(l, f, meterLine)) meterNow = std::stod(f[1].str());
        if (l.find("Video: Crowd video on the negative version") != std::string::npos) cuts.push_back({false, meterNow});
        if (l.find("Video: Crowd video on the positive version") != std::string::npos) cuts.push_back({true, meterNow});
    }
    ASSERT_GE(cuts.size(), 2u) << run.err;
    EXPECT_FALSE(cuts.front().first) << "the first cut is to the negative version";
    EXPECT_TRUE(cuts.back().first) << "the last cut is back to the positive version";
    for (const auto& [toPositive, meterThen] : cuts) {
        if (toPositive)
            EXPECT_GE(meterThen, good - 5e-5);
        else
            EXPECT_LE(meterThen, bad + 5e-5);
    }
}

// In guitar play the keyboard plays the guitar chart: a chord's keys held and
// the strum key tapped on its beat.
TEST(ScriptedKeyboard, TheKeyboardPlaysPlayerZerosPart) {
    constexpr u32 kExpert = 4;
    const std::vector<SChord> chords = Chords(kBundle + "/tracks/viredarozaz/warmup/guitar_3x2.xmk", kExpert);
    ASSERT_FALSE(chords.empty());
    // The keyboard's lanes: A S D the lower row, Q W E the upper one.
    const u32 kLaneKeys[6] = {4, 22, 7, 20, 26, 8};
    constexpr u32 kStrumKey = 81;  // down arrow
    std::ostringstream script;
    script.setf(std::ios::fixed);
    script.precision(3);
    struct SKey {
        f32 time;
        u32 usage;
        bool down;
    };
    std::vector<SKey> keys;
    for (const SChord& c : chords) {
        ASSERT_NE(c.lanes, 0u) << c.time;
        for (u32 l = 0; l < 6; ++l)
            if (c.lanes & (1u << l)) {
                keys.push_back({c.time - 0.1f, kLaneKeys[l], true});
                keys.push_back({c.time + 0.08f, kLaneKeys[l], false});
            }
        keys.push_back({c.time - 0.03f, kStrumKey, true});
        keys.push_back({c.time + 0.02f, kStrumKey, false});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const SKey& a, const SKey& b) { return a.time < b.time; });
    for (const SKey& k : keys) script << std::max(0.0f, k.time) << " key " << k.usage << (k.down ? " 1\n" : " 0\n");
    char dir[] = "/tmp/scripted_keys_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string scriptPath = std::string(dir) + "/keys.txt";
    std::ofstream(scriptPath) << script.str();

    SEngineRun run;
    std::smatch f;
    const std::regex first(R"re(Song 1 "warmup": score (-?\d+), stars (\d+), best streak (\d+), notes hit (\d+), missed (\d+))re");
    // As for the guitar run above: a few more tries after a heavy run.
    // Key presses are not logged, so a miss is put down to the machine only
    // when the engine reported its song clock jumping in that try.
    bool stalled = false;
    const std::string bundle = FirstSongBundle(dir);
    ASSERT_FALSE(bundle.empty());
    const auto triesStart = std::chrono::steady_clock::now();
    for (int attempt = 0; attempt < 6 && std::chrono::steady_clock::now() - triesStart < kTriesBudget; ++attempt) {
        run = RunEngine(ScriptedConcert(bundle, std::string(dir) + "/documents", scriptPath), 240);
        // Only this try's own clock can excuse its misses.
        stalled = false;
        if (run.status != 0 || !std::regex_search(run.out, f, first) || std::stoul(f[5].str()) == 0) break;
        for (const std::string& l : FirstSongLines(run.err)) stalled = stalled || l.find("Song clock jumped") != std::string::npos;
        if (!stalled) break;
        std::fprintf(stderr, "a keyboard run missed a chord while the song clock jumped; trying again\n");
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    if (stalled) GTEST_SKIP() << "the song clock jumped in every try: this machine cannot keep the song's time";
    EXPECT_FALSE(run.timedOut) << run.err;
    ASSERT_EQ(run.status, 0) << EngineRunEnd(run);
    ASSERT_TRUE(std::regex_search(run.out, f, first)) << run.out << run.err;
    EXPECT_EQ(std::stoul(f[4].str()), chords.size()) << "notes hit";
    EXPECT_EQ(std::stoul(f[5].str()), 0u) << "missed";
    // The streak counts no higher than the shipped streak rules' cap.
    const double cap = ConfigValue(kBundle, "configs/config_streak.xml", "MaxStreakValue");
    ASSERT_GT(cap, 0.0);
    EXPECT_EQ(std::stoul(f[3].str()), std::min<size_t>(chords.size(), size_t(cap))) << "best streak";
}
