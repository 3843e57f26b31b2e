/*
 * Packs chunks into one datagram and unpacks them again. The layout is a 16-bit area length, the
 * 32-bit verification tag, the chunk records, then the byte parts of the DATA chunks. A sender
 * fills the packet with addChunk and calls serialize; a receiver calls deserialize and drains the
 * list with getNextChunk. Byte parts carry no link to their records, so both directions must
 * handle them in record order.
 */
#include "online/sdk/net/transport/lk_packet.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/transport/lk_data_chunks.h"

namespace {
constexpr uint32_t kHeaderSize = 6;       // chunk-area length and tag
constexpr uint32_t kTagSize = 4;
constexpr uint32_t kMaxRecordsRead = 100; // filler bytes included

uint8_t* at(uint8_t* buffer, uint32_t offset) { return buffer ? buffer + offset : nullptr; }
}  // namespace

// For reading: the zero limit makes addChunk refuse any chunk that takes space, while deserialize
// appends to the list directly.
lkPacket::lkPacket() : verificationTag(0), sizeLimit(0), size(0) {}

lkPacket::lkPacket(uint32_t verificationTag, uint32_t capacity)
    : verificationTag(verificationTag),
      // A buffer too small for the header takes no chunk at all.
      sizeLimit(capacity >= kHeaderSize ? capacity - kHeaderSize : 0),
      size(kHeaderSize) {}

lkPacket::~lkPacket() = default;

bool lkPacket::addChunk(const lkReference<lkChunk>& chunk) {
    if (!chunk) return false;
    uint64_t n = chunk->getSerializedSize();
    // The 64-bit n keeps the sum from wrapping. size starts at the 6 header bytes, so a capacity
    // of 100 gives a limit of 94 and admits 88 bytes of chunks.
    if (size + n > sizeLimit) return false;
    chunks.append(chunk);
    size += static_cast<uint32_t>(n);
    return true;
}

bool lkPacket::getNextChunk(lkReference<lkChunk>& out) { return chunks.takeFront(out); }

uint32_t lkPacket::getVerificationTag() const { return verificationTag; }

bool lkPacket::isEmpty() const { return chunks.isEmpty(); }

uint32_t lkPacket::serialize(uint8_t* buffer, uint32_t bufferSize) const {
    uint32_t offset = 0;
    if (bufferSize < kHeaderSize ||
        !lkBytePacker::appendUInt32(buffer, bufferSize, 2, offset, verificationTag)) {
        lkLogMessage("packet: buffer too small for the header");
        return 0;
    }
    offset = kHeaderSize;
    // The area length counts the tag but not its own two bytes, so a packet without chunks has 4.
    uint32_t areaLength = kTagSize;
    uint32_t room = bufferSize - kHeaderSize;
    // Room is checked with each chunk's full size (record and byte part), so
    // the byte parts written after the records always fit too.
    for (const lkReference<lkChunk>& chunk : chunks) {
        uint32_t n = chunk->getSerializedSize();
        if (n > room) {
            lkLogMessage("packet: chunk does not fit");
            return 0;
        }
        // k is the record alone, while n also includes a byte part. A 10-byte record with 100
        // payload bytes adds 10 to areaLength and takes 110 from room.
        uint32_t k = chunk->serialize(at(buffer, offset), bufferSize - offset);
        offset += k;
        areaLength += k;
        room -= n;
    }
    // A second pass, because every record must lie inside the chunk area before the first byte
    // part begins.
    for (const lkReference<lkChunk>& chunk : chunks) {
        if (chunk->getType() != LK_CHUNK_DATA) continue;
        const auto* data = dynamic_cast<const lkDataChunk*>(chunk.get());
        if (data) offset += data->serializePayload(at(buffer, offset), bufferSize - offset);
    }
    if (areaLength > 0xFFFF) {
        lkLogMessage("packet: chunk area too long");
        return 0;
    }
    // Written last, since the length is known only after all records; end is separate so that
    // offset keeps the total size to return.
    uint32_t end = 0;
    lkBytePacker::appendUInt16(buffer, bufferSize, 0, end, static_cast<uint16_t>(areaLength));
    return offset;
}

bool lkPacket::deserialize(const uint8_t* data, uint32_t dataSize) {
    if (!data || dataSize < kHeaderSize + 1) return false;
    uint16_t areaLength = 0;
    uint32_t off = 0;
    if (!lkBytePacker::removeUInt16(data, dataSize, 0, off, areaLength)) return false;
    // The area must fit behind the length field and hold at least the tag. With 50 bytes and an
    // area length of 20, the area is bytes 2 to 21 and the remaining 28 are payload.
    if (areaLength > dataSize - 2 || areaLength < kTagSize) {
        lkLogMessage("packet: bad chunk-area length");
        return false;
    }
    const uint8_t* area = data + 2;
    const uint32_t areaSize = areaLength;
    if (!lkBytePacker::removeUInt32(area, areaSize, 0, off, verificationTag)) return false;
    const uint8_t* payload = area + areaSize;
    const uint32_t payloadSize = dataSize - 2 - areaSize;
    uint32_t payloadOffset = 0;

    off = kTagSize;
    uint32_t count = 0;
    // Reaching the cap ends the loop and still returns true; whatever follows in the area is not
    // read.
    while (off < areaSize && count < kMaxRecordsRead) {
        uint8_t t = lkChunk::peekType(area + off, areaSize - off);
        switch (lkGetChunkRecordKind(t)) {
        case LK_RECORD_FILLER:
            ++off;
            ++count;
            break;
        case LK_RECORD_END:
            return true;
        case LK_RECORD_CHUNK: {
            lkReference<lkChunk> chunk = lkCreateChunk(t);
            bool read;
            // payloadOffset carries over from one DATA chunk to the next, so each takes its byte
            // part where the previous one ended.
            if (t == LK_CHUNK_DATA) {
                read = static_cast<lkDataChunk*>(chunk.get())
                           ->deserialize(area, areaSize, off, payload, payloadSize, payloadOffset);
            } else {
                read = chunk->deserialize(area, areaSize, off);
            }
            // Chunks read before a refused one stay in the list, although the result is false.
            if (!read) {
                lkLogMessage("packet: chunk of type %u refused", t);
                return false;
            }
            chunks.append(chunk);
            ++count;
            break;
        }
        case LK_RECORD_REFUSED:
            lkLogMessage("packet: unknown chunk type %u", t);
            return false;
        }
    }
    return true;
}
