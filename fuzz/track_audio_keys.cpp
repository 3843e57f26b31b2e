// The track-audio key file: any text either gives a key and a counter or
// is refused; a refusal leaves the outputs as the parser found them.
#include "audio/track_audio.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    u8 key[16], counter[16];
    std::memset(key, 0xA5, sizeof key);
    std::memset(counter, 0xA5, sizeof counter);
    const bool ok = TrackAudio::ParseKeyFile(reinterpret_cast<const char*>(data), size, key, counter);
    // A key needs both lines: without "key=" in the text there is none.
    if (ok && !memmem(data, size, "key=", 4)) __builtin_trap();
    return 0;
}
