#pragma once
// Textures: sampled images, colour render targets, depth render targets and
// video frames decoded into GL textures by the video code.
#include "core/base/delegate.h"
#include "render/resources/render_resource.h"

#include <vector>

class CRenderDevice;
class CRenderContext;

// Resource flags of the render configuration that textures act on.
enum : u32 {
    RESOURCE_READ_ONLY = 0x1,
    RESOURCE_RENDER_TARGET = 0x2,
    RESOURCE_DEPTH_TARGET = 0x4,
    RESOURCE_SHADER_RESOURCE = 0x8,
    RESOURCE_DYNAMIC = 0x2000,
    RESOURCE_TV = 0x800000,
    RESOURCE_NAMED = 0x1000000,
    RESOURCE_SCREEN_FIT = 0x20000000,
};

// One mip level of initial data.
struct STextureLevel {
    const void* pData = nullptr;
    u32 uSize = 0;
};

class IShaderResourceView : public IRenderResource {
    ENGINE_TYPE(IShaderResourceView)
public:
    virtual u32 GetGLName() const = 0;
    virtual bool IsPowerOfTwo() const = 0;
};

// Registered for type tests; nothing implements it.
class IUnorderedAccessView : public IShaderResourceView {
    ENGINE_TYPE(IUnorderedAccessView)
};

class CTexture : public IShaderResourceView {
    ENGINE_TYPE(CTexture)
public:
    ~CTexture() override;

    i32 GetOwnerThread() const override { return kRenderThread; }
    u64 GetMemorySize() const override;
    u32 GetGLName() const override { return m_uGLName; }
    bool IsPowerOfTwo() const override;

    // Loaded texture assets only (nothing is created): the asset manager's
    // path prefix joined to the name first when asked (Find) or always
    // (FindDirect), then the name. FindOrCreate creates a missing asset,
    // which requests its load.
    static Pointer<CTexture> Find(const char* name, bool prefix = true);
    static Pointer<CTexture> FindDirect(const char* name);
    static Pointer<CTexture> FindOrCreate(const char* name);

    // A null device means the current render device. levels: one record per
    // mip level, or null for storage only.
    virtual void Initialise(CRenderDevice* device, u32 format, u32 dimension, u32 width, u32 height, u32 depth,
                            u32 flags, u32 arraySize, u32 mipCount, u32 sampleCount, u32 sampleQuality,
                            const STextureLevel* levels, u32 pixelWidth, u32 pixelHeight, f32 scale);
    virtual void Resolve(CRenderContext& /*context*/) {}
    virtual void Recreate(CRenderDevice* /*device*/) {}

    u32 GetWidth() const { return m_uWidth; }
    u32 GetHeight() const { return m_uHeight; }
    // The second size fields: the pixel size given beside the size (0 when none).
    u32 GetPixelWidth() const { return m_uPixelWidth; }
    u32 GetPixelHeight() const { return m_uPixelHeight; }
    u32 GetFormat() const { return m_uFormat; }
    u32 GetFlags() const { return m_uFlags; }
    u32 GetMipCount() const { return m_uMipCount; }
    u32 GetSampleCount() const { return m_uSampleCount; }
    f32 GetScale() const { return m_fScale; }
    u32 GetUploadFormat() const { return m_uUploadFormat; }
    f32 GetInvWidth() const { return m_fInvWidth; }
    f32 GetInvHeight() const { return m_fInvHeight; }
    f32 GetAspect() const { return m_fAspect; }
    u32 GetNameHash() const { return m_uNameHash; }
    void SetNameHash(u32 hash) { m_uNameHash = hash; }
    i32 GetView() const { return m_iView; }
    void SetView(i32 view) { m_iView = view; }
    // Sets the size of a drawable-backed target and its derived values.
    void SetSize(u32 width, u32 height);
    // Keeps another texture alive as long as this one.
    void KeepAlive(CTexture* other) { m_aKept.emplace_back(other); }
    // Render and depth targets: the status of a frame buffer with only this
    // target attached, found when the target was made. A target the driver
    // refuses (its format or size) is not usable: what is drawn into it is
    // lost. Other textures are always usable.
    u32 GetTargetStatus() const { return m_uTargetStatus; }
    bool IsTargetUsable() const;

protected:
    // Stores the arguments, fits screen-sized textures to the screen and
    // derives the reciprocal sizes.
    void InitialiseCommon(u32 format, u32 dimension, u32 width, u32 height, u32 depth, u32 flags, u32 arraySize,
                          u32 mipCount, u32 sampleCount, u32 sampleQuality, u32 pixelWidth, u32 pixelHeight,
                          f32 scale);
    void ComputeDerived();
    // False for a side (or pixel side) past the largest a texture may have.
    bool SizeFits() const;
    // The frame buffer status a drawable-backed target of this size has.
    u32 DrawableStatus() const;
    // Drawable-backed targets take the view's size and own no GL object;
    // false for any other texture.
    bool InitialiseDrawable();
    // Releases and initialises again with the stored settings.
    void RecreateTarget(CRenderDevice* device);

    u32 m_uGLName = 0;
    bool m_bOwned = false;
    u32 m_uUploadFormat = 0;
    u32 m_uWidth = 0, m_uHeight = 0;
    u32 m_uPixelWidth = 0, m_uPixelHeight = 0;
    u16 m_uDepth = 1, m_uArraySize = 1, m_uMipCount = 1, m_uSampleCount = 0, m_uSampleQuality = 0;
    u32 m_uFlags = 0;
    f32 m_fInvWidth = 0, m_fInvHeight = 0, m_fInvPixelWidth = 0, m_fInvPixelHeight = 0, m_fAspect = 0;
    f32 m_fScale = 1.0f;
    u32 m_uFormat = 0xFFFFFFFFu;
    u32 m_uDimension = 1;
    u32 m_uNameHash = 0;
    i32 m_iView = 0;  // the screen whose drawable a "TV" target stands for
    u32 m_uTargetStatus = 0x8CD5;  // GL_FRAMEBUFFER_COMPLETE
    std::vector<Pointer<CTexture>> m_aKept;
};

class CRenderTexture : public CTexture {
    ENGINE_TYPE(CRenderTexture)
public:
    ~CRenderTexture() override;
    void Initialise(CRenderDevice* device, u32 format, u32 dimension, u32 width, u32 height, u32 depth, u32 flags,
                    u32 arraySize, u32 mipCount, u32 sampleCount, u32 sampleQuality, const STextureLevel* levels,
                    u32 pixelWidth, u32 pixelHeight, f32 scale) override;
    u32 ReleaseGpuObjects() override;
    void Resolve(CRenderContext& context) override;
    void Recreate(CRenderDevice* device) override;
};

class CDepthTexture : public CTexture {
    ENGINE_TYPE(CDepthTexture)
public:
    ~CDepthTexture() override;
    void Initialise(CRenderDevice* device, u32 format, u32 dimension, u32 width, u32 height, u32 depth, u32 flags,
                    u32 arraySize, u32 mipCount, u32 sampleCount, u32 sampleQuality, const STextureLevel* levels,
                    u32 pixelWidth, u32 pixelHeight, f32 scale) override;
    u32 ReleaseGpuObjects() override;
    void Recreate(CRenderDevice* device) override;
};

// A texture whose GL texture belongs to the video decoder: releasing it
// hands the texture back through the callback instead of deleting it.
class CVideoTextureGLES : public CTexture {
    ENGINE_TYPE(CVideoTextureGLES)
public:
    using ReleaseCallback = Delegate<void(u32 userValue)>;
    ~CVideoTextureGLES() override;
    void SetReleaseCallback(u32 userValue, const ReleaseCallback& callback) {
        m_uUserValue = userValue;
        m_callback = callback;
    }
    // The decoder's texture and size.
    void Attach(u32 glName, u32 width, u32 height);
    u32 ReleaseGpuObjects() override;

private:
    ReleaseCallback m_callback;
    u32 m_uUserValue = 0;
};

namespace TextureCreation {
// The recursive mutex that serialises render and depth target creation.
CMutex& Lock();
// Counts the render and depth target textures deleted. GL hands a freed
// name out again, so a framebuffer that attached a target by its name has
// to attach again once any went.
u32 TargetGeneration();
void BumpTargetGeneration();
}  // namespace TextureCreation
