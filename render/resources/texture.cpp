/*
 * Makes and frees the GL objects behind textures, colour and depth targets and video frames, and
 * keeps the sizes and reciprocals derived from them. An Initialise first runs InitialiseCommon,
 * which stores the settings and may swap in a screen-based size, and then makes the GL object from
 * the stored values. Colour and depth targets do this under one shared lock, test the result once
 * as a lone frame buffer attachment and keep that status. Recreating a target releases it and runs
 * Initialise again with the stored settings. Releasing a target's GL object raises a generation
 * count that tells holders of its name to attach again.
 */
#include "render/resources/texture.h"

#include "core/device/device.h"
#include "core/log/log.h"
#include "platform/display_host.h"
#include "render/context/render_context.h"
#include "render/gl/gl_api.h"

#include <atomic>

ENGINE_REGISTER_TYPE(IShaderResourceView, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IUnorderedAccessView, &IShaderResourceView::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CTexture, &IShaderResourceView::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CRenderTexture, &CTexture::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDepthTexture, &CTexture::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CVideoTextureGLES, &CTexture::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

// The mutex is made on the first call, which C++ guarantees to happen once even when threads race.
// It has to be recursive: RecreateTarget holds it while the target's Initialise takes it again.
CMutex& TextureCreation::Lock() {
    static CMutex lock;
    return lock;
}

namespace {
// Only a change of this count matters, not its value.
std::atomic<u32> g_targetGeneration{0};
}

u32 TextureCreation::TargetGeneration() { return g_targetGeneration.load(std::memory_order_acquire); }
void TextureCreation::BumpTargetGeneration() { g_targetGeneration.fetch_add(1, std::memory_order_acq_rel); }

namespace {
// Rounds up to a multiple of 64 by adding 63 and clearing the low six bits: 0 stays 0, 1 gives 64,
// 64 stays 64 and 65 gives 128.
u32 RoundUp64(u32 v) { return (v + 63u) & ~63u; }
// No texture side may pass this: a larger one is refused whole, never cut to
// its low 16 bits (a size of 65536 + N would silently become N).
constexpr u32 kLargestSide = 0xFFFF;
// Clearing the lowest set bit leaves 0 for a power of two: 64 & 63 is 0, while 96 & 95 is 64. Zero
// passes as well, so a texture without a size counts as a power of two.
bool IsPow2(u32 v) { return (v & (v - 1)) == 0; }

// The status of a frame buffer with only this texture or render buffer
// attached. Asked once when a target is made: a GL error query per draw would
// cost the frame.
GLenum AttachedAloneStatus(const SGLApi& g, GLenum attachment, GLuint texture, GLuint renderbuffer) {
    GLint previous = 0;
    g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fb = 0;
    g.GenFramebuffers(1, &fb);
    g.BindFramebuffer(GL_FRAMEBUFFER, fb);
    if (texture)
        g.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
    else
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
    // An attachment without storage is reported as incomplete here, so storage must be specified
    // before this is asked.
    const GLenum status = g.CheckFramebufferStatus(GL_FRAMEBUFFER);
    // Whoever bound a frame buffer keeps it: the contexts bind theirs only
    // when their attachments change.
    g.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    // The earlier binding is already back; deleting a frame buffer that is still bound would reset
    // the binding to 0.
    g.DeleteFramebuffers(1, &fb);
    return status;
}
}  // namespace

bool CTexture::IsTargetUsable() const { return m_uTargetStatus == GL_FRAMEBUFFER_COMPLETE; }

// The base deletes only names it owns. Targets and video textures clear m_bOwned and release their
// objects in their own destructors, which run first and leave the name at 0.
CTexture::~CTexture() {
    m_aKept.clear();
    if (m_uGLName != 0 && m_bOwned) {
        const GLuint name = m_uGLName;
        gl().DeleteTextures(1, &name);
    }
    m_uGLName = 0;
}

// An estimate: row bytes and row count are each rounded up to 64, and formats not named here count
// as four bytes a texel. A 100 x 50 RGBA texture gives 400 -> 448 bytes by 50 -> 64 rows, 28672 in
// all. Mip levels, array size and samples are not counted.
u64 CTexture::GetMemorySize() const {
    u32 bpp = 4;
    if (m_uFormat == GL_R8)
        bpp = 1;
    else if (m_uFormat == GL_RG8 || m_uFormat == GL_DEPTH_COMPONENT16)
        bpp = 2;
    return u64(RoundUp64(m_uWidth * bpp)) * u64(RoundUp64(m_uHeight));
}

bool CTexture::IsPowerOfTwo() const { return IsPow2(m_uWidth) && IsPow2(m_uHeight); }

// Must run after every change of size, since the getters return these stored values. A zero side
// gives 0 instead of a division by zero, and a missing pixel size falls back to the plain size.
// For 1280 x 720 the aspect is about 1.78.
void CTexture::ComputeDerived() {
    m_fInvWidth = m_uWidth ? 1.0f / f32(m_uWidth) : 0.0f;
    m_fInvHeight = m_uHeight ? 1.0f / f32(m_uHeight) : 0.0f;
    const u32 pw = m_uPixelWidth ? m_uPixelWidth : m_uWidth;
    const u32 ph = m_uPixelHeight ? m_uPixelHeight : m_uHeight;
    m_fInvPixelWidth = pw ? 1.0f / f32(pw) : 0.0f;
    m_fInvPixelHeight = ph ? 1.0f / f32(ph) : 0.0f;
    m_fAspect = m_uHeight ? f32(m_uWidth) / f32(m_uHeight) : 0.0f;
}

// Changes only the recorded size; no GL storage is touched. A drawable-backed target gets its
// status again because the new size may cross the largest side in either direction.
void CTexture::SetSize(u32 width, u32 height) {
    m_uWidth = width;
    m_uHeight = height;
    if (m_uFlags & RESOURCE_TV) m_uTargetStatus = DrawableStatus();
    ComputeDerived();
}

void CTexture::InitialiseCommon(u32 format, u32 dimension, u32 width, u32 height, u32 depth, u32 flags,
                                u32 arraySize, u32 mipCount, u32 sampleCount, u32 sampleQuality, u32 pixelWidth,
                                u32 pixelHeight, f32 scale) {
    m_uFormat = format;
    m_uDimension = dimension;
    m_uWidth = width;
    m_uHeight = height;
    m_uDepth = u16(depth);
    m_uFlags = flags;
    m_uArraySize = u16(arraySize);
    m_uMipCount = u16(mipCount);
    m_uSampleCount = u16(sampleCount);
    m_uSampleQuality = u16(sampleQuality);
    m_uPixelWidth = pixelWidth;
    m_uPixelHeight = pixelHeight;
    m_fScale = scale;
    // The screen size replaces the width and height passed in; if the query fails, those stay.
    // With a scale of 0.5 a 1920 x 1080 screen gives 960 x 540, fractions being cut off. On tier 1
    // without an external display the scale is ignored. Since the screen is read anew and m_fScale
    // keeps the factor, recreating a target does not scale an already scaled size again.
    if (flags & RESOURCE_SCREEN_FIT) {
        const bool external = DisplayHost::IsExternalDisplayActive();
        const i32 view = external ? DisplayHost::GetExternalScreenIndex() : DisplayHost::GetMainScreenIndex();
        u32 w = 0, h = 0;
        if (DisplayHost::GetFrameBufferDimensions(view, w, h)) {
            const f32 factor = (Device::GetTier() == 1 && !external) ? 1.0f : scale;
            m_uWidth = u32(factor * f32(w));
            m_uHeight = u32(factor * f32(h));
        }
    }
    ComputeDerived();
    // Texel data is handed over in one of two layouts, one byte or four bytes a texel, whatever
    // other format is stored.
    m_uUploadFormat = format == GL_R8 ? GL_LUMINANCE : GL_RGBA;
}

// The pixel size counts too: a texture whose own sides fit is still refused when a pixel side is
// past the limit.
bool CTexture::SizeFits() const {
    return m_uWidth <= kLargestSide && m_uHeight <= kLargestSide && m_uPixelWidth <= kLargestSide &&
           m_uPixelHeight <= kLargestSide;
}

// A drawable has no storage of ours to refuse: one too large is marked as
// the frame buffer check marks a target without storage.
u32 CTexture::DrawableStatus() const {
    return SizeFits() ? GL_FRAMEBUFFER_COMPLETE : GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
}

void CTexture::Initialise(CRenderDevice*, u32 format, u32 dimension, u32 width, u32 height, u32 depth, u32 flags,
                          u32 arraySize, u32 mipCount, u32 sampleCount, u32 sampleQuality,
                          const STextureLevel* levels, u32 pixelWidth, u32 pixelHeight, f32 scale) {
    InitialiseCommon(format, dimension, width, height, depth, flags, arraySize, mipCount, sampleCount, sampleQuality,
                     pixelWidth, pixelHeight, scale);
    const SGLApi& g = gl();
    GLuint name = 0;
    g.GenTextures(1, &name);
    m_uGLName = name;
    // Ownership is set before the size check, so a refused texture still has its name deleted by
    // the destructor.
    m_bOwned = true;
    // Made between draws: the contexts' record of what each unit holds stays
    // true when the unit gets its texture back.
    GLint previousUnit = GL_TEXTURE0, previous = 0;
    // The order matters: the binding query answers for the active unit, so unit 0 has to be
    // selected before its texture is read, and the old unit is noted before that.
    g.GetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    g.ActiveTexture(GL_TEXTURE0);
    g.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    g.BindTexture(GL_TEXTURE_2D, name);
    // Without this limit GL expects a full chain down to 1 x 1 and treats a texture with fewer
    // levels as incomplete.
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, i32(mipCount) - 1);
    // On tier 1 the minifying filter reads only the base level, though the further levels are
    // still uploaded.
    const bool mipmapped = mipCount >= 2 && Device::GetTier() != 1;
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!SizeFits()) {
        // As a size the driver refuses: the texture has no storage.
        Log::Print(1, "Render", "texture of %u x %u is past the largest side of %u: not made", m_uWidth, m_uHeight,
                   kLargestSide);
        g.BindTexture(GL_TEXTURE_2D, GLuint(previous));
        g.ActiveTexture(GLenum(previousUnit));
        return;
    }
    // Levels come with rows packed tight; single-channel rows of an odd width
    // would be read as padded to the alignment another upload left.
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    u32 w = m_uWidth, h = m_uHeight;
    for (u32 level = 0; level < mipCount; ++level) {
        // A null pointer reserves the level's storage with undefined texels. uSize is not
        // consulted, so the data must cover w * h texels: 64 x 64 in RGBA needs 16384 bytes.
        const void* data = levels ? levels[level].pData : nullptr;
        g.TexImage2D(GL_TEXTURE_2D, i32(level), i32(m_uUploadFormat), i32(w), i32(h), 0, m_uUploadFormat,
                     GL_UNSIGNED_BYTE, data);
        if (w < 2 || h < 2)
            break;
        w /= 2;
        h /= 2;
    }
    g.BindTexture(GL_TEXTURE_2D, GLuint(previous));
    g.ActiveTexture(GLenum(previousUnit));
}

// True means the target is finished and the caller must not make a GL object. The size passed to
// Initialise is replaced by that of the view's frame buffer, so the view has to be set beforehand.
bool CTexture::InitialiseDrawable() {
    if (!(m_uFlags & RESOURCE_TV))
        return false;
    u32 w = 0, h = 0;
    DisplayHost::GetFrameBufferDimensions(m_iView, w, h);
    m_uWidth = w;
    m_uHeight = h;
    m_uTargetStatus = DrawableStatus();
    // The name is non-zero but must never reach a GL delete call, where it could hit an unrelated
    // object. The RESOURCE_TV test in the targets' release and the cleared m_bOwned below both
    // prevent that.
    m_uGLName = 1;  // marker: the drawable, not an object of ours
    m_bOwned = false;
    ComputeDerived();
    return true;
}

// Waits for the GPU to finish, then calls the virtual release and Initialise, so each target type
// rebuilds its own kind of object. No level data is passed, so the earlier contents are lost.
void CTexture::RecreateTarget(CRenderDevice* device) {
    gl().Finish();
    // The swap chain re-aims a drawable target from the game thread's frame
    // callbacks while a display change recreates it on the main thread.
    CScopedLock guard(TextureCreation::Lock());
    ReleaseGpuObjects();
    Initialise(device, m_uFormat, m_uDimension, m_uWidth, m_uHeight, m_uDepth, m_uFlags, m_uArraySize, m_uMipCount,
               m_uSampleCount, m_uSampleQuality, nullptr, m_uPixelWidth, m_uPixelHeight, m_fScale);
}

// ------------------------------------------------------------ render target

CRenderTexture::~CRenderTexture() { CRenderTexture::ReleaseGpuObjects(); }

// The device and the level data are ignored, and storage is RGBA with 8 bits a channel whatever
// format is recorded. The status check comes last because it needs the storage in place.
void CRenderTexture::Initialise(CRenderDevice*, u32 format, u32 dimension, u32 width, u32 height, u32 depth,
                                u32 flags, u32 arraySize, u32 mipCount, u32 sampleCount, u32 sampleQuality,
                                const STextureLevel*, u32 pixelWidth, u32 pixelHeight, f32 scale) {
    InitialiseCommon(format, dimension, width, height, depth, flags, arraySize, mipCount, sampleCount, sampleQuality,
                     pixelWidth, pixelHeight, scale);
    CScopedLock guard(TextureCreation::Lock());
    // A depth of 2 or more ends here without a GL object, and the drawable is then not asked about
    // either.
    if (depth >= 2 || InitialiseDrawable())
        return;
    {
        const SGLApi& g = gl();
        GLuint name = 0;
        g.GenTextures(1, &name);
        // Whatever the active unit holds is the contexts' to know: it gets it back.
        GLint previous = 0;
        // The active unit is not switched here, so its binding is the only one to put back.
        g.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        g.BindTexture(GL_TEXTURE_2D, name);
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Too large, it gets no storage and the frame buffer check refuses it.
        if (SizeFits())
            g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, i32(m_uWidth), i32(m_uHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
        // The target has a single level; GL must not look for others when it is sampled.
        g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        g.BindTexture(GL_TEXTURE_2D, GLuint(previous));
        m_uGLName = name;
        m_bOwned = false;  // deleted by ReleaseGpuObjects, not by the base
        // A pixel size past the largest leaves storage the driver takes.
        m_uTargetStatus =
            SizeFits() ? AttachedAloneStatus(g, GL_COLOR_ATTACHMENT0, name, 0) : GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    }
    ComputeDerived();
}

// Calling this twice is harmless, since the name is 0 after the first call. The generation rises
// only when a texture was really deleted, so drawable-backed targets leave it alone.
u32 CRenderTexture::ReleaseGpuObjects() {
    if (m_uGLName != 0 && !(m_uFlags & RESOURCE_TV)) {
        const GLuint name = m_uGLName;
        gl().DeleteTextures(1, &name);
        TextureCreation::BumpTargetGeneration();
    }
    m_uGLName = 0;
    return 0;
}

// The target is both source and destination. Targets with fewer than two samples, or that no
// shader reads, are skipped.
void CRenderTexture::Resolve(CRenderContext& context) {
    if (m_uSampleCount >= 2 && (m_uFlags & RESOURCE_SHADER_RESOURCE))
        context.ResolveTexture(this, 0, this, 0);
}

void CRenderTexture::Recreate(CRenderDevice* device) { RecreateTarget(device); }

// ------------------------------------------------------------- depth target

CDepthTexture::~CDepthTexture() { CDepthTexture::ReleaseGpuObjects(); }

// Depth lives in a render buffer, which shaders cannot sample, so GetGLName gives a render buffer
// name here and not a texture name. Unlike the colour target, the recorded format goes straight to
// GL and must be one that render buffers accept.
void CDepthTexture::Initialise(CRenderDevice*, u32 format, u32 dimension, u32 width, u32 height, u32 depth,
                               u32 flags, u32 arraySize, u32 mipCount, u32 sampleCount, u32 sampleQuality,
                               const STextureLevel*, u32 pixelWidth, u32 pixelHeight, f32 scale) {
    InitialiseCommon(format, dimension, width, height, depth, flags, arraySize, mipCount, sampleCount, sampleQuality,
                     pixelWidth, pixelHeight, scale);
    CScopedLock guard(TextureCreation::Lock());
    if (depth >= 2 || InitialiseDrawable())
        return;
    {
        const SGLApi& g = gl();
        GLuint name = 0;
        g.GenRenderbuffers(1, &name);
        g.BindRenderbuffer(GL_RENDERBUFFER, name);
        if (SizeFits())
            g.RenderbufferStorage(GL_RENDERBUFFER, m_uFormat, i32(m_uWidth), i32(m_uHeight));
        m_uGLName = name;
        m_uTargetStatus =
            SizeFits() ? AttachedAloneStatus(g, GL_DEPTH_ATTACHMENT, 0, name) : GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    }
    m_bOwned = false;
    ComputeDerived();
}

// Render buffers and textures have separate name spaces, so the base's texture deletion would hit
// the wrong object; hence m_bOwned stays false and the name is freed here.
u32 CDepthTexture::ReleaseGpuObjects() {
    if (m_uGLName != 0 && !(m_uFlags & RESOURCE_TV)) {
        const GLuint name = m_uGLName;
        gl().DeleteRenderbuffers(1, &name);
        TextureCreation::BumpTargetGeneration();
    }
    m_uGLName = 0;
    return 0;
}

void CDepthTexture::Recreate(CRenderDevice* device) { RecreateTarget(device); }

// -------------------------------------------------------------------- video

CVideoTextureGLES::~CVideoTextureGLES() { CVideoTextureGLES::ReleaseGpuObjects(); }

// Takes the name without ownership, so the base destructor never deletes the decoder's texture.
void CVideoTextureGLES::Attach(u32 glName, u32 width, u32 height) {
    m_uGLName = glName;
    m_bOwned = false;
    m_uFormat = GL_RGBA8;
    SetSize(width, height);
}

u32 CVideoTextureGLES::ReleaseGpuObjects() {
    if (m_callback.IsBound()) {
        // The callback is copied and unbound before it is called, so a release from within it, or
        // the later one from the destructor, does not hand the texture back twice. The GL name is
        // still set while the callback runs.
        ReleaseCallback cb = m_callback;
        m_callback.Reset();
        cb(m_uUserValue);
    }
    m_uGLName = 0;
    return 0;
}
