#pragma once
// Compiled entities ("cent" assets) and the requests that wait for an
// entity by name until an archive brings it.
#include "core/containers/intrusive_link.h"
#include "storage/asset/asset.h"
#include "storage/asset/cent_format.h"

class CCompiledEntity : public IResource {
    ENGINE_TYPE(CCompiledEntity)
public:
    static constexpr u32 kMaxLoaded = 128;

    static Pointer<CCompiledEntity> Create(IAllocPool* heap = nullptr);
    CCompiledEntity() = default;
    ~CCompiledEntity() override;

    // Reads and parses the file; a file that cannot be read whole or does
    // not parse leaves the entity empty (it never matches).
    void Load(const char* path);
    // Parses bytes the entity takes over (allocated with Mem::AllocArray).
    bool Adopt(u8* data, u32 size);

    SCompiledEntityNode& GetRoot() { return m_root; }
    u32 GetSize() const { return m_size; }
    bool IsEntered() const;
    Cent::EStatus GetParseStatus() const { return m_status; }

    // The process-wide table of loaded entities, in load order.
    static u32 GetLoadedCount();
    static CCompiledEntity* GetLoaded(u32 index);

private:
    u32 m_size = 0;
    u8* m_pData = nullptr;
    SCompiledEntityNode m_root;
    Cent::EStatus m_status = Cent::EStatus::Truncated;
};

class CCompiledEntityHandler : public CDataAssetHandler {
public:
    // Registers "cent".
    static Pointer<CCompiledEntityHandler> Create();
    CCompiledEntityHandler();

    void Load(const Pointer<CAsset>& asset) override;
};

struct SCompiledEntityMatch {
    u32 componentCount = 0;
    PodArray<Pointer<CAsset>> assets;
    PodArray<CFixedString<64>> componentNames;
    PodArray<CFixedString<260>> componentPaths;
    u32 childCount = 0;
    PodArray<CFixedString<64>> childSeconds;
    PodArray<CFixedString<64>> childThirds;
    PodArray<CFixedString<260>> childNames;

    // The path of the first component of that name (ASCII case ignored).
    const char* FindComponentPath(const char* name) const;
};

class CCompiledEntityRequest : public CIntrusiveLink {
public:
    using Callback = void (*)(SCompiledEntityMatch& match, u32 userValue);

    CCompiledEntityRequest() = default;
    ~CCompiledEntityRequest() override;

    void Register(const char* name, Callback callback, u32 userValue);
    void Unregister();
    bool IsPending() const;
    const char* GetName() const { return m_name.c_str(); }

    // Tries to match the request against the loaded entities.
    bool Resolve();
    virtual void OnResolved(SCompiledEntityMatch& match) = 0;

    // The entity pass: resolves what it can and unlinks what resolved.
    static void ResolvePending();
    static u32 GetPendingCount();

private:
    bool Match(const CFixedString<260>& prefix, SCompiledEntityMatch& match) const;
    void Deliver(SCompiledEntityMatch& match);

    CFixedString<260> m_name;
    Callback m_callback = nullptr;
    u32 m_userValue = 0;
    u32 m_uPass = 0;  // the entity pass that last tried it
};
