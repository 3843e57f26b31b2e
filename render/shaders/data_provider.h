#pragma once
// Data providers hand named shader inputs (constant buffers, textures,
// samplers) to the renderer. Their state is kept in two copies: the game side
// writes one and lists the object on its class's dirty list; at the frame
// hand-off every class commits its dirty objects and the copies swap.
#include "core/commit/context_table.h"
#include "core/containers/intrusive_link.h"
#include "render/resources/buffer.h"
#include "render/resources/render_states.h"
#include "render/resources/texture.h"

#include <atomic>
#include <vector>

class CRenderContext;
class CShader;
class IDataProvider;

// One double-buffered member; its link is its place on the dirty list.
class CDoubleBufferedBase : public CIntrusiveLink {
public:
    // 0 clean; 1 commit at the next flip; 2 and above the id of a write
    // transaction; 0xFFFFFFFF written from a thread without one.
    // Both read without the class lock by a writer's shortcut: a block that
    // is listed already only needs its new context.
    std::atomic<u32> m_uContext{0};
    u8 m_uRead = 0;
    u8 m_uWrite = 1;
    std::atomic<u8> m_bListed{0};
    virtual void CopyReadToWrite() = 0;
};

template <class T>
class CDoubleBufferedState final : public CDoubleBufferedBase {
public:
    T& Side(u32 side) { return side ? m_aCopies[m_uWrite] : m_aCopies[m_uRead]; }
    const T& Side(u32 side) const { return side ? m_aCopies[m_uWrite] : m_aCopies[m_uRead]; }
    T& Write() { return m_aCopies[m_uWrite]; }
    const T& Read() const { return m_aCopies[m_uRead]; }
    void CopyReadToWrite() override { m_aCopies[m_uWrite] = m_aCopies[m_uRead]; }
    T m_aCopies[2];
};

// The shared values of one class and kind of contents: its dirty list, lock
// and live count, and the updater registered for the frame flip while at
// least one object lives.
class CStateClass final : public ICommitManager {
public:
    void AddLive();
    void RemoveLive(CDoubleBufferedBase& state);
    // Stores the context (0: the calling thread's) and lists the state.
    void MarkWritten(CDoubleBufferedBase& state, u32 context);
    void Commit(ContextTable& table) override;
    u32 LiveCount() {
        CScopedLock guard(m_lock);
        return m_uLive;
    }
    u32 DirtyCount() {
        CScopedLock guard(m_lock);
        return m_dirty.Count();
    }

private:
    CMutex m_lock;
    CMutex m_registration;  // m_bRegistered and the registry calls
    CIntrusiveList m_dirty;
    u32 m_uLive = 0;
    bool m_bRegistered = false;
};

// The flip machinery under the names the HUD's code uses: a participant
// visited at every flip, the list of one kind of double-buffered block, and
// the block itself.
using ISyncParticipant = ICommitManager;
using CSyncList = CStateClass;
template <class T>
using CDoubleBufferedBlock = CDoubleBufferedState<T>;

// A binding found by a lookup: the provider that holds it and the object.
struct SProviderResult {
    IDataProvider* pProvider = nullptr;
    IRenderResource* pObject = nullptr;
    u32 uHash = 0;
};

// The same with a reference held on the object (the Get* lookups).
struct SProviderReference {
    IDataProvider* pProvider = nullptr;
    Pointer<IRenderResource> object;
    u32 uHash = 0;
};

struct SProviderCounts {
    u16 uChange = 0;
    u16 uUploaded = 0;
};

class IDataProvider : public IRenderResource {
    ENGINE_TYPE(IDataProvider)
public:
    explicit IDataProvider(bool uploads);
    ~IDataProvider() override;

    // Side 1 reads the write copy, 0 the read copy.
    virtual SProviderResult FindConstantBuffer(u32, u32) { return {}; }
    virtual SProviderResult FindResource(u32, u32) { return {}; }
    virtual SProviderResult FindUnorderedAccess(u32, u32) { return {}; }
    virtual SProviderResult FindSampler(u32, u32) { return {}; }
    virtual void Upload(CRenderContext& context, u32 side) = 0;
    // The Find* lookups with a reference added to what they found.
    SProviderReference GetConstantBuffer(u32 hash, u32 side) { return Hold(FindConstantBuffer(hash, side)); }
    SProviderReference GetResource(u32 hash, u32 side) { return Hold(FindResource(hash, side)); }
    SProviderReference GetUnorderedAccess(u32 hash, u32 side) { return Hold(FindUnorderedAccess(hash, side)); }
    SProviderReference GetSampler(u32 hash, u32 side) { return Hold(FindSampler(hash, side)); }

    bool HasUploads() const { return m_bUploads != 0; }
    // Whether the side's contents were last uploaded to this context.
    bool IsCurrentFor(const CRenderContext& context, u32 side) const;
    const SProviderCounts& Counts(u32 side) const { return m_base.Side(side); }
    static CStateClass& BaseClass();

protected:
    static SProviderReference Hold(const SProviderResult& r) {
        return SProviderReference{r.pProvider, Pointer<IRenderResource>(r.pObject), r.uHash};
    }
    // One write of the contents on a side.
    void CountChange(u32 side, u32 context);
    void NoteUpload(const CRenderContext& context, u32 side);

    CDoubleBufferedState<SProviderCounts> m_base;
    u16 m_auUploadKey[2] = {0xFFFF, 0};
    u16 m_uLastUploaded = 0;
    u8 m_bUploads = 0;
};

// A named constant buffer whose contents are a record kept in two copies.
class CDataProviderConstantBufferBase : public IDataProvider {
    ENGINE_TYPE(CDataProviderConstantBufferBase)
public:
    static constexpr u32 kMaxRecord = 352;
    struct SRecord {
        u8 bytes[kMaxRecord];
    };

    CDataProviderConstantBufferBase();
    ~CDataProviderConstantBufferBase() override;
    u32 ReleaseGpuObjects() override;

    // Hashes the name, copies the initial record (when given) into the write
    // copy and makes the buffer the record is uploaded into.
    void Init(CRenderDevice* device, const char* bufferName, const void* initial, u32 recordSize);
    // The side's record for writing (lists the provider).
    u8* GetWriteRecord(u32 side, u32 context = 0);
    const u8* GetRecord(u32 side) const { return m_record.Side(side).bytes; }
    u32 GetRecordSize() const { return m_uRecordSize; }
    CConstantBuffer* GetBuffer() const { return m_pBuffer.Get(); }

    SProviderResult FindConstantBuffer(u32 hash, u32 side) override;
    void Upload(CRenderContext& context, u32 side) override;
    static CStateClass& RecordClass();

protected:
    CDoubleBufferedState<SRecord> m_record;
    u32 m_uRecordSize = 0;
    Pointer<CConstantBuffer> m_pBuffer;
    u32 m_uNameHash = 0;
};

// The general 80-byte provider: a 4x4 matrix and a vector.
class CDataProviderConstantBuffer final : public CDataProviderConstantBufferBase {
    ENGINE_TYPE(CDataProviderConstantBuffer)
public:
    static constexpr u32 kRecordSize = 80;
    CDataProviderConstantBuffer();
    void Init(CRenderDevice* device, const char* bufferName, const void* initial) {
        CDataProviderConstantBufferBase::Init(device, bufferName, initial, kRecordSize);
    }
};

// The 208-byte record (a "Material" block): 52 floats, zeros but for
// float 31 and 35 (1.0), 44 (0.2), 45 (0.25) and 46 (1.5).
class CDataProviderConstantBuffer208 final : public CDataProviderConstantBufferBase {
    ENGINE_TYPE(CDataProviderConstantBuffer208)
public:
    static constexpr u32 kRecordSize = 208;
    CDataProviderConstantBuffer208();
    void Init(CRenderDevice* device, const char* bufferName, const void* initial) {
        CDataProviderConstantBufferBase::Init(device, bufferName, initial, kRecordSize);
    }
};

// A 32-byte record; by default 1.0, 6000.0, 1000.0, 1.0 and four zeros
// (a scene view's "Fog").
class CDataProviderConstantBuffer32 final : public CDataProviderConstantBufferBase {
    ENGINE_TYPE(CDataProviderConstantBuffer32)
public:
    static constexpr u32 kRecordSize = 32;
    CDataProviderConstantBuffer32();
    void Init(CRenderDevice* device, const char* bufferName, const void* initial) {
        CDataProviderConstantBufferBase::Init(device, bufferName, initial, kRecordSize);
    }
    // The 32 bytes of a side to write (false the read copy, true the write
    // copy): counts the change and lists the block on both update lists,
    // once per flip however often it is written. The bytes may be
    // unaligned: write them with memcpy.
    u8* BeginWrite(bool side) { return GetWriteRecord(side ? 1u : 0u); }
};

// The block the front end and the HUD animate each frame (their "Fog").
using CRenderConstantBlock = CDataProviderConstantBuffer32;

// A 352-byte record; by default zeros but for bytes 48..95 (twelve times
// 0.01) and 160..223 (sixteen times 1.0): a scene view's "LightInfo".
class CDataProviderConstantBuffer352 final : public CDataProviderConstantBufferBase {
    ENGINE_TYPE(CDataProviderConstantBuffer352)
public:
    static constexpr u32 kRecordSize = 352;
    CDataProviderConstantBuffer352();
    void Init(CRenderDevice* device, const char* bufferName, const void* initial) {
        CDataProviderConstantBufferBase::Init(device, bufferName, initial, kRecordSize);
    }
};

// A constant buffer laid out by a shader's constant table and written one
// 16-byte variable at a time. Its two blocks are double-buffered like every
// provider's contents: the flip publishes the game side's writes to the
// render side and carries them forward.
class CDataProviderRawConstantBuffer final : public IDataProvider {
    ENGINE_TYPE(CDataProviderRawConstantBuffer)
public:
    CDataProviderRawConstantBuffer();
    ~CDataProviderRawConstantBuffer() override;
    // Also empties the blocks.
    u32 ReleaseGpuObjects() override;

    // instance: whose shader declares the buffer (none: no variables).
    void Initialise(class CShaderInstance* instance, u32 bufferHash, u32 size, const void* initial,
                    CRenderDevice* device = nullptr);
    // Side 1 the write block, 0 the read block. False (nothing changed)
    // for a name that is no variable of the shader or lies past the size.
    bool SetVariable(u32 nameHash, u32 side, const void* value16, u32 context = 0);
    bool GetVariable(u32 nameHash, u32 side, void* out16) const;
    u32 GetSize() const { return m_uSize; }
    const u8* GetBlock(u32 side) const { return m_blocks.Side(side).data(); }
    CConstantBuffer* GetBuffer() const { return m_pBuffer.Get(); }

    SProviderResult FindConstantBuffer(u32 hash, u32 side) override;
    void Upload(CRenderContext& context, u32 side) override;
    static CStateClass& BlockClass();

private:
    const struct SShaderConstant* FindVariable(u32 nameHash) const;

    CDoubleBufferedState<std::vector<u8>> m_blocks;
    u32 m_uSize = 0;
    Pointer<CConstantBuffer> m_pBuffer;
    Pointer<CShader> m_pShader;
    u32 m_uNameHash = 0;
};

// An ordered list of providers per copy; lookups go to each in order.
class CDataProviderProxy : public IDataProvider {
    ENGINE_TYPE(CDataProviderProxy)
public:
    CDataProviderProxy();
    ~CDataProviderProxy() override;

    // Room for this many providers on both sides.
    void Reserve(u32 count) {
        m_list.m_aCopies[0].reserve(count);
        m_list.m_aCopies[1].reserve(count);
    }
    void AddProvider(IDataProvider* provider, u32 context = 0);
    void RemoveProvider(IDataProvider* provider, u32 context = 0);
    u32 GetProviderCount(u32 side) const { return u32(m_list.Side(side).size()); }

    SProviderResult FindConstantBuffer(u32 hash, u32 side) override;
    SProviderResult FindResource(u32 hash, u32 side) override;
    SProviderResult FindUnorderedAccess(u32 hash, u32 side) override;
    SProviderResult FindSampler(u32 hash, u32 side) override;
    void Upload(CRenderContext& context, u32 side) override;
    static CStateClass& ListClass();

protected:
    CDoubleBufferedState<std::vector<Pointer<IDataProvider>>> m_list;
};

// Named objects per copy: textures (resource array) or samplers.
class CDataProviderBindingArray : public IDataProvider {
public:
    struct SBinding {
        IDataProvider* pOwner;
        Pointer<IRenderResource> object;
        u32 uHash;
    };
    CDataProviderBindingArray();
    ~CDataProviderBindingArray() override;
    // Clears the write copy.
    u32 ReleaseGpuObjects() override;
    void Upload(CRenderContext&, u32) override {}

    // Appends a binding (even when one of that name exists: the first wins).
    void SetByHash(u32 hash, IRenderResource* object, u32 context = 0);
    // Changes every binding of the hash on the side; appends when none.
    u32 UpdateByHash(u32 hash, IRenderResource* object, u32 context, u32 side);
    SProviderResult Lookup(u32 hash, u32 side);
    u32 GetBindingCount(u32 side) const { return u32(m_bindings.Side(side).size()); }
    static CStateClass& BindingClass();

protected:
    CDoubleBufferedState<std::vector<SBinding>> m_bindings;
};

class CDataProviderResourceArray final : public CDataProviderBindingArray {
    ENGINE_TYPE(CDataProviderResourceArray)
public:
    void SetResource(const char* name, IShaderResourceView* view, u32 context = 0) {
        SetByHash(HashName(name).Value(), view, context);
    }
    void SetResourceByHash(u32 hash, IShaderResourceView* view, u32 context = 0) { SetByHash(hash, view, context); }
    u32 UpdateResource(u32 hash, IShaderResourceView* view, u32 context, u32 side) {
        return UpdateByHash(hash, view, context, side);
    }
    SProviderResult FindResource(u32 hash, u32 side) override { return Lookup(hash, side); }
};

class CDataProviderSamplerArray final : public CDataProviderBindingArray {
    ENGINE_TYPE(CDataProviderSamplerArray)
public:
    void SetSampler(const char* name, CSamplerState* sampler, u32 context = 0) {
        SetByHash(HashName(name).Value(), sampler, context);
    }
    void SetSamplerByHash(u32 hash, CSamplerState* sampler, u32 context = 0) { SetByHash(hash, sampler, context); }
    // Appends without looking for the name (the first binding of a name wins).
    void AddSampler(const char* name, CSamplerState* sampler, u32 context = 0) { SetSampler(name, sampler, context); }
    SProviderResult FindSampler(u32 hash, u32 side) override { return Lookup(hash, side); }
};

// A shader with its providers (it is a proxy of them) and the bindings
// resolved from them for the shader's constant table.
class CShaderInstance final : public CDataProviderProxy {
    ENGINE_TYPE(CShaderInstance)
public:
    CShaderInstance();
    ~CShaderInstance() override;

    // A new instance bound to a loaded shader asset (the prefixed name
    // first, then the name); false with the result empty when none.
    static bool Find(const char* name, Pointer<CShaderInstance>& result);

    void SetShader(CShader* shader);
    CShader* GetShader() const { return m_pShader.Get(); }
    // The bindings must be rebuilt: takes effect on the render side at the
    // next flip.
    void MarkDirty(u32 context = 0);
    void ResetBindings(u32 side);
    // Fills the empty slots from the providers, in the shader's order.
    void ResolveBindings(u32 side);
    // What a draw does before binding: reset when invalidated, resolve when
    // stale, upload the sources that are not current for the context.
    void Prepare(CRenderContext& context, u32 side);

    bool AreBindingsStale() const { return m_bStale != 0; }
    u32 GetSourceCount() const { return u32(m_aSources.size()); }
    IRenderResource* GetConstantBufferBinding(u32 i) const { return Slot(m_aConstantBuffers, i); }
    IRenderResource* GetResourceBinding(u32 i) const { return Slot(m_aResources, i); }
    IRenderResource* GetSamplerBinding(u32 i) const { return Slot(m_aSamplers, i); }
    static CStateClass& InvalidationClass();

private:
    static IRenderResource* Slot(const std::vector<Pointer<IRenderResource>>& v, u32 i) {
        return i < v.size() ? v[i].Get() : nullptr;
    }
    void AddSource(IDataProvider* provider);

    Pointer<CShader> m_pShader;
    std::vector<IDataProvider*> m_aSources;
    std::vector<Pointer<IRenderResource>> m_aConstantBuffers;
    std::vector<Pointer<IRenderResource>> m_aResources;
    std::vector<Pointer<IRenderResource>> m_aUnorderedAccess;
    std::vector<Pointer<IRenderResource>> m_aSamplers;
    u32 m_bStale = 1;
    CDoubleBufferedState<u32> m_invalid;
};
