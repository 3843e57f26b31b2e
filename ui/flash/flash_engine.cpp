/*
 * Connects the movie player to the engine: it supplies file bytes, fonts, translated texts and
 * images, and draws what the movies captured. For drawing, display handles are queued per layer,
 * Flip swaps the two frames, and CFlashLayerDrawer sorts the read frame and displays each handle
 * through a Renderer2D built on CFlashLayerRenderer, which turns snapshots into sprites and text.
 * Flip, Clear and Draw take the same lock, so a list is not emptied while it is drawn.
 */
#include "ui/flash/flash_engine.h"

#include "core/event/event_manager.h"
#include "render/asset/texture_asset.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_images.h"
#include "render/gl/gl_api.h"
#include "render/sprite/sprite_desc.h"
#include "render/sprite/sprite_pool.h"
#include "storage/asset/asset.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_stream.h"
#include "storage/localisation.h"

#include <algorithm>
#include <cstring>

namespace {

// A memory file that owns its bytes (in the player's block).
class COwningMemoryFile : public FlashKit::MemoryFile {
public:
    // The base reads from the block and this class frees it, so data must come from
    // FlashKit::Alloc.
    COwningMemoryFile(const char* url, u8* data, i32 size) : MemoryFile(url, data, size), m_pData(data) {}
    ~COwningMemoryFile() override { FlashKit::Free(m_pData); }

private:
    u8* m_pData;
};


}  // namespace

FlashKit::File* CFlashFileOpener::OpenFile(const char* url) {
    if (!url || !*url) return nullptr;
    CFileStream stream;
    if (!stream.Open(url, CFileStream::MODE_READ)) return nullptr;
    const u64 size = stream.GetSize();
    // Empty files and files above 64 MiB (67108864 bytes) are refused. The limit also keeps the
    // later cast to i32 within range.
    if (size == 0 || size > (u64(64) << 20)) return nullptr;
    u8* data = static_cast<u8*>(FlashKit::Alloc(size_t(size)));
    if (!data) return nullptr;
    u64 got = 0;
    stream.Read(data, size, &got);
    // The byte count decides, not the result of Read: got starts at 0, so a read that delivers
    // nothing and one that stops early both end here, and the block is freed before anyone else
    // owns it.
    if (got != size) {
        FlashKit::Free(data);
        return nullptr;
    }
    return new COwningMemoryFile(url, data, i32(size));
}

u32 LoadBitmapFontPages(const FlashKit::FontLib* lib, std::vector<Pointer<CAsset>>& records) {
    if (!lib || !CAssetManager::Exists()) return 0;
    u32 loaded = 0;
    for (u32 i = 0; i < lib->GetFontCount(); ++i) {
        const char* font = lib->GetEngineFont(i);
        if (!font || !*font) continue;
        // A font called Normal gives "Art/Fonts/Normal_0.img". Only page 0 of each font is asked
        // for.
        const std::string page = std::string("Art/Fonts/") + font + "_0.img";
        // A page whose texture is already there is neither recorded nor counted, so records does
        // not keep that one loaded.
        if (TextureAsset::Find(page.c_str())) continue;
        Pointer<CAsset> record;
        if (CAssetManager::Get()->FindAsset(page.c_str(), true, &record) && record && record->HasData()) {
            records.push_back(record);
            ++loaded;
        }
    }
    return loaded;
}

bool LoadEngineFonts(FlashKit::Loader* loader, const char* fontsMovie, std::vector<Pointer<CAsset>>& pages) {
    using namespace FlashKit;
    if (!loader) return false;
    Ptr<MovieDef> fonts = Ptr<MovieDef>::Adopt(loader->CreateMovie(fontsMovie));
    // Leaves before the library and the map are set, so a font movie that fails to load does not
    // replace the loader's present ones.
    if (!fonts) return false;
    Ptr<FontLib> lib = Ptr<FontLib>::Adopt(new FontLib());
    lib->AddFontsFrom(fonts.Get(), true);
    Ptr<FontMap> map = Ptr<FontMap>::Adopt(new FontMap());
    map->MapFont("$Normal", "Normal");
    loader->SetFontLib(lib.Get());
    loader->SetFontMap(map.Get());
    // The wait is needed only when this call loaded a page itself; with 0 new pages there is no GL
    // work of its own to finish.
    if (LoadBitmapFontPages(lib.Get(), pages)) gl().Finish();  // the render thread draws with them
    return true;
}

void CFlashTranslator::SetTable(CStringTableWrapper* table) {
    std::lock_guard<std::mutex> hold(m_tLock);
    m_pTable = table;
}

bool CFlashTranslator::Translate(const char* key, char* out, u32 capacity) {
    // A capacity of 0 has to be refused here, because the cut below works with capacity - 1, which
    // would wrap around.
    if (!key || !capacity) return false;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        if (m_pTable && m_pTable->GetShowKeys()) return false;
    }
    // Copied while the table is held: movies translate on the game thread
    // and the loading thread, and either may see a table replaced meanwhile.
    // Each thread keeps its copy's room, so a frame's texts allocate nothing.
    thread_local std::string text;
    // A translation equal to its key counts as none: the result is false and out stays untouched.
    if (!CLocalisation::Get().CopyTranslation(key, text) || text == key) return false;
    size_t n = text.size();
    // A text exactly as long as the buffer is cut too, since the closing zero needs a byte. With
    // capacity 4 and the bytes 61 62 C3 A9, n starts at 3, sees the continuation byte A9, steps
    // back to 2 and keeps "ab" rather than half a character.
    if (n >= capacity) {
        // Cut before the character the buffer's end would split: the movie
        // is given UTF-8.
        n = capacity - 1;
        while (n > 0 && (u8(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return true;
}

std::string FlashImageTextureName(const char* url, bool protocol) {
    std::string s = url ? url : "";
    const size_t dot = s.rfind('.');
    std::string ext;
    if (dot != std::string::npos) {
        const size_t q = s.find('?', dot);
        ext = s.substr(dot + 1, q == std::string::npos ? std::string::npos : q - dot - 1);
    }
    // The six characters are dropped by count, without a look at what they are, so protocol must
    // be true only for URLs that carry the prefix.
    if (protocol && s.size() > 5) s = s.substr(6);
    if (protocol && s.size() > 3 && s.compare(0, 4, "png/") == 0) return s.substr(4);
    if (!ext.empty()) {
        const size_t d = s.rfind('.');
        if (d != std::string::npos && s.compare(d + 1, ext.size(), ext) == 0 &&
            (d + 1 + ext.size() == s.size() || s[d + 1 + ext.size()] == '?') &&
            (protocol ? d + 1 + ext.size() == s.size() : true))
            s = s.substr(0, d + 1) + "img" + s.substr(d + 1 + ext.size());
    }
    if (s.size() > 259) s.resize(259);
    return s;
}

FlashKit::Image* CFlashImageCreator::CreateImage(const char* url, bool protocol, FlashKit::Movie* movie) {
    CEventDataScaleformImageLoaded e;
    FlashImages::TextureNameOf(url, protocol, e.m_szTextureName);
    Pointer<CTexture> t = TextureAsset::FindDirect(e.m_szTextureName.c_str());
    if (!t) {
        // A bitmap file we have no texture for: the player has no loader of
        // its own for files, so the movie shows nothing.
        if (!protocol) return nullptr;
        // From here on the image is the placeholder, and m_bNotFound lets a receiver of the event
        // tell it from a real one.
        t = TextureAsset::Find(FlashImages::kPlaceholder);
        e.m_bNotFound = true;
    }
    if (!t) return nullptr;
    auto image = FlashKit::Ptr<CFlashTextureImage>::Adopt(
        new CFlashTextureImage(t, t->GetWidth(), t->GetHeight(), FlashImages::KitFormatOf(*t)));
    e.m_pImage = image;
    e.m_pMovie = FlashKit::Ptr<FlashKit::Movie>(movie);
    e.m_pTexture = t;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_SCALEFORM_IMAGE_LOADED"), SEventArg::Payload(&e, 5));
    // The local pointer drops its own reference on return, so without this one the image would be
    // gone before the caller got it.
    image->AddRef();  // the caller's reference
    return image.Get();
}

CBitmapFont* CFlashLayerRenderer::Font(const char* name) {
    if (!name || !*name) return nullptr;
    auto it = m_fonts.find(name);
    // A font is built once per name and stays in the map even while it has no page. The page is
    // asked for again at each call, so a font whose page turns up later starts to draw without
    // being rebuilt.
    if (it == m_fonts.end()) it = m_fonts.emplace(name, std::make_unique<CBitmapFont>(name, m_pLayer.Get())).first;
    return it->second->GetPage() ? it->second.get() : nullptr;
}

void CFlashLayerRenderer::DrawSnapshot(const FlashKit::DisplaySnapshot& snap) {
    CRenderLayer* layer = m_pLayer.Get();
    if (!layer) return;
    const Pointer<CTexture>& target = layer->GetColourTarget(0);
    // A missing target or a zero size counts as 1, which keeps the divisions below defined.
    const f32 W = target && target->GetWidth() ? f32(target->GetWidth()) : 1.0f;
    const f32 H = target && target->GetHeight() ? f32(target->GetHeight()) : 1.0f;
    const CSpritePool* pool = layer->GetSpritePool();
    const f32 k = pool ? pool->GetAspect() : W / H;
    for (u32 i = 0; i < snap.uCount; ++i) {
        const FlashKit::DisplayItem& it = snap.pItems[i];
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is not
        // read, as opacity comes from fAlpha. 0xFF8000 gives about 1, 0.502 and 0.
        const f32 r = f32((it.uColour >> 16) & 0xFF) / 255.0f, g = f32((it.uColour >> 8) & 0xFF) / 255.0f,
                  b = f32(it.uColour & 0xFF) / 255.0f;
        if (it.uKind == FlashKit::DisplayItem::kRect) {
            CBitmapFont::DrawRectSprite(layer, it.fX, it.fY, it.fWidth, it.fHeight, r, g, b, it.fAlpha);
        } else if (it.uKind == FlashKit::DisplayItem::kText) {
            CBitmapFont* font = Font(it.pFont);
            if (!font || !it.pText) continue;
            const f32 colour[4] = {r, g, b, it.fAlpha};
            font->DrawTextEx(it.pText, i32(it.uAlign), 0, it.fX, it.fY, it.fTextScale, it.fTextScale, it.fTextScale,
                             colour, layer);
        } else if (it.uKind == FlashKit::DisplayItem::kImage && it.pImage) {
            SpriteDesc s;
            // Y is a plain fraction of the target's height, while x is stretched by the aspect k
            // around the centre 0.5. With k = 1.5, x = 0 lands at -0.25, W / 2 at 0.5 and W at
            // 1.25.
            s.SetRect(ANCHOR_TOP_LEFT, 0.5f - 0.5f * k + k * it.fX / W, it.fY / H, k * it.fWidth / W, it.fHeight / H);
            // The tint is white, so an image keeps its own colours and the item's uColour has no
            // effect on it.
            s.SetColour(PackColour(1, 1, 1, it.fAlpha));
            s.SetTexture(static_cast<CTexture*>(it.pImage->GetEngineObject()), false);
            s.uSamplerPreset = 1;
            s.uTotalStatePreset = 2;
            layer->AddSprite(s);
        } else {
            continue;
        }
        // Items skipped above, such as a text whose font has no page, do not reach this count.
        m_uItems.fetch_add(1, std::memory_order_relaxed);
    }
}

// ------------------------------------------------------------ render lists

bool CFlashRenderLists::Queue(u32 layer, FlashKit::DisplayHandle* handle, u32 order) {
    if (layer >= kLayers || !handle) return false;
    u32& n = m_auCount[m_uWrite][layer];
    if (n >= kMaxEntries) return false;
    // The entry holds a reference to the handle until its frame is emptied by Flip or Clear.
    SEntry& e = m_aEntries[m_uWrite][layer][n++];
    e.handle = handle;
    e.uOrder = order;
    return true;
}

void CFlashRenderLists::Flip() {
    CScopedLock guard(m_readLock);
    // With m_uWrite at 0 this makes it 1: frame 0, just filled, becomes the read frame, and frame
    // 1, drawn until now, is emptied for writing. A queued handle is thus readable for one flip's
    // time and dropped at the next.
    m_uWrite ^= 1;
    for (u32 l = 0; l < kLayers; ++l) {
        for (u32 i = 0; i < m_auCount[m_uWrite][l]; ++i) m_aEntries[m_uWrite][l][i].handle.Reset();
        m_auCount[m_uWrite][l] = 0;
    }
}

u32 CFlashRenderLists::SortRead(u32 layer) {
    if (layer >= kLayers) return 0;
    SEntry* list = m_aEntries[m_uWrite ^ 1][layer];
    const u32 n = m_auCount[m_uWrite ^ 1][layer];
    // Sorts in place and takes no lock itself: the caller holds ReadLock from here until it has
    // read the last entry, or a flip could swap the frame in between. Entries of equal order may
    // come out either way round, as std::sort is not stable.
    std::sort(list, list + n, [](const SEntry& a, const SEntry& b) { return a.uOrder > b.uOrder; });
    return n;
}

void CFlashRenderLists::Clear() {
    CScopedLock guard(m_readLock);
    for (u32 f = 0; f < 2; ++f)
        for (u32 l = 0; l < kLayers; ++l) {
            for (u32 i = 0; i < m_auCount[f][l]; ++i) m_aEntries[f][l][i].handle.Reset();
            m_auCount[f][l] = 0;
        }
}

// ------------------------------------------------------------ layer drawer

CFlashLayerDrawer::CFlashLayerDrawer(CFlashRenderLists* lists, u32 layerIndex, CRenderLayer* layer)
    : m_pLists(lists), m_uLayerIndex(layerIndex), m_pLayer(layer) {
    m_pTarget = new CFlashLayerRenderer(layer);
    if (m_pTarget) m_pRenderer = FlashKit::Ptr<FlashKit::Renderer2D>::Adopt(new FlashKit::Renderer2D(m_pTarget));
}

CFlashLayerDrawer::~CFlashLayerDrawer() {
    // The renderer goes before the target it was constructed with, so it is not left with a
    // released one.
    m_pRenderer.Reset();
    if (m_pTarget) m_pTarget->Release();
}

void CFlashLayerDrawer::Draw(CRenderContext&, u32) {
    CRenderLayer* layer = m_pLayer.Get();
    if (!m_pLists || !m_pRenderer || !layer) return;
    m_uThread.store(Thread::GetCurrentId(), std::memory_order_relaxed);
    // Textures loaded since the last pass go into their images first.
    CScaleformManager::ProcessLoadedImages();
    // Held until the last movie is drawn, which makes Flip and Clear wait for the whole pass.
    CScopedLock guard(m_pLists->ReadLock());
    const u32 n = m_pLists->SortRead(m_uLayerIndex);
    const u32 group = layer->GetDefaultGroup();
    // The pool sorts by group first: one group per movie keeps them back to
    // front (the last groups share one).
    for (u32 i = 0; i < n; ++i) {
        // With 40 movies, the first 31 get groups 0 to 30 and the other nine share group 31.
        layer->SetDefaultGroup(i < 31 ? i : 31);
        if (m_pRenderer->Display(m_pLists->GetRead(m_uLayerIndex, i).handle.Get()))
            m_uMovies.fetch_add(1, std::memory_order_relaxed);
    }
    // Puts the layer's own group back, so sprites added after this pass do not land in the last
    // movie's group.
    layer->SetDefaultGroup(group);
}
