#pragma once
// The asset handler of model files ("msb"): reads the model block of a
// block container into a CMSBModel; every lookup of a model asset answers
// a new instance of it.
#include "storage/asset/asset.h"

class CMSBModel;
class CMSBModelInstance;

class CMSBModelAssetHandler : public CDataAssetHandler {
    ENGINE_TYPE(CMSBModelAssetHandler)
public:
    static constexpr i32 kLoaded = 4;

    // Registers "msb" and becomes the process-wide handler.
    CMSBModelAssetHandler();
    ~CMSBModelAssetHandler() override;
    static CMSBModelAssetHandler* Get();

    // Buffers are made on the current render device, so a thread with a
    // GL context shared with the render thread's. A container without a
    // model block, or a damaged model, leaves the asset without a resource
    // and its state unchanged, with a log line.
    void Load(const Pointer<CAsset>& asset) override;
    // The asset's model (not an instance), or null.
    static Pointer<CMSBModel> GetModel(const CAsset* asset);
    // A new instance of the asset's model, with the calling thread's write
    // context for its material instances.
    Pointer<CMSBModelInstance> CreateInstance(const CAsset* asset) const;
    // Lookups go through the asset manager: they answer a new instance.
    Pointer<IResource> GetData(const CAsset* asset) const override;
};
