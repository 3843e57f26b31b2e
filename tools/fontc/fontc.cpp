// fontc [--scale N] sheet.glyphs output.fnt output_0.img
//
// The sheet is text: "cell W H" (glyph cell in pixels), "lineheight N",
// "base N", "spacing N" (pixels between glyphs when drawn), "kerning A B N",
// then per glyph "glyph C" (a character, or "space", or a decimal code)
// followed by H rows of W characters, '#' for ink and anything else for
// none. Each sheet pixel becomes N x N page pixels. The page is white with
// the ink in its alpha; the description is in the BMFont text format.
#include "render/asset/texture_file.h"
#include "tools/common/whole_number.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct SGlyph {
    int code;
    std::vector<std::string> rows;
};
struct SKerning {
    int first, second, amount;
};

int Fail(const std::string& text) {
    std::fprintf(stderr, "fontc: %s\n", text.c_str());
    return 1;
}

// A whole decimal number and nothing else: atoi would read "2x" as 2, a
// name as 0 and cut a number past int to its low bits.
bool ParseInt(const char* s, int& out) {
    int64_t v = 0;
    if (!s || !WholeNumber::ParseSigned(s, INT_MIN, INT_MAX, v)) return false;
    out = int(v);
    return true;
}

// -1 for text that names no character.
int CodeOf(const std::string& s) {
    if (s == "space")
        return 32;
    if (s.size() == 1)
        return u8(s[0]);
    int code = -1;
    return ParseInt(s.c_str(), code) ? code : -1;
}

u32 NextPow2(u32 v) {
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
}  // namespace

int main(int argc, char** argv) {
    int scale = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            if (!ParseInt(argv[++i], scale))
                scale = 0;  // refused below
        } else
            files.push_back(argv[i]);
    }
    if (files.size() != 3 || scale < 1 || scale > 16) {
        std::fprintf(stderr, "usage: fontc [--scale N] sheet.glyphs output.fnt output_0.img\n");
        return 2;
    }
    std::ifstream in(files[0]);
    if (!in)
        return Fail("cannot read " + files[0]);
    int cw = 0, ch = 0, lineHeight = 0, base = 0, spacing = 1;
    std::vector<SGlyph> glyphs;
    std::vector<SKerning> kernings;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "cell") {
            words >> cw >> ch;
        } else if (word == "lineheight") {
            words >> lineHeight;
        } else if (word == "base") {
            words >> base;
        } else if (word == "spacing") {
            words >> spacing;
        } else if (word == "kerning") {
            std::string a, b;
            int n = 0;
            words >> a >> b >> n;
            // The font keeps a byte per pair of the first 256 characters: an
            // amount past it, once scaled, would be read back wrapped.
            const SKerning k{CodeOf(a), CodeOf(b), n};
            if (k.first < 0 || k.first > 255 || k.second < 0 || k.second > 255 || i64(n) * scale < -128 || i64(n) * scale > 127)
                return Fail("line " + std::to_string(lineNo) + ": kerning of characters 0 to 255 by -128 to 127 pixels");
            kernings.push_back(k);
        } else if (word == "glyph") {
            std::string c;
            words >> c;
            if (cw <= 0 || ch <= 0)
                return Fail("line " + std::to_string(lineNo) + ": glyph before its cell size");
            SGlyph g{CodeOf(c), {}};
            if (g.code < 0 || g.code > 255)
                return Fail("line " + std::to_string(lineNo) + ": character code out of range");
            for (int r = 0; r < ch; ++r) {
                std::string row;
                if (!std::getline(in, row))
                    return Fail("glyph " + c + ": missing rows");
                ++lineNo;
                if (!row.empty() && row.back() == '\r')
                    row.pop_back();
                row.resize(size_t(cw), '.');
                g.rows.push_back(row);
            }
            glyphs.push_back(g);
        } else {
            return Fail("line " + std::to_string(lineNo) + ": unknown word " + word);
        }
    }
    if (glyphs.empty())
        return Fail("no glyphs in " + files[0]);

    // One glyph per grid cell, one pixel apart.
    const int gw = cw * scale, gh = ch * scale;
    const int perRow = 16;
    const int rows = int((glyphs.size() + perRow - 1) / perRow);
    const u32 pageW = NextPow2(u32(perRow * (gw + 1) + 1));
    const u32 pageH = NextPow2(u32(rows * (gh + 1) + 1));
    std::vector<u8> page(size_t(pageW) * pageH * 4, 0);
    for (size_t i = 0; i < page.size(); i += 4)
        page[i] = page[i + 1] = page[i + 2] = 255;

    std::ostringstream fnt;
    fnt << "info face=\"" << files[0].substr(files[0].find_last_of('/') + 1) << "\" size=" << gh
        << " bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=0 aa=1 padding=0,0,0,0 spacing=1,1\n";
    fnt << "common lineHeight=" << lineHeight * scale << " base=" << base * scale << " scaleW=" << pageW
        << " scaleH=" << pageH << " pages=1 packed=0\n";
    std::string pageName = files[2].substr(files[2].find_last_of('/') + 1);
    fnt << "page id=0 file=\"" << pageName << "\"\n";
    fnt << "chars count=" << glyphs.size() << "\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const SGlyph& g = glyphs[i];
        const int x0 = 1 + int(i % perRow) * (gw + 1), y0 = 1 + int(i / perRow) * (gh + 1);
        for (int r = 0; r < ch; ++r)
            for (int c = 0; c < cw; ++c)
                if (g.rows[size_t(r)][size_t(c)] == '#')
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            page[(size_t(y0 + r * scale + dy) * pageW + size_t(x0 + c * scale + dx)) * 4 + 3] = 255;
        const bool blank = g.code == 32;
        fnt << "char id=" << g.code << " x=" << x0 << " y=" << y0 << " width=" << (blank ? 0 : gw)
            << " height=" << (blank ? 0 : gh) << " xoffset=0 yoffset=0 xadvance=" << gw + spacing * scale
            << " page=0 chnl=15\n";
    }
    if (!kernings.empty()) {
        fnt << "kernings count=" << kernings.size() << "\n";
        for (const SKerning& k : kernings)
            fnt << "kerning first=" << k.first << " second=" << k.second << " amount=" << k.amount * scale << "\n";
    }

    std::ofstream out(files[1], std::ios::binary);
    out << fnt.str();
    if (!out)
        return Fail("cannot write " + files[1]);
    // Glyph y counts from the top of the page; the page is stored bottom
    // row first, as texture files are.
    TextureFile::FlipRows(page, pageW, pageH);
    const std::vector<u8> img = TextureFile::WriteRGBA(pageW, pageH, {page});
    std::ofstream outImg(files[2], std::ios::binary);
    outImg.write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
    if (!outImg)
        return Fail("cannot write " + files[2]);
    return 0;
}
