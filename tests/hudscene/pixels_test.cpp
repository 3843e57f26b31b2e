// A frame of the HUD scene on Mesa: the guitar highway in the colour vector
// its view hands the model (the chart's scalar times the fade), the bar and
// beat lines, the catchers, a hidden node kept hidden, and with two players
// one highway in each half of the frame.
#include "game/config/guitar_hud_type.h"
#include "tests/hudscene/hudscene_fixture.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct SPixel {
    u8 r, g, b;
};

class HUDPixels : public HUDSceneTest {
protected:
    bool Capture(std::vector<u8>& rgba) {
        SubmitBackground();
        hud->Render();
        u32 w = 0, h = 0;
        const bool ok = CaptureFrame("hudscene", w, h, rgba);
        if (const char* dump = std::getenv("HUDSCENE_DUMP")) {
            static int s_frame = 0;
            FILE* f = std::fopen((std::string(dump) + std::to_string(s_frame++)).c_str(), "wb");
            if (f) {
                std::fprintf(f, "P6 256 256 255\n");
                for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
                std::fclose(f);
            }
        }
        return ok && w == 256 && h == 256;
    }
    static SPixel At(const std::vector<u8>& rgba, u32 x, u32 y) {
        const u8* p = &rgba[(size_t(y) * 256 + x) * 4];
        return SPixel{p[0], p[1], p[2]};
    }
    // The rows of a column whose colour is near (r, g, b).
    static u32 CountInColumn(const std::vector<u8>& rgba, u32 x, u8 r, u8 g, u8 b) {
        u32 n = 0;
        for (u32 y = 0; y < 256; ++y) {
            const SPixel p = At(rgba, x, y);
            n += std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
        }
        return n;
    }
    static u32 CountInFrame(const std::vector<u8>& rgba, u8 r, u8 g, u8 b) {
        u32 n = 0;
        for (u32 x = 0; x < 256; ++x) n += CountInColumn(rgba, x, r, g, b);
        return n;
    }
};

// 120 beats a minute in 4/4: a bar every 2 s, a beat every 0.5 s.
const SXmkTempo kTempo[1] = {{0, 0.0f, 500000}};
const SXmkTimeSignature kFourFour[1] = {{0, 0, 4, 4}};

}  // namespace

TEST_F(HUDPixels, OnePlayerOnATabletShowsTheHighwayItsLinesAndCatchers) {
    link.tablet = true;
    CTempoMap map;
    map.SetTempoTable(kTempo, 1);
    map.SetTimeSignatureTable(kFourFour, 1);
    game.map = &map;
    StartHighways(1);
    if (HasFatalFailure()) return;
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[0], 0) << "the highway's activation took slot 0";
    CHUDGuitarHighwayView& view = guitar->GetView(0);
    ASSERT_TRUE(view.IsLoaded());
    ASSERT_NEAR(view.Fade().m_fOutput, 1.0f, 1e-6f);

    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    // Highway: (scalar 1 x fade 1, 0.3, 0); lines nearer than the fade start
    // (100) get 0 in red; catchers (fade, 1, 0); the background dark blue.
    EXPECT_GT(CountInColumn(rgba, 128, 255, 77, 0), 20u) << "the highway's surface";
    EXPECT_GT(CountInColumn(rgba, 128, 0, 77, 0), 2u) << "the bar and beat lines";
    EXPECT_GT(CountInFrame(rgba, 255, 255, 0), 30u) << "the catchers";
    EXPECT_EQ(CountInFrame(rgba, 255, 0, 255), 0u) << "the fail flash node stays hidden";
    const SPixel top = At(rgba, 128, 2);
    EXPECT_EQ(top.r, 0);
    EXPECT_NEAR(top.b, 64, 1) << "above the highway: the background";
    EXPECT_FALSE(view.DrawnBarTimes().empty());
    EXPECT_FALSE(view.DrawnBeatTimes().empty());

    // Half the fade halves the highway's red; the lines and catchers follow.
    view.Fade().m_fScale = 0.5f;
    catcher->GetView(0).Fade().m_fScale = 0.5f;
    Frames(1);
    ASSERT_TRUE(Capture(rgba));
    EXPECT_GT(CountInColumn(rgba, 128, 128, 77, 0), 20u) << "the highway at half its colour";
    EXPECT_EQ(CountInColumn(rgba, 128, 255, 77, 0), 0u);
    EXPECT_GT(CountInFrame(rgba, 128, 255, 0), 30u) << "the catchers at half their colour";

    // A running streak flash makes its node visible.
    view.Flash(CHUDGuitarHighwayView::kStreakFlash).Start(0.03f, 0.36f);
    Frames(1);
    ASSERT_TRUE(Capture(rgba));
    EXPECT_GT(CountInFrame(rgba, 255, 0, 255), 10u) << "the flash node while its flash runs";
    game.map = nullptr;
}

TEST_F(HUDPixels, TwoPlayersSplitTheFrameIntoHalves) {
    StartHighways(2);
    if (HasFatalFailure()) return;
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[0], 0);
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[1], 1);
    // The second highway at half its fade tells the two apart.
    guitar->GetView(1).Fade().m_fScale = 0.5f;
    Frames(1);
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    EXPECT_GT(CountInColumn(rgba, 64, 255, 77, 0), 20u) << "the first highway in the left half";
    EXPECT_GT(CountInColumn(rgba, 192, 128, 77, 0), 20u) << "the second in the right half";
    u32 firstRight = 0, secondLeft = 0;
    for (u32 x = 0; x < 128; ++x) secondLeft += CountInColumn(rgba, x, 128, 77, 0);
    for (u32 x = 128; x < 256; ++x) firstRight += CountInColumn(rgba, x, 255, 77, 0);
    EXPECT_EQ(secondLeft, 0u) << "each highway stays in its own half";
    EXPECT_EQ(firstRight, 0u);
    const CSceneLayer* scene = hud->GetScene()->GetSceneLayer();
    ASSERT_NE(scene, nullptr);

    // The second player's highway leaves: the first takes the whole frame.
    guitar->GetView(1).StartExit(true);
    catcher->GetView(1).StartExit(true);
    Frames(3);
    ASSERT_EQ(hud->GetRenderSlots().CountHeld(), 1u);
    ASSERT_TRUE(Capture(rgba));
    EXPECT_GT(CountInColumn(rgba, 128, 255, 77, 0), 20u) << "one highway across the middle again";
}

TEST_F(HUDPixels, WithTheGuitarHighwayHiddenTheCatchersStillDrawAndTheHighwayStillEnters) {
    GameConfig::Get()->HideGuitarHighway = 1;
    CHUDEventLog log({HighwayEvents::kActivated, HighwayEvents::kShown});
    CTempoMap map;
    map.SetTempoTable(kTempo, 1);
    map.SetTimeSignatureTable(kFourFour, 1);
    game.map = &map;
    StartHighways(1);
    if (HasFatalFailure()) return;
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    EXPECT_EQ(CountInFrame(rgba, 255, 77, 0), 0u) << "no surface";
    EXPECT_EQ(CountInFrame(rgba, 0, 77, 0), 0u) << "no bar or beat line";
    EXPECT_GT(CountInFrame(rgba, 255, 255, 0), 30u) << "the catchers";
    EXPECT_EQ(guitar->GetView(0).Fade().m_iState, CHUDFadeTimer::kSettled);
    EXPECT_EQ(log.Count(HighwayEvents::kActivated), 1u) << "the fade and its events run";
    EXPECT_EQ(log.Count(HighwayEvents::kShown), 1u);
    game.map = nullptr;
    GameConfig::Get()->HideGuitarHighway = 0;
}

// Touch play draws the shipped touch buttons' model, with its own shader,
// where the guitar catchers would be: one ring a lane, in the lanes' colours,
// along the strike line and evenly spaced.
TEST_F(HUDPixels, TouchPlayDrawsTheShippedTouchButtonsAlongTheStrikeLine) {
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign((std::string(ENGINE_BINARY_DIR) + "/hud_stage/high/standard").c_str());
    CNativeFilesystem::Create(m_fsm.get(), "/", desc, 60, nullptr);
    for (const char* s : {"art/hud/effects/highway.vsl", "art/hud/effects/highway.psl"}) LoadAsset(s);
    const std::string text = [] {
        std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/hud_stage/high/standard/confighud3x2.xml");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    SGuitarHUDType shipped;
    ParseGuitarHUDType(text.data(), u32(text.size()), shipped);
    ASSERT_STRNE(shipped.catcherTouchButtonModel.c_str(), "") << "the standard highway names its touch buttons";
    std::string model = shipped.catcherTouchButtonModel.c_str();
    for (char& c : model) c = char(std::tolower(u8(c)));
    record.catcherTouchButtonModel.Assign(model.c_str());
    record.highwayModel.Assign("");  // the buttons alone on the background
    link.touch = true;
    StartHighways(1);
    if (HasFatalFailure()) return;
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    // The model's lane colours (0.3 0.9 0.35, 0.95 0.3 0.25, 0.95 0.85 0.3, 0.35 0.55 1).
    const SPixel lanes[4] = {{77, 230, 89}, {242, 77, 64}, {242, 217, 77}, {89, 140, 255}};
    f32 x[4] = {}, y[4] = {};
    for (u32 k = 0; k < 4; ++k) {
        u32 n = 0;
        for (u32 py = 0; py < 256; ++py)
            for (u32 px = 0; px < 256; ++px) {
                const SPixel p = At(rgba, px, py);
                if (std::abs(p.r - lanes[k].r) > 3 || std::abs(p.g - lanes[k].g) > 3 || std::abs(p.b - lanes[k].b) > 3)
                    continue;
                ++n;
                x[k] += f32(px), y[k] += f32(py);
            }
        ASSERT_GT(n, 20u) << "lane " << k << "'s button";
        x[k] /= f32(n), y[k] /= f32(n);
    }
    for (u32 k = 1; k < 4; ++k) {
        EXPECT_NEAR(y[k], y[0], 1.5f) << "lane " << k << " on the strike line";
        // A lane width on (the outer rings' edges meet the frame's).
        EXPECT_NEAR(x[k] - x[k - 1], x[2] - x[1], 6.0f) << "lane " << k << " a lane width on";
        EXPECT_GT(x[k], x[k - 1] + 10.0f);
    }
    // Centred on the highway's origin, in the middle of the frame.
    EXPECT_NEAR(x[1] + x[2], 255.0f, 2.0f);
    EXPECT_GT(y[0], 128.0f) << "the strike line in the lower half";
}
