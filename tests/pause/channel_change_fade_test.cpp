// The game's own session host covers a channel change with its "Fade2"
// layer over the render system on Mesa: made on the scene's target (here
// the main one) when the change begins, black over the picture while the
// change lasts, released with the changing state.
#include "game/stage/song_session_hosts.h"
#include "tests/pause/pause_fixture.h"
#include "tests/pause/render_rig.h"

namespace {

constexpr u8 kGrey = 200;

class ChannelChangeFade : public SongSession {
protected:
    void SetUp() override {
        SongSession::SetUp();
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
        ISongSessionHost::Install(&host);
        background.Reset();
        rig.Down();
        SongSession::TearDown();
    }
    // The red byte at the centre of the frame: the picture, then the song
    // states' render.
    u32 Centre(const char* name) {
        background->Submit();
        machine->Render();
        u32 w = 0, h = 0;
        std::vector<u8> rgba;
        EXPECT_TRUE(rig.CaptureFrame(name, w, h, rgba));
        if (rgba.size() < size_t(w) * h * 4 || w < 8 || h < 8) return 0xFFFFFFFFu;
        return rgba[(size_t(h / 2) * w + w / 2) * 4];
    }

    CRenderRig rig;
    Pointer<CRenderLayer> background;
    CTrackRingSessionHost gameHost;
};

TEST_F(ChannelChangeFade, TheChangeIsCoveredInBlackByItsOwnLayerUntilTheStateGoes) {
    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    ISongSessionHost::Install(&gameHost);
    EXPECT_NEAR(int(Centre("before")), kGrey, 2);
    EXPECT_FALSE(rig.Layers().FindLayer("Fade2"));

    machine->RequestState(SongStates::kChangingChannel);
    machine->Update(kFrame);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kChangingChannel);
    Pointer<CRenderLayer> layer = rig.Layers().FindLayer("Fade2");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer.Get(), gameHost.GetChannelFadeLayer());
    EXPECT_EQ(layer->GetTargets().Plain().aColour[0].pTarget, rig.Target("Main"))
        << "without scene targets the layer draws into the main one";
    layer.Reset();
    EXPECT_EQ(Centre("changing"), 0u) << "opaque black over the picture";
    Frames(3);
    EXPECT_EQ(Centre("still changing"), 0u);

    machine->Destroy();
    machine = nullptr;
    rig.Frame();
    EXPECT_FALSE(rig.Layers().FindLayer("Fade2")) << "released with the state";
}

}  // namespace
