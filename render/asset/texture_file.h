#pragma once
// The texture container: a 20-byte prefix, then a PowerVR version-3
// texture (52-byte header, metadata, the mip levels largest first), all
// little-endian. "imgz" is the same file zlib-compressed behind its 4-byte
// uncompressed size.
//
// The reader checks every size against the file: a header it does not
// accept, or levels that do not fit, fail the read with a message.
#include "core/base/types.h"

#include <string>
#include <vector>

namespace TextureFile {
constexpr u32 kPrefixSize = 20;
constexpr u32 kHeaderSize = 52;
constexpr u32 kDataStart = kPrefixSize + kHeaderSize;  // before the metadata
constexpr u32 kTag = 0x03525650;                        // "PVR" 3
constexpr u32 kMaxDimension = 16384;
constexpr u32 kMaxLevels = 16;
// Largest uncompressed size an "imgz" file may announce.
constexpr u32 kMaxInflatedSize = 256u << 20;
// The most a zlib stream of that many bytes can inflate to.
constexpr u64 MaxInflatedFrom(u64 compressed) { return compressed * 1032 + 64; }

// Pixel formats: 0..5 the PVRTC family; the uncompressed 8-bit RGBA format
// is the channel-order form ('r','g','b','a' in the low word, bit depths 8
// in the high word).
constexpr u64 kFormatRGBA8888 = 0x0808080861626772ull;
// The PVRTC family is told by the low 16 bits of the format word.
inline bool IsPvrtc(u64 format) { return (format & 0xFFFF) <= 5; }
inline bool IsSupported(u64 format) { return IsPvrtc(format) || format == kFormatRGBA8888; }

struct SLevel {
    u32 uWidth = 0, uHeight = 0;
    size_t uOffset = 0;  // from the start of the image data
    size_t uSize = 0;
};

struct SInfo {
    u64 uPixelFormat = 0;
    u32 uWidth = 0, uHeight = 0, uDepth = 0;
    u32 uHeaderLevels = 0;
    u32 uMetadataSize = 0;
    size_t uDataOffset = 0;  // of the image data in the file
    size_t uDataSize = 0;
    std::vector<SLevel> levels;
};

// Bytes of one level of the format (PVRTC blocks of 8 bytes, at least
// 2 x 2 blocks; RGBA 4 bytes a pixel).
u64 LevelSize(u64 format, u32 width, u32 height);

// Parses and checks a whole "img" file. False, with the reason in *error,
// when the tag, the format, the sizes or the levels do not fit the file.
bool Read(const u8* data, size_t size, SInfo& out, std::string* error);

// Inflates a whole "imgz" file into out; false with a reason when the
// count is missing, too large or does not match the stream.
bool Inflate(const u8* data, size_t size, std::vector<u8>& out, std::string* error);

// Writes an "img" file of 8-bit RGBA levels (largest first, each halving
// down to the level count given); used by the texture tool and the tests.
// Rows are stored bottom row first, as GL takes them, so that texture
// coordinate v = 1 is the top of the image.
std::vector<u8> WriteRGBA(u32 width, u32 height, const std::vector<std::vector<u8>>& levels);
// The "imgz" form of an "img" file.
std::vector<u8> Compress(const std::vector<u8>& img);
// Turns an RGBA image upside down (top-first rows to bottom-first).
void FlipRows(std::vector<u8>& rgba, u32 width, u32 height);
}  // namespace TextureFile
