#pragma once
// The game's two asset handlers: ".xmk" note charts and ".png" images.
// A png asset holds a texture of the decoded 8-bit RGBA pixels.
#include "game/chart/png_image.h"
#include "game/chart/xmk_file.h"
#include "storage/asset/asset.h"

class CXMKAssetHandler : public CDataAssetHandler {
    ENGINE_TYPE(CXMKAssetHandler)
public:
    // Creates the handler (on heap, or the current allocator) and registers
    // it for "xmk". It starts without a chart heap and with a count of 0.
    static void Create(Pointer<CXMKAssetHandler>& out, IAllocPool* heap);

    void SetHeap(IAllocPool* heap) { m_pHeap = heap; }
    IAllocPool* GetHeap() const { return m_pHeap; }
    // Chart buffers held by this handler's assets.
    i32 GetHeldCount() const { return m_count.Get(); }

    // Reads the asset's chart into its slot, replacing what was there. A
    // chart that does not open or is refused leaves the slot as it was and
    // the count unchanged.
    void Load(const Pointer<CAsset>& asset) override;
    // Empties the slot; only a slot that held a chart counts down.
    void Unload(CAsset* asset) override;

    // The status of the last Load, as the asset contract returns nothing.
    EXmkStatus GetLastStatus() const { return m_eLastStatus; }

private:
    IAllocPool* m_pHeap = nullptr;
    CXMKBufferCount m_count;
    EXmkStatus m_eLastStatus = EXmkStatus::OK;
};

class CTexture;

// A new texture object (heap null: the current allocator); it holds no GL
// object until initialised.
void CreateTextureObject(Pointer<CTexture>& out, IAllocPool* heap);
// Decodes the PNG file at path into a new 8-bit RGBA texture (rows top to
// bottom), made on the current GL context; false with out empty when the
// file does not open or decode (the reason in *status). The decode's
// buffers come from the "Temp (Hi)" heap and are freed before returning.
bool ReadPngTexture(Pointer<CTexture>& out, const char* path, EPngStatus* status = nullptr);

class CPngAssetHandler : public CDataAssetHandler {
    ENGINE_TYPE(CPngAssetHandler)
public:
    // Creates the handler and registers it for "png".
    static void Create(Pointer<CPngAssetHandler>& out, IAllocPool* heap);

    void Load(const Pointer<CAsset>& asset) override { LoadImage(asset); }
    // Decodes the asset's file into its slot. On failure the slot keeps what
    // it had, the reason is logged and the answer is false.
    bool LoadImage(const Pointer<CAsset>& asset, EPngStatus* status = nullptr);
};
