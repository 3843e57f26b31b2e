// A file the engine reads or writes through a pipe (a script given as
// <(...), a frame written to a FIFO) stays open while the other end is
// slow: a program started meanwhile must not get it.
#include "platform/frame_capture.h"
#include "platform/input_script.h"
#include "platform/sound/wav_file.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/child_descriptors.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

size_t OpenCount(const std::vector<std::string>& targets, const std::string& path) {
    return size_t(std::count(targets.begin(), targets.end(), path));
}

std::vector<std::string> OwnTargets() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(e.path(), ec);
        if (!ec) out.push_back(target.string());
    }
    return out;
}

}  // namespace

TEST(PipeDescriptors, AFileHeldOpenByASlowPipeIsNotHandedToAChild) {
    TempDir dir;
    const std::string fifo = std::filesystem::canonical(dir.Path()).string() + "/pipe";
    std::vector<u8> noise(size_t(256) * 256 * 4);
    std::mt19937 random(7);
    for (u8& b : noise) b = u8(random());
    // A short sound's bytes, to come down the pipe.
    std::string wav;
    {
        const std::string file = dir.File("tone.wav");
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        const std::vector<f32> samples(480, 0.25f);
        sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
        sf_close(f);
        std::ifstream in(file, std::ios::binary);
        wav.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        std::function<void()> use;  // waits on the pipe until let go
        std::function<void(int end, const std::atomic<bool>& done)> release;
    } cases[] = {
        {"input script",
         [&] {
             std::vector<InputScript::SEntry> entries;
             std::string error;
             EXPECT_TRUE(InputScript::Load(fifo.c_str(), entries, error)) << error;
             EXPECT_EQ(entries.size(), 1u);
         },
         [](int end, const std::atomic<bool>&) {
             // The text, then the end of the pipe: its last writer goes.
             static const char kScript[] = "0.5 key 81 1\n";
             EXPECT_EQ(write(end, kScript, sizeof kScript - 1), ssize_t(sizeof kScript - 1));
             close(end);
         }},
        {"capture sound",
         [&] {
             Snd::CWavLoopReader reader;
             EXPECT_TRUE(reader.Open(fifo.c_str(), 48000));
         },
         [&](int end, const std::atomic<bool>&) {
             EXPECT_EQ(write(end, wav.data(), wav.size()), ssize_t(wav.size()));
             close(end);
         }},
        {"frame capture",
         [&] {
             std::string error;
             // More than the pipe holds: the write waits for the reader.
             EXPECT_TRUE(FrameCapture::WritePNG(fifo.c_str(), 256, 256, noise.data(), false, &error)) << error;
         },
         [](int end, const std::atomic<bool>& done) {
             std::vector<char> sink(65536);
             while (!done) {
                 pollfd p{end, POLLIN, 0};
                 if (poll(&p, 1, 10) > 0) (void)!read(end, sink.data(), sink.size());
             }
             close(end);
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        // Both ends in one, so that neither side's open waits; kept from
        // children.
        const int end = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(end, 0);
        std::atomic<bool> done{false};
        std::thread user([&] {
            c.use();
            done = true;
        });
        // The engine's open is the second descriptor on the pipe.
        for (int i = 0; i < 20000 && OpenCount(OwnTargets(), fifo) < 2 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(done) << c.name << ": finished without waiting on the pipe";
        EXPECT_EQ(OpenCount(ChildDescriptorTargets(), fifo), 0u) << c.name << ": the child holds " << fifo;
        c.release(end, done);
        user.join();
    }
}
