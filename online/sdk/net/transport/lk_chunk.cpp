#include "online/sdk/net/transport/lk_chunk.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_handshake_chunks.h"

lkChunk::lkChunk(uint32_t type) : type(type) {}

lkChunk::~lkChunk() = default;

uint32_t lkChunk::getType() const { return type; }

uint32_t lkChunk::serialize(uint8_t* buffer, uint32_t size) const {
    uint32_t next = 0;
    lkBytePacker::appendUInt8(buffer, size, 0, next, static_cast<uint8_t>(type));
    return 1;
}

bool lkChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
    // Every record is at least as long as the fixed control record.
    if (offset > size || size - offset < 4) {
        lkLogMessage("chunk: record cut short");
        return false;
    }
    uint8_t value = 0;
    uint32_t next = offset;
    if (!lkBytePacker::removeUInt8(buffer, size, offset, next, value)) return false;
    type = value;
    offset = next;
    return true;
}

uint32_t lkChunk::getSerializedSize() const { return serialize(nullptr, 0); }

uint8_t lkChunk::peekType(const uint8_t* buffer, uint32_t size) {
    return (buffer && size > 0) ? buffer[0] : 0;
}

bool lkChunk::isControl() const { return getType() != LK_CHUNK_DATA; }

lkChunkRecordKind lkGetChunkRecordKind(uint8_t type) {
    switch (type) {
    case LK_CHUNK_FILLER: return LK_RECORD_FILLER;
    case 8:
    case 12: return LK_RECORD_END;
    case LK_CHUNK_DATA:
    case LK_CHUNK_INIT:
    case LK_CHUNK_INIT_ACK:
    case LK_CHUNK_SACK:
    case LK_CHUNK_HEARTBEAT:
    case LK_CHUNK_HEARTBEAT_ACK:
    case LK_CHUNK_SHUTDOWN:
    case LK_CHUNK_SHUTDOWN_ACK:
    case LK_CHUNK_SHUTDOWN_COMPLETE:
    case LK_CHUNK_COOKIE_ECHO:
    case LK_CHUNK_COOKIE_ACK: return LK_RECORD_CHUNK;
    default: return LK_RECORD_REFUSED;
    }
}

lkReference<lkChunk> lkCreateChunk(uint8_t type) {
    switch (type) {
    case LK_CHUNK_DATA: return lkReference<lkChunk>(new lkDataChunk());
    case LK_CHUNK_INIT: return lkReference<lkChunk>(new lkInitChunk());
    case LK_CHUNK_INIT_ACK: return lkReference<lkChunk>(new lkInitAckChunk());
    case LK_CHUNK_SACK: return lkReference<lkChunk>(new lkSAckChunk());
    case LK_CHUNK_HEARTBEAT: return lkReference<lkChunk>(new lkHeartbeatChunk());
    case LK_CHUNK_HEARTBEAT_ACK: return lkReference<lkChunk>(new lkHeartbeatAckChunk());
    case LK_CHUNK_SHUTDOWN: return lkReference<lkChunk>(new lkShutdownChunk());
    case LK_CHUNK_SHUTDOWN_ACK: return lkReference<lkChunk>(new lkShutdownAckChunk());
    case LK_CHUNK_SHUTDOWN_COMPLETE: return lkReference<lkChunk>(new lkShutdownCompleteChunk());
    case LK_CHUNK_COOKIE_ECHO: return lkReference<lkChunk>(new lkCookieEchoChunk());
    case LK_CHUNK_COOKIE_ACK: return lkReference<lkChunk>(new lkCookieAckChunk());
    default: return lkReference<lkChunk>();
    }
}

lkFixedControlChunk::lkFixedControlChunk(uint32_t type) : lkChunk(type), flags(0) {}

uint32_t lkFixedControlChunk::serialize(uint8_t* buffer, uint32_t size) const {
    uint32_t off = lkChunk::serialize(buffer, size);
    lkBytePacker::appendUInt8(buffer, size, off, off, static_cast<uint8_t>(flags));
    lkBytePacker::appendUInt16(buffer, size, off, off, 0);
    return off;
}

bool lkFixedControlChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
    uint32_t off = offset;
    uint8_t value = 0;
    if (!lkChunk::deserialize(buffer, size, off) || !lkBytePacker::removeUInt8(buffer, size, off, off, value)) {
        flags = 0;
        return false;
    }
    flags = value;
    uint16_t reserved = 0;
    if (!lkBytePacker::removeUInt16(buffer, size, off, off, reserved)) return false;
    offset = off;
    return true;
}

uint8_t lkFixedControlChunk::getFlags() const { return static_cast<uint8_t>(flags); }

lkHeartbeatChunk::lkHeartbeatChunk() : lkFixedControlChunk(LK_CHUNK_HEARTBEAT) {}
lkHeartbeatAckChunk::lkHeartbeatAckChunk() : lkFixedControlChunk(LK_CHUNK_HEARTBEAT_ACK) {}
lkShutdownChunk::lkShutdownChunk() : lkFixedControlChunk(LK_CHUNK_SHUTDOWN) {}
lkShutdownAckChunk::lkShutdownAckChunk() : lkFixedControlChunk(LK_CHUNK_SHUTDOWN_ACK) {}
lkShutdownCompleteChunk::lkShutdownCompleteChunk() : lkFixedControlChunk(LK_CHUNK_SHUTDOWN_COMPLETE) {}
lkCookieAckChunk::lkCookieAckChunk() : lkFixedControlChunk(LK_CHUNK_COOKIE_ACK) {}
