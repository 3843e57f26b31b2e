// The microphone file given on the command line: any bytes are read as a
// sound file or refused, and one read loops out samples at the engine's rate.
#include "platform/sound/wav_file.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_capture_wav." + std::to_string(getpid()) + ".wav";
    if (size == 0) return 0;
    static const u32 kRates[] = {8000, 22050, 44100, 48000};
    const u32 rate = kRates[data[0] & 3];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    Snd::CWavLoopReader reader;
    if (reader.Open(path.c_str(), rate)) {
        std::vector<f32> block(512);
        reader.Read(block.data(), u32(block.size()));
        reader.Read(block.data(), u32(block.size()));
    }
    std::remove(path.c_str());
    return 0;
}
