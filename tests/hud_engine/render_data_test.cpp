// Double-buffered render data at the frame flip: what is listed and when,
// tokens of other threads, and the binding providers' change rules.
#include "tests/render/gl_recorder.h"

#include "core/commit/context_table.h"
#include "render/shaders/data_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>
#include <thread>

namespace {

// The proxy's list block, seen from a test.
class CProbeProxy final : public CDataProviderProxy {
public:
    u32 ListToken() const { return m_list.m_uContext; }
    bool Listed() const { return m_list.m_bListed != 0; }
};

// A record provider whose blocks a test lists without touching their copies.
class CProbeRecord final : public CDataProviderConstantBufferBase {
public:
    void Mark(u32 context) {
        RecordClass().MarkWritten(m_record, context);
        BaseClass().MarkWritten(m_base, context);
    }
};

class RenderData : public ::testing::Test {
protected:
    void SetUp() override {
        GL::SetThreadApi(&GLRecorder::Table());
        m_table = ContextTable::Create();
        m_table->RegisterOwnerThread();
        ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
        Flip();
    }
    void TearDown() override {
        Flip();
        ResourceRegistry::Instance().UpdateLane(1);
        GL::SetThreadApi(nullptr);
    }
    void Flip() { m_table->Flush(); }
    static u32 ListedRecords() { return CDataProviderConstantBufferBase::RecordClass().DirtyCount(); }
    static u32 ListedBindings() { return CDataProviderBindingArray::BindingClass().DirtyCount(); }

    ContextTable* m_table = nullptr;
};

TEST_F(RenderData, TwoWritesBeforeAFlipListTheBlockOnceAndCountTwice) {
    Pointer<CDataProviderConstantBuffer> p = RenderResource::Create<CDataProviderConstantBuffer>();
    p->Init(nullptr, "Frame", nullptr);
    Flip();
    const u16 changes = p->Counts(1).uChange;
    const u32 listed = ListedRecords();
    for (f32 v : {5.0f, 6.0f}) std::memcpy(p->GetWriteRecord(1) + 68, &v, 4);
    EXPECT_EQ(ListedRecords(), listed + 1) << "listed once";
    EXPECT_EQ(p->Counts(1).uChange, u16(changes + 2));
    Flip();
    f32 render = 0;
    std::memcpy(&render, p->GetRecord(0) + 68, 4);
    EXPECT_EQ(render, 6.0f) << "the render side holds the last write";
    EXPECT_EQ(ListedRecords(), listed);
}

TEST_F(RenderData, AWaitingProviderThatIsDestroyedLeavesTheList) {
    const u32 listed = ListedRecords();
    {
        Pointer<CDataProviderConstantBuffer> p = RenderResource::Create<CDataProviderConstantBuffer>();
        p->GetWriteRecord(1)[0] = 1;
        EXPECT_EQ(ListedRecords(), listed + 1);
    }
    EXPECT_EQ(ListedRecords(), listed);
    Flip();  // must not reach the freed block
}

TEST_F(RenderData, TheMaterialBlockStartsWithItsDefaults) {
    Pointer<CDataProviderConstantBuffer208> p = RenderResource::Create<CDataProviderConstantBuffer208>();
    for (u32 side : {0u, 1u}) {
        f32 f[52];
        std::memcpy(f, p->GetRecord(side), sizeof(f));
        for (u32 i = 0; i < 52; ++i) {
            const f32 want = i == 31 || i == 35 ? 1.0f : i == 44 ? 0.2f : i == 45 ? 0.25f : i == 46 ? 1.5f : 0.0f;
            EXPECT_EQ(f[i], want) << "float " << i << " side " << side;
        }
    }
    EXPECT_EQ(p->GetRecordSize(), 208u);
}

TEST_F(RenderData, AResourceAlreadyBoundDoesNotMarkTheBlock) {
    Pointer<CTexture> a = RenderResource::Create<CTexture>();
    Pointer<CTexture> b = RenderResource::Create<CTexture>();
    Pointer<CDataProviderResourceArray> arr = RenderResource::Create<CDataProviderResourceArray>();
    const u32 h = HashName("diffuseMap1").Value();
    arr->SetResourceByHash(h, a.Get());
    arr->SetResourceByHash(h, a.Get());  // the name bound twice
    Flip();
    const u32 listed = ListedBindings();
    EXPECT_EQ(arr->UpdateResource(h, a.Get(), 0, 1), 0u);
    EXPECT_EQ(ListedBindings(), listed) << "nothing changed: not listed";
    EXPECT_EQ(arr->UpdateResource(h, b.Get(), 0, 1), 1u);
    EXPECT_EQ(ListedBindings(), listed + 1);
    Flip();
    ASSERT_EQ(arr->GetBindingCount(0), 2u);
    // Both bindings of the name now hold b: lookups find b whichever they meet.
    EXPECT_EQ(arr->FindResource(h, 0).pObject, b.Get());
    EXPECT_EQ(arr->GetResource(h, 0).object.Get(), b.Get());
    arr->ReleaseGpuObjects();
    Flip();
}

TEST_F(RenderData, RemovingAnAbsentProviderMarksNothingAndATwiceAddedOneGoesOnce) {
    Pointer<CProbeProxy> proxy = RenderResource::Create<CProbeProxy>();
    Pointer<CDataProviderResourceArray> x = RenderResource::Create<CDataProviderResourceArray>();
    Pointer<CDataProviderResourceArray> y = RenderResource::Create<CDataProviderResourceArray>();
    proxy->AddProvider(x.Get());
    proxy->AddProvider(y.Get());
    proxy->AddProvider(x.Get());
    Flip();
    Pointer<CDataProviderResourceArray> absent = RenderResource::Create<CDataProviderResourceArray>();
    proxy->RemoveProvider(absent.Get());
    EXPECT_FALSE(proxy->Listed());
    proxy->RemoveProvider(x.Get());
    EXPECT_TRUE(proxy->Listed());
    EXPECT_EQ(proxy->GetProviderCount(1), 2u);
    Flip();
    EXPECT_EQ(proxy->GetProviderCount(0), 2u) << "the later x and y stay";
    Pointer<CTexture> t = RenderResource::Create<CTexture>();
    x->SetResource("diffuseMap1", t.Get());
    Flip();
    // y comes first now; it binds nothing, so x (the second entry) answers.
    EXPECT_EQ(proxy->FindResource(HashName("diffuseMap1").Value(), 0).pProvider, x.Get());
    proxy.Reset();
    x->ReleaseGpuObjects();
}

TEST_F(RenderData, AChangeFromAThreadWithoutATokenWaitsForever) {
    Pointer<CProbeProxy> proxy = RenderResource::Create<CProbeProxy>();
    Pointer<CDataProviderResourceArray> x = RenderResource::Create<CDataProviderResourceArray>();
    Flip();
    std::thread other([&] { proxy->AddProvider(x.Get()); });
    other.join();
    EXPECT_EQ(proxy->ListToken(), 0xFFFFFFFFu);
    for (int i = 0; i < 2; ++i) Flip();
    EXPECT_TRUE(proxy->Listed()) << "no flip accepts the unregistered thread's token";
    EXPECT_EQ(proxy->GetProviderCount(0), 0u);
    // The game thread's next change carries its own token and publishes.
    proxy->RemoveProvider(x.Get());
    proxy->AddProvider(x.Get());
    EXPECT_EQ(proxy->ListToken(), 1u);
    Flip();
    EXPECT_EQ(proxy->GetProviderCount(0), 1u);
}

TEST_F(RenderData, MarksThatSkipTheLockDuringFlipsLoseNoBlock) {
    // A writer marks blocks, listed or not, while the flips run: the listed
    // flag is read without the lock, so the list must stay whole. Only the
    // marks race the flips: the copies themselves are never written while a
    // flip may publish them: the owner thread, which writes them, flips.
    std::vector<Pointer<CProbeRecord>> blocks(64);
    for (auto& b : blocks) b = RenderResource::Create<CProbeRecord>();
    Flip();
    const u32 listed = ListedRecords();
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop.load()) Flip();
    });
    for (u32 round = 0; round < 2000; ++round)
        for (u32 i = round % 3; i < blocks.size(); i += 3) blocks[i]->Mark(ContextTable::kOwnerId);
    stop.store(true);
    flipper.join();
    for (auto& b : blocks) b->GetWriteRecord(1, 1)[64] = 9;
    EXPECT_EQ(ListedRecords(), listed + u32(blocks.size())) << "each block listed exactly once";
    Flip();
    EXPECT_EQ(ListedRecords(), listed);
    for (auto& b : blocks) EXPECT_EQ(b->GetRecord(0)[64], 9);
}

}  // namespace
