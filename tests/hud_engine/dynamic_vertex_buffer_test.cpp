// The dynamic vertex buffer object: submission by layer mask, its sort key,
// the flips of its draw records and data, alternating GPU buffers and the
// bounds of an upload, and its items drawn on Mesa in key order.
#include "tests/render3/gl_scene.h"

#include "hud/engine/dynamic_vertex_buffer.h"
#include "hud/engine/tracked_new.h"

#include <cstring>
#include <thread>

namespace {

// Gives the tests an empty context table and a camera with easy numbers. Double-buffered state is
// written on side 1, the game side, and read on side 0, the render side, after a flip. The table
// is flushed at both ends of a test so that no pending change passes from one test to the next.
class DynamicVertexBuffer : public GLSceneFixture {
protected:
    void SetUp() override {
        GLSceneFixture::SetUp();
        ContextTable::Get()->Flush();
        TrackedNew(m_camera);
        // With the far distance at 100 and an identity view, a depth of z becomes z / 100 of the
        // key's range, so 50 is halfway.
        m_camera->SetPerspective(60.0f, 100.0f, 0.0f, 1.0f);  // far 100, near 0; the view stays identity
    }
    void TearDown() override {
        m_camera.Reset();
        ContextTable::Get()->Flush();
        GLSceneFixture::TearDown();
    }
    static void Flip() { ContextTable::Get()->Flush(); }

    // Bounds on the game side, from z0 to z1.
    static void SetDepth(CDynamicVertexBufferObjectBase& o, f32 z0, f32 z1) {
        SDynamicDrawRecord& r = o.GetDrawRecord(1);
        const f32 lo[4] = {-1, -1, z0, 1}, hi[4] = {1, 1, z1, 1};
        std::memcpy(r.afBoundsMin, lo, sizeof(lo));
        std::memcpy(r.afBoundsMax, hi, sizeof(hi));
    }

    // A 36-byte vertex: position, colour, then room the owner uses.
    struct SVertex {
        f32 x, y, z;
        u8 r, g, b, a;
        f32 rest[5];
    };
    // 12 bytes of position, 4 of colour and 20 of rest make 36. If the struct drifted from the
    // stride, every vertex after the first would be read from the wrong place.
    static_assert(sizeof(SVertex) == CDynamicVertexBufferObjectBase::kVertexStride);

    // A quad over the rectangle in clip space, in one colour.
    static void FillQuad(CDynamicVertexBufferObjectBase& o, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 rgba) {
        // Red is the lowest byte: 0xFF0000FF splits into r FF, g 00, b 00, a FF, an opaque red,
        // and 0xFF00FF00 is an opaque green.
        const u8 c[4] = {u8(rgba), u8(rgba >> 8), u8(rgba >> 16), u8(rgba >> 24)};
        const SVertex v[4] = {{x0, y0, z, c[0], c[1], c[2], c[3], {}},
                              {x1, y0, z, c[0], c[1], c[2], c[3], {}},
                              {x1, y1, z, c[0], c[1], c[2], c[3], {}},
                              {x0, y1, z, c[0], c[1], c[2], c[3], {}}};
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        const u16 idx[6] = {0, 1, 2, 0, 2, 3};
        std::vector<u8>& vd = o.GetVertexData(1);
        vd.assign(reinterpret_cast<const u8*>(v), reinterpret_cast<const u8*>(v) + sizeof(v));
        std::vector<u8>& id = o.GetIndexData(1);
        id.assign(reinterpret_cast<const u8*>(idx), reinterpret_cast<const u8*>(idx) + sizeof(idx));
        SDynamicDrawRecord& r = o.GetDrawRecord(1);
        r.uVertexCount = 4;
        // Two, for the two triangles, although there are six indices.
        r.uElementCount = 2;
        // Data without a request does not reach the render side at a flip, so the request has to
        // accompany every refill.
        o.RequestUpload();
    }

    // An object with its GPU buffers, layout, shaders and "Sprite" frame
    // block (identity) made the way an owner makes them.
    Pointer<CDynamicVertexBufferObjectBase> MakeDrawable() {
        // Needs LoadShaders first, because the layout and the bindings take the fixture's vertex
        // and pixel shaders.
        Pointer<CDynamicVertexBufferObjectBase> o;
        TrackedNew(o);
        // A pair of each buffer, because uploads alternate between them. They hold 4 vertices of
        // 36 bytes and 6 indices of 2 bytes, exactly one FillQuad; a test with more geometry needs
        // larger buffers here.
        for (u32 i = 0; i < 2; ++i) {
            TrackedNew(o->m_apVertexBuffers[i]);
            o->m_apVertexBuffers[i]->Initialise(m_device.Get(), 36, 4, true, nullptr, 0);
            TrackedNew(o->m_apIndexBuffers[i]);
            o->m_apIndexBuffers[i]->Initialise(m_device.Get(), 6, 2, true, nullptr, 0);
        }
        TrackedNew(o->m_pParameterSet);
        const SVertexDeclEntry decl[] = {{2, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {3, 2, 0, 0, {}}, {0, 2, 1, 0, {}},
                                         {11, 0, 0, 0, {}}};
        o->m_pParameterSet->Initialise(m_vertex.Get(), decl);
        // The whole 80-byte block: the matrix, then the frame vector.
        const f32 identity[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 1};
        TrackedNew(o->m_pFrame);
        o->m_pFrame->Init(m_device.Get(), "Sprite", identity);
        for (u32 i = 0; i < 2; ++i) {
            TrackedNew(o->m_apShaderBindings[i]);
            o->m_apShaderBindings[i]->SetShader(i == 0 ? m_vertex.Get() : m_pixel.Get());
            // Both shader stages read the same frame block, so moving the object takes one write.
            o->m_apShaderBindings[i]->AddProvider(o->m_pFrame.Get());
        }
        // The position starts at byte 0 of the vertex. Any offset from 0 up lets an upload compute
        // the bounds; the default of -1 prevents it.
        o->m_iPositionOffset = 0;
        // Set once on the game side; records carry forward at a flip, so later frames keep it.
        o->GetDrawRecord(1).pRenderState = m_device->m_aTotalPresets[1];  // no culling
        return o;
    }

    Pointer<CCamera> m_camera;
};

TEST_F(DynamicVertexBuffer, StartsEmptyAndIsSubmittedOnlyIntoItsLayers) {
    Pointer<CDynamicVertexBufferObjectBase> o;
    TrackedNew(o);
    const SDynamicDrawRecord& r = o->GetDrawRecord(1);
    EXPECT_EQ(r.uPrimitiveMode, 4u);
    // The box starts practically endless, and its fourth component is 1 so that a matrix treats
    // the corners as points.
    EXPECT_EQ(r.afBoundsMin[0], -1e20f);
    EXPECT_EQ(r.afBoundsMax[3], 1.0f);
    EXPECT_EQ(r.bComputeBounds, 1);
    EXPECT_EQ(o->m_iPositionOffset, -1);
    EXPECT_EQ(o->m_uLayerMask, 1u);
    EXPECT_EQ(o->GetUploadRequest(1), 0u);

    o->m_uLayerMask = 4;
    RenderQueue list;
    // Mask 4 against 3 is binary 100 against 011, no common bit; against 6, binary 110, it shares
    // one and the object is queued.
    o->Submit(list, 2, m_camera.Get(), 1, 3);
    EXPECT_EQ(list.Count(), 0u) << "masks share no bit";
    o->Submit(list, 2, m_camera.Get(), 1, 6);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Item(0).pRenderable.Get(), o.Get());
    EXPECT_EQ(list.Item(0).uWord, 0u);
    EXPECT_EQ(list.Item(0).uLayerValue, 2u);
    EXPECT_EQ(o->GetRefCount(), 2) << "the item holds a reference";
}

TEST_F(DynamicVertexBuffer, TheSortKeyHoldsPassFlagAndClampedDepth) {
    Pointer<CDynamicVertexBufferObjectBase> o;
    TrackedNew(o);
    TrackedNew(o->m_pFrame);
    // Made without initial data, the block leaves the object where it is: the depths below are
    // those of the plain bounds.
    o->m_pFrame->Init(m_device.Get(), "Frame", nullptr);
    // The larger of the two depths is taken, divided by the far distance, clamped to 0..1 and
    // scaled to 24 bits. For 10..50 that is 0.5 * 16777215 = 8388607.5, rounded to 8388608. Back
    // to front subtracts the result from 16777215, so that ascending keys still give the drawing
    // order.
    const struct {
        f32 z0, z1;
        bool backToFront;
        u32 depth;
    } cases[] = {
        {-30, -5, false, 0},                 // behind the camera
        {10, 50, false, 8388608},            // the larger depth, halfway
        {10, 50, true, 16777215 - 8388608},  // reversed for back to front
        {20, 400, false, 16777215},          // beyond the far distance
        {20, 400, true, 0},
        {0, 100, false, 16777215},  // exactly at the far distance
    };
    for (const auto& c : cases) {
        SetDepth(*o, c.z0, c.z1);
        o->GetDrawRecord(1).bBackToFront = c.backToFront ? 1 : 0;
        Flip();  // the flag is read from the render side
        // Written again after the flip because the key is asked for side 1. The flag is not
        // repeated, since it is taken from the other side.
        SetDepth(*o, c.z0, c.z1);
        const u64 key = o->ComputeSortKey(3, m_camera.Get(), 1);
        // The low 13 bits are zero, the depth fills bits 13 to 36, the pass bits 37 to 40, and bit
        // 41 is the flag. As the highest of these the flag decides first: all front-to-back items
        // sort before any back-to-front item, whatever their pass.
        EXPECT_EQ((key >> 13) & 0xFFFFFF, c.depth) << c.z0 << ".." << c.z1 << " " << c.backToFront;
        EXPECT_EQ((key >> 41) & 1, c.backToFront ? 1u : 0u);
        EXPECT_EQ((key >> 37) & 0xF, 3u) << "the pass";
        EXPECT_EQ(key & 0x1FFF, 0u);
    }
    // The frame block places the object: moved 25 further away.
    SetDepth(*o, 10, 25);
    o->GetDrawRecord(1).bBackToFront = 0;
    Flip();
    SetDepth(*o, 10, 25);
    // The 25 is the last number of the third row, so it is added to z: the far side of the box
    // moves from 25 to 50, half the range again.
    f32 moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 25, 0, 0, 0, 1};
    std::memcpy(o->m_pFrame->GetWriteRecord(1), moved, sizeof(moved));
    EXPECT_EQ((o->ComputeSortKey(0, m_camera.Get(), 1) >> 13) & 0xFFFFFF, 8388608u);
}

TEST_F(DynamicVertexBuffer, DrawRecordsFlipEveryFrameAndDataOnlyWhenItsTokenIsAccepted) {
    Pointer<CDynamicVertexBufferObjectBase> o;
    TrackedNew(o);
    o->GetDrawRecord(1).uElementCount = 6;
    o->GetDrawRecord(1).pRenderState = m_device->m_aTotalPresets[1];
    // No upload is requested for these bytes, so the flip that moves the draw record must leave
    // them on side 1.
    o->GetVertexData(1).assign(36, 7);
    Flip();
    EXPECT_EQ(o->GetDrawRecord(0).uElementCount, 6u) << "records flip at every flip";
    EXPECT_EQ(o->GetDrawRecord(1).uElementCount, 6u) << "and carry forward";
    EXPECT_EQ(o->GetDrawRecord(0).pRenderState.Get(), m_device->m_aTotalPresets[1].Get());
    EXPECT_TRUE(o->GetVertexData(0).empty()) << "unmarked data stays where it is";

    // A loader's change waits for its transaction's release.
    ContextTable* table = ContextTable::Get();
    u32 id = 0;
    // The request is made on a thread that has acquired its own transaction, which ties it to that
    // id. A flip before the release must not accept it, so the render side never sees a loader's
    // half-finished change.
    std::thread loader([&] {
        id = table->Acquire();
        o->RequestUpload();
    });
    loader.join();
    ASSERT_GE(id, 2u);
    Flip();
    EXPECT_TRUE(o->GetVertexData(0).empty());
    EXPECT_EQ(o->GetUploadRequest(0), 0u);
    table->Release(id);
    Flip();
    EXPECT_EQ(o->GetVertexData(0).size(), 36u) << "swapped, not copied";
    // The swap hands back the render side's old, empty vector. An owner must therefore write the
    // whole data again before its next request and not expect to edit the last contents.
    EXPECT_TRUE(o->GetVertexData(1).empty());
    EXPECT_EQ(o->GetUploadRequest(0), 1u);
}

TEST_F(DynamicVertexBuffer, UploadsAlternateBuffersAndRecomputeTheBounds) {
    LoadShaders("sprite_untextured", "Shaders/Sprite_Untextured");
    Pointer<CDynamicVertexBufferObjectBase> o = MakeDrawable();
    FillQuad(*o, -0.5f, -0.25f, 0.75f, 0.5f, 0.3f, 0xFF00FF00u);
    Flip();
    o->Upload(*m_hw, 0);
    // The object starts on buffer 0 and an upload writes the other one, so the first goes to 1 and
    // leaves 0 untouched.
    EXPECT_EQ(o->GetCurrentBuffer(), 1u);
    EXPECT_EQ(o->GetUploadRequest(0), 0u);
    const SDynamicDrawRecord& r = o->GetDrawRecord(0);
    // The box is taken from the four vertices, copied without arithmetic, so the floats can be
    // compared exactly.
    EXPECT_EQ(r.afBoundsMin[0], -0.5f);
    EXPECT_EQ(r.afBoundsMin[1], -0.25f);
    EXPECT_EQ(r.afBoundsMax[0], 0.75f);
    EXPECT_EQ(r.afBoundsMax[1], 0.5f);
    EXPECT_EQ(r.afBoundsMax[2], 0.3f);
    EXPECT_EQ(r.afBoundsMax[3], 1.0f);
    o->Upload(*m_hw, 0);
    EXPECT_EQ(o->GetCurrentBuffer(), 1u) << "no new request: no upload";

    // Without a position offset the bounds stay.
    FillQuad(*o, 0, 0, 0.1f, 0.1f, 0.0f, 0xFF00FF00u);
    SetDepth(*o, 2, 3);
    // The quad lies at z 0, so computed bounds would replace the depths 2 and 3 set above. Their
    // survival below shows that nothing was computed.
    o->m_iPositionOffset = -1;
    Flip();
    o->Upload(*m_hw, 0);
    EXPECT_EQ(o->GetCurrentBuffer(), 0u) << "the second upload uses buffer 0";
    EXPECT_EQ(o->GetDrawRecord(0).afBoundsMin[2], 2.0f);
    EXPECT_EQ(o->GetDrawRecord(0).afBoundsMax[2], 3.0f);
}

TEST_F(DynamicVertexBuffer, ItemsAreDrawnInKeyOrder) {
    LoadShaders("sprite_untextured", "Shaders/Sprite_Untextured");
    Pointer<CDynamicVertexBufferObjectBase> nearer = MakeDrawable(), farther = MakeDrawable();
    // Overlapping quads: red near (depth 20), green far (depth 80), both
    // covering the centre; red also alone on the left, green on the right.
    FillQuad(*nearer, -1.0f, -1.0f, 0.5f, 1.0f, 0.0f, 0xFF0000FFu);
    FillQuad(*farther, -0.5f, -1.0f, 1.0f, 1.0f, 0.0f, 0xFF00FF00u);
    auto draw = [&](bool backToFront) {
        for (CDynamicVertexBufferObjectBase* o : {nearer.Get(), farther.Get()}) {
            o->GetDrawRecord(1).bBackToFront = backToFront ? 1 : 0;
            // Otherwise the upload would replace the box with the quad's own z of 0.
            o->GetDrawRecord(1).bComputeBounds = 0;  // keep the sorting depths
        }
        SetDepth(*nearer, 10, 20);
        SetDepth(*farther, 60, 80);
        Flip();
        RenderQueue list;
        // The nearer object is submitted first in both runs, so the second result can come only
        // from the keys.
        nearer->Submit(list, 1, m_camera.Get(), 0, 1);
        farther->Submit(list, 1, m_camera.Get(), 0, 1);
        std::vector<const SRenderItem*> items = {&list.Item(0), &list.Item(1)};
        // Near 20 gives 3355443 and far 80 gives 13421772. Reversed, near has 13421772 and far
        // 3355443, so one ascending sort serves both directions.
        std::sort(items.begin(), items.end(),
                  [](const SRenderItem* a, const SRenderItem* b) { return a->uSortKey < b->uSortKey; });
        BeginTarget();
        for (const SRenderItem* item : items) item->pRenderable->Render(*m_hw, 0);
        return ReadTarget();
    };
    const u32 red = 0xFF0000FFu, green = kGreen;
    const std::vector<u32> front = draw(false);
    EXPECT_EQ(front[16 * kSize + 16], green) << "near first, far last: the far quad covers the centre";
    // Column 2 lies left of the green quad and column 29 right of the red one, so both quads are
    // known to be drawn and not just the last.
    EXPECT_EQ(front[16 * kSize + 2], red);
    EXPECT_EQ(front[16 * kSize + 29], green);
    // Nothing is refilled or requested for this run: it draws from the buffers uploaded in the
    // first.
    const std::vector<u32> back = draw(true);
    EXPECT_EQ(back[16 * kSize + 16], red) << "back to front: the near quad is drawn last";
    EXPECT_EQ(back[16 * kSize + 2], red);
    EXPECT_EQ(back[16 * kSize + 29], green);
    // The census counts the objects.
    ResourceRegistry::SClassCounts c;
    ASSERT_TRUE(ObjectCensus::Counts(CDynamicVertexBufferObjectBase::s_TypeInfo, c));
    // An exact count, so no object of an earlier test may still be alive. Queue items add
    // references, not objects.
    EXPECT_EQ(c.live, 2u);
}

TEST_F(DynamicVertexBuffer, NothingIsDrawnWithoutElements) {
    LoadShaders("sprite_untextured", "Shaders/Sprite_Untextured");
    Pointer<CDynamicVertexBufferObjectBase> o = MakeDrawable();
    FillQuad(*o, -1, -1, 1, 1, 0, 0xFF0000FFu);
    // Comes after FillQuad, which sets the count to 2. The upload request stays pending, so the
    // unchanged buffer below shows that Render stops before uploading.
    o->GetDrawRecord(1).uElementCount = 0;
    Flip();
    BeginTarget();
    o->Render(*m_hw, 0);
    const std::vector<u32> px = ReadTarget();
    EXPECT_EQ(px[16 * kSize + 16], kClear);
    EXPECT_EQ(o->GetCurrentBuffer(), 0u) << "nor uploaded";
}

}  // namespace
