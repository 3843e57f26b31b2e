/*
 * Reads the render configuration XML of the device's tier into lists of swap chain and texture
 * descriptions. Load picks the path, LoadFile makes a terminated copy of the file, and LoadText
 * parses that copy in place and walks the children of the "config" element. The Read helpers
 * change a field only when its attribute is present, so a description can start from another one
 * and override parts of it. Results are appended to the lists, and the Find methods search them in
 * order.
 */
#include "render/config/render_config.h"

#include "core/sysmap/memory_map.h"

#include "core/device/device.h"
#include "core/memory/mem.h"
#include "core/xml/xml_parse.h"
#include "storage/fs/file_stream.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace {
struct SNamedValue {
    const char* text;
    u32 value;
};

// A name listed with kNoRenderFormat is still a match and sets the field to no format, while a
// name absent from the table leaves the field as it was. D24S8 and D32 share one value, so the two
// cannot be told apart after reading.
const SNamedValue kFormats[] = {
    {"None", kNoRenderFormat},     {"D16", 0x81A5},          {"D24S8", 0x88F0},
    {"D32", 0x88F0},               {"R8G8B8A8_UNORM", 0x8058}, {"B8G8R8A8_UNORM", kNoRenderFormat},
    {"BC1", kNoRenderFormat},      {"BC2", kNoRenderFormat},  {"BC3", kNoRenderFormat},
    {"R8", 0x8229},
};
const SNamedValue kDimensions[] = {{"1D", 0}, {"2D", 1}, {"3D", 2}};
const SNamedValue kVSync[] = {{"Unrestricted", 0}, {"60Hz", 1}, {"30Hz", 2}};
const SNamedValue kSwapChainFlags[] = {
    {"Exclusive", 0x1}, {"Borderless", 0x2}, {"TripleBuffer", 0x4}, {"Resizable", 0x8},
    {"LockToAspectRatio", 0x10}, {"Primary", 0x20}, {"DRC", 0x40}, {"SwapWithPrimary", 0x80},
};
// The Default names are combinations of other rows: DefaultTexture 0x9 is ReadOnly 0x1 with
// ShaderResource 0x8, and DefaultCubeMap adds CubeMap 0x100. DefaultDynamicTexture also carries
// bit 0x10000000, which no single name in the table sets.
const SNamedValue kTextureFlags[] = {
    {"ReadOnly", 0x1},
    {"RenderTarget", 0x2},
    {"DepthTarget", 0x4},
    {"ShaderResource", 0x8},
    {"CPURead", 0x10},
    {"CPUWrite", 0x20},
    {"UAVRead", 0x40},
    {"UAVWrite", 0x80},
    {"CubeMap", 0x100},
    {"UnorderedAppend", 0x200},
    {"UnorderedCounter", 0x400},
    {"UnorderedStructured", 0x800},
    {"Staging", 0x1000},
    {"Dynamic", 0x2000},
    {"BufferVertex", 0x4000},
    {"BufferIndex", 0x8000},
    {"BufferConstant", 0x10000},
    {"VideoEncoderInput", 0x40000},
    {"VideoDecoderOutput", 0x80000},
    {"DrawIndirectArguments", 0x100000},
    {"AllowRawView", 0x200000},
    {"FastMemory", 0x400000},
    {"TV", 0x800000},
    {"ScreenFit", 0x20000000},
    {"Named", 0x1000000},
    {"NearestPowerOfTwoUp", 0x2000000},
    {"NearestPowerOfTwoDown", 0x4000000},
    {"DefaultTexture", 0x9},
    {"DefaultCubeMap", 0x109},
    {"DefaultBackBuffer", 0x800002},
    {"DefaultDynamicTexture", 0x10002028},
};

// The final false makes attribute names match in any case, unlike the values in the tables; the 0
// lets rapidxml measure the name.
const XmlBase* Attribute(const XmlElement* e, const char* name) { return e->first_attribute(name, 0, false); }

std::string_view ValueOf(const XmlBase* a) { return std::string_view(a->value(), a->value_size()); }

// Table texts are compared exactly, case included; no match leaves the field.
template <size_t N>
void ReadTable(u32& field, const XmlElement* e, const char* name, const SNamedValue (&table)[N]) {
    const XmlBase* a = Attribute(e, name);
    if (!a) return;
    const std::string_view v = ValueOf(a);
    for (const SNamedValue& row : table)
        if (v == row.text) {
            field = row.value;
            return;
        }
}

void ReadUInt(u32& field, const XmlElement* e, const char* name) {
    if (const XmlBase* a = Attribute(e, name)) XmlValue::GetUInt(a, field);
}

template <u32 N>
void ReadText(CFixedString<N>& field, const XmlElement* e, const char* name) {
    if (const XmlBase* a = Attribute(e, name)) XmlValue::GetString(a, field);
}

// "A|B|C": the mask becomes the OR of the names it knows; white space is part
// of a name, so " A" matches nothing.
template <size_t N>
void ReadFlags(u32& mask, const XmlElement* e, const char* name, const SNamedValue (&table)[N]) {
    const XmlBase* a = Attribute(e, name);
    if (!a) return;
    // An attribute that is present replaces the inherited mask instead of adding to it, so an
    // empty one clears all flags. "ReadOnly||CPURead" gives 0x1 | 0x10 = 0x11, with the empty
    // token skipped.
    mask = 0;
    const std::string_view v = ValueOf(a);
    size_t start = 0;
    while (start <= v.size()) {
        size_t end = v.find('|', start);
        if (end == std::string_view::npos) end = v.size();
        const std::string_view token = v.substr(start, end - start);
        if (!token.empty())
            for (const SNamedValue& row : table)
                if (token == row.text) mask |= row.value;
        // After the last token end is v.size(), so start moves one past it and the loop ends.
        start = end + 1;
    }
}

bool NameIs(const XmlElement* e, const char* name) {
    return rapidxml::internal::compare(e->name(), e->name_size(), name, std::strlen(name), false);
}
}  // namespace

const char* SRenderConfig::PathForTier(u32 tier) {
    switch (tier) {
        case 3: return "Configs/RenderGeneralMidHigh.xml";
        case 2: return "Configs/RenderGeneralMid.xml";
        case 1: return "Configs/RenderGeneralLow.xml";
        // Tier 0 and any tier above 3 share the general file.
        default: return "Configs/RenderGeneral.xml";
    }
}

u32 SRenderConfig::Load(SRenderConfig& out) { return LoadFile(out, PathForTier(Device::GetTier())); }

u32 SRenderConfig::LoadFile(SRenderConfig& out, const char* path) {
    FileBuffer file;
    if (file.Load(path, 0, kMaxSystemFileBytes) != 0) return RENDER_CONFIG_MISSING;
    // The parser works in place on a terminated copy.
    const size_t size = size_t(file.GetSize());
    // One byte more than the file, because the parser finds the end of the text by its zero
    // terminator. An empty file becomes an empty string.
    char* text = static_cast<char*>(Mem::AllocArray(size + 1));
    if (!text) return RENDER_CONFIG_MISSING;
    if (size) std::memcpy(text, file.GetData(), size);
    text[size] = '\0';
    file.Free();
    const u32 status = LoadText(out, text);
    // The text may go only now: the parsed document points into it, and that document is destroyed
    // when LoadText returns.
    Mem::FreeArray(text);
    return status;
}

u32 SRenderConfig::LoadText(SRenderConfig& out, char* text) {
    // A rapidxml document carries a large memory pool inside itself, so it lives on the heap
    // rather than the stack. The hooks below are applied before parsing makes it allocate nodes.
    auto doc = std::make_unique<XmlDocument>();
    Xml::ApplyAllocationHooks(*doc);
    u32 status = RENDER_CONFIG_OK;
    try {
        Xml::Parse(*doc, text);  // skips a UTF-8 byte-order mark
    } catch (const rapidxml::parse_error& e) {
        // Text after the last top-level node is ignored; any other fault
        // makes the file malformed. What was read before it stays usable.
        if (std::strcmp(e.what(), "expected <") != 0) status = RENDER_CONFIG_MALFORMED;
    }
    const XmlElement* root = nullptr;
    for (const XmlElement* n = doc->first_node(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element && NameIs(n, "config")) {
            root = n;
            break;
        }
    // Without a "config" element the result is malformed even if the parse itself succeeded.
    if (!root) return RENDER_CONFIG_MALFORMED;
    for (const XmlElement* e = root->first_node(); e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element) continue;
        if (NameIs(e, "SwapChain")) {
            SSwapChainDesc desc;
            ReadSwapChain(desc, e, out);
            // Pushed only once it is fully read, so SettingsFrom can refer to earlier elements but
            // not to later ones or to itself. out is not emptied first: a second load appends, and
            // its elements can also take settings from those of the first.
            out.m_swapChains.PushBack(desc);
        } else if (NameIs(e, "Texture")) {
            STextureDesc desc;
            ReadTexture(desc, e, out, false);
            out.m_textures.PushBack(desc);
        }
    }
    return status;
}

void SRenderConfig::ReadTexture(STextureDesc& desc, const XmlElement* e, const SRenderConfig& config,
                               bool partOfSwapChain) {
    if (!partOfSwapChain) {
        // Has to run before the other reads, because the assignment overwrites the whole
        // description. An element with SettingsFrom "A", Name "B" and Width 512 takes everything
        // from A, then replaces the name and the width. Without a Name it keeps A's, and
        // FindTexture goes on finding A. An unknown source leaves the defaults.
        if (const XmlBase* a = Attribute(e, "SettingsFrom")) {
            XmlValue::GetString(a, desc.m_settingsFrom);
            if (const STextureDesc* from = config.FindTexture(desc.m_settingsFrom.c_str())) desc = *from;
        }
    }
    ReadText(desc.m_name, e, "Name");
    ReadTable(desc.m_uFormat, e, "Format", kFormats);
    ReadTable(desc.m_uDimension, e, "Dimension", kDimensions);
    ReadUInt(desc.m_uWidth, e, "Width");
    ReadUInt(desc.m_uHeight, e, "Height");
    if (const XmlBase* a = Attribute(e, "Scale")) XmlValue::GetFloat(a, desc.m_fScale);
    ReadUInt(desc.m_uPixelWidth, e, "PixelWidth");
    ReadUInt(desc.m_uPixelHeight, e, "PixelHeight");
    ReadUInt(desc.m_uDepth, e, "Depth");
    ReadUInt(desc.m_uArraySize, e, "ArraySize");
    ReadUInt(desc.m_uMipCount, e, "MipCount");
    ReadUInt(desc.m_uMSAACount, e, "MSAACount");
    ReadUInt(desc.m_uMSAAQuality, e, "MSAAQuality");
    // For a swap chain, "Flags" holds window flags from a different table and SettingsFrom names
    // another swap chain, so ReadSwapChain handles both itself.
    if (!partOfSwapChain) ReadTextureFlags(desc.m_uFlags, e, "Flags");
}

void SRenderConfig::ReadSwapChain(SSwapChainDesc& desc, const XmlElement* e, const SRenderConfig& config) {
    if (const XmlBase* a = Attribute(e, "SettingsFrom")) {
        CFixedString<32> from;
        XmlValue::GetString(a, from);
        if (const SSwapChainDesc* source = config.FindSwapChain(from.c_str())) desc = *source;
    }
    // Fills the surface from the same element, including the name that FindSwapChain compares.
    ReadTexture(desc.m_surface, e, config, true);
    ReadTable(desc.m_uDepthFormat, e, "DepthFormat", kFormats);
    ReadTable(desc.m_uVSync, e, "VSync", kVSync);
    ReadUInt(desc.m_uPositionX, e, "PositionX");
    ReadUInt(desc.m_uPositionY, e, "PositionY");
    ReadText(desc.m_title, e, "Title");
    ReadSwapChainFlags(desc.m_uWindowFlags, e, "Flags");
}

void SRenderConfig::ReadSwapChainFlags(u32& mask, const XmlElement* e, const char* attribute) {
    ReadFlags(mask, e, attribute, kSwapChainFlags);
}

void SRenderConfig::ReadTextureFlags(u32& mask, const XmlElement* e, const char* attribute) {
    ReadFlags(mask, e, attribute, kTextureFlags);
}

void SRenderConfig::Free() {
    // Pointers returned by the Find methods point into these arrays, so they must not be kept past
    // this call.
    m_textures.Release();
    m_swapChains.Release();
}

const STextureDesc* SRenderConfig::FindTexture(const char* name) const {
    // With duplicate names the first one loaded wins.
    for (const STextureDesc& t : m_textures)
        if (t.m_name == name) return &t;
    return nullptr;
}

const SSwapChainDesc* SRenderConfig::FindSwapChain(const char* name) const {
    for (const SSwapChainDesc& s : m_swapChains)
        if (s.m_surface.m_name == name) return &s;
    return nullptr;
}
