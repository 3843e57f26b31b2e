// PNG decoding: any bytes decode into an 8-bit RGBA image or fail cleanly.
#include "game/chart/png_image.h"

#include <cstring>

namespace {
class CFuzzSource : public IPngSource {
public:
    CFuzzSource(const uint8_t* data, size_t size) : m_pData(data), m_uSize(size) {}
    bool Read(void* destination, size_t count) override {
        if (count > m_uSize - m_uPos) return false;
        std::memcpy(destination, m_pData + m_uPos, count);
        m_uPos += count;
        return true;
    }

private:
    const uint8_t* m_pData;
    size_t m_uSize;
    size_t m_uPos = 0;
};


// Images the decoder accepts may be 8,192 pixels a side (256 MiB of RGBA):
// legal, but too big to allocate on every run. Skip those past 4 Mpixels.
bool TooLargeToFuzz(const uint8_t* data, size_t size) {
    if (size < 24) return false;
    auto be32 = [&](size_t at) {
        return (u32(data[at]) << 24) | (u32(data[at + 1]) << 16) | (u32(data[at + 2]) << 8) | u32(data[at + 3]);
    };
    return u64(be32(16)) * u64(be32(20)) > (u64(1) << 22);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (TooLargeToFuzz(data, size)) return 0;
    CFuzzSource source(data, size);
    CImageRGBA8 image;
    if (image.Decode(source, nullptr, nullptr) == EPngStatus::OK) {
        // Touch the last byte of every row.
        u32 sum = 0;
        for (u32 y = 0; y < image.GetHeight(); ++y)
            sum += image.GetPixels()[y * image.GetRowBytes() + image.GetRowBytes() - 1];
        return int(sum) & 0;
    }
    return 0;
}
