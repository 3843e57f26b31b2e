/*
 * Derives the cipher and MAC keys of one traffic direction from two tags, two addresses and a
 * session key, then uses such keys to seal and open the record that carries a session id and key.
 * Both directions must be keyed before credentials pass, because writeCredentials and
 * readCredentials take the cipher and MAC key from the association as they stand. The cookie
 * secret is separate state, shared by the whole process and filled once by make.
 */
#include "online/sdk/net/relay/lk_relay_assoc_keys.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/net/relay/lk_relay_hash.h"
#include "online/sdk/net/relay/lk_relay_secure_assoc.h"

#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kSha1Size = 20;
constexpr uint32_t kKeySize = 16;
// "SESSION" with its terminating zero.
constexpr uint8_t kSessionLabel[8] = {'S', 'E', 'S', 'S', 'I', 'O', 'N', 0};

uint8_t g_cookieSecret[lkTurnDTLSCookieSecret::kSize];
std::once_flag g_cookieSecretOnce;

}  // namespace

bool lkHkdfExpandSha1(const uint8_t* secret, uint32_t secretLength, const uint8_t* label, uint32_t labelLength,
                      uint8_t* out, uint32_t outLength) {
    if (!secret || secretLength < 9) return false;
    // The longest output, 1999 bytes, takes 100 blocks of 20, so the one-byte counter below cannot
    // wrap.
    if (outLength / 16 > 124) return false;
    // Written so that a huge label length cannot wrap the sum and pass.
    if (labelLength > 63 - 21) return false;
    // Null pointers pass when their length is 0; an empty output then succeeds without running the
    // loop.
    if ((labelLength && !label) || (outLength && !out)) return false;

    // The largest input is 20 bytes of previous block, 42 of label and 1 of counter, 63 in all.
    uint8_t input[64];
    uint8_t block[kSha1Size];
    uint32_t previousLength = 0;
    uint32_t written = 0;
    for (uint32_t n = 1; written < outLength; ++n) {
        // T(n) = HMAC(secret, T(n-1) | label | n), T(0) empty.
        uint32_t length = 0;
        // The first round copies 0 bytes, so the unset block does not reach the input.
        std::memcpy(input, block, previousLength);
        length += previousLength;
        if (labelLength) std::memcpy(input + length, label, labelLength);
        length += labelLength;
        input[length++] = uint8_t(n);

        lkMessageRelayHmac hmac(secret, secretLength);
        uint32_t tagLength = kSha1Size;
        // A failure after the first round leaves earlier blocks in out, so the caller must discard
        // out on false.
        if (!hmac.process(input, length) || !hmac.getData(block, tagLength) || tagLength != kSha1Size) return false;
        previousLength = kSha1Size;

        // The last block is cut to what is still wanted: 32 bytes take 20, then 12.
        const uint32_t take = outLength - written < kSha1Size ? outLength - written : kSha1Size;
        std::memcpy(out + written, block, take);
        written += take;
    }
    return true;
}

void lkTurnDTLSCookieSecret::make() {
    // Threads that arrive during the first call wait here until the bytes are filled in.
    std::call_once(g_cookieSecretOnce, [] { lkRandom::getInstance().getBytes(g_cookieSecret, kSize); });
}

const uint8_t* lkTurnDTLSCookieSecret::get() { return g_cookieSecret; }

// Both ends must pass the tags and addresses in the same order for a given direction, since a swap
// packs other bytes and yields other keys.
bool lkTurnDTLSAssociation::deriveDirectionKeys(uint32_t firstTag, uint32_t secondTag, const lkAddr& firstAddress,
                                                const lkAddr& secondAddress, const uint8_t* sessionKey,
                                                uint8_t* macKey, const lkReference<lkMessageRelayAES>& cipher) {
    if (!sessionKey || !macKey || !cipher) return false;
    uint8_t packed[64];
    uint32_t at = 0;
    // With IPv4 addresses this packs 4 + 4 + 6 + 6 + 16 = 36 bytes, which serve as the expansion's
    // secret.
    bool ok = lkBytePacker::appendUInt32(packed, sizeof(packed), at, at, firstTag) &&
              lkBytePacker::appendUInt32(packed, sizeof(packed), at, at, secondTag) &&
              firstAddress.serialize(packed, sizeof(packed), at, at) &&
              secondAddress.serialize(packed, sizeof(packed), at, at) &&
              lkBytePacker::appendBuffer(packed, sizeof(packed), at, at, sessionKey, kKeySize);
    if (!ok) return false;

    uint8_t material[2 * kKeySize];
    ok = lkHkdfExpandSha1(packed, at, kSessionLabel, sizeof(kSessionLabel), material, sizeof(material));
    if (ok) {
        // The first 16 bytes key the cipher and the next 16 the MAC, so the two keys share no
        // bytes.
        ok = cipher->init(material, kKeySize);
        std::memcpy(macKey, material + kKeySize, kKeySize);
    }
    std::memset(material, 0, sizeof(material));
    std::memset(packed, 0, sizeof(packed));
    return ok;
}

lkReference<lkMessageRelayAES> lkTurnDTLSAssociation::getSendCipher() {
    // Later calls return the same object, so a key set through one returned reference holds for
    // the next user.
    if (!m_sendCipher) m_sendCipher = new lkMessageRelayAES();
    return m_sendCipher;
}

lkReference<lkMessageRelayAES> lkTurnDTLSAssociation::getReceiveCipher() {
    if (!m_receiveCipher) m_receiveCipher = new lkMessageRelayAES();
    return m_receiveCipher;
}

uint32_t lkTurnDTLSAssociation::writeCredentials(uint8_t* out, uint32_t capacity) {
    if (!m_ownSessionId.isValid() || !m_ownSessionKey.isValid()) return 0;
    uint8_t plain[lkTurnDTLSCredentials::kPlainSize];
    plain[0] = lkTurnDTLSCredentials::kMarker;
    std::memcpy(plain + 1, m_ownSessionId.getBytes(), lkMessageRelaySessionId::kSize);
    std::memcpy(plain + 1 + lkMessageRelaySessionId::kSize, m_ownSessionKey.getBytes(), lkMessageRelaySessionKey::kSize);

    lkReference<lkMessageRelayAES> cipher = getSendCipher();
    lkTurnDTLSData record(m_peerTag, lkTurnDTLSCredentials::kSequenceNumber);
    uint32_t end = 0;
    // The 25 plain bytes and 3 of prefix round up to a 32-byte body, giving a 50-byte record;
    // capacity must be at least 51. The reference equals the record's own number, so both ends
    // build the IV from the same value.
    const bool ok = record.serializeEncrypted(out, capacity, 0, end, lkTurnDTLSCredentials::kSequenceNumber,
                                              m_sendMacKey, plain, sizeof(plain), lkTurnDTLSCredentials::kKind,
                                              cipher.get());
    std::memset(plain, 0, sizeof(plain));
    return ok ? end : 0;
}

bool lkTurnDTLSAssociation::readCredentials(const uint8_t* data, uint32_t length) {
    // No record at all counts as success and leaves the peer's id and key as they were.
    if (length == 0) return true;
    uint8_t plain[lkTurnDTLSCredentials::kReadCapacity];
    uint32_t plainLength = 0;
    uint8_t kind = 0;
    uint32_t end = 0;
    lkReference<lkMessageRelayAES> cipher = getReceiveCipher();
    lkTurnDTLSData record;
    bool ok = record.deserializeDecrypted(data, length, 0, end, lkTurnDTLSCredentials::kSequenceNumber,
                                          m_receiveMacKey, plain, sizeof(plain), plainLength, kind, cipher.get());
    // A record shorter than its fields would have them read from padding.
    ok = ok && kind == lkTurnDTLSCredentials::kKind && plainLength >= lkTurnDTLSCredentials::kPlainSize &&
         plain[0] == lkTurnDTLSCredentials::kMarker;
    if (ok) {
        // Copied only after the MAC, kind, length and marker have passed; the validity test that
        // follows runs on the values already stored.
        std::memcpy(m_peerSessionId.getBytes(), plain + 1, lkMessageRelaySessionId::kSize);
        std::memcpy(m_peerSessionKey.getBytes(), plain + 1 + lkMessageRelaySessionId::kSize,
                    lkMessageRelaySessionKey::kSize);
        ok = m_peerSessionId.isValid() && m_peerSessionKey.isValid();
    }
    std::memset(plain, 0, sizeof(plain));
    return ok;
}
