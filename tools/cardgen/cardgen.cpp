// cardgen SOURCE OUTPUT
// Makes the picture shown in place of a video that cannot play from a text
// source of lines (blank lines and "#" comments left out):
//
//   size WIDTH HEIGHT            1..1024 each, once, first
//   bars RRGGBB RRGGBB ...       vertical bars of equal width, left to
//                                right, over rows FROM (inclusive) to TO
//   rows FROM TO                 (exclusive) given by the last "rows" line
//                                (0 HEIGHT when none)
//
// Pixels no bar covers are black. The output is an "img" texture container
// of one 8-bit RGBA level.
#include "render/asset/texture_file.h"
#include "tools/common/whole_number.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
int Fail(const std::string& where, const std::string& why) {
    std::fprintf(stderr, "cardgen: %s: %s\n", where.c_str(), why.c_str());
    return 1;
}

bool ParseColour(const std::string& text, u32& out) {
    return text.size() == 6 && WholeNumber::ParseUnsigned(text, 0xFFFFFF, out, 16);
}

bool ParseCount(const std::string& text, u32 max, u32& out) { return WholeNumber::ParseUnsigned(text, max, out); }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cardgen SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) return Fail(argv[1], "cannot be read");
    u32 width = 0, height = 0, from = 0, to = 0;
    std::vector<u8> rgba;
    std::string line;
    for (u32 number = 1; std::getline(in, line); ++number) {
        const std::string where = std::string(argv[1]) + ":" + std::to_string(number);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        std::vector<std::string> args;
        for (std::string a; words >> a;) args.push_back(a);
        if (word == "size") {
            if (width) return Fail(where, "a second size");
            if (args.size() != 2 || !ParseCount(args[0], 1024, width) || !ParseCount(args[1], 1024, height) ||
                !width || !height)
                return Fail(where, "size takes a width and a height of 1 to 1024");
            rgba.assign(size_t(width) * height * 4, 0);
            for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
            to = height;
        } else if (!width) {
            return Fail(where, "the size comes first");
        } else if (word == "rows") {
            if (args.size() != 2 || !ParseCount(args[0], height, from) || !ParseCount(args[1], height, to) || from >= to)
                return Fail(where, "rows takes FROM below TO, within the height");
        } else if (word == "bars") {
            std::vector<u32> colours(args.size());
            for (size_t i = 0; i < args.size(); ++i)
                if (!ParseColour(args[i], colours[i])) return Fail(where, "\"" + args[i] + "\" is not RRGGBB");
            if (colours.empty() || colours.size() > width) return Fail(where, "bars takes 1 to WIDTH colours");
            for (u32 y = from; y < to; ++y)
                for (u32 x = 0; x < width; ++x) {
                    const u32 c = colours[size_t(x) * colours.size() / width];
                    u8* p = &rgba[(size_t(y) * width + x) * 4];
                    p[0] = u8(c >> 16);
                    p[1] = u8(c >> 8);
                    p[2] = u8(c);
                    p[3] = 255;
                }
        } else {
            return Fail(where, "unknown line \"" + word + "\"");
        }
    }
    if (!width) return Fail(argv[1], "no size");
    TextureFile::FlipRows(rgba, width, height);  // the container keeps GL's row order
    const std::vector<u8> img = TextureFile::WriteRGBA(width, height, {rgba});
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
    if (!out) return Fail(argv[2], "cannot be written");
    return 0;
}
