// texc [--mips] [--imgz] input.png output
// Writes a texture container of 8-bit RGBA levels (the largest first;
// with --mips the chain down to 1 x 1, each level a 2 x 2 box filter of
// the one above), zlib-compressed behind its size with --imgz. Rows are
// stored bottom row first, so that v = 1 is the top of the image.
#include "render/asset/texture_file.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
int Usage() {
    std::fprintf(stderr, "usage: texc [--mips] [--imgz] input.png output\n");
    return 2;
}

// Sizes round down but not below 1, so 5 x 3 becomes 2 x 1 and the odd last column and row are not
// sampled. Each channel, alpha included, is averaged by itself.
std::vector<u8> HalfSize(const std::vector<u8>& src, u32 w, u32 h, u32& nw, u32& nh) {
    nw = w > 1 ? w / 2 : 1;
    nh = h > 1 ? h / 2 : 1;
    std::vector<u8> out(size_t(nw) * nh * 4);
    for (u32 y = 0; y < nh; ++y)
        for (u32 x = 0; x < nw; ++x)
            for (u32 c = 0; c < 4; ++c) {
                u32 sum = 0;
                for (u32 dy = 0; dy < 2; ++dy)
                    for (u32 dx = 0; dx < 2; ++dx) {
                        // The clamp matters when a side is already 1: that row or column is read
                        // twice, and the sum still has four samples.
                        const u32 sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
                        sum += src[(size_t(sy) * w + sx) * 4 + c];
                    }
                // Adding 2 rounds to nearest: 1 + 2 + 2 + 2 = 7 gives 2, where plain division
                // gives 1.
                out[(size_t(y) * nw + x) * 4 + c] = u8((sum + 2) / 4);
            }
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    bool mips = false, compressed = false;
    // Options may stand anywhere; every other argument is taken as a file, input first.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mips") == 0)
            mips = true;
        else if (std::strcmp(argv[i], "--imgz") == 0)
            compressed = true;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2)
        return Usage();

    png_image image;
    // libpng's simplified reader needs a zeroed structure with its version set before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, files[0].c_str())) {
        std::fprintf(stderr, "texc: %s: %s\n", files[0].c_str(), image.message);
        return 1;
    }
    // Set before the buffer is sized, since PNG_IMAGE_SIZE depends on it. libpng converts other
    // PNG layouts to this one while reading.
    image.format = PNG_FORMAT_RGBA;
    std::vector<u8> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "texc: %s: %s\n", files[0].c_str(), image.message);
        return 1;
    }
    const u32 width = image.width, height = image.height;
    if (width == 0 || height == 0 || width > TextureFile::kMaxDimension || height > TextureFile::kMaxDimension) {
        std::fprintf(stderr, "texc: %s: size %ux%u out of range\n", files[0].c_str(), width, height);
        return 1;
    }
    std::vector<std::vector<u8>> levels{pixels};
    u32 w = width, h = height;
    // Runs until both sides are 1: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1, four levels in all.
    while (mips && (w > 1 || h > 1)) {
        u32 nw, nh;
        levels.push_back(HalfSize(levels.back(), w, h, nw, nh));
        w = nw;
        h = nh;
    }
    // Flipped after the chain is built: with an odd height, flipping first would make the filter
    // leave out a different row. The halving here must match HalfSize, or the rows would be cut at
    // the wrong width.
    w = width, h = height;
    for (auto& level : levels) {
        TextureFile::FlipRows(level, w, h);  // stored bottom row first
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    std::vector<u8> out = TextureFile::WriteRGBA(width, height, levels);
    if (compressed)
        out = TextureFile::Compress(out);
    FILE* f = std::fopen(files[1].c_str(), "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::fprintf(stderr, "texc: cannot write %s\n", files[1].c_str());
        if (f)
            std::fclose(f);
        return 1;
    }
    // Buffered bytes may reach the disk only at the close, so its result decides the exit status.
    return std::fclose(f) == 0 ? 0 : 1;
}
