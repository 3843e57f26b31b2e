/*
 * Turns render calls into a stream of byte records and later plays that stream back into another
 * context. A recording method reserves room in the chunk of the current side, writes a header with
 * a code and a count, and fills in the rest; ExecuteCommands walks the same bytes, with
 * Cmd::RecordSize giving the step to the next record. The order is SetMark, the recording calls,
 * WriteEnd, then ReplayFromMark, as replay halts at an end record. Growing a chunk moves its
 * memory, so positions that must last are kept as offsets from its start. Records hold plain
 * pointers, whose targets must live until replay.
 */
#include "render/context/render_context_software.h"

#include "core/memory/mem.h"

#include <cstring>

ENGINE_REGISTER_TYPE(CFrameAllocator, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CRenderContextSoftware, &CRenderContext::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

// ------------------------------------------------------------ frame allocator

namespace {
// Rounds up to a multiple of 16: 0x1009 plus 15 is 0x1018, and clearing the low four bits gives
// 0x1010. An address that is already aligned stays as it is.
u8* Align16(u8* p) { return reinterpret_cast<u8*>((reinterpret_cast<uptr>(p) + 15) & ~uptr(15)); }
}  // namespace

CFrameAllocator::~CFrameAllocator() {
    // The table has to be told before the blocks go, because a commit would flip chunks whose
    // memory is gone.
    CFrameAllocator::ReleaseGpuObjects();
    for (SCommandChunk& c : m_aChunks)
        if (c.pBlock)
            Mem::Free(c.pBlock);
}

// Undoes the registration made by Configure. The flag makes a repeated call do nothing, and the
// chunks keep their memory, so the destructor can call this again after an owner already has.
u32 CFrameAllocator::ReleaseGpuObjects() {
    if (m_bRegistered) {
        if (ContextTable* t = ContextTable::Get())
            t->QueueRemove(this);
        m_bRegistered = false;
    }
    return 0;
}

// Moves a chunk to a larger block, keeping its contents and the write offset. The new capacity
// must not be below the old one, as the whole old capacity is copied. uRemaining is left alone, so
// each caller has to correct it, and every pointer into the old block is dead afterwards.
void CFrameAllocator::Resize(SCommandChunk& c, u32 capacity) {
    // Alignment can skip up to 15 bytes, so 16 spare ones keep the full capacity available after
    // rounding.
    u8* block = static_cast<u8*>(Mem::Alloc(size_t(capacity) + 16));
    u8* data = Align16(block);
    // A chunk that was never filled has no data pointer and a capacity of zero, so nothing is
    // copied and the whole new block is cleared.
    const size_t used = c.pData ? size_t(c.pWrite - c.pData) : 0;
    if (c.pData)
        std::memcpy(data, c.pData, c.uCapacity);
    std::memset(data + c.uCapacity, 0, capacity - c.uCapacity);
    if (c.pBlock)
        Mem::Free(c.pBlock);
    // The raw block is kept beside the aligned pointer because only the address that came from
    // Alloc may be given to Free.
    c.pBlock = block;
    c.pData = data;
    c.pWrite = data + used;
    c.uCapacity = capacity;
    c.uSize = capacity;
}

// Lifts the shared maximum without a lock. A failed exchange reloads seen with the current value,
// so the loop ends either when this size is stored or when another thread has stored one at least
// as large.
void CFrameAllocator::RaiseHighWater(u32 size) {
    u32 seen = m_uHighWater.load();
    while (seen < size && !m_uHighWater.compare_exchange_weak(seen, size)) {
    }
}

// Can be called again on a live allocator: surplus chunks are freed, the others grow if they are
// too small but never shrink, and all are rewound, which discards whatever was recorded in them.
void CFrameAllocator::Configure(u32 chunkSize, u32 chunkCount) {
    if (chunkSize < 64)
        chunkSize = 64;  // the growth rule needs a start
    if (chunkCount > kMaxChunks)
        chunkCount = kMaxChunks;
    for (u32 i = chunkCount; i < m_uChunkCount; ++i) {
        if (m_aChunks[i].pBlock)
            Mem::Free(m_aChunks[i].pBlock);
        // Resetting the entry clears the freed pointers, so the destructor does not free the block
        // twice and a later Configure starts it from zero capacity.
        m_aChunks[i] = SCommandChunk();
    }
    m_uChunkCount = chunkCount;
    for (u32 i = 0; i < chunkCount; ++i) {
        SCommandChunk& c = m_aChunks[i];
        if (c.uCapacity < chunkSize)
            Resize(c, chunkSize);
        c.pWrite = c.pData;
        c.uRemaining = c.uCapacity;
    }
    m_uReadIndex = 0;
    // With two or more chunks the writer starts one ahead of the reader, and Flip keeps that
    // distance. A single chunk has to serve both sides.
    m_uWriteIndex = chunkCount > 1 ? 1 : 0;
    m_uHighWater.store(chunkSize);
    // Registers once however often Configure runs. Without a table the flag stays false, so a
    // later call tries again.
    if (!m_bRegistered) {
        if (ContextTable* t = ContextTable::Get()) {
            t->QueueAdd(this);
            m_bRegistered = true;
        }
    }
}

// Finds the new capacity for a request that does not fit. The loop keeps fresh equal to capacity
// plus added, so each round doubles the total. With capacity 64, nothing remaining and n of 100,
// added goes from 64 to 192 and the result is 256. A capacity of zero would never leave the loop,
// hence the minimum in Configure.
u32 CFrameAllocator::GrownCapacity(u32 capacity, u32 remaining, u32 n, u32* addedOut) {
    u64 added = capacity;
    u64 fresh = u64(capacity) * 2;
    while (added + remaining < n) {
        added += fresh;
        fresh = added + capacity;
    }
    if (addedOut)
        *addedOut = u32(added);
    return u32(fresh);
}

// Hands out the next n bytes, or null for an index outside the configured chunks. Growth may move
// the chunk, so pointers from earlier calls must not be used after this one. n is not rounded, so
// the alignment of the next record depends on the sizes callers ask for.
u8* CFrameAllocator::Reserve(u32 index, u32 n) {
    if (index >= m_uChunkCount)
        return nullptr;
    SCommandChunk& c = m_aChunks[index];
    if (c.uRemaining < n) {
        u32 added = 0;
        const u32 capacity = GrownCapacity(c.uCapacity, c.uRemaining, n, &added);
        const u32 before = c.uCapacity;
        Resize(c, capacity);
        // Resize does not touch the remaining count, so the gain is added here. A chunk of 64 with
        // 10 left and a request for 40 grows to 128, leaving 74 before the request and 34 after
        // it.
        c.uRemaining += capacity - before;
        // Noting the size lets Flip bring the other chunks up to it, so they need not repeat the
        // same growth while recording.
        RaiseHighWater(capacity);
    }
    u8* p = c.pWrite;
    c.pWrite += n;
    c.uRemaining -= n;
    return p;
}

// Both indices step together: with two chunks, read 0 and write 1 become read 1 and write 0. The
// new write chunk is rewound, so its previous records must have been replayed by now.
void CFrameAllocator::Flip() {
    if (m_uChunkCount == 0)
        return;
    m_uReadIndex = (m_uReadIndex + 1) % m_uChunkCount;
    m_uWriteIndex = (m_uWriteIndex + 1) % m_uChunkCount;
    SCommandChunk& c = m_aChunks[m_uWriteIndex];
    const u32 high = m_uHighWater.load();
    if (c.uCapacity < high)
        Resize(c, high);
    // Rewinding does not clear the bytes, so a new record lies on top of old data and its writer
    // has to set every field that replay reads.
    c.pWrite = c.pData;
    c.uRemaining = c.uCapacity;
}

// ----------------------------------------------------------- recording

CRenderContextSoftware::~CRenderContextSoftware() {
    // The storage leaves the context table before this reference to it is dropped.
    if (m_pStorage)
        m_pStorage->ReleaseGpuObjects();
    m_pStorage.Reset();
}

// Replaces any earlier storage, which is taken off the table first so that it is no longer
// flipped. Recording then begins on side 1, the write chunk.
void CRenderContextSoftware::Initialise(CRenderDevice* device, const RenderCallback& callback, u32 callbackValue,
                                        u32 storageSize, bool external) {
    if (m_pStorage)
        m_pStorage->ReleaseGpuObjects();
    m_pStorage = RenderResource::Create<CFrameAllocator>();
    m_pStorage->Configure(storageSize, 2);
    CRenderContext::Initialise(device, callback, callbackValue, storageSize, external);
    m_uRecordingSide = 1;
}

// Side 1 means the write chunk and side 2 the read chunk; any other value means not recording. The
// returned entry itself stays put when the chunk grows, but its pData changes, so read that afresh
// after a reservation.
SCommandChunk* CRenderContextSoftware::CurrentChunk() {
    if (!m_pStorage)
        return nullptr;
    if (m_uRecordingSide == 1)
        return &m_pStorage->Chunk(m_pStorage->GetWriteIndex());
    if (m_uRecordingSide == 2)
        return &m_pStorage->Chunk(m_pStorage->GetReadIndex());
    return nullptr;
}

u8* CRenderContextSoftware::Reserve(u32 n) {
    if (!m_pStorage || (m_uRecordingSide != 1 && m_uRecordingSide != 2))
        return nullptr;
    const u32 index = m_uRecordingSide == 1 ? m_pStorage->GetWriteIndex() : m_pStorage->GetReadIndex();
    return m_pStorage->Reserve(index, n);
}

// Starts a record by filling in its header only. A null pointer from Reserve passes straight
// through, which lets callers test one result for both steps.
template <class T>
static T* Begin(u8* p, u32 code, u32 count = 0) {
    if (!p)
        return nullptr;
    T* r = reinterpret_cast<T*>(p);
    r->h.uCode = code;
    r->h.uCount = count;
    return r;
}

// Remembers the write position as an offset, which remains right when the chunk is moved by
// growth. When not recording the mark becomes 0 rather than -1, so HasMark still reports true.
void CRenderContextSoftware::SetMark() {
    SCommandChunk* c = CurrentChunk();
    if (!c) {
        m_iMarkOffset = 0;
        m_uMarkChunk = 0;
        return;
    }
    m_iMarkOffset = c->pWrite - c->pData;
    m_uMarkChunk = m_uRecordingSide == 1 ? m_pStorage->GetWriteIndex() : m_pStorage->GetReadIndex();
}

// Closes the stream. Replay has no other stopping point, so this must come after the last record
// and before ReplayFromMark. The result is null when not recording.
void* CRenderContextSoftware::WriteEnd() { return Begin<Cmd::SEnd>(Reserve(sizeof(Cmd::SEnd)), ERENDERCMD_END); }

u8* CRenderContextSoftware::GetMarkPointer() {
    SCommandChunk* c = CurrentChunk();
    if (!c || m_iMarkOffset < 0)
        return nullptr;
    return c->pData + m_iMarkOffset;
}

// Uses up the mark before doing anything else, so a second call without a new SetMark returns at
// once. The chunk's start is passed along as the base because data offsets count from there, not
// from the mark.
void CRenderContextSoftware::ReplayFromMark(CRenderContext& target) {
    const i64 offset = m_iMarkOffset;
    m_iMarkOffset = -1;
    SCommandChunk* c = CurrentChunk();
    if (!c || offset < 0)
        return;
    ExecuteCommands(c->pData + offset, target, c->pData);
}

void CRenderContextSoftware::SetRenderTargets(const SRenderTargetSet& t, const SRect* viewport) {
    // The count is capped before the size is worked out, so the reserved room, the header and the
    // copy loop agree: ten targets are recorded as eight.
    const u32 count = t.uColourCount > 8 ? 8 : t.uColourCount;
    auto* r = Begin<Cmd::STargets>(Reserve(Cmd::TargetsSize(count)), ERENDERCMD_SETTARGETS, count);
    if (!r)
        return;
    r->pDepth = t.pDepth;
    r->fDepthClear = t.fDepthClear;
    r->uStencilClear = t.uStencilClear & 0xFF;
    r->uDepthClearMode = t.uDepthClearMode;
    r->uDepthFlags = t.uDepthFlags;
    // A null viewport is stored as a flag of 0, with a unit rectangle as filler. Replay looks at
    // the flag and passes null on again.
    r->viewport = viewport ? *viewport : SRect{0, 0, 1, 1};
    r->bViewport = viewport ? 1 : 0;
    r->uPad = 0;
    for (u32 i = 0; i < count; ++i) {
        const SColourTargetEntry& e = t.aColour[i];
        Cmd::STargetEntry& o = r->aEntries[i];
        o.pTarget = e.pTarget;
        std::memcpy(o.aColour, e.aColour, sizeof(o.aColour));
        o.uClearMode = e.uClearMode;
        o.uFlags = e.uFlags;
    }
}

void CRenderContextSoftware::SetScissorRect(const SRect* rect) {
    auto* r = Begin<Cmd::SScissor>(Reserve(sizeof(Cmd::SScissor)), ERENDERCMD_SETSCISSOR);
    if (!r)
        return;
    r->rect = rect ? *rect : SRect{0, 0, 1, 1};
    r->bPresent = rect ? 1 : 0;
    r->uPad = 0;
}

void CRenderContextSoftware::SetShaders(CShader* v, CShader* p, CShader* g, CShader* h, CShader* d) {
    auto* r = Begin<Cmd::SShaders>(Reserve(sizeof(Cmd::SShaders)), ERENDERCMD_SETSHADERS);
    if (!r)
        return;
    r->apShaders[0] = v;
    r->apShaders[1] = p;
    r->apShaders[2] = g;
    r->apShaders[3] = h;
    r->apShaders[4] = d;
}

void CRenderContextSoftware::Draw(u32 primitiveType, CInputLayout* layout, CIndexBuffer* indices,
                                  CVertexBuffer* vertices, u32 startIndex, u32 primitiveCount, u32 baseVertex,
                                  u32 vertexCount) {
    // The record has room for a list of vertex buffers, but one is stored here and replay reads
    // the first.
    auto* r = Begin<Cmd::SDraw>(Reserve(Cmd::DrawSize(1)), ERENDERCMD_DRAW, 1);
    if (!r)
        return;
    r->pLayout = layout;
    r->pIndices = indices;
    r->uStartIndex = startIndex;
    r->uPrimitiveCount = primitiveCount;
    r->uBaseVertex = baseVertex;
    r->uVertexCount = vertexCount;
    r->uPrimitiveType = primitiveType;
    r->uPad = 0;
    r->apVertices[0] = vertices;
}

void CRenderContextSoftware::RunCallback(const ContextCallback& callback) {
    auto* r = Begin<Cmd::SCallback>(Reserve(sizeof(Cmd::SCallback)), ERENDERCMD_CALLBACK);
    // The reserved bytes hold no constructed object, so the callback is copied as raw memory.
    // Whatever it refers to has to last until replay.
    if (r)
        std::memcpy(static_cast<void*>(&r->callback), &callback, sizeof(callback));
}

// The condition is evaluated during replay, not here. Each call needs a matching EndConditional in
// the same stream, as replay tracks nesting by counting the two.
void CRenderContextSoftware::BeginConditional(const ConditionCallback& callback, u32 value) {
    auto* r = Begin<Cmd::SBeginIf>(Reserve(sizeof(Cmd::SBeginIf)), ERENDERCMD_BEGINIF);
    if (!r)
        return;
    std::memcpy(static_cast<void*>(&r->callback), &callback, sizeof(callback));
    r->uValue = value;
    r->uPad = 0;
}

// Header-only record. RecordSize steps over it by the size of SHeader, so SEndIf must keep that
// size; EndEvent and PopMarker rely on the same match.
void CRenderContextSoftware::EndConditional() {
    Begin<Cmd::SEndIf>(Reserve(sizeof(Cmd::SEndIf)), ERENDERCMD_ENDIF);
}

// Reserves room for the buffer's contents inside the stream, so the caller writes straight into
// the chunk and Unmap later records where the bytes lie. Returns the size, or 0 when not recording
// or when there is no buffer.
u32 CRenderContextSoftware::Map(SBufferMapping& out, IBuffer* buffer, u32 mode, u32 subResource) {
    out = SBufferMapping();
    const u32 size = buffer ? buffer->GetSize() : 0;
    auto* r = Begin<Cmd::SData>(Reserve(sizeof(Cmd::SData)), ERENDERCMD_DATA, size);
    if (!r)
        return 0;
    // The payload directly follows its header even if this second reservation grows the chunk, as
    // growth preserves the contents. It may also move the header, so r is not used from here on.
    u8* data = Reserve(Cmd::DataSize(size) - u32(sizeof(Cmd::SData)));
    out.pData = data;
    out.pBuffer = buffer;
    out.uSubResource = subResource;
    out.uSize = size;
    out.uMode = mode;
    return size;
}

// Records the update that goes with an earlier Map. The chunk must not have been moved or flipped
// in between, since the offset is measured against its present start.
void CRenderContextSoftware::Unmap(const SBufferMapping& m, u32, u32 byteCount) {
    SCommandChunk* c = CurrentChunk();
    if (!c || !m.pData)
        return;
    // Taken before the reservation below, which may move the chunk and leave m.pData pointing at
    // the old block.
    const u64 offset = u64(static_cast<u8*>(m.pData) - c->pData);
    auto* r = Begin<Cmd::SUpdateBuffer>(Reserve(sizeof(Cmd::SUpdateBuffer)), ERENDERCMD_UPDATEBUFFER);
    if (!r)
        return;
    r->pBuffer = m.pBuffer;
    r->uMode = m.uMode;
    r->uSubResource = m.uSubResource;
    // Never more than was mapped: asking for 512 bytes of a 256-byte mapping records 256.
    r->uByteCount = byteCount < m.uSize ? byteCount : m.uSize;
    r->uPad = 0;
    r->uDataOffset = offset;
}

// Shared by the resource, sampler and constant buffer calls. The pointers are copied, so the
// caller's array may go away afterwards, but the objects must remain. An empty list leaves no
// record, so it changes nothing at replay.
void CRenderContextSoftware::RecordList(u32 code, void* const* items, u32 count, u32 stage) {
    if (count == 0)
        return;
    auto* r = Begin<Cmd::SList>(Reserve(Cmd::ListSize(count)), code, count);
    if (!r)
        return;
    r->uStage = stage;
    r->uPad = 0;
    for (u32 i = 0; i < count; ++i)
        r->apItems[i] = items[i];
}

void CRenderContextSoftware::SetShaderResources(IShaderResourceView* const* views, u32 count, u32 stage) {
    RecordList(ERENDERCMD_SETRESOURCES, reinterpret_cast<void* const*>(views), count, stage);
}
void CRenderContextSoftware::SetSamplers(CSamplerState* const* samplers, u32 count, u32 stage) {
    RecordList(ERENDERCMD_SETSAMPLERS, reinterpret_cast<void* const*>(samplers), count, stage);
}
void CRenderContextSoftware::SetConstantBuffers(IBuffer* const* buffers, u32 count, u32 stage) {
    RecordList(ERENDERCMD_SETCONSTANTBUFFERS, reinterpret_cast<void* const*>(buffers), count, stage);
}

void CRenderContextSoftware::SetTotalState(CTotalState* state) {
    auto* r = Begin<Cmd::SState>(Reserve(sizeof(Cmd::SState)), ERENDERCMD_SETSTATE);
    if (r)
        r->pState = state;
}

void CRenderContextSoftware::ResetState(u8 first, u8 forgetTargets) {
    auto* r = Begin<Cmd::SResetState>(Reserve(sizeof(Cmd::SResetState)), ERENDERCMD_RESETSTATE);
    if (!r)
        return;
    r->uFirst = first;
    r->uForgetTargets = forgetTargets;
    std::memset(r->aPad, 0, sizeof(r->aPad));
}

void CRenderContextSoftware::ResolveTexture(CTexture* dst, u32 dstSub, CTexture* src, u32 srcSub) {
    auto* r = Begin<Cmd::SResolve>(Reserve(sizeof(Cmd::SResolve)), ERENDERCMD_RESOLVE);
    if (!r)
        return;
    r->pDst = dst;
    r->pSrc = src;
    r->uDstSub = dstSub;
    r->uSrcSub = srcSub;
}

void CRenderContextSoftware::CopyTexture(CTexture* dst, CTexture* src) {
    auto* r = Begin<Cmd::SCopy>(Reserve(sizeof(Cmd::SCopy)), ERENDERCMD_COPY);
    if (!r)
        return;
    r->pDst = dst;
    r->pSrc = src;
}

void CRenderContextSoftware::RecordEvent(u32 code, u32 colour, const char* name) {
    auto* r = Begin<Cmd::SEvent>(Reserve(sizeof(Cmd::SEvent)), code);
    if (!r)
        return;
    // Only the pointer is stored, so the text must still exist at replay; a string literal is
    // suitable, a temporary buffer is not.
    r->pName = name;
    r->uColour = colour;
    r->uPad = 0;
}

void CRenderContextSoftware::BeginEvent(u32 colour, const char* name) {
    RecordEvent(ERENDERCMD_BEGINEVENT, colour, name);
}
void CRenderContextSoftware::EndEvent() { Begin<Cmd::SEndIf>(Reserve(sizeof(Cmd::SEndIf)), ERENDERCMD_ENDEVENT); }
void CRenderContextSoftware::PushMarker(u32 colour, const char* name) {
    RecordEvent(ERENDERCMD_PUSHMARKER, colour, name);
}
void CRenderContextSoftware::PopMarker() { Begin<Cmd::SEndIf>(Reserve(sizeof(Cmd::SEndIf)), ERENDERCMD_POPMARKER); }

// -------------------------------------------------------------------- replay

u32 Cmd::RecordSize(const SHeader* h) {
    switch (h->uCode) {
    case ERENDERCMD_END:
        return 0;
    case ERENDERCMD_DRAW:
        return DrawSize(h->uCount);
    case ERENDERCMD_CALLBACK:
        return sizeof(SCallback);
    case ERENDERCMD_BEGINIF:
        return sizeof(SBeginIf);
    case ERENDERCMD_DATA:
        return DataSize(h->uCount);
    case ERENDERCMD_UPDATEBUFFER:
        return sizeof(SUpdateBuffer);
    case ERENDERCMD_RESOLVE:
        return sizeof(SResolve);
    case ERENDERCMD_COPY:
        return sizeof(SCopy);
    case ERENDERCMD_RESETSTATE:
        return sizeof(SResetState);
    case ERENDERCMD_SETTARGETS:
        return TargetsSize(h->uCount);
    case ERENDERCMD_SETSCISSOR:
        return sizeof(SScissor);
    case ERENDERCMD_SETSHADERS:
        return sizeof(SShaders);
    case ERENDERCMD_SETRESOURCES:
    case ERENDERCMD_SETUAVS:
    case ERENDERCMD_SETSAMPLERS:
    case ERENDERCMD_SETCONSTANTBUFFERS:
        return ListSize(h->uCount);
    case ERENDERCMD_SETSTATE:
        return sizeof(SState);
    case ERENDERCMD_BEGINEVENT:
    case ERENDERCMD_PUSHMARKER:
        return sizeof(SEvent);
    default:
        return sizeof(SHeader);  // end-if, end-event, pop-marker and unknown codes
    }
}

// Plays records from p until the end record. base must be the start of the chunk holding them.
// Conditions are handed this context rather than the target, so they can record more commands
// while replay is running.
void CRenderContextSoftware::ExecuteCommands(const u8* p, CRenderContext& target, const u8* base) {
    SCommandChunk* chunk = CurrentChunk();
    const u8* ownData = chunk ? chunk->pData : nullptr;
    // Only a stream in this context's own current chunk can be moved by recording during replay,
    // so the check after each record is limited to that case.
    const bool own = ownData && ownData == base;
    i32 depth = 0;
    // No real depth reaches this value, so it means that nothing is being skipped.
    i32 skipLevel = 0x7FFFFFFF;
    for (;;) {
        const auto* h = reinterpret_cast<const Cmd::SHeader*>(p);
        // Read before the record is carried out, because a callback may move the chunk and leave h
        // pointing at freed memory.
        const u32 size = Cmd::RecordSize(h);
        if (size == 0)
            break;
        // Draws, callbacks, events and nested conditions obey this flag. State changes, buffer
        // updates, copies and markers are replayed regardless, so the state after the block does
        // not depend on the condition.
        const bool skipping = depth >= skipLevel;
        switch (h->uCode) {
        case ERENDERCMD_DRAW: {
            const auto* r = reinterpret_cast<const Cmd::SDraw*>(p);
            if (!skipping)
                target.Draw(r->uPrimitiveType, r->pLayout, r->pIndices, r->h.uCount ? r->apVertices[0] : nullptr,
                            r->uStartIndex, r->uPrimitiveCount, r->uBaseVertex, r->uVertexCount);
            break;
        }
        case ERENDERCMD_CALLBACK:
            if (!skipping)
                target.RunCallback(reinterpret_cast<const Cmd::SCallback*>(p)->callback);
            break;
        case ERENDERCMD_BEGINIF: {
            const auto* r = reinterpret_cast<const Cmd::SBeginIf*>(p);
            ++depth;
            // An unbound callback counts as true. If the outer condition fails at depth 1,
            // skipLevel is 1; an inner one raises depth to 2 without being evaluated, its end does
            // not match, and the outer end at depth 1 lifts the skip.
            if (!skipping && r->callback.IsBound() && r->callback(*this, r->uValue) == 0)
                skipLevel = depth;
            break;
        }
        case ERENDERCMD_ENDIF:
            if (depth == skipLevel)
                skipLevel = 0x7FFFFFFF;
            --depth;
            break;
        case ERENDERCMD_UPDATEBUFFER: {
            const auto* r = reinterpret_cast<const Cmd::SUpdateBuffer*>(p);
            if (r->pBuffer)
                r->pBuffer->Update(target, r->uByteCount, base + r->uDataOffset);
            break;
        }
        case ERENDERCMD_RESOLVE: {
            const auto* r = reinterpret_cast<const Cmd::SResolve*>(p);
            target.ResolveTexture(r->pDst, r->uDstSub, r->pSrc, r->uSrcSub);
            break;
        }
        case ERENDERCMD_COPY: {
            const auto* r = reinterpret_cast<const Cmd::SCopy*>(p);
            target.CopyTexture(r->pDst, r->pSrc);
            break;
        }
        case ERENDERCMD_RESETSTATE: {
            const auto* r = reinterpret_cast<const Cmd::SResetState*>(p);
            target.ResetState(r->uFirst, r->uForgetTargets);
            break;
        }
        case ERENDERCMD_SETTARGETS: {
            const auto* r = reinterpret_cast<const Cmd::STargets*>(p);
            SRenderTargetSet t;
            t.uColourCount = r->h.uCount > 8 ? 8 : r->h.uCount;
            for (u32 i = 0; i < t.uColourCount; ++i) {
                const Cmd::STargetEntry& e = r->aEntries[i];
                t.aColour[i].pTarget = e.pTarget;
                std::memcpy(t.aColour[i].aColour, e.aColour, sizeof(e.aColour));
                t.aColour[i].uClearMode = e.uClearMode;
                t.aColour[i].uFlags = 0;
            }
            t.pDepth = r->pDepth;
            t.fDepthClear = r->fDepthClear;
            t.uStencilClear = r->uStencilClear;
            t.uDepthClearMode = r->uDepthClearMode;
            t.uDepthFlags = 0;
            target.SetRenderTargets(t, r->bViewport ? &r->viewport : nullptr);
            break;
        }
        case ERENDERCMD_SETSCISSOR: {
            const auto* r = reinterpret_cast<const Cmd::SScissor*>(p);
            target.SetScissorRect(r->bPresent ? &r->rect : nullptr);
            break;
        }
        case ERENDERCMD_SETSHADERS: {
            const auto* r = reinterpret_cast<const Cmd::SShaders*>(p);
            target.SetShaders(r->apShaders[0], r->apShaders[1], r->apShaders[2], r->apShaders[3], r->apShaders[4]);
            break;
        }
        case ERENDERCMD_SETSTATE:
            target.SetTotalState(reinterpret_cast<const Cmd::SState*>(p)->pState);
            break;
        case ERENDERCMD_SETRESOURCES: {
            const auto* r = reinterpret_cast<const Cmd::SList*>(p);
            target.SetShaderResources(reinterpret_cast<IShaderResourceView* const*>(r->apItems), r->h.uCount,
                                      r->uStage);
            break;
        }
        case ERENDERCMD_SETSAMPLERS: {
            const auto* r = reinterpret_cast<const Cmd::SList*>(p);
            target.SetSamplers(reinterpret_cast<CSamplerState* const*>(r->apItems), r->h.uCount, r->uStage);
            break;
        }
        case ERENDERCMD_SETCONSTANTBUFFERS: {
            const auto* r = reinterpret_cast<const Cmd::SList*>(p);
            target.SetConstantBuffers(reinterpret_cast<IBuffer* const*>(r->apItems), r->h.uCount, r->uStage);
            break;
        }
        case ERENDERCMD_BEGINEVENT:
            if (!skipping) {
                const auto* r = reinterpret_cast<const Cmd::SEvent*>(p);
                target.BeginEvent(r->uColour, r->pName);
            }
            break;
        case ERENDERCMD_ENDEVENT:
            if (!skipping)
                target.EndEvent();
            break;
        case ERENDERCMD_PUSHMARKER: {
            const auto* r = reinterpret_cast<const Cmd::SEvent*>(p);
            target.PushMarker(r->uColour, r->pName);
            break;
        }
        case ERENDERCMD_POPMARKER:
            target.PopMarker();
            break;
        default:
            // Data records need no action of their own, as the update record refers back to them;
            // the step below passes over header and payload together.
            break;
        }
        p += size;
        if (own) {
            // A callback may have recorded into this chunk and moved it.
            const u8* now = CurrentChunk()->pData;
            if (now != base) {
                // Keeps the same offset in the new block: a position 96 bytes into the old chunk
                // becomes 96 bytes into the new one. base moves too, so that later data offsets
                // resolve correctly.
                p = now + (p - base);
                base = now;
            }
        }
    }
}
