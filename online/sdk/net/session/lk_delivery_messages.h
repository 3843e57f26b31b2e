#pragma once
// Payloads of the delivery manager's messages (types 14 to 19) and of the
// items inside a frame message, written into and read from message bit
// parts. Every payload the manager builds has header bit 0; readers follow
// the header bit they find (1: each Bool, UChar8, UInt16, UInt32 and ranged
// field carries its 5-bit type code). Addresses and images never carry
// codes.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/transport/lk_message.h"

#include <cstdint>

// Message type bytes.
enum : uint8_t {
    LK_MSG_DELIVERY_READY = 14,
    LK_MSG_DELIVERY_FRAME = 15,
    LK_MSG_DELIVERY_RELAY = 16,
    LK_MSG_DELIVERY_JOIN = 17,
    LK_MSG_DELIVERY_SNAPSHOT = 18,
    LK_MSG_DELIVERY_INIT_DONE = 19,
};

// Item types inside a frame; 2 and 3 are the player manager's, 4 to 7 unused.
enum : uint32_t {
    LK_ITEM_ADD_MEMBER = 0,
    LK_ITEM_REMOVE_SENDER = 1,
};

// Limits of the format.
constexpr uint32_t LK_DELIVERY_MAX_ITEM_TYPE = 7;
// The 16-bit length field of an item and of a relayed frame.
constexpr uint32_t LK_DELIVERY_MAX_IMAGE_FIELD_BITS = 0xFFFF;
// Images are read into a buffer of this many bytes, so a receiver takes at
// most 10048 bits per item and per relayed frame.
constexpr uint32_t LK_DELIVERY_RECEIVE_BUFFER_BYTES = 1256;
constexpr uint32_t LK_DELIVERY_MAX_IMAGE_BITS = LK_DELIVERY_RECEIVE_BUFFER_BYTES * 8;
// Snapshot list counts and the relay's origin count are 8 bits.
constexpr uint32_t LK_DELIVERY_MAX_LIST_ENTRIES = 255;
// Bit position of the frame number, just after the header bit.
constexpr uint32_t LK_DELIVERY_FRAME_NUMBER_BIT = 1;

// Typed fields of a delivery payload: the type code first when the buffer
// is type-checked. Readers fail (and set the buffer's failed flag) when the
// read passes the end or the code does not match.
void lkDeliveryWriteBool(lkBitBuffer& buffer, bool value);
void lkDeliveryWriteUChar8(lkBitBuffer& buffer, uint8_t value);
void lkDeliveryWriteUInt16(lkBitBuffer& buffer, uint16_t value);
void lkDeliveryWriteUInt32(lkBitBuffer& buffer, uint32_t value);
bool lkDeliveryReadBool(lkBitBuffer& buffer, bool& value);
bool lkDeliveryReadUChar8(lkBitBuffer& buffer, uint8_t& value);
bool lkDeliveryReadUInt16(lkBitBuffer& buffer, uint16_t& value);
bool lkDeliveryReadUInt32(lkBitBuffer& buffer, uint32_t& value);

// --- Frame (15) -----------------------------------------------------------

// A new frame message (not type-checked) whose payload holds the header bit
// and the frame-number placeholder 0.
lkReference<lkMessage> lkDeliveryNewFrame();
// Appends one item entry: Bool 1, the item type as RangeUInt32 [0, 7]
// (above 7 written as 7), the UInt16 bit count n of the item's bit part and
// its n bits from its header bit on. A message without a bit part gets an
// empty one (n = 1). False, writing nothing, when n does not fit the
// length field.
bool lkDeliveryAppendItem(lkBitBuffer& frame, lkMessage& item);
// An entry with an empty image (n = 0): the injected leave of a lost member.
void lkDeliveryAppendEmptyItem(lkBitBuffer& frame, uint32_t itemType);
// Ends the item list (Bool 0) and writes the frame number over the
// placeholder at bit 1.
void lkDeliveryFinishFrame(lkBitBuffer& frame, uint32_t frameNumber);
// Sets the read position to bit 1 and reads the frame number; the read
// position is then at the first item entry.
bool lkDeliveryReadFrameNumber(lkBitBuffer& frame, uint32_t& frameNumber);
// Reads the next item entry at the read position into item (a message of
// the item's type whose bit part is rebuilt from the image's bytes, none
// when the image is empty). False at the end flag and on a failed read,
// which ends the item list; item is then null.
bool lkDeliveryReadItem(lkBitBuffer& frame, lkReference<lkMessage>& item);

// --- Join announcement (17) -------------------------------------------------

bool lkDeliveryWriteJoin(lkBitBuffer& buffer, const lkCommonAddr& joiner, uint32_t startFrame);
// The joiner's set is deserialised against localSet (loopback flag).
bool lkDeliveryReadJoin(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer,
                        lkReference<lkCommonAddr>& joiner, uint32_t& startFrame);

// --- Membership snapshot (18) -----------------------------------------------

struct lkDeliverySnapshot {
    lkArray<lkReference<lkCommonAddr>> both;            // members that are also recipients
    lkArray<lkReference<lkCommonAddr>> membersOnly;     // members without a recipient
    lkArray<lkReference<lkCommonAddr>> recipientsOnly;  // recipients that are not members
};

// False, writing nothing, when a list holds more than 255 sets, a null set,
// or a set without a fixed form.
bool lkDeliveryWriteSnapshot(lkBitBuffer& buffer, const lkDeliverySnapshot& snapshot);
// All or nothing: on a failed read the lists are left empty.
bool lkDeliveryReadSnapshot(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer,
                            lkDeliverySnapshot& snapshot);

// --- Frame relay (16) -------------------------------------------------------

// One relayed frame as read: the index into the origin table, the relayed
// frame's number and the frame message rebuilt from the image's bytes.
struct lkDeliveryRelayEntry {
    uint32_t originIndex = 0;
    uint32_t frameNumber = 0;
    lkReference<lkMessage> frame;
};

// Writes a relay incrementally: the origin table first, then one entry per
// frame, then the end flag.
class lkDeliveryRelayWriter {
public:
    explicit lkDeliveryRelayWriter(lkBitBuffer& buffer) : m_buffer(buffer) {}
    // originCount and the addresses. False, writing nothing, for more than
    // 255 origins, a null set or one without a fixed form.
    bool writeOrigins(const lkArray<lkReference<lkCommonAddr>>& origins);
    // One entry: its origin index and the frame's whole bit part from its
    // header bit (its highest bit written, not its write position, which a
    // finished frame has moved back). False, writing nothing, for an index
    // outside the table or a frame too long for the length field.
    bool appendFrame(uint32_t originIndex, lkBitBuffer& frame);
    void finish();

private:
    lkBitBuffer& m_buffer;
    uint32_t m_originCount = 0;
    bool m_originsWritten = false;
};

// All or nothing: a failed read anywhere leaves both lists empty. An
// entry whose index decodes one past the table is skipped.
bool lkDeliveryReadRelay(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer,
                         lkArray<lkReference<lkCommonAddr>>& origins, lkArray<lkDeliveryRelayEntry>& entries);
