// Render configuration files: any bytes parse without a fault.
#include "render/config/render_config.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(size + 1, '\0');
    if (size) std::memcpy(text.data(), data, size);
    SRenderConfig config;
    SRenderConfig::LoadText(config, text.data());
    for (const STextureDesc& t : config.m_textures) (void)config.FindTexture(t.m_settingsFrom.c_str());
    return 0;
}
