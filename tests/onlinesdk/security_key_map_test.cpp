// The peer layer's key map on its own: the id hash and the buckets it
// picks, growth, the order in which a clear reports ids, and fresh pairs
// from the SDK's random source (also while the SDK's singletons are torn
// down). The router's use of it is in socket_router_test.cpp.
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/net/secure/lk_security_key_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

lkSecurityId IdOf(std::initializer_list<uint8_t> bytes) {
    uint8_t raw[lkSecurityId::kSize] = {};
    uint32_t i = 0;
    for (uint8_t b : bytes) raw[i++] = b;
    return lkSecurityId(raw);
}

lkSecurityKey KeyOf(uint8_t fill) {
    uint8_t raw[lkSecurityKey::kSize];
    std::memset(raw, fill, sizeof(raw));
    return lkSecurityKey(raw);
}

TEST(SecurityKeyMap, HashesAnIdFromItsFirstByteOnUnsignedBytes) {
    const struct {
        lkSecurityId id;
        uint32_t hash;
    } cases[] = {
        {IdOf({}), 0u},
        {IdOf({0, 0, 0, 0, 0, 0, 0, 1}), 1u},
        {IdOf({1}), 0x34555CFBu},
        {IdOf({1, 2, 3, 4, 5, 6, 7, 8}), 0x30B561F8u},
        {IdOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0x6C54C428u},
    };
    const lkSecurityIdHasher hasher;
    for (const auto& c : cases) EXPECT_EQ(hasher.hash(c.id), c.hash) << std::hex << c.hash;
}

TEST(SecurityKeyMap, TheFourthAndTheSeventhEntryGrowTheBuckets) {
    lkSecurityKeyMap map;
    // Buckets after each registration: threshold 3 at 4 buckets, 6 at 8.
    const uint32_t expected[] = {4, 4, 4, 8, 8, 8, 16};
    for (uint8_t i = 0; i < 7; ++i) {
        ASSERT_TRUE(map.registerKey(IdOf({i, 9}), KeyOf(i)));
        EXPECT_EQ(map.getBucketCount(), expected[i]) << "after " << int(i) + 1;
    }
    // Every key is still found after the rehashes.
    for (uint8_t i = 0; i < 7; ++i) {
        lkSecurityKey key;
        ASSERT_TRUE(map.getKey(IdOf({i, 9}), key));
        EXPECT_EQ(key, KeyOf(i));
    }
    map.clear();
    EXPECT_EQ(map.getCount(), 0u);
    EXPECT_EQ(map.getBucketCount(), 16u) << "the bucket array keeps its size";
    EXPECT_FALSE(map.contains(IdOf({0, 9})));
}

TEST(SecurityKeyMap, ARefusedSecondRegistrationChangesNothing) {
    lkSecurityKeyMap map;
    ASSERT_TRUE(map.registerKey(IdOf({7}), KeyOf(0xA1)));
    EXPECT_FALSE(map.registerKey(IdOf({7}), KeyOf(0xB2)));
    EXPECT_EQ(map.getCount(), 1u);
    lkSecurityKey key = KeyOf(0x33);
    EXPECT_TRUE(map.getKey(IdOf({7}), key));
    EXPECT_EQ(key, KeyOf(0xA1));
    key = KeyOf(0x33);
    EXPECT_FALSE(map.getKey(IdOf({8}), key));
    EXPECT_EQ(key, KeyOf(0x33)) << "untouched for an absent id";
}

// Ids {1}, {5} fall into bucket 3 of 4 and {2} into bucket 2: buckets in
// index order, each chain newest first.
TEST(SecurityKeyMap, AClearReportsIdsInBucketOrderNewestFirstWithinABucket) {
    struct Recorder : lkSecurityKeyMapListener {
        void onSecurityKeyRemove(const lkSecurityId& id) override {
            heard.push_back(id.getBytes()[0]);
            // Told while the keys are still there.
            EXPECT_TRUE(map->contains(id));
        }
        lkSecurityKeyMap* map = nullptr;
        std::vector<uint8_t> heard;
    };
    lkSecurityKeyMap map;
    Recorder recorder;
    recorder.map = &map;
    for (uint8_t first : {1, 5, 2}) ASSERT_TRUE(map.registerKey(IdOf({first}), KeyOf(first)));
    ASSERT_EQ(map.getBucketCount(), 4u);
    map.setListener(&recorder);
    map.clear();
    EXPECT_EQ(recorder.heard, (std::vector<uint8_t>{2, 5, 1}));
    EXPECT_EQ(map.getCount(), 0u);
}

TEST(SecurityKeyMap, UnregisteringTellsTheListenerOnlyOfPresentIds) {
    struct Recorder : lkSecurityKeyMapListener {
        void onSecurityKeyRemove(const lkSecurityId& id) override { heard.push_back(id.getBytes()[0]); }
        std::vector<uint8_t> heard;
    };
    lkSecurityKeyMap map;
    Recorder recorder;
    map.setListener(&recorder);
    ASSERT_TRUE(map.registerKey(IdOf({3}), KeyOf(3)));
    map.unregisterKey(IdOf({4}));
    EXPECT_TRUE(recorder.heard.empty());
    EXPECT_EQ(map.getCount(), 1u);
    map.unregisterKey(IdOf({3}));
    EXPECT_EQ(recorder.heard, (std::vector<uint8_t>{3}));
    EXPECT_FALSE(map.contains(IdOf({3})));
    map.clearListener();
    ASSERT_TRUE(map.registerKey(IdOf({3}), KeyOf(3)));
    map.unregisterKey(IdOf({3}));
    EXPECT_EQ(recorder.heard.size(), 1u) << "no listener any more";
}

TEST(SecurityKeyMap, InitKeyFillsBothFromTheSdkRandomSourceMadeOnFirstUse) {
    lkSingletonRegistry& registry = lkSingletonRegistry::getInstance();
    registry.shutdown();  // no random source yet
    const uint32_t before = registry.getCount();

    lkSecurityId id1, id2;
    lkSecurityKey key1, key2;
    lkSecurityKeyMap::initKey(id1, key1);
    EXPECT_EQ(registry.getCount(), before + 1) << "the random source registered its clean-up";
    lkSecurityKeyMap::initKey(id2, key2);
    EXPECT_EQ(registry.getCount(), before + 1) << "made once";

    // 64 and 128 random bits equal to each other or to the all-0x01
    // defaults do not happen.
    EXPECT_NE(id1, id2);
    EXPECT_NE(key1, key2);
    EXPECT_NE(id1, lkSecurityId());
    EXPECT_NE(key1, lkSecurityKey());
    registry.shutdown();
}

lkSecurityId g_teardownId;
lkSecurityKey g_teardownKey;
void InitKeyDuringTeardown() { lkSecurityKeyMap::initKey(g_teardownId, g_teardownKey); }

TEST(SecurityKeyMap, InitKeyStillFillsThePairWhileTheSingletonsAreTornDown) {
    lkSingletonRegistry& registry = lkSingletonRegistry::getInstance();
    registry.shutdown();  // the random source is gone
    g_teardownId = lkSecurityId();
    g_teardownKey = lkSecurityKey();
    registry.registerCleanup(InitKeyDuringTeardown);
    // Making the random source now would be a fatal stop.
    registry.shutdown();
    EXPECT_NE(g_teardownId, lkSecurityId());
    EXPECT_NE(g_teardownKey, lkSecurityKey());
    EXPECT_EQ(registry.getCount(), 0u) << "nothing was registered during the teardown";
}

}  // namespace
