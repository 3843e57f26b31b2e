#pragma once
// Asset records, the handler contract, and the plain-file handler that
// loads "xml" and "txt" files into a terminated text buffer.
#include "core/containers/pod_array.h"
#include "core/memory/alloc_pool.h"
#include "core/resource/resource_registry.h"
#include "core/string/string.h"
#include "core/thread/lock.h"

#include <atomic>

class CAssetHandler;

class CAsset : public IResource {
    ENGINE_TYPE(CAsset)
public:
    static constexpr u32 kPathSize = 260;

    static Pointer<CAsset> Create(IAllocPool* heap = nullptr);
    // Stores the normalised path, the handler and the key.
    static void SetPath(CAsset* asset, const char* path, CAssetHandler* handler);

    void Destroy() override;  // final release: out of the table, unloaded
    ~CAsset() override;

    const char* GetPath() const { return m_path.c_str(); }
    u32 GetKey() const { return m_key; }
    i32 GetTag() const { return m_tag; }
    void SetTag(i32 tag) { m_tag = tag; }
    CAssetHandler* GetHandler() const { return m_handler.Get(); }
    // The loading thread replaces the data while other threads copy it: a
    // copy is taken under the record's lock, so it always holds a reference.
    Pointer<IResource> GetData() const;
    void SetData(const Pointer<IResource>& data);
    bool HasData() const;
    // Set by the manager once a look-up handed out what the asset holds.
    bool IsInstanced() const { return m_instanced.load(std::memory_order_relaxed); }

    CAsset() = default;

private:
    friend class CAssetManager;
    Pointer<CAssetHandler> m_handler;
    CFixedString<kPathSize> m_path;
    u32 m_key = 0;
    i32 m_tag = -1;
    mutable CMutex m_dataLock;
    Pointer<IResource> m_data;
    // Records whose keys collide share one table node through this chain.
    CAsset* m_pNextSameKey = nullptr;
    bool m_inTable = false;
    std::atomic<bool> m_instanced{false};
};

class CAssetHandler : public IResource {
    ENGINE_TYPE(CAssetHandler)
public:
    ~CAssetHandler() override;
    void Destroy() override;  // also leaves the handler table

    // Called with the manager's handler lock held.
    virtual void Load(const Pointer<CAsset>& asset) = 0;
    virtual void Unload(CAsset* asset) = 0;
    virtual bool Owns(const CAsset* asset, const IResource* object) const = 0;
    virtual Pointer<IResource> GetData(const CAsset* asset) const = 0;

    // Extensions are literals that live for the whole run; not copied.
    PodArray<const char*>& Extensions() { return m_extensions; }
    const PodArray<const char*>& Extensions() const { return m_extensions; }

protected:
    CAssetHandler() = default;

private:
    PodArray<const char*> m_extensions;
};

// A handler whose data object is what Load stored in the record: unloading
// empties the record's data, and the data is handed out as it is.
class CDataAssetHandler : public CAssetHandler {
public:
    void Unload(CAsset* asset) override;
    bool Owns(const CAsset* asset, const IResource* object) const override;
    Pointer<IResource> GetData(const CAsset* asset) const override;
};

// A whole file, NUL-terminated after its bytes.
class CGenericFileContainer : public IResource {
    ENGINE_TYPE(CGenericFileContainer)
public:
    CGenericFileContainer() = default;
    ~CGenericFileContainer() override;

    const char* GetBuffer() const { return m_pBuffer; }
    u32 GetSize() const { return m_size; }
    // Takes a buffer of size + 1 bytes from AllocBuffer.
    bool AllocBuffer(u32 size);
    char* Buffer() { return m_pBuffer; }
    void FreeBuffer();

private:
    char* m_pBuffer = nullptr;
    u32 m_size = 0;
};

// Reads a whole file into a container; "xml" and "txt" for the manager,
// and the raw form other subsystems start from.
class CGenericFileHandler : public CDataAssetHandler {
public:
    // Registers "xml" and "txt".
    CGenericFileHandler();

    void Load(const Pointer<CAsset>& asset) override;

    // The whole file at path in a new container, or empty; `opened` tells
    // whether the file opened at all.
    static Pointer<CGenericFileContainer> ReadWholeFile(const char* path, bool* opened = nullptr);

protected:
    struct SNoRegistration {};
    explicit CGenericFileHandler(SNoRegistration) {}
};
