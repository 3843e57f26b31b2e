#include "render/render_names.h"

namespace RenderNames {
namespace {
// Hashed once, by the first caller (thread-safe static set-up).
struct SHashes {
    u32 targets[TARGET_COUNT];
    u32 layers[LAYER_COUNT];
    u32 invalid;
    SHashes() {
        for (u32 i = 0; i < TARGET_COUNT; ++i) targets[i] = HashName(kTargetNames[i]).Value();
        for (u32 i = 0; i < LAYER_COUNT; ++i) layers[i] = HashName(kLayerNames[i]).Value();
        invalid = HashName("Invalid").Value();
    }
};
const SHashes& Hashes() {
    static const SHashes s;
    return s;
}
// Made before the engine starts, as the type registrations are.
[[maybe_unused]] const SHashes& g_made = Hashes();
}  // namespace

u32 TargetHash(u32 target) { return target < TARGET_COUNT ? Hashes().targets[target] : 0; }
u32 LayerHash(u32 layer) { return layer < LAYER_COUNT ? Hashes().layers[layer] : 0; }
u32 InvalidHash() { return Hashes().invalid; }
}  // namespace RenderNames
