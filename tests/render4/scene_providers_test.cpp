// A scene view's constants as providers: its list holds the camera,
// "LightInfo" and "Fog" (with their default records, uploaded when drawn),
// the drawing context carries the view's mask, and the raw constant-buffer
// provider's game-side writes reach the render side at the flip.
#include "render/scene/scene_layer.h"
#include "tests/render4/render4_fixture.h"

#include <cstring>

namespace {

// Checks a view's providers through their records on the game side and through the buffers filled
// by drawing, then the raw provider on both sides of the flip.
class SceneProviders : public Render4Fixture {
protected:
    // The range is given in byte offsets with the end excluded, and both must be multiples of
    // four: 160 to 224 gives 16 floats. Copying avoids reading the raw bytes through a float
    // pointer.
    static std::vector<f32> Floats(const u8* bytes, u32 from, u32 to) {
        std::vector<f32> out((to - from) / 4);
        std::memcpy(out.data(), bytes + from, to - from);
        return out;
    }
};

// Reads the drawing context's view index and mask when its item replays.
class CMaskProbe final : public ISceneRenderable {
public:
    void Render(CRenderContext& context, u32) override {
        // The values are read in a callback run through the context, so Draw sees the state of the
        // view being replayed.
        context.RunCallback(ContextCallback(this, &CMaskProbe::Draw));
    }
    // Adds one item per call and ignores the camera, so a scene with two views leaves two entries
    // in the probe for one submit.
    void Submit(RenderQueue& list, u32 layerValue, CCamera*, u32, u32) override {
        SRenderItem item;
        item.pRenderable = this;
        item.uLayerValue = layerValue;
        item.uSortKey = 1;
        list.AddItem(item);
    }
    void Draw(CRenderContext& context) {
        views.push_back(context.GetViewIndex());
        masks.push_back(context.GetViewMask());
    }
    // Draw appends to both together, so entry i of each belongs to the same draw.
    std::vector<u32> views, masks;
};

TEST_F(SceneProviders, AViewsListHoldsItsCameraLightAndFogWithTheirDefaults) {
    CTexture* main = Target("Main");
    Pointer<CSceneLayer> scene = Layers().AddScene("ProviderScene", 1, 64, 4096);
    // The masks 0x5 and 0x6 differ from the view indices 0 and 1, so a mix-up of the two values
    // would show in the probe.
    scene->AddView(0x5, 1, &main, Target("MainDepth"), LAYERCLEAR_COLOUR, 0, nullptr);
    scene->AddView(0x6, 1, &main, nullptr, 0, 0, nullptr);
    CSceneView& v = scene->GetView(0);
    ASSERT_TRUE(v.pProviders && v.pLightInfo && v.pFog);
    // The list is queried with index 0 below, after this flush has published what the set-up
    // recorded.
    ContextTable::Get()->Flush();
    ASSERT_EQ(v.pProviders->GetProviderCount(0), 3u);
    const u32 light = HashName("LightInfo").Value(), fog = HashName("Fog").Value(),
              camera = HashName("Camera").Value();
    struct Case {
        u32 hash;
        IDataProvider* provider;
    } cases[] = {{camera, v.pCamera.Get()}, {light, v.pLightInfo.Get()}, {fog, v.pFog.Get()}};
    for (const Case& c : cases) {
        // The reference lives for one pass of the loop. While it does, the object has at least two
        // holders: its owner and this result.
        const SProviderReference r = v.pProviders->GetConstantBuffer(c.hash, 0);
        EXPECT_EQ(r.pProvider, c.provider) << c.hash;
        ASSERT_TRUE(r.object) << c.hash;
        EXPECT_GE(r.object->GetRefCount(), 2) << "the lookup holds a reference";
    }
    // An unknown name gives an empty reference, which a caller can test.
    EXPECT_FALSE(v.pProviders->GetConstantBuffer(HashName("Other").Value(), 0).object);

    const u8* lightRecord = v.pLightInfo->GetRecord(0);
    // The ranges below cover the whole record without a gap: 12 + 12 + 16 + 16 + 32 floats is 88,
    // times four bytes is 352.
    EXPECT_EQ(v.pLightInfo->GetRecordSize(), 352u);
    EXPECT_EQ(Floats(lightRecord, 0, 48), std::vector<f32>(12, 0.0f));
    EXPECT_EQ(Floats(lightRecord, 48, 96), std::vector<f32>(12, 0.01f));
    EXPECT_EQ(Floats(lightRecord, 96, 160), std::vector<f32>(16, 0.0f));
    EXPECT_EQ(Floats(lightRecord, 160, 224), std::vector<f32>(16, 1.0f));
    EXPECT_EQ(Floats(lightRecord, 224, 352), std::vector<f32>(32, 0.0f));
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(Floats(v.pFog->GetRecord(0), 0, 32), (std::vector<f32>{1, 6000, 1000, 1, 0, 0, 0, 0}));

    // Drawn once: the buffers the shaders read hold the records, and each
    // view's items replay with that view's index and mask.
    Pointer<CMaskProbe> probe = RenderResource::Create<CMaskProbe>();
    scene->RecordBatch(*probe, 0, ConditionCallback(), 0);
    scene->Submit();
    // One submit is followed by two frames, yet the probe must hold exactly one entry per view, so
    // the second frame may not replay the items again.
    Frame();
    Frame();
    ASSERT_TRUE(v.pLightInfo->GetBuffer()->GetStorage());
    EXPECT_EQ(Floats(v.pLightInfo->GetBuffer()->GetStorage(), 160, 224), std::vector<f32>(16, 1.0f));
    EXPECT_EQ(Floats(v.pFog->GetBuffer()->GetStorage(), 0, 16), (std::vector<f32>{1, 6000, 1000, 1}));
    EXPECT_EQ(probe->views, (std::vector<u32>{0, 1}));
    EXPECT_EQ(probe->masks, (std::vector<u32>{0x5, 0x6}));
    probe.Reset();
    scene.Reset();
}

TEST_F(SceneProviders, TheRawProvidersWritesReachTheRenderSideAtTheFlip) {
    LoadAsset("shaders/particlequad.vsl");
    LoadAsset("shaders/particlequad.psl");
    Pointer<CShaderInstance> instance;
    ASSERT_TRUE(CShaderInstance::Find("shaders/particlequad.vsl", instance));
    Pointer<CDataProviderRawConstantBuffer> raw = RenderResource::Create<CDataProviderRawConstantBuffer>();
    const f32 initial[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The 64 bytes are the 16 floats of an identity matrix, so the first row reads 1, 0, 0, 0.
    raw->Initialise(instance.Get(), HashName("Frame").Value(), 64, initial);
    ContextTable::Get()->Flush();
    const u32 world = HashName("u_World").Value();
    f32 got[4] = {};
    // The second argument picks the side: 0 is the render side and 1 the game side.
    ASSERT_TRUE(raw->GetVariable(world, 0, got));
    EXPECT_EQ(std::vector<f32>(got, got + 4), (std::vector<f32>{1, 0, 0, 0})) << "the initial data, published";

    const f32 row[4] = {2, 3, 4, 5};
    // Four floats replace only the first row of the matrix, on the game side.
    ASSERT_TRUE(raw->SetVariable(world, 1, row));
    ASSERT_TRUE(raw->GetVariable(world, 0, got));
    EXPECT_EQ(got[0], 1.0f) << "the render side is unchanged until the flip";
    ContextTable::Get()->Flush();
    ASSERT_TRUE(raw->GetVariable(world, 0, got));
    EXPECT_EQ(std::vector<f32>(got, got + 4), (std::vector<f32>{2, 3, 4, 5})) << "published";
    // The last float was 0 in the initial data, so reading 5 here shows that the flip copied the
    // write forward. Swapping two copies alone would bring the old row back.
    ASSERT_TRUE(raw->GetVariable(world, 1, got));
    EXPECT_EQ(got[3], 5.0f) << "carried forward on the game side";

    // The refusals follow: an unknown name, a buffer too small, a variable of another buffer and a
    // provider without a shader. Each returns false.
    EXPECT_FALSE(raw->SetVariable(HashName("u_Nothing").Value(), 1, row));
    Pointer<CDataProviderRawConstantBuffer> small = RenderResource::Create<CDataProviderRawConstantBuffer>();
    // Eight bytes cannot hold even one row of four floats, and the null initial data is accepted.
    small->Initialise(instance.Get(), HashName("Frame").Value(), 8, nullptr);
    EXPECT_FALSE(small->SetVariable(world, 1, row)) << "a variable past the buffer's size";
    small.Reset();
    EXPECT_FALSE(raw->SetVariable(HashName("u_ViewProjection").Value(), 1, row)) << "a variable of another buffer";
    EXPECT_EQ(raw->FindConstantBuffer(HashName("Frame").Value(), 0).pObject, raw->GetBuffer());
    EXPECT_FALSE(raw->FindConstantBuffer(HashName("Camera").Value(), 0).pObject);

    Pointer<CDataProviderRawConstantBuffer> none = RenderResource::Create<CDataProviderRawConstantBuffer>();
    none->Initialise(nullptr, HashName("Frame").Value(), 64, nullptr);
    EXPECT_FALSE(none->SetVariable(world, 1, row)) << "without a shader there are no variables";
    // Only the GPU objects go; the provider itself stays alive through its pointer. Its size drops
    // to 0 and later reads fail.
    raw->ReleaseGpuObjects();
    EXPECT_EQ(raw->GetSize(), 0u);
    EXPECT_FALSE(raw->GetVariable(world, 0, got));
    raw.Reset();
    none.Reset();
    instance.Reset();
}

}  // namespace
