#include "online/sdk/foundation/lk_endpoint.h"

lkEndpoint::lkEndpoint(const lkReference<lkCommonAddr>& commonAddr, const lkSecurityId& id)
    : m_commonAddr(commonAddr), m_securityId(id) {}

bool lkEndpoint::operator==(const lkEndpoint& other) const {
    const lkCommonAddr* mine = m_commonAddr.get();
    const lkCommonAddr* theirs = other.m_commonAddr.get();
    if (!mine || !theirs) return mine == theirs;
    return mine->getHash() == theirs->getHash() && m_securityId == other.m_securityId;
}

uint32_t lkEndpoint::getHash() const {
    if (!m_commonAddr) return 0;
    uint32_t h = 0;
    const uint8_t* id = m_securityId.getBytes();
    for (uint32_t i = 0; i < lkSecurityId::kSize; ++i) h = (h * 16777619u) ^ id[i];
    return m_commonAddr->getHash() + h;
}
