#pragma once
// Vertex, index and constant buffers. Vertex and index buffers own GL buffer
// objects; constant buffers keep their contents in main memory, from where
// the hardware context uploads them as uniforms.
#include "render/resources/render_resource.h"

class CRenderDevice;
class CRenderContext;
class IBuffer;

// A mapping of a buffer's contents: what Map answers and Unmap takes.
struct SBufferMapping {
    void* pData = nullptr;
    IBuffer* pBuffer = nullptr;
    u32 uSubResource = 0;
    u32 uSize = 0;
    u32 uMode = 0x7FFFFFFF;
};

class IBuffer : public IRenderResource {
    ENGINE_TYPE(IBuffer)
public:
    u64 GetMemorySize() const override { return u64(m_uSize) * ((m_uFlags & 0x2000) ? 2 : 1); }

    // Copies min(mapped size, size) bytes in through the context.
    virtual void Update(CRenderContext& context, u32 size, const void* source);
    virtual u32 Map(SBufferMapping& out) = 0;
    virtual void Unmap() = 0;

    u32 GetSize() const { return m_uSize; }
    u32 GetFlags() const { return m_uFlags; }

    // Kept by the hardware contexts: the upload generation of the last upload
    // and whether the contents changed since.
    u32 m_uUploadKey = 0xFFFFFFFFu;
    u8 m_bChanged = 1;
    // A draw past the buffer's end was refused and logged (once per buffer).
    u8 m_bOverrunLogged = 0;

protected:
    u32 m_uSize = 0;
    u32 m_uFlags = 0;
};

class CConstantBuffer : public IBuffer {
    ENGINE_TYPE(CConstantBuffer)
public:
    ~CConstantBuffer() override;
    // Storage of size bytes in main memory for the named constant block.
    void Allocate(CRenderDevice* device, u32 size, u32 nameHash, const void* initial);
    u32 Map(SBufferMapping& out) override;
    void Unmap() override {}
    u32 ReleaseGpuObjects() override;

    u8* GetStorage() const { return m_pStorage; }
    u32 GetNameHash() const { return m_uNameHash; }

private:
    u8* m_pStorage = nullptr;
    u32 m_uNameHash = 0;
};

class CIndexBuffer : public IBuffer {
    ENGINE_TYPE(CIndexBuffer)
public:
    ~CIndexBuffer() override;
    i32 GetOwnerThread() const override { return kRenderThread; }
    void Initialise(CRenderDevice* device, u32 indexCount, u32 bytesPerIndex, bool dynamic, const void* data,
                    u32 flags);
    u32 Map(SBufferMapping& out) override;
    void Unmap() override;
    u32 ReleaseGpuObjects() override;

    u32 GetIndexCount() const { return m_uIndexCount; }
    u32 GetIndexType() const { return m_uIndexType; }
    u32 GetGLName() const { return m_uGLName; }
    bool IsMapped() const { return m_bMapped != 0; }

private:
    u32 m_uIndexCount = 0;
    u32 m_uIndexType = 0;
    u32 m_uGLName = 0;
    u8 m_bMapped = 0;
};

class CVertexBuffer : public IBuffer {
    ENGINE_TYPE(CVertexBuffer)
public:
    ~CVertexBuffer() override;
    i32 GetOwnerThread() const override { return kRenderThread; }
    // Stride before count.
    void Initialise(CRenderDevice* device, u32 stride, u32 vertexCount, bool dynamic, const void* data, u32 flags);
    u32 Map(SBufferMapping& out) override;
    void Unmap() override;
    u32 ReleaseGpuObjects() override;

    u32 GetGLName() const { return m_uGLName; }
    u32 GetStride() const { return m_uStride; }
    bool IsMapped() const { return m_bMapped != 0; }
    bool WasWrittenThroughMap() const { return m_bWrittenThroughMap != 0; }
    // The hardware context caches the attribute set-up of buffers that are
    // never mapped.
    u32 m_uVertexArray = 0;

private:
    u32 m_uGLName = 0;
    u8 m_bMapped = 0;
    u8 m_bWrittenThroughMap = 0;
    u32 m_uStride = 0;
};
