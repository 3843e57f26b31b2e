// A model recorded into a scene layer on the game side and replayed on the
// render thread, read back from the saved frame.
#include "render/layer/render_job_runner.h"
#include "render/model/model_instance.h"
#include "render/model/msb_model.h"
#include "render/scene/scene_layer.h"
#include "storage/asset/asset.h"
#include "tests/render2/render_fixture.h"

namespace {

class ScenePixels : public RenderFixture {
protected:
    // The shipped triangle model and an instance of it, uploaded.
    void LoadTriangle(Pointer<CMSBModel>& model, Pointer<CMSBModelInstance>& instance) {
        // A failed assertion only leaves this function and may leave either pointer null, so
        // callers check HasFatalFailure() before using them.
        Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile("models/triangle.msb");
        ASSERT_TRUE(file);
        model = RenderResource::Create<CMSBModel>();
        std::string error;
        CRenderDevice* device = Layers().GetDevice();
        ASSERT_TRUE(
            model->LoadContainer(device, reinterpret_cast<const u8*>(file->GetBuffer()), file->GetSize(), error))
            << error;
        instance = CMSBModelInstance::Create(model.Get(), device);
        ASSERT_TRUE(instance);
        // The model's buffers are uploaded on the test thread's context and must be finished
        // before the render thread replays draws that use them.
        glFinish();
    }
};

// Two scene layers of the main list record their frames on the job
// runner's workers when the manager holds one: the same pixels as without.
TEST_F(ScenePixels, MainListScenesRecordedOnTheJobRunnerDrawTheSame) {
    LoadAsset("shaders/model_colour.vsl");
    LoadAsset("shaders/model_colour.psl");
    CTexture* main = Target("Main");
    Pointer<CSceneLayer> back = Layers().AddScene("Back", 1, 64, 4096);
    // This layer clears colour and depth. The front one clears depth alone, so the background
    // drawn here survives beneath its triangle.
    back->AddView(1, 1, &main, Target("MainDepth"), LAYERCLEAR_COLOUR | LAYERCLEAR_DEPTH, 0, nullptr);
    back->GetView(0).pCamera = m_pass.GetDefaultCamera(0);
    // A blue of 0.25 is 63.75 out of 255, which is why the saved pixel is expected to be 64, give
    // or take one.
    const f32 background[4] = {0.0f, 0.0f, 0.25f, 1.0f};
    back->SetClearColour(background);
    Pointer<CSceneLayer> front = Layers().AddScene("Front", 1, 64, 4096);
    front->AddView(1, 1, &main, Target("MainDepth"), LAYERCLEAR_DEPTH, 0, nullptr);
    front->GetView(0).pCamera = m_pass.GetDefaultCamera(0);

    Pointer<CMSBModel> model;
    Pointer<CMSBModelInstance> instance;
    LoadTriangle(model, instance);
    if (HasFatalFailure()) return;
    instance->Update(0.0f);

    // Both frames go through the same recording, so the job runner is the only difference between
    // them. The assertions need a function returning void, hence the pixels are handed out through
    // the argument.
    auto frame = [&](std::vector<u8>& rgba) {
        back->RecordBatch(*instance, 0, ConditionCallback(), 0);
        front->RecordBatch(*instance, 0, ConditionCallback(), 0);
        back->Submit();
        front->Submit();
        u32 w = 0, h = 0;
        ASSERT_TRUE(CaptureFrame("jobs", w, h, rgba));
        ASSERT_EQ(w, 256u);
    };
    std::vector<u8> plain, jobs;
    frame(plain);
    CRenderJobRunner runner(2);
    // Set between frames: CaptureFrame has already waited for the plain frame's pass, so only the
    // next one records on the workers.
    Layers().SetJobRunner(&runner);
    frame(jobs);
    // The runner is a local, while the render thread goes on until TearDown. It must be detached,
    // and the frame that may still use it finished, before it is destroyed.
    Layers().SetJobRunner(nullptr);
    Frame();  // a pass that still had the runner is over
    EXPECT_GE(runner.GetJobsRun(), 2u) << "one job per main-list layer";
    ASSERT_EQ(plain.size(), jobs.size());
    // The images must match byte for byte, with no tolerance, so a change in draw order or a lost
    // item that alters even one pixel shows up.
    EXPECT_TRUE(plain == jobs);
    auto px = [&](u32 x, u32 y) { return &jobs[(size_t(y) * 256 + x) * 4]; };
    EXPECT_GE(px(128, 128)[1], 254) << "the triangle";
    EXPECT_NEAR(px(2, 2)[2], 64, 1) << "the background";
    // The instance goes before the model it was made from. TearDown then works off pending
    // releases while the render thread is still running.
    instance.Reset();
    model.Reset();
    back.Reset();
    front.Reset();
}

TEST_F(ScenePixels, ARecordedModelDrawsWithItsViewsCamera) {
    LoadAsset("shaders/model_colour.vsl");
    LoadAsset("shaders/model_colour.psl");
    CTexture* main = Target("Main");
    Pointer<CSceneLayer> scene = Layers().AddScene("TestScene", 1, 64, 4096);
    scene->AddView(1, 1, &main, Target("MainDepth"), LAYERCLEAR_COLOUR | LAYERCLEAR_DEPTH, 0, nullptr);
    scene->GetView(0).pCamera = m_pass.GetDefaultCamera(0);  // identity: the model is in clip space
    const f32 background[4] = {0.0f, 0.0f, 0.25f, 1.0f};
    scene->SetClearColour(background);

    Pointer<CMSBModel> model;
    Pointer<CMSBModelInstance> instance;
    LoadTriangle(model, instance);
    if (HasFatalFailure()) return;

    instance->Update(0.0f);
    scene->RecordBatch(*instance, 0, ConditionCallback(), 0);
    // Counted before the hand-over, while the recorded items are still on the game side.
    EXPECT_EQ(scene->GetView(0).items.GameSide().size(), 2u);  // the view's set-up and the triangle
    scene->Submit();
    u32 w = 0, h = 0;
    std::vector<u8> rgba;
    ASSERT_TRUE(CaptureFrame("scene", w, h, rgba));
    ASSERT_EQ(w, 256u);
    // The triangle covers the centre and is pure green, (0, 255, 0), while the corner shows the
    // clear colour, about (0, 0, 64). Green alone therefore tells the two apart.
    auto px = [&](u32 x, u32 y) { return &rgba[(size_t(y) * w + x) * 4]; };
    EXPECT_LE(px(128, 128)[0], 1) << "the triangle";
    EXPECT_GE(px(128, 128)[1], 254) << "the triangle";
    EXPECT_LE(px(128, 128)[2], 1) << "the triangle";
    EXPECT_LE(px(2, 2)[1], 1) << "the background";
    EXPECT_NEAR(px(2, 2)[2], 64, 1) << "the background";

    instance.Reset();
    model.Reset();
    scene.Reset();
}

}  // namespace
