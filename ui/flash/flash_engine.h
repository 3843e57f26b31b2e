#pragma once
// The engine's side of the movie player: files through the engine file
// system, texts through the string table, images from engine textures, and
// captured display lists drawn as sprites and bitmap text on a render layer.
#include "core/commit/context_table.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "platform/flash/flash_kit.h"
#include "render/asset/asset_lookup.h"
#include "render/font/bitmap_font.h"
#include "render/layer/render_layer.h"
#include "ui/flash/flash_file_opener.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAsset;

// Whole files read through the engine file system into the player's block.
class CFlashFileOpener : public FlashKit::FileOpener {
public:
    FlashKit::File* OpenFile(const char* url) override;
};

// Movies loaded with an archive are the asset manager's Flash assets;
// other files come from the file system (flash_file_opener.h).
using CFlashAssetFileOpener = CScaleformFileOpener;

// Loads the page textures of the bitmap fonts a font library stands for
// ("Art/Fonts/NAME_0.img"), which texts draw with, on a thread with a GL
// context; the records keep them loaded. The number of pages loaded.
u32 LoadBitmapFontPages(const FlashKit::FontLib* lib, std::vector<Pointer<CAsset>>& records);

// Gives a loader the front end's fonts: the font movie's library, "$Normal"
// mapped to "Normal", and the bitmap font pages the texts draw with (kept in
// pages; the GL work is finished for the render thread). False when the font
// movie did not load: the movies still play, their texts unseen.
bool LoadEngineFonts(FlashKit::Loader* loader, const char* fontsMovie, std::vector<Pointer<CAsset>>& pages);

class CStringTableWrapper;

// Text keys through the engine's string table; unknown keys stay keys, and
// so does every key while the game's table shows keys raw.
class CFlashTranslator : public FlashKit::Translator {
public:
    bool Translate(const char* key, char* out, u32 capacity) override;
    // Once this returns, the table given before is not touched again.
    void SetTable(CStringTableWrapper* table);

private:
    std::mutex m_tLock;
    CStringTableWrapper* m_pTable = nullptr;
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

// Turns snapshots into sprites and bitmap text of a render layer: on the
// render thread (a layer whose pool the render thread alone fills) they are
// drawn with the layer that same pass; on the game thread they go to the
// layer's game side.
class CFlashLayerRenderer : public FlashKit::SnapshotRenderer {
public:
    explicit CFlashLayerRenderer(CRenderLayer* layer) : m_pLayer(layer) {}
    void DrawSnapshot(const FlashKit::DisplaySnapshot& snapshot) override;
    u32 GetItemsDrawn() const { return m_uItems.load(std::memory_order_relaxed); }

private:
    CBitmapFont* Font(const char* name);
    Pointer<CRenderLayer> m_pLayer;
    std::map<std::string, std::unique_ptr<CBitmapFont>> m_fonts;
    std::atomic<u32> m_uItems{0};
};

// The movies each Flash layer draws this frame: two frames of three lists
// of at most 64 {display handle, render order}. The game thread fills the
// write frame, the render thread draws the read frame, and the frame flip
// at the hand-off swaps them and empties the new write frame.
class CFlashRenderLists : public ICommitManager {
public:
    static constexpr u32 kLayers = 3;
    static constexpr u32 kMaxEntries = 64;
    struct SEntry {
        FlashKit::Ptr<FlashKit::DisplayHandle> handle;
        u32 uOrder = 0;
    };

    CFlashRenderLists() : m_flip(this) {}
    ~CFlashRenderLists() override = default;
    CFlashRenderLists(const CFlashRenderLists&) = delete;
    CFlashRenderLists& operator=(const CFlashRenderLists&) = delete;

    // Game thread: false (dropped) for a full list, a layer beyond 2 or no
    // handle.
    bool Queue(u32 layer, FlashKit::DisplayHandle* handle, u32 order);
    u32 GetWriteCount(u32 layer) const { return layer < kLayers ? m_auCount[m_uWrite][layer] : 0; }
    void Commit(ContextTable&) override { Flip(); }
    void Flip();
    // Render thread: sorts the layer's list of the read frame, largest
    // order first (drawn first, so furthest back), and gives its length;
    // entries are read under ReadLock.
    u32 SortRead(u32 layer);
    const SEntry& GetRead(u32 layer, u32 i) const { return m_aEntries[m_uWrite ^ 1][layer][i]; }
    CMutex& ReadLock() { return m_readLock; }
    // Drops every handle of both frames; waits for a draw in progress.
    void Clear();

private:
    SEntry m_aEntries[2][kLayers][kMaxEntries];
    u32 m_auCount[2][kLayers] = {};
    u32 m_uWrite = 0;
    CMutex m_readLock;
    CFlipRegistration m_flip;
};

// A Flash layer's draw callback on the render thread: the movies of the
// read frame's list, back to front, as sprites of the layer.
class CFlashLayerDrawer {
public:
    CFlashLayerDrawer(CFlashRenderLists* lists, u32 layerIndex, CRenderLayer* layer);
    ~CFlashLayerDrawer();
    CFlashLayerDrawer(const CFlashLayerDrawer&) = delete;
    CFlashLayerDrawer& operator=(const CFlashLayerDrawer&) = delete;

    void Draw(CRenderContext& context, u32 argument);
    CRenderLayer::DrawCallback Callback() { return CRenderLayer::DrawCallback(this, &CFlashLayerDrawer::Draw); }
    u32 GetMoviesDrawn() const { return m_uMovies.load(std::memory_order_relaxed); }
    u32 GetItemsDrawn() const { return m_pTarget ? m_pTarget->GetItemsDrawn() : 0; }
    ThreadId GetDrawThread() const { return m_uThread.load(std::memory_order_relaxed); }

private:
    CFlashRenderLists* m_pLists;
    u32 m_uLayerIndex;
    Pointer<CRenderLayer> m_pLayer;
    CFlashLayerRenderer* m_pTarget = nullptr;
    FlashKit::Ptr<FlashKit::Renderer2D> m_pRenderer;
    std::atomic<u32> m_uMovies{0};
    std::atomic<ThreadId> m_uThread{0};
};
