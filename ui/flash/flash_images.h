#pragma once
// Pictures the movies name by URL ("img://path", or "img://png/path" to keep
// the extension): each is shown from an engine texture, with the placeholder
// "art/ui/images/image_not_found.img" until the texture has loaded in an
// asset batch; the render thread then swaps the real texture into the image.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "platform/flash/flash_kit.h"
#include "render/resources/texture.h"
#include "storage/asset/asset_manager.h"

#include <atomic>
#include <thread>

// An image of a movie showing an engine texture. Its content changes in
// place (render thread, under the Flash lock), so the movie keeps the image.
class CFlashTextureImage : public FlashKit::Image {
public:
    static constexpr u32 kUseFlags = 0x10;
    CFlashTextureImage(const Pointer<CTexture>& texture, u32 width, u32 height, u32 format);
    void* GetEngineObject() override { return m_pTexture.Get(); }
    const Pointer<CTexture>& GetTexture() const { return m_pTexture; }
    void SetContent(const Pointer<CTexture>& texture, u32 width, u32 height, u32 format);

private:
    Pointer<CTexture> m_pTexture;
};

namespace FlashImages {
constexpr const char* kPlaceholder = "art/ui/images/image_not_found.img";
constexpr const char* kPreloadPath = "tdg.common.ImageCache.preloadTDGImage";
constexpr const char* kCancelPath = "tdg.common.ImageCache.cancelTDGImageLoad";
constexpr u32 kMaxSubmittedBatches = 100;
constexpr u32 kMaxRefreshMovies = 5;
// Kit format codes: 50 for a texture whose format is the platform marker.
constexpr u32 kFormatPlatform = 50;
constexpr u32 kFormatDefault = 3;
u32 KitFormatOf(const CTexture& texture);

// The texture name a URL stands for: for a protocol image the scheme is
// dropped and "png/" keeps the extension; otherwise the extension becomes
// "img" (a query after it is kept). At most 259 characters.
void TextureNameOf(const char* url, bool protocol, CFixedString<260>& out);

// Installs the two preload functions in the movie (sticky variables).
void InstallImageCache(FlashKit::Movie* movie);
}  // namespace FlashImages

// Posted as EVENT_SCALEFORM_IMAGE_LOADED: a texture for an image of a movie.
class CEventDataScaleformImageLoaded : public IObject {
    ENGINE_TYPE(CEventDataScaleformImageLoaded)
public:
    CFixedString<260> m_szTextureName;
    // The movie's image resource the texture is for (its export name), for
    // images that are not made by the image creator.
    CFixedString<260> m_szResource;
    FlashKit::Ptr<CFlashTextureImage> m_pImage;
    FlashKit::Ptr<FlashKit::Movie> m_pMovie;
    Pointer<CTexture> m_pTexture;
    bool m_bNotFound = false;
    CBatchPtr m_pBatch;
    // 0: taken from the engine texture.
    u32 m_uWidth = 0;
    u32 m_uHeight = 0;
    u32 m_uFormat = 0;
};

// Posted as EVENT_SCALEFORM_IMAGE_PRELOAD_REQUESTED.
class CEventDataScaleformImagePreloading : public IObject {
    ENGINE_TYPE(CEventDataScaleformImagePreloading)
public:
    FlashKit::Value m_listener;
    FlashKit::Value m_userData;
    CFixedString<260> m_szTextureName;
    FlashKit::Ptr<FlashKit::Movie> m_pMovie;
    bool m_bNeedsLoading = true;
    bool m_bNotified = false;
    CBatchPtr m_pBatch;
};

// Posted as EVENT_SCALEFORM_IMAGE_PRELOAD_CANCELLED.
class CEventDataScaleformCancelImageLoad : public IObject {
    ENGINE_TYPE(CEventDataScaleformCancelImageLoad)
public:
    FlashKit::Value m_userData;
    CFixedString<260> m_szTextureName;
    FlashKit::Ptr<FlashKit::Movie> m_pMovie;
};

// A bounded queue of 64 entries for several producers and consumers: an
// index is claimed by compare-and-swap, and claims commit in order. A full
// queue refuses a push, an empty one a pop.
template <class T>
class TImageQueue {
public:
    static constexpr u32 kCapacity = 64;
    bool Push(const T& v) {
        u32 w = m_writeClaim.load();
        do {
            if (w == m_writeLimit.load()) return false;
        } while (!m_writeClaim.compare_exchange_weak(w, (w + 1) & kMask));
        m_slots[w & (kCapacity - 1)] = v;
        while (m_writeCommit.load() != w) std::this_thread::yield();
        m_writeCommit.store((w + 1) & kMask);
        return true;
    }
    bool Pop(T& out) {
        u32 r = m_readClaim.load();
        do {
            if (r == m_writeCommit.load()) return false;
        } while (!m_readClaim.compare_exchange_weak(r, (r + 1) & kMask));
        T& slot = m_slots[r & (kCapacity - 1)];
        out = slot;
        slot = T();
        while (m_writeLimit.load() != ((r + kCapacity) & kMask)) std::this_thread::yield();
        m_writeLimit.store((r + kCapacity + 1) & kMask);
        return true;
    }
    // Committed entries not yet claimed by a reader.
    u32 Count() const { return (m_writeCommit.load() - m_readClaim.load()) & kMask; }

private:
    static constexpr u32 kMask = 127;
    T m_slots[kCapacity];
    std::atomic<u32> m_readClaim{0};
    std::atomic<u32> m_writeCommit{0};
    std::atomic<u32> m_writeClaim{0};
    std::atomic<u32> m_writeLimit{kCapacity};
};
