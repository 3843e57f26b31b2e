// Model files: the model block reader and the container around it.
#include "core/resource/resource_registry.h"
#include "render/model/msb_model.h"
#include "render/resources/render_resource.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        Pointer<CMSBModel> model = RenderResource::Create<CMSBModel>();
        std::string error;
        if (!model->LoadContainer(nullptr, data, size, error)) model->Load(nullptr, data, size, error);
    }
    ResourceRegistry::Instance().Update();
    // Buffers are destroyed on the render thread's lane; with no render
    // thread here, run that lane so each input's model goes with it.
    ResourceRegistry::Instance().UpdateLane(IRenderResource::kRenderThread);
    return 0;
}
