// The video descriptor reader on any bytes: a descriptor it accepts names a
// plain file of its folder.
#include "video/video_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SVideoDescriptor d;
    std::string error;
    if (!VideoDescriptor::Read(reinterpret_cast<const char*>(data), size, d, error)) return 0;
    const char* media = d.m_media.c_str();
    if (!*media || std::strstr(media, "..") || std::strchr(media, '/') || std::strchr(media, '\\')) __builtin_trap();
    if (d.m_fStart < 0.0f) __builtin_trap();
    return 0;
}
