/*
 * Parses, inflates and writes the texture container. Inflate turns an "imgz" buffer into the plain
 * form, and Read then checks that form and lists where each mip level lies, without copying
 * pixels. WriteRGBA and Compress produce the same two forms, so the field order in WriteRGBA and
 * the offsets in Read must change together. Failures go through Fail, which fills the optional
 * message and returns false.
 */
#include "render/asset/texture_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace TextureFile {
namespace {
// Builds the value byte by byte, so p needs no alignment and the host's byte order does not
// matter.
u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u64 Get64(const u8* p) { return u64(Get32(p)) | u64(Get32(p + 4)) << 32; }
void Put32(std::vector<u8>& v, u32 x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(u8(x >> (8 * i)));
}
bool Fail(std::string* error, const char* format, unsigned long long a = 0, unsigned long long b = 0) {
    if (error) {
        char text[160];
        std::snprintf(text, sizeof(text), format, a, b);
        *error = text;
    }
    return false;
}
}  // namespace

u64 LevelSize(u64 format, u32 w, u32 h) {
    if (format == kFormatRGBA8888)
        return u64(w) * u64(h) * 4;
    const u64 low = format & 0xFFFF;
    // An 8-byte block covers 4 x 4 pixels for these three formats and 8 x 4 for the rest of the
    // family. A 64 x 64 level is 16 x 16 blocks, 2048 bytes, in the first case and 8 x 16 blocks,
    // 1024 bytes, in the second. A 4 x 4 level still takes the minimum 2 x 2 blocks, 32 bytes.
    const bool fourBits = low == 2 || low == 3 || low == 5;
    const u64 bh = h / 4 > 2 ? h / 4 : 2;
    const u64 bw = fourBits ? (w / 4 > 2 ? w / 4 : 2) : (w / 8 > 2 ? w / 8 : 2);
    return bh * bw * 8;
}

bool Read(const u8* data, size_t size, SInfo& out, std::string* error) {
    out = SInfo();
    // The header reads below end at byte 20 + 48 + 4 = 72, exactly kDataStart, so this one test
    // covers them all. It also keeps size - kDataStart from wrapping in the metadata check.
    if (!data || size < kDataStart)
        return Fail(error, "texture file of %llu bytes is shorter than its header", size);
    const u8* h = data + kPrefixSize;
    if (Get32(h) != kTag)
        return Fail(error, "texture file has tag 0x%08llx, not a version-3 texture", Get32(h));
    out.uPixelFormat = Get64(h + 8);
    out.uHeight = Get32(h + 24);
    out.uWidth = Get32(h + 28);
    out.uDepth = Get32(h + 32);
    out.uHeaderLevels = Get32(h + 44);
    out.uMetadataSize = Get32(h + 48);
    if (!IsSupported(out.uPixelFormat))
        return Fail(error, "texture pixel format 0x%llx is not supported", out.uPixelFormat);
    if (out.uWidth == 0 || out.uHeight == 0 || out.uWidth > kMaxDimension || out.uHeight > kMaxDimension)
        return Fail(error, "texture size %llux%llu is out of range", out.uWidth, out.uHeight);
    if (out.uMetadataSize > size - kDataStart)
        return Fail(error, "texture metadata of %llu bytes runs past the file end", out.uMetadataSize);
    out.uDataOffset = kDataStart + size_t(out.uMetadataSize);
    out.uDataSize = size - out.uDataOffset;

    const bool pvrtc = IsPvrtc(out.uPixelFormat);
    const u32 wanted = out.uHeaderLevels == 0 ? 1 : out.uHeaderLevels;
    u32 w = out.uWidth, hgt = out.uHeight;
    u64 offset = 0;
    // May stop before the header's count: an 8 x 2 RGBA image that announces 6 levels yields 8x2,
    // 4x1, 2x1 and 1x1, at offsets 0, 64, 80 and 88. Callers must use levels.size(), not
    // uHeaderLevels.
    while (out.levels.size() < wanted && out.levels.size() < kMaxLevels) {
        // PVRTC levels stop before 1 pixel; plain levels go down to 1x1.
        if (pvrtc && (w == 1 || hgt == 1))
            break;
        const u64 bytes = LevelSize(out.uPixelFormat, w, hgt);
        if (offset + bytes > out.uDataSize) {
            out.levels.clear();
            return Fail(error, "texture level %llu runs past the file end (%llu bytes of image data)",
                        out.levels.size(), out.uDataSize);
        }
        out.levels.push_back(SLevel{w, hgt, size_t(offset), size_t(bytes)});
        offset += bytes;
        if (w == 1 && hgt == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        hgt = hgt > 1 ? hgt / 2 : 1;
    }
    // Reached only by a PVRTC image that is 1 pixel wide or high, where the loop stops before its
    // first level.
    if (out.levels.empty())
        return Fail(error, "texture has no level to load");
    return true;
}

bool Inflate(const u8* data, size_t size, std::vector<u8>& out, std::string* error) {
    out.clear();
    if (!data || size < 4)
        return Fail(error, "compressed texture of %llu bytes has no size", size);
    const u32 n = Get32(data);
    if (n == 0 || n > kMaxInflatedSize)
        return Fail(error, "compressed texture announces %llu bytes", n);
    // A zlib stream inflates to at most 1,032 times its own length (plus its
    // few header bytes): a larger announced size is not believed, so a small
    // damaged file cannot make the loader reserve hundreds of megabytes.
    if (u64(n) > MaxInflatedFrom(size - 4))
        return Fail(error, "compressed texture announces %llu bytes, more than its %llu compressed bytes can hold", n,
                    static_cast<unsigned long long>(size - 4));
    out.resize(n);
    // Passed in as the room in out and handed back as the bytes written. A stream that is too long
    // fails inside zlib, and one that is too short succeeds with a smaller count, so both the code
    // and the count are tested.
    uLongf produced = n;
    const int rc = uncompress(out.data(), &produced, data + 4, uLong(size - 4));
    if (rc != Z_OK || produced != n) {
        out.clear();
        return Fail(error, "compressed texture does not inflate to its %llu bytes (zlib %lld)", n,
                    static_cast<unsigned long long>(rc));
    }
    return true;
}

std::vector<u8> WriteRGBA(u32 width, u32 height, const std::vector<std::vector<u8>>& levels) {
    // The prefix is 14 bytes of text padded with zeros to 20; Read skips it unchecked. The 13
    // words that follow make up the 52-byte header.
    std::vector<u8> f(kPrefixSize, 0);
    const char magic[] = "engine texture";
    std::memcpy(f.data(), magic, sizeof(magic) - 1);
    Put32(f, kTag);
    Put32(f, 0);  // flags
    Put32(f, u32(kFormatRGBA8888));
    Put32(f, u32(kFormatRGBA8888 >> 32));
    Put32(f, 0);  // colour space: linear
    Put32(f, 0);  // channel type: unsigned byte, normalised
    Put32(f, height);
    Put32(f, width);
    Put32(f, 1);  // depth
    Put32(f, 1);  // surfaces
    Put32(f, 1);  // faces
    Put32(f, u32(levels.size()));
    Put32(f, 0);  // metadata
    for (const auto& l : levels)
        f.insert(f.end(), l.begin(), l.end());
    return f;
}

void FlipRows(std::vector<u8>& rgba, u32 width, u32 height) {
    const size_t row = size_t(width) * 4;
    if (rgba.size() < row * height)
        return;
    std::vector<u8> tmp(row);
    // Swaps rows from both ends inwards. With 5 rows it swaps 0 with 4 and 1 with 3, and the
    // middle row stays.
    for (u32 y = 0; y < height / 2; ++y) {
        u8* a = &rgba[y * row];
        u8* b = &rgba[(height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

std::vector<u8> Compress(const std::vector<u8>& img) {
    uLongf bound = compressBound(uLong(img.size()));
    std::vector<u8> out(4 + bound);
    const u32 n = u32(img.size());
    for (int i = 0; i < 4; ++i)
        out[i] = u8(n >> (8 * i));
    if (compress2(out.data() + 4, &bound, img.data(), uLong(img.size()), 9) != Z_OK)
        return {};
    // compress2 has replaced bound with the real length, so this drops the unused tail behind the
    // 4-byte size.
    out.resize(4 + bound);
    return out;
}
}  // namespace TextureFile
