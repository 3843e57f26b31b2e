#include "online/sdk/net/transport/lk_addr_handle.h"

#include "online/sdk/foundation/lk_log.h"

#include <cstring>

namespace {

uint32_t CopyFixedText(const char* text, char* buffer, uint32_t size) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    if (buffer && size != 0) {
        const uint32_t n = length < size - 1 ? length : size - 1;
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
    }
    return length;
}

}  // namespace

lkAddrHandle::lkAddrHandle(const lkReference<lkCommonAddr>& commonAddr, const lkSecurityId& id)
    : m_endpoint(commonAddr, id) {}

lkAddrHandle::~lkAddrHandle() = default;

void lkAddrHandle::setRealAddr(const lkAddr& addr) {
    m_realAddr = addr;
    m_status = LK_ADDR_RESOLVED;
}

uint32_t lkAddrHandle::toString(const lkReference<lkAddrHandle>& handle, char* buffer, uint32_t size) {
    if (!handle) return CopyFixedText("Null addr handle ref", buffer, size);
    if (handle->m_status == LK_ADDR_RESOLVED) {
        const int length = handle->m_realAddr.toString(buffer, size);
        return length > 0 ? static_cast<uint32_t>(length) : 0;
    }
    const lkCommonAddr* commonAddr = handle->m_endpoint.getCommonAddr().get();
    if (commonAddr && commonAddr->isLoopback()) return CopyFixedText("loopback", buffer, size);
    return CopyFixedText("not resolved", buffer, size);
}

uint32_t hashAddrHandle(const lkReference<lkAddrHandle>& handle) {
    return handle ? handle->getEndpoint().getHash() : 0;
}

bool addrHandlesEqual(const lkReference<lkAddrHandle>& a, const lkReference<lkAddrHandle>& b) {
    if (!a || !b) return false;
    return a->endpointEquals(*b);
}

bool lkAddrHandleList::getAddrHandle(const lkReference<lkCommonAddr>& addr, const lkSecurityId& id,
                                     lkReference<lkAddrHandle>& out) {
    if (findAddrHandle(addr, id, out)) return true;
    lkReference<lkAddrHandle> handle(new lkAddrHandle(addr, id));
    out = handle;
    m_handles.append(handle);
    return true;
}

bool lkAddrHandleList::findAddrHandle(const lkReference<lkCommonAddr>& addr, const lkSecurityId& id,
                                      lkReference<lkAddrHandle>& out) const {
    if (!addr) return false;
    const lkEndpoint endpoint(addr, id);
    const lkReference<lkAddrHandle>* found = nullptr;
    uint32_t matches = 0;
    for (const lkReference<lkAddrHandle>& handle : m_handles) {
        if (!handle || handle->getEndpoint() != endpoint) continue;
        if (!found) found = &handle;
        ++matches;
    }
    if (matches > 1) lkLogMessage("%u address handles for one endpoint", matches);
    if (!found) return false;
    out = *found;
    return true;
}

bool lkAddrHandleList::getAddrAndSecID(const lkReference<lkAddrHandle>& handle, lkReference<lkCommonAddr>& addr,
                                       lkSecurityId& id) const {
    if (!handle) return false;
    handle->getEndpoint().getCommonAddr(addr);
    id = handle->getEndpoint().getSecID();
    return true;
}

bool lkAddrHandleList::removeAddrHandle(const lkReference<lkAddrHandle>& handle) {
    if (!handle) return false;
    // The caller's reference may be one of the listed ones, which removal
    // moves and releases: hold our own.
    const lkReference<lkAddrHandle> target = handle;
    bool removed = false;
    uint32_t i = 0;
    while (i < m_handles.getSize()) {
        const lkReference<lkAddrHandle>& listed = m_handles[i];
        if (listed && listed->endpointEquals(*target)) {
            m_handles.removeAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    target->setStatus(LK_ADDR_CLOSED);
    return removed;
}

void lkAddrHandleList::closeAddrHandlesTo(const lkAddr& addr) {
    for (const lkReference<lkAddrHandle>& handle : m_handles)
        if (handle && handle->getRealAddr() == addr) handle->setStatus(LK_ADDR_CLOSED);
}
