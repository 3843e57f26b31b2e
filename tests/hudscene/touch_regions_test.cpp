// The vanta power's touch region drawn on Mesa: with "ShowTouchRegions" set
// the touch-play trigger asks the running HUD to outline its region, which
// shows in that frame only; without the key, with the HUD stopped or gone,
// nothing is drawn.
#include "core/type/type_info.h"
#include "game/payload/player_payloads.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/types/rules_unit.h"
#include "tests/hudscene/hudscene_fixture.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A link whose touch screen has a size of its own (0: none).
class CScreenLink : public CTestGameLink {
public:
    f32 screenW = 0.0f, screenH = 0.0f;
    bool GetTouchScreenSize(f32& w, f32& h) override {
        if (screenW <= 0.0f) return false;
        w = screenW;
        h = screenH;
        return true;
    }
};

class HUDTouchRegions : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        IHUDGameLink::Set(&screenLink);
        VantaPowerHooks::SetTouchQuery([] { return true; });
        hud->Activate();
        ASSERT_TRUE(hud->IsRunning());
    }
    void TearDown() override {
        VantaPowerHooks::SetTouchQuery(nullptr);
        if (CGameConfig* c = GameConfig::Get()) c->ShowTouchRegions = 0;
        HUDSceneTest::TearDown();
    }

    // One frame of the HUD over the dark blue background.
    std::vector<u8> Frame() {
        SubmitBackground();
        hud->Render();
        std::vector<u8> rgba;
        u32 w = 0, h = 0;
        EXPECT_TRUE(CaptureFrame("hud_touch_regions", w, h, rgba));
        EXPECT_EQ(w, 256u);
        EXPECT_EQ(h, 256u);
        if (rgba.size() < size_t(256) * 256 * 4) rgba.assign(size_t(256) * 256 * 4, 0);
        return rgba;
    }
    static bool Green(const std::vector<u8>& rgba, u32 x, u32 y) {
        const u8* p = &rgba[(size_t(y) * 256 + x) * 4];
        return p[0] < 8 && p[1] > 247 && p[2] < 8;
    }
    static u32 GreenCount(const std::vector<u8>& rgba) {
        u32 n = 0;
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 256; ++x) n += Green(rgba, x, y);
        return n;
    }
    // The outline of the pixel rectangle [x0, x1) x [y0, y1), two pixels wide.
    static void ExpectOutline(const std::vector<u8>& rgba, u32 x0, u32 y0, u32 x1, u32 y1, const char* what) {
        const u32 mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        for (u32 y : {y0, y0 + 1, y1 - 2, y1 - 1}) EXPECT_TRUE(Green(rgba, mx, y)) << what << ": row " << y;
        for (u32 x : {x0, x0 + 1, x1 - 2, x1 - 1}) EXPECT_TRUE(Green(rgba, x, my)) << what << ": column " << x;
        EXPECT_FALSE(Green(rgba, mx, y0 + 2)) << what << ": inside the top edge";
        EXPECT_FALSE(Green(rgba, mx, my)) << what << ": the middle";
        if (y0 > 0) {
            EXPECT_FALSE(Green(rgba, mx, y0 - 1)) << what << ": above";
        }
        if (x1 < 256) {
            EXPECT_FALSE(Green(rgba, x1, my)) << what << ": right of it";
        }
        const u32 w = x1 - x0, h = y1 - y0;
        EXPECT_EQ(GreenCount(rgba), w * h - (w - 4) * (h - 4)) << what << ": the outline and nothing else";
    }

    CScreenLink screenLink;
};

}  // namespace

TEST_F(HUDTouchRegions, TheTriggersRegionShowsForTheFrameItIsAskedForOnly) {
    VantaPowerHooks::TouchRegionDrawer installed = VantaPowerHooks::GetTouchRegionDrawer();
    ASSERT_NE(installed, nullptr) << "the HUD installs its drawer";
    std::unique_ptr<IObject> object(TypeRegistry::Create("CRequirement_VantaButtonHit"));
    auto* trigger = dynamic_cast<CRequirement_VantaButtonHit*>(object.get());
    ASSERT_NE(trigger, nullptr);
    // The icon's region as the HUD reports it, in the target's pixels (no
    // touch screen).
    CEventDataHUDVantaPowerTouchable touchable;
    const f32 region[8] = {64.0f, 96.0f, 0.0f, 1.0f, 192.0f, 160.0f, 0.0f, 1.0f};
    std::memcpy(touchable.m_tTouchArea, region, sizeof region);
    EventManager::Instance().Post(CEventName("EVENT_HUD_VANTA_POWER_TOUCHABLE"), SEventArg::Payload(&touchable));
    CGameConfig* config = GameConfig::Get();
    ASSERT_NE(config, nullptr);

    config->ShowTouchRegions = 0;
    EXPECT_FALSE(trigger->IsMet(0.0f));
    EXPECT_EQ(hud->GetScene()->GetQueuedDebugRegions(), 0u) << "the key is clear";
    EXPECT_EQ(GreenCount(Frame()), 0u) << "nothing drawn without the key";

    config->ShowTouchRegions = 1;
    EXPECT_FALSE(trigger->IsMet(0.0f)) << "drawing it does not press it";
    EXPECT_EQ(hud->GetScene()->GetQueuedDebugRegions(), 1u);
    ExpectOutline(Frame(), 64, 96, 192, 160, "the frame it was asked for");
    EXPECT_EQ(hud->GetScene()->GetQueuedDebugRegions(), 0u) << "drawn once, then forgotten";
    EXPECT_EQ(GreenCount(Frame()), 0u) << "the next frame, not asked again";

    // Asked every frame, it stays; the key cleared, it goes with the next frame.
    for (int i = 0; i < 2; ++i) {
        trigger->IsMet(0.0f);
        ExpectOutline(Frame(), 64, 96, 192, 160, "asked again");
    }
    config->ShowTouchRegions = 0;
    trigger->IsMet(0.0f);
    EXPECT_EQ(GreenCount(Frame()), 0u) << "the key cleared";
}

// Touch units are the touch screen's, mapped onto the HUD's target; the
// corners may come in either order; an empty or broken region draws nothing.
TEST_F(HUDTouchRegions, RegionsAreMappedFromTheTouchScreenAndBadOnesAreSkipped) {
    VantaPowerHooks::TouchRegionDrawer draw = VantaPowerHooks::GetTouchRegionDrawer();
    ASSERT_NE(draw, nullptr);
    const f32 nan = std::nanf("");
    const struct {
        const char* what;
        f32 screenW, screenH;
        f32 region[8];
        bool drawn;
        u32 x0, y0, x1, y1;  // the outline in target pixels
    } cases[] = {
        {"no touch screen: the target's pixels", 0, 0, {32, 40, 0, 1, 96, 200, 0, 1}, true, 32, 40, 96, 200},
        {"a touch screen twice as wide, four times as tall", 512, 1024, {64, 160, 0, 1, 192, 800, 0, 1}, true, 32, 40, 96,
         200},
        {"the corners swapped", 0, 0, {96, 200, 0, 1, 32, 40, 0, 1}, true, 32, 40, 96, 200},
        {"no width", 0, 0, {50, 40, 0, 1, 50, 200, 0, 1}, false, 0, 0, 0, 0},
        {"not a number", 0, 0, {nan, 40, 0, 1, 96, 200, 0, 1}, false, 0, 0, 0, 0},
        {"infinite", 512, 1024, {64, 160, 0, 1, INFINITY, 800, 0, 1}, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        screenLink.screenW = c.screenW;
        screenLink.screenH = c.screenH;
        draw(c.region);
        const std::vector<u8> rgba = Frame();
        if (c.drawn) ExpectOutline(rgba, c.x0, c.y0, c.x1, c.y1, c.what);
        else EXPECT_EQ(GreenCount(rgba), 0u) << c.what;
    }

    // A frame holds a bounded number of regions; the rest are dropped.
    const f32 r[8] = {8, 8, 0, 1, 24, 24, 0, 1};
    for (u32 i = 0; i < CHUDScene::kDebugRegions; ++i) EXPECT_TRUE(hud->GetScene()->QueueDebugRegion(r));
    EXPECT_FALSE(hud->GetScene()->QueueDebugRegion(r));
    draw(r);
    EXPECT_EQ(hud->GetScene()->GetQueuedDebugRegions(), CHUDScene::kDebugRegions);
    Frame();
    EXPECT_EQ(hud->GetScene()->GetQueuedDebugRegions(), 0u);
}

// A HUD that does not draw this frame keeps no region for a later one, and
// the HUD takes its drawer with it when it goes.
TEST_F(HUDTouchRegions, AStoppedHUDDrawsNoRegionAndAGoneOneLeavesNoDrawer) {
    VantaPowerHooks::TouchRegionDrawer draw = VantaPowerHooks::GetTouchRegionDrawer();
    ASSERT_NE(draw, nullptr);
    const f32 region[8] = {64, 96, 0, 1, 192, 160, 0, 1};
    draw(region);
    ASSERT_EQ(hud->GetScene()->GetQueuedDebugRegions(), 1u);
    hud->Deactivate();
    ASSERT_FALSE(hud->IsRunning());
    draw(region);
    hud->Render();
    EXPECT_EQ(hud->GetScene()->GetQueuedDebugRegions(), 0u) << "a stopped HUD forgets what it was asked";
    hud->Activate();
    EXPECT_EQ(GreenCount(Frame()), 0u) << "nothing left over for the next running frame";

    delete hud;
    hud = nullptr;
    EXPECT_EQ(VantaPowerHooks::GetTouchRegionDrawer(), nullptr) << "no drawer into a HUD that is gone";
    draw(region);  // the old pointer finds no HUD
}
