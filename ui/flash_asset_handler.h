#pragma once
// The Flash layer's asset handler: movies ("swf", "gfx") and the texture
// files they bring ("dds", "pvr", "gtx", "gnf"), read whole into memory so
// that the Flash player's file opener can hand them out without touching
// the file system again. Files of the packaged movie folder go on their own
// heap, everything else on the general one.
#include "core/memory/alloc_pool.h"
#include "core/ref/ref_counted.h"
#include "storage/asset/asset.h"

// A file's bytes on the heap they were taken from; freed with the block.
class CScaleformMemoryBlock : public CRefCounted {
public:
    // Empty: no buffer, size 0.
    explicit CScaleformMemoryBlock(IAllocPool* heap = nullptr) : m_pHeap(heap) {}
    ~CScaleformMemoryBlock() override;
    CScaleformMemoryBlock(const CScaleformMemoryBlock&) = delete;
    CScaleformMemoryBlock& operator=(const CScaleformMemoryBlock&) = delete;

    // Replaces the buffer with one of size bytes (16-aligned); false, and
    // empty, when the heap refuses. A size of 0 leaves it empty.
    bool Allocate(u64 size);
    void Free();
    u8* GetBuffer() const { return m_pBuffer; }
    u64 GetSize() const { return m_uSize; }
    IAllocPool* GetHeap() const { return m_pHeap; }

private:
    IAllocPool* m_pHeap;
    u8* m_pBuffer = nullptr;
    u64 m_uSize = 0;
};

// What a Flash asset holds: its file's block.
class CScaleformSwfFileResource : public IResource {
    ENGINE_TYPE(CScaleformSwfFileResource)
public:
    CScaleformSwfFileResource() = default;
    ~CScaleformSwfFileResource() override = default;
    const Pointer<CScaleformMemoryBlock>& GetBlock() const { return m_block; }
    void SetBlock(const Pointer<CScaleformMemoryBlock>& block) { m_block = block; }

private:
    Pointer<CScaleformMemoryBlock> m_block;
};

class CScaleformSwfFileHandler : public CAssetHandler {
public:
    static constexpr const char* kPackagedFolder = "flash/output/";

    // Registers the six extensions. Null heaps take the general allocator.
    CScaleformSwfFileHandler(IAllocPool* generalHeap = nullptr, IAllocPool* packagedHeap = nullptr);
    ~CScaleformSwfFileHandler() override;

    // The whole file into a block on the heap its path chooses; a file that
    // does not open or does not read whole leaves the asset as it was.
    void Load(const Pointer<CAsset>& asset) override;
    void Unload(CAsset* asset) override;
    // True when the asset's block is the given one, or both are empty.
    bool Owns(const CAsset* asset, const IResource* object) const override;
    Pointer<IResource> GetData(const CAsset* asset) const override;

    // The asset's block (a new reference), or empty.
    static Pointer<CScaleformMemoryBlock> GetBlock(const CAsset* asset);
    // The heap a path's file goes on: the packaged-movie heap for paths in
    // "flash/output/" (either slash, any case), else the general heap.
    IAllocPool* ChooseHeap(const char* path) const;
    IAllocPool* GetGeneralHeap() const { return m_pGeneralHeap; }
    IAllocPool* GetPackagedHeap() const { return m_pPackagedHeap; }
    void SetHeaps(IAllocPool* general, IAllocPool* packaged) {
        m_pGeneralHeap = general;
        m_pPackagedHeap = packaged;
    }

    // The one handler the Flash manager keeps: made on the heaps "Dynamic
    // Content" and "Scaleform Assets" of the heap manager when there is one.
    static void CreateHandler();
    static void ReleaseHandler();
    static CScaleformSwfFileHandler* GetHandler();

private:
    IAllocPool* m_pGeneralHeap;
    IAllocPool* m_pPackagedHeap;
};

// The name callers knew the handler by.
using CFlashAssetHandler = CScaleformSwfFileHandler;
