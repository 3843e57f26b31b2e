#pragma once
// What the relay association tests share: a fresh session id and key for
// one end, and what they read or set past the association's interface: the
// MAC keys of both directions (to compare the two ends) and the send counter
// (to reach its end without sealing half a billion packets).
#include "online/sdk/net/relay/lk_relay_secure_assoc.h"

#include <cstdint>
#include <vector>

struct lkTurnDTLSTestCredentials {
    lkMessageRelaySessionId id;
    lkMessageRelaySessionKey key;
    lkTurnDTLSTestCredentials() {
        id.generate();
        key.generate();
    }
};

struct lkTurnDTLSAssociationTestAccess {
    static std::vector<uint8_t> sendMacKey(const lkTurnDTLSAssociation& a) {
        return std::vector<uint8_t>(a.m_sendMacKey, a.m_sendMacKey + sizeof(a.m_sendMacKey));
    }
    static std::vector<uint8_t> receiveMacKey(const lkTurnDTLSAssociation& a) {
        return std::vector<uint8_t>(a.m_receiveMacKey, a.m_receiveMacKey + sizeof(a.m_receiveMacKey));
    }
    static const uint8_t* sendMacKeyBytes(const lkTurnDTLSAssociation& a) { return a.m_sendMacKey; }
    static void setSendCounter(lkTurnDTLSAssociation& a, uint32_t value) { a.m_sendCounter.set(int32_t(value)); }
};
