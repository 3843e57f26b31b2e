// Layers and the layer manager over the running render system.
#include "render/scene/scene_layer.h"
#include "render/sprite/sprite_pool.h"
#include "tests/render2/render_fixture.h"

// Adds layers to the fixture's running layer manager and checks how they are cleared, found,
// submitted and released. The manager's table does not keep a layer alive: a layer stays findable
// while a Pointer or a pending submission holds it, and leaves the table with the last reference.
// Submissions gather on the game side until Frame draws them and empties that side. Tests
// therefore submit first, call Frame, and only then look at what the callbacks counted.
class LayerManager : public RenderFixture {
protected:
    Pointer<CRenderLayer> Add(const char* name, u32 flags, bool depth = true, u32 sprites = 0) {
        return Layers().AddLayer(name, Target("Main"), depth ? Target("MainDepth") : nullptr, flags, sprites,
                                 CRenderLayer::DrawCallback(), 0);
    }
};

TEST_F(LayerManager, ClearFlagsGiveTheTargetModes) {
    // Flag 1 clears colour at once and 8 clears it on first use; with both set, as in 9, clearing
    // at once wins. Flag 4 clears depth, and a layer without a depth target leaves that mode unset
    // whatever its flags say.
    struct {
        u32 flags;
        bool depth;
        u32 colour, depthMode;
    } cases[] = {
        {7, true, TARGETCLEAR_NOW, TARGETCLEAR_NOW},     {6, true, TARGETCLEAR_KEEP, TARGETCLEAR_NOW},
        {8, true, TARGETCLEAR_ON_USE, TARGETCLEAR_KEEP},        {9, true, TARGETCLEAR_NOW, TARGETCLEAR_KEEP},
        {4, true, TARGETCLEAR_KEEP, TARGETCLEAR_NOW},          {7, false, TARGETCLEAR_NOW, TARGETCLEAR_UNSET},
        {0, true, TARGETCLEAR_KEEP, TARGETCLEAR_KEEP},
    };
    for (const auto& c : cases) {
        Pointer<CRenderLayer> l = Add("Flags", c.flags, c.depth);
        const SRenderTargetSet& t = l->GetTargets().Plain();
        // An assertion, because the checks below read the first colour entry.
        ASSERT_EQ(t.uColourCount, 1u);
        EXPECT_EQ(t.aColour[0].uClearMode, c.colour) << "flags " << c.flags;
        EXPECT_EQ(t.uDepthClearMode, c.depthMode) << "flags " << c.flags;
        EXPECT_FLOAT_EQ(t.aColour[0].aColour[3], 1.0f);
    }
}

TEST_F(LayerManager, FindLayerGivesACountedReferenceToTheFirstOfTheName) {
    Pointer<CRenderLayer> a = Add("Same", 0);
    Pointer<CRenderLayer> b = Add("Same", 0);
    Pointer<CRenderLayer> found = Layers().FindLayer("Same");
    EXPECT_EQ(found.Get(), a.Get());
    const i32 refs = a->GetRefCount();
    EXPECT_GE(refs, 2);
    // The finder's reference keeps the layer alive after its owner lets go.
    CRenderLayer* raw = a.Get();
    a.Reset();
    // The reference FindLayer returns here is a temporary that ends with the statement, so found
    // is again the sole owner afterwards.
    EXPECT_EQ(Layers().FindLayer("Same").Get(), raw);
    found.Reset();
    // With its last reference gone the first layer has left the table, and the name now leads to
    // the second.
    EXPECT_EQ(Layers().FindLayer("Same").Get(), b.Get());
    EXPECT_FALSE(Layers().FindLayer("Unknown"));
}

TEST_F(LayerManager, DestroyingALayerKeepsTheTableOrder) {
    // The fixture may have layers of its own, so positions are counted from here.
    const u32 before = Layers().GetLayerCount();
    Pointer<CRenderLayer> l[5];
    const char* names[5] = {"L1", "L2", "L3", "L4", "L5"};
    for (int i = 0; i < 5; ++i)
        l[i] = Add(names[i], 0);
    l[2].Reset();
    ASSERT_EQ(Layers().GetLayerCount(), before + 4);
    // The later layers move down one place. Filling the gap with the last layer would give 0, 1,
    // 4, 3 and change the order.
    const int expect[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Layers().GetLayer(before + i).Get(), l[expect[i]].Get());
}

TEST_F(LayerManager, TargetAccessorsAndSetters) {
    Pointer<CRenderLayer> none = Layers().AddLayer("None", nullptr, nullptr, 7, 0, CRenderLayer::DrawCallback(), 0);
    Pointer<CRenderLayer> none2 = Layers().AddLayer("None2", nullptr, nullptr, 7, 0, CRenderLayer::DrawCallback(), 0);
    EXPECT_FALSE(none->GetColourTarget(0));
    // The accessor returns a reference, so a missing target needs an object to refer to. Equal
    // addresses show that different layers and indices share a single empty one.
    EXPECT_EQ(&none->GetColourTarget(0), &none2->GetColourTarget(3));
    // Flags 7 ask for a depth clear, but there is no depth target to apply it to.
    EXPECT_EQ(none->GetTargets().Plain().uDepthClearMode, u32(TARGETCLEAR_UNSET));

    Pointer<CRenderLayer> l = Add("Setters", 1);
    const f32 red[4] = {1, 0, 0, 1};
    l->SetClearColour(red);
    EXPECT_FLOAT_EQ(l->GetTargets().Plain().aColour[0].aColour[0], 1.0f);
    // Setting the colour must leave the target in the same entry alone.
    EXPECT_EQ(l->GetTargets().Plain().aColour[0].pTarget, Target("Main"));
    l->SetDepthStencilClear(0.5f, 3);
    EXPECT_FLOAT_EQ(l->GetTargets().Plain().fDepthClear, 0.5f);
    EXPECT_EQ(l->GetTargets().Plain().uStencilClear, 3u);
    EXPECT_FALSE(l->HasViewport());
    l->SetViewport(0, 0, 0.5f, 0.5f);
    EXPECT_TRUE(l->HasViewport());
    l->ClearViewport();
    EXPECT_FALSE(l->HasViewport());
}

TEST_F(LayerManager, SubmissionsGoToTheGameSideAndAreCapped) {
    Pointer<CRenderLayer> l = Add("Many", 0);
    for (int i = 0; i < 101; ++i)
        l->Submit();
    for (int i = 0; i < 6; ++i)
        l->SubmitEarly();
    // Ordinary and early submissions are counted in separate lists, with room for 100 and 5. One
    // more than fits was submitted to each, and the extra one is dropped.
    EXPECT_EQ(Layers().GameSideCount(false), 100u);
    EXPECT_EQ(Layers().GameSideCount(true), 5u);
    Frame();
    EXPECT_EQ(Layers().GameSideCount(false), 0u);
}

TEST_F(LayerManager, ASubmittedLayerLivesUntilItsFrameIsDrawn) {
    std::atomic<u32> drawn{0};
    struct SCounter {
        std::atomic<u32>* n;
        void Draw(CRenderContext&, u32) { n->fetch_add(1); }
    } counter{&drawn};
    // The callback keeps a pointer to the local counter, so the frame that calls it has to be
    // drawn before this test returns.
    Pointer<CRenderLayer> l = Layers().AddLayer("Transient", Target("Main"), nullptr, 0, 0,
                                                CRenderLayer::DrawCallback(&counter, &SCounter::Draw), 0);
    l->Submit();
    l->Submit();  // drawn twice
    // From here only the two pending submissions hold the layer.
    l.Reset();
    EXPECT_TRUE(Layers().FindLayer("Transient"));
    Frame();
    EXPECT_EQ(drawn.load(), 2u);
    // Drawing the frame released the submissions' references, and the layer went with them.
    EXPECT_FALSE(Layers().FindLayer("Transient"));
}

TEST_F(LayerManager, LayerWithoutTargetsStillRunsItsCallback) {
    std::atomic<u32> drawn{0};
    struct SCounter {
        std::atomic<u32>* n;
        // Adding the argument instead of 1 checks two things at once: a total of 5 means one call
        // that received the 5 given to AddLayer.
        void Draw(CRenderContext&, u32 arg) { n->fetch_add(arg); }
    } counter{&drawn};
    Pointer<CRenderLayer> l = Layers().AddLayer("Bare", nullptr, nullptr, 0, 0,
                                                CRenderLayer::DrawCallback(&counter, &SCounter::Draw), 5);
    l->Submit();
    Frame();
    EXPECT_EQ(drawn.load(), 5u);
}

TEST_F(LayerManager, UploadsBeyondTwentyAreDropped) {
    Pointer<CRenderLayer> l = Add("Uploads", 0);
    SUploadRecord r;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(l->AddUpload(r));
    // The refusal is reported to the caller, and the twenty records already held stay as they are.
    EXPECT_FALSE(l->AddUpload(r));
    EXPECT_EQ(l->Uploads().GameCount(), 20u);
}

TEST_F(LayerManager, RenderClassesAreRegisteredButNotCreatedByName) {
    Pointer<CSceneLayer> scene = Layers().AddScene("KindOf", 1, 8, 1024);
    // The type check follows the whole chain of bases, from the scene layer through CRenderLayer
    // up to IRenderResource, and says no to a type outside it.
    EXPECT_TRUE(scene->GetTypeInfo()->IsKindOf(HashName("CRenderLayer")));
    EXPECT_TRUE(scene->GetTypeInfo()->IsKindOf(HashName("IRenderResource")));
    EXPECT_FALSE(scene->GetTypeInfo()->IsKindOf(HashName("IBuffer")));
    for (const char* name : {"CRenderLayer", "CSceneLayer", "CRenderLayerManager", "CCamera", "CSpritePool",
                             "CPostFX_Bloom", "CDebugObjectManager", "CDynamicQuadObject"})
        EXPECT_EQ(TypeRegistry::Create(name), nullptr) << name;
}
