/*
 * Formats id bytes as hex text and gives endpoints equality and a hash that agree with each other.
 */
#include "online/sdk/foundation/lk_endpoint.h"

uint32_t lkSecurityBytesToString(const uint8_t* bytes, uint32_t count, char* buffer, uint32_t size) {
    static const char kDigits[] = "0123456789abcdef";
    if (!bytes || !buffer || size == 0) return 0;
    uint32_t length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Digits are grouped by four bytes: 16 bytes make 32 digits and 3 blanks, so size must be
        // at least 36.
        const bool blank = i > 0 && i % 4 == 0;
        // Two digits, the blank before them and the terminating zero.
        if (length + (blank ? 1u : 0u) + 2 >= size) {
            // The text written so far stays in the buffer, terminated, but the result is 0.
            buffer[length] = '\0';
            return 0;
        }
        if (blank) buffer[length++] = ' ';
        buffer[length++] = kDigits[bytes[i] >> 4];
        buffer[length++] = kDigits[bytes[i] & 0xF];
    }
    buffer[length] = '\0';
    return length;
}

lkEndpoint::lkEndpoint(const lkReference<lkCommonAddr>& commonAddr, const lkSecurityId& id)
    : m_commonAddr(commonAddr), m_securityId(id) {}

bool lkEndpoint::operator==(const lkEndpoint& other) const {
    const lkCommonAddr* mine = m_commonAddr.get();
    const lkCommonAddr* theirs = other.m_commonAddr.get();
    if (!mine || !theirs) return mine == theirs;
    return mine->getHash() == theirs->getHash() && m_securityId == other.m_securityId;
}

uint32_t lkEndpoint::getHash() const {
    // The id is ignored here as in operator==, so endpoints that compare equal also hash equal.
    if (!m_commonAddr) return 0;
    uint32_t h = 0;
    const uint8_t* id = m_securityId.getBytes();
    for (uint32_t i = 0; i < lkSecurityId::kSize; ++i) h = (h * 16777619u) ^ id[i];
    return m_commonAddr->getHash() + h;
}
