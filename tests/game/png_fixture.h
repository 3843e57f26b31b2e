/*
 * Turns the description of a picture into the bytes of a PNG file and feeds such bytes to the
 * decoder. WritePng runs libpng over an SPngSpec and collects the output in a vector, which
 * CMemoryPngSource serves piece by piece, cut short if asked. An empty vector means that libpng
 * reported an error.
 */
#pragma once
// PNG files for tests, written with the PNG library into memory, and a
// source that reads them back.
#include "game/chart/png_image.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace png_test {

struct SPngSpec {
    u32 width = 1;
    u32 height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  // tRNS for palette images
    bool greyKey = false;                // tRNS for grey images
    png_uint_16 greyKeyValue = 0;
    // Needs one entry per row, long enough for its width; WritePng checks neither. Three 1-bit
    // pixels take one byte.
    std::vector<std::vector<u8>> rows;   // packed as the format stores them
};

inline void AppendData(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Given no flush function, libpng may use its own, which expects a FILE and not a vector.
inline void NoFlush(png_structp) {}

inline std::vector<u8> WritePng(const SPngSpec& spec) {
    std::vector<u8> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendData, NoFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    if (spec.greyKey) {
        png_color_16 key{};
        key.gray = spec.greyKeyValue;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const auto& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

class CMemoryPngSource : public IPngSource {
public:
    explicit CMemoryPngSource(const std::vector<u8>& bytes, size_t length = ~size_t(0))
        : m_bytes(bytes.begin(), bytes.begin() + std::min(length, bytes.size())) {}
    bool Read(void* destination, size_t count) override {
        // Compares with what is left, so a huge count cannot overflow. A refused read copies
        // nothing and keeps the position.
        if (count > m_bytes.size() - m_uPos) return false;
        std::memcpy(destination, m_bytes.data() + m_uPos, count);
        m_uPos += count;
        return true;
    }

private:
    std::vector<u8> m_bytes;
    size_t m_uPos = 0;
};

}  // namespace png_test
