#pragma once
// The asset handler of texture files ("img", "imgz"): reads a texture
// container into a CTexture, and the typed lookups of loaded textures.
#include "render/asset/texture_file.h"
#include "render/resources/texture.h"
#include "storage/asset/asset.h"

class CTextureAssetHandler : public CDataAssetHandler {
    ENGINE_TYPE(CTextureAssetHandler)
public:
    static constexpr i32 kLoaded = 1;

    // Registers "img" and "imgz" and becomes the process-wide handler.
    CTextureAssetHandler();
    ~CTextureAssetHandler() override;
    static CTextureAssetHandler* Get();

    // Needs a current GL context that shares with the render thread's.
    // A file that does not open or does not read leaves the asset without
    // a resource and its state unchanged, with a log line.
    void Load(const Pointer<CAsset>& asset) override;

    // The texture of a container file in memory; empty with a reason when
    // the file is rejected. Compressed ("imgz") when the flag says so.
    static Pointer<CTexture> CreateFromFile(const u8* data, size_t size, bool compressed, std::string* error);
};

namespace TextureAsset {
// The extension of a path: after its last '.', up to a '?' or the end.
std::string Extension(const char* path);
Pointer<CTexture> AsTexture(const Pointer<IResource>& r);
// Loaded textures only: the prefixed name first, then the name.
Pointer<CTexture> Find(const char* name);
// The same lookup with the prefix step always taken.
Pointer<CTexture> FindDirect(const char* name);
// Like Find, but a missing asset is created, which requests its load.
Pointer<CTexture> FindOrCreate(const char* name);
}  // namespace TextureAsset
