// Textures, buffers and input layouts: the GL calls they make (recording
// table) and their derived values.
#include "gl_recorder.h"

#include "core/commit/context_table.h"
#include "core/device/device.h"
#include "platform/display_host.h"
#include "render/context/render_context_software.h"
#include "render/system/render_device.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Fixture for tests that read back GL calls from the recording table. Every test starts with an
// empty call log, and objects it releases for lane 1 are destroyed in TearDown while the table is
// still installed.
class ResourcesTest : public ::testing::Test {
protected:
    // The recording table goes in first and the log is cleared last, so calls made while the
    // thread is being set up do not show in a test's counts. The current thread becomes owner of
    // lane 1, which is why the tests can call UpdateLane(1) themselves.
    void SetUp() override {
        GL::SetThreadApi(&GLRecorder::Table());
        ContextTable::Create()->RegisterOwnerThread();
        ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
        GLRecorder::Calls().clear();
    }
    void TearDown() override {
        // Deferred destruction makes GL calls, so the lane has to run before the table is taken
        // away two lines further down.
        ResourceRegistry::Instance().UpdateLane(1);
        // The model string outlives a test. Left set, the tier chosen by the low-tier test would
        // change the filters seen by the tests after it.
        Device::SetModelString(nullptr);
        GL::SetThreadApi(nullptr);
    }
    // Returns one {level, width, height} per recorded TexImage2D, in call order. Arguments 1, 3
    // and 4 are used because glTexImage2D takes target, level, internal format, width, height. It
    // reads the whole log, so a test with several textures clears the log between them.
    std::vector<std::vector<long long>> Uploads() {
        std::vector<std::vector<long long>> out;
        for (const auto& c : GLRecorder::Calls())
            if (c.name == "TexImage2D")
                out.push_back({c.args[1], c.args[3], c.args[4]});
        return out;
    }
    // Gives the value of the first minification filter set since the log was cleared, or -1 when
    // none was set. Later settings, such as those of a second texture, are not seen.
    long long MinFilter() {
        for (const auto& c : GLRecorder::Calls())
            if (c.name == "TexParameteri" && c.args[1] == GL_TEXTURE_MIN_FILTER)
                return c.args[2];
        return -1;
    }
};

TEST_F(ResourcesTest, MipChainStopsAtASideBelowTwo) {
    Pointer<CTexture> t = RenderResource::Create<CTexture>();
    // Nine levels are asked for, but halving 256 x 128 gives 128 x 64, 64 x 32 and so on to 2 x 1
    // at level 7. The next level would start from a side below two, so eight images are uploaded
    // and the ninth is left out.
    t->Initialise(nullptr, GL_RGBA8, 1, 256, 128, 1, 0, 1, 9, 0, 0, nullptr, 0, 0, 1.0f);
    const auto up = Uploads();
    ASSERT_EQ(up.size(), 8u);
    EXPECT_EQ(up.front(), (std::vector<long long>{0, 256, 128}));
    EXPECT_EQ(up.back(), (std::vector<long long>{7, 2, 1}));
    EXPECT_EQ(MinFilter(), GL_LINEAR_MIPMAP_LINEAR);
    // Argument 6 of glTexImage2D is the pixel format: the sized format GL_RGBA8 is uploaded as
    // plain GL_RGBA.
    EXPECT_EQ(GLRecorder::Last("TexImage2D")->args[6], GL_RGBA);
}

// A side past 16 bits is refused whole: cut to its low bits, 65536 + N
// would make a texture of side N.
TEST_F(ResourcesTest, ASidePastTheLargestUploadsNothing) {
    // 65535 is the last side accepted. 65537 x 2 and 2 x 65538 would become 1 x 2 and 2 x 2 if cut
    // to 16 bits, which are valid sizes, so a cut would show here as an unexpected upload.
    const struct {
        u32 width, height;
        size_t uploads;
    } cases[] = {{65535, 1, 1}, {65536, 1, 0}, {65537, 2, 0}, {2, 65538, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The upload count covers the whole log, so the previous case's image must be gone before
        // this one is counted.
        GLRecorder::Calls().clear();
        Pointer<CTexture> t = RenderResource::Create<CTexture>();
        t->Initialise(nullptr, GL_RGBA8, 1, c.width, c.height, 1, 0, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
        EXPECT_EQ(Uploads().size(), c.uploads);
        if (c.uploads) {
            EXPECT_EQ(Uploads()[0], (std::vector<long long>{0, c.width, c.height}));
        }
        // Refusing the upload does not change the reported size: the texture still answers with
        // the sides it was given.
        EXPECT_EQ(t->GetWidth(), c.width);
        EXPECT_EQ(t->GetHeight(), c.height);
    }
}

// A screen whose drawable has the size the test gives it.
class CSizedScreen final : public IDisplayHost {
public:
    // Changed by the test between cases. Textures initialised with RESOURCE_TV and a size of 0 x 0
    // take their size from here.
    u32 width = 0, height = 0;
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return true; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return true; }
    void Display(i32) override {}
    // Reports success for any index, with whatever size the test set last, including sides above
    // 65535.
    bool GetFrameBufferDimensions(i32, u32& w, u32& h) override {
        w = width;
        h = height;
        return true;
    }
    i32 GetMainScreenIndex() override { return 0; }
    i32 GetExternalScreenIndex() override { return -1; }
    bool IsExternalDisplayActive() override { return false; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 1; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return true; }
};

// Sizes from outside (a drawable's, a resize's, a configuration's pixel size,
// a video frame's) are kept whole: a target past the largest side is refused
// as one the driver refuses, never cut to the low 16 bits (65536 + N would
// become N and draw at the wrong size).
TEST_F(ResourcesTest, SidesPastTheLargestAreKeptWholeAndTheirTargetsRefused) {
    CSizedScreen screen;
    // The host is a local object installed by address, so the Remove at the end of the test has to
    // be reached. The checks in between are EXPECTs for that reason: an ASSERT would return early
    // and skip it.
    DisplayHost::Install(&screen);
    const u32 tv = RESOURCE_TV | RESOURCE_RENDER_TARGET;
    // The screen size matters to the RESOURCE_TV cases, which pass 0 x 0 as their own size. The
    // pixel size is a separate pair: when it is too large the reported width and height stay 64 x
    // 32 and just the usability changes. Cut to 16 bits, 65600 would be 64 and 65552 would be 16,
    // both ordinary sides.
    const struct {
        const char* name;
        bool depth;
        u32 flags, width, height, pixelWidth, pixelHeight, screenWidth, screenHeight;
        u32 wantWidth, wantHeight;
        bool usable;
    } cases[] = {
        {"drawable", false, tv, 0, 0, 0, 0, 640, 480, 640, 480, true},
        {"drawable past 16 bits", false, tv, 0, 0, 0, 0, 65600, 32, 65600, 32, false},
        {"drawable depth past 16 bits", true, RESOURCE_TV | RESOURCE_DEPTH_TARGET, 0, 0, 0, 0, 32, 65552, 32, 65552,
         false},
        {"target", false, RESOURCE_RENDER_TARGET, 64, 32, 64, 32, 0, 0, 64, 32, true},
        {"target pixel width past 16 bits", false, RESOURCE_RENDER_TARGET, 64, 32, 65600, 32, 0, 0, 64, 32, false},
        {"depth pixel height past 16 bits", true, RESOURCE_DEPTH_TARGET, 64, 32, 64, 65552, 0, 0, 64, 32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Initialise, which is where a drawable target reads its size.
        screen.width = c.screenWidth;
        screen.height = c.screenHeight;
        Pointer<CTexture> t;
        if (c.depth)
            t = RenderResource::Create<CDepthTexture>();
        else
            t = RenderResource::Create<CRenderTexture>();
        t->Initialise(nullptr, c.depth ? 0x81A5 : GL_RGBA8, 1, c.width, c.height, 1, c.flags, 1, 1, 0, 0, nullptr,
                      c.pixelWidth, c.pixelHeight, 1.0f);
        EXPECT_EQ(t->GetWidth(), c.wantWidth);
        EXPECT_EQ(t->GetHeight(), c.wantHeight);
        // The pixel size is handed back exactly as passed, even for drawable targets, where it
        // stays 0 x 0 while the width and height come from the screen.
        EXPECT_EQ(t->GetPixelWidth(), c.pixelWidth);
        EXPECT_EQ(t->GetPixelHeight(), c.pixelHeight);
        EXPECT_EQ(t->IsTargetUsable(), c.usable);
    }

    // A drawable resized past the largest side and back.
    screen.width = 640;
    screen.height = 480;
    Pointer<CRenderTexture> t = RenderResource::Create<CRenderTexture>();
    // Takes 640 x 480 from the screen, so the resizes below start from a usable target.
    t->Initialise(nullptr, GL_RGBA8, 1, 0, 0, 1, tv, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
    // Unusable is not a lasting state: it follows the current size, so going back to 800 x 600
    // makes the same object usable again.
    t->SetSize(65600, 48);
    EXPECT_EQ(t->GetWidth(), 65600u);
    EXPECT_FALSE(t->IsTargetUsable());
    t->SetSize(800, 600);
    EXPECT_EQ(t->GetWidth(), 800u);
    EXPECT_TRUE(t->IsTargetUsable());

    // A video frame's size is the frame's.
    Pointer<CVideoTextureGLES> v = RenderResource::Create<CVideoTextureGLES>();
    // 42 stands for a texture name made elsewhere. The width is kept as 65600, not as its low 16
    // bits, 64.
    v->Attach(42, 65600, 32);
    EXPECT_EQ(v->GetWidth(), 65600u);
    EXPECT_EQ(v->GetHeight(), 32u);
    DisplayHost::Remove(&screen);
}

// On tier 1 a texture with four levels gets GL_LINEAR, where the 256 x 128 texture of the first
// test gets GL_LINEAR_MIPMAP_LINEAR. Sampler states are not flattened the same way: code 3 still
// yields a mipmapped minification filter.
TEST_F(ResourcesTest, LowTierMipmappedTexturesFilterLinearly) {
    Device::SetModelString("iPhone5,1");
    // Stops here if the model string does not map to tier 1, as the filter checks below would then
    // say nothing about low-tier devices.
    ASSERT_EQ(Device::GetTier(), 1u);
    Pointer<CTexture> t = RenderResource::Create<CTexture>();
    t->Initialise(nullptr, GL_RGBA8, 1, 64, 64, 1, 0, 1, 4, 0, 0, nullptr, 0, 0, 1.0f);
    EXPECT_EQ(MinFilter(), GL_LINEAR);
    Pointer<CSamplerState> s = RenderResource::Create<CSamplerState>();
    s->Set(nullptr, SSamplerDesc{3, GL_REPEAT, GL_REPEAT});
    EXPECT_EQ(s->m_iMinFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(s->m_iMagFilter, GL_LINEAR);
}

TEST_F(ResourcesTest, SamplerFilterCodes) {
    Pointer<CSamplerState> s = RenderResource::Create<CSamplerState>();
    // One code sets both filters: 5 gives a trilinear minification filter together with a nearest
    // magnification filter. The wrap modes are passed through unchanged.
    s->Set(nullptr, SSamplerDesc{5, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT});
    EXPECT_EQ(s->m_iMinFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(s->m_iMagFilter, GL_NEAREST);
    EXPECT_EQ(s->m_iWrapV, GL_MIRRORED_REPEAT);
    // A code without a filter stores -1 in both fields. The same object is set twice, which also
    // shows that nothing of code 5 is left behind.
    s->Set(nullptr, SSamplerDesc{8, GL_REPEAT, GL_REPEAT});
    EXPECT_EQ(s->m_iMinFilter, -1);
    EXPECT_EQ(s->m_iMagFilter, -1);
}

TEST_F(ResourcesTest, LuminanceUploadAndMemorySize) {
    Pointer<CTexture> t = RenderResource::Create<CTexture>();
    // The memory size is not width x height: 100 x 100 one-byte texels would be 10000, while 16384
    // is 128 x 128, each side taken up to the next power of two.
    t->Initialise(nullptr, GL_R8, 1, 100, 100, 1, 0, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
    EXPECT_EQ(t->GetUploadFormat(), u32(GL_LUMINANCE));
    EXPECT_EQ(t->GetMemorySize(), 16384u);
    EXPECT_FALSE(t->IsPowerOfTwo());
    EXPECT_FLOAT_EQ(t->GetInvWidth(), 0.01f);
    Pointer<CTexture> none = RenderResource::Create<CTexture>();
    // Drops the luminance texture's upload, so that the empty list below speaks for the second
    // texture alone.
    GLRecorder::Calls().clear();
    // Zero levels still create the texture and set its parameters; no image is specified.
    none->Initialise(nullptr, GL_RGBA8, 1, 64, 32, 1, 0, 1, 0, 0, 0, nullptr, 0, 0, 1.0f);
    EXPECT_TRUE(Uploads().empty());  // parameters, no image
    EXPECT_NE(GLRecorder::Count("TexParameteri"), 0u);
    EXPECT_TRUE(none->IsPowerOfTwo());
}

TEST_F(ResourcesTest, TargetsRecreateWithTheirSettingsAndResolveOnlyWhenMultisampled) {
    Pointer<CRenderTexture> t = RenderResource::Create<CRenderTexture>();
    t->Initialise(nullptr, GL_RGBA8, 1, 64, 32, 1, RESOURCE_RENDER_TARGET | RESOURCE_SHADER_RESOURCE, 1, 1, 4, 0,
                  nullptr, 0, 0, 0.5f);
    // The name is kept to show that Recreate makes a new GL object. Format, sample count, scale
    // and flags come from the texture itself, as Recreate gets no settings.
    const u32 first = t->GetGLName();
    t->Recreate(nullptr);
    EXPECT_NE(t->GetGLName(), first);
    EXPECT_EQ(GLRecorder::Last("DeleteTextures") != nullptr, true);
    EXPECT_EQ(t->GetFormat(), u32(GL_RGBA8));
    EXPECT_EQ(t->GetSampleCount(), 4u);
    EXPECT_EQ(t->GetScale(), 0.5f);
    EXPECT_EQ(t->GetFlags(), u32(RESOURCE_RENDER_TARGET | RESOURCE_SHADER_RESOURCE));

    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(nullptr, RenderCallback(), 0, 256, false);
    SCommandChunk* c = sw->CurrentChunk();
    // Write position in the command chunk, kept as an offset. An unchanged offset later means that
    // no command was recorded.
    const i64 start = c->pWrite - c->pData;
    Pointer<CRenderTexture> single = RenderResource::Create<CRenderTexture>();
    single->Initialise(nullptr, GL_RGBA8, 1, 8, 8, 1, RESOURCE_RENDER_TARGET | RESOURCE_SHADER_RESOURCE, 1, 1, 1, 0,
                       nullptr, 0, 0, 1.0f);
    // With a sample count of 1 there is nothing to resolve, so the call leaves the chunk as it
    // was.
    single->Resolve(*sw);
    EXPECT_EQ(c->pWrite - c->pData, start);
    // Replacing a bound multisampled target asks it to resolve; flag bit 0
    // says not to.
    CTexture* bound[1] = {t.Get()};
    CTexture* next[1] = {single.Get()};
    const u32 resolve[1] = {0}, keep[1] = {1};
    // The first call binds the four-sample target and records nothing, as it replaces no target.
    // The second call replaces it, which is why the resolve record sits exactly at the starting
    // offset.
    sw->SetBoundTargets(1, bound, resolve, nullptr, 0);
    sw->SetBoundTargets(1, next, resolve, nullptr, 0);
    const auto* r = reinterpret_cast<const Cmd::SResolve*>(c->pData + start);
    EXPECT_EQ(r->h.uCode, u32(ERENDERCMD_RESOLVE));
    EXPECT_EQ(r->pDst, t.Get());
    const i64 after = c->pWrite - c->pData;
    // The flags given when a target is bound decide, not those of the call that replaces it: here
    // the keep flag comes with the binding, the replacing call passes 0, and still nothing is
    // recorded. The single-sample target replaced by this first call adds nothing either.
    sw->SetBoundTargets(1, bound, keep, nullptr, 0);
    sw->SetBoundTargets(1, next, resolve, nullptr, 0);
    EXPECT_EQ(c->pWrite - c->pData, after);
}

TEST_F(ResourcesTest, DepthTargetsUseRenderbuffers) {
    Pointer<CDepthTexture> d = RenderResource::Create<CDepthTexture>();
    // The format value reaches RenderbufferStorage unchanged, along with the 64 x 32 size.
    d->Initialise(nullptr, 0x88F0, 1, 64, 32, 1, RESOURCE_DEPTH_TARGET, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
    const GLRecorder::SCall* s = GLRecorder::Last("RenderbufferStorage");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->args, (std::vector<long long>{GL_RENDERBUFFER, 0x88F0, 64, 32}));
    const u32 name = d->GetGLName();
    // Dropping the last reference hands the renderbuffer to lane 1; the delete is looked for after
    // that lane has run.
    d.Reset();
    ResourceRegistry::Instance().UpdateLane(1);
    EXPECT_EQ(GLRecorder::Last("DeleteRenderbuffers")->args.size(), 2u);
    (void)name;
    Pointer<CDepthTexture> deep = RenderResource::Create<CDepthTexture>();
    // Cleared so that the first target's GenRenderbuffers is not counted against the deeper one.
    GLRecorder::Calls().clear();
    deep->Initialise(nullptr, 0x81A5, 2, 8, 8, 2, RESOURCE_DEPTH_TARGET, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
    EXPECT_EQ(deep->GetGLName(), 0u);  // depth of 2 or more: no GL object
    EXPECT_EQ(GLRecorder::Count("GenRenderbuffers"), 0u);
}

TEST_F(ResourcesTest, VideoTexturesHandTheirTextureBack) {
    // Declared outside the inner scope because the callback holds its address and may run after
    // the texture's last reference is gone.
    struct SOwner {
        std::vector<u32> returned;
        void Back(u32 v) { returned.push_back(v); }
    } owner;
    {
        Pointer<CVideoTextureGLES> v = RenderResource::Create<CVideoTextureGLES>();
        v->Attach(42, 320, 240);
        // The callback receives the value registered here, 7, and not the GL name 42.
        v->SetReleaseCallback(7, CVideoTextureGLES::ReleaseCallback(&owner, &SOwner::Back));
        EXPECT_EQ(v->GetGLName(), 42u);
    }
    ResourceRegistry::Instance().UpdateLane(1);
    EXPECT_EQ(owner.returned, (std::vector<u32>{7}));
    // The texture is borrowed: its owner gets it back through the callback, so no DeleteTextures
    // may be made for it.
    EXPECT_EQ(GLRecorder::Count("DeleteTextures"), 0u);
}

// A 16-byte update to an 8-byte buffer is cut to 8 in both records: the one that carries the data
// and the one that asks for the update.
TEST_F(ResourcesTest, BufferUpdateCopiesAtMostTheMappedSize) {
    Pointer<CConstantBuffer> cb = RenderResource::Create<CConstantBuffer>();
    cb->Allocate(nullptr, 8, HashName("B").Value(), nullptr);
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(nullptr, RenderCallback(), 0, 256, false);
    SCommandChunk* c = sw->CurrentChunk();
    const i64 start = c->pWrite - c->pData;
    // Fifteen characters and the terminating zero fill the 16 bytes that Update is told to read.
    const char data[16] = "0123456789abcde";
    cb->Update(*sw, 16, data);
    // The payload follows directly after the SData header. The update record comes next, at the
    // distance RecordSize works out from the data record's own header.
    const auto* d = reinterpret_cast<const Cmd::SData*>(c->pData + start);
    EXPECT_EQ(d->h.uCount, 8u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const u8*>(d) + sizeof(Cmd::SData), data, 8), 0);
    const auto* u = reinterpret_cast<const Cmd::SUpdateBuffer*>(c->pData + start + Cmd::RecordSize(&d->h));
    EXPECT_EQ(u->uByteCount, 8u);
    EXPECT_EQ(cb->GetMemorySize(), 8u);
}

TEST_F(ResourcesTest, ReleasingAMappedBufferUnmapsItFirst) {
    Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
    // 16 times 4 is 64 bytes, which is what Map returns. The reported memory size for this dynamic
    // buffer is twice that, 128.
    vb->Initialise(nullptr, 16, 4, true, nullptr, RESOURCE_DYNAMIC);
    EXPECT_EQ(vb->GetMemorySize(), 128u);
    SBufferMapping m;
    EXPECT_EQ(vb->Map(m), 64u);
    EXPECT_EQ(m.uMode, 0x7FFFFFFFu);
    EXPECT_TRUE(vb->IsMapped());
    // Leaves just the calls made by the release in the log, so their order can be compared.
    GLRecorder::Calls().clear();
    // Called directly, so the GL calls happen at once, without waiting for a lane. Afterwards the
    // buffer is neither mapped nor named.
    vb->ReleaseGpuObjects();
    std::vector<std::string> order;
    for (const auto& c : GLRecorder::Calls())
        if (c.name == "UnmapBuffer" || c.name == "DeleteBuffers")
            order.push_back(c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"UnmapBuffer", "DeleteBuffers"}));
    EXPECT_FALSE(vb->IsMapped());
    EXPECT_EQ(vb->GetGLName(), 0u);
}

TEST_F(ResourcesTest, InputLayoutOffsetsAndTheSixteenElementLimit) {
    // Offsets are running sums within a slot: the element sizes are 12, 8 and 4 bytes, giving
    // offsets 0, 12 and 20 and a vertex size of 24.
    Pointer<CInputLayout> l = RenderResource::Create<CInputLayout>();
    l->AddElement(2, 0, 0, 0);
    l->AddElement(1, 2, 0, 0);
    l->AddElement(4, 5, 0, 0);
    EXPECT_EQ(l->GetElement(1).uOffset, 12u);
    EXPECT_EQ(l->GetElement(2).uOffset, 20u);
    EXPECT_EQ(l->GetElement(2).bNormalised, 1u);
    EXPECT_EQ(l->GetVertexSize(0), 24u);
    // Fourteen more 4-byte elements bring the count to 17 and the size to 24 + 56 = 80, so the one
    // that is not stored still adds to the vertex size. An index taken from the count must stay
    // below 16.
    for (u32 i = 0; i < 14; ++i)
        l->AddElement(0, 1, i, 0);
    EXPECT_EQ(l->GetElementCount(), 17u);  // counted, though only 16 are kept
    EXPECT_EQ(l->GetVertexSize(0), 24u + 14u * 4u);
}

TEST_F(ResourcesTest, TotalStateTakesPresetsForMissingDescriptions) {
    Pointer<CRenderDevice> d = RenderResource::Create<CRenderDevice>();
    d->Initialise();
    Pointer<CTotalState> t = RenderResource::Create<CTotalState>();
    SBlendDesc blend;
    blend.aTargets[0].uDstColour = GL_ONE;
    // The blend state comes from the description passed in, and its hash is that description's.
    // The two null descriptions fall back to the device's presets: depth preset 2 has depth writes
    // off, and the rasterizer preset's cull face is -1.
    t->Set(d.Get(), 0, 2, 2, &blend, nullptr, nullptr);
    EXPECT_EQ(t->m_uBlendHash, DescHash(blend));
    EXPECT_EQ(t->m_uDepthHash, d->m_aDepthPresets[2]->m_uHash);
    EXPECT_EQ(t->m_depth.uDepthWriteMask, 0u);
    EXPECT_EQ(t->m_rasterizer.iCullFace, -1);
    d->Shutdown();
}

}  // namespace

namespace {

// Counts belong to the process, so checks are made relative to the values at the start. The peak
// rises only if two more instances pass it: from live 1 and peak 5 it stays 5, from live 1 and
// peak 2 it becomes 3.
TEST_F(ResourcesTest, ClassListsCountLiveAndPeakInstances) {
    // Earlier tests of this process may have made some already.
    const ResourceRegistry::SClassCounts before = RenderResource::Counts("CBlendState");
    Pointer<CBlendState> a = RenderResource::Create<CBlendState>();
    Pointer<CBlendState> b = RenderResource::Create<CBlendState>();
    EXPECT_EQ(RenderResource::Counts("CBlendState").live, before.live + 2);
    b.Reset();  // owns no GL object: destroyed at once on any thread
    const ResourceRegistry::SClassCounts after = RenderResource::Counts("CBlendState");
    EXPECT_EQ(after.live, before.live + 1);
    EXPECT_EQ(after.peak, std::max(before.peak, before.live + 2));
    EXPECT_EQ(after.objectSize, u32(sizeof(CBlendState)));
}

TEST_F(ResourcesTest, TargetDescriptionsHoldEightAndCompareWithinATolerance) {
    Pointer<CRenderTexture> t = RenderResource::Create<CRenderTexture>();
    t->Initialise(nullptr, GL_RGBA8, 1, 8, 8, 1, RESOURCE_RENDER_TARGET, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
    // The red values differ from the first by 0.000005 and 0.00002, which puts the comparison
    // tolerance between the two.
    const f32 c1[4] = {0.5f, 0, 0, 1}, c2[4] = {0.500005f, 0, 0, 1}, c3[4] = {0.50002f, 0, 0, 1};
    RenderLayerDesc a, b, c;
    a.AddTarget(t.Get(), TARGETCLEAR_NOW, c1, 0);
    b.AddTarget(t.Get(), TARGETCLEAR_NOW, c2, 0);
    c.AddTarget(t.Get(), TARGETCLEAR_NOW, c3, 0);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(c));
    // Taken when description a already holds one reference. Of eight more targets seven fit,
    // giving refs + 7; Reset then drops all eight held by a, which leaves refs - 1.
    const i32 refs = t->GetRefCount();
    for (int i = 0; i < 8; ++i)
        a.AddTarget(t.Get(), TARGETCLEAR_KEEP, nullptr, 0);
    EXPECT_EQ(a.Plain().uColourCount, 8u);
    EXPECT_EQ(t->GetRefCount(), refs + 7);  // the ninth was not taken
    a.Reset();
    EXPECT_EQ(t->GetRefCount(), refs - 1);
    RenderLayerDesc empty1, empty2;
    EXPECT_TRUE(empty1.Equals(empty2));
}

}  // namespace

// Index buffers are rewritten whole like vertex buffers: the mapping lets the
// driver drop the old contents rather than wait for draws still using them.
TEST_F(ResourcesTest, IndexBufferMappingsGiveTheOldContentsUp) {
    Pointer<CIndexBuffer> ib = RenderResource::Create<CIndexBuffer>();
    ib->Initialise(nullptr, 6, 2, true, nullptr, RESOURCE_DYNAMIC);
    SBufferMapping m;
    // 6 times 2 is 12 bytes, which shows again as the length argument of MapBufferRange; that call
    // takes target, offset, length and access.
    EXPECT_EQ(ib->Map(m), 12u);
    const GLRecorder::SCall* map = GLRecorder::Last("MapBufferRange");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->args[0], GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(map->args[2], 12);
    EXPECT_EQ(map->args[3], GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    // Ends the mapping before the buffer's last reference goes at the end of the test.
    ib->Unmap();
}
