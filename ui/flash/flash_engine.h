#pragma once
// The engine's side of the movie player: files through the engine file
// system, texts through the string table, images from engine textures, and
// captured display lists drawn as sprites and bitmap text on a render layer.
#include "platform/flash/flash_kit.h"
#include "render/font/bitmap_font.h"
#include "render/layer/render_layer.h"

#include <map>
#include <memory>
#include <string>

// Whole files read through the engine file system into the player's block.
class CFlashFileOpener : public FlashKit::FileOpener {
public:
    FlashKit::File* OpenFile(const char* url) override;
};

// Text keys through the engine's string table; unknown keys stay keys.
class CFlashTranslator : public FlashKit::Translator {
public:
    bool Translate(const char* key, char* out, u32 capacity) override;
};

// The texture name a movie's image URL stands for: "img://" dropped, a
// "png/" prefix keeps its extension, any other extension becomes "img".
std::string FlashImageTextureName(const char* url, bool protocol);

// Images from loaded engine textures; a missing texture shows the
// placeholder "art/ui/images/image_not_found.img" (nothing when that too is
// missing).
class CFlashImageCreator : public FlashKit::ImageCreator {
public:
    FlashKit::Image* CreateImage(const char* url, bool protocol, FlashKit::Movie* movie) override;
};

// Draws snapshots into a render layer (the layer's game side: the render
// thread draws them with the layer).
class CFlashLayerRenderer : public FlashKit::SnapshotRenderer {
public:
    explicit CFlashLayerRenderer(CRenderLayer* layer) : m_pLayer(layer) {}
    void DrawSnapshot(const FlashKit::DisplaySnapshot& snapshot) override;
    u32 GetItemsDrawn() const { return m_uItems; }

private:
    CBitmapFont* Font(const char* name);
    Pointer<CRenderLayer> m_pLayer;
    std::map<std::string, std::unique_ptr<CBitmapFont>> m_fonts;
    u32 m_uItems = 0;
};
