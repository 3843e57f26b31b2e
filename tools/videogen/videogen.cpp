// videogen: writes a synthetic video for the shipped data and the tests.
// usage: videogen OUT.(webm|mp4) --size WxH --fps N --colours RRGGBB[*COUNT],... [--bar]
#include "tools/common/whole_number.h"
#include "video_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
int Usage() {
    std::fprintf(stderr, "usage: videogen OUT.(webm|mp4) [--size WxH] [--fps N] --colours RRGGBB[*COUNT],... [--bar]\n");
    return 2;
}

// The text runs from text up to but not including stop, so a piece of an argument can be read
// without copying it out.
bool ParseWhole(const char* text, const char* stop, uint32_t max, uint32_t& out) {
    return WholeNumber::ParseUnsigned(std::string_view(text, size_t(stop - text)), max, out);
}

// Turns RRGGBB[*COUNT] items into one entry per frame: "FF0000*3,0000FF" appends three red frames
// and one blue. It appends to out, so a repeated --colours option extends the list.
bool ParseColours(const char* text, std::vector<uint32_t>& out) {
    std::string s(text);
    size_t start = 0;
    // The test includes s.size() so that a trailing comma still yields an empty last item, which
    // the length check below refuses.
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t star = item.find('*');
        const std::string hex = item.substr(0, star);
        char* end = nullptr;
        const unsigned long colour = std::strtoul(hex.c_str(), &end, 16);
        if (hex.size() != 6 || !end || *end) return false;
        unsigned long count = 1;
        if (star != std::string::npos) {
            count = std::strtoul(item.c_str() + star + 1, &end, 10);
            // "FF0000*" with nothing after the star parses as 0 and is refused here. The upper
            // limit applies to one item, not to the total.
            if (!end || *end || count == 0 || count > 100000) return false;
        }
        out.insert(out.end(), count, uint32_t(colour));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out.empty();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    VideoGen::SSpec spec;
    const std::string out = argv[1];
    // At least one character must precede ".mp4"; any other ending selects webm.
    spec.codec = out.size() > 4 && out.compare(out.size() - 4, 4, ".mp4") == 0 ? "mp4" : "webm";
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bar") {
            spec.bar = true;
        } else if (a == "--size" && i + 1 < argc) {
            // The writer takes both as an int.
            const char* size = argv[++i];
            // The first x splits the size: for "64x36", the width is read from the text before it
            // and the height from the text after it.
            const char* x = std::strchr(size, 'x');
            if (!x || !ParseWhole(size, x, 0x7FFFFFFF, spec.width) ||
                !ParseWhole(x + 1, x + std::strlen(x), 0x7FFFFFFF, spec.height))
                return Usage();
        } else if (a == "--fps" && i + 1 < argc) {
            const char* fps = argv[++i];
            if (!ParseWhole(fps, fps + std::strlen(fps), 0x7FFFFFFF, spec.fps)) return Usage();
        } else if (a == "--colours" && i + 1 < argc) {
            if (!ParseColours(argv[++i], spec.colours)) return Usage();
        } else {
            // An option given last without its value also ends here, because its i + 1 < argc test
            // fails.
            return Usage();
        }
    }
    std::string error;
    if (!VideoGen::Write(out, spec, error)) {
        std::fprintf(stderr, "videogen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
