// Model files: the model block reader and the container around it.
#include "core/resource/resource_registry.h"
#include "render/model/msb_model.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        Pointer<CMSBModel> model = RenderResource::Create<CMSBModel>();
        std::string error;
        if (!model->LoadContainer(nullptr, data, size, error)) model->Load(nullptr, data, size, error);
    }
    ResourceRegistry::Instance().Update();
    return 0;
}
