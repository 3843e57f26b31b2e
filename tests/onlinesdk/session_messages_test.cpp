// The session's own messages bit for bit: the join request, the join reply
// in both forms, the member list; their readers over truncated, oversize
// and type-checked input.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/session/lk_session_messages.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_unicast_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The expected layout, written field by field least significant bit first:
// the oracle the messages are compared with.
class Bits {
public:
    Bits& put(uint64_t value, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) push(uint8_t((value >> i) & 1));
        return *this;
    }
    Bits& bytes(const Bytes& data) {
        for (uint8_t b : data) put(b, 8);
        return *this;
    }
    uint32_t size() const { return uint32_t(bits.size()); }
    Bytes packed() const {
        Bytes out((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i) out[i / 8] = uint8_t(out[i / 8] | (bits[i] << (i % 8)));
        return out;
    }

private:
    void push(uint8_t bit) { bits.push_back(bit); }
    std::vector<uint8_t> bits;
};

Bytes Seq(uint8_t first, size_t n) {
    Bytes out;
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(first + i));
    return out;
}

const Bytes kIdBytes = Seq(0x01, 8);
const Bytes kKeyBytes = Seq(0x11, 16);
const lkSecurityId kId(kIdBytes.data());
const lkSecurityKey kKey(kKeyBytes.data());

lkReference<lkCommonAddr> MakeSet(const char* local, const char* publicAddr, lkNATType nat = LK_NAT_MODERATE) {
    lkArray<lkAddr> locals;
    if (local) locals.append(lkAddr(local));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, publicAddr ? lkAddr(publicAddr) : lkAddr(), nat));
}

// The 37-byte form of MakeSet("192.168.1.20:3074", "203.0.113.9:40000", strict).
const Bytes kSetAWire = {0xC0, 0xA8, 0x01, 0x14, 0x02, 0x0C,              // local 0
                         0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF,  // locals 1 to 4 unset
                         0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF,
                         0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00,
                         0xCB, 0x00, 0x71, 0x09, 0x40, 0x9C,              // public
                         0x03};
lkReference<lkCommonAddr> SetA() { return MakeSet("192.168.1.20:3074", "203.0.113.9:40000", LK_NAT_STRICT); }

// Distinct sets 10.0.<i/256>.<i%256>:5000 with no public address.
lkReference<lkCommonAddr> NumberedSet(uint32_t i) {
    const std::string text = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ":5000";
    return MakeSet(text.c_str(), nullptr);
}

lkArray<lkReference<lkCommonAddr>> NumberedSets(uint32_t n) {
    lkArray<lkReference<lkCommonAddr>> out;
    for (uint32_t i = 0; i < n; ++i) out.append(NumberedSet(i));
    return out;
}

Bytes Wire(const lkCommonAddr& set) {
    Bytes out(lkCommonAddr::kSerializedSize);
    EXPECT_TRUE(set.serializeBytes(out.data()));
    return out;
}

struct Part {
    uint32_t bitSize;
    Bytes data;
};

Part BitPart(const lkReference<lkMessage>& message) {
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    return {bits->getBitSize(), Bytes(bits->getData(), bits->getData() + bits->getByteCount())};
}

void ExpectPart(const lkReference<lkMessage>& message, uint8_t type, const Bits& expected) {
    ASSERT_TRUE(message);
    EXPECT_EQ(message->getType(), type);
    EXPECT_FALSE(message->isTypeChecked());
    const Part part = BitPart(message);
    EXPECT_EQ(part.bitSize, expected.size());
    EXPECT_EQ(part.data, expected.packed());
}

// A buffer as a peer's message would arrive: the first bitCount bits of
// data, marker included.
lkReference<lkBitBuffer> Received(const Bytes& data, uint32_t bitCount) {
    return lkReference<lkBitBuffer>(new lkBitBuffer(data.data(), bitCount, true));
}

// --- join request -----------------------------------------------------

TEST(SessionJoinRequest, WithoutJoinDataTheBitPartIsTheMarkerAlone) {
    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinRequest::build(message, nullptr));
    ExpectPart(message, LK_SESSION_MSG_JOIN_REQUEST, Bits().put(0, 1));
}

TEST(SessionJoinRequest, JoinDataFollowsTheMarkerWithoutItsOwnMarker) {
    lkBitBuffer joinData;
    const uint8_t value[2] = {0xBC, 0x0A};  // 0xABC in 12 bits
    joinData.writeBits(value, 12);
    const uint8_t flag = 1;
    joinData.writeBits(&flag, 1);
    joinData.setReadPosition(5);

    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinRequest::build(message, &joinData));
    ExpectPart(message, LK_SESSION_MSG_JOIN_REQUEST, Bits().put(0, 1).put(0xABC, 12).put(1, 1));
    EXPECT_EQ(joinData.getReadPosition(), 5u);
}

TEST(SessionJoinRequest, TypeCheckedJoinDataIsRefused) {
    lkBitBuffer joinData(0, true);
    const uint8_t value = 7;
    joinData.writeBits(&value, 3);
    lkReference<lkMessage> message(new lkMessage(1, false));
    EXPECT_FALSE(lkSessionJoinRequest::build(message, &joinData));
    EXPECT_FALSE(message);
}

// --- join reply -------------------------------------------------------

TEST(SessionJoinReply, RefusedWithoutReasonIsExactlyTwoBits) {
    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinReply::buildRefused(message, nullptr));
    ExpectPart(message, LK_SESSION_MSG_JOIN_REPLY, Bits().put(0, 2));

    lkBitBuffer empty;
    ASSERT_TRUE(lkSessionJoinReply::buildRefused(message, &empty));
    ExpectPart(message, LK_SESSION_MSG_JOIN_REPLY, Bits().put(0, 2));
}

TEST(SessionJoinReply, RefusedCarriesTheHandlersBitsAfterTheAcceptedBit) {
    lkBitBuffer reason;
    const uint8_t code[2] = {0x34, 0x12};
    reason.writeBits(code, 16);
    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinReply::buildRefused(message, &reason));
    const Bits expected = Bits().put(0, 2).put(0x1234, 16);
    ExpectPart(message, LK_SESSION_MSG_JOIN_REPLY, expected);
    EXPECT_EQ(expected.packed(), (Bytes{0xD0, 0x48, 0x00}));

    lkBitBuffer typed(0, true);
    typed.writeBits(code, 16);
    EXPECT_FALSE(lkSessionJoinReply::buildRefused(message, &typed));
    EXPECT_FALSE(message);
}

TEST(SessionJoinReply, AcceptedWithNoMembersIsTheHeaderAlone) {
    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinReply::buildAccepted(message, kId, kKey, {}));
    // Marker 0 and accepted 1, then id and key shifted by those two bits,
    // then the count 0.
    const Bytes expected = {0x06, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x44, 0x48, 0x4C, 0x50, 0x54,
                            0x58, 0x5C, 0x60, 0x64, 0x68, 0x6C, 0x70, 0x74, 0x78, 0x7C, 0x80, 0x00, 0x00};
    const Part part = BitPart(message);
    EXPECT_EQ(part.bitSize, 202u);
    EXPECT_EQ(part.data, expected);
}

TEST(SessionJoinReply, AcceptedListsEveryMembersAddressSetInOrder) {
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(SetA());
    members.append(NumberedSet(7));
    ASSERT_EQ(Wire(*members[0]), kSetAWire);

    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinReply::buildAccepted(message, kId, kKey, members));
    const Bits expected =
        Bits().put(0, 1).put(1, 1).bytes(kIdBytes).bytes(kKeyBytes).put(2, 8).bytes(kSetAWire).bytes(Wire(*members[1]));
    ExpectPart(message, LK_SESSION_MSG_JOIN_REPLY, expected);
    EXPECT_EQ(expected.size(), lkSessionJoinReply::acceptedBits(2));
}

TEST(SessionJoinReply, MemberCountLimits) {
    struct Case {
        uint32_t members;
        bool built;
        uint32_t bytes;  // the message's size when built
        bool fitsUnicast;
    };
    const Case cases[] = {
        {32, true, 1210, true},   // 202 + 296 * 32 bits
        {33, true, 1247, false},  // one more no longer fits a unicast message
        {255, true, (202 + 296 * 255 + 7) / 8, false},
        {256, false, 0, false},  // the 8-bit count cannot say it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        lkReference<lkMessage> message;
        EXPECT_EQ(lkSessionJoinReply::buildAccepted(message, kId, kKey, NumberedSets(c.members)), c.built);
        if (!c.built) {
            EXPECT_FALSE(message);
            continue;
        }
        ASSERT_TRUE(message);
        EXPECT_EQ(message->getSize(), c.bytes);
        EXPECT_EQ(message->getSize() <= lkUnicastConnection::kMaxMessageSize, c.fitsUnicast);
        const Part part = BitPart(message);
        EXPECT_EQ(part.bitSize, lkSessionJoinReply::acceptedBits(c.members));
        // The count byte sits right after the key.
        uint32_t count = 0;
        for (uint32_t i = 0; i < 8; ++i) count |= uint32_t((part.data[(194 + i) / 8] >> ((194 + i) % 8)) & 1) << i;
        EXPECT_EQ(count, c.members);
    }
}

TEST(SessionJoinReply, AnAddressSetWithoutFixedFormOrANullOneFailsTheBuild) {
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(SetA());
    members.append(MakeSet("[2001:db8::1]:5000", nullptr));
    lkReference<lkMessage> message;
    EXPECT_FALSE(lkSessionJoinReply::buildAccepted(message, kId, kKey, members));
    EXPECT_FALSE(message);

    lkArray<lkReference<lkCommonAddr>> withNull;
    withNull.append(nullptr);
    EXPECT_FALSE(lkSessionJoinReply::buildAccepted(message, kId, kKey, withNull));
    EXPECT_FALSE(lkSessionMemberList::build(message, withNull));
    EXPECT_FALSE(message);
}

TEST(SessionJoinReply, ReadsWhatWasWrittenWithSetsRelativeToTheLocalSet) {
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(SetA());
    members.append(NumberedSet(1));
    members.append(NumberedSet(2));
    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinReply::buildAccepted(message, kId, kKey, members));
    const Part part = BitPart(message);

    lkSessionJoinReply reply;
    const lkReference<lkCommonAddr> local = NumberedSet(2);
    ASSERT_TRUE(reply.read(*Received(part.data, part.bitSize), local));
    EXPECT_TRUE(reply.isAccepted());
    EXPECT_EQ(reply.getSecurityId(), kId);
    EXPECT_EQ(reply.getSecurityKey(), kKey);
    ASSERT_EQ(reply.getMemberCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        lkReference<lkCommonAddr> set;
        reply.getMember(set, i);
        EXPECT_TRUE(*set == *members[i]) << i;
        EXPECT_EQ(set->getHash(), members[i]->getHash()) << i;
        EXPECT_EQ(set->isLoopback(), i == 2) << i;
    }
}

TEST(SessionJoinReply, RefusedReadStopsRightAfterTheAcceptedBit) {
    lkBitBuffer reason;
    const uint8_t code[2] = {0x34, 0x12};
    reason.writeBits(code, 16);
    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinReply::buildRefused(message, &reason));
    const Part part = BitPart(message);

    // As it arrives: whole bytes, the last padded with zeros.
    const lkReference<lkBitBuffer> bits = Received(part.data, uint32_t(part.data.size() * 8));
    lkSessionJoinReply reply;
    ASSERT_TRUE(reply.read(*bits, nullptr));
    EXPECT_FALSE(reply.isAccepted());
    EXPECT_EQ(reply.getMemberCount(), 0u);
    EXPECT_EQ(bits->getReadPosition(), 2u);
    uint8_t back[2] = {};
    ASSERT_TRUE(bits->readBits(back, 16));
    EXPECT_EQ(back[0] | back[1] << 8, 0x1234);
}

TEST(SessionJoinReply, EveryTruncationFailsAndTrailingBitsAreIgnored) {
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(SetA());
    members.append(NumberedSet(3));
    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionJoinReply::buildAccepted(message, kId, kKey, members));
    Part part = BitPart(message);
    ASSERT_EQ(part.bitSize, 794u);

    for (uint32_t cut = 1; cut < part.bitSize; ++cut) {
        lkSessionJoinReply reply;
        EXPECT_FALSE(reply.read(*Received(part.data, cut), nullptr)) << cut;
    }
    part.data.push_back(0xFF);
    part.data.push_back(0xFF);
    lkSessionJoinReply reply;
    const lkReference<lkBitBuffer> bits = Received(part.data, part.bitSize + 16);
    ASSERT_TRUE(reply.read(*bits, nullptr));
    EXPECT_EQ(reply.getMemberCount(), 2u);
    EXPECT_EQ(bits->getReadPosition(), 794u);
}

TEST(SessionJoinReply, ACountBeyondTheSetsThatFollowFails) {
    // Count 200 followed by one set.
    const Bits bits = Bits().put(0, 1).put(1, 1).bytes(kIdBytes).bytes(kKeyBytes).put(200, 8).bytes(kSetAWire);
    lkSessionJoinReply reply;
    EXPECT_FALSE(reply.read(*Received(bits.packed(), bits.size()), nullptr));
}

// A peer may send a type-checked buffer: the readers check each code.
TEST(SessionJoinReply, TypeCheckedRepliesAreReadAndWrongCodesRefused) {
    struct Case {
        const char* name;
        uint32_t boolCode;
        uint32_t countCode;
        bool reads;
    };
    const Case cases[] = {
        {"right codes", LK_TYPE_BOOL, LK_TYPE_UCHAR8, true},
        {"wrong accepted code", LK_TYPE_UCHAR8, LK_TYPE_UCHAR8, false},
        {"wrong count code", LK_TYPE_BOOL, LK_TYPE_UINT32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bits bits = Bits()
                              .put(1, 1)
                              .put(c.boolCode, 5)
                              .put(1, 1)
                              .bytes(kIdBytes)
                              .bytes(kKeyBytes)
                              .put(c.countCode, 5)
                              .put(1, 8)
                              .bytes(kSetAWire);
        lkSessionJoinReply reply;
        EXPECT_EQ(reply.read(*Received(bits.packed(), bits.size()), nullptr), c.reads);
        if (c.reads) {
            EXPECT_EQ(reply.getMemberCount(), 1u);
            EXPECT_EQ(reply.getSecurityKey(), kKey);
        }
    }
}

TEST(SessionJoinReply, AnEmptyBitPartIsUnreadable) {
    lkSessionJoinReply reply;
    EXPECT_FALSE(reply.read(*Received({0x00}, 1), nullptr));
}

// --- member list ------------------------------------------------------

TEST(SessionMemberList, CountThenEverySet) {
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(SetA());
    members.append(NumberedSet(9));
    lkReference<lkMessage> message;
    ASSERT_TRUE(lkSessionMemberList::build(message, members));
    ExpectPart(message, LK_SESSION_MSG_MEMBER_LIST,
               Bits().put(0, 1).put(2, 32).bytes(kSetAWire).bytes(Wire(*members[1])));

    ASSERT_TRUE(lkSessionMemberList::build(message, {}));
    ExpectPart(message, LK_SESSION_MSG_MEMBER_LIST, Bits().put(0, 1).put(0, 32));
}

TEST(SessionMemberList, Reading) {
    struct Case {
        const char* name;
        Bits bits;
        bool reads;
        uint32_t count;
    };
    const Bytes wire9 = Wire(*NumberedSet(9));
    const Case cases[] = {
        {"two sets", Bits().put(0, 1).put(2, 32).bytes(kSetAWire).bytes(wire9), true, 2},
        {"no sets", Bits().put(0, 1).put(0, 32), true, 0},
        {"trailing bits", Bits().put(0, 1).put(1, 32).bytes(kSetAWire).put(0x3FF, 10), true, 1},
        {"count cut short", Bits().put(0, 1).put(0, 31), false, 0},
        {"second set cut short", Bits().put(0, 1).put(2, 32).bytes(kSetAWire).bytes(Bytes(36, 0)), false, 0},
        {"huge count", Bits().put(0, 1).put(0xFFFFFFFFu, 32).bytes(kSetAWire), false, 0},
        {"type-checked", Bits().put(1, 1).put(LK_TYPE_UINT32, 5).put(1, 32).bytes(kSetAWire), true, 1},
        {"type-checked, wrong code", Bits().put(1, 1).put(LK_TYPE_INT32, 5).put(1, 32).bytes(kSetAWire), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkSessionMemberList list;
        EXPECT_EQ(list.read(*Received(c.bits.packed(), c.bits.size()), SetA()), c.reads);
        if (!c.reads) continue;
        ASSERT_EQ(list.getMemberCount(), c.count);
        if (c.count > 0) {
            lkReference<lkCommonAddr> first;
            list.getMember(first, 0);
            EXPECT_TRUE(*first == *SetA());
            EXPECT_TRUE(first->isLoopback());
        }
    }
}

}  // namespace
