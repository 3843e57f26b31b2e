#pragma once
// The asset handler of shader files ("vsl", "psl", and the stages that are
// loaded without GL objects: "gsl", "hsl", "dsl", "csl"). A vertex and a
// pixel file of the same path apart from the extension pair into one
// program.
#include "render/shaders/data_provider.h"
#include "render/shaders/shader.h"
#include "storage/asset/asset.h"

#include <string>

class CShaderAssetHandler : public CDataAssetHandler {
    ENGINE_TYPE(CShaderAssetHandler)
public:
    static constexpr i32 kLoaded = 9;

    CShaderAssetHandler();
    ~CShaderAssetHandler() override;
    static CShaderAssetHandler* Get();

    // Needs a current GL context shared with the render thread's. A file
    // that does not open, does not fit its tables or does not compile
    // leaves the asset without a resource, with the reason logged.
    void Load(const Pointer<CAsset>& asset) override;
    // A new shader instance bound to the asset's shader (null without one).
    Pointer<CShaderInstance> CreateInstance(const CAsset* asset) const;
};

namespace ShaderAsset {
// 0 vertex, 1 pixel, 2 geometry, 3 hull, 4 domain, 5 compute, -1 other;
// case ignored.
i32 StageOf(const std::string& extension);
// CRC-32 of the path without its extension (directory kept).
u32 PairKey(const char* path);
Pointer<CShader> AsShader(const Pointer<IResource>& r);
// Loaded shaders only: the prefixed name first, then the name.
Pointer<CShader> Find(const char* name);
}  // namespace ShaderAsset
