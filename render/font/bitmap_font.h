#pragma once
// Bitmap fonts: a text description in the BMFont text format
// ("Fonts/%s.fnt") with one page texture ("Art/Fonts/%s_0.img"); every
// visible character becomes one sprite in a render layer.
#include "render/layer/render_layer.h"

#include <string>

struct SGlyph {
    i32 x = 0, y = 0, width = 0, height = 0, xOffset = 0, yOffset = 0, xAdvance = 0, page = 0;
};

class CBitmapFont {
public:
    // Clears the tables, keeps the layer and loads the font of that name.
    CBitmapFont(const char* name, CRenderLayer* layer);
    // For fonts filled from memory.
    CBitmapFont() { ClearTables(); }
    void Release();

    // Reads a description: "common", "char" and "kerning" lines; other
    // lines are ignored. Clears header and glyphs first (not the kerning).
    void Parse(const char* text, size_t size);
    // Loads "Fonts/<name>.fnt" and finds the loaded page texture; false when
    // the description does not open (the font stays empty).
    bool Load(const char* name);

    void DrawText(const char* text, f32 x, f32 y, f32 alpha, CRenderLayer* target);
    void DrawTextEx(const char* text, i32 hAlign, i32 vAlign, f32 x, f32 y, f32 scaleX, f32 scaleY, f32 scaleAdvance,
                    const f32 colour[4], CRenderLayer* target);
    // Width in pixels of the widest line at the horizontal scale.
    i32 MeasureWidth(const char* text, i32 scaleX) const;

    const SGlyph& Glyph(u32 c) const { return m_aGlyphs[c & 0xFF]; }
    i8 Kerning(u32 a, u32 b) const { return m_aKerning[a & 0xFF][b & 0xFF]; }
    i32 LineHeight() const { return m_iLineHeight; }
    i32 Base() const { return m_iBase; }
    i32 ScaleW() const { return m_iScaleW; }
    i32 ScaleH() const { return m_iScaleH; }
    i32 Pages() const { return m_iPages; }
    CTexture* GetPage() const { return m_pPage.Get(); }
    void SetPage(CTexture* page) { m_pPage = page; }
    CRenderLayer* GetLayer() const { return m_pLayer.Get(); }
    // The layer text goes to when a draw names none.
    void SetLayer(CRenderLayer* layer) { m_pLayer = layer; }

    // One glyph quad (pixels, centre and size) or one filled rectangle
    // (pixels, top-left) as a sprite in the layer.
    struct SQuad {
        f32 cx, cy, w, h;
        const SGlyph* glyph;
        f32 colour[4];
    };
    static void DrawGlyphSprite(CRenderLayer* layer, const CBitmapFont& font, const SQuad& quad);
    static void DrawRectSprite(CRenderLayer* layer, f32 x, f32 y, f32 w, f32 h, f32 r, f32 g, f32 b, f32 a);

private:
    // The glyph of the character at p, moving p past it.
    u32 NextGlyph(const char*& p) const;
    void ClearTables();
    void ParseLine(const char* line, size_t n);

    Pointer<CTexture> m_pPage;
    i32 m_iLineHeight = 0, m_iBase = 0, m_iScaleW = 0, m_iScaleH = 0, m_iPages = 0;
    SGlyph m_aGlyphs[256];
    i8 m_aKerning[256][256];
    Pointer<CRenderLayer> m_pLayer;
};
