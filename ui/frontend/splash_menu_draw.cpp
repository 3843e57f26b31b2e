// The splash menu's corner text. Apart from splash_menu.cpp, whose input
// headers and the render headers declare SVec4 each.
#include "game/game.h"
#include "render/font/bitmap_font.h"
#include "render/layer/render_layer.h"
#include "render/pass/frame_pass.h"
#include "render/resources/texture.h"
#include "ui/frontend/splash_menu.h"

// Scales with the target so the text keeps its relative place: 1920 by 1080 gives x 1728 and y
// 993.6. Without a target the sizes are not read, so callers may pass 0 for both.
void CSplashMenu::CornerTextPosition(u32 width, u32 height, bool hasTarget, f32& x, f32& y) {
    if (!hasTarget) {
        x = 1750.0f;
        y = 1000.0f;
        return;
    }
    x = 0.9f * f32(width);
    y = 0.92f * f32(height);
}

// The base menu is drawn first, then the corner text. Each lookup may come back null and only
// passes null on; a missing font or layer skips the text, while a layer without colour target 0
// still gets it at the fixed place.
void CSplashMenu::Render(i32 player) {
    CMenu::Render(player);
    CFramePass* pass = CFramePass::Get();
    CRenderLayerManager* layers = pass ? pass->GetLayerManager() : nullptr;
    Pointer<CRenderLayer> layer = layers ? layers->FindLayer("FontManager") : Pointer<CRenderLayer>();
    const CTexture* target = layer ? layer->GetColourTarget(0).Get() : nullptr;
    f32 x = 0.0f, y = 0.0f;
    CornerTextPosition(target ? target->GetWidth() : 0, target ? target->GetHeight() : 0, target != nullptr, x, y);
    const CGame* game = CGame::GetInstance();
    CFontManager* fonts = game ? game->GetFontManager() : nullptr;
    CBitmapFont* font = fonts ? fonts->GetFont(1) : nullptr;
    if (!font || !layer) return;
    const f32 white[4] = {1.0f, 1.0f, 1.0f, 0.2f};
    font->DrawTextEx(kCornerText, 0, 0, x, y, 1.0f, 1.0f, 1.0f, white, layer.Get());
}

