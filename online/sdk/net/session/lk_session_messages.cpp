/*
 * Writes and reads the session's own messages, keeping each writer and its reader in the same
 * field order. Builders get a fresh message from NewMessage and write straight into its bit part;
 * a failed build hands back null, never a half-written message. The join reply and the member list
 * share the address set helpers, which expect the count to be written or read by the caller
 * beforehand.
 */
#include "online/sdk/net/session/lk_session_messages.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/session/lk_session_data.h"

namespace {

// A new untyped message of the given type and its bit part.
void NewMessage(lkReference<lkMessage>& out, uint8_t type, lkReference<lkBitBuffer>& bits) {
    out = new lkMessage(type, false);
    // This is the message's own buffer, so what the builders write through bits becomes part of
    // the message without a further step.
    out->getBitBuffer(bits);
}

// Stops at the first set that fails, with the earlier ones already written. The caller must then
// discard the message.
bool WriteAddrSets(lkBitBuffer& bits, const lkArray<lkReference<lkCommonAddr>>& sets) {
    for (const lkReference<lkCommonAddr>& set : sets) {
        if (!set || !set->serialize(bits)) {
            lkLogMessage("session message: an address set has no fixed form");
            return false;
        }
    }
    return true;
}

// Reads count sets, refusing at once a count the remaining bits cannot hold.
bool ReadAddrSets(lkBitBuffer& bits, uint32_t count, const lkReference<lkCommonAddr>& localSet,
                  lkArray<lkReference<lkCommonAddr>>& out) {
    // The comparison keeps the unsigned subtraction from wrapping when the read position is at or
    // past the end.
    const uint64_t left = bits.getBitSize() > bits.getReadPosition() ? bits.getBitSize() - bits.getReadPosition() : 0;
    // At 296 bits a set, 600 remaining bits allow 2 sets (592) but not 3 (888). The product is
    // taken in 64 bits: in 32 bits, a count of 14510025 would wrap to 104 and pass.
    if (uint64_t(count) * lkCommonAddr::kSerializedBits > left) {
        lkLogMessage("session message: %u address sets in %u bits", unsigned(count), unsigned(left));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        lkReference<lkCommonAddr> set(new lkCommonAddr());
        if (!set->deserialize(localSet, bits)) return false;
        out.append(set);
    }
    return true;
}

}  // namespace

bool lkSessionJoinRequest::build(lkReference<lkMessage>& out, lkBitBuffer* joinData) {
    lkReference<lkBitBuffer> bits;
    NewMessage(out, LK_SESSION_MSG_JOIN_REQUEST, bits);
    if (joinData && !lkBitBuffer::appendBits(*bits, *joinData)) {
        out = nullptr;
        return false;
    }
    return true;
}

bool lkSessionJoinReply::buildAccepted(lkReference<lkMessage>& out, const lkSecurityId& id, const lkSecurityKey& key,
                                       const lkArray<lkReference<lkCommonAddr>>& members) {
    out = nullptr;
    // Must come before the count is narrowed to 8 bits, where 256 members would turn into 0.
    if (members.getSize() > kMaxMembers) return false;
    lkReference<lkBitBuffer> bits;
    NewMessage(out, LK_SESSION_MSG_JOIN_REPLY, bits);
    const uint8_t accepted = 1;
    // Type codes take no room in an untyped buffer, as kAcceptedHeaderBits shows, yet each such
    // call pairs with a readDataType in read. The id and key have no type code on either side.
    bits->writeDataType(LK_TYPE_BOOL);
    bits->writeBits(&accepted, 1);
    bits->writeBits(id.getBytes(), lkSecurityId::kSize * 8);
    bits->writeBits(key.getBytes(), lkSecurityKey::kSize * 8);
    const uint8_t count = uint8_t(members.getSize());
    bits->writeDataType(LK_TYPE_UCHAR8);
    bits->writeBits(&count, 8);
    if (!WriteAddrSets(*bits, members)) {
        out = nullptr;
        return false;
    }
    return true;
}

bool lkSessionJoinReply::buildRefused(lkReference<lkMessage>& out, lkBitBuffer* reason) {
    lkReference<lkBitBuffer> bits;
    NewMessage(out, LK_SESSION_MSG_JOIN_REPLY, bits);
    const uint8_t accepted = 0;
    bits->writeDataType(LK_TYPE_BOOL);
    bits->writeBits(&accepted, 1);
    if (reason && !lkBitBuffer::appendBits(*bits, *reason)) {
        out = nullptr;
        return false;
    }
    return true;
}

bool lkSessionJoinReply::read(lkBitBuffer& bits, const lkReference<lkCommonAddr>& localSet) {
    // Clears the flag and the list left by an earlier read; the id and key keep their old values
    // until new ones are read.
    accepted = 0;
    members.clear();
    uint8_t flag = 0;
    if (!bits.readDataType(LK_TYPE_BOOL) || !bits.readBits(&flag, 1)) return false;
    // Set before the rest is read, so isAccepted can be true although read returns false. Check
    // the result of read first.
    accepted = flag;
    // A refusal counts as a successful read.
    if (!accepted) return true;
    uint8_t idBytes[lkSecurityId::kSize];
    uint8_t keyBytes[lkSecurityKey::kSize];
    if (!bits.readBits(idBytes, sizeof idBytes * 8) || !bits.readBits(keyBytes, sizeof keyBytes * 8)) return false;
    securityId = lkSecurityId(idBytes);
    securityKey = lkSecurityKey(keyBytes);
    uint8_t count = 0;
    if (!bits.readDataType(LK_TYPE_UCHAR8) || !bits.readBits(&count, 8)) return false;
    return ReadAddrSets(bits, count, localSet, members);
}

bool lkSessionMemberList::build(lkReference<lkMessage>& out, const lkArray<lkReference<lkCommonAddr>>& members) {
    lkReference<lkBitBuffer> bits;
    NewMessage(out, LK_SESSION_MSG_MEMBER_LIST, bits);
    uint8_t count[4];
    // The count travels as four little-endian bytes whatever the machine's own order: 3 is sent as
    // 03 00 00 00.
    lkStoreUInt32LE(count, members.getSize());
    bits->writeDataType(LK_TYPE_UINT32);
    bits->writeBits(count, 32);
    if (!WriteAddrSets(*bits, members)) {
        out = nullptr;
        return false;
    }
    return true;
}

bool lkSessionMemberList::read(lkBitBuffer& bits, const lkReference<lkCommonAddr>& localSet) {
    members.clear();
    uint8_t count[4];
    if (!bits.readDataType(LK_TYPE_UINT32) || !bits.readBits(count, 32)) return false;
    // The count is the sender's and can be any 32-bit value; ReadAddrSets checks it against the
    // remaining bits before it allocates.
    return ReadAddrSets(bits, lkLoadUInt32LE(count), localSet, members);
}

void lkSessionMemberData::build(lkReference<lkMessage>& out, const lkReference<lkSessionData>& data) {
    // Cleared first, so a caller sees null when there is no data to send.
    out = nullptr;
    if (!data) return;
    lkReference<lkBitBuffer> bits;
    NewMessage(out, LK_SESSION_MSG_MEMBER_DATA, bits);
    data->serialize(bits);
}
