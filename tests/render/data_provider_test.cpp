// Double-buffered providers, proxies and shader instances: commits at the
// flip, priority of providers, binding resolution and the bind step.
#include "gl_recorder.h"

#include "core/commit/context_table.h"
#include "render/context/render_context_hardware.h"
#include "render/context/render_context_software.h"
#include "render/shaders/data_provider.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Runs the provider and shader instance code on one thread against the recording GL table, so no
// driver is needed. Writes go to side 1 and show there at once; Flip commits them to side 0, which
// the render side reads. Proxies and shader instances search their providers by name hash, and the
// contexts then bind what was found. Side arguments therefore decide whether a test needs a flip
// first: lookups on side 1 don't, lookups on side 0 do.
class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table goes in before the device exists, so that GL calls made while the device
        // initialises already reach the recorder.
        GL::SetThreadApi(&GLRecorder::Table());
        m_table = ContextTable::Create();
        m_table->RegisterOwnerThread();
        // Lane 1 is given to the test's thread because TearDown drains that lane from here.
        ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
        m_device = RenderResource::Create<CRenderDevice>();
        m_device->Initialise();
    }
    void TearDown() override {
        m_device->Shutdown();
        m_device.Reset();
        // Drained after the device is dropped, to take in what its release queued, and before the
        // GL table is removed, so that any GL call made by a release still has a table to go
        // through.
        ResourceRegistry::Instance().UpdateLane(1);
        GL::SetThreadApi(nullptr);
    }
    void Flip() { m_table->Flush(); }

    // A shader whose table names one constant buffer, one resource and one
    // sampler.
    Pointer<CShader> TableShader(const char* buffer, const char* resource, const char* sampler) {
        // Each of the three kinds gets exactly one entry, so whatever a test binds is at index 0
        // of its list. The lists are built from m_aConstants, so BuildConstantLists has to come
        // after the last add.
        Pointer<CShader> s = RenderResource::Create<CShader>();
        auto add = [&](const char* name, u8 kind) {
            SShaderConstant c;
            c.m_uNameHash = HashName(name).Value();
            c.m_eKind = kind;
            c.m_szName = name;
            s->m_aConstants.push_back(c);
        };
        add(buffer, SHADER_CONSTANT_BUFFER);
        add(resource, SHADER_CONSTANT_RESOURCE);
        add(sampler, SHADER_CONSTANT_SAMPLER);
        s->BuildConstantLists();
        return s;
    }
    // A 4x4 texture without texel data. Each call makes a separate object, so tests can tell by
    // pointer which provider supplied a binding.
    Pointer<CTexture> Texture() {
        Pointer<CTexture> t = RenderResource::Create<CTexture>();
        t->Initialise(m_device.Get(), GL_RGBA8, 1, 4, 4, 1, 0, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
        return t;
    }

    ContextTable* m_table = nullptr;
    Pointer<CRenderDevice> m_device;
};

TEST_F(ProviderTest, TwoWritesInAFrameCommitOnceWithTheLastContents) {
    Pointer<CDataProviderConstantBuffer> p = RenderResource::Create<CDataProviderConstantBuffer>();
    p->Init(m_device.Get(), "Frame", nullptr);
    // Commits what Init wrote, so that the count taken next is a settled baseline.
    Flip();
    const u16 before = p->Counts(0).uChange;
    f32 v = 2.0f;
    // Offset 64 is the first float after the leading 4x4 matrix (16 floats of 4 bytes).
    std::memcpy(p->GetWriteRecord(1) + 64, &v, 4);
    v = 3.0f;
    std::memcpy(p->GetWriteRecord(1) + 64, &v, 4);
    f32 read = 0;
    std::memcpy(&read, p->GetRecord(0) + 64, 4);
    EXPECT_EQ(read, 1.0f);  // the render side still has the default
    Flip();
    std::memcpy(&read, p->GetRecord(0) + 64, 4);
    EXPECT_EQ(read, 3.0f);
    // The count follows the calls to GetWriteRecord, not the commits: two calls and a single flip
    // move it by 2.
    EXPECT_EQ(p->Counts(0).uChange, before + 2);
    // The write copy starts as the committed one: a partial write keeps the rest.
    std::memcpy(&read, p->GetRecord(1) + 64, 4);
    EXPECT_EQ(read, 3.0f);
    std::memcpy(&read, p->GetRecord(1), 4);
    EXPECT_EQ(read, 1.0f);  // matrix[0][0] of the default identity
    // The flip took the record off the dirty list, and the GetRecord reads since then did not put
    // it back.
    EXPECT_EQ(CDataProviderConstantBufferBase::RecordClass().DirtyCount(), 0u);
}

TEST_F(ProviderTest, EarlierProviderWinsOnEachSide) {
    Pointer<CTexture> a = Texture(), b = Texture();
    Pointer<CDataProviderResourceArray> first = RenderResource::Create<CDataProviderResourceArray>();
    Pointer<CDataProviderResourceArray> second = RenderResource::Create<CDataProviderResourceArray>();
    first->SetResource("diffuseMap", a.Get());
    second->SetResource("diffuseMap", b.Get());
    second->SetResource("normalMap", b.Get());
    Pointer<CDataProviderProxy> proxy = RenderResource::Create<CDataProviderProxy>();
    // The order of these calls is the priority: "diffuseMap" is in both providers and comes from
    // the first, while "normalMap" is missing there and the search goes on to the second.
    proxy->AddProvider(first.Get());
    proxy->AddProvider(second.Get());
    const u32 diffuse = HashName("diffuseMap").Value();
    EXPECT_EQ(proxy->FindResource(diffuse, 1).pObject, a.Get());
    EXPECT_EQ(proxy->FindResource(diffuse, 1).pProvider, first.Get());
    EXPECT_EQ(proxy->FindResource(diffuse, 0).pObject, nullptr);  // not committed yet
    Flip();
    EXPECT_EQ(proxy->FindResource(diffuse, 0).pObject, a.Get());
    EXPECT_EQ(proxy->FindResource(HashName("normalMap").Value(), 0).pObject, b.Get());
    // The provider list is double-buffered like the bindings. Side 1 loses the provider at once
    // and finds b, while side 0 still finds a because no flip follows.
    proxy->RemoveProvider(first.Get());
    EXPECT_EQ(proxy->FindResource(diffuse, 1).pObject, b.Get());
    EXPECT_EQ(proxy->FindResource(diffuse, 0).pObject, a.Get());
    EXPECT_EQ(proxy->FindResource(HashName("missing").Value(), 1).pObject, nullptr);
}

TEST_F(ProviderTest, UpdateChangesEveryBindingOfTheNameOrAppends) {
    Pointer<CTexture> a = Texture(), b = Texture();
    Pointer<CDataProviderResourceArray> arr = RenderResource::Create<CDataProviderResourceArray>();
    const u32 h = HashName("diffuseMap").Value();
    EXPECT_EQ(arr->UpdateResource(h, a.Get(), 0, 1), 1u);  // appended
    EXPECT_EQ(arr->UpdateResource(h, a.Get(), 0, 1), 0u);  // same object
    // Setting a name that is already held adds another binding, which is why the count below is 2.
    arr->SetResourceByHash(h, a.Get());
    // The result is 1 while the array holds two bindings, so it can't be read as the number held.
    EXPECT_EQ(arr->UpdateResource(h, b.Get(), 0, 1), 1u);
    EXPECT_EQ(arr->GetBindingCount(1), 2u);
    EXPECT_EQ(arr->FindResource(h, 1).pObject, b.Get());
    arr->ReleaseGpuObjects();
    EXPECT_EQ(arr->GetBindingCount(1), 0u);
}

TEST_F(ProviderTest, WriteUnderAnOpenTransactionWaitsForItsRelease) {
    Pointer<CTexture> a = Texture();
    Pointer<CDataProviderSamplerArray> arr = RenderResource::Create<CDataProviderSamplerArray>();
    Pointer<CSamplerState> s = m_device->m_aSamplerPresets[1];
    u32 id = 0;
    // The write is made on another thread under its own transaction, which stays open after the
    // thread has ended, until Release is called with its id.
    std::thread loader([&] {
        id = m_table->Acquire();
        arr->SetSampler("SAMPLER_diffuseMap", s.Get());
    });
    // Joined before the first assertion: a failed ASSERT returns from the test, and destroying a
    // joinable std::thread terminates the program. The join also makes the write to id visible
    // here.
    loader.join();
    ASSERT_GE(id, 2u);
    const u32 h = HashName("SAMPLER_diffuseMap").Value();
    Flip();
    EXPECT_EQ(arr->FindSampler(h, 0).pObject, nullptr);  // the loader still holds its transaction
    m_table->Release(id);
    Flip();
    EXPECT_EQ(arr->FindSampler(h, 0).pObject, s.Get());
}

TEST_F(ProviderTest, TheLastObjectOfAClassUnregistersItsUpdater) {
    // Settles registrations still pending from the set-up, so that base doesn't shift at the next
    // flip.
    Flip();
    const u32 base = m_table->ManagerCount();
    {
        Pointer<CDataProviderProxy> p = RenderResource::Create<CDataProviderProxy>();
        Flip();
        EXPECT_EQ(m_table->ManagerCount(), base + 2);  // the provider base and the proxy lists
        EXPECT_EQ(CDataProviderProxy::ListClass().LiveCount(), 1u);
    }
    // The proxy died with the scope above; the manager count is compared after this flip. Creating
    // another one afterwards shows that the class can register again.
    Flip();
    EXPECT_EQ(m_table->ManagerCount(), base);
    Pointer<CDataProviderProxy> again = RenderResource::Create<CDataProviderProxy>();
    Flip();
    EXPECT_EQ(m_table->ManagerCount(), base + 2);
}

TEST_F(ProviderTest, ResolveKeepsFilledSlotsUntilAReset) {
    Pointer<CShader> shader = TableShader("Frame", "diffuseMap", "SAMPLER_diffuseMap");
    Pointer<CShaderInstance> inst = RenderResource::Create<CShaderInstance>();
    inst->SetShader(shader.Get());
    Pointer<CTexture> a = Texture(), b = Texture();
    Pointer<CDataProviderResourceArray> late = RenderResource::Create<CDataProviderResourceArray>();
    Pointer<CDataProviderResourceArray> early = RenderResource::Create<CDataProviderResourceArray>();
    late->SetResource("diffuseMap", a.Get());
    inst->AddProvider(late.Get());
    EXPECT_TRUE(inst->AreBindingsStale());
    inst->ResolveBindings(1);
    EXPECT_FALSE(inst->AreBindingsStale());
    EXPECT_EQ(inst->GetResourceBinding(0), a.Get());
    EXPECT_EQ(inst->GetConstantBufferBinding(0), nullptr);  // no provider has "Frame"
    // One source for three named constants: only the texture slot found a provider.
    EXPECT_EQ(inst->GetSourceCount(), 1u);
    early->SetResource("diffuseMap", b.Get());
    inst->RemoveProvider(late.Get());
    inst->AddProvider(early.Get());
    // Slot 0 is already filled, so resolving again leaves a in place although its provider has
    // been removed. Only the reset empties the slot and lets b in.
    inst->ResolveBindings(1);
    EXPECT_EQ(inst->GetResourceBinding(0), a.Get());
    inst->ResetBindings(1);
    EXPECT_TRUE(inst->AreBindingsStale());
    inst->ResolveBindings(1);
    EXPECT_EQ(inst->GetResourceBinding(0), b.Get());
}

TEST_F(ProviderTest, BindTakesEmptySlotsFromTheFallbackThenTheDefaultProvider) {
    Pointer<CShader> shader = TableShader("Frame", "diffuseMap", "SAMPLER_diffuseMap");
    Pointer<CShaderInstance> inst = RenderResource::Create<CShaderInstance>();
    inst->SetShader(shader.Get());
    Pointer<CDataProviderConstantBuffer> frame = RenderResource::Create<CDataProviderConstantBuffer>();
    frame->Init(m_device.Get(), "Frame", nullptr);
    Pointer<CTexture> tex = Texture();
    Pointer<CDataProviderResourceArray> defaults = RenderResource::Create<CDataProviderResourceArray>();
    defaults->SetResource("diffuseMap", tex.Get());
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 1024, false);
    sw->SetDefaultDataProvider(defaults.Get(), 1);
    SCommandChunk* c = sw->CurrentChunk();
    // Kept as an offset so that the walk skips whatever the set-up calls recorded. Both binds are
    // read through this one chunk.
    const i64 start = c->pWrite - c->pData;
    // The instance has no providers of its own, so every slot starts empty: "Frame" comes from the
    // fallback passed here and "diffuseMap" from the default provider. The sampler is in neither,
    // yet its list is still recorded.
    sw->BindShaderInstance(inst.Get(), 1, 1, frame.Get());
    // Records: the fallback's upload (data, update), then the three lists.
    const u8* p = c->pData + start;
    std::vector<u32> codes;
    std::vector<const Cmd::SList*> lists;
    while (p < c->pWrite) {
        const auto* h = reinterpret_cast<const Cmd::SHeader*>(p);
        codes.push_back(h->uCode);
        if (h->uCode == ERENDERCMD_SETCONSTANTBUFFERS || h->uCode == ERENDERCMD_SETRESOURCES)
            lists.push_back(reinterpret_cast<const Cmd::SList*>(p));
        // Records differ in size, so each step takes the length from the current header.
        p += Cmd::RecordSize(h);
    }
    // The order matters as well as the set: the buffer's contents are uploaded before the list
    // that binds it.
    EXPECT_EQ(codes, (std::vector<u32>{ERENDERCMD_DATA, ERENDERCMD_UPDATEBUFFER, ERENDERCMD_SETCONSTANTBUFFERS,
                                       ERENDERCMD_SETRESOURCES, ERENDERCMD_SETSAMPLERS}));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]->apItems[0], frame->GetBuffer());
    EXPECT_EQ(lists[0]->uStage, 1u);
    EXPECT_EQ(lists[1]->apItems[0], tex.Get());
    // Current for this context now: a second bind uploads nothing.
    const i64 second = c->pWrite - c->pData;
    sw->BindShaderInstance(inst.Get(), 1, 1, frame.Get());
    EXPECT_EQ(reinterpret_cast<const Cmd::SHeader*>(c->pData + second)->uCode, u32(ERENDERCMD_SETCONSTANTBUFFERS));
}

TEST_F(ProviderTest, InstanceSetsShadersAndBindsOnlyWhenAsked) {
    Pointer<CShader> vs = TableShader("A", "B", "C"), ps = TableShader("A", "B", "C");
    Pointer<CShaderInstance> v = RenderResource::Create<CShaderInstance>();
    Pointer<CShaderInstance> p = RenderResource::Create<CShaderInstance>();
    v->SetShader(vs.Get());
    p->SetShader(ps.Get());
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 1024, false);
    SCommandChunk* c = sw->CurrentChunk();
    const i64 start = c->pWrite - c->pData;
    // The false argument leaves out the binding step. The size check at the end proves it: the
    // chunk grew by exactly one SShaders record.
    sw->SetShaderInstances(v.Get(), p.Get(), nullptr, nullptr, nullptr, false, 1, nullptr);
    const auto* r = reinterpret_cast<const Cmd::SShaders*>(c->pData + start);
    EXPECT_EQ(r->h.uCode, u32(ERENDERCMD_SETSHADERS));
    EXPECT_EQ(r->apShaders[0], vs.Get());
    EXPECT_EQ(r->apShaders[1], ps.Get());
    EXPECT_EQ(c->pWrite - c->pData, start + i64(sizeof(Cmd::SShaders)));  // nothing bound
}

TEST_F(ProviderTest, HardwareUploadCopiesTheRecordIntoTheBuffer) {
    Pointer<CShader> shader = TableShader("Frame", "x", "y");
    Pointer<CShaderInstance> inst = RenderResource::Create<CShaderInstance>();
    inst->SetShader(shader.Get());
    Pointer<CDataProviderConstantBuffer> frame = RenderResource::Create<CDataProviderConstantBuffer>();
    frame->Init(m_device.Get(), "Frame", nullptr);
    inst->AddProvider(frame.Get());
    f32 v = 7.0f;
    // Offset 76 is the fourth float after the matrix (64 + 3 * 4).
    std::memcpy(frame->GetWriteRecord(1) + 76, &v, 4);
    // The bind below reads side 0, so both the new value and the instance's provider list must be
    // committed first.
    Flip();
    Pointer<CRenderContextHardware> hw = RenderResource::Create<CRenderContextHardware>();
    hw->Initialise(m_device.Get(), RenderCallback(), 0, 0, false);
    hw->BindShaderInstance(inst.Get(), 0, 0, nullptr);
    // An ASSERT because the pointer is read next. The recorder keeps no buffer contents, so the
    // upload is checked in the buffer's own storage.
    ASSERT_NE(frame->GetBuffer()->GetStorage(), nullptr);
    f32 stored = 0;
    std::memcpy(&stored, frame->GetBuffer()->GetStorage() + 76, 4);
    EXPECT_EQ(stored, 7.0f);
    // The upload also marks the provider as current for this context, the condition under which
    // the software test's second bind uploads nothing.
    EXPECT_TRUE(frame->IsCurrentFor(*hw, 0));
}

}  // namespace
