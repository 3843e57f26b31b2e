/*
 * Holds a message's type and its optional bit and byte parts, each in its own reference-counted
 * buffer. The getters hand out references to those same buffers, so what a caller writes into one
 * becomes part of the message.
 */
#include "online/sdk/net/transport/lk_message.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"

lkMessage::lkMessage(uint8_t type, bool typeChecked) : type(type), typeChecked(typeChecked ? 1 : 0) {}

lkMessage::lkMessage(uint8_t type, const void* bitData, uint32_t bitsLength, bool bitsHaveMarker,
                     const void* byteData, uint32_t bytesLength)
    : type(type), typeChecked(0) {
    // Both parts are copied, so the datagram buffer they came from can be reused at once.
    if (bitData && bitsLength != 0) {
        // The length arrives in bytes and lkBitBuffer takes bits: 3 bytes become 24. The marker is
        // then read back from the buffer; without a bit part, typeChecked stays 0 whatever
        // bitsHaveMarker says.
        bits = lkReference<lkBitBuffer>(new lkBitBuffer(bitData, bitsLength * 8, bitsHaveMarker));
        typeChecked = bits->isTypeChecked() ? 1 : 0;
    }
    if (byteData && bytesLength != 0) {
        bytes = lkReference<lkByteBuffer>(new lkByteBuffer(bytesLength));
        bytes->writeBytes(byteData, bytesLength);
    }
}

lkMessage::~lkMessage() {
    bytes = nullptr;
    bits = nullptr;
}

uint8_t lkMessage::getType() const { return type; }

void lkMessage::getBitBuffer(lkReference<lkBitBuffer>& out) {
    // From here on hasBitBuffer returns true, even if the caller writes nothing.
    if (!bits) bits = lkReference<lkBitBuffer>(new lkBitBuffer(0, typeChecked != 0));
    out = bits;
}

bool lkMessage::hasBitBuffer() const { return static_cast<bool>(bits); }

void lkMessage::getByteBuffer(lkReference<lkByteBuffer>& out) const { out = bytes; }

bool lkMessage::hasByteBuffer() const { return static_cast<bool>(bytes); }

bool lkMessage::isTypeChecked() const { return typeChecked != 0; }

uint32_t lkMessage::getSize() const {
    return (bits ? bits->getByteCount() : 0) + (bytes ? bytes->getDataSize() : 0);
}
