#pragma once
// The first-party store: the products the game sells through it are
// announced by their store identifiers before the shop shows them. This
// platform has no store of its own; the stand-in keeps what it was asked,
// for the shop's tests and for a headless run.
#include "core/base/types.h"
#include "core/string/string.h"

#include <mutex>
#include <vector>

// One product of the store: its identifier (at most 31 characters) and
// the store's SKU number.
struct SFirstPartyProductType {
    static constexpr u32 kMaxIdLength = 31;
    CFixedString<kMaxIdLength + 1> m_szProductId;
    u32 m_uFirstPartySkuId = 0;
};

class IPlatformStore {
public:
    static constexpr u32 kMaxProducts = 128;
    virtual ~IPlatformStore() = default;
    // Asks the store about the products; further products past 128 are
    // not asked about.
    virtual void RequestProducts(const SFirstPartyProductType* products, u32 count) = 0;
};

// Keeps every request it was given, in order.
class CPlatformStoreStandIn final : public IPlatformStore {
public:
    using SRequest = std::vector<SFirstPartyProductType>;
    void RequestProducts(const SFirstPartyProductType* products, u32 count) override;
    // The requests since the last call, oldest first.
    std::vector<SRequest> TakeRequests();
    u32 GetRequestCount() const;

private:
    mutable std::mutex m_tLock;
    std::vector<SRequest> m_aRequests;
};

namespace PlatformStore {
// The store in use: the one installed, else the process's stand-in.
IPlatformStore& Get();
// Null goes back to the stand-in.
void Set(IPlatformStore* store);
CPlatformStoreStandIn& StandIn();
}  // namespace PlatformStore
