/*
 * Fills constant, index and vertex buffers by mapping, copying and unmapping. IBuffer::Update asks
 * the context for a mapping, copies into it and hands it back. A constant buffer maps to its own
 * block of main memory, while index and vertex buffers map a GL buffer object. Initialise or
 * Allocate has to come before Map; ReleaseGpuObjects, which the destructors also run, gives the
 * memory or GL names back.
 */
#include "render/resources/buffer.h"

#include "core/memory/mem.h"
#include "render/context/render_context.h"
#include "render/gl/gl_api.h"
#include "render/gl/gl_shadow.h"

#include <algorithm>
#include <cstring>

namespace {
// Every mapping rewrites what is drawn from the buffer: the old contents may
// go, so the driver hands over fresh storage instead of waiting for the
// draws still reading the old.
constexpr GLbitfield kMapForRewrite = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
}  // namespace

ENGINE_REGISTER_TYPE(IBuffer, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CConstantBuffer, &IBuffer::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CIndexBuffer, &IBuffer::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CVertexBuffer, &IBuffer::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

void IBuffer::Update(CRenderContext& context, u32 size, const void* source) {
    SBufferMapping m;
    context.Map(m, this, 3, 0);
    // Copies the smaller of the two sizes: a 100-byte source into a 64-byte mapping writes 64
    // bytes. A mapping without memory, or a null source, skips the copy but is still unmapped.
    if (m.pData && source)
        std::memcpy(m.pData, source, std::min(m.uSize, size));
    context.Unmap(m, 0, size);
}

// ------------------------------------------------------------------ constant

CConstantBuffer::~CConstantBuffer() { CConstantBuffer::ReleaseGpuObjects(); }

void CConstantBuffer::Allocate(CRenderDevice*, u32 size, u32 nameHash, const void* initial) {
    // Frees an earlier block first, so a buffer can be allocated again with another size without
    // leaking.
    ReleaseGpuObjects();
    m_uNameHash = nameHash;
    m_uSize = size;
    m_pStorage = size ? static_cast<u8*>(Mem::Alloc(size)) : nullptr;
    if (m_pStorage) {
        if (initial)
            std::memcpy(m_pStorage, initial, size);
        else
            std::memset(m_pStorage, 0, size);
    }
}

// Hands out the block itself, not a copy, so Unmap has nothing to do. Without storage the size is
// 0, whatever m_uSize still holds.
u32 CConstantBuffer::Map(SBufferMapping& out) {
    out = SBufferMapping();
    out.pData = m_pStorage;
    out.pBuffer = this;
    out.uSize = m_pStorage ? m_uSize : 0;
    return out.uSize;
}

u32 CConstantBuffer::ReleaseGpuObjects() {
    if (m_pStorage)
        Mem::Free(m_pStorage);
    m_pStorage = nullptr;
    return 0;
}

// --------------------------------------------------------------------- index

CIndexBuffer::~CIndexBuffer() { CIndexBuffer::ReleaseGpuObjects(); }

void CIndexBuffer::Initialise(CRenderDevice*, u32 indexCount, u32 bytesPerIndex, bool dynamic, const void* data,
                              u32 flags) {
    m_uSize = indexCount * bytesPerIndex;
    m_uFlags = flags;
    m_uIndexCount = indexCount;
    // 36 indices of 2 bytes give 72 bytes and GL_UNSIGNED_SHORT; a width other than 2 is typed as
    // 32-bit.
    m_uIndexType = bytesPerIndex == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    const SGLApi& g = gl();
    GLuint name = 0;
    g.GenBuffers(1, &name);
    m_uGLName = name;
    m_bMapped = 0;
    // The element-array binding belongs to the bound vertex array object, so the upload goes
    // through GL_ARRAY_BUFFER and leaves that object's index buffer alone.
    g.BindBuffer(GL_ARRAY_BUFFER, name);
    g.BufferData(GL_ARRAY_BUFFER, m_uSize, data, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    g.BindBuffer(GL_ARRAY_BUFFER, 0);
    // The binds above go straight to GL, so the shadow is set to match the real binding of 0.
    GL::Shadow().uArrayBuffer = 0;
}

u32 CIndexBuffer::Map(SBufferMapping& out) {
    out = SBufferMapping();
    const SGLApi& g = gl();
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_uGLName);
    // The mapping is write-only and drops the old contents, so a caller has to write every byte
    // that later draws will read.
    out.pData = g.MapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, m_uSize, kMapForRewrite);
    m_bMapped = 1;
    out.pBuffer = this;
    out.uSize = m_uSize;
    return m_uSize;
}

void CIndexBuffer::Unmap() {
    const SGLApi& g = gl();
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_uGLName);
    g.UnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    m_bMapped = 0;
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

u32 CIndexBuffer::ReleaseGpuObjects() {
    if (m_uGLName != 0) {
        // Unmap binds the buffer by name, so it has to run before the name is deleted and zeroed.
        if (m_bMapped)
            Unmap();
        const GLuint name = m_uGLName;
        gl().DeleteBuffers(1, &name);
        m_uGLName = 0;
        m_bMapped = 0;
    }
    return 0;
}

// -------------------------------------------------------------------- vertex

CVertexBuffer::~CVertexBuffer() { CVertexBuffer::ReleaseGpuObjects(); }

void CVertexBuffer::Initialise(CRenderDevice*, u32 stride, u32 vertexCount, bool dynamic, const void* data,
                               u32 flags) {
    m_uSize = stride * vertexCount;
    m_uFlags = flags;
    m_uStride = stride;
    const SGLApi& g = gl();
    GLuint name = 0;
    g.GenBuffers(1, &name);
    m_uGLName = name;
    m_bMapped = 0;
    m_bWrittenThroughMap = 0;
    m_uVertexArray = 0;
    g.BindBuffer(GL_ARRAY_BUFFER, name);
    g.BufferData(GL_ARRAY_BUFFER, m_uSize, data, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    g.BindBuffer(GL_ARRAY_BUFFER, 0);
    GL::Shadow().uArrayBuffer = 0;
}

u32 CVertexBuffer::Map(SBufferMapping& out) {
    out = SBufferMapping();
    const SGLApi& g = gl();
    g.BindBuffer(GL_ARRAY_BUFFER, m_uGLName);
    out.pData = g.MapBufferRange(GL_ARRAY_BUFFER, 0, m_uSize, kMapForRewrite);
    m_bMapped = 1;
    // Stays set after Unmap; in this class only Initialise clears it, so one mapping marks the
    // buffer from then on.
    m_bWrittenThroughMap = 1;
    out.pBuffer = this;
    out.uSize = m_uSize;
    return m_uSize;
}

void CVertexBuffer::Unmap() {
    const SGLApi& g = gl();
    g.BindBuffer(GL_ARRAY_BUFFER, m_uGLName);
    g.UnmapBuffer(GL_ARRAY_BUFFER);
    m_bMapped = 0;
    g.BindBuffer(GL_ARRAY_BUFFER, 0);
    GL::Shadow().uArrayBuffer = 0;
}

u32 CVertexBuffer::ReleaseGpuObjects() {
    const SGLApi& g = gl();
    if (m_uGLName != 0) {
        if (m_bMapped)
            Unmap();
        const GLuint name = m_uGLName;
        g.DeleteBuffers(1, &name);
        m_uGLName = 0;
        m_bMapped = 0;
    }
    // Deleting a GL buffer does not delete a vertex array that refers to it, so the cached one
    // goes separately, even when no buffer name is left.
    if (m_uVertexArray != 0) {
        const GLuint vao = m_uVertexArray;
        g.DeleteVertexArrays(1, &vao);
        m_uVertexArray = 0;
    }
    return 0;
}
