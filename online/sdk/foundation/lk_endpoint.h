#pragma once
// One peer endpoint: the peer's address set and the security id of the
// association or session.
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"

#include <cstdint>

class lkEndpoint : public lkAllocated {
public:
    lkEndpoint() = default;
    lkEndpoint(const lkReference<lkCommonAddr>& commonAddr, const lkSecurityId& id);

    // Releases what out held and hands it a reference to the set.
    void getCommonAddr(lkReference<lkCommonAddr>& out) const { out = m_commonAddr; }
    const lkReference<lkCommonAddr>& getCommonAddr() const { return m_commonAddr; }
    const lkSecurityId& getSecID() const { return m_securityId; }

    // Two null sets are equal whatever the ids; otherwise equal set hashes
    // and equal ids.
    bool operator==(const lkEndpoint& other) const;
    bool operator!=(const lkEndpoint& other) const { return !(*this == other); }
    // 0 for a null set; else the set's hash plus an FNV-style fold of the id.
    uint32_t getHash() const;

private:
    lkReference<lkCommonAddr> m_commonAddr;
    lkSecurityId m_securityId;
};
