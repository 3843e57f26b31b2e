/*
 * Feeds short XML texts to the render config reader and checks the texture and swap chain
 * descriptions that come out: defaults, single attributes, settings copied from an earlier
 * element, and the status for broken input. Each text is parsed into a new SParsed, so nothing
 * carries over from one parse to the next. The last tests work on real files: a fixture builds a
 * temporary bundle and mounts it for LoadFile, and the final one reads the shipped file of each
 * tier.
 */
#include "render/config/render_config.h"
#include "core/string/paths.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {
struct SParsed {
    SRenderConfig config;
    u32 status = 99;
};

// Takes the text by value because LoadText works on a writable buffer. That copy is gone on return
// while the tests go on reading names from the config, so the config must not point into the text.
void Parse(SParsed& out, std::string text) {
    out.status = SRenderConfig::LoadText(out.config, text.data());
}

std::string Config(const std::string& body) { return "<config>" + body + "</config>"; }
}  // namespace

TEST(SRenderConfig, TierChoosesTheFile) {
    EXPECT_STREQ(SRenderConfig::PathForTier(1), "Configs/RenderGeneralLow.xml");
    EXPECT_STREQ(SRenderConfig::PathForTier(2), "Configs/RenderGeneralMid.xml");
    EXPECT_STREQ(SRenderConfig::PathForTier(3), "Configs/RenderGeneralMidHigh.xml");
    EXPECT_STREQ(SRenderConfig::PathForTier(4), "Configs/RenderGeneral.xml");
    // A tier outside 1 to 4 falls back to the same file as tier 4.
    EXPECT_STREQ(SRenderConfig::PathForTier(0), "Configs/RenderGeneral.xml");
}

TEST(SRenderConfig, TextureDefaults) {
    SParsed p;
    Parse(p, Config("<Texture/>"));
    EXPECT_EQ(p.status, RENDER_CONFIG_OK);
    ASSERT_EQ(p.config.m_textures.Count(), 1u);
    const STextureDesc& t = p.config.m_textures[0];
    EXPECT_EQ(t.m_uWidth, 0u);
    EXPECT_EQ(t.m_uHeight, 0u);
    // Depth, array size and mip count start at 1, so a plain 2D texture needs none of them, while
    // a width and height of 0 mean that no size was given.
    EXPECT_EQ(t.m_uDepth, 1u);
    EXPECT_EQ(t.m_uArraySize, 1u);
    EXPECT_EQ(t.m_uMipCount, 1u);
    EXPECT_EQ(t.m_uFormat, 0xFFFFFFFFu);
    EXPECT_EQ(t.m_uDimension, 1u);
    EXPECT_EQ(t.m_fScale, 1.0f);
    EXPECT_EQ(t.m_uFlags, 0u);
    EXPECT_TRUE(t.m_name.IsEmpty());
}

TEST(SRenderConfig, EveryTextureField) {
    SParsed p;
    // Attributes that are easily mixed up get different numbers, such as Width 512 and PixelWidth
    // 1024, so a value stored in the neighbouring field fails the test.
    Parse(p, Config(R"(<Texture Name="Shadow" Format="R8" Dimension="3D" Width="512" Height="256" Scale="0.5"
        PixelWidth="1024" PixelHeight="768" Depth="4" ArraySize="6" MipCount="9" MSAACount="4" MSAAQuality="2"
        Flags="DefaultTexture|CubeMap"/>)"));
    ASSERT_EQ(p.config.m_textures.Count(), 1u);
    const STextureDesc& t = p.config.m_textures[0];
    EXPECT_STREQ(t.m_name.c_str(), "Shadow");
    EXPECT_EQ(t.m_uFormat, 0x8229u);
    EXPECT_EQ(t.m_uDimension, 2u);
    EXPECT_EQ(t.m_uWidth, 512u);
    EXPECT_EQ(t.m_uHeight, 256u);
    EXPECT_EQ(t.m_fScale, 0.5f);
    EXPECT_EQ(t.m_uPixelWidth, 1024u);
    EXPECT_EQ(t.m_uPixelHeight, 768u);
    EXPECT_EQ(t.m_uDepth, 4u);
    EXPECT_EQ(t.m_uArraySize, 6u);  // its own field, not the mip count's
    EXPECT_EQ(t.m_uMipCount, 9u);
    EXPECT_EQ(t.m_uMSAACount, 4u);
    EXPECT_EQ(t.m_uMSAAQuality, 2u);
    EXPECT_EQ(t.m_uFlags, 0x109u);
}

// Each piece between bars must match a flag name exactly, including case. RenderTarget is 0x2 and
// DepthTarget 0x4, so "RenderTarget||Unknown|DepthTarget|" gives 0x2 | 0x4 = 0x6: empty and
// unknown pieces add nothing. A single name may also set several bits, as DefaultDynamicTexture
// does.
TEST(SRenderConfig, TextureFlagTokens) {
    struct {
        const char* flags;
        u32 expect;
    } cases[] = {
        {"RenderTarget|ShaderResource", 0xA},
        {"RenderTarget | ShaderResource", 0},  // blanks are part of the names
        {"", 0},
        {"RenderTarget||Unknown|DepthTarget|", 0x6},
        {"renderTarget", 0},
        {"DefaultDynamicTexture", 0x10002028},
        {"ScreenFit|Named|NearestPowerOfTwoUp|NearestPowerOfTwoDown|TV", 0x27800000},
    };
    for (const auto& c : cases) {
        SParsed p;
        // Inherits flags 0x8 and replaces them with the attribute's.
        Parse(p, Config(std::string(R"(<Texture Name="base" Flags="ShaderResource"/><Texture SettingsFrom="base" Flags=")") +
                        c.flags + "\"/>"));
        ASSERT_EQ(p.config.m_textures.Count(), 2u);
        // The inherited 0x8 must not shine through. Even an empty Flags attribute replaces it with
        // 0, unlike an empty number, which leaves its field alone.
        EXPECT_EQ(p.config.m_textures[1].m_uFlags, c.expect) << c.flags;
    }
}

TEST(SRenderConfig, DepthFormatsAndUnknownTexts) {
    SParsed p;
    // D32 and D24S8 share one format value. Values are matched with case, so "d16" finds nothing,
    // and the unknown dimension "4D" leaves the default 1.
    Parse(p, Config(R"(<Texture Format="D32"/><Texture Format="D24S8"/><Texture Format="d16"/>
        <Texture Format="D16" Dimension="4D"/>)"));
    ASSERT_EQ(p.config.m_textures.Count(), 4u);
    EXPECT_EQ(p.config.m_textures[0].m_uFormat, 0x88F0u);
    EXPECT_EQ(p.config.m_textures[1].m_uFormat, 0x88F0u);
    EXPECT_EQ(p.config.m_textures[2].m_uFormat, 0xFFFFFFFFu);  // no row matches: unchanged
    EXPECT_EQ(p.config.m_textures[3].m_uFormat, 0x81A5u);
    EXPECT_EQ(p.config.m_textures[3].m_uDimension, 1u);
}

TEST(SRenderConfig, NamesOfElementsAndAttributesIgnoreCase) {
    SParsed p;
    // The Other element is skipped without an error and lands in neither list, even though it
    // carries a known attribute.
    Parse(p, Config(R"(<texture width="64" NAME="a"/><SWAPCHAIN name="Main"/><Other Width="5"/>)"));
    ASSERT_EQ(p.config.m_textures.Count(), 1u);
    EXPECT_EQ(p.config.m_textures[0].m_uWidth, 64u);
    EXPECT_STREQ(p.config.m_textures[0].m_name.c_str(), "a");
    ASSERT_EQ(p.config.m_swapChains.Count(), 1u);
}

TEST(SRenderConfig, SettingsFromCopiesAnEarlierTexture) {
    SParsed p;
    // The empty SettingsFrom stands last on purpose: it must not reset the attributes read before
    // it.
    Parse(p, Config(R"(<Texture Name="big" Width="800" Height="600" Flags="RenderTarget" SettingsFrom=""/>
        <Texture SettingsFrom="big" Height="300"/>
        <Texture SettingsFrom="later" Width="1"/>
        <Texture Name="later" Width="2"/>)"));
    ASSERT_EQ(p.config.m_textures.Count(), 4u);
    const STextureDesc& copy = p.config.m_textures[1];
    EXPECT_STREQ(copy.m_name.c_str(), "big");  // kept the copied name
    EXPECT_EQ(copy.m_uWidth, 800u);
    // The copy comes first and the element's own attributes go on top, so 800 x 600 turns into 800
    // x 300.
    EXPECT_EQ(copy.m_uHeight, 300u);
    EXPECT_EQ(copy.m_uFlags, 0x2u);
    // A name that does not precede it copies nothing.
    const STextureDesc& none = p.config.m_textures[2];
    // The reference itself is kept even though nothing was found. Elements are resolved in
    // document order, and "later" only appears in the fourth one.
    EXPECT_STREQ(none.m_settingsFrom.c_str(), "later");
    EXPECT_TRUE(none.m_name.IsEmpty());
    EXPECT_EQ(none.m_uWidth, 1u);
    EXPECT_EQ(none.m_uHeight, 0u);
}

TEST(SRenderConfig, SwapChainFieldsAndSettings) {
    SParsed p;
    // The texture and the first swap chain share the name Main. Textures and swap chains are
    // looked up separately, so the second swap chain must inherit the width 1280 and not the
    // texture's 1.
    Parse(p, Config(R"(<Texture Name="Main" Width="1"/>
        <SwapChain Name="Main" Width="1280" Height="720" Format="R8G8B8A8_UNORM" DepthFormat="D24S8" VSync="30Hz"
            PositionX="5" PositionY="6" Title="Rhythm" Flags="Primary|Resizable"/>
        <SwapChain SettingsFrom="Main" Name="Second" Height="360" VSync="Unrestricted"/>
        <SwapChain SettingsFrom="OnlyATexture"/>)"));
    ASSERT_EQ(p.config.m_swapChains.Count(), 3u);
    const SSwapChainDesc& main = p.config.m_swapChains[0];
    EXPECT_STREQ(main.m_surface.m_name.c_str(), "Main");
    EXPECT_EQ(main.m_surface.m_uWidth, 1280u);
    EXPECT_EQ(main.m_surface.m_uFormat, 0x8058u);
    EXPECT_EQ(main.m_surface.m_uFlags, 0u);  // the surface takes no texture flags
    EXPECT_EQ(main.m_uDepthFormat, 0x88F0u);
    // The texts map to numbers: "30Hz" is 2, "Unrestricted" is 0, and without the attribute the
    // value is 1, as the third swap chain shows.
    EXPECT_EQ(main.m_uVSync, 2u);
    EXPECT_EQ(main.m_uPositionX, 5u);
    EXPECT_EQ(main.m_uPositionY, 6u);
    EXPECT_STREQ(main.m_title.c_str(), "Rhythm");
    // On a swap chain, Flags is read with the window flag names and stored here, which is why the
    // surface's own flags above stay 0.
    EXPECT_EQ(main.m_uWindowFlags, 0x28u);
    EXPECT_EQ(main.m_uLastWord, 1u);
    const SSwapChainDesc& second = p.config.m_swapChains[1];
    EXPECT_STREQ(second.m_surface.m_name.c_str(), "Second");
    // Only Name, Height and VSync are given on this element; the width and the window flags come
    // from the copied swap chain.
    EXPECT_EQ(second.m_surface.m_uWidth, 1280u);
    EXPECT_EQ(second.m_surface.m_uHeight, 360u);
    EXPECT_EQ(second.m_uVSync, 0u);
    EXPECT_EQ(second.m_uWindowFlags, 0x28u);
    // A swap chain naming a texture copies nothing: the defaults stay.
    const SSwapChainDesc& third = p.config.m_swapChains[2];
    EXPECT_EQ(third.m_surface.m_uWidth, 0u);
    EXPECT_EQ(third.m_uPositionX, 100u);
    EXPECT_EQ(third.m_uVSync, 1u);
    EXPECT_EQ(third.m_uDepthFormat, 0xFFFFFFFFu);
}

TEST(SRenderConfig, DocumentShapes) {
    // A byte order mark, an XML declaration and comments may precede the root, and text after it
    // is ignored. The root must be config in any case. Malformed input leaves no textures at all:
    // "<config><Texture/><Texture" has one complete element before the break and still counts 0.
    struct {
        const char* text;
        u32 status;
        u32 textures;
    } cases[] = {
        {"\xEF\xBB\xBF<config><Texture/></config>", RENDER_CONFIG_OK, 1},
        {"<?xml version=\"1.0\"?><!-- c --><CONFIG><Texture/><Texture/></CONFIG>", RENDER_CONFIG_OK, 2},
        {"<config><Texture/></config> trailing text is ignored", RENDER_CONFIG_OK, 1},
        {"<config/>", RENDER_CONFIG_OK, 0},
        {"<other><Texture/></other>", RENDER_CONFIG_MALFORMED, 0},
        {"not xml at all", RENDER_CONFIG_MALFORMED, 0},
        {"", RENDER_CONFIG_MALFORMED, 0},
        {"<config><Texture/><Texture", RENDER_CONFIG_MALFORMED, 0},
        {"<config><Texture Width=\"1/></config>", RENDER_CONFIG_MALFORMED, 0},
    };
    for (const auto& c : cases) {
        SParsed p;
        Parse(p, c.text);
        EXPECT_EQ(p.status, c.status) << c.text;
        EXPECT_EQ(p.config.m_textures.Count(), c.textures) << c.text;
    }
}

TEST(SRenderConfig, FarTooDeepNestingIsMalformedNotACrash) {
    std::string text = "<config><Texture/>";
    // The tags are balanced, so depth is the only reason to refuse this text. A reader that
    // recursed once per level without a limit would run out of stack here.
    for (int i = 0; i < 200000; ++i) text += "<Texture>";
    for (int i = 0; i < 200000; ++i) text += "</Texture>";
    SParsed p;
    Parse(p, text + "</config>");
    EXPECT_EQ(p.status, RENDER_CONFIG_MALFORMED);
}

TEST(SRenderConfig, NumbersReadAsUnsignedDecimal) {
    SParsed p;
    Parse(p, Config(R"(<Texture Width="-1" Height="12abc" Depth="" MipCount="x" Scale="3F800000"/>)"));
    const STextureDesc& t = p.config.m_textures[0];
    // The minus sign is accepted and the result wraps around in 32 bits: 2^32 - 1 = 4294967295.
    EXPECT_EQ(t.m_uWidth, 4294967295u);
    // Reading stops at the first character that is not a digit, so "12abc" gives 12.
    EXPECT_EQ(t.m_uHeight, 12u);
    EXPECT_EQ(t.m_uDepth, 1u);     // an empty value leaves the field
    EXPECT_EQ(t.m_uMipCount, 0u);  // no digits read as 0
    EXPECT_EQ(t.m_fScale, 1.0f);
}

class RenderConfigFile : public ::testing::Test {
protected:
    // The directories have to exist before the paths are set and the native file system is mounted
    // at the root. LoadFile is given no file system, so it relies on this set-up.
    void SetUp() override {
        std::filesystem::create_directories(m_dir.Path() / "bundle/configs");
        std::filesystem::create_directories(m_dir.Path() / "documents");
        Platform::SetBundlePath((m_dir.Path() / "bundle").c_str());
        Platform::SetDocumentsPath((m_dir.Path() / "documents").c_str());
        m_fs = new FileSystemManager(nullptr);
        SNativeFilesystemDesc native;
        CNativeFilesystem::Create(m_fs, "/", native, 99, nullptr);
    }
    // Runs before m_dir is destroyed, so the manager goes while its directory still exists. The
    // paths return to null so that later tests do not look into a removed directory.
    void TearDown() override {
        delete m_fs;
        Platform::SetBundlePath(nullptr);
        Platform::SetDocumentsPath(nullptr);
    }
    TempDir m_dir;
    FileSystemManager* m_fs = nullptr;
};

TEST_F(RenderConfigFile, ReadsTheFileThroughTheFileSystem) {
    // The file name is all lower case while PathForTier(2) returns "Configs/RenderGeneralMid.xml",
    // so the lookup must fold case. The stream is a temporary and closes at the end of the
    // statement, which puts the text on disk before LoadFile runs.
    std::ofstream(m_dir.Path() / "bundle/configs/rendergeneralmid.xml")
        << R"(<config><SwapChain Name="Main" Width="960"/><Texture Name="MainDepth" Format="D24S8"/></config>)";
    SRenderConfig config;
    EXPECT_EQ(SRenderConfig::LoadFile(config, SRenderConfig::PathForTier(2)), RENDER_CONFIG_OK);
    ASSERT_NE(config.FindSwapChain("Main"), nullptr);
    EXPECT_EQ(config.FindSwapChain("Main")->m_surface.m_uWidth, 960u);
    ASSERT_NE(config.FindTexture("MainDepth"), nullptr);
    // Empties the config so that the same object can be loaded again.
    config.Free();
    EXPECT_EQ(config.m_textures.Count(), 0u);
    // No file was written for tier 3. This gets a status of its own, apart from malformed text,
    // and adds nothing to the config.
    EXPECT_EQ(SRenderConfig::LoadFile(config, SRenderConfig::PathForTier(3)), RENDER_CONFIG_MISSING);
    EXPECT_EQ(config.m_swapChains.Count(), 0u);
}

TEST(RenderConfigShipped, EveryTierHasTheMainTargets) {
    for (u32 tier : {1u, 2u, 3u, 4u}) {
        // Shipped data is stored under lower-case names.
        std::string name = SRenderConfig::PathForTier(tier);
        // These files are opened directly, not through the file system, so the case is folded by
        // hand: "Configs/RenderGeneralLow.xml" becomes "configs/rendergenerallow.xml".
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        const std::string path = std::string(ENGINE_SOURCE_DIR) + "/data/bundle/" + name;
        std::ifstream in(path);
        ASSERT_TRUE(in.good()) << path;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SRenderConfig config;
        EXPECT_EQ(SRenderConfig::LoadText(config, text.data()), RENDER_CONFIG_OK) << path;
        // Both lookups return null for an unknown name, hence the asserts before the fields are
        // read.
        const SSwapChainDesc* main = config.FindSwapChain("Main");
        ASSERT_NE(main, nullptr) << path;
        EXPECT_GT(main->m_surface.m_uWidth, 0u);
        EXPECT_NE(main->m_uDepthFormat, kNoRenderFormat);
        const STextureDesc* depth = config.FindTexture("MainDepth");
        ASSERT_NE(depth, nullptr) << path;
        // This is the value that both D24S8 and D32 give, so a shipped file may use either text
        // but not D16.
        EXPECT_EQ(depth->m_uFormat, 0x88F0u);
        EXPECT_NE(depth->m_uFlags & TEXTURE_DEPTH_TARGET, 0u);
    }
}
