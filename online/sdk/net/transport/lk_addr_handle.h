#pragma once
// Shared handles of peer endpoints. A handle names a peer by (address set,
// security id) and, once its secure association has finished the
// handshake, carries the transport address the peer spoke from; every
// holder sees that address when it becomes known.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_endpoint.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"

#include <cstdint>

enum : uint32_t {
    LK_ADDR_NOT_RESOLVED = 1,
    LK_ADDR_RESOLVED = 3,
    LK_ADDR_CLOSED = 4,
};

class lkAddrHandle : public lkReferencable {
public:
    lkAddrHandle(const lkReference<lkCommonAddr>& commonAddr, const lkSecurityId& id);
    ~lkAddrHandle() override;

    // The unset address while not resolved.
    lkAddr getRealAddr() const { return m_realAddr; }
    // Sets the address and status 3.
    void setRealAddr(const lkAddr& addr);
    uint32_t getStatus() const { return m_status; }
    void setStatus(uint32_t status) { m_status = status; }
    const lkEndpoint& getEndpoint() const { return m_endpoint; }
    bool endpointEquals(const lkAddrHandle& other) const { return m_endpoint == other.m_endpoint; }

    // Prints the handle into buffer (at most size - 1 characters and a NUL)
    // and returns the length of the whole text.
    static uint32_t toString(const lkReference<lkAddrHandle>& handle, char* buffer, uint32_t size);

private:
    lkEndpoint m_endpoint;
    uint32_t m_status = LK_ADDR_NOT_RESOLVED;
    lkAddr m_realAddr;
};

// Hash and equality of a connection table keyed by handle.
uint32_t hashAddrHandle(const lkReference<lkAddrHandle>& handle);
// False when either is null, also when both are.
bool addrHandlesEqual(const lkReference<lkAddrHandle>& a, const lkReference<lkAddrHandle>& b);

class lkAddrHandleList : public lkAllocated {
public:
    lkAddrHandleList() = default;

    // The listed handle for (addr, id) or a new listed one; always true.
    bool getAddrHandle(const lkReference<lkCommonAddr>& addr, const lkSecurityId& id, lkReference<lkAddrHandle>& out);
    // True with out set when a handle with an equal endpoint is listed.
    bool findAddrHandle(const lkReference<lkCommonAddr>& addr, const lkSecurityId& id, lkReference<lkAddrHandle>& out) const;
    // False for a null handle; reads no list state.
    bool getAddrAndSecID(const lkReference<lkAddrHandle>& handle, lkReference<lkCommonAddr>& addr, lkSecurityId& id) const;
    // Removes every listed handle with the handle's endpoint and closes the
    // handle; true when something was removed.
    bool removeAddrHandle(const lkReference<lkAddrHandle>& handle);
    // Closes the handles resolved to addr; they stay listed.
    void closeAddrHandlesTo(const lkAddr& addr);

    const lkArray<lkReference<lkAddrHandle>>& getHandles() const { return m_handles; }

private:
    lkArray<lkReference<lkAddrHandle>> m_handles;
};
