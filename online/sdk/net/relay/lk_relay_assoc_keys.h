#pragma once
// Keys of the relay association: the expansion that derives each
// direction's keys, the counted cipher object of a direction, the
// process's cookie secret and the record that carries an initiator's
// credentials to its responder.
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_reference.h"

#include <cstdint>

// HKDF-Expand with HMAC-SHA1, the secret taken as the pseudo-random key.
// Refuses secrets under 9 bytes, outputs of 2000 bytes or more and labels
// over 42 bytes, writing nothing.
bool lkHkdfExpandSha1(const uint8_t* secret, uint32_t secretLength, const uint8_t* label, uint32_t labelLength,
                      uint8_t* out, uint32_t outLength);

// One direction's AES-128-CBC, shared by the copies of an association.
class lkMessageRelayAES : public lkReferencable, public lkCypherAES {
public:
    using lkReferencable::operator new;
    using lkReferencable::operator delete;

    lkMessageRelayAES() = default;
    ~lkMessageRelayAES() override = default;
};

// 16 random bytes made once per process, which key the state cookies' MAC.
class lkTurnDTLSCookieSecret {
public:
    static constexpr uint32_t kSize = 16;
    // Makes the secret on the first call; safe from several threads.
    static void make();
    // make() first.
    static const uint8_t* get();
};

// The credentials record: a data packet of its own kind, sealed with the
// send keys under a fixed sequence number both ends know.
struct lkTurnDTLSCredentials {
    static constexpr uint8_t kKind = 0x8F;
    static constexpr uint8_t kMarker = 0xFA;
    static constexpr uint32_t kSequenceNumber = 0x2A5C3E17;  // below 2^30
    // Marker, session id, session key.
    static constexpr uint32_t kPlainSize = 25;
    static constexpr uint32_t kRecordSize = 50;
    // Room the association gives the record when it writes and reads it.
    static constexpr uint32_t kWriteCapacity = 160;
    static constexpr uint32_t kReadCapacity = 128;
};
