// Bitmap font descriptions: any text parses into the glyph and kerning
// tables without reading past the input or writing past a table.
#include "render/font/bitmap_font.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static std::unique_ptr<CBitmapFont> font(new CBitmapFont());
    // An exact-size copy, so that a read past the input is caught.
    std::vector<char> text(data, data + size);
    font->Parse(text.data(), text.size());
    volatile i64 sink = i64(font->LineHeight()) + font->MeasureWidth("AV?", 1) + font->MeasureWidth("A\nV", 16);
    (void)sink;
    return 0;
}
