// A streamed video's path comes from the downloaded channel data: any text
// must give an area name and a cache key that fit their strings, and the
// source must open and close its loader stream without reading past it.
#include "online/clients/video_quality.h"
#include "video/video_loader.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CVideoLoader loader;
    CStreamedVideoSource source;
    CVideoLoaderStream* stream = source.Open(loader, text.c_str(), CVideoLoaderStream::kPlain, 0, 0);
    if (std::strlen(source.GetAreaName()) > 259 || std::strlen(source.GetCacheKey()) > 259) __builtin_trap();
    if (std::strchr(source.GetCacheKey(), '?')) __builtin_trap();
    source.Close();
    if (stream) loader.Close(stream);
    CFixedString<260> key;
    const size_t half = text.size() / 2;
    CStreamedVideoSource::MakeCacheKey(text.c_str() + half, text.substr(0, half).c_str(), key);
    return 0;
}
