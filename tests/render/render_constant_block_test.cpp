// The animated 32-byte constant block: what a write reaches (the other copy
// after the flip, the uploaded buffer), how often it is listed and counted.
#include "gl_recorder.h"

#include "core/commit/context_table.h"
#include "render/context/render_context_hardware.h"
#include "render/shaders/data_provider.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One thread plays both sides here: it owns the context table and lane 1 of the registry, so a
// test decides exactly when a write crosses over by calling Flip, with no render thread to wait
// for.
class RenderConstantBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        GL::SetThreadApi(&GLRecorder::Table());
        m_table = ContextTable::Create();
        m_table->RegisterOwnerThread();
        // Lane 1 belongs to this thread so that TearDown can run that lane's releases itself with
        // UpdateLane(1).
        ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
        m_device = RenderResource::Create<CRenderDevice>();
        m_device->Initialise();
        m_block = RenderResource::Create<CRenderConstantBlock>();
        m_block->Init(m_device.Get(), "Fog", nullptr);
        // Flushes what creating the block may have listed, so a test's own writes are the first
        // changes after a flip.
        Flip();
    }
    // The order matters: the block goes before its device, and the GL table stays set until lane 1
    // has been updated, because releases run there may still call GL.
    void TearDown() override {
        m_block.Reset();
        Flip();
        m_device->Shutdown();
        m_device.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        GL::SetThreadApi(nullptr);
    }
    void Flip() { m_table->Flush(); }

    // Fills the first 16 of the block's bytes and leaves the rest as they were. Only the fourth
    // float varies, so tests use it to tell one write from another.
    static void WriteFog(u8* block, f32 last) {
        const f32 fog[4] = {1.0f, 220.0f, 1.0f / 60.0f, last};
        std::memcpy(block, fog, sizeof fog);
    }
    // The index counts floats, not bytes: index 3 reads bytes 12 to 15. Copying avoids reading a
    // byte pointer as a float.
    static f32 FloatAt(const u8* block, u32 index) {
        f32 v = 0;
        std::memcpy(&v, block + index * 4, 4);
        return v;
    }

    ContextTable* m_table = nullptr;
    Pointer<CRenderDevice> m_device;
    Pointer<CRenderConstantBlock> m_block;
};

TEST_F(RenderConstantBlockTest, AWriteOfTheGameSideReachesTheRenderSideAtTheFlip) {
    WriteFog(m_block->BeginWrite(true), 0.5f);
    // The render side keeps the default until the flip.
    EXPECT_EQ(FloatAt(m_block->GetRecord(0), 1), 6000.0f);
    Flip();
    const u8* drawn = m_block->GetRecord(0);
    EXPECT_EQ(FloatAt(drawn, 0), 1.0f);
    EXPECT_EQ(FloatAt(drawn, 1), 220.0f);
    EXPECT_EQ(FloatAt(drawn, 2), 0.016666668f);
    EXPECT_EQ(FloatAt(drawn, 3), 0.5f);
}

TEST_F(RenderConstantBlockTest, TheUploadCopiesTheWrittenBlockIntoTheShaderBuffer) {
    Pointer<CShader> shader = RenderResource::Create<CShader>();
    // The constant bears the name the block got in Init, "Fog".
    SShaderConstant c;
    c.m_uNameHash = HashName("Fog").Value();
    c.m_eKind = SHADER_CONSTANT_BUFFER;
    c.m_szName = "Fog";
    shader->m_aConstants.push_back(c);
    shader->BuildConstantLists();
    Pointer<CShaderInstance> inst = RenderResource::Create<CShaderInstance>();
    inst->SetShader(shader.Get());
    inst->AddProvider(m_block.Get());
    // The flip must come before the bind, since the upload takes the render side's copy.
    WriteFog(m_block->BeginWrite(true), 0.25f);
    Flip();
    Pointer<CRenderContextHardware> hw = RenderResource::Create<CRenderContextHardware>();
    hw->Initialise(m_device.Get(), RenderCallback(), 0, 0, false);
    hw->BindShaderInstance(inst.Get(), 0, 0, nullptr);
    ASSERT_NE(m_block->GetBuffer()->GetStorage(), nullptr);
    EXPECT_EQ(FloatAt(m_block->GetBuffer()->GetStorage(), 1), 220.0f);
    EXPECT_EQ(FloatAt(m_block->GetBuffer()->GetStorage(), 3), 0.25f);
}

// The dirty counts are per class, not per block, hence the baselines. The change counter is 16
// bits wide and may wrap, so the expected value is cast: 65535 + 2 gives 1.
TEST_F(RenderConstantBlockTest, TwoWritesInOneFrameListTheBlockOnceAndCountTwoChanges) {
    const u32 records = CDataProviderConstantBufferBase::RecordClass().DirtyCount();
    const u32 counts = IDataProvider::BaseClass().DirtyCount();
    const u16 before = m_block->Counts(1).uChange;
    WriteFog(m_block->BeginWrite(true), 1.0f);
    WriteFog(m_block->BeginWrite(true), 2.0f);
    EXPECT_EQ(CDataProviderConstantBufferBase::RecordClass().DirtyCount(), records + 1);
    EXPECT_EQ(IDataProvider::BaseClass().DirtyCount(), counts + 1);
    EXPECT_EQ(m_block->Counts(1).uChange, u16(before + 2));
    Flip();
    EXPECT_EQ(FloatAt(m_block->GetRecord(0), 3), 2.0f);  // the last write wins
    EXPECT_EQ(CDataProviderConstantBufferBase::RecordClass().DirtyCount(), 0u);
    // Listed again by the next frame's write.
    m_block->BeginWrite(true);
    EXPECT_EQ(CDataProviderConstantBufferBase::RecordClass().DirtyCount(), 1u);
}

TEST_F(RenderConstantBlockTest, TheTwoSidesAreDifferentBlocks) {
    u8* game = m_block->BeginWrite(true);
    u8* render = m_block->BeginWrite(false);
    EXPECT_NE(game, render);
    EXPECT_EQ(game, m_block->GetRecord(1));
    EXPECT_EQ(render, m_block->GetRecord(0));
    // No flip follows, so the 9 must stay on the game side.
    WriteFog(game, 9.0f);
    EXPECT_NE(FloatAt(render, 3), 9.0f);
}

}  // namespace
