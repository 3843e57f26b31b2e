#pragma once
// Writes small synthetic videos: each frame one solid colour, or a colour
// with a white bar whose position tells the frame, encoded with libavcodec.
// The data tools make the shipped crowd videos with it; tests make their
// fixtures with it.
#include <cstdint>
#include <string>
#include <vector>

namespace VideoGen {
struct SSpec {
    uint32_t width = 64;
    uint32_t height = 36;
    uint32_t fps = 10;
    // One colour (0xRRGGBB) per frame.
    std::vector<uint32_t> colours;
    // "webm" (VP8) or "mp4" (MPEG-4 part 2); the container follows the path.
    std::string codec = "webm";
    // A white bar across the picture at a height that moves with the frame.
    bool bar = false;
};

// False with the reason.
bool Write(const std::string& path, const SSpec& spec, std::string& error);
}  // namespace VideoGen
