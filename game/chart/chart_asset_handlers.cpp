/*
 * Fills asset slots with charts and textures and finds charts by name. Create registers a handler
 * for its extension; Load and LoadImage then build the new resource first and store it in the
 * asset only if that worked. Because a slot holds a plain IResource, the code asks its type before
 * casting or counting it. The chart count moves only in CXMKAssetHandler's Load and Unload, so a
 * slot filled or emptied by other means would put it out of step.
 */
#include "game/chart/chart_asset_handlers.h"

#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "render/resources/texture.h"
#include "storage/asset/asset_manager.h"

ENGINE_REGISTER_TYPE(CXMKAssetHandler, &CAssetHandler::s_TypeInfo, 0, &MakeNothing, nullptr);
ENGINE_REGISTER_TYPE(CPngAssetHandler, &CAssetHandler::s_TypeInfo, 0, &MakeNothing, nullptr);

namespace {

// Checked by type name because the cast in AsChart is static and would accept a resource of
// another type.
bool IsChart(const Pointer<IResource>& data) {
    return data && IsKindOf(data->GetTypeInfo(), HashName("CXMKFileResource"));
}

Pointer<CXMKFileResource> AsChart(const Pointer<IResource>& data) {
    return IsChart(data) ? Pointer<CXMKFileResource>(static_cast<CXMKFileResource*>(data.Get()))
                         : Pointer<CXMKFileResource>();
}

}  // namespace

void CXMKAssetHandler::Create(Pointer<CXMKAssetHandler>& out, IAllocPool* heap) {
    out = ResourceRegistry::Instance().Create<CXMKAssetHandler>(heap);
    if (out)
        CAssetManager::RegisterHandler(out.Get(), 1, "xmk");
}

void CXMKAssetHandler::Load(const Pointer<CAsset>& asset) {
    if (!asset)
        return;
    Pointer<CXMKFileResource> chart = CXMKFileResource::Load(asset->GetPath(), m_pHeap, &m_eLastStatus);
    if (!chart)
        return;
    // Asked before SetData puts the new chart in the slot: a first load takes the count from 0 to
    // 1, a reload from 1 to 2 and back to 1.
    const bool replacing = IsChart(asset->GetData());
    asset->SetData(Pointer<IResource>(chart.Get()));
    m_count.Increment();
    if (replacing)
        m_count.Decrement();
}

void CXMKAssetHandler::Unload(CAsset* asset) {
    if (asset == nullptr || !asset->HasData())
        return;
    // Read before the slot is emptied, or there would be no type left to ask.
    const bool chart = IsChart(asset->GetData());
    asset->SetData(Pointer<IResource>());
    if (chart)
        m_count.Decrement();
}

void CPngAssetHandler::Create(Pointer<CPngAssetHandler>& out, IAllocPool* heap) {
    out = ResourceRegistry::Instance().Create<CPngAssetHandler>(heap);
    if (out)
        CAssetManager::RegisterHandler(out.Get(), 1, "png");
}

void CreateTextureObject(Pointer<CTexture>& out, IAllocPool* heap) {
    out = ResourceRegistry::Instance().Create<CTexture>(heap);
}

bool ReadPngTexture(Pointer<CTexture>& out, const char* path, EPngStatus* status) {
    out = Pointer<CTexture>();
    HeapManager* heaps = HeapManager::Instance();
    // A null heap still works: HeapBlock then takes the current allocator.
    IAllocPool* scratch = heaps != nullptr ? heaps->FindHeap("Temp (Hi)") : nullptr;
    EPngStatus result = EPngStatus::OPEN_FAILED;
    if (path != nullptr) {
        // The pixels only live until the texture has taken them.
        CImageRGBA8 image;
        // The scratch heap serves for the pixels too, as the image is gone when this block ends.
        result = image.DecodeFile(path, scratch, scratch);
        if (result == EPngStatus::OK) {
            Pointer<CTexture> texture;
            CreateTextureObject(texture, nullptr);
            if (!texture) {
                result = EPngStatus::OUT_OF_MEMORY;
            } else {
                STextureLevel level;
                level.pData = image.GetPixels();
                // Bytes of all rows together: a 100 by 50 image with 400-byte rows gives 20000.
                level.uSize = u32(image.GetRowBytes() * image.GetHeight());
                texture->Initialise(nullptr, 0x8058 /* RGBA8 */, 1, image.GetWidth(), image.GetHeight(), 1,
                                    0x10000009u, 1, 1, 1, 0, &level, 0, 0, 1.0f);
                out = texture;
            }
        }
    }
    if (status != nullptr) *status = result;
    return bool(out);
}

bool CPngAssetHandler::LoadImage(const Pointer<CAsset>& asset, EPngStatus* status) {
    // Stays the answer if there is no asset, and in that case nothing is logged.
    EPngStatus result = EPngStatus::OPEN_FAILED;
    if (asset) {
        Pointer<CTexture> texture;
        if (ReadPngTexture(texture, asset->GetPath(), &result))
            asset->SetData(Pointer<IResource>(texture.Get()));
        else
            Log::Print(1, "PNG", "Image %s not loaded: %s\n", asset->GetPath(), PngStatusText(result));
    }
    if (status != nullptr)
        *status = result;
    return result == EPngStatus::OK;
}

// Lives with the handlers: it goes through the asset manager.
Pointer<CXMKFileResource> CXMKFileResource::Find(const char* name, Pointer<CAsset>* record) {
    CAssetManager* manager = CAssetManager::Get();
    if (manager == nullptr || name == nullptr || *name == '\0')
        return Pointer<CXMKFileResource>();
    CFixedString<260> prefix;
    manager->GetPathPrefix(prefix);
    if (!prefix.IsEmpty()) {
        CFixedString<260> path(prefix);
        path.Append(name);
        CFixedString<260> slashed;
        CAssetManager::NormalisePath(path.c_str(), slashed);
        Pointer<CAsset> found;
        // An asset of another type under the prefixed path counts as a miss, and the search goes
        // on with the bare name.
        if (Pointer<CXMKFileResource> chart = AsChart(manager->FindAsset(slashed.c_str(), true, &found))) {
            if (record != nullptr)
                *record = found;
            return chart;
        }
    }
    Pointer<CAsset> found;
    Pointer<CXMKFileResource> chart = AsChart(manager->FindAsset(name, true, &found));
    // Emptied on a miss, so the caller does not get the record of an asset that is not a chart.
    if (record != nullptr)
        *record = chart ? found : Pointer<CAsset>();
    return chart;
}

bool CXMKFileResource::Exists(const char* name) { return bool(Find(name)); }
