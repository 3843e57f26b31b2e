#pragma once
// Engine resources: shared, reference-counted objects whose final release
// goes through the resource registry, which decides when and on which
// thread each one is destroyed.
#include "core/containers/intrusive_link.h"
#include "core/ref/ref_counted.h"
#include "core/type/type_info.h"

#include <atomic>

class IResource;
class ResourceRegistry;

// The link by which a resource hangs in its class list.
class CResourceLink : public CIntrusiveLink {
public:
    explicit CResourceLink(IResource* owner) : m_pOwner(owner) {}
    IResource* Owner() const { return m_pOwner; }

private:
    IResource* m_pOwner;
};

class IResource : public CRefCounted, public IObject {
public:
    static constexpr u32 kAnyLane = 0xFFFFFFFFu;
    static CTypeInfo s_TypeInfo;

    // The final release: handed to the registry.
    void Destroy() override;
    ~IResource() override = default;
    const CTypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }

    // True while the resource may not be destroyed yet.
    virtual bool IsBusy() const { return false; }
    // The lane whose thread must destroy it: 0 Game Loop, 1 render thread,
    // or any thread.
    virtual u32 GetReleaseLane() const { return kAnyLane; }

protected:
    IResource() : m_link(this) {}

private:
    friend class ResourceRegistry;
    std::atomic<u32> m_uReleaseOnce{0};
    CResourceLink m_link;
    ResourceRegistry* m_pRegistry = nullptr;
};
