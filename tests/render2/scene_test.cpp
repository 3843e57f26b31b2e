// Scene layers: recording on the game side, sorted replay on the render
// thread, seen through callbacks the replay runs.
#include "render/scene/scene_layer.h"
#include "tests/render2/render_fixture.h"

#include <mutex>

namespace {
// Ids are added on the render thread and read on the test's thread, so both sides take the lock.
struct SReplayLog {
    std::mutex lock;
    std::vector<int> ids;
    void Add(int id) {
        std::lock_guard<std::mutex> g(lock);
        ids.push_back(id);
    }
};

// Submits one item with its key; its recorded drawing notes its id when
// the render thread replays it.
class CKeyed : public ISceneRenderable {
public:
    CKeyed(int id, u64 key, SReplayLog* log) : m_iId(id), m_uKey(key), m_pLog(log) {}
    void Submit(RenderQueue& list, u32 layerValue, CCamera*, u32, u32) override {
        SRenderItem item;
        item.pRenderable = this;
        item.uSortKey = m_uKey;
        item.uLayerValue = layerValue;
        list.AddItem(item);
        // Lets a test tell a renderable that was never asked from one whose item was refused.
        ++m_uSubmits;
    }
    // Only a callback is recorded here. The id is noted when that callback runs, so the log shows
    // the order of replay and not that of recording.
    void Render(CRenderContext& context, u32) override { context.RunCallback(ContextCallback(this, &CKeyed::Replayed)); }
    void Replayed(CRenderContext&) { m_pLog->Add(m_iId); }
    u32 m_uSubmits = 0;

private:
    int m_iId;
    u64 m_uKey;
    SReplayLog* m_pLog;
};

Pointer<CKeyed> Make(int id, u64 key, SReplayLog* log) {
    return ResourceRegistry::Instance().Create<CKeyed>(nullptr, id, key, log);
}
}  // namespace

TEST(SceneReplayOrder, KeysSortStablyAfterItemZero) {
    RadixSortBuffer sort;
    sort.Setup(8, 20, 0xFFFFF);
    std::vector<SceneItem> items(4);
    // Item 0 stays in front without being sorted. The others have keys 5, 3 and 5, which gives 2
    // first, then 1 and 3 in their old order.
    const u64 keys[4] = {0, 5, 3, 5};
    for (int i = 0; i < 4; ++i)
        items[i].uSortKey = keys[i];
    std::vector<u32> order;
    CSceneLayer::ReplayOrder(items, sort, order);
    EXPECT_EQ(order, (std::vector<u32>{0, 2, 1, 3}));
    // Keys differing only above the low 44 bits are equal.
    items[1].uSortKey = 1 + (1ull << 50);
    items[2].uSortKey = 1;
    items[3].uSortKey = 0;
    // With bit 50 lost, items 1 and 2 both have key 1 and keep their order behind item 3 with key
    // 0. The order vector is reused, so each call must replace its contents.
    CSceneLayer::ReplayOrder(items, sort, order);
    EXPECT_EQ(order, (std::vector<u32>{0, 3, 1, 2}));
    // Only item 0: the set-up alone.
    items.resize(1);
    CSceneLayer::ReplayOrder(items, sort, order);
    EXPECT_EQ(order, (std::vector<u32>{0}));
}

class SceneLayer : public RenderFixture {
protected:
    // A scene with one view of mask 1 on the main target. The item limit includes the view's own
    // set-up item, so a limit of 3 leaves room for two renderables.
    Pointer<CSceneLayer> Scene(u32 items = 1000) {
        Pointer<CSceneLayer> s = Layers().AddScene("DebugScene", 1, items, 3072);
        CTexture* main = Target("Main");
        s->AddView(1, 1, &main, Target("MainDepth"), 0, 1000, nullptr);
        return s;
    }
    SReplayLog m_log;
};

TEST_F(SceneLayer, RecordedItemsReplayInKeyOrder) {
    Pointer<CSceneLayer> scene = Scene();
    // Keys 5, 3 and 5 put id 2 first; ids 1 and 3 tie and stay in the order recorded.
    Pointer<CKeyed> a = Make(1, 5, &m_log), b = Make(2, 3, &m_log), c = Make(3, 5, &m_log);
    for (CKeyed* r : {a.Get(), b.Get(), c.Get()})
        scene->RecordBatch(*r, 0, ConditionCallback(), 0);
    // Item 0 (the view set-up) once, then one item per renderable.
    EXPECT_EQ(scene->GetView(0).items.GameSide().size(), 4u);
    scene->Submit();
    Frame();
    std::lock_guard<std::mutex> g(m_log.lock);
    EXPECT_EQ(m_log.ids, (std::vector<int>{2, 1, 3}));
}

TEST_F(SceneLayer, ARenderableOfAnotherMaskRecordsNothing) {
    Pointer<CSceneLayer> scene = Scene();
    Pointer<CKeyed> r = Make(1, 5, &m_log);
    // The view's mask is 1, so the two share no bit. Submit is then never called, and not even the
    // view's set-up item is recorded, which is why the list is empty and not one long.
    r->m_uViewMask = 2;
    scene->RecordBatch(*r, 0, ConditionCallback(), 0);
    EXPECT_EQ(r->m_uSubmits, 0u);
    EXPECT_TRUE(scene->GetView(0).items.GameSide().empty());
}

TEST_F(SceneLayer, DebugSceneViewStartsWithItsCamera) {
    Pointer<CSceneLayer> scene = Scene();
    // The test assigns no camera itself; the view already has one once the scene and its view are
    // added.
    CCamera* camera = scene->GetView(0).pCamera.Get();
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->Params(1).fFieldOfView, 75.0f);
    EXPECT_FLOAT_EQ(camera->Params(1).fNear, 0.1f);
    EXPECT_FLOAT_EQ(camera->Params(1).fFar, 1000.0f);
    EXPECT_FLOAT_EQ(camera->Params(1).fAspect, 1.0f);
    EXPECT_FALSE(scene->GetView(0).bViewport);
    scene->SetViewport(0, 0, 0.5f, 0.5f, 0);
    EXPECT_TRUE(scene->GetView(0).bViewport);
    ASSERT_NE(scene->GetSpritePool(), nullptr);
}

TEST_F(SceneLayer, ViewsKeepTheirAddressesWhenMoreAreAdded) {
    // The frame-flip registry holds each view's item list: adding views
    // must never move the lists it holds.
    Pointer<CSceneLayer> scene = Scene();
    CSceneViewItemList* first = &scene->GetView(0).items;
    CTexture* main = Target("Main");
    // Enough additions to make a container that stores its elements in one block grow and move
    // them. The new views have mask 2, so the renderable of mask 1 below is recorded in the first
    // view alone and its id is logged once.
    for (int i = 0; i < 40; ++i)
        scene->AddView(2, 1, &main, nullptr, 0, 0, nullptr);
    EXPECT_EQ(&scene->GetView(0).items, first);
    Pointer<CKeyed> r = Make(7, 1, &m_log);
    r->m_uViewMask = 1;
    scene->RecordBatch(*r, 0, ConditionCallback(), 0);
    scene->Submit();
    Frame();
    std::lock_guard<std::mutex> g(m_log.lock);
    EXPECT_EQ(m_log.ids, (std::vector<int>{7}));
}

TEST_F(SceneLayer, ItemsBeyondTheCapacityAreRefused) {
    Pointer<CSceneLayer> scene = Scene(3);
    // Holds every renderable until the replay is over, since the recorded callbacks are bound to
    // these objects.
    std::vector<Pointer<CKeyed>> rs;
    for (int i = 0; i < 5; ++i) {
        // The keys fall from 10 to 6. After the set-up item only ids 0 and 1 fit, with keys 10 and
        // 9, so they replay as 1, 0. Later items are refused even though their keys are lower;
        // they do not push out earlier ones.
        rs.push_back(Make(i, u64(10 - i), &m_log));
        scene->RecordBatch(*rs.back(), 0, ConditionCallback(), 0);
    }
    EXPECT_EQ(scene->GetView(0).items.GameSide().size(), 3u);
    scene->Submit();
    Frame();
    std::lock_guard<std::mutex> g(m_log.lock);
    EXPECT_EQ(m_log.ids, (std::vector<int>{1, 0}));
}
