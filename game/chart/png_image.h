#pragma once
// PNG decoding into 8-bit RGBA pixels. Whatever the file's format (grey,
// grey with alpha, palette, RGB, RGBA; 1 to 16 bits), the result is four
// 8-bit channels, rows top to bottom at the row size the PNG library gives;
// images without alpha come out opaque unless a transparency chunk says
// otherwise.
//
// The decoded image is what the png asset handler keeps until textures can
// be made from it: the render side takes the pixels from here.
#include "core/base/types.h"

class IAllocPool;

// Where the PNG bytes come from. Read answers false when it cannot supply
// all count bytes.
class IPngSource {
public:
    virtual ~IPngSource() = default;
    virtual bool Read(void* destination, size_t count) = 0;
};

enum class EPngStatus : u8 {
    OK = 0,
    OPEN_FAILED,         // the file did not open
    NOT_PNG,             // no PNG signature
    DECODE_FAILED,       // a library error: damaged or truncated data
    UNSUPPORTED_FORMAT,  // did not convert to 8-bit RGBA
    TOO_LARGE,           // beyond the decoder's size limit
    OUT_OF_MEMORY,
};

const char* PngStatusText(EPngStatus status);

class CImageRGBA8 {
public:
    // Each side is at most this many pixels.
    static constexpr u32 kMaxSide = 8192;

    CImageRGBA8() = default;
    ~CImageRGBA8() { Free(); }
    CImageRGBA8(const CImageRGBA8&) = delete;
    CImageRGBA8& operator=(const CImageRGBA8&) = delete;

    u32 GetWidth() const { return m_uWidth; }
    u32 GetHeight() const { return m_uHeight; }
    size_t GetRowBytes() const { return m_uRowBytes; }
    const u8* GetPixels() const { return m_pPixels; }
    const u8* GetPixel(u32 x, u32 y) const { return m_pPixels + y * m_uRowBytes + 4 * size_t(x); }
    bool IsEmpty() const { return m_pPixels == nullptr; }
    void Free();

    // Decodes a whole PNG from the source. The decode's scratch comes from
    // scratchHeap, the pixel block from pixelHeap (null: the current
    // allocator). On failure the image is left empty.
    EPngStatus Decode(IPngSource& source, IAllocPool* scratchHeap, IAllocPool* pixelHeap);
    // The same for the file at path, read through a buffered file reader
    // whose block also comes from scratchHeap.
    EPngStatus DecodeFile(const char* path, IAllocPool* scratchHeap, IAllocPool* pixelHeap);

private:
    u8* m_pPixels = nullptr;
    IAllocPool* m_pHeap = nullptr;
    u32 m_uWidth = 0;
    u32 m_uHeight = 0;
    size_t m_uRowBytes = 0;
};
