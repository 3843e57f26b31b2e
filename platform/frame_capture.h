#pragma once
// Saving what the engine drew as a PNG file (libpng), so that a person or a
// test can look at a frame.
#include "core/base/types.h"

#include <string>
#include <vector>

namespace FrameCapture {
// Writes 8-bit RGBA pixels; bottomUp: the first row is the bottom one (as
// glReadPixels gives them).
bool WritePNG(const char* path, u32 width, u32 height, const u8* rgba, bool bottomUp, std::string* error);
// Reads back width x height pixels of the bound read framebuffer (a GL
// context must be current), top row first. False, with pixels empty, when
// the frame buffer is incomplete or smaller than asked, or the GL refuses the
// read: what came back would not be the frame.
bool ReadPixels(u32 width, u32 height, std::vector<u8>& pixels, std::string* error);
// Binds the screen's drawable and writes its pixels to path.
bool SaveScreen(i32 screenIndex, const char* path, std::string* error);
// Reads a PNG written by WritePNG back (RGBA, top row first).
bool ReadPNG(const char* path, u32& width, u32& height, std::vector<u8>& rgba, std::string* error);
}  // namespace FrameCapture
