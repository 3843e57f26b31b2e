// Particle system files: parsed, instanced and simulated for a few steps.
#include "core/resource/resource_registry.h"
#include "render/particle/particle_manager.h"
#include "render/resources/render_resource.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        Pointer<CParticleManager> manager = CParticleManager::Create();
        const std::string text(reinterpret_cast<const char*>(data), size);
        if (manager->LoadSystemFromMemory("fuzz", text.data(), u32(text.size()))) {
            Pointer<CParticleSystemInstance> instance = manager->CreateInstance("fuzz", {0, 0, 0, 1}, 0);
            if (instance) {
                instance->Restart();
                for (int k = 0; k < 3; ++k) instance->Update(0.1f);
                std::vector<SParticleVertex> vertices(size_t(instance->GetRenderer()->GetTotalParticles()) * 4);
                for (u32 e = 0; e < instance->GetEmitterCount(); ++e) {
                    instance->GetEntry(e)->pRenderer->SetFade(1.0f);
                    instance->GetEntry(e)->pRenderer->WriteVertices(vertices.data());
                }
            }
            instance.Reset();
            ResourceRegistry::Instance().Update();
        }
    }
    ResourceRegistry::Instance().Update();
    // Buffers are destroyed on the render thread's lane; with no render
    // thread here, run that lane so each input's system goes with it.
    ResourceRegistry::Instance().UpdateLane(IRenderResource::kRenderThread);
    return 0;
}
