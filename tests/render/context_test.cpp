// The recorded stream and the exact GL calls of the hardware context, with
// a recording GL table on this thread.
#include "gl_recorder.h"

#include "core/commit/context_table.h"
#include "render/context/render_context_hardware.h"
#include "render/context/render_context_software.h"
#include "render/shaders/shader.h"
#include "render/system/swap_chain.h"
#include "render/system/render_device.h"

#include <gtest/gtest.h>

namespace {

// Gives a test a device, a hardware context and a 1024 by 768 colour target, with the GL calls of
// this thread going to the recorder. The expected viewport and scissor numbers below are worked
// out from that target size.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording table goes in before the device and context are built, so GL calls made
        // while building them have a table to go through.
        GL::SetThreadApi(&GLRecorder::Table());
        ContextTable::Create()->RegisterOwnerThread();
        // The test thread owns lane 1, the same lane that TearDown updates after the last
        // references are dropped.
        ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
        m_device = RenderResource::Create<CRenderDevice>();
        m_device->Initialise();
        m_hw = RenderResource::Create<CRenderContextHardware>();
        m_hw->Initialise(m_device.Get(), RenderCallback(), 0, 0, false);
        m_target = RenderResource::Create<CRenderTexture>();
        m_target->Initialise(m_device.Get(), GL_RGBA8, 1, 1024, 768, 1, RESOURCE_RENDER_TARGET, 1, 1, 0, 0, nullptr,
                             0, 0, 1.0f);
        // Calls made during the setup are dropped, so the counts in a test start from zero.
        GLRecorder::Calls().clear();
    }
    // The target and the context go before the device they were built on, and the lane is updated
    // once the device reference is gone. The GL table is removed last, so calls made on the way
    // still reach the recorder.
    void TearDown() override {
        m_target.Reset();
        m_hw.Reset();
        // SetUp may have stopped before the device existed.
        if (m_device)
            m_device->Shutdown();
        m_device.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        GL::SetThreadApi(nullptr);
    }
    // Builds a set with one colour entry. The set is handed a plain pointer, and the fixture's
    // m_target keeps the texture alive through the test.
    SRenderTargetSet Targets(u32 colourMode, const f32* colour = nullptr) {
        SRenderTargetSet t;
        t.AddTargetPointer(m_target.Get(), colourMode, colour, 0);
        return t;
    }

    Pointer<CRenderDevice> m_device;
    Pointer<CRenderContextHardware> m_hw;
    Pointer<CRenderTexture> m_target;
};

TEST_F(ContextTest, FirstRecordAfterInitialiseIsAReset) {
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 256, false);
    SCommandChunk* c = sw->CurrentChunk();
    ASSERT_NE(c, nullptr);
    // Records lie back to back from pData, so the first one can be read by casting the start of
    // the chunk.
    const auto* r = reinterpret_cast<const Cmd::SResetState*>(c->pData);
    EXPECT_EQ(r->h.uCode, u32(ERENDERCMD_RESETSTATE));
    EXPECT_EQ(r->h.uCode, 13u);
    EXPECT_EQ(r->uFirst, 0);
    EXPECT_EQ(r->uForgetTargets, 1);
    // The write position stands exactly one record in, so the reset is the only thing recorded so
    // far.
    EXPECT_EQ(c->pWrite - c->pData, i64(sizeof(Cmd::SResetState)));
    EXPECT_EQ(sw->GetRecordingSide(), 1u);
}

// The mark pointer leads to the first record written after SetMark, which skips the reset record
// from Initialise. From there the records are walked by the size found from their headers.
TEST_F(ContextTest, MarkedRangeHoldsTheDrawsAndAnEnd) {
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 256, false);
    EXPECT_FALSE(sw->HasMark());
    sw->SetMark();
    EXPECT_TRUE(sw->HasMark());
    sw->Draw(GL_TRIANGLES, nullptr, nullptr, nullptr, 0, 1, 0, 3);
    sw->Draw(GL_LINES, nullptr, nullptr, nullptr, 2, 4, 5, 8);
    sw->WriteEnd();
    const u8* p = sw->GetMarkPointer();
    const auto* d1 = reinterpret_cast<const Cmd::SDraw*>(p);
    EXPECT_EQ(d1->h.uCode, u32(ERENDERCMD_DRAW));
    EXPECT_EQ(d1->uVertexCount, 3u);
    const auto* d2 = reinterpret_cast<const Cmd::SDraw*>(p + Cmd::RecordSize(&d1->h));
    EXPECT_EQ(d2->uPrimitiveType, u32(GL_LINES));
    EXPECT_EQ(d2->uBaseVertex, 5u);
    // Both draws have the same record size, so the end record lies two of those sizes past the
    // mark.
    const auto* end = reinterpret_cast<const Cmd::SHeader*>(p + 2 * Cmd::RecordSize(&d1->h));
    EXPECT_EQ(end->uCode, u32(ERENDERCMD_END));
    EXPECT_EQ(sw->CurrentChunk()->pWrite, reinterpret_cast<const u8*>(end) + sizeof(Cmd::SEnd));
    // Replaying uses the mark up; another replay needs a new SetMark.
    sw->ReplayFromMark(*m_hw);
    EXPECT_FALSE(sw->HasMark());
}

TEST_F(ContextTest, ChunksGrowByTheDoublingRule) {
    struct SCase {
        u32 capacity, remaining, need, grown, added;
    };
    // With 64 bytes, 10 of them free and 100 needed, 128 would leave 74 free, so the capacity
    // doubles again to 256, which adds 192 and leaves 202. With 60 free, 128 is enough because 60
    // + 64 = 124. With none free and 1000 needed, 1024 adds only 960, so the result is 2048.
    const SCase cases[] = {{64, 10, 100, 256, 192}, {64, 60, 100, 128, 64}, {64, 0, 1000, 2048, 1984}};
    for (const SCase& c : cases) {
        u32 added = 0;
        EXPECT_EQ(CFrameAllocator::GrownCapacity(c.capacity, c.remaining, c.need, &added), c.grown);
        EXPECT_EQ(added, c.added);
    }
}

// Starts with a chunk of 64, far too small for fifty draws, so it has to grow while recording. The
// start indices then prove that no record was lost or moved out of order.
TEST_F(ContextTest, GrowingKeepsTheRecordsAndTheHighWaterCarriesOverAFlip) {
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 64, false);
    for (u32 i = 0; i < 50; ++i)
        sw->Draw(GL_TRIANGLES, nullptr, nullptr, nullptr, i, 1, 0, 3);
    CFrameAllocator* a = sw->GetStorage();
    SCommandChunk* c = sw->CurrentChunk();
    EXPECT_GT(c->uCapacity, 64u);
    EXPECT_EQ(a->GetHighWater(), c->uCapacity);
    // Skips the reset record that Initialise wrote, so the walk begins at the first draw.
    const u8* p = c->pData + sizeof(Cmd::SResetState);
    for (u32 i = 0; i < 50; ++i) {
        const auto* d = reinterpret_cast<const Cmd::SDraw*>(p);
        ASSERT_EQ(d->uStartIndex, i);
        p += Cmd::RecordSize(&d->h);
    }
    // Taken before the flush, because the chunk being written now is the one to be read
    // afterwards.
    const u32 recorded = a->GetWriteIndex();
    ContextTable::Get()->Flush();  // the hand-off turns the ring
    EXPECT_EQ(a->GetReadIndex(), recorded);
    SCommandChunk& fresh = a->Chunk(a->GetWriteIndex());
    EXPECT_EQ(fresh.pWrite, fresh.pData);
    // The next chunk is at least as large as the biggest one so far, so a frame of the same size
    // need not grow it again.
    EXPECT_GE(fresh.uCapacity, a->GetHighWater());
    EXPECT_EQ(fresh.uRemaining, fresh.uCapacity);
}

TEST_F(ContextTest, EmptyListsRecordNothingAndTargetsKeepEightEntries) {
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 256, false);
    SCommandChunk* c = sw->CurrentChunk();
    // Kept as an offset and not as a pointer, because the chunk's memory may move when it grows;
    // the offset still finds the record afterwards.
    const i64 before = c->pWrite - c->pData;
    sw->SetShaderResources(nullptr, 0, 0);
    sw->SetSamplers(nullptr, 0, 1);
    EXPECT_EQ(c->pWrite - c->pData, before);
    SRenderTargetSet t;
    // Nine targets are added but the set stops at eight; the ninth is ignored and does not
    // overwrite an entry.
    for (u32 i = 0; i < 9; ++i)
        t.AddTargetPointer(m_target.Get(), TARGETCLEAR_KEEP, nullptr, 0);
    EXPECT_EQ(t.uColourCount, 8u);
    sw->SetRenderTargets(t, nullptr);
    // The record did not fit: the chunk grew and moved, the records with it.
    const auto* r = reinterpret_cast<const Cmd::STargets*>(sw->CurrentChunk()->pData + before);
    EXPECT_EQ(r->h.uCount, 8u);
    EXPECT_EQ(r->aEntries[7].pTarget, m_target.Get());
    // A null rectangle is recorded as having no viewport, so a replay can tell it from a given
    // one.
    EXPECT_EQ(r->bViewport, 0u);
    EXPECT_EQ(Cmd::RecordSize(&r->h), Cmd::TargetsSize(8));
}

// Map reserves the bytes inside the command stream itself, as a data record, and hands out a
// pointer to them. Unmap then adds an update record that says where those bytes are and how many
// of them count.
TEST_F(ContextTest, MapRecordsTheDataAndUnmapTheClampedCount) {
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 256, false);
    Pointer<CConstantBuffer> cb = RenderResource::Create<CConstantBuffer>();
    cb->Allocate(m_device.Get(), 10, 0, nullptr);
    SCommandChunk* c = sw->CurrentChunk();
    // This pointer and the mapped one are used to the end of the test, which works only while the
    // chunk does not grow. The 256 bytes are enough for these few records.
    u8* start = c->pWrite;
    SBufferMapping m;
    EXPECT_EQ(sw->Map(m, cb.Get(), 3, 0), 10u);
    std::memcpy(m.pData, "abcdefghij", 10);
    sw->Unmap(m, 0, 4);
    const auto* data = reinterpret_cast<const Cmd::SData*>(start);
    EXPECT_EQ(data->h.uCode, u32(ERENDERCMD_DATA));
    const auto* up = reinterpret_cast<const Cmd::SUpdateBuffer*>(start + Cmd::RecordSize(&data->h));
    EXPECT_EQ(up->h.uCode, u32(ERENDERCMD_UPDATEBUFFER));
    // Ten bytes were mapped but Unmap was told 4, and the smaller count is what the update
    // carries.
    EXPECT_EQ(up->uByteCount, 4u);
    // The update stores the distance from the start of the chunk, not an address, so it stays
    // right if the chunk moves.
    EXPECT_EQ(c->pData + up->uDataOffset, m.pData);
    // Replay copies the bytes into the buffer through the target.
    sw->SetMark();
    *reinterpret_cast<Cmd::SHeader*>(start) = Cmd::SHeader{ERENDERCMD_DATA, 10};
    sw->WriteEnd();
    // The chunk's start is passed along with the first record, since the data offset in the update
    // is counted from there.
    sw->ExecuteCommands(start, *m_hw, c->pData);
    EXPECT_EQ(std::memcmp(cb->GetStorage(), "abcd", 4), 0);
}

TEST_F(ContextTest, EqualTargetSetsBindAndClearOnce) {
    const f32 red[4] = {1, 0, 0, 1};
    // Green differs by only 0.000004. The comparison of clear colours has a tolerance, so this
    // counts as the same set, and the second call neither binds nor clears again.
    const f32 nearlyRed[4] = {1, 0.000004f, 0, 1};
    m_hw->ResetState(0, 1);
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_NOW, red), nullptr);
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_NOW, nearlyRed), nullptr);
    EXPECT_EQ(GLRecorder::Count("BindFramebuffer"), 1u);
    EXPECT_EQ(GLRecorder::Count("Clear"), 1u);
    const GLRecorder::SCall* attach = GLRecorder::Last("FramebufferTexture2D");
    ASSERT_NE(attach, nullptr);
    // Argument 3 of glFramebufferTexture2D is the texture name.
    EXPECT_EQ(attach->args[3], m_target->GetGLName());
}

// A clear on use is only noted when the targets are set. It is issued when the pending state is
// applied, so targets that are never drawn to cost no clear.
TEST_F(ContextTest, ClearLaterWaitsForTheDraw) {
    m_hw->ResetState(0, 1);
    SRenderTargetSet t = Targets(TARGETCLEAR_ON_USE);
    // Depth is kept, so the clear below must name the colour bit alone.
    t.uDepthClearMode = TARGETCLEAR_KEEP;
    m_hw->SetRenderTargets(t, nullptr);
    EXPECT_EQ(GLRecorder::Count("Clear"), 0u);
    m_hw->ApplyPendingState();
    EXPECT_EQ(GLRecorder::Count("Clear"), 1u);
    EXPECT_EQ(GLRecorder::Last("Clear")->args[0], GL_COLOR_BUFFER_BIT);
}

// Rectangles are given as fractions of the target, measured from the top left, while GL counts
// from the bottom left. The upper left half is 512 by 384, and its lower edge is at 768 - 0 - 384
// = 384.
TEST_F(ContextTest, ViewportIsFlippedToTheBottomLeftOrigin) {
    m_hw->ResetState(0, 1);
    const SRect half{0, 0, 0.5f, 0.5f};
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), &half);
    m_hw->ApplyPendingState();
    const GLRecorder::SCall* v = GLRecorder::Last("Viewport");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->args, (std::vector<long long>{0, 384, 512, 384}));
}

// The scissor limits glClear too. It is therefore opened to the whole target for the clear and
// narrowed to the requested rectangle afterwards; with the order reversed only the quarter would
// be cleared.
TEST_F(ContextTest, PendingClearRunsWithAFullScissorThenTheQuarter) {
    m_hw->ResetState(0, 1);
    const f32 black[4] = {0, 0, 0, 1};
    const SRect quarter{0.25f, 0.25f, 0.5f, 0.5f};
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_NOW, black), &quarter);
    std::vector<std::string> order;
    std::vector<std::vector<long long>> scissors;
    // Scissor and Clear go into one list, so their order relative to each other can be checked,
    // which separate counts could not show.
    for (const auto& c : GLRecorder::Calls())
        if (c.name == "Scissor" || c.name == "Clear") {
            order.push_back(c.name);
            if (c.name == "Scissor")
                scissors.push_back(c.args);
        }
    ASSERT_EQ(order, (std::vector<std::string>{"Scissor", "Clear", "Scissor"}));
    EXPECT_EQ(scissors[0], (std::vector<long long>{0, 0, 1024, 768}));
    // The quarter starts at 0.25 of 1024, which is 256, and is 512 by 384. Counted from the bottom
    // its y is 768 - 192 - 384 = 192.
    EXPECT_EQ(scissors[1], (std::vector<long long>{256, 192, 512, 384}));
}

TEST_F(ContextTest, IndexedDrawCountsIndicesAndOffsets) {
    Pointer<CIndexBuffer> ib = RenderResource::Create<CIndexBuffer>();
    // 300 indices of 2 bytes give the 600 bytes checked next, and the index width also decides the
    // GL index type.
    ib->Initialise(m_device.Get(), 300, 2, false, nullptr, 0);
    EXPECT_EQ(ib->GetSize(), 600u);
    EXPECT_EQ(ib->GetIndexType(), u32(GL_UNSIGNED_SHORT));
    Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
    vb->Initialise(m_device.Get(), 12, 100, false, nullptr, 0);
    Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
    m_hw->ResetState(0, 1);
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
    // The draw starts at index 6 and has 10 triangles. GL wants an index count and a byte offset,
    // so it gets 10 * 3 = 30 and 6 * 2 = 12. The vertex count of 100 plays no part in an indexed
    // call.
    m_hw->Draw(GL_TRIANGLES, layout.Get(), ib.Get(), vb.Get(), 6, 10, 0, 100);
    const GLRecorder::SCall* d = GLRecorder::Last("DrawElements");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->args[1], 30);
    EXPECT_EQ(d->args[2], GL_UNSIGNED_SHORT);
    EXPECT_EQ(d->args[3], 12);
    // An ordinary vertex buffer gets its vertex array object by the time it has been drawn, and
    // the buffer keeps the name.
    EXPECT_NE(vb->m_uVertexArray, 0u);

    // A mapped buffer never gets a vertex array object.
    Pointer<CVertexBuffer> mapped = RenderResource::Create<CVertexBuffer>();
    mapped->Initialise(m_device.Get(), 12, 10, true, nullptr, 0);
    SBufferMapping m;
    m_hw->Map(m, mapped.Get(), 3, 0);
    m_hw->Unmap(m, 0, 0);
    m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, mapped.Get(), 0, 1, 0, 3);
    EXPECT_EQ(mapped->m_uVertexArray, 0u);
    Pointer<CIndexBuffer> wide = RenderResource::Create<CIndexBuffer>();
    wide->Initialise(m_device.Get(), 300, 4, false, nullptr, 0);
    EXPECT_EQ(wide->GetIndexType(), u32(GL_UNSIGNED_INT));
}

// The context remembers what it has already sent to GL. An equal second draw repeats none of the
// checked state, while a draw after ResetState sends it once more.
TEST_F(ContextTest, ResetStateReappliesEverythingAtTheNextDraw) {
    Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
    vb->Initialise(m_device.Get(), 12, 3, false, nullptr, 0);
    Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
    m_hw->ResetState(0, 1);
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
    m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
    GLRecorder::Calls().clear();
    m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
    EXPECT_EQ(GLRecorder::Count("Viewport"), 0u);
    EXPECT_EQ(GLRecorder::Count("FrontFace"), 0u);
    m_hw->ResetState(0, 1);
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
    // Cleared after the targets are set, so the counts below belong to the draw alone.
    GLRecorder::Calls().clear();
    m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
    EXPECT_EQ(GLRecorder::Count("Viewport"), 1u);
    EXPECT_EQ(GLRecorder::Count("Scissor"), 1u);
    EXPECT_EQ(GLRecorder::Count("ColorMask"), 1u);
    EXPECT_EQ(GLRecorder::Count("FrontFace"), 1u);
    EXPECT_EQ(GLRecorder::Count("DepthFunc"), 1u);
    EXPECT_EQ(GLRecorder::Count("DrawArrays"), 1u);
}

// A zero answer drops the draws up to the matching end, but state set inside the block still goes
// through, because later draws may depend on it.
TEST_F(ContextTest, SkippedConditionalDropsDrawsButKeepsState) {
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 256, false);
    struct SCond {
        int calls = 0;
        // Returns the number recorded with the BeginConditional, so each block below chooses its
        // own answer, and the counter shows how often a condition was asked.
        u32 Answer(CRenderContext&, u32 v) {
            ++calls;
            return v;
        }
    } cond;
    Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
    vb->Initialise(m_device.Get(), 12, 3, false, nullptr, 0);
    Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
    const SRect half{0, 0, 0.5f, 0.5f};
    sw->SetMark();
    sw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
    // The outer block answers 0 and is skipped. The callback holds the address of cond, so cond
    // has to live until the replay.
    sw->BeginConditional(ConditionCallback(&cond, &SCond::Answer), 0);
    sw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), &half);
    // This condition would answer 1, yet it must not bring its draw back, since the block around
    // it is already skipped.
    sw->BeginConditional(ConditionCallback(&cond, &SCond::Answer), 1);
    sw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
    sw->EndConditional();
    sw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
    sw->EndConditional();
    sw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
    sw->WriteEnd();
    m_hw->ResetState(0, 1);
    GLRecorder::Calls().clear();
    sw->ReplayFromMark(*m_hw);
    EXPECT_EQ(cond.calls, 1);  // the nested condition is not asked
    // Three draws were recorded, and only the one behind the outer end reaches GL.
    EXPECT_EQ(GLRecorder::Count("DrawArrays"), 1u);
    // The half viewport was set inside the skipped block and still applies to the last draw.
    EXPECT_EQ(GLRecorder::Last("Viewport")->args, (std::vector<long long>{0, 384, 512, 384}));
}

// OpenGL ES 2 samples a texture whose sides are not powers of two only with clamped edges, so a
// repeating sampler has to be overridden for a 100 by 100 texture.
TEST_F(ContextTest, NonPowerOfTwoTexturesClampARepeatingSampler) {
    // A program with one sampler uniform at location 5.
    Pointer<CShader> shader = RenderResource::Create<CShader>();
    SShaderConstant sampler;
    sampler.m_eKind = SHADER_CONSTANT_SAMPLER;
    sampler.m_iLocation = 5;
    shader->m_aConstants.push_back(sampler);
    // The lists are built from the constants, so this has to come after the sampler was added.
    shader->BuildConstantLists();
    // No program is compiled; a nonzero number is enough for the recorder. It is set back to 0 at
    // the end, so the shader is not released with a made-up program name.
    shader->m_uProgram = 77;
    Pointer<CTexture> tex = RenderResource::Create<CTexture>();
    tex->Initialise(m_device.Get(), GL_RGBA8, 1, 100, 100, 1, 0, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
    Pointer<CSamplerState> repeat = m_device->m_aSamplerPresets[0];
    Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
    vb->Initialise(m_device.Get(), 12, 3, false, nullptr, 0);
    Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
    m_hw->ResetState(0, 1);
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
    m_hw->SetShaders(nullptr, shader.Get(), nullptr, nullptr, nullptr);
    IShaderResourceView* views[1] = {tex.Get()};
    CSamplerState* samplers[1] = {repeat.Get()};
    // The last argument is the stage. 1 matches the second slot of SetShaders, where the shader
    // was put.
    m_hw->SetShaderResources(views, 1, 1);
    m_hw->SetSamplers(samplers, 1, 1);
    GLRecorder::Calls().clear();
    m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
    std::vector<long long> wraps;
    for (const auto& c : GLRecorder::Calls())
        if (c.name == "TexParameteri")
            wraps.push_back(c.args[2]);
    // Each TexParameteri call of the draw is collected, so the list also proves that the two wrap
    // directions are the only parameters sent this way.
    EXPECT_EQ(wraps, (std::vector<long long>{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}));
    // The sampler uniform at location 5 is pointed at texture unit 0.
    EXPECT_EQ(GLRecorder::Last("Uniform1i")->args, (std::vector<long long>{5, 0}));
    EXPECT_EQ(GLRecorder::Last("BindTexture")->args[1], tex->GetGLName());
    shader->m_uProgram = 0;
}

}  // namespace

namespace {

// Replays one recording context into another instead of into GL, so what gets through can be read
// back as records.
TEST_F(ContextTest, DispatchesReplayEvenInsideASkippedBlock) {
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 256, false);
    Pointer<CRenderContextSoftware> into = RenderResource::Create<CRenderContextSoftware>();
    into->Initialise(m_device.Get(), RenderCallback(), 0, 256, false);
    struct SNo {
        u32 Answer(CRenderContext&, u32) { return 0; }
    } no;
    IRenderResource* uav[1] = {m_target.Get()};
    sw->SetMark();
    sw->SetUnorderedAccessViews(uav, 0, 5);  // nothing recorded
    sw->BeginConditional(ConditionCallback(&no, &SNo::Answer), 0);
    // Unlike a draw, a dispatch is not dropped by the zero answer, and neither is the list of
    // views after it.
    sw->Dispatch(nullptr, 4, 2, 1);
    sw->SetUnorderedAccessViews(uav, 1, 5);
    sw->Draw(GL_TRIANGLES, nullptr, nullptr, nullptr, 0, 1, 0, 3);
    sw->EndConditional();
    sw->WriteEnd();
    SCommandChunk* c = into->CurrentChunk();
    // The receiving stream already holds its own reset record, so reading starts behind it.
    const i64 start = c->pWrite - c->pData;
    sw->ReplayFromMark(*into);
    const auto* d = reinterpret_cast<const Cmd::SDispatch*>(c->pData + start);
    ASSERT_EQ(d->h.uCode, u32(ERENDERCMD_DISPATCH));
    EXPECT_EQ(d->uX, 4u);
    EXPECT_EQ(d->uY, 2u);
    // The list follows the dispatch directly, so nothing was recorded for the empty list set
    // before the block.
    const auto* l = reinterpret_cast<const Cmd::SList*>(c->pData + start + Cmd::RecordSize(&d->h));
    ASSERT_EQ(l->h.uCode, u32(ERENDERCMD_SETUAVS));
    EXPECT_EQ(l->uStage, 5u);
    EXPECT_EQ(l->apItems[0], m_target.Get());
    // The draw inside the skipped block was dropped.
    EXPECT_EQ(c->pWrite - c->pData, start + i64(sizeof(Cmd::SDispatch) + Cmd::ListSize(1)));
    // The hardware context binds and applies, and issues no GL compute call.
    m_hw->ResetState(0, 1);
    GLRecorder::Calls().clear();
    m_hw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
    m_hw->Dispatch(nullptr, 1, 1, 1);
    // The dispatch applied the pending viewport just as a draw would.
    EXPECT_EQ(GLRecorder::Count("Viewport"), 1u);
    EXPECT_EQ(GLRecorder::Count("DrawArrays") + GLRecorder::Count("DrawElements"), 0u);
}

}  // namespace

namespace {

// The recording table with an extension string and an anisotropy limit of
// the test's choosing (one table per case: the limit is asked once per table).
struct SAnisoGL {
    // GL entry points are plain functions with no context argument, so the test passes its values
    // to them through these thread-local slots. A reference is returned so that a case can assign
    // to it.
    static const char*& Extensions() {
        thread_local const char* text = nullptr;
        return text;
    }
    static GLfloat& Most() {
        thread_local GLfloat most = 0.0f;
        return most;
    }
    // Other names get a null string, so code that asks this table for anything but the extensions
    // must cope with null.
    static const GLubyte* GetString(GLenum name) {
        GLRecorder::Record("GetString", name);
        return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(Extensions()) : nullptr;
    }
    // For other names the caller's variable is left as it was.
    static void GetFloatv(GLenum name, GLfloat* out) {
        GLRecorder::Record("GetFloatv", name);
        if (name == kGLMaxTextureMaxAnisotropy)
            *out = Most();
    }
};

class AnisotropyTest : public ContextTest {
protected:
    // Draws once with a power-of-two texture and a sampler of the given
    // anisotropy; answers the values handed to TexParameterf.
    std::vector<long long> DrawWith(u32 anisotropy) {
        Pointer<CShader> shader = RenderResource::Create<CShader>();
        SShaderConstant sampler;
        sampler.m_eKind = SHADER_CONSTANT_SAMPLER;
        sampler.m_iLocation = 3;
        shader->m_aConstants.push_back(sampler);
        shader->BuildConstantLists();
        shader->m_uProgram = 77;
        Pointer<CTexture> tex = RenderResource::Create<CTexture>();
        // 64 by 64 is a power of two, which keeps the clamping for odd sizes out of this test.
        tex->Initialise(m_device.Get(), GL_RGBA8, 1, 64, 64, 1, 0, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
        Pointer<CSamplerState> state = RenderResource::Create<CSamplerState>();
        SSamplerDesc desc;
        desc.uMaxAnisotropy = anisotropy;
        state->Set(m_device.Get(), desc);
        Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
        vb->Initialise(m_device.Get(), 12, 3, false, nullptr, 0);
        Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
        m_hw->ResetState(0, 1);
        m_hw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
        m_hw->SetShaders(nullptr, shader.Get(), nullptr, nullptr, nullptr);
        IShaderResourceView* views[1] = {tex.Get()};
        CSamplerState* samplers[1] = {state.Get()};
        m_hw->SetShaderResources(views, 1, 1);
        m_hw->SetSamplers(samplers, 1, 1);
        // Sampler parameters are sent at the draw and not when the sampler is set, so clearing
        // here loses none of them.
        GLRecorder::Calls().clear();
        m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
        std::vector<long long> set;
        for (const auto& c : GLRecorder::Calls())
            if (c.name == "TexParameterf") {
                // Checked inside the loop, so a float parameter other than the anisotropy fails
                // the test instead of slipping into the result.
                EXPECT_EQ(c.args[0], GL_TEXTURE_2D);
                EXPECT_EQ(c.args[1], kGLTextureMaxAnisotropy);
                set.push_back(c.args[2] / 1000);  // recorded as thousandths
            }
        shader->m_uProgram = 0;
        return set;
    }
};

// The value sent is the smaller of the request and the limit: 16 with a limit of 4 sends 4. The
// extension has to match as a whole word, so a longer name that begins with it does not count, and
// a null string means no extensions.
TEST_F(AnisotropyTest, SetWhereTheExtensionIsOfferedClampedToItsLimit) {
    struct Case {
        const char* extensions;
        GLfloat most;
        u32 anisotropy;
        std::vector<long long> expected;
    } cases[] = {
        {"GL_OES_rgb8_rgba8 GL_EXT_texture_filter_anisotropic", 16.0f, 16, {16}},
        {"GL_EXT_texture_filter_anisotropic GL_OES_depth24", 4.0f, 16, {4}},
        {"GL_EXT_texture_filter_anisotropic", 16.0f, 1, {1}},
        // Absent: no such parameter is ever set.
        {"GL_OES_rgb8_rgba8", 16.0f, 16, {}},
        {"GL_EXT_texture_filter_anisotropic_other", 16.0f, 16, {}},
        {nullptr, 16.0f, 16, {}},
    };
    // Static, so the addresses stay valid after the test and differ from case to case; a reused
    // table would keep the limit already asked for. The size has to grow with the list of cases.
    static SGLApi tables[6];
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A copy of the recording table with two entries replaced, so the other calls are still
        // recorded as usual.
        tables[i] = GLRecorder::Table();
        tables[i].GetString = &SAnisoGL::GetString;
        tables[i].GetFloatv = &SAnisoGL::GetFloatv;
        // The strings and limits are in place before the table is installed, since they may be
        // asked for from then on.
        SAnisoGL::Extensions() = cases[i].extensions;
        SAnisoGL::Most() = cases[i].most;
        GL::SetThreadApi(&tables[i]);
        EXPECT_EQ(DrawWith(cases[i].anisotropy), cases[i].expected) << i;
    }
    // Puts the ordinary table back, so TearDown does not run with the last case's answers.
    GL::SetThreadApi(&GLRecorder::Table());
}

TEST(SamplerDescription, CarriesTheDefaultsAndTheAnisotropyToTheState) {
    const SSamplerDesc d;
    EXPECT_EQ(d.uFilter, 7u);
    EXPECT_EQ(d.uWrapW, u32(GL_REPEAT));
    EXPECT_EQ(d.uMaxAnisotropy, 1u);
    EXPECT_EQ(d.uComparison, 0x202u);
    EXPECT_FLOAT_EQ(d.fMaxLod, 255.0f);
    SSamplerDesc sixteen;
    sixteen.uMaxAnisotropy = 16;
    // The anisotropy has to take part in the hash, or two descriptions that differ only there
    // could be taken for the same state.
    EXPECT_NE(DescHash(d), DescHash(sixteen)) << "another description, another state";
    CSamplerState s;
    s.Set(nullptr, sixteen);
    EXPECT_EQ(s.m_uMaxAnisotropy, 16u);
    // 0 is raised to 1 when the state is set, so the stored value is never below the smallest one
    // GL accepts.
    sixteen.uMaxAnisotropy = 0;
    s.Set(nullptr, sixteen);
    EXPECT_EQ(s.m_uMaxAnisotropy, 1u) << "below 1 is plain filtering";
}

}  // namespace

namespace {

// One frame of a recording context as the frame pass drives it: Render
// records with the flag set, Replay runs the deferred callbacks and hands
// the bound targets over before replaying the stream onto the target.
class FrameDriveTest : public ContextTest {
public:
    // Logs the value, whether the context was recording and whether it was the hardware context,
    // which tells a recorded frame from a direct one. The callbacks are public because test bodies
    // run in derived classes, and &FrameDriveTest::First would be refused there for a protected
    // member.
    void OnRender(CRenderContext& into, u32 value) {
        seen.push_back("render " + std::to_string(value) + (into.IsRecording() ? " recording" : "") +
                       (&into == m_hw.Get() ? " into the target" : ""));
        // Gives the frame a record to replay, and gives a direct frame a target to bind.
        into.SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
    }
    // Logs whether the callback was handed the recording context itself and not the context being
    // replayed onto.
    void First(CRenderContext& c) { seen.push_back(&c == m_sw.Get() ? "first with the context" : "first"); }
    void Second(CRenderContext&) { seen.push_back("second"); }
    RenderCallback RenderWith() { return RenderCallback(static_cast<FrameDriveTest*>(this), &FrameDriveTest::OnRender); }
    ContextCallback Call(void (FrameDriveTest::*f)(CRenderContext&)) {
        return ContextCallback(static_cast<FrameDriveTest*>(this), f);
    }

protected:

    // Binds the test target on the hardware context by drawing once.
    void BindOnTarget() {
        Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
        vb->Initialise(m_device.Get(), 12, 3, false, nullptr, 0);
        Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
        m_hw->ResetState(0, 1);
        m_hw->SetRenderTargets(Targets(TARGETCLEAR_KEEP), nullptr);
        // Setting the targets alone is not relied on here; the draw makes the context apply them.
        m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
    }

    std::vector<std::string> seen;
    // Created by the tests themselves, because the callback and value differ. They also reset it
    // at their end, since TearDown shuts the device down before this member would be destroyed.
    Pointer<CRenderContextSoftware> m_sw;
};

TEST_F(FrameDriveTest, RenderRecordsWithTheFlagAndReplayRunsDeferredCallbacksThenHandsTargetsOver) {
    m_sw = RenderResource::Create<CRenderContextSoftware>();
    m_sw->Initialise(m_device.Get(), RenderWith(), 7, 1024, false);
    // Added before the frame on purpose. Render has to throw it away, so "second" may appear only
    // once in the log below.
    m_sw->AddDeferredCallback(Call(&FrameDriveTest::Second));
    m_sw->SetRecordingSide(2);
    m_sw->Render(*m_sw, true);
    EXPECT_EQ(m_sw->GetDeferredCallbackCount(), 0u) << "a frame starts with none";
    EXPECT_FALSE(m_sw->IsRecording()) << "the flag is down after the frame";
    EXPECT_TRUE(m_sw->HasMark());
    // Callbacks added after Render wait for Replay and run there in the order they were added.
    m_sw->AddDeferredCallback(Call(&FrameDriveTest::First));
    m_sw->AddDeferredCallback(Call(&FrameDriveTest::Second));

    BindOnTarget();
    ASSERT_TRUE(m_hw->HaveTargetsChanged());
    // Render recorded a SetRenderTargets, but recording binds nothing, so the count is still 0
    // before the replay.
    EXPECT_EQ(m_sw->GetBoundColourCount(), 0u);
    GLRecorder::Calls().clear();
    m_sw->Replay(*m_hw);
    m_sw->SetRecordingSide(0);
    // The render entry comes from the recording and the other two from Replay. There is no second
    // render entry, so the marked stream was replayed and not rendered again.
    EXPECT_EQ(seen, (std::vector<std::string>{"render 7 recording", "first with the context", "second"}));
    // The target's bound record went to the context before the replay.
    EXPECT_EQ(m_sw->GetBoundColourCount(), 1u);
    EXPECT_EQ(m_sw->GetBoundColour(0), m_target.Get());
    EXPECT_FALSE(m_sw->HasMark()) << "replayed";
    m_sw.Reset();
}

// With no recorded frame to play, Replay calls the render callback straight on the target, so the
// log shows neither the recording flag nor a deferred callback.
TEST_F(FrameDriveTest, ReplayWithoutAMarkRendersDirectlyAndForgetsTheBoundTargets) {
    m_sw = RenderResource::Create<CRenderContextSoftware>();
    m_sw->Initialise(m_device.Get(), RenderWith(), 3, 1024, false);
    BindOnTarget();
    m_sw->Replay(*m_hw);  // nothing takes the record without a mark
    EXPECT_EQ(seen, (std::vector<std::string>{"render 3 into the target"}));
    // The hardware context forgets its record at a direct frame: Render
    // clears the context's own record without resolving anything.
    m_hw->Render(*m_hw, false);
    // The hardware context was initialised with an empty callback, so its own Render binds nothing
    // new and the record stays empty after being cleared.
    EXPECT_EQ(m_hw->GetBoundColourCount(), 0u);
    EXPECT_EQ(m_hw->GetBoundDepth(), nullptr);
    EXPECT_FALSE(m_hw->HaveTargetsChanged());
    m_sw.Reset();
}

}  // namespace
