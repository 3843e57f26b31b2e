/*
 * Decodes a PNG from a byte source into rows of 8-bit RGBA. Decode checks the signature, creates
 * the libpng structures and calls DecodeInto, which sets the conversions, allocates the pixels and
 * reads them. libpng reports an error by a long jump back to the setjmp in DecodeInto, which skips
 * destructors, so all that must be released sits in an SDecodeState owned by Decode. On success
 * the image takes the pixels out of that state; either way Cleanup frees the rest.
 */
#include "game/chart/png_image.h"

#include "game/chart/buffered_file_reader.h"
#include "game/chart/heap_block.h"

#include <png.h>

#include <csetjmp>

namespace {

void PngReadCallback(png_structp png, png_bytep destination, size_t length) {
    IPngSource* source = static_cast<IPngSource*>(png_get_io_ptr(png));
    // The source is engine code and may throw: nothing may unwind through
    // the library's frames, and its error jump is taken outside the catch.
    bool read = false;
    try {
        read = length == 0 || source->Read(destination, length);
    } catch (...) {
        read = false;
    }
    // Does not return: PngErrorCallback jumps to the setjmp in DecodeInto.
    if (!read)
        png_error(png, "the file could not be read");
}

class CReaderSource : public IPngSource {
public:
    explicit CReaderSource(CBufferedFileReader& reader) : m_reader(reader) {}
    bool Read(void* destination, size_t count) override { return m_reader.Read(destination, count); }

private:
    CBufferedFileReader& m_reader;
};

// libpng requires that its error callback never returns; the 1 makes setjmp report failure.
[[noreturn]] void PngErrorCallback(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

void PngWarningCallback(png_structp /*png*/, png_const_charp /*message*/) {}

// Everything the decode allocates, so the error path can let go of it. It
// lives outside the frame that calls setjmp and holds only plain pointers.
struct SDecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    u8* pixels = nullptr;
    png_bytep* rows = nullptr;
    IAllocPool* scratchHeap = nullptr;
    IAllocPool* pixelHeap = nullptr;
    // The answer for library errors, as a long jump sets no status; DecodeInto's own checks
    // overwrite it.
    EPngStatus failure = EPngStatus::DECODE_FAILED;

    // Null members are skipped, so it works at any stage of a half-built state, and it clears what
    // it frees.
    void Cleanup() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
        HeapBlock::Free(rows, scratchHeap);
        rows = nullptr;
        HeapBlock::Free(pixels, pixelHeap);
        pixels = nullptr;
    }
};

// Returns false after a library error; the state then says why. No object
// with a destructor lives in this frame, as the library long-jumps into it.
bool DecodeInto(SDecodeState& s, IPngSource& source, u32& width, u32& height, size_t& rowBytes) {
    // Must come before the libpng calls below, since an error in any of them lands here.
    if (setjmp(png_jmpbuf(s.png)) != 0)
        return false;

    png_set_read_fn(s.png, &source, PngReadCallback);
    // Decode has already consumed the signature; untold, the library would look for it in the
    // bytes that follow.
    png_set_sig_bytes(s.png, 8);
    png_set_user_limits(s.png, CImageRGBA8::kMaxSide, CImageRGBA8::kMaxSide);
    png_read_info(s.png, s.info);

    // The library takes every transformation before one update of the
    // information: it refuses new ones once rows are set up.
    const int colourType = png_get_color_type(s.png, s.info);
    const int bitDepth = png_get_bit_depth(s.png, s.info);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(s.png);
        png_set_gray_to_rgb(s.png);
    } else if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(s.png);
    }
    // Each pixel needs a fourth byte: tRNS data becomes real alpha, otherwise a constant is added,
    // so RGB 10 20 30 turns into 10 20 30 255.
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0) {
        if (png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0)
            png_set_tRNS_to_alpha(s.png);
        else
            png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    }
    // Keeps the high byte of each sample: 0x12FF becomes 0x12.
    if (bitDepth == 16)
        png_set_strip_16(s.png);
    png_set_interlace_handling(s.png);
    // From here on channels, depth and row size describe the converted rows, which the checks and
    // the allocation rely on.
    png_read_update_info(s.png, s.info);

    if (png_get_channels(s.png, s.info) != 4 || png_get_bit_depth(s.png, s.info) != 8) {
        s.failure = EPngStatus::UNSUPPORTED_FORMAT;
        return false;
    }
    width = png_get_image_width(s.png, s.info);
    height = png_get_image_height(s.png, s.info);
    rowBytes = png_get_rowbytes(s.png, s.info);
    if (width == 0 || height == 0 || width > CImageRGBA8::kMaxSide || height > CImageRGBA8::kMaxSide ||
        rowBytes < size_t(width) * 4) {
        s.failure = EPngStatus::TOO_LARGE;
        return false;
    }
    // Kept in the state and not in locals, so Cleanup can free them if png_read_image jumps out.
    s.pixels = static_cast<u8*>(HeapBlock::Alloc(rowBytes * height, s.pixelHeap));
    s.rows = static_cast<png_bytep*>(HeapBlock::Alloc(sizeof(png_bytep) * height, s.scratchHeap));
    if (s.pixels == nullptr || s.rows == nullptr) {
        s.failure = EPngStatus::OUT_OF_MEMORY;
        return false;
    }
    for (u32 i = 0; i < height; ++i)
        s.rows[i] = s.pixels + size_t(i) * rowBytes;
    png_read_image(s.png, s.rows);
    return true;
}

}  // namespace

const char* PngStatusText(EPngStatus status) {
    switch (status) {
        case EPngStatus::OK: return "ok";
        case EPngStatus::OPEN_FAILED: return "the file did not open";
        case EPngStatus::NOT_PNG: return "not a PNG file";
        case EPngStatus::DECODE_FAILED: return "the PNG data is damaged or truncated";
        case EPngStatus::UNSUPPORTED_FORMAT: return "the PNG does not convert to 8-bit RGBA";
        case EPngStatus::TOO_LARGE: return "the PNG is larger than the decoder allows";
        case EPngStatus::OUT_OF_MEMORY: return "out of memory for the PNG";
    }
    return "unknown PNG status";
}

void CImageRGBA8::Free() {
    HeapBlock::Free(m_pPixels, m_pHeap);
    m_pPixels = nullptr;
    m_pHeap = nullptr;
    m_uWidth = m_uHeight = 0;
    m_uRowBytes = 0;
}

EPngStatus CImageRGBA8::Decode(IPngSource& source, IAllocPool* scratchHeap, IAllocPool* pixelHeap) {
    // A failed decode therefore leaves the image empty, not with its former pixels.
    Free();
    png_byte signature[8];
    if (!source.Read(signature, 8) || png_sig_cmp(signature, 0, 8) != 0)
        return EPngStatus::NOT_PNG;

    SDecodeState s;
    s.scratchHeap = scratchHeap;
    s.pixelHeap = pixelHeap;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorCallback, PngWarningCallback);
    if (s.png == nullptr)
        return EPngStatus::OUT_OF_MEMORY;
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr) {
        s.Cleanup();
        return EPngStatus::OUT_OF_MEMORY;
    }
    u32 width = 0, height = 0;
    size_t rowBytes = 0;
    if (!DecodeInto(s, source, width, height, rowBytes)) {
        const EPngStatus failure = s.failure;
        s.Cleanup();
        return failure;
    }
    m_pPixels = s.pixels;
    m_pHeap = pixelHeap;
    // The image owns them now; left set, Cleanup would free them.
    s.pixels = nullptr;
    s.Cleanup();
    m_uWidth = width;
    m_uHeight = height;
    m_uRowBytes = rowBytes;
    return EPngStatus::OK;
}

EPngStatus CImageRGBA8::DecodeFile(const char* path, IAllocPool* scratchHeap, IAllocPool* pixelHeap) {
    Free();
    CBufferedFileReader reader(path, scratchHeap);
    // Blocking, so the size request has ended and the block exists: only then does IsOpen tell
    // whether reading can start. A failed block allocation therefore also ends as OPEN_FAILED.
    reader.Seek(0, true);
    if (!reader.IsOpen())
        return EPngStatus::OPEN_FAILED;
    CReaderSource source(reader);
    return Decode(source, scratchHeap, pixelHeap);
}
