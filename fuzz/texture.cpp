// Texture container files ("img", and "imgz" behind its size and zlib
// stream): any bytes are read or refused without reading past the file, and
// every accepted level lies inside the image data.
#include "render/asset/texture_file.h"

#include <cstdlib>
#include <vector>

namespace {
void Check(const u8* data, size_t size) {
    TextureFile::SInfo info;
    if (!TextureFile::Read(data, size, info, nullptr))
        return;
    if (info.uDataOffset + info.uDataSize != size)
        std::abort();
    u64 sum = 0;
    for (const auto& l : info.levels) {
        if (l.uOffset + l.uSize > info.uDataSize)
            std::abort();
        // Touch both ends of every level.
        sum += data[info.uDataOffset + l.uOffset] + data[info.uDataOffset + l.uOffset + l.uSize - 1];
    }
    (void)sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    Check(data, size);
    std::vector<u8> inflated;
    if (TextureFile::Inflate(data, size, inflated, nullptr))
        Check(inflated.data(), inflated.size());
    return 0;
}
