/*
 * Reads the files behind Flash assets whole into reference-counted memory blocks and hands those
 * blocks out again by asset. Load picks a heap from the path, fills a block on it, wraps the block
 * in a resource and sets that as the asset's data; GetBlock goes the same way back. Each block
 * keeps the heap it was made with, so changing the handler's heaps affects later loads only.
 * GetHandler gives null until CreateHandler has run, and again after ReleaseHandler.
 */
#include "ui/flash_asset_handler.h"

#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/string/string.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_stream.h"

#include <cctype>
#include <cstring>

ENGINE_REGISTER_TYPE(CScaleformSwfFileResource, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

namespace {
Pointer<CScaleformSwfFileHandler> s_handler;

// The allocation site text of every Flash file block.
const char* const kSite = "flash file";
}  // namespace

CScaleformMemoryBlock::~CScaleformMemoryBlock() { Free(); }

// The old buffer goes first and its bytes are not carried over, so after a failure the block is
// empty rather than unchanged.
bool CScaleformMemoryBlock::Allocate(u64 size) {
    Free();
    if (size == 0) return true;
    // Keeps the cast to size_t from cutting the size: with a 32-bit size_t, a size of 0x100000000
    // would become 0.
    if (size > u64(SIZE_MAX) - 16) return false;
    void* p = m_pHeap ? m_pHeap->Alloc(size_t(size), 16, 0, 0, kSite) : Mem::AllocAligned(size_t(size), 16);
    if (!p) return false;
    m_pBuffer = static_cast<u8*>(p);
    m_uSize = size;
    return true;
}

void CScaleformMemoryBlock::Free() {
    if (m_pBuffer) {
        // Must make the same choice as Allocate, as memory has to go back to the allocator it came
        // from.
        if (m_pHeap)
            m_pHeap->Free(m_pBuffer, 0, 0, kSite);
        else
            Mem::FreeArray(m_pBuffer);
    }
    m_pBuffer = nullptr;
    m_uSize = 0;
}

CScaleformSwfFileHandler::CScaleformSwfFileHandler(IAllocPool* generalHeap, IAllocPool* packagedHeap)
    : m_pGeneralHeap(generalHeap), m_pPackagedHeap(packagedHeap) {
    // The 6 is the number of extension strings that follow; change both together.
    CAssetManager::RegisterHandler(this, 6, "gfx", "swf", "dds", "pvr", "gtx", "gnf");
}

CScaleformSwfFileHandler::~CScaleformSwfFileHandler() = default;

IAllocPool* CScaleformSwfFileHandler::ChooseHeap(const char* path) const {
    // Compared in the form the asset keys have: forward slashes, lower case.
    char folder[260];
    std::strncpy(folder, kPackagedFolder, sizeof(folder) - 1);
    folder[sizeof(folder) - 1] = 0;
    for (char* c = folder; *c; ++c)
        if (*c == '\\') *c = '/';
    const size_t n = std::strlen(folder);
    if (!path) return m_pGeneralHeap;
    // A prefix test: "Flash\Output\a.gfx" matches all 13 characters, while "flash/outputs/a.gfx"
    // fails at index 12, where 's' meets '/'. Only the path is lowered, so the folder constant
    // must stay lower case.
    for (size_t i = 0; i < n; ++i) {
        char c = path[i];
        if (!c) return m_pGeneralHeap;
        if (c == '\\') c = '/';
        if (std::tolower(static_cast<unsigned char>(c)) != folder[i]) return m_pGeneralHeap;
    }
    return m_pPackagedHeap;
}

void CScaleformSwfFileHandler::Load(const Pointer<CAsset>& asset) {
    if (!asset) return;
    IAllocPool* heap = ChooseHeap(asset->GetPath());
    CFileStream stream;
    if (!stream.Open(asset->GetPath(), CFileStream::MODE_READ)) return;
    auto block = Pointer<CScaleformMemoryBlock>(new CScaleformMemoryBlock(heap));
    const u64 size = stream.GetSize();
    if (size > 0 && block->Allocate(size)) {
        u64 got = 0;
        // A short read counts as a failure; freeing the block makes its buffer null, which is what
        // the test after Close looks for.
        if (stream.Read(block->GetBuffer(), size, &got) != FILE_OK || got != size) block->Free();
    }
    stream.Close();
    // A file that could not be read whole leaves the asset without data.
    if (!block->GetBuffer()) return;
    Pointer<CScaleformSwfFileResource> data = ResourceRegistry::Instance().Create<CScaleformSwfFileResource>(nullptr);
    if (!data) return;
    data->SetBlock(block);
    asset->SetData(Pointer<IResource>(data.Get()));
}

void CScaleformSwfFileHandler::Unload(CAsset* asset) {
    if (asset) asset->SetData(Pointer<IResource>());
}

Pointer<CScaleformMemoryBlock> CScaleformSwfFileHandler::GetBlock(const CAsset* asset) {
    if (!asset) return Pointer<CScaleformMemoryBlock>();
    Pointer<IResource> data = asset->GetData();
    // The cast below is valid only for this resource type, so data of another kind yields an empty
    // pointer.
    if (!data || !IsKindOf(data->GetTypeInfo(), HashName("CScaleformSwfFileResource")))
        return Pointer<CScaleformMemoryBlock>();
    return static_cast<CScaleformSwfFileResource*>(data.Get())->GetBlock();
}

// Compares the resource object itself, not the block inside it; a null asset owns nothing, not
// even a null object.
bool CScaleformSwfFileHandler::Owns(const CAsset* asset, const IResource* object) const {
    if (!asset) return false;
    Pointer<IResource> data = asset->GetData();
    return data.Get() == object;
}

Pointer<IResource> CScaleformSwfFileHandler::GetData(const CAsset* asset) const {
    return asset ? asset->GetData() : Pointer<IResource>();
}

void CScaleformSwfFileHandler::CreateHandler() {
    // Later calls keep the first handler and the heaps it found.
    if (s_handler) return;
    IAllocPool* general = nullptr;
    IAllocPool* packaged = nullptr;
    if (HeapManager* heaps = HeapManager::Instance()) {
        general = heaps->FindHeap("Dynamic Content");
        packaged = heaps->FindHeap("Scaleform Assets");
    }
    s_handler = ResourceRegistry::Instance().Create<CScaleformSwfFileHandler>(nullptr, general, packaged);
}

void CScaleformSwfFileHandler::ReleaseHandler() { s_handler.Reset(); }

CScaleformSwfFileHandler* CScaleformSwfFileHandler::GetHandler() { return s_handler.Get(); }
