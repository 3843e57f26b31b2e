#pragma once
// The render configuration: the swap chains and the textures the render
// device creates at start-up, read from an XML file chosen by device tier.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/xml/xml_value.h"

constexpr u32 kNoRenderFormat = 0xFFFFFFFFu;

struct STextureDesc {
    u32 m_uWidth = 0;
    u32 m_uHeight = 0;
    u32 m_uPixelWidth = 0;
    u32 m_uPixelHeight = 0;
    u32 m_uDepth = 1;
    u32 m_uArraySize = 1;
    u32 m_uMipCount = 1;
    u32 m_uFlags = 0;
    u32 m_uMSAACount = 0;
    u32 m_uMSAAQuality = 0;
    u32 m_uFormat = kNoRenderFormat;
    u32 m_uDimension = 1;  // 2D
    f32 m_fScale = 1.0f;
    CFixedString<32> m_name;
    CFixedString<32> m_settingsFrom;
};

struct SSwapChainDesc {
    STextureDesc m_surface;
    u32 m_uPositionX = 100;
    u32 m_uPositionY = 100;
    u32 m_uWindowFlags = 0;
    CFixedString<32> m_title;
    u32 m_uVSync = 1;  // 60Hz
    u32 m_uDepthFormat = kNoRenderFormat;
    u32 m_uLastWord = 1;  // only ever copied from a settings source
};

// Swap-chain window flags.
enum : u32 {
    SWAP_EXCLUSIVE = 0x1,
    SWAP_BORDERLESS = 0x2,
    SWAP_TRIPLE_BUFFER = 0x4,
    SWAP_RESIZABLE = 0x8,
    SWAP_LOCK_TO_ASPECT_RATIO = 0x10,
    SWAP_PRIMARY = 0x20,
    SWAP_DRC = 0x40,
    SWAP_WITH_PRIMARY = 0x80,
};

// Texture flags (the common ones; the file may name any of the table's).
enum : u32 {
    TEXTURE_READ_ONLY = 0x1,
    TEXTURE_RENDER_TARGET = 0x2,
    TEXTURE_DEPTH_TARGET = 0x4,
    TEXTURE_SHADER_RESOURCE = 0x8,
};

// What Load found: the lists hold what could be read in every case.
enum ERenderConfigStatus : u32 {
    RENDER_CONFIG_OK = 0,
    RENDER_CONFIG_MISSING = 1,    // the file could not be read
    RENDER_CONFIG_MALFORMED = 2,  // not XML, or no "config" element
};

class SRenderConfig {
public:
    SRenderConfig() = default;
    ~SRenderConfig() { Free(); }
    SRenderConfig(const SRenderConfig&) = delete;
    SRenderConfig& operator=(const SRenderConfig&) = delete;

    // Tier 3 "Configs/RenderGeneralMidHigh.xml", 2 "...Mid.xml", 1
    // "...Low.xml", any other "Configs/RenderGeneral.xml".
    static const char* PathForTier(u32 tier);

    // Reads the file for the device's tier.
    static u32 Load(SRenderConfig& out);
    static u32 LoadFile(SRenderConfig& out, const char* path);
    // Parses a terminated text in place.
    static u32 LoadText(SRenderConfig& out, char* text);

    static void ReadSwapChain(SSwapChainDesc& desc, const XmlElement* element, const SRenderConfig& config);
    static void ReadTexture(STextureDesc& desc, const XmlElement* element, const SRenderConfig& config,
                            bool partOfSwapChain);
    static void ReadSwapChainFlags(u32& mask, const XmlElement* element, const char* attribute);
    static void ReadTextureFlags(u32& mask, const XmlElement* element, const char* attribute);

    // Frees both lists.
    void Free();

    const STextureDesc* FindTexture(const char* name) const;
    const SSwapChainDesc* FindSwapChain(const char* name) const;

    PodArray<STextureDesc> m_textures;
    PodArray<SSwapChainDesc> m_swapChains;
};
