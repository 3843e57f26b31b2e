// Runs the built engine executable as a user would.
#include "tests/app/run_engine.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
int Lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// A PNG file as 8-bit RGBA rows.
struct SImage {
    u_int32_t width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* At(u_int32_t x, u_int32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool ReadPng(const std::string& path, SImage& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

class EngineRun : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/engine_run_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        bundle = root + "/bundle";
        documents = root + "/documents";
        ASSERT_EQ(mkdir(bundle.c_str(), 0755), 0);
        // The engine starts only from the data it ships.
        ASSERT_EQ(std::system(("cp -r '" + std::string(ENGINE_BINARY_DIR) + "/bundle/.' '" + bundle + "'").c_str()), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
    std::string root, bundle, documents;
};
}  // namespace

TEST_F(EngineRun, RunsFramesAndExitsCleanly) {
    const SRun run = RunEngine({"--bundle", bundle, "--documents", documents, "--frames", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
    // stderr carries the shell's system log, and no error.
    EXPECT_NE(run.err.find("AppDelegate : App in run state: Start Scanning for BLE Devices\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("engine: "), std::string::npos) << run.err;
    EXPECT_EQ(access(documents.c_str(), F_OK), 0);  // made when missing
}

// Everything the shipped bundle holds loads: the renderer reports nothing,
// the engine archive's shaders, texture and model included (the loading
// thread compiles on the shell's loader context).
TEST_F(EngineRun, TheShippedBundleLoadsWithoutAnError) {
    const SRun run = RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "10"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Render: "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Game: "), std::string::npos) << run.err;
}

// SDL and the libraries it needs are opened when the sound first calls it,
// not mapped at exec: in the program's global scope they would be searched
// for every symbol the GL driver resolves while it loads.
TEST_F(EngineRun, SdlIsOpenedAtItsFirstCallNotLinkedAtExec) {
    const SRun run = RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "3"},
                               {{"LD_DEBUG", "files"}});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string sdl = "file=libSDL2-2.0.so.0 [0];  ";
    EXPECT_NE(run.err.find(sdl + "dynamically loaded by "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(sdl + "needed by "), std::string::npos) << run.err;
    // What SDL needs comes with it, after the loader's start.
    const size_t pulse = run.err.find("file=libpulse.so.0 [0];  needed by ");
    ASSERT_NE(pulse, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("libSDL2-2.0.so.0", pulse + 30), std::string::npos);
    EXPECT_EQ(run.err.find("engine: "), std::string::npos) << run.err;
}

TEST_F(EngineRun, HeadlessWhenAskedEvenWithADisplay) {
    const SRun run = RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "3"},
                               {{"DISPLAY", ":99"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("No window could be opened"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("App in run state"), std::string::npos) << run.err;
}

// A run that does not end is ended and reported with the engine's threads,
// so a hang shows where it stands instead of running into CTest's limit.
TEST_F(EngineRun, ARunThatDoesNotEndIsEndedAndShowsItsThreads) {
    const SRun run = RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "100000000"}, {}, 3);
    EXPECT_EQ(run.status, kRunHung) << run.err;
    EXPECT_NE(run.err.find("[the run did not end in 3 s: the engine still runs; its threads:]"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Game Loop"), std::string::npos) << run.err;
}

TEST_F(EngineRun, FallsBackToHeadlessWhenNoWindowOpens) {
    const SRun run = RunEngine({"--bundle", bundle, "--documents", documents, "--frames", "3"},
                               {{"DISPLAY", ":99"}, {"SDL_VIDEODRIVER", "x11"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("No window could be opened: running headless"), std::string::npos) << run.err;
}

TEST_F(EngineRun, UnsupportedDeviceShowsTheAlertAndExitsWithoutTheEngine) {
    const SRun run = RunEngine({"--bundle", bundle, "--documents", documents},
                               {{"ENGINE_DEVICE_MODEL", "iPad2,1"}, {"ENGINE_LANGUAGES", "de"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("ALERT Ger\u00e4t nicht unterst\u00fctzt"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("App in run state"), std::string::npos) << run.err;
}

TEST_F(EngineRun, BadCommandLinesGiveOneLineAndFail) {
    const std::string script = root + "/bad_script.txt";
    std::ofstream(script) << "1.0 guitar 1 0\n0.5 key 4 1\n";
    const std::vector<std::vector<std::string>> cases = {
        {"--bundle", bundle, "--input-script"},
        {"--bundle", bundle, "--input-script", root + "/no_such_script.txt"},
        {"--bundle", bundle, "--input-script", script},
        {"--bundle", bundle, "--input-script", root},  // a folder opens, but does not read
        {"--bundle", bundle, "--unknown"},
        {"--bundle", root + "/missing", "--frames", "5"},
        {"--frames", "5"},
        {"--bundle", bundle, "--frames", "-3"},
        {"--bundle", bundle, "--frames"},
        {"--bundle", bundle, "--audio-wav"},
        {"--bundle", bundle, "--audio-wav", ""},
        {"--bundle", bundle, "--microphone-wav"},
        {"--bundle", bundle, "--two\nlines"},
        {"--bundle", bundle, "--set", "NoSuchKey=1"},
        {"--bundle", bundle, "--set", "two\nlines"},
        {"--bundle", bundle, "--set", "Not\nAKey=1"},
        {"--bundle", bundle, "--set", "HideScaleform=true"},
        {"--bundle", bundle, "--set", "BootToFEM=1\n2"},
        {"--bundle", root + "/no\nsuch"},
        {"--bundle", bundle, "--documents", std::string(600, 'd')},
    };
    for (const auto& args : cases) {
        const SRun run = RunEngine(args);
        EXPECT_NE(run.status, 0) << args.back();
        EXPECT_NE(run.status, 127) << "engine not found";
        EXPECT_EQ(Lines(run.err), 1) << run.err;  // refused before the shell starts
        EXPECT_EQ(run.err.rfind("engine: ", 0), 0u) << run.err;
        if (args.back() == script) {
            EXPECT_NE(run.err.find("line 2: the time goes back"), std::string::npos) << run.err;
        }
    }
}

// The sound goes to a finished WAV file at the clock's pace; a file that
// cannot be written is named and the engine runs on without sound.
TEST_F(EngineRun, TheSoundGoesToAWavFileWhenAsked) {
    const std::string wav = root + "/sound.wav";
    const SRun run =
        RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "20", "--audio-wav", wav});
    ASSERT_EQ(run.status, 0) << run.err;
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_GT(info.frames, 0);  // the header was finished at shutdown
    EXPECT_EQ(info.frames % 1024, 0);

    const SRun bad = RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "5",
                                "--audio-wav", root + "/missing/dir/sound.wav"});
    EXPECT_EQ(bad.status, 0) << bad.err;
    EXPECT_NE(bad.err.find("The sound output file " + root + "/missing/dir/sound.wav could not be written"),
              std::string::npos)
        << bad.err;
}

namespace {
// The main job boots to the front end, whose movie the frame shows: its
// backdrop and its three bars, the first one lit. Earlier frames show the
// splash screen's card instead.
TEST_F(EngineRun, ASavedFrameShowsTheFrontEnd) {
    struct SCase {
        const char* at;
        bool frontEnd;
    };
    for (const SCase c : {SCase{"260", true}, SCase{"40", false}}) {
        const std::string png = root + "/frame.png";
        std::remove(png.c_str());
        const SRun run = RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "270"},
                                   {{"ENGINE_FRAME_PNG", png}, {"ENGINE_FRAME_PNG_AT", c.at}});
        ASSERT_EQ(run.status, 0) << run.err;
        SImage image;
        ASSERT_TRUE(ReadPng(png, image)) << run.err;
        ASSERT_GT(image.width, 0u);
        ASSERT_GT(image.height, 0u);
        auto near = [](const unsigned char* px, unsigned rgb) {
            return std::abs(int(px[0]) - int(rgb >> 16)) < 12 && std::abs(int(px[1]) - int((rgb >> 8) & 0xFF)) < 12 &&
                   std::abs(int(px[2]) - int(rgb & 0xFF)) < 12 && px[3] == 255;
        };
        const unsigned char* corner = image.At(image.width / 10, image.height / 10);
        const unsigned char* lit = image.At(image.width / 2, image.height * 47 / 100);
        const unsigned char* bar = image.At(image.width / 2, image.height * 64 / 100);
        EXPECT_EQ(near(corner, 0x183C70), c.frontEnd) << "backdrop at frame " << c.at;
        EXPECT_EQ(near(lit, 0xF0C020), c.frontEnd) << "lit bar at frame " << c.at;
        EXPECT_EQ(near(bar, 0x3070C0), c.frontEnd) << "bar at frame " << c.at;
        if (!c.frontEnd) {
            EXPECT_TRUE(near(corner, 0x101830)) << "the splash card";
        }
    }
}

}  // namespace
