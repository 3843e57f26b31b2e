/*
 * Writes and reads the two chunks that carry traffic: DATA, which holds one message, and SACK,
 * which reports what has arrived. A DATA record is split over two areas: header, lengths and bit
 * part go to the chunk area through serialize, and the byte part goes to a payload area through
 * serializePayload. Reading joins them again, with one running offset per area. Writing with a
 * null buffer only counts, which is how the size of both halves is found.
 */
#include "online/sdk/net/transport/lk_data_chunks.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/transport/lk_message.h"

namespace {
// Bytes of the bit part worth sending: none when it holds only its marker.
uint32_t bitPartLength(const lkReference<lkBitBuffer>& bits) {
    // A buffer with one bit holds just the marker and yields 0, so no bit part is sent for it.
    if (!bits || bits->getBitSize() <= 1) return 0;
    return bits->getByteCount();
}
}  // namespace

lkDataChunk::lkDataChunk() : lkChunk(LK_CHUNK_DATA), flags(0), sequenceNumber(0) {}

// The part flags are worked out once, from the message as it is now, and added to the caller's
// flags. They decide later which lengths are written, so the message should not gain or lose a
// part in between. The parameter hides the member of the same name, hence this->flags.
lkDataChunk::lkDataChunk(const lkReference<lkMessage>& message, uint8_t flags)
    : lkChunk(LK_CHUNK_DATA), message(message), flags(flags), sequenceNumber(0) {
    if (!message) return;
    if (message->hasBitBuffer()) {
        lkReference<lkBitBuffer> bits;
        message->getBitBuffer(bits);
        if (bits->getBitSize() > 1) this->flags |= LK_DATA_HAS_BITS;
    }
    lkReference<lkByteBuffer> bytes;
    message->getByteBuffer(bytes);
    if (bytes && bytes->getUnreadSize() != 0) this->flags |= LK_DATA_HAS_BYTES;
}

lkDataChunk::~lkDataChunk() = default;

lkReference<lkMessage> lkDataChunk::getMessage() const { return message; }
uint8_t lkDataChunk::getFlags() const { return flags; }
uint16_t lkDataChunk::getSequenceNumber() const { return sequenceNumber; }
void lkDataChunk::setSequenceNumber(uint16_t value) { sequenceNumber = value; }

uint32_t lkDataChunk::serialize(uint8_t* buffer, uint32_t size) const {
    uint32_t off = lkChunk::serialize(buffer, size);
    // Without a message only the base record is written, which deserialize would not accept as a
    // full DATA record.
    if (!message) return off;
    lkBytePacker::appendUInt8(buffer, size, off, off, flags);
    lkBytePacker::appendUInt8(buffer, size, off, off, message->getType());
    lkBytePacker::appendUInt16(buffer, size, off, off, sequenceNumber);
    lkReference<lkBitBuffer> bits;
    uint32_t b = 0;
    if (flags & LK_DATA_HAS_BITS) {
        if (message->hasBitBuffer()) message->getBitBuffer(bits);
        // If the flag is set but the bit part has nothing to send, a length of 0 is still written,
        // because the reader expects a length for each part flag it sees.
        b = bitPartLength(bits);
        lkBytePacker::appendEncodedUInt16(buffer, size, off, off, static_cast<uint16_t>(b));
    }
    if (flags & LK_DATA_HAS_BYTES) {
        lkReference<lkByteBuffer> bytes;
        message->getByteBuffer(bytes);
        uint32_t y = bytes ? bytes->getDataSize() : 0;
        // Both lengths travel in 16 bits, so each part has to stay within 65535 bytes. With 3 bit
        // bytes and 200 payload bytes, the lengths 3 and 200 are written here, then the 3 bytes;
        // the 200 go out through serializePayload.
        lkBytePacker::appendEncodedUInt16(buffer, size, off, off, static_cast<uint16_t>(y));
    }
    if (b != 0) lkBytePacker::appendBuffer(buffer, size, off, off, bits->getData(), b);
    return off;
}

// Writes at the start of the given buffer, so the caller passes the position where this chunk's
// bytes belong. It uses getDataSize as serialize does, which keeps the announced length and the
// bytes in step.
uint32_t lkDataChunk::serializePayload(uint8_t* buffer, uint32_t size) const {
    if (!(flags & LK_DATA_HAS_BYTES) || !message) return 0;
    lkReference<lkByteBuffer> bytes;
    message->getByteBuffer(bytes);
    if (!bytes) return 0;
    uint32_t y = bytes->getDataSize();
    uint32_t end = 0;
    lkBytePacker::appendBuffer(buffer, size, 0, end, bytes->getData(), y);
    return y;
}

uint32_t lkDataChunk::getSerializedSize() const {
    return serialize(nullptr, 0) + serializePayload(nullptr, 0);
}

// There is no payload area in this form, so a record that announces byte data is refused: a length
// of 10 is more than the 0 bytes available.
bool lkDataChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
    uint32_t payloadOffset = 0;
    return deserialize(buffer, size, offset, nullptr, 0, payloadOffset);
}

bool lkDataChunk::deserialize(const uint8_t* area, uint32_t areaSize, uint32_t& offset,
                              const uint8_t* payload, uint32_t payloadSize, uint32_t& payloadOffset) {
    // Reading goes through local copies; the flags, sequence number, message and both offsets
    // change only after the bounds check has passed.
    uint32_t off = offset;
    uint8_t readFlags = 0, messageType = 0;
    uint16_t sequence = 0;
    if (!lkChunk::deserialize(area, areaSize, off) ||
        !lkBytePacker::removeUInt8(area, areaSize, off, off, readFlags) ||
        !lkBytePacker::removeUInt8(area, areaSize, off, off, messageType) ||
        !lkBytePacker::removeUInt16(area, areaSize, off, off, sequence)) {
        return false;
    }
    uint16_t b = 0, y = 0;
    if ((readFlags & LK_DATA_HAS_BITS) && !lkBytePacker::removeEncodedUInt16(area, areaSize, off, off, b)) return false;
    if ((readFlags & LK_DATA_HAS_BYTES) && !lkBytePacker::removeEncodedUInt16(area, areaSize, off, off, y)) return false;
    // Lengths are compared with the room left, not added to an offset, so nothing can wrap: with
    // an area of 100, offset 90 and b 20, 20 > 10 refuses. payloadOffset is tested before it is
    // subtracted for the same reason.
    if (b > areaSize - off || payloadOffset > payloadSize || y > payloadSize - payloadOffset) {
        lkLogMessage("data chunk: parts run past their areas");
        return false;
    }
    flags = readFlags;
    sequenceNumber = sequence;
    message = lkReference<lkMessage>(new lkMessage(messageType, area + off, b, true,
                                                   payload ? payload + payloadOffset : nullptr, y));
    offset = off + b;
    // Successive DATA chunks share the payload area in record order: after a byte part of 40 from
    // offset 0, the next chunk's bytes begin at 40.
    payloadOffset += y;
    return true;
}

lkSAckChunk::lkSAckChunk() : lkChunk(LK_CHUNK_SACK), flags(0), cumulativeAck(0), window(0) {}

lkSAckChunk::lkSAckChunk(uint32_t window, uint8_t flags)
    : lkChunk(LK_CHUNK_SACK), flags(flags), cumulativeAck(0), window(window) {}

lkSAckChunk::~lkSAckChunk() = default;

uint16_t lkSAckChunk::getCumulativeAck() const { return cumulativeAck; }
void lkSAckChunk::setCumulativeAck(uint16_t value) { cumulativeAck = value; }
uint32_t lkSAckChunk::getWindow() const { return window; }
void lkSAckChunk::setWindow(uint32_t value) { window = value; }
uint8_t lkSAckChunk::getFlags() const { return static_cast<uint8_t>(flags); }

// Bounds are kept in 32 bits, but serialize sends the low 16 of each: 0x10005 goes out as 5.
void lkSAckChunk::addGapBlock(uint32_t start, uint32_t end) { gapBlocks.append(lkGapBlock{start, end}); }

// The span looks into the chunk's own list, so it must not be used after another addGapBlock or
// after the chunk is gone.
std::span<const lkGapBlock> lkSAckChunk::getGapBlocks() const {
    return std::span<const lkGapBlock>(gapBlocks.getData(), gapBlocks.getSize());
}

uint32_t lkSAckChunk::serialize(uint8_t* buffer, uint32_t size) const {
    // The count field keeps the low 16 bits of the list's length, and so many
    // blocks follow it, so the record always reads back as it was written.
    const uint16_t g = static_cast<uint16_t>(gapBlocks.getSize());
    // After the base record come 14 fixed bytes and 4 for each gap block written, so 3 blocks make
    // 26. The order and the zero fields have to match deserialize.
    uint32_t off = lkChunk::serialize(buffer, size);
    lkBytePacker::appendUInt8(buffer, size, off, off, static_cast<uint8_t>(flags));
    lkBytePacker::appendUInt16(buffer, size, off, off, 0);
    lkBytePacker::appendUInt8(buffer, size, off, off, 0);  // pad: later fields sit at odd offsets
    lkBytePacker::appendUInt16(buffer, size, off, off, cumulativeAck);
    lkBytePacker::appendUInt32(buffer, size, off, off, window);
    lkBytePacker::appendUInt16(buffer, size, off, off, g);
    lkBytePacker::appendUInt16(buffer, size, off, off, 0);
    // Bounded by the count just written, not by the list: 65537 blocks give g = 1, and only the
    // first is sent.
    for (uint32_t i = 0; i < g; ++i) {
        lkBytePacker::appendUInt16(buffer, size, off, off, static_cast<uint16_t>(gapBlocks[i].start));
        lkBytePacker::appendUInt16(buffer, size, off, off, static_cast<uint16_t>(gapBlocks[i].end));
    }
    return off;
}

// Blocks are appended to those already held, so read into a fresh chunk. On failure offset stays
// as it was, but fields and blocks read before the failure remain, so the chunk should be dropped.
bool lkSAckChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
    uint32_t off = offset;
    uint8_t readFlags = 0;
    uint16_t reserved = 0, ack = 0, g = 0;
    uint32_t readWindow = 0;
    if (!lkChunk::deserialize(buffer, size, off) ||
        !lkBytePacker::removeUInt8(buffer, size, off, off, readFlags) ||
        !lkBytePacker::removeUInt16(buffer, size, off, off, reserved)) {
        return false;
    }
    flags = readFlags;
    off += 1;  // pad byte, not checked against the end
    if (!lkBytePacker::removeUInt16(buffer, size, off, off, ack) ||
        !lkBytePacker::removeUInt32(buffer, size, off, off, readWindow) ||
        !lkBytePacker::removeUInt16(buffer, size, off, off, g)) {
        return false;
    }
    cumulativeAck = ack;
    window = readWindow;
    off += 2;  // reserved, not checked against the end
    for (uint32_t i = 0; i < g; ++i) {
        uint16_t start = 0, end = 0;
        if (!lkBytePacker::removeUInt16(buffer, size, off, off, start) ||
            !lkBytePacker::removeUInt16(buffer, size, off, off, end)) {
            lkLogMessage("sack: gap blocks run past the chunk area");
            return false;
        }
        addGapBlock(start, end);
    }
    // Moved only now, so a caller sees the record as consumed only when its whole block list was
    // read.
    offset = off;
    return true;
}
