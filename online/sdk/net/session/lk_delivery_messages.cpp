/*
 * Writes and reads the bodies of the delivery messages: frames of items, join announcements,
 * membership snapshots and relays of whole frames. Fixed-width fields carry a type tag that the
 * reader checks. Items and relayed frames form a chain, each preceded by a true flag and a length,
 * with a false flag at the end. A frame is started with a placeholder number, filled with items
 * and then finished, which puts in the real number. The composite readers work on local values and
 * hand over their results only after the whole structure was read.
 */
#include "online/sdk/net/session/lk_delivery_messages.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_memory.h"

#include <utility>

// --- Typed fields -----------------------------------------------------------

void lkDeliveryWriteBool(lkBitBuffer& buffer, bool value) {
    buffer.writeDataType(LK_TYPE_BOOL);
    const uint8_t bit = value ? 1 : 0;
    buffer.writeBits(&bit, 1);
}

void lkDeliveryWriteUChar8(lkBitBuffer& buffer, uint8_t value) {
    buffer.writeDataType(LK_TYPE_UCHAR8);
    buffer.writeBits(&value, 8);
}

void lkDeliveryWriteUInt16(lkBitBuffer& buffer, uint16_t value) {
    buffer.writeDataType(LK_TYPE_UINT16);
    // Low byte first, whatever the machine's byte order: 0x1234 goes out as 0x34, 0x12.
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    buffer.writeBits(bytes, 16);
}

void lkDeliveryWriteUInt32(lkBitBuffer& buffer, uint32_t value) {
    buffer.writeDataType(LK_TYPE_UINT32);
    uint8_t bytes[4];
    lkStoreUInt32LE(bytes, value);
    buffer.writeBits(bytes, 32);
}

// On failure value keeps what it held, but the read position may already be past the tag, so the
// caller should give up on the buffer rather than try another type.
bool lkDeliveryReadBool(lkBitBuffer& buffer, bool& value) {
    uint8_t bit = 0;
    if (!buffer.readDataType(LK_TYPE_BOOL) || !buffer.readBits(&bit, 1)) return false;
    value = bit != 0;
    return true;
}

bool lkDeliveryReadUChar8(lkBitBuffer& buffer, uint8_t& value) {
    uint8_t byte = 0;
    if (!buffer.readDataType(LK_TYPE_UCHAR8) || !buffer.readBits(&byte, 8)) return false;
    value = byte;
    return true;
}

bool lkDeliveryReadUInt16(lkBitBuffer& buffer, uint16_t& value) {
    uint8_t bytes[2] = {0, 0};
    if (!buffer.readDataType(LK_TYPE_UINT16) || !buffer.readBits(bytes, 16)) return false;
    // The shift binds tighter than the or, so bytes 0x34 and 0x12 give 0x1234.
    value = uint16_t(bytes[0] | bytes[1] << 8);
    return true;
}

bool lkDeliveryReadUInt32(lkBitBuffer& buffer, uint32_t& value) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (!buffer.readDataType(LK_TYPE_UINT32) || !buffer.readBits(bytes, 32)) return false;
    value = lkLoadUInt32LE(bytes);
    return true;
}

namespace {

// Appends the first n bits of source (n within its bit size), from its
// header bit on, leaving the source's read position as it was.
bool AppendImage(lkBitBuffer& destination, lkBitBuffer& source, uint32_t n) {
    // An empty image needs no buffer, so nothing is allocated for it.
    if (n == 0) return true;
    // A buffer appended to itself is read from a copy, so that the writes cannot disturb the
    // source.
    if (&destination == &source) {
        lkBitBuffer copy(source);
        return AppendImage(destination, copy, n);
    }
    const uint32_t saved = source.getReadPosition();
    // Rounded up to whole bytes: 9 bits need 2 bytes.
    uint8_t* bits = static_cast<uint8_t*>(lkAllocate((n + 7) / 8));
    source.setReadPosition(0);
    // The whole image is read before anything is written, so a failed read adds no part of it to
    // the destination. The buffer is freed and the position restored on both outcomes.
    const bool ok = source.readBits(bits, n);
    if (ok) destination.writeBits(bits, n);
    lkDeallocate(bits);
    source.setReadPosition(saved);
    return ok;
}

// Reads an image of n bits into a receive buffer and rebuilds a message of
// the given type over its bytes, the first bit taken as its header bit.
bool ReadImage(lkBitBuffer& buffer, uint32_t n, uint8_t type, lkReference<lkMessage>& out) {
    // The length comes from the message, so it is checked before it is used to fill the fixed
    // array below.
    if (n > LK_DELIVERY_MAX_IMAGE_BITS) {
        lkLogMessage("delivery: image of %u bits is longer than the receive buffer", unsigned(n));
        return false;
    }
    uint8_t image[LK_DELIVERY_RECEIVE_BUFFER_BYTES];
    if (!buffer.readBits(image, n)) {
        lkLogMessage("delivery: image of %u bits runs past the payload", unsigned(n));
        return false;
    }
    // A length of zero is valid and gives a message without bytes, as written by
    // lkDeliveryAppendEmptyItem. Other lengths round up to bytes, so 13 bits become 2 bytes and
    // the exact bit count is not passed on.
    out = lkReference<lkMessage>(new lkMessage(type, n ? image : nullptr, (n + 7) / 8, true, nullptr, 0));
    return true;
}

// Relies on IsWritableList having passed: the count is cut to 8 bits, so 256 entries would be
// announced as 0, and null entries are not checked for.
bool WriteAddressList(lkBitBuffer& buffer, const lkArray<lkReference<lkCommonAddr>>& list) {
    lkDeliveryWriteUChar8(buffer, uint8_t(list.getSize()));
    for (const lkReference<lkCommonAddr>& addr : list) {
        if (!addr->serialize(buffer)) return false;
    }
    return true;
}

// A list the format can carry: at most 255 sets, each with a fixed form.
bool IsWritableList(const lkArray<lkReference<lkCommonAddr>>& list) {
    if (list.getSize() > LK_DELIVERY_MAX_LIST_ENTRIES) {
        lkLogMessage("delivery: %u address sets do not fit an 8-bit count", unsigned(list.getSize()));
        return false;
    }
    // Each address is serialised into a scratch array just to see whether it can be, so a bad
    // entry is found before the real buffer is touched.
    uint8_t bytes[lkCommonAddr::kSerializedSize];
    for (const lkReference<lkCommonAddr>& addr : list) {
        if (!addr || !addr->serializeBytes(bytes)) {
            lkLogMessage("delivery: an address set without a fixed form");
            return false;
        }
    }
    return true;
}

// Entries read before a failure stay in out, so callers pass a local list and discard it when this
// returns false.
bool ReadAddressList(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer,
                     lkArray<lkReference<lkCommonAddr>>& out) {
    uint8_t count = 0;
    if (!lkDeliveryReadUChar8(buffer, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        lkReference<lkCommonAddr> addr(new lkCommonAddr());
        if (!addr->deserialize(localSet, buffer)) {
            lkLogMessage("delivery: address %u of %u cannot be read", unsigned(i), unsigned(count));
            return false;
        }
        out.append(addr);
    }
    return true;
}

}  // namespace

// --- Frame ------------------------------------------------------------------

lkReference<lkMessage> lkDeliveryNewFrame() {
    lkReference<lkMessage> frame(new lkMessage(LK_MSG_DELIVERY_FRAME, false));
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    // The zero holds the place of the frame number, tag included, until lkDeliveryFinishFrame
    // writes over it.
    lkDeliveryWriteUInt32(*bits, 0);
    return frame;
}

bool lkDeliveryAppendItem(lkBitBuffer& frame, lkMessage& item) {
    lkReference<lkBitBuffer> bits;
    item.getBitBuffer(bits);
    // The item's whole bit part: its highest bit written, which a caller
    // that moved its write position back to fill a placeholder still counts.
    const uint32_t n = bits->getBitSize();
    // Checked before the first write, so a refused item leaves the frame as it was and further
    // items can still be added. It also makes the cast to 16 bits below lossless.
    if (n > LK_DELIVERY_MAX_IMAGE_FIELD_BITS) {
        lkLogMessage("delivery: item of %u bits does not fit the length field", unsigned(n));
        return false;
    }
    lkDeliveryWriteBool(frame, true);
    frame.writeRangedUInt32(item.getType(), 0, LK_DELIVERY_MAX_ITEM_TYPE, true);
    lkDeliveryWriteUInt16(frame, uint16_t(n));
    return AppendImage(frame, *bits, n);
}

// For items whose type says everything. The length is zero and no image follows.
void lkDeliveryAppendEmptyItem(lkBitBuffer& frame, uint32_t itemType) {
    lkDeliveryWriteBool(frame, true);
    frame.writeRangedUInt32(itemType, 0, LK_DELIVERY_MAX_ITEM_TYPE, true);
    lkDeliveryWriteUInt16(frame, 0);
}

// Must come after the last item, since it closes the chain. The order inside matters too: the end
// flag is written first, so that the remembered end includes it.
void lkDeliveryFinishFrame(lkBitBuffer& frame, uint32_t frameNumber) {
    lkDeliveryWriteBool(frame, false);
    const uint32_t end = frame.getWritePosition();
    // The new number takes exactly the tag and 32 bits of the placeholder, so the items behind it
    // stay where they are.
    frame.setWritePosition(LK_DELIVERY_FRAME_NUMBER_BIT);
    lkDeliveryWriteUInt32(frame, frameNumber);
    // Back at the end, so that the write position counts the whole frame.
    frame.setWritePosition(end);
}

// Moves to the number whatever was read before, and leaves the position at the first item flag,
// ready for lkDeliveryReadItem.
bool lkDeliveryReadFrameNumber(lkBitBuffer& frame, uint32_t& frameNumber) {
    frame.setReadPosition(LK_DELIVERY_FRAME_NUMBER_BIT);
    return lkDeliveryReadUInt32(frame, frameNumber);
}

// Called repeatedly after lkDeliveryReadFrameNumber until it returns false. False means either the
// end of the chain or a read error, and item is null in both cases; only the log tells them apart.
bool lkDeliveryReadItem(lkBitBuffer& frame, lkReference<lkMessage>& item) {
    item = nullptr;
    bool more = false;
    if (!lkDeliveryReadBool(frame, more)) {
        lkLogMessage("delivery: item flag cannot be read");
        return false;
    }
    if (!more) return false;
    uint32_t itemType = 0;
    if (!frame.readRangedUInt32(itemType, 0, LK_DELIVERY_MAX_ITEM_TYPE, true)) {
        lkLogMessage("delivery: item type cannot be read");
        return false;
    }
    uint16_t length = 0;
    if (!lkDeliveryReadUInt16(frame, length)) {
        lkLogMessage("delivery: item length cannot be read");
        return false;
    }
    return ReadImage(frame, length, uint8_t(itemType), item);
}

// --- Join announcement --------------------------------------------------------

bool lkDeliveryWriteJoin(lkBitBuffer& buffer, const lkCommonAddr& joiner, uint32_t startFrame) {
    if (!joiner.serialize(buffer)) return false;
    lkDeliveryWriteUInt32(buffer, startFrame);
    return true;
}

// Both outputs are assigned only when address and frame number were read. Reading against localSet
// is what lets the caller ask whether the joiner is itself.
bool lkDeliveryReadJoin(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer,
                        lkReference<lkCommonAddr>& joiner, uint32_t& startFrame) {
    lkReference<lkCommonAddr> addr(new lkCommonAddr());
    uint32_t frame = 0;
    if (!addr->deserialize(localSet, buffer) || !lkDeliveryReadUInt32(buffer, frame)) {
        lkLogMessage("delivery: join announcement cannot be read");
        return false;
    }
    joiner = addr;
    startFrame = frame;
    return true;
}

// --- Membership snapshot --------------------------------------------------------

bool lkDeliveryWriteSnapshot(lkBitBuffer& buffer, const lkDeliverySnapshot& snapshot) {
    // All three lists are checked before any is written, so a snapshot with an oversized list or
    // an address without a fixed form leaves the buffer untouched.
    if (!IsWritableList(snapshot.both) || !IsWritableList(snapshot.membersOnly) ||
        !IsWritableList(snapshot.recipientsOnly))
        return false;
    // Nothing in the message names the lists; only their order tells them apart, and
    // lkDeliveryReadSnapshot has to use the same one.
    return WriteAddressList(buffer, snapshot.both) && WriteAddressList(buffer, snapshot.membersOnly) &&
           WriteAddressList(buffer, snapshot.recipientsOnly);
}

bool lkDeliveryReadSnapshot(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer,
                            lkDeliverySnapshot& snapshot) {
    lkDeliverySnapshot read;
    if (!ReadAddressList(localSet, buffer, read.both) || !ReadAddressList(localSet, buffer, read.membersOnly) ||
        !ReadAddressList(localSet, buffer, read.recipientsOnly)) {
        // On failure the caller's lists are emptied, so neither old contents nor part of the new
        // ones can be taken for a snapshot.
        snapshot.both.clear();
        snapshot.membersOnly.clear();
        snapshot.recipientsOnly.clear();
        return false;
    }
    snapshot = std::move(read);
    return true;
}

// --- Frame relay ------------------------------------------------------------------

bool lkDeliveryRelayWriter::writeOrigins(const lkArray<lkReference<lkCommonAddr>>& origins) {
    // The table is written once, ahead of the frames. A second table would land in the middle of
    // the entries, where the reader expects a flag.
    if (m_originsWritten || !IsWritableList(origins)) return false;
    if (!WriteAddressList(m_buffer, origins)) return false;
    // The count is kept because it bounds the index field of each entry that follows.
    m_originCount = origins.getSize();
    m_originsWritten = true;
    return true;
}

// Needs writeOrigins to have succeeded. With an empty table no index is valid, so no frame is
// accepted. The refusals for a bad index or length come before the first write, and the relay can
// go on with the next frame.
bool lkDeliveryRelayWriter::appendFrame(uint32_t originIndex, lkBitBuffer& frame) {
    if (!m_originsWritten || originIndex >= m_originCount) {
        lkLogMessage("delivery: relay entry for origin %u of %u", unsigned(originIndex), unsigned(m_originCount));
        return false;
    }
    // The whole frame: a finished frame's write position may have been
    // moved back over its frame number, so count its highest bit written.
    const uint32_t n = frame.getBitSize();
    if (n > LK_DELIVERY_MAX_IMAGE_FIELD_BITS) {
        lkLogMessage("delivery: relayed frame of %u bits does not fit the length field", unsigned(n));
        return false;
    }
    lkDeliveryWriteBool(m_buffer, true);
    // The upper bound is the count itself: three origins give the range 0 to 3, of which 0 to 2
    // are used. The reader must pass the same bounds, or it would misread the index and all that
    // follows.
    m_buffer.writeRangedUInt32(originIndex, 0, m_originCount, true);
    lkDeliveryWriteUInt16(m_buffer, uint16_t(n));
    return AppendImage(m_buffer, frame, n);
}

// Ends the chain. Without this flag lkDeliveryReadRelay would fail at the end and discard the
// entire relay; a relay with no frames is just the table and this flag.
void lkDeliveryRelayWriter::finish() { lkDeliveryWriteBool(m_buffer, false); }

bool lkDeliveryReadRelay(const lkReference<lkCommonAddr>& localSet, lkBitBuffer& buffer,
                         lkArray<lkReference<lkCommonAddr>>& origins, lkArray<lkDeliveryRelayEntry>& entries) {
    // Emptied at once, so on failure the caller is left with two empty lists.
    origins.clear();
    entries.clear();
    lkArray<lkReference<lkCommonAddr>> table;
    lkArray<lkDeliveryRelayEntry> read;
    bool ok = ReadAddressList(localSet, buffer, table);
    const uint32_t count = table.getSize();
    bool more = false;
    if (ok) ok = lkDeliveryReadBool(buffer, more);
    while (ok && more) {
        lkDeliveryRelayEntry entry;
        uint16_t length = 0;
        ok = buffer.readRangedUInt32(entry.originIndex, 0, count, true) && lkDeliveryReadUInt16(buffer, length) &&
             ReadImage(buffer, length, LK_MSG_DELIVERY_FRAME, entry.frame);
        if (!ok) break;
        lkReference<lkBitBuffer> frameBits;
        entry.frame->getBitBuffer(frameBits);
        // The number is taken out of each frame here, so the caller can sort out old frames
        // without parsing them.
        ok = lkDeliveryReadFrameNumber(*frameBits, entry.frameNumber);
        if (!ok) {
            lkLogMessage("delivery: relayed frame without a frame number");
            break;
        }
        // Rewound to the frame number, so that whoever gets the entry finds the frame as if
        // unread.
        frameBits->setReadPosition(LK_DELIVERY_FRAME_NUMBER_BIT);
        // The writer never names the entry one past the table; such an
        // entry has no origin to stand for.
        if (entry.originIndex < count) read.append(entry);
        else lkLogMessage("delivery: relayed frame for origin %u of %u skipped", unsigned(entry.originIndex),
                          unsigned(count));
        // Read after a skipped entry as well, so one frame without an origin does not cost the
        // ones behind it.
        ok = lkDeliveryReadBool(buffer, more);
    }
    if (!ok) {
        lkLogMessage("delivery: relay cannot be read; nothing of it is used");
        return false;
    }
    // Handed over together, because the indexes in the entries are only meaningful with this
    // table.
    origins = std::move(table);
    entries = std::move(read);
    return true;
}
