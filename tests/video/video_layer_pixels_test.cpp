// A shipped crowd video decoded by the manager, its frame object drawn by a
// sprite layer on the render thread, and the frame read back from the
// saved picture of the drawn frame.
#include "platform/frame_capture.h"
#include "render/sprite/sprite_pool.h"
#include "tests/render2/render_fixture.h"
#include "video/media_player.h"

#include <filesystem>

namespace {

class VideoLayerPixels : public RenderFixture {};

TEST_F(VideoLayerPixels, TheDrawnLayerShowsTheVideoFrameOfTheClock) {
    std::string song;
    for (const auto& e : std::filesystem::directory_iterator(std::string(ENGINE_BINARY_DIR) + "/bundle/video")) {
        song = e.path().filename().string();
        break;
    }
    ASSERT_FALSE(song.empty());
    Pointer<CVideoManager> manager(new CVideoManager());
    CSteppedVideoClock clock;
    manager->SetClock(&clock);
    const std::string path = "Video/" + song + "/positive/video.xml";
    SVideoRequest r;
    r.path = path.c_str();
    const i32 slot = manager->QueueRequest(r);
    ASSERT_TRUE(manager->Prepare(slot));
    for (int i = 0; i < 64 && !manager->IsDecoderIdle(); ++i) manager->Update(0.0f);
    ASSERT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotReady);
    ASSERT_TRUE(manager->StartNow(slot));

    CTexture* main = Target("Main");
    Pointer<CRenderLayer> clear =
        Layers().AddLayer("BackgroundClear", main, Target("MainDepth"), 7, 0, CRenderLayer::DrawCallback(), 0);
    Pointer<CRenderLayer> layer = Layers().AddLayer("Crowd", main, nullptr, 0, 16, CRenderLayer::DrawCallback(), 0);
    CMediaPlayer player(manager);
    player.SetLayer(layer);
    // The shipped palette: sea green for the first second, then medium sea
    // green; the bar runs across the top rows at first.
    struct Case {
        f64 t;
        int r, g, b;
    };
    for (const Case& c : {Case{0.0, 0x2E, 0x8B, 0x57}, Case{1.25, 0x3C, 0xB3, 0x71}}) {
        clock.Set(c.t);
        manager->Update(0.0f);
        manager->Render();  // on the game loop's context, shared with the render thread's
        glFinish();
        Pointer<CVideoTextureGLES> frame = manager->GetOutput().GetFrame();
        ASSERT_TRUE(frame);
        EXPECT_LE(manager->GetOutput().GetFrameTime(), c.t + 1e-9);
        clear->Submit();
        ASSERT_EQ(player.SubmitLayers().Get(), frame.Get());
        u32 w = 0, h = 0;
        std::vector<u8> rgba;
        ASSERT_TRUE(CaptureFrame("video", w, h, rgba));
        const u8* p = &rgba[(size_t(h / 2) * w + w / 2) * 4];
        EXPECT_NEAR(p[0], c.r, 24) << c.t;
        EXPECT_NEAR(p[1], c.g, 24) << c.t;
        EXPECT_NEAR(p[2], c.b, 24) << c.t;
    }
    manager->Stop(slot, 0);
    manager->ReleaseGpuObjects();
    glFinish();
}
}  // namespace
