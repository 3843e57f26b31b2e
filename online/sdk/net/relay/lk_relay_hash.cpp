/*
 * Adapts the foundation's SHA-1 and HMAC-SHA1 to one convention: the caller's length is updated
 * only on success, and failure is a plain false. An HMAC runs from its constructor through any
 * number of process calls to one successful getData, with m_open gating each step. hmacSha1Key16
 * runs that whole sequence for a single block of data.
 */
#include "online/sdk/net/relay/lk_relay_hash.h"

bool lkHashSha1::hash(const void* data, uint32_t length, uint8_t* out, uint32_t& outLength) {
    uint32_t room = outLength;
    if (!lkHashSHA1().hash(data, length, out, room)) return false;
    outLength = room;
    return true;
}

// The foundation's HMAC refuses input once its start failed, so an empty
// feed tells whether the key was taken.
lkMessageRelayHmac::lkMessageRelayHmac(const void* key, uint32_t keyLength)
    : m_hmac(key, keyLength), m_open(m_hmac.process(nullptr, 0) ? 1 : 0) {}

lkMessageRelayHmac::~lkMessageRelayHmac() {
    // A computation whose tag was not taken is finished here, and its one byte of output is
    // discarded.
    if (m_open) {
        uint8_t scratch = 0;
        uint32_t length = 1;
        m_hmac.getData(&scratch, length);
        m_open = 0;
    }
}

bool lkMessageRelayHmac::process(const void* data, uint32_t length) {
    return m_open && m_hmac.process(data, length);
}

bool lkMessageRelayHmac::getData(uint8_t* out, uint32_t& outLength) {
    if (!m_open || !out) return false;
    // Room for 64 asks for 20 bytes, room for 10 asks for a tag cut to 10. A failed call leaves
    // m_open set, so the destructor still finishes the computation.
    uint32_t length = outLength < kTagSize ? outLength : kTagSize;
    if (!m_hmac.getData(out, length)) return false;
    m_open = 0;
    outLength = length;
    return true;
}

bool hmacSha1Key16(const void* data, uint32_t length, const uint8_t* key, uint8_t* out) {
    if (!data || !key || !out) return false;
    lkMessageRelayHmac hmac(key, 16);
    uint32_t tagLength = lkMessageRelayHmac::kTagSize;
    return hmac.process(data, length) && hmac.getData(out, tagLength) && tagLength == lkMessageRelayHmac::kTagSize;
}
