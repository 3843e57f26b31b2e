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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
