// Touch play on the shipped highway, on real pixels: the standard highway's
// surface and gem models and their shader as the build stages them, the
// geometry of the shipped guitar HUD configuration, and the gems of the two
// outer touch lanes drawn over the surface, not past its edges.
#include "game/config/guitar_hud_type.h"
#include "tests/hudgems/hudgems_fixture.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kHighwayStage = std::string(ENGINE_BINARY_DIR) + "/hud_stage/high/standard/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

class ShippedTouchHighwayTest : public GemHighwayTest {
protected:
    void SetUp() override {
        GemHighwayTest::SetUp();
        if (HasFatalFailure()) return;
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(kHighwayStage.c_str());
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 60, nullptr);
        for (const char* s : {"art/hud/effects/highway.vsl", "art/hud/effects/highway.psl"}) LoadAsset(s);
        const std::string type = ReadFile(kHighwayStage + "confighud3x2.xml");
        ASSERT_FALSE(type.empty());
        SGuitarHUDType shipped;
        ParseGuitarHUDType(type.data(), u32(type.size()), shipped);
        record.highwayModel.Assign(Lower(shipped.highwayModel.c_str()).c_str());
        record.gemModelsTemplate.Assign(Lower(shipped.gemModelsTemplate.c_str()).c_str());
        ASSERT_STRNE(record.highwayModel.c_str(), "");
        ASSERT_STRNE(record.gemModelsTemplate.c_str(), "");

        // The shipped placement of the highway, its lanes and the touch gems.
        const std::string common = ReadFile(std::string(ENGINE_BINARY_DIR) + "/bundle/configs/hud/guitar/confighudcommon.xml");
        CHUDCommonConfig config;
        ASSERT_TRUE(config.LoadFromMemory(common.data(), common.size(), "confighudcommon.xml"));
        const SHUDCommonSettings& c = config.settings;
        SHUDCommonSettings& s = Settings();
        s.HUDCommonHighwayPosX = c.HUDCommonHighwayPosX, s.HUDCommonHighwayPosY = c.HUDCommonHighwayPosY;
        s.HUDCommonHighwayPosZ = c.HUDCommonHighwayPosZ;
        s.TouchHighwayOffsetX = c.TouchHighwayOffsetX, s.TouchHighwayOffsetY = c.TouchHighwayOffsetY;
        s.TouchHighwayOffsetZ = c.TouchHighwayOffsetZ;
        s.HighwayLaneWidth = c.HighwayLaneWidth;
        s.HighwayLaneLength = c.HighwayLaneLength;
        s.TouchHighwayScale = c.TouchHighwayScale;
        s.TouchGemScale = c.TouchGemScale, s.TouchGemHeight = c.TouchGemHeight, s.TouchGemYOffset = c.TouchGemYOffset;
        s.gemNodeIds[SHUDCommonSettings::Normal] = c.gemNodeIds[SHUDCommonSettings::Normal];
        link.touch = true;
        gems.touchGuitar = true;
    }
    bool Capture(std::vector<u8>& rgba) {
        SubmitBackground();
        hud->Render();
        u32 w = 0, h = 0;
        const bool ok = CaptureFrame("shippedtouch", w, h, rgba) && w == 256 && h == 256;
        if (const char* dump = std::getenv("HUDGEMS_DUMP")) {
            if (FILE* f = std::fopen(dump, "wb")) {
                std::fprintf(f, "P6 256 256 255\n");
                for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
                std::fclose(f);
            }
        }
        return ok;
    }
    static const u8* Px(const std::vector<u8>& rgba, u32 x, u32 y) { return &rgba[(size_t(y) * 256 + x) * 4]; }
    static bool Near(const u8* p, u8 r, u8 g, u8 b) {
        return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
    }
    // The shipped surface (0.15 0.15 0.2) and gem (0.2 0.8 0.3) colours.
    static bool IsSurface(const u8* p) { return Near(p, 38, 38, 51); }
    static bool IsGem(const u8* p) { return Near(p, 51, 204, 77); }
};

}  // namespace

TEST_F(ShippedTouchHighwayTest, TheOuterLanesGemsAreDrawnOverTheSurface) {
    gems.Add(526, 10.5f);  // touch lane 0
    gems.Add(529, 10.5f);  // touch lane 3
    Start();
    if (HasFatalFailure()) return;
    At(10.0f);
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));

    // Each gem's box: lane 0's in the left half of the frame, lane 3's in the right.
    struct SBox {
        u32 x0 = 256, x1 = 0, y0 = 256, y1 = 0, count = 0;
    } box[2];
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x) {
            if (!IsGem(Px(rgba, x, y))) continue;
            SBox& b = box[x < 128 ? 0 : 1];
            b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    ASSERT_GT(box[0].count, 20u) << "lane 0's gem";
    ASSERT_GT(box[1].count, 20u) << "lane 3's gem";
    EXPECT_NEAR(f32(box[0].x0 + box[1].x1), 255.0f, 3.0f) << "the two lanes mirror each other about the middle";

    // The gems stand at the same depth; the rows of their lower half cross the
    // surface just behind them. Beside each gem, on its outer side, every such
    // row shows the surface, not the background past the highway's edge.
    for (u32 side = 0; side < 2; ++side) {
        const SBox& b = box[side];
        const u32 x = side == 0 ? b.x0 - 3 : b.x1 + 3;
        u32 rows = 0, surface = 0;
        for (u32 y = (b.y0 + b.y1) / 2; y <= b.y1; ++y, ++rows) surface += IsSurface(Px(rgba, x, y));
        EXPECT_EQ(surface, rows) << "lane " << (side == 0 ? 0 : 3) << "'s gem: column " << x << " beside it";
    }
}
