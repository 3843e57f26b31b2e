// Sound files the engine keeps open (the WAV sink, the capture feeder) are
// not handed to programs started meanwhile, and a refused file leaves no
// descriptor behind.
#include "input/singing/microphone.h"
#include "platform/sound/wav_file.h"
#include "tests/audio/audio_fixture.h"
#include "tests/support/child_descriptors.h"

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The count takes in the "." and ".." entries and the descriptor that opendir itself holds, so it
// means something only when compared with another call's result.
size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The match is on the whole string, so the path must be spelt as the descriptor's target is. The
// test therefore builds its paths from the canonical folder.
bool Inherited(const std::string& path) {
    const std::vector<std::string> targets = ChildDescriptorTargets();
    return std::find(targets.begin(), targets.end(), path) != targets.end();
}

}  // namespace

TEST(WavDescriptors, AnOpenSoundFileIsNotHandedToAChild) {
    TempDir dir;
    const std::string in = std::filesystem::canonical(dir.Path()).string() + "/in.wav";
    WriteMonoWav(in, 48000, std::vector<f32>(4800, 0.25f));
    const std::string out = std::filesystem::canonical(dir.Path()).string() + "/out.wav";
    struct Case {
        const char* name;
        const std::string& path;
        std::function<std::shared_ptr<void>()> open;  // the open file, held while it lives
    } cases[] = {
        {"wav sink", out,
         [&] {
             auto w = std::make_shared<Snd::CWavWriter>();
             EXPECT_TRUE(w->Open(out.c_str(), 48000, 2));
             // The shared_ptr<void> still destroys the object as a CWavWriter, so dropping the
             // last owner runs the writer's own destructor.
             return std::shared_ptr<void>(w);
         }},
        {"capture feeder", in,
         [&] {
             auto f = std::make_shared<CWavFeeder>();
             std::string error;
             EXPECT_TRUE(f->Open(in.c_str(), &error)) << error;
             return std::shared_ptr<void>(f);
         }},
    };
    for (const Case& c : cases) {
        // The owner has to live across the check, as a file already closed could not be inherited
        // and the test would prove nothing.
        std::shared_ptr<void> held = c.open();
        EXPECT_FALSE(Inherited(c.path)) << c.name << ": the child holds " << c.path;
    }
}

TEST(WavDescriptors, ARefusedFileLeavesNothingOpenAndSaysWhy) {
    TempDir dir;
    const std::string text = dir.File("text.wav");
    WriteBytes(text, std::vector<u8>(64, 'x'));
    struct Case {
        const char* name;
        std::string path;
        // An empty string is found at position 0 of any text, so those cases check only that the
        // open is refused.
        const char* why;  // in the feeder's error
    } cases[] = {
        {"missing", dir.File("none.wav"), "No such file"},
        {"not a sound file", text, ""},
        {"a folder", dir.Path().string(), ""},
    };
    for (const Case& c : cases) {
        const size_t before = OpenDescriptors();
        // Feeder and reader are destroyed at the end of each pass, before the second count. A
        // descriptor lost on every pass would raise that count by 20.
        for (int i = 0; i < 20; ++i) {
            CWavFeeder feeder;
            std::string error;
            EXPECT_FALSE(feeder.Open(c.path.c_str(), &error)) << c.name;
            EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
            Snd::CWavLoopReader reader;
            EXPECT_FALSE(reader.Open(c.path.c_str(), 48000)) << c.name;
        }
        EXPECT_EQ(OpenDescriptors(), before) << c.name;
    }
    // A sink that cannot be made leaves nothing open either.
    const size_t before = OpenDescriptors();
    // The writer is still alive at the count below, so the failed Open must itself leave nothing
    // behind, without help from the destructor.
    Snd::CWavWriter w;
    EXPECT_FALSE(w.Open(dir.File("no/such/folder/out.wav").c_str(), 48000, 2));
    EXPECT_EQ(OpenDescriptors(), before);
}
