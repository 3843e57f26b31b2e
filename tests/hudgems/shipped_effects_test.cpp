// The shipped highway's effects on real pixels: the effect names come from
// the standard highway's configuration as the build stages it, the systems
// and their texture from the staged archives, and a gem struck at the strike
// line bursts into its lane's sparks on a Mesa frame.
#include "game/config/guitar_hud_type.h"
#include "tests/hudgems/hudgems_fixture.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kHighwayStage = std::string(ENGINE_BINARY_DIR) + "/hud_stage/high/standard/";

std::string ReadStaged(const std::string& name) {
    std::string path = kHighwayStage + name;
    for (size_t i = kHighwayStage.size(); i < path.size(); ++i) path[i] = char(std::tolower(u8(path[i])));
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ShippedEffectsTest : public GemHighwayTest {
protected:
    void SetUp() override {
        GemHighwayTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* s : {"shaders/particlequad.vsl", "shaders/particlequad.psl", "shaders/particlebillboard.vsl",
                              "shaders/particlebillboard.psl", "art/hud/textures/particles/spark.img"})
            LoadAsset(s);
        const std::string config = ReadStaged("confighud3x2.xml");
        ASSERT_FALSE(config.empty());
        // Its effects only: the models stay the fixture's debug ones.
        SGuitarHUDType shipped;
        ParseGuitarHUDType(config.data(), u32(config.size()), shipped);
        for (u32 k = 0; k < HudNames::kTypeParticleCount; ++k) {
            record.particleName[k] = shipped.particleName[k];
            for (u32 slot = 0; slot < HudNames::kLayoutSlots; ++slot)
                record.particleOffset[slot][k] = shipped.particleOffset[slot][k];
        }
        particles = CParticleManager::Create(nullptr, Layers().GetDevice(), &Layers());
        for (u32 k = 0; k < HudNames::kTypeParticleCount; ++k) {
            const char* name = record.particleName[k].c_str();
            if (!name[0] || particles->FindSystem(name)) continue;
            const std::string text = ReadStaged(name);
            ASSERT_TRUE(particles->LoadSystemFromMemory(name, text.data(), u32(text.size()))) << name;
        }
        targets.particles = particles.Get();
        CHUDScene::SetTargets(&targets);
        // Only the gems and the effects on the frame.
        record.highwayModel.Assign("");
    }
    void TearDown() override {
        CHUDScene::SetTargets(nullptr);
        GemHighwayTest::TearDown();
    }
    std::vector<u8> Draw(f32 songTime) {
        At(songTime);
        particles->Submit(1.0f / 60.0f);
        SubmitBackground();
        hud->Render();
        std::vector<u8> rgba;
        u32 w = 0, h = 0;
        EXPECT_TRUE(CaptureFrame("shippedeffects", w, h, rgba));
        EXPECT_EQ(w, 256u);
        return rgba;
    }
    // Pixels of the frame turned green since the earlier frame, in the left
    // and the right half.
    static void GreenerPixels(const std::vector<u8>& before, const std::vector<u8>& after, u32& left, u32& right) {
        left = right = 0;
        if (before.size() != after.size()) return;
        for (size_t i = 0; i + 3 < after.size(); i += 4) {
            const u8* a = &after[i];
            if (!(int(a[1]) >= int(before[i + 1]) + 40 && int(a[1]) >= int(a[0]) + 30)) continue;
            ((i / 4) % 256 < 128 ? left : right) += 1;
        }
    }
};

}  // namespace

TEST_F(ShippedEffectsTest, AGemStruckAtTheStrikeLineBurstsIntoItsLanesSparks) {
    gems.AddLane(0, 10.5f);  // struck
    gems.AddLane(2, 11.5f);  // missed: passes the line whole
    Start();
    if (HasFatalFailure()) return;
    Pointer<CParticleSystemInstance> shatter = View().FindEffect(1, GemKinds::kFirstShatter[GemKinds::kUp]);
    ASSERT_NE(shatter, nullptr) << "the shipped configuration names lane 0's shatter";

    std::vector<u8> before = Draw(10.3f);
    gems.highlighter.hit = {0};
    Draw(10.49f);  // the strike
    std::vector<u8> after;
    for (f32 t : {10.52f, 10.55f, 10.58f}) after = Draw(t);
    u32 left = 0, right = 0;
    GreenerPixels(before, after, left, right);
    EXPECT_GT(left, 30u) << "lane 0's green sparks over its strike point";
    EXPECT_GT(left, 3 * right) << "most of them on lane 0's side";

    // A missed gem passes without a burst, once the first one's sparks are
    // gone (the effects age a frame step a frame).
    for (u32 i = 0; i < 120 && shatter->GetTotalLive() > 0; ++i) Draw(10.6f);
    EXPECT_EQ(shatter->GetTotalLive(), 0u) << "the burst ends";
    before = Draw(11.3f);
    for (f32 t : {11.49f, 11.52f, 11.55f, 11.58f}) after = Draw(t);
    GreenerPixels(before, after, left, right);
    EXPECT_EQ(left + right, 0u);
}
