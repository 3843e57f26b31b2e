#pragma once
// The chunks that open an association (INIT, INIT_ACK, COOKIE_ECHO) and the
// cookie: the tags the responder needs, sealed with an HMAC under a key that
// only this process holds, so the responder keeps no state until the echo.
#include "online/sdk/net/transport/lk_chunk.h"

#include <cstdint>

class lkByteBuffer;

class lkCookie : public lkReferencable {
public:
    // Every tag 0, for reading.
    lkCookie();
    lkCookie(uint32_t localTag, uint32_t peerTag, uint32_t localTieTag, uint32_t peerTieTag);
    ~lkCookie() override;

    uint32_t getLocalTag() const;
    uint32_t getPeerTag() const;
    uint32_t getLocalTieTag() const;
    uint32_t getPeerTieTag() const;

    // The sealed 40-byte form at the start of buffer: digest, reserved
    // word, local tag, peer tag, peer tie tag, local tie tag. A null buffer
    // only counts (40) and computes nothing.
    uint32_t serialize(uint8_t* buffer, uint32_t size) const;
    // Verifies the digest before reading; on any failure the tags keep
    // their values and offset does not move.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset);

    static constexpr uint32_t kSealedSize = 40;

private:
    uint32_t localTag;
    uint32_t peerTag;
    uint32_t localTieTag;
    uint32_t peerTieTag;
};

class lkInitChunk : public lkChunk {
public:
    // For reading: tag 0.
    lkInitChunk();
    explicit lkInitChunk(uint32_t initiateTag);
    ~lkInitChunk() override;

    uint32_t getInitiateTag() const;
    uint8_t getFlags() const;

    uint32_t serialize(uint8_t* buffer, uint32_t size) const override;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

private:
    uint32_t initiateTag;
    uint32_t flags;
};

class lkInitAckChunk : public lkChunk {
public:
    // For reading.
    lkInitAckChunk();
    // For sending: seals the cookie when written. peerTag is the tag the
    // packet carrying this chunk must have (the initiator's, from its INIT).
    lkInitAckChunk(uint32_t initiateTag, const lkReference<lkCookie>& cookie, uint32_t peerTag);
    ~lkInitAckChunk() override;

    uint32_t getInitiateTag() const;
    uint32_t getPeerTag() const;
    uint8_t getFlags() const;
    // The cookie bytes as received; false, with out untouched, when there are none.
    bool getCookieData(lkReference<lkByteBuffer>& out) const;

    // Nothing (0) without a cookie object.
    uint32_t serialize(uint8_t* buffer, uint32_t size) const override;
    // Keeps the cookie opaque: the initiator cannot verify it, only echo it.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

private:
    uint32_t initiateTag;
    uint32_t flags;
    lkReference<lkByteBuffer> cookieData;
    lkReference<lkCookie> cookie;
    uint32_t peerTag;
};

class lkCookieEchoChunk : public lkChunk {
public:
    // For reading.
    lkCookieEchoChunk();
    // For sending the cookie bytes of a received INIT_ACK.
    explicit lkCookieEchoChunk(const lkReference<lkByteBuffer>& cookieData);
    ~lkCookieEchoChunk() override;

    // The verified cookie; false, with out untouched, when there is none.
    bool getCookie(lkReference<lkCookie>& out) const;
    uint8_t getFlags() const;

    // Nothing (0) with neither cookie bytes nor a cookie object.
    uint32_t serialize(uint8_t* buffer, uint32_t size) const override;
    // Succeeds only when the cookie verifies and fills its length field exactly.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

private:
    uint32_t flags;
    lkReference<lkCookie> cookie;
    lkReference<lkByteBuffer> cookieData;
};
