/*
 * Reads a font description into glyph and kerning tables, then turns strings into sprites with
 * them. Load or Parse has to fill the tables first; with empty ones the glyphs have no size and no
 * advance. Measuring and drawing both step through text with NextGlyph, so they agree on the glyph
 * a character gets. DrawTextEx works in whole target pixels and hands one quad per visible
 * character to DrawGlyphSprite, which converts it to the layer's coordinates.
 */
#include "render/font/bitmap_font.h"

#include "render/asset/texture_asset.h"
#include "render/sprite/sprite_desc.h"
#include "render/sprite/sprite_pool.h"
#include "storage/asset/asset.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {
constexpr size_t kMaxLine = 1023;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Decimal with an optional sign; 0 without digits. Saturates instead of
// overflowing.
i32 ParseInt(const char* p, const char* end) {
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    // Clamping after each digit keeps the next step small: 2147483647 * 10 + 9 fits easily in 64
    // bits. "-99999999999" gives -2147483647, and "12,5" stops at the comma with 12.
    i64 v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > 0x7FFFFFFF)
            v = 0x7FFFFFFF;
    }
    return i32(negative ? -v : v);
}

// A prefix match: a longer key such as "baseline" also counts as "base". Callers therefore have to
// test longer names before their own beginnings.
bool KeyIs(const char* key, size_t n, const char* name) {
    const size_t len = std::strlen(name);
    return n >= len && std::memcmp(key, name, len) == 0;
}

i32 Round(f32 v) {
    // Halves go up: 2.5 gives 3 and -2.5 gives -2. Converting an out-of-range float to an integer
    // is undefined, so large values stop at two billion; NaN fails the comparison and gives 0.
    const f32 r = std::floor(v + 0.5f);
    if (!(r > -2.0e9f))
        return r != r ? 0 : -2000000000;
    return r < 2.0e9f ? i32(r) : 2000000000;
}
}  // namespace

CBitmapFont::CBitmapFont(const char* name, CRenderLayer* layer) : m_pLayer(layer) {
    // Has to come before Load, which leaves the kerning alone, and the array has no initial value.
    ClearTables();
    Load(name);
}

void CBitmapFont::ClearTables() {
    for (SGlyph& g : m_aGlyphs) g = SGlyph();
    std::memset(m_aKerning, 0, sizeof(m_aKerning));
}

void CBitmapFont::Release() {
    m_pLayer.Reset();
    m_pPage.Reset();
    m_iLineHeight = m_iBase = m_iScaleW = m_iScaleH = m_iPages = 0;
    for (SGlyph& g : m_aGlyphs) g = SGlyph();
}

bool CBitmapFont::Load(const char* name) {
    m_pPage.Reset();
    m_iLineHeight = m_iBase = m_iScaleW = m_iScaleH = m_iPages = 0;
    for (SGlyph& g : m_aGlyphs) g = SGlyph();
    const std::string fnt = std::string("Fonts/") + (name ? name : "") + ".fnt";
    Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile(fnt.c_str());
    if (!file)
        return false;
    Parse(file->GetBuffer(), file->GetSize());
    const std::string page = std::string("Art/Fonts/") + (name ? name : "") + "_0.img";
    m_pPage = TextureAsset::Find(page.c_str());
    return true;
}

void CBitmapFont::Parse(const char* text, size_t size) {
    m_iLineHeight = m_iBase = m_iScaleW = m_iScaleH = m_iPages = 0;
    for (SGlyph& g : m_aGlyphs) g = SGlyph();
    if (!text)
        return;
    size_t i = 0;
    while (i < size) {
        // A line keeps its own line break; a longer one continues as a new
        // line after 1,023 characters.
        const size_t start = i;
        while (i < size && i - start < kMaxLine) {
            const char c = text[i++];
            if (c == '\r' || c == '\n') {
                while (i < size && i - start < kMaxLine && (text[i] == '\r' || text[i] == '\n'))
                    ++i;
                break;
            }
        }
        ParseLine(text + start, i - start);
    }
}

void CBitmapFont::ParseLine(const char* line, size_t n) {
    enum { kNone, kCommon, kChar, kKerning } type = kNone;
    size_t skip = 0;
    // Just the beginning is compared, so "chars count=95" arrives as a char line. Its remaining
    // key is "s count", which matches no glyph field, and nothing is written.
    if (n >= 6 && std::memcmp(line, "common", 6) == 0)
        type = kCommon, skip = 6;
    else if (n >= 4 && std::memcmp(line, "char", 4) == 0)
        type = kChar, skip = 4;
    else if (n >= 7 && std::memcmp(line, "kerning", 7) == 0)
        type = kKerning, skip = 7;
    if (type == kNone)
        return;
    const char* p = line + skip;
    const char* end = line + n;
    // Fields before an id would land in glyph 0, so the id has to lead its line.
    i32 glyph = 0;
    bool glyphValid = true;
    i32 first = 0, second = 0;
    while (true) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p >= end)
            return;
        const char* key = p;
        while (p < end && *p != '=')
            ++p;
        if (p >= end)
            return;
        const size_t keyLen = size_t(p - key);
        ++p;
        const char* value = p;
        while (p < end && !IsSpace(*p))
            ++p;
        const i32 v = ParseInt(value, p);
        if (type == kCommon) {
            if (KeyIs(key, keyLen, "lineHeight")) m_iLineHeight = v;
            else if (KeyIs(key, keyLen, "base")) m_iBase = v;
            else if (KeyIs(key, keyLen, "scaleW")) m_iScaleW = v;
            else if (KeyIs(key, keyLen, "scaleH")) m_iScaleH = v;
            else if (KeyIs(key, keyLen, "pages")) m_iPages = v;
        } else if (type == kChar) {
            if (KeyIs(key, keyLen, "id")) {
                glyphValid = v >= 0 && v <= 255;
                glyph = glyphValid ? v : 0;
                continue;
            }
            // After an id outside 0..255 the rest of the line writes nothing.
            if (!glyphValid)
                continue;
            SGlyph& g = m_aGlyphs[glyph];
            // The one-letter tests come last because they accept whatever starts with x or y;
            // placed earlier they would swallow "xoffset" and "yoffset".
            if (KeyIs(key, keyLen, "width")) g.width = v;
            else if (KeyIs(key, keyLen, "height")) g.height = v;
            else if (KeyIs(key, keyLen, "xoffset")) g.xOffset = v;
            else if (KeyIs(key, keyLen, "yoffset")) g.yOffset = v;
            else if (KeyIs(key, keyLen, "xadvance")) g.xAdvance = v;
            else if (KeyIs(key, keyLen, "page")) g.page = v;
            else if (keyLen >= 1 && key[0] == 'y') g.y = v;
            else if (keyLen >= 1 && key[0] == 'x') g.x = v;
        } else {
            // The pair is stored when "amount" is met, so first and second must stand before it:
            // "first=65 second=86 amount=-2" sets [65][86] to -2.
            if (KeyIs(key, keyLen, "first")) first = v;
            else if (KeyIs(key, keyLen, "second")) second = v;
            else if (KeyIs(key, keyLen, "amount") && first >= 0 && first <= 255 && second >= 0 && second <= 255)
                m_aKerning[first][second] = i8(v);
        }
    }
}

namespace {
// Font values come from outside: sums are taken wide and clamped.
i32 Clamp32(i64 v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : i32(v); }
}  // namespace

// Text is UTF-8 and the glyph table holds the first 256 code points. One
// character takes one glyph: '?' stands for a character past the table or
// without a glyph in this font, and for each byte of a broken sequence.
u32 CBitmapFont::NextGlyph(const char*& p) const {
    // p must not stand on the terminator, or this step would leave the string; callers test *p
    // first.
    const u32 lead = u8(*p++);
    if (lead < 0x80)
        return lead;
    // 0xC0 and 0xC1 could only encode ASCII in two bytes and 0xF5 up lies past Unicode, so none of
    // them starts a sequence. For C3 A9 extra is 1: 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9,
    // glyph 233.
    const u32 extra = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
    if (extra == 0)
        return '?';
    u32 code = lead & (0x3F >> extra);
    for (u32 k = 0; k < extra; ++k) {
        // The terminating zero is no continuation byte, so a cut-off sequence ends here without
        // reading past the string. p has passed just the lead byte, and the bytes after it are
        // judged anew.
        if ((u8(p[k]) & 0xC0) != 0x80)
            return '?';
        code = (code << 6) | (u8(p[k]) & 0x3F);
    }
    p += extra;
    // Below 0x80 is an overlong form. E2 82 AC gives 0x20AC, so one '?' replaces all three bytes.
    if (code < 0x80 || code > 0xFF)
        return '?';
    const SGlyph& g = m_aGlyphs[code];
    return g.width != 0 || g.xAdvance != 0 ? code : '?';
}

i32 CBitmapFont::MeasureWidth(const char* text, i32 sX) const {
    i64 widest = 0, line = 0;
    u32 prev = 0;
    for (const char* p = text; p && *p;) {
        const u32 c = NextGlyph(p);
        if (c == '\n') {
            widest = line > widest ? line : widest;
            line = 0;
        } else {
            const SGlyph& g = m_aGlyphs[c];
            line += (i64(g.xOffset) + g.xAdvance + m_aKerning[prev][c]) * sX;
        }
        prev = c;
    }
    return Clamp32(line > widest ? line : widest);
}

void CBitmapFont::DrawText(const char* text, f32 x, f32 y, f32 alpha, CRenderLayer* target) {
    const f32 colour[4] = {1, 1, 1, alpha};
    DrawTextEx(text, 0, 1, x, y, 1, 1, 1, colour, target);
}

void CBitmapFont::DrawTextEx(const char* text, i32 hAlign, i32 vAlign, f32 x, f32 y, f32 scaleX, f32 scaleY,
                             f32 scaleAdvance, const f32 colour[4], CRenderLayer* target) {
    if (!text || colour[3] <= 0)
        return;
    const i32 px = Round(x), py = Round(y);
    i32 sX = Round(scaleX), sY = Round(scaleY), sA = Round(scaleAdvance);
    sX = sX < 1 ? 1 : sX;
    sY = sY < 1 ? 1 : sY;
    sA = sA < 1 ? 1 : sA;
    const i32 width = MeasureWidth(text, sX);
    i64 startX = px;
    if (hAlign == 1)
        startX = i64(px) - width / 2;
    else if (hAlign == 2)
        startX = i64(px) - width;
    CRenderLayer* layer = target ? target : m_pLayer.Get();
    if (!layer)
        return;
    const Pointer<CTexture>& rt = layer->GetColourTarget(0);
    const i32 targetWidth = rt ? i32(rt->GetWidth()) : 0;
    // Drops text wholly left or right of the target. Without a colour target the width is 0, so
    // text starting right of 0 is dropped as well.
    if (startX + width < 0 || startX > targetWidth)
        return;

    // Height of the lines and the top of the first.
    i64 total = 0, lineMax = 0, top = 0x7FFFFFFF;
    bool firstLine = true;
    for (const char* p = text;;) {
        const u32 c = *p ? NextGlyph(p) : 0;
        if (c == 0 || c == '\n') {
            total += lineMax;
            lineMax = 0;
            firstLine = false;
            if (c == 0)
                break;
            continue;
        }
        const SGlyph& g = m_aGlyphs[c];
        if (c != ' ') {
            const i64 h = (i64(g.yOffset) + g.height) * sY;
            lineMax = h > lineMax ? h : lineMax;
        }
        if (firstLine) {
            const i64 t = i64(g.yOffset) * sY;
            top = t < top ? t : top;
        }
    }
    if (top == 0x7FFFFFFF)
        top = 0;  // an empty first line has no top
    // With line height 32, base 26, top 4, total 28 and scale 1, cases 1 to 6 shift by -16, -32,
    // -26, -4, -16 and -28. Other values leave y as the top of the first line's cell.
    i64 offset = 0;
    switch (vAlign) {
    case 1: offset = -(i64(m_iLineHeight) * sY) / 2; break;
    case 2: offset = -i64(m_iLineHeight) * sY; break;
    case 3: offset = -i64(m_iBase) * sY; break;
    case 4: offset = -top; break;
    case 5: offset = -(top + (total - top) / 2); break;
    case 6: offset = -total; break;
    default: break;
    }

    i64 penX = startX, penY = py + offset, lineIndex = 0;
    u32 prev = 0;
    for (const char* p = text; *p;) {
        const u32 c = NextGlyph(p);
        if (c == '\n') {
            ++lineIndex;
            penX = startX;
            penY = py + offset + i64(m_iLineHeight) * lineIndex * sY;
        } else {
            // Kerning moves the pen before the glyph is placed, so the rest of the line shifts
            // with it.
            penX += m_aKerning[prev][c];
            const SGlyph& g = m_aGlyphs[c];
            if (c != ' ') {
                // Pen 100, scale 2, offset 1 and width 8 give centre 100 + 2 * (1 + 4) = 110 and
                // width 16, so the quad covers 102 to 118.
                SQuad q{f32(penX) + f32(sX) * (f32(g.xOffset) + f32(g.width) / 2),
                        f32(penY) + f32(sY) * (f32(g.yOffset) + f32(g.height) / 2),
                        f32(i64(g.width) * sX),
                        f32(i64(g.height) * sY),
                        &g,
                        {colour[0], colour[1], colour[2], colour[3]}};
                DrawGlyphSprite(layer, *this, q);
            }
            penX += i64(g.xAdvance) * sA;
        }
        prev = c;
    }
}

namespace {
void TargetSize(CRenderLayer* layer, f32& w, f32& h, f32& k) {
    const Pointer<CTexture>& t = layer->GetColourTarget(0);
    w = t && t->GetWidth() ? f32(t->GetWidth()) : 1.0f;
    h = t && t->GetHeight() ? f32(t->GetHeight()) : 1.0f;
    const CSpritePool* pool = layer->GetSpritePool();
    k = pool ? pool->GetAspect() : w / h;
}
}  // namespace

void CBitmapFont::DrawGlyphSprite(CRenderLayer* layer, const CBitmapFont& font, const SQuad& q) {
    if (!layer)
        return;
    f32 W, H, k;
    TargetSize(layer, W, H, k);
    SpriteDesc s;
    // Across, the target spans k units centred on 0.5; down, it spans 1. For 1920 x 1080 and k
    // 16/9, pixel 0 maps to -0.389, 960 to 0.5 and 1920 to 1.389. A 16-pixel side is 0.0148 both
    // ways, so glyphs keep their shape.
    s.SetRect(ANCHOR_CENTRE, 0.5f - 0.5f * k + k * q.cx / W, q.cy / H, k * q.w / W, q.h / H);
    s.SetColour(PackColour(q.colour[0], q.colour[1], q.colour[2], q.colour[3]));
    s.SetTexture(font.GetPage(), false);
    const f32 sw = font.m_iScaleW ? f32(font.m_iScaleW) : 1.0f;
    const f32 sh = font.m_iScaleH ? f32(font.m_iScaleH) : 1.0f;
    const SGlyph& g = *q.glyph;
    s.fLeftU = f32(g.x) / sw;
    // Page rows count from the top and V from the bottom, hence the flip: y 32 and height 16 on a
    // 256-high page give V 0.875 at the top and 0.8125 at the bottom.
    s.fBottomV = 1.0f - f32(g.y + g.height) / sh;
    s.fRightU = f32(g.x + g.width) / sw;
    s.fTopV = 1.0f - f32(g.y) / sh;
    s.uSamplerPreset = 1;
    s.uTotalStatePreset = 2;
    layer->AddSprite(s);
}

void CBitmapFont::DrawRectSprite(CRenderLayer* layer, f32 x, f32 y, f32 w, f32 h, f32 r, f32 g, f32 b, f32 a) {
    if (!layer)
        return;
    f32 W, H, k;
    TargetSize(layer, W, H, k);
    SpriteDesc s;
    // Same mapping as for glyphs, but anchored at the corner, so x and y go in without half the
    // size.
    s.SetRect(ANCHOR_TOP_LEFT, 0.5f - 0.5f * k + k * x / W, y / H, k * w / W, h / H);
    s.SetColour(PackColour(r, g, b, a));
    s.uSamplerPreset = 0;
    s.uTotalStatePreset = 2;
    layer->AddSprite(s);
}
