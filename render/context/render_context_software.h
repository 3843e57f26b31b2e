#pragma once
// The recording render context and its frame allocator: a ring of two
// growable chunks turned once per frame at the hand-off, so that the chunk
// the game side recorded becomes the one the render thread replays.
#include "core/commit/context_table.h"
#include "render/context/command_stream.h"

#include <atomic>

struct SCommandChunk {
    u32 uSize = 0;
    u32 uCapacity = 0;
    u8* pBlock = nullptr;  // the allocation
    u8* pData = nullptr;   // its start rounded up to 16 bytes
    u8* pWrite = nullptr;
    u32 uRemaining = 0;
};

class CFrameAllocator : public IRenderResource, public ICommitManager {
    ENGINE_TYPE(CFrameAllocator)
public:
    ~CFrameAllocator() override;
    u32 ReleaseGpuObjects() override;

    // Every chunk gets at least chunkSize bytes; registers the flip.
    void Configure(u32 chunkSize, u32 chunkCount);
    // Turns the ring: the written chunk becomes the read chunk.
    void Flip();
    void Commit(ContextTable&) override { Flip(); }

    // n bytes at the write position of the chunk, growing it as needed.
    u8* Reserve(u32 chunkIndex, u32 n);
    SCommandChunk& Chunk(u32 i) { return m_aChunks[i]; }
    u32 GetReadIndex() const { return m_uReadIndex; }
    u32 GetWriteIndex() const { return m_uWriteIndex; }
    u32 GetHighWater() const { return m_uHighWater.load(); }
    u32 GetChunkCount() const { return m_uChunkCount; }
    // Chunk growth: capacity for a request of n with capacity and remaining.
    static u32 GrownCapacity(u32 capacity, u32 remaining, u32 n, u32* added);

private:
    void Resize(SCommandChunk& c, u32 capacity);
    void RaiseHighWater(u32 size);

    static constexpr u32 kMaxChunks = 4;
    SCommandChunk m_aChunks[kMaxChunks];
    u32 m_uChunkCount = 0;
    u32 m_uReadIndex = 0;
    u32 m_uWriteIndex = 1;
    std::atomic<u32> m_uHighWater{0};
    bool m_bRegistered = false;
};

class CRenderContextSoftware : public CRenderContext {
    ENGINE_TYPE(CRenderContextSoftware)
public:
    ~CRenderContextSoftware() override;

    u32 GetSubmitMode() const override { return SUBMIT_RECORDED; }
    void Initialise(CRenderDevice* device, const RenderCallback& callback, u32 callbackValue, u32 storageSize,
                    bool external) override;
    void SetMark() override;
    void* WriteEnd() override;
    void SetRenderTargets(const SRenderTargetSet& targets, const SRect* viewport) override;
    using CRenderContext::SetRenderTargets;
    void SetScissorRect(const SRect* rect) override;
    void SetShaders(CShader* vertex, CShader* pixel, CShader* geometry, CShader* hull, CShader* domain) override;
    void Draw(u32 primitiveType, CInputLayout* layout, CIndexBuffer* indices, CVertexBuffer* vertices,
              u32 startIndex, u32 primitiveCount, u32 baseVertex, u32 vertexCount) override;
    void RunCallback(const ContextCallback& callback) override;
    u32 Map(SBufferMapping& out, IBuffer* buffer, u32 mode, u32 subResource) override;
    void Unmap(const SBufferMapping& mapping, u32 word, u32 byteCount) override;
    void SetShaderResources(IShaderResourceView* const* views, u32 count, u32 stage) override;
    void SetSamplers(CSamplerState* const* samplers, u32 count, u32 stage) override;
    void SetConstantBuffers(IBuffer* const* buffers, u32 count, u32 stage) override;
    void SetTotalState(CTotalState* state) override;
    void ResetState(u8 first, u8 forgetTargets) override;
    void ResolveTexture(CTexture* dst, u32 dstSub, CTexture* src, u32 srcSub) override;
    void CopyTexture(CTexture* dst, CTexture* src) override;
    void BeginEvent(u32 colour, const char* name) override;
    void EndEvent() override;
    void PushMarker(u32 colour, const char* name) override;
    void PopMarker() override;
    void ReplayFromMark(CRenderContext& target) override;
    bool HasMark() const override { return m_iMarkOffset != -1; }

    void BeginConditional(const ConditionCallback& callback, u32 value);
    void EndConditional();
    // Start of the recording side's chunk plus the mark; null when not
    // recording.
    u8* GetMarkPointer();
    // Replays records from p up to an end record into the target.
    void ExecuteCommands(const u8* p, CRenderContext& target, const u8* base);

    CFrameAllocator* GetStorage() const { return m_pStorage.Get(); }
    // The chunk of the recording side, or null when not recording.
    SCommandChunk* CurrentChunk();

private:
    u8* Reserve(u32 n);
    void RecordList(u32 code, void* const* items, u32 count, u32 stage);
    void RecordEvent(u32 code, u32 colour, const char* name);

    Pointer<CFrameAllocator> m_pStorage;
    i64 m_iMarkOffset = -1;
    u32 m_uMarkChunk = 0xFFFFFFFFu;
};
