#pragma once
// The unit the layers above the peer connections exchange: an 8-bit type
// and up to two payload parts, a bit part the layers read and write and a
// raw byte part that travels in the packet's payload area.
#include "online/sdk/foundation/lk_reference.h"

#include <cstdint>

class lkBitBuffer;
class lkByteBuffer;
class lkConnection;

class lkMessage : public lkReferencable {
public:
    // A message with no parts; the sender then writes into getBitBuffer.
    lkMessage(uint8_t type, bool typeChecked);
    // A message over copies of existing data; lengths are in bytes. A null
    // pointer or a zero length leaves that part out.
    lkMessage(uint8_t type, const void* bits, uint32_t bitsLength, bool bitsHaveMarker,
              const void* bytes, uint32_t bytesLength);
    ~lkMessage() override;

    lkMessage(const lkMessage&) = delete;
    lkMessage& operator=(const lkMessage&) = delete;

    uint8_t getType() const;
    // Creates the bit part on first use, with typeChecked as its marker.
    void getBitBuffer(lkReference<lkBitBuffer>& out);
    bool hasBitBuffer() const;
    // A null reference when the message has no byte part.
    void getByteBuffer(lkReference<lkByteBuffer>& out) const;
    bool hasByteBuffer() const;
    bool isTypeChecked() const;
    // Bytes the bit part uses plus the data size of the byte part: what a
    // connection measures against its per-message limit.
    uint32_t getSize() const;

private:
    uint8_t type;
    lkReference<lkBitBuffer> bits;
    uint8_t typeChecked;
    lkReference<lkByteBuffer> bytes;
};

// A received message and the connection it came in on, as offered to the
// interceptors. Written over the connection type so that it can be declared
// here without it; members are instantiated where the connection is complete.
template <class Connection>
class lkDispatchedMessageOf : public lkAllocated {
public:
    lkDispatchedMessageOf(const lkReference<lkMessage>& message, const lkReference<Connection>& connection)
        : message(message), connection(connection) {}
    // Members die in reverse order: the connection first, then the message.
    ~lkDispatchedMessageOf() = default;

    void getMessage(lkReference<lkMessage>& out) const { out = message; }
    void getConnection(lkReference<Connection>& out) const { out = connection; }

private:
    lkReference<lkMessage> message;
    lkReference<Connection> connection;
};

using lkDispatchedMessage = lkDispatchedMessageOf<lkConnection>;
