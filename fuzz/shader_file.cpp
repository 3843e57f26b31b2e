// Shader files: any bytes are read or rejected without a fault, and an
// accepted table points only inside the file.
#include "core/resource/resource_registry.h"
#include "render/shaders/shader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        Pointer<CShader> shader = RenderResource::Create<CShader>();
        const char* source = nullptr;
        u32 length = 0;
        if (shader->ReadReflection(data, size, &source, &length)) {
            const u8* s = reinterpret_cast<const u8*>(source);
            if (s < data || s + length > data + size)
                std::abort();
            shader->BuildConstantLists();
        }
        // Stages other than vertex and pixel read the table without compiling.
        shader->Load(2, data, size);
    }
    // A shader is destroyed on the render thread's lane; with no render
    // thread here, run that lane so each input's shader goes with it.
    ResourceRegistry::Instance().UpdateLane(IRenderResource::kRenderThread);
    return 0;
}
