/*
 * Turns texture files named by an asset into CTexture resources, and answers asset lookups by name
 * as typed textures. Load reads the file, picks the compressed or plain path from the extension,
 * and hands the bytes to CreateFromFile, which parses them with TextureFile and creates the
 * texture. Only a finished texture is attached to the asset and tagged as loaded. The handler
 * publishes itself in one atomic pointer for Get, while the lookups go through AssetLookup and a
 * checked cast.
 */
#include "render/asset/texture_asset.h"

#include "core/log/log.h"
#include "render/asset/asset_lookup.h"
#include "storage/asset/asset_manager.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <strings.h>

ENGINE_REGISTER_TYPE(CTextureAssetHandler, &CAssetHandler::s_TypeInfo, 1, MakeNothing, nullptr);

namespace {
std::atomic<CTextureAssetHandler*> g_handler{nullptr};
}

CTextureAssetHandler::CTextureAssetHandler() {
    CAssetManager::RegisterHandler(this, 2, "img", "imgz");
    g_handler.store(this);
}

CTextureAssetHandler::~CTextureAssetHandler() {
    // Clears the pointer only if it still names this object. If a second handler was built later,
    // its store replaced the first, and destroying the first leaves the second in place. The
    // exchange needs a writable local because it stores the current value there on failure.
    CTextureAssetHandler* self = this;
    g_handler.compare_exchange_strong(self, nullptr);
}

CTextureAssetHandler* CTextureAssetHandler::Get() { return g_handler.load(); }

Pointer<CTexture> CTextureAssetHandler::CreateFromFile(const u8* data, size_t size, bool compressed,
                                                       std::string* error) {
    std::vector<u8> inflated;
    if (compressed) {
        if (!TextureFile::Inflate(data, size, inflated, error))
            return Pointer<CTexture>();
        // From here on data points into inflated, which is declared outside the block so that the
        // level pointers built below stay valid until Initialise returns.
        data = inflated.data();
        size = inflated.size();
    }
    TextureFile::SInfo info;
    if (!TextureFile::Read(data, size, info, error))
        return Pointer<CTexture>();
    if (TextureFile::IsPvrtc(info.uPixelFormat)) {
        // The GL here has no PVRTC; the project's own data is RGBA.
        if (error)
            *error = "PVRTC textures are not supported by this GL";
        return Pointer<CTexture>();
    }
    STextureLevel levels[TextureFile::kMaxLevels];
    const u8* image = data + info.uDataOffset;
    for (size_t i = 0; i < info.levels.size(); ++i) {
        levels[i].pData = image + info.levels[i].uOffset;
        // Fits 32 bits: only RGBA gets this far, and its largest level is 16384 x 16384 x 4 bytes,
        // which is 1 GiB.
        levels[i].uSize = u32(info.levels[i].uSize);
    }
    Pointer<CTexture> texture = RenderResource::Create<CTexture>();
    if (!texture)
        return texture;
    texture->Initialise(nullptr, GL_RGBA8, 1, info.uWidth, info.uHeight, info.uDepth ? info.uDepth : 1,
                        RESOURCE_READ_ONLY, 1, u32(info.levels.size()), 1, 0, levels, 0, 0, 1.0f);
    return texture;
}

void CTextureAssetHandler::Load(const Pointer<CAsset>& asset) {
    if (!asset)
        return;
    const char* path = asset->GetPath();
    const std::string file = AssetLookup::FilePath(path);
    Pointer<CGenericFileContainer> whole = CGenericFileHandler::ReadWholeFile(file.c_str());
    if (!whole) {
        Log::Print(1, "Render", "texture %s: cannot be read", path);
        return;
    }
    const bool compressed = strcasecmp(TextureAsset::Extension(path).c_str(), "imgz") == 0;
    std::string error;
    Pointer<CTexture> texture =
        CreateFromFile(reinterpret_cast<const u8*>(whole->GetBuffer()), whole->GetSize(), compressed, &error);
    if (!texture) {
        Log::Print(1, "Render", "texture %s: %s", path, error.c_str());
        return;
    }
    asset->SetData(Pointer<IResource>(texture.Get()));
    asset->SetTag(kLoaded);
}

namespace TextureAsset {
std::string Extension(const char* path) {
    std::string p(path ? path : "");
    const size_t dot = p.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    // For "ui/logo.imgz?hd" the text after the dot is "imgz?hd", and cutting at the '?' leaves
    // "imgz".
    std::string ext = p.substr(dot + 1);
    const size_t q = ext.find('?');
    if (q != std::string::npos)
        ext.resize(q);
    return ext;
}

// The texture an asset lookup answered, or null for another class.
Pointer<CTexture> AsTexture(const Pointer<IResource>& r) {
    // static_cast checks nothing at run time, so the kind test has to come first.
    if (!r || !r->GetTypeInfo()->IsKindOf(CTexture::s_TypeInfo.NameHash()))
        return Pointer<CTexture>();
    return Pointer<CTexture>(static_cast<CTexture*>(r.Get()));
}

Pointer<CTexture> Find(const char* name) { return CTexture::Find(name); }
Pointer<CTexture> FindDirect(const char* name) { return CTexture::FindDirect(name); }
Pointer<CTexture> FindOrCreate(const char* name) { return CTexture::FindOrCreate(name); }
}  // namespace TextureAsset

Pointer<CTexture> CTexture::Find(const char* name, bool prefix) {
    return TextureAsset::AsTexture(AssetLookup::Find(name, false, prefix));
}
Pointer<CTexture> CTexture::FindDirect(const char* name) {
    return TextureAsset::AsTexture(AssetLookup::Find(name, false, true));
}
Pointer<CTexture> CTexture::FindOrCreate(const char* name) {
    // The second lookup argument is the only difference from FindDirect: true lets a missing asset
    // be created.
    return TextureAsset::AsTexture(AssetLookup::Find(name, true, true));
}
