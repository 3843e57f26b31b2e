#include "platform/store/store.h"

#include <atomic>

void CPlatformStoreStandIn::RequestProducts(const SFirstPartyProductType* products, u32 count) {
    if (!products) count = 0;
    if (count > kMaxProducts) count = kMaxProducts;
    std::lock_guard<std::mutex> hold(m_tLock);
    m_aRequests.emplace_back(products, products + count);
}

std::vector<CPlatformStoreStandIn::SRequest> CPlatformStoreStandIn::TakeRequests() {
    std::lock_guard<std::mutex> hold(m_tLock);
    std::vector<SRequest> out;
    out.swap(m_aRequests);
    return out;
}

u32 CPlatformStoreStandIn::GetRequestCount() const {
    std::lock_guard<std::mutex> hold(m_tLock);
    return u32(m_aRequests.size());
}

namespace {
std::atomic<IPlatformStore*> g_pInstalled{nullptr};
}  // namespace

namespace PlatformStore {
CPlatformStoreStandIn& StandIn() {
    static CPlatformStoreStandIn standIn;
    return standIn;
}
IPlatformStore& Get() {
    IPlatformStore* store = g_pInstalled.load(std::memory_order_acquire);
    return store ? *store : StandIn();
}
void Set(IPlatformStore* store) { g_pInstalled.store(store, std::memory_order_release); }
}  // namespace PlatformStore
