/*
 * Holds the data shaders read in two copies, so that one side can write while the other reads, and
 * finds it by name hash. A write marks its block in the CStateClass for that kind of data, and
 * Commit later swaps the copies of the blocks whose writer has released them. Constant buffer
 * providers upload their bytes to a GPU buffer, binding arrays answer with stored objects, and a
 * proxy passes lookups to its list of providers. CShaderInstance is a proxy that fills the slots
 * of its shader through those lookups; its Prepare resets, resolves and uploads, in that order.
 */
#include "render/shaders/data_provider.h"

#include "render/shaders/shader.h"

#include <algorithm>
#include <cstring>

ENGINE_REGISTER_TYPE(IDataProvider, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderConstantBufferBase, &IDataProvider::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderConstantBuffer, &CDataProviderConstantBufferBase::s_TypeInfo, 1, &MakeNothing,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderConstantBuffer208, &CDataProviderConstantBufferBase::s_TypeInfo, 1, &MakeNothing,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderConstantBuffer32, &CDataProviderConstantBufferBase::s_TypeInfo, 1, &MakeNothing,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderConstantBuffer352, &CDataProviderConstantBufferBase::s_TypeInfo, 1, &MakeNothing,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderRawConstantBuffer, &IDataProvider::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderProxy, &IDataProvider::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderResourceArray, &IDataProvider::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDataProviderSamplerArray, &IDataProvider::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CShaderInstance, &CDataProviderProxy::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

// -------------------------------------------------------------- state class

// The registry's flush calls Commit, which takes m_lock, under the
// registry's list lock: registration happens under m_registration only.
void CStateClass::AddLive() {
    // Held to the end, so two threads that make the first blocks can't both queue the class.
    // m_lock is let go before QueueAdd; holding both could deadlock with a flush that has the list
    // lock and waits in Commit.
    CScopedLock registration(m_registration);
    {
        CScopedLock guard(m_lock);
        ++m_uLive;
    }
    // With no table yet the class stays unregistered, and the next block made tries again.
    if (!m_bRegistered)
        if (ContextTable* t = ContextTable::Get()) {
            t->QueueAdd(this);
            m_bRegistered = true;
        }
}

void CStateClass::RemoveLive(CDoubleBufferedBase& state) {
    CScopedLock registration(m_registration);
    bool last = false;
    {
        // Unlinking under the lock keeps Commit from walking over a block that is being destroyed.
        CScopedLock guard(m_lock);
        state.Unlink();
        state.m_bListed = 0;
        // True only on the step from 1 to 0. A count already at 0 is left alone and doesn't wrap.
        last = m_uLive > 0 && --m_uLive == 0;
    }
    if (last && m_bRegistered) {
        if (ContextTable* t = ContextTable::Get())
            t->QueueRemove(this);
        // Cleared even when the table is gone, so a later first block registers the class again.
        m_bRegistered = false;
    }
}

void CStateClass::MarkWritten(CDoubleBufferedBase& state, u32 context) {
    // Commit reads a context of 0 as nothing waiting, so 0 from a caller stands for the calling
    // thread's own context, or the owner's when there is no table.
    if (context == 0) {
        ContextTable* t = ContextTable::Get();
        context = t ? t->CurrentIdOfCallingThread() : ContextTable::kOwnerId;
    }
    state.m_uContext.store(context);
    // Only the first change of a flip period takes the lock.
    if (state.m_bListed.load(std::memory_order_acquire))
        return;
    CScopedLock guard(m_lock);
    // Tested again under the lock, because another thread may have listed the block since the
    // first test, and a second PushBack would link the same node twice.
    if (!state.m_bListed.load()) {
        m_dirty.PushBack(&state);
        state.m_bListed.store(1, std::memory_order_release);
    }
}

void CStateClass::Commit(ContextTable& table) {
    CScopedLock guard(m_lock);
    // From the last member back: an unlink walks to the list's end to count,
    // so taking members off the tail first keeps a flush linear in the
    // members it publishes (from the head it was quadratic).
    CIntrusiveLink* l = m_dirty.Last();
    // A link without a predecessor is the list's head and not a block, so the walk ends there and
    // an empty list does nothing.
    while (l && l->Prev()) {
        // Taken before the body runs, since Unlink detaches l. It is null when the link before l
        // is the head.
        CIntrusiveLink* next = l->Prev()->Prev() ? l->Prev() : nullptr;
        auto* s = static_cast<CDoubleBufferedBase*>(l);
        u32 c = s->m_uContext.load();
        // Publishes what the owner wrote and what a released context wrote. A block written by a
        // context still in use stays listed, and readers keep the old copy until a later flip.
        if (c != 0 && (c == ContextTable::kOwnerId || (c != 0xFFFFFFFFu && table.IsReleased(c)))) {
            // Read 0 and write 1 become read 1 and write 0, so the finished copy is published
            // without being moved.
            s->m_uRead ^= 1;
            s->m_uWrite ^= 1;
            // The new write copy still holds older data. Bringing it level lets a writer that
            // changes one part, as SetVariable does with 16 bytes, keep the rest.
            s->CopyReadToWrite();
            // A writer that changed the context meanwhile saw the block
            // listed and took no lock: it stays listed for the next flip.
            if (s->m_uContext.compare_exchange_strong(c, 0)) {
                s->m_bListed.store(0, std::memory_order_release);
                s->Unlink();
            }
        }
        l = next;
    }
}

// ----------------------------------------------------------------- provider

CStateClass& IDataProvider::BaseClass() {
    // A local static is made on the first call, so providers built during static initialisation
    // find it ready. The other state classes here are made the same way, each with its own lock
    // and dirty list.
    static CStateClass c;
    return c;
}

// Constant buffer providers pass true. Proxies and binding arrays pass false, as they have no
// buffer of their own.
IDataProvider::IDataProvider(bool uploads) : m_bUploads(uploads ? 1 : 0) { BaseClass().AddLive(); }

IDataProvider::~IDataProvider() { BaseClass().RemoveLive(m_base); }

void IDataProvider::CountChange(u32 side, u32 context) {
    // The counter is double-buffered like the data, so a change made on the game side shows on the
    // other side only after a flip.
    m_base.Side(side).uChange++;
    // Side 0 writes count as the owner's, whatever context is passed.
    BaseClass().MarkWritten(m_base, side ? context : ContextTable::kOwnerId);
}

// ---------------------------------------------------------- constant buffer

CStateClass& CDataProviderConstantBufferBase::RecordClass() {
    static CStateClass c;
    return c;
}

CDataProviderConstantBufferBase::CDataProviderConstantBufferBase() : IDataProvider(true) {
    // Both copies are cleared, so either side reads defined bytes before the first flip. Derived
    // constructors then put their defaults over them.
    std::memset(&m_record.m_aCopies, 0, sizeof(m_record.m_aCopies));
    RecordClass().AddLive();
}

CDataProviderConstantBufferBase::~CDataProviderConstantBufferBase() { RecordClass().RemoveLive(m_record); }

u32 CDataProviderConstantBufferBase::ReleaseGpuObjects() {
    // Only the GPU buffer goes; the record stays in memory. From here FindConstantBuffer answers
    // nothing until Init makes a new buffer.
    m_pBuffer.Reset();
    return 0;
}

void CDataProviderConstantBufferBase::Init(CRenderDevice* device, const char* bufferName, const void* initial,
                                           u32 recordSize) {
    // Cut to the record's room so that the copy below can't run past it; initial must hold at
    // least this many bytes. The size replaces the one the constructor set.
    m_uRecordSize = std::min(recordSize, kMaxRecord);
    // Without initial data the constructor's defaults stay. With it, only the write copy changes,
    // and the read copy follows at a flip.
    if (initial)
        std::memcpy(m_record.Write().bytes, initial, m_uRecordSize);
    m_uNameHash = HashName(bufferName).Value();
    m_pBuffer = RenderResource::Create<CConstantBuffer>();
    m_pBuffer->Allocate(device, m_uRecordSize, m_uNameHash, nullptr);
    RecordClass().MarkWritten(m_record, 0);
    CountChange(1, 0);
}

// The change is announced before the caller has written anything, so the bytes must be filled in
// before the flip that publishes them. The pointer must not be kept past that flip, because the
// two copies then change roles.
u8* CDataProviderConstantBufferBase::GetWriteRecord(u32 side, u32 context) {
    RecordClass().MarkWritten(m_record, side ? context : ContextTable::kOwnerId);
    CountChange(side, context);
    return m_record.Side(side).bytes;
}

SProviderResult CDataProviderConstantBufferBase::FindConstantBuffer(u32 hash, u32) {
    // An empty result has no pObject, which a proxy takes as a sign to ask its next provider.
    if (!m_pBuffer || hash != m_uNameHash)
        return {};
    return SProviderResult{this, m_pBuffer.Get(), hash};
}

void CDataProviderConstantBufferBase::Upload(CRenderContext& context, u32 side) {
    if (m_pBuffer)
        m_pBuffer->Update(context, m_uRecordSize, m_record.Side(side).bytes);
    NoteUpload(context, side);
}

CDataProviderConstantBuffer32::CDataProviderConstantBuffer32() {
    const f32 defaults[8] = {1.0f, 6000.0f, 1000.0f, 1.0f, 0, 0, 0, 0};
    // Both copies get the defaults, so the render side has them even if nothing is ever written.
    for (auto& copy : m_record.m_aCopies)
        std::memcpy(copy.bytes, defaults, sizeof(defaults));
    m_uRecordSize = kRecordSize;
}

CDataProviderConstantBuffer208::CDataProviderConstantBuffer208() {
    f32 defaults[kRecordSize / 4] = {};
    // Float i lies at byte 4 * i: index 31 is byte 124, 35 is byte 140, and 44 to 46 are bytes 176
    // to 184. The other floats stay 0.
    defaults[31] = 1.0f;
    defaults[35] = 1.0f;
    defaults[44] = 0.2f;
    defaults[45] = 0.25f;
    defaults[46] = 1.5f;
    for (auto& copy : m_record.m_aCopies)
        std::memcpy(copy.bytes, defaults, sizeof(defaults));
    m_uRecordSize = kRecordSize;
}

CDataProviderConstantBuffer352::CDataProviderConstantBuffer352() {
    f32 defaults[kRecordSize / 4] = {};
    // Written as byte offsets divided by 4: bytes 48 to 95 are floats 12 to 23 and get 0.01, and
    // bytes 160 to 223 are floats 40 to 55 and get 1.
    for (u32 i = 48 / 4; i < 96 / 4; ++i) defaults[i] = 0.01f;
    for (u32 i = 160 / 4; i < 224 / 4; ++i) defaults[i] = 1.0f;
    for (auto& copy : m_record.m_aCopies)
        std::memcpy(copy.bytes, defaults, sizeof(defaults));
    m_uRecordSize = kRecordSize;
}

// ------------------------------------------------------- raw constant buffer

CStateClass& CDataProviderRawConstantBuffer::BlockClass() {
    static CStateClass c;
    return c;
}

CDataProviderRawConstantBuffer::CDataProviderRawConstantBuffer() : IDataProvider(true) { BlockClass().AddLive(); }

CDataProviderRawConstantBuffer::~CDataProviderRawConstantBuffer() { BlockClass().RemoveLive(m_blocks); }

u32 CDataProviderRawConstantBuffer::ReleaseGpuObjects() {
    m_pBuffer.Reset();
    // A size of 0 makes FindVariable refuse every offset, so variables can't be set or read until
    // Initialise runs again.
    m_uSize = 0;
    return 0;
}

void CDataProviderRawConstantBuffer::Initialise(CShaderInstance* instance, u32 bufferHash, u32 size,
                                                const void* initial, CRenderDevice* device) {
    m_uNameHash = bufferHash;
    m_uSize = size;
    // Both copies are sized and zeroed here, because later writes go straight to an offset and
    // never grow the vector.
    for (std::vector<u8>& b : m_blocks.m_aCopies) b.assign(size, 0);
    if (initial && size) std::memcpy(m_blocks.Write().data(), initial, size);
    m_pBuffer = RenderResource::Create<CConstantBuffer>();
    if (m_pBuffer) m_pBuffer->Allocate(device, size, bufferHash, nullptr);
    // FindVariable needs the shader's constant table. Without an instance the buffer still works,
    // but variables can't be reached by name.
    m_pShader = instance ? instance->GetShader() : nullptr;
    BlockClass().MarkWritten(m_blocks, ContextTable::kOwnerId);
    CountChange(1, 0);
}

const SShaderConstant* CDataProviderRawConstantBuffer::FindVariable(u32 nameHash) const {
    if (!m_pShader) return nullptr;
    // The first match decides, and its 16 bytes must lie inside the buffer: with a size of 64,
    // offset 48 passes and 52 doesn't, as 52 + 16 = 68. The sum is made in 64 bits so that a huge
    // offset can't wrap round and pass.
    for (const SShaderConstant& c : m_pShader->m_aConstants)
        // Only this buffer's variables: another block's offset means nothing here.
        if (c.m_uNameHash == nameHash && c.m_eKind == SHADER_CONSTANT_VARIABLE && c.m_uParentHash == m_uNameHash)
            return (u64(c.m_uOffset) + 16 <= m_uSize) ? &c : nullptr;
    return nullptr;
}

// Copies 16 bytes whatever the variable's type, so value16 must point to that many. Answers false,
// with nothing changed, for an unknown name or a null value.
bool CDataProviderRawConstantBuffer::SetVariable(u32 nameHash, u32 side, const void* value16, u32 context) {
    const SShaderConstant* c = FindVariable(nameHash);
    if (!c || !value16) return false;
    std::memcpy(m_blocks.Side(side).data() + c->m_uOffset, value16, 16);
    CountChange(side, side ? context : ContextTable::kOwnerId);
    // The game side's write publishes at the next flip.
    BlockClass().MarkWritten(m_blocks, side ? context : ContextTable::kOwnerId);
    return true;
}

// Reads the copy of the side asked for, so the game side gets back its own value before it is
// published. On false out16 is left untouched.
bool CDataProviderRawConstantBuffer::GetVariable(u32 nameHash, u32 side, void* out16) const {
    const SShaderConstant* c = FindVariable(nameHash);
    if (!c || !out16) return false;
    std::memcpy(out16, m_blocks.Side(side).data() + c->m_uOffset, 16);
    return true;
}

SProviderResult CDataProviderRawConstantBuffer::FindConstantBuffer(u32 hash, u32) {
    if (!m_pBuffer || hash != m_uNameHash) return {};
    return SProviderResult{this, m_pBuffer.Get(), hash};
}

void CDataProviderRawConstantBuffer::Upload(CRenderContext& context, u32 side) {
    if (m_pBuffer && m_uSize) m_pBuffer->Update(context, m_uSize, m_blocks.Side(side).data());
    NoteUpload(context, side);
}

CDataProviderConstantBuffer::CDataProviderConstantBuffer() {
    // A 4 by 4 identity matrix in the first 16 floats, then 1, 1, 0, 1.
    const f32 defaults[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 1};
    for (auto& copy : m_record.m_aCopies)
        std::memcpy(copy.bytes, defaults, sizeof(defaults));
    m_uRecordSize = kRecordSize;
}

// -------------------------------------------------------------------- proxy

CStateClass& CDataProviderProxy::ListClass() {
    static CStateClass c;
    return c;
}

CDataProviderProxy::CDataProviderProxy() : IDataProvider(false) { ListClass().AddLive(); }

CDataProviderProxy::~CDataProviderProxy() { ListClass().RemoveLive(m_list); }

void CDataProviderProxy::AddProvider(IDataProvider* provider, u32 context) {
    if (!provider)
        return;
    // There is no check for duplicates, and the order of adding is the order in which lookups ask.
    m_list.Write().emplace_back(provider);
    ListClass().MarkWritten(m_list, context);
}

void CDataProviderProxy::RemoveProvider(IDataProvider* provider, u32 context) {
    auto& list = m_list.Write();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Get() == provider) {
            // erase keeps the others in order, which lookups depend on. Only the first match goes,
            // so a provider added twice stays in the list once.
            list.erase(list.begin() + i);
            ListClass().MarkWritten(m_list, context);
            return;
        }
}

// Makes the four lookups. The first provider to return an object wins and hides later ones with
// the same hash. The result is passed on unchanged, so it names the provider that answered and not
// the proxy, and CShaderInstance then uploads that one.
#define ENGINE_PROXY_LOOKUP(Name)                                     \
    SProviderResult CDataProviderProxy::Name(u32 hash, u32 side) {    \
        for (const Pointer<IDataProvider>& p : m_list.Side(side)) {   \
            const SProviderResult r = p->Name(hash, side);            \
            if (r.pObject)                                            \
                return r;                                             \
        }                                                             \
        return {};                                                    \
    }
ENGINE_PROXY_LOOKUP(FindConstantBuffer)
ENGINE_PROXY_LOOKUP(FindResource)
ENGINE_PROXY_LOOKUP(FindUnorderedAccess)
ENGINE_PROXY_LOOKUP(FindSampler)
#undef ENGINE_PROXY_LOOKUP

void CDataProviderProxy::Upload(CRenderContext& context, u32 side) {
    // Uploads each provider in the list, current or not; Prepare does the skipping for its own
    // sources.
    for (const Pointer<IDataProvider>& p : m_list.Side(side))
        p->Upload(context, side);
}

// ----------------------------------------------------------- binding arrays

CStateClass& CDataProviderBindingArray::BindingClass() {
    static CStateClass c;
    return c;
}

CDataProviderBindingArray::CDataProviderBindingArray() : IDataProvider(false) { BindingClass().AddLive(); }

CDataProviderBindingArray::~CDataProviderBindingArray() { BindingClass().RemoveLive(m_bindings); }

u32 CDataProviderBindingArray::ReleaseGpuObjects() {
    m_bindings.Write().clear();
    return 0;
}

void CDataProviderBindingArray::SetByHash(u32 hash, IRenderResource* object, u32 context) {
    // Appends without looking for the hash. Lookup returns the first match, so a hash that is
    // already bound keeps its earlier object; UpdateByHash is the call that replaces it.
    m_bindings.Write().push_back(SBinding{this, Pointer<IRenderResource>(object), hash});
    BindingClass().MarkWritten(m_bindings, context);
}

u32 CDataProviderBindingArray::UpdateByHash(u32 hash, IRenderResource* object, u32 context, u32 side) {
    auto& copy = m_bindings.Side(side);
    bool found = false, changed = false;
    // Runs through the whole list, so every entry with this hash gets the new object.
    for (SBinding& b : copy)
        if (b.uHash == hash) {
            found = true;
            if (b.object.Get() != object) {
                b.object = object;
                changed = true;
            }
        }
    if (!found) {
        copy.push_back(SBinding{this, Pointer<IRenderResource>(object), hash});
        changed = true;
    }
    // Binding the same object again changes nothing, so the block isn't listed and a flip has
    // nothing to copy. The result tells the caller which case it was.
    if (changed)
        BindingClass().MarkWritten(m_bindings, side ? context : ContextTable::kOwnerId);
    return changed ? 1 : 0;
}

SProviderResult CDataProviderBindingArray::Lookup(u32 hash, u32 side) {
    // An entry with a null object ends the search here, but its result has no pObject, so a proxy
    // above goes on to its next provider.
    for (const SBinding& b : m_bindings.Side(side))
        if (b.uHash == hash)
            return SProviderResult{b.pOwner, b.object.Get(), hash};
    return {};
}

// ---------------------------------------------------------- shader instance

CStateClass& CShaderInstance::InvalidationClass() {
    static CStateClass c;
    return c;
}

CShaderInstance::CShaderInstance() {
    m_invalid.m_aCopies[0] = m_invalid.m_aCopies[1] = 0;
    InvalidationClass().AddLive();
}

CShaderInstance::~CShaderInstance() { InvalidationClass().RemoveLive(m_invalid); }

void CShaderInstance::SetShader(CShader* shader) {
    m_pShader = shader;
    // A null shader gives four empty slot tables.
    const size_t buffers = shader ? shader->m_aConstantBuffers.size() : 0;
    const size_t resources = shader ? shader->m_aResources.size() : 0;
    const size_t uavs = shader ? shader->m_aUnorderedAccess.size() : 0;
    const size_t samplers = shader ? shader->m_aSamplers.size() : 0;
    for (auto& copy : m_list.m_aCopies)
        copy.reserve(buffers + 5);
    m_aSources.reserve(buffers + resources + uavs + samplers);
    // resize leaves slots that are already filled as they are, and ResolveBindings fills only
    // empty ones, so it takes a reset to have them looked up again.
    m_aConstantBuffers.resize(buffers);
    m_aResources.resize(resources);
    m_aUnorderedAccess.resize(uavs);
    m_aSamplers.resize(samplers);
}

void CShaderInstance::MarkDirty(u32 context) {
    // The flag goes into the write copy, so the other side resets its bindings only after a flip
    // has published it.
    m_invalid.Write() = 1;
    // Here a context of 0 means the owner, not the calling thread as in MarkWritten.
    InvalidationClass().MarkWritten(m_invalid, context ? context : ContextTable::kOwnerId);
}

void CShaderInstance::ResetBindings(u32 side) {
    m_aSources.clear();
    for (auto* v : {&m_aConstantBuffers, &m_aResources, &m_aUnorderedAccess, &m_aSamplers})
        for (Pointer<IRenderResource>& slot : *v)
            slot.Reset();
    // Makes Prepare resolve the emptied slots in the same call.
    m_bStale = 1;
    m_invalid.Side(side) = 0;
    InvalidationClass().MarkWritten(m_invalid, ContextTable::kOwnerId);
}

void CShaderInstance::AddSource(IDataProvider* provider) {
    // One provider may fill several slots; it is listed once and so uploaded at most once for each
    // Prepare.
    if (provider && std::find(m_aSources.begin(), m_aSources.end(), provider) == m_aSources.end())
        m_aSources.push_back(provider);
}

void CShaderInstance::ResolveBindings(u32 side) {
    if (m_pShader) {
        auto fill = [&](std::vector<Pointer<IRenderResource>>& slots, const std::vector<SShaderConstant*>& table,
                        SProviderResult (CShaderInstance::*find)(u32, u32)) {
            // Slot i belongs to table entry i, so the two must keep the same order; the second
            // bound guards against a table shorter than the slots.
            for (size_t i = 0; i < slots.size() && i < table.size(); ++i) {
                if (slots[i])
                    continue;
                const SProviderResult r = (this->*find)(table[i]->m_uNameHash, side);
                AddSource(r.pProvider);
                // A name that nobody answers for leaves the slot null, and AddSource ignores its
                // null provider.
                slots[i] = r.pObject;
            }
        };
        fill(m_aConstantBuffers, m_pShader->m_aConstantBuffers, &CShaderInstance::FindConstantBuffer);
        fill(m_aResources, m_pShader->m_aResources, &CShaderInstance::FindResource);
        fill(m_aUnorderedAccess, m_pShader->m_aUnorderedAccess, &CShaderInstance::FindUnorderedAccess);
        fill(m_aSamplers, m_pShader->m_aSamplers, &CShaderInstance::FindSampler);
    }
    // Cleared even if some slots stayed empty, so they aren't looked up again on each Prepare but
    // wait for the next reset.
    m_bStale = 0;
}

void CShaderInstance::Prepare(CRenderContext& context, u32 side) {
    // The order matters: a reset sets m_bStale, resolving then rebuilds m_aSources, and only after
    // that is the list of providers to upload complete.
    if (m_invalid.Side(side))
        ResetBindings(side);
    if (m_bStale)
        ResolveBindings(side);
    for (IDataProvider* p : m_aSources)
        if (p->HasUploads() && !p->IsCurrentFor(context, side))
            p->Upload(context, side);
}
