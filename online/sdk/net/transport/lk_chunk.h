#pragma once
// Chunks: the records a peer packet carries, and the six fixed-size control
// chunks. Every multi-byte wire integer is little-endian and unaligned.
#include "online/sdk/foundation/lk_reference.h"

#include <cstdint>

enum lkChunkType : uint32_t {
    LK_CHUNK_FILLER = 1,  // wire only: a byte the reader skips
    LK_CHUNK_DATA = 2,
    LK_CHUNK_INIT = 3,
    LK_CHUNK_INIT_ACK = 4,
    LK_CHUNK_SACK = 5,
    LK_CHUNK_HEARTBEAT = 6,
    LK_CHUNK_HEARTBEAT_ACK = 7,
    LK_CHUNK_SHUTDOWN = 9,
    LK_CHUNK_SHUTDOWN_ACK = 10,
    LK_CHUNK_SHUTDOWN_COMPLETE = 11,
    LK_CHUNK_COOKIE_ECHO = 13,
    LK_CHUNK_COOKIE_ACK = 14,
};

class lkChunk : public lkReferencable {
public:
    explicit lkChunk(uint32_t type);
    ~lkChunk() override;

    virtual uint32_t getType() const;
    // Writes the record at the start of buffer and returns its length; a
    // null buffer writes nothing and only counts.
    virtual uint32_t serialize(uint8_t* buffer, uint32_t size) const;
    // Reads the record at offset; advances offset past it on success.
    virtual bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset);
    // serialize's count with a null buffer.
    virtual uint32_t getSerializedSize() const;

    // The first byte of buffer, 0 when size is 0.
    static uint8_t peekType(const uint8_t* buffer, uint32_t size);
    // Every type but DATA.
    bool isControl() const;

protected:
    uint32_t type;
};

// What the packet reader does with a record of a given type byte.
enum lkChunkRecordKind {
    LK_RECORD_REFUSED,  // 0 and 15 to 255: the packet is refused
    LK_RECORD_FILLER,   // 1: skipped, no chunk
    LK_RECORD_END,      // 8 and 12: reading ends here
    LK_RECORD_CHUNK,    // a chunk class of the table
};
lkChunkRecordKind lkGetChunkRecordKind(uint8_t type);
// An empty chunk of the table's class for the type, ready to read into; null
// for a type that names no class.
lkReference<lkChunk> lkCreateChunk(uint8_t type);

// The fixed 4-byte record: type, flags, two reserved bytes.
class lkFixedControlChunk : public lkChunk {
public:
    uint32_t serialize(uint8_t* buffer, uint32_t size) const override;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;
    uint8_t getFlags() const;

protected:
    explicit lkFixedControlChunk(uint32_t type);
    // Written as 0; kept on reading, with no meaning.
    uint32_t flags;
};

class lkHeartbeatChunk : public lkFixedControlChunk {
public:
    lkHeartbeatChunk();
};

class lkHeartbeatAckChunk : public lkFixedControlChunk {
public:
    lkHeartbeatAckChunk();
};

class lkShutdownChunk : public lkFixedControlChunk {
public:
    lkShutdownChunk();
};

class lkShutdownAckChunk : public lkFixedControlChunk {
public:
    lkShutdownAckChunk();
};

class lkShutdownCompleteChunk : public lkFixedControlChunk {
public:
    lkShutdownCompleteChunk();
};

class lkCookieAckChunk : public lkFixedControlChunk {
public:
    lkCookieAckChunk();
};
