// The pause controller's render layer on the render system over Mesa: made
// by Load for the render target, released with the controller, and the
// darkening it draws over the paused picture, read back from the frame.
#include "tests/pause/pause_fixture.h"
#include "tests/pause/render_rig.h"

#include <memory>

namespace {

constexpr u8 kGrey = 200;

class PauseDarkening : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        rig.Up();
        background = rig.Layers().AddLayer("Background", rig.Target("Main"), rig.Target("MainDepth"), 7, 0,
                                           CRenderLayer::DrawCallback(), 0);
        ASSERT_TRUE(background);
        const f32 grey[4] = {kGrey / 255.0f, kGrey / 255.0f, kGrey / 255.0f, 1.0f};
        background->SetClearColour(grey);
    }
    void TearDown() override {
        if (machine) machine->Destroy();
        machine = nullptr;
        background.Reset();
        rig.Down();
        PauseSession::TearDown();
    }
    // The song's frame as the game submits it: the picture, then the song
    // states' render (the paused state's draws the controller's layer).
    // The red byte at the centre and near a corner.
    struct SPixels {
        u32 centre = 0, corner = 0;
    };
    SPixels Pixels(const char* name) {
        background->Submit();
        machine->Render();
        u32 w = 0, h = 0;
        std::vector<u8> rgba;
        SPixels out;
        EXPECT_TRUE(rig.CaptureFrame(name, w, h, rgba));
        if (rgba.size() < size_t(w) * h * 4 || w < 8 || h < 8) return out;
        out.centre = rgba[(size_t(h / 2) * w + w / 2) * 4];
        out.corner = rgba[(size_t(3) * w + 3) * 4];
        return out;
    }

    CRenderRig rig;
    Pointer<CRenderLayer> background;
};

TEST_F(PauseDarkening, TheLayerIsMadeByLoadAndReleasedWithTheController) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->GetRenderLayer(), nullptr);
    Pointer<CRenderLayer> found = rig.Layers().FindLayer("GamePauseRenderLayer");
    EXPECT_EQ(found.Get(), c->GetRenderLayer());
    EXPECT_EQ(c->GetRenderLayer()->GetTargets().Plain().aColour[0].pTarget, rig.Target("Main"))
        << "without scene targets the layer draws into the main one";
    found.Reset();
    machine->Destroy();
    machine = nullptr;
    rig.Frame();
    EXPECT_FALSE(rig.Layers().FindLayer("GamePauseRenderLayer"));
}

// One second after the pause the fade is full and the sprite's alpha byte
// 127: the picture under it is darkened by half.
TEST_F(PauseDarkening, OneSecondIntoThePauseThePictureIsDarkenedByHalf) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    pauseHost.hasTrack = true;
    pauseHost.trackEnd = 100.0f;
    pauseHost.trackMode = 2;
    const SPixels playing = Pixels("playing");
    EXPECT_NEAR(int(playing.centre), kGrey, 2);
    EXPECT_NEAR(int(playing.corner), kGrey, 2);

    menus.pauseDown[0] = true;
    Frames(1);
    menus.pauseDown[0] = false;
    ASSERT_EQ(c->GetPlayerPauseState(0), CGamePauseController::kPaused);
    Frames(1);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    // The first frame of the pause is barely darker.
    const SPixels early = Pixels("early");
    EXPECT_LT(early.centre, playing.centre);
    EXPECT_GT(early.centre, playing.centre * 9 / 10);
    Frames(64);
    ASSERT_FLOAT_EQ(c->GetFade(), 1.0f);
    ASSERT_EQ(c->GetDarkeningAlpha(), 127);
    const SPixels paused = Pixels("paused");
    // Black at alpha 127 over the picture, corner to corner.
    EXPECT_NEAR(int(paused.centre), int(playing.centre * (255 - 127) / 255), 2);
    EXPECT_NEAR(int(paused.corner), int(playing.corner * (255 - 127) / 255), 2);
}

}  // namespace
