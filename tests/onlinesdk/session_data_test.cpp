// The member record of a peer session: its membership key over the member
// list, its wire form in a message bit part, and the factory slot that
// makes the records.
#include "net_test_util.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/net/session/lk_session_data.h"
#include "online/sdk/net/transport/lk_loopback_connection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using nettest::Inet;

lkReference<lkConnection> ConnectionTo(const char* host, uint16_t port) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr(Inet(host), port));
    lkReference<lkCommonAddr> addr(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
    return lkReference<lkConnection>(new lkLoopbackConnection(addr));
}

uint32_t HashOf(const lkReference<lkConnection>& connection) {
    lkReference<lkCommonAddr> addr;
    connection->getCommonAddr(addr);
    return addr->getHash();
}

lkReference<lkSessionData> RecordOf(const lkReference<lkConnection>& connection) {
    lkReference<lkSessionData> record(new lkSessionData());
    record->setConnection(connection);
    return record;
}

TEST(SessionData, ANewRecordHasNoConnectionAndKeyZero) {
    lkReference<lkSessionData> record(new lkSessionData());
    lkReference<lkConnection> connection = ConnectionTo("10.0.0.1", 1);
    record->getConnection(connection);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(record->getMembershipKey(), 0u);
    EXPECT_EQ(record->getReferenceCount(), 1u);
}

TEST(SessionData, SetConnectionHoldsOneReferenceAndLetsTheOldOneGo) {
    lkReference<lkConnection> first = ConnectionTo("10.0.0.1", 1);
    lkReference<lkConnection> second = ConnectionTo("10.0.0.2", 2);
    {
        lkReference<lkSessionData> record(new lkSessionData());
        record->setConnection(first);
        EXPECT_EQ(first->getReferenceCount(), 2u);
        // Its own connection again changes nothing.
        lkReference<lkConnection> same;
        record->getConnection(same);
        record->setConnection(same);
        same = nullptr;
        EXPECT_EQ(first->getReferenceCount(), 2u);

        record->setConnection(second);
        EXPECT_EQ(first->getReferenceCount(), 1u);
        EXPECT_EQ(second->getReferenceCount(), 2u);
        lkReference<lkConnection> got;
        record->getConnection(got);
        EXPECT_EQ(got, second);
    }
    // The record's destructor released it.
    EXPECT_EQ(second->getReferenceCount(), 1u);
}

TEST(SessionData, TheKeyWeighsEachMembersHashByItsPosition) {
    const lkReference<lkConnection> a = ConnectionTo("10.0.0.1", 1000);
    const lkReference<lkConnection> b = ConnectionTo("10.0.0.2", 2000);
    const lkReference<lkConnection> c = ConnectionTo("192.168.7.9", 65535);
    const uint32_t ha = HashOf(a), hb = HashOf(b), hc = HashOf(c);
    ASSERT_NE(ha, hb);

    struct Case {
        const char* name;
        std::vector<lkReference<lkConnection>> list;
        uint32_t key;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0u},
        {"one", {a}, ha},
        {"a then b", {a, b}, ha + 2u * hb},
        {"b then a", {b, a}, hb + 2u * ha},
        // Unsigned 32-bit arithmetic: the sum wraps.
        {"three", {a, b, c}, uint32_t(uint64_t(ha) + 2ull * hb + 3ull * hc)},
    };
    for (const Case& k : cases) {
        lkArray<lkReference<lkSessionData>> members;
        for (const auto& connection : k.list) members.append(RecordOf(connection));
        lkReference<lkSessionData> local(new lkSessionData());
        local->update(members);
        EXPECT_EQ(local->getMembershipKey(), k.key) << k.name;
    }
    // The key follows the order: the two orders of a pair differ.
    EXPECT_NE(ha + 2u * hb, hb + 2u * ha);
}

TEST(SessionData, MatchesComparesTheKeys) {
    const lkReference<lkConnection> a = ConnectionTo("10.0.0.1", 1000);
    const lkReference<lkConnection> b = ConnectionTo("10.0.0.2", 2000);
    lkArray<lkReference<lkSessionData>> ab, ba;
    ab.append(RecordOf(a));
    ab.append(RecordOf(b));
    ba.append(RecordOf(b));
    ba.append(RecordOf(a));
    lkReference<lkSessionData> x(new lkSessionData()), y(new lkSessionData()), z(new lkSessionData());
    x->update(ab);
    y->update(ab);
    z->update(ba);
    EXPECT_TRUE(x->matches(y));
    EXPECT_TRUE(y->matches(x));
    EXPECT_FALSE(x->matches(z));
    EXPECT_FALSE(x->matches(lkReference<lkSessionData>()));
}

// A record with a given key: serialised by one and read into another.
lkReference<lkSessionData> WithKey(uint32_t key) {
    lkReference<lkBitBuffer> bits(new lkBitBuffer());
    const uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    bits->writeBits(bytes, 32);
    lkReference<lkSessionData> record(new lkSessionData());
    EXPECT_TRUE(record->deserialize(bits));
    return record;
}

TEST(SessionData, TheKeyTravelsAsThirtyTwoBitsLeastSignificantFirstAfterTheMarker) {
    lkReference<lkSessionData> record = WithKey(0x12345678u);
    ASSERT_EQ(record->getMembershipKey(), 0x12345678u);

    lkReference<lkBitBuffer> bits(new lkBitBuffer());
    record->serialize(bits);
    ASSERT_EQ(bits->getBitSize(), 33u);
    EXPECT_EQ(nettest::ToHex(bits->getData(), bits->getByteCount()), "f0ac682400");

    lkReference<lkSessionData> back(new lkSessionData());
    bits->setReadPosition(1);
    ASSERT_TRUE(back->deserialize(bits));
    EXPECT_EQ(back->getMembershipKey(), 0x12345678u);
    EXPECT_EQ(bits->getReadPosition(), 33u);
}

TEST(SessionData, ATypeCheckedBufferCarriesCodeEightBeforeTheKey) {
    lkReference<lkSessionData> record = WithKey(0xCAFEF00Du);
    lkReference<lkBitBuffer> bits(new lkBitBuffer(0, true));
    record->serialize(bits);
    ASSERT_EQ(bits->getBitSize(), 1u + 5u + 32u);
    // Marker 1, then code 8 (01000 least significant bit first).
    EXPECT_EQ(bits->getData()[0] & 0x3F, 0x01 | (8 << 1));

    lkReference<lkSessionData> back(new lkSessionData());
    bits->setReadPosition(1);
    ASSERT_TRUE(back->deserialize(bits));
    EXPECT_EQ(back->getMembershipKey(), 0xCAFEF00Du);

    // Another code in front of the key: refused, the old key kept.
    lkReference<lkBitBuffer> wrong(new lkBitBuffer(0, true));
    wrong->writeDataType(7);
    const uint8_t key[4] = {1, 2, 3, 4};
    wrong->writeBits(key, 32);
    EXPECT_FALSE(back->deserialize(wrong));
    EXPECT_EQ(back->getMembershipKey(), 0xCAFEF00Du);
    EXPECT_EQ(wrong->getReadPosition(), 1u);
}

TEST(SessionData, FewerThanThirtyTwoBitsLeftIsRefusedAndKeepsTheKey) {
    for (uint32_t left : {0u, 1u, 31u}) {
        lkReference<lkSessionData> record = WithKey(77u);
        lkReference<lkBitBuffer> bits(new lkBitBuffer());
        const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        bits->writeBits(ones, left);
        EXPECT_FALSE(record->deserialize(bits)) << left;
        EXPECT_EQ(record->getMembershipKey(), 77u) << left;
        EXPECT_EQ(bits->getReadPosition(), 1u) << left;
    }
    lkReference<lkSessionData> record = WithKey(77u);
    EXPECT_FALSE(record->deserialize(lkReference<lkBitBuffer>()));
    EXPECT_EQ(record->getMembershipKey(), 77u);
}

// A factory of the test's own that notes what becomes of it.
class CountingFactory : public lkSessionDataFactory {
public:
    explicit CountingFactory(int* destroyed) : destroyed(destroyed) {}
    ~CountingFactory() override { ++*destroyed; }
    lkSessionData* create() override {
        ++created;
        return new lkSessionData();
    }
    uint32_t getSize() override { return uint32_t(sizeof(lkSessionData)); }

    int* destroyed;
    int created = 0;
};

class SessionDataFactorySlotTest : public ::testing::Test {
protected:
    // The slot is process-wide: start and end with a fresh SDK.
    void SetUp() override { lkSingletonRegistry::getInstance().shutdown(); }
    void TearDown() override { lkSingletonRegistry::getInstance().shutdown(); }
};

TEST_F(SessionDataFactorySlotTest, TheFirstFactoryInstalledStays) {
    lkSessionDataFactorySlot* slot = lkSessionDataFactorySlot::getInstance();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(lkSessionDataFactorySlot::getInstance(), slot);
    EXPECT_EQ(slot->getFactory(), nullptr);
    EXPECT_EQ(slot->createSessionData(), nullptr);

    int firstGone = 0, secondGone = 0;
    auto* first = new CountingFactory(&firstGone);
    auto* second = new CountingFactory(&secondGone);
    EXPECT_TRUE(slot->setFactory(first));
    EXPECT_FALSE(slot->setFactory(second));
    EXPECT_EQ(slot->getFactory(), first);
    delete second;  // refused: still ours

    lkReference<lkSessionData> record(slot->createSessionData());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(first->created, 1);
    EXPECT_EQ(record->getReferenceCount(), 1u);
    EXPECT_EQ(firstGone, 0);
}

TEST_F(SessionDataFactorySlotTest, TheSdkShutdownDeletesTheFactoryAndTheSlotComesBackEmpty) {
    int gone = 0;
    const size_t before = lkSingletonRegistry::getInstance().getCount();
    lkSessionDataFactorySlot* slot = lkSessionDataFactorySlot::getInstance();
    EXPECT_EQ(lkSingletonRegistry::getInstance().getCount(), before + 1);
    ASSERT_TRUE(slot->setFactory(new CountingFactory(&gone)));

    lkSingletonRegistry::getInstance().shutdown();
    EXPECT_EQ(gone, 1);
    lkSessionDataFactorySlot* again = lkSessionDataFactorySlot::getInstance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getFactory(), nullptr);
}

}  // namespace
