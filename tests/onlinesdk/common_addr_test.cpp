// Peer address sets: the fixed 37-byte form and its bit form, the hash that
// names a peer, the loopback flag; endpoints; the security key map.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_endpoint.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/secure/lk_security_key_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

lkReference<lkCommonAddr> MakeSet(std::initializer_list<const char*> locals, const char* publicAddr,
                                  lkNATType nat = LK_NAT_MODERATE) {
    lkArray<lkAddr> array;
    for (const char* text : locals) array.append(lkAddr(text));
    return lkReference<lkCommonAddr>(new lkCommonAddr(array, publicAddr ? lkAddr(publicAddr) : lkAddr(), nat));
}

// The hash the peer layer names a set by: the first four bytes, read
// little-endian, of the Tiger-192 digest of a 6-byte address form.
uint32_t TigerHash(const Bytes& wire) {
    uint8_t digest[24];
    uint32_t length = sizeof(digest);
    EXPECT_TRUE(lkDynamicHash(1).hash(wire.data(), static_cast<uint32_t>(wire.size()), digest, length));
    return uint32_t(digest[0]) | uint32_t(digest[1]) << 8 | uint32_t(digest[2]) << 16 | uint32_t(digest[3]) << 24;
}

const Bytes kUnsetWire = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Serialized(const lkCommonAddr& set) {
    Bytes out(lkCommonAddr::kSerializedSize, 0xEE);
    EXPECT_TRUE(set.serializeBytes(out.data()));
    return out;
}

TEST(SdkCommonAddr, FixedFormIsFiveLocalsThePublicAddressAndTheNatType) {
    const auto set = MakeSet({"192.168.1.20:3074", "10.0.0.7:1"}, "203.0.113.9:40000", LK_NAT_STRICT);
    const Bytes expected = Concat({
        {192, 168, 1, 20, 0x02, 0x0C},  // port 3074, little-endian
        {10, 0, 0, 7, 0x01, 0x00},
        kUnsetWire, kUnsetWire, kUnsetWire,
        {203, 0, 113, 9, 0x40, 0x9C},
        {3},
    });
    EXPECT_EQ(Serialized(*set), expected);
    EXPECT_EQ(set->getLocalAddrCount(), 2u);
    EXPECT_EQ(set->getNATType(), LK_NAT_STRICT);
    EXPECT_EQ(set->getPublicAddr(), lkAddr("203.0.113.9:40000"));
}

TEST(SdkCommonAddr, KeepsEveryLocalButSerialisesFiveAtMost) {
    const auto set = MakeSet(
        {"10.0.0.1:1", "10.0.0.2:2", "10.0.0.3:3", "10.0.0.4:4", "10.0.0.5:5", "10.0.0.6:6", "10.0.0.7:7"}, nullptr);
    EXPECT_EQ(set->getLocalAddrCount(), 7u);
    EXPECT_EQ(set->getLocalAddrs().getSize(), 7u);
    EXPECT_EQ(set->getLocalAddr(6), lkAddr("10.0.0.7:7"));
    EXPECT_EQ(set->getLocalAddr(7), lkAddr());
    const Bytes bytes = Serialized(*set);
    ASSERT_EQ(bytes.size(), 37u);
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 30), Bytes({10, 0, 0, 5, 5, 0}));
    // The sixth and seventh are not on the wire: the public address follows.
    EXPECT_EQ(Bytes(bytes.begin() + 30, bytes.begin() + 36), Bytes({0, 0xFF, 0, 0xFF, 0, 0}));
    lkCommonAddr back;
    ASSERT_TRUE(back.deserialize(bytes.data(), nullptr));
    EXPECT_EQ(back.getLocalAddrCount(), 5u);
}

TEST(SdkCommonAddr, HashComesFromThePublicAddressElseTheFirstLocal) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> locals;
        const char* publicAddr;
        Bytes hashedWire;  // empty: the hash stays 0
    };
    // With nothing set the unset address (00 FF 00 FF, port 0) is hashed.
    const Case cases[] = {
        {"public set", {"192.168.1.20:3074"}, "203.0.113.9:40000", {203, 0, 113, 9, 0x40, 0x9C}},
        {"public unset", {"192.168.1.20:3074", "10.0.0.7:1"}, nullptr, {192, 168, 1, 20, 0x02, 0x0C}},
        {"nothing set", {}, nullptr, {0, 0xFF, 0, 0xFF, 0, 0}},
        {"IPv6 public", {"192.168.1.20:3074"}, "[2001:db8::1]:3074", {}},
        {"IPv6 first local", {"[2001:db8::2]:5"}, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto set = MakeSet(c.locals, c.publicAddr);
        EXPECT_EQ(set->getHash(), c.hashedWire.empty() ? 0u : TigerHash(c.hashedWire));
    }
    EXPECT_EQ(lkCommonAddr().getHash(), 0u);
}

TEST(SdkCommonAddr, EqualHashesWithDifferentPrimaryAddressesAreUnequal) {
    // An IPv6 primary address cannot be hashed: both sets keep hash 0.
    const auto a = MakeSet({"[2001:db8::1]:5"}, nullptr);
    const auto b = MakeSet({"[2001:db8::2]:5"}, nullptr);
    ASSERT_EQ(a->getHash(), 0u);
    ASSERT_EQ(b->getHash(), a->getHash());
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*a != *b);
    const auto same = MakeSet({"[2001:db8::1]:5", "10.0.0.1:1"}, nullptr);
    EXPECT_TRUE(*a == *same);
}

TEST(SdkCommonAddr, TheNatTypeByteIsReadSigned) {
    Bytes wire = Serialized(*MakeSet({"10.0.0.1:1"}, nullptr));
    struct Case {
        uint8_t byte;
        uint32_t natType;
        const char* name;
    } cases[] = {
        {1, 1, "LK_NAT_OPEN"},       {2, 2, "LK_NAT_MODERATE"}, {3, 3, "LK_NAT_STRICT"},
        {0, 0, "**UNKNOWN**"},       {4, 4, "**UNKNOWN**"},     {0x7F, 0x7F, "**UNKNOWN**"},
        {0xFF, 0xFFFFFFFFu, "**UNKNOWN**"}, {0x80, 0xFFFFFF80u, "**UNKNOWN**"},
    };
    for (const Case& c : cases) {
        wire[36] = c.byte;
        lkCommonAddr set;
        ASSERT_TRUE(set.deserialize(wire.data(), nullptr));
        EXPECT_EQ(uint32_t(set.getNATType()), c.natType) << int(c.byte);
        EXPECT_STREQ(lkNATTypeName(set.getNATType()), c.name) << int(c.byte);
    }
    EXPECT_EQ(lkCommonAddr().getNATType(), LK_NAT_OPEN) << "a new set is open";
}

std::string Text(const lkCommonAddr& set, uint32_t size, bool detailed, uint32_t* length = nullptr) {
    std::vector<char> buffer(size + 1, '#');
    const uint32_t n = detailed ? set.toDetailedString(buffer.data(), size) : set.toString(buffer.data(), size);
    if (length) *length = n;
    EXPECT_EQ(buffer[size], '#') << "nothing past the size";
    return size ? std::string(buffer.data()) : std::string();
}

TEST(SdkCommonAddr, ShortText) {
    uint32_t length = 0;
    EXPECT_EQ(Text(*MakeSet({"10.0.0.1:1"}, "203.0.113.9:40000"), 100, false, &length),
              "Public Addr: 203.0.113.9:40000\n");
    EXPECT_EQ(length, 31u);
    EXPECT_EQ(Text(*MakeSet({"10.0.0.1:1", "192.168.1.20:3074"}, nullptr), 100, false, &length),
              "Local Addr: 10.0.0.1:1, 192.168.1.20:3074\n");
    EXPECT_EQ(length, 42u);
    EXPECT_EQ(Text(lkCommonAddr(), 100, false), "Empty Common Addr\n");
    // Cut at the end of the buffer.
    EXPECT_EQ(Text(lkCommonAddr(), 6, false, &length), "Empty");
    EXPECT_EQ(length, 5u);
    // A reference form that answers 0 for no set.
    char buffer[8] = "kept";
    EXPECT_EQ(lkToString(lkReference<lkCommonAddr>(), buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(lkToDetailedString(lkReference<lkCommonAddr>(), buffer, sizeof(buffer)), 0u);
    EXPECT_STREQ(buffer, "kept");
    char full[64];
    EXPECT_EQ(lkToString(MakeSet({}, "198.51.100.1:1"), full, sizeof(full)), 28u);
    EXPECT_STREQ(full, "Public Addr: 198.51.100.1:1\n");
}

TEST(SdkCommonAddr, DetailedText) {
    const auto own = MakeSet({"10.0.0.1:1", "10.0.0.2:2"}, "203.0.113.9:40000", LK_NAT_STRICT);
    lkCommonAddr set;
    ASSERT_TRUE(set.deserialize(Serialized(*own).data(), own.get()));
    ASSERT_TRUE(set.isLoopback());
    const std::string expected = "NAT Type: LK_NAT_STRICT\n"
                                 "2 Local Addrs Found: \n"
                                 "Local Addr 0 :  10.0.0.1:1 \n"
                                 "Local Addr 1 :  10.0.0.2:2 \n"
                                 "Public Addr :  203.0.113.9:40000 \n"
                                 "Addr is loopback : TRUE  -- Addr Hash : " +
                                 std::to_string(set.getHash()) + " \n";
    uint32_t length = 0;
    EXPECT_EQ(Text(set, 400, true, &length), expected);
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(lkToDetailedString(own, nullptr, 0), 0u);

    // A piece that does not fit is cut and the later ones add nothing.
    for (uint32_t size : {1u, 10u, 40u, 60u, uint32_t(expected.size())}) {
        EXPECT_EQ(Text(set, size, true, &length), expected.substr(0, size - 1)) << size;
        EXPECT_EQ(length, size - 1) << size;
    }
    EXPECT_EQ(Text(lkCommonAddr(), 200, true),
              "NAT Type: LK_NAT_OPEN\n0 Local Addrs Found: \nPublic Addr :  :0 \n"
              "Addr is loopback : FALSE  -- Addr Hash : 0 \n");
}

TEST(SdkCommonAddr, AddressesWithoutASixByteFormAreNotSerialised) {
    for (const auto& set : {MakeSet({"192.168.1.20:3074"}, "[2001:db8::1]:3074"),
                            MakeSet({"10.0.0.1:1", "[2001:db8::2]:5"}, "203.0.113.9:1")}) {
        Bytes out(lkCommonAddr::kSerializedSize, 0xEE);
        EXPECT_FALSE(set->serializeBytes(out.data()));
        EXPECT_EQ(out, Bytes(lkCommonAddr::kSerializedSize, 0xEE)) << "nothing written";
        lkBitBuffer bits(0, false);
        const uint32_t before = bits.getBitSize();
        EXPECT_FALSE(set->serialize(bits));
        EXPECT_EQ(bits.getBitSize(), before);
    }
}

TEST(SdkCommonAddr, EqualityAndOrder) {
    const auto a = MakeSet({"192.168.1.20:3074"}, "203.0.113.9:40000");
    const auto sameEffective = MakeSet({"10.9.9.9:9"}, "203.0.113.9:40000", LK_NAT_OPEN);
    const auto otherPort = MakeSet({"192.168.1.20:3074"}, "203.0.113.9:40001");
    const auto localOnly = MakeSet({"203.0.113.9:40000"}, nullptr);
    EXPECT_TRUE(*a == *sameEffective) << "only the effective address counts";
    EXPECT_FALSE(*a == *otherPort);
    EXPECT_TRUE(*a == *localOnly) << "a lone local address is the effective one";
    EXPECT_TRUE(lkCommonAddr() == lkCommonAddr());
    EXPECT_FALSE(*a == lkCommonAddr());
    EXPECT_EQ(*a < *otherPort, a->getHash() < otherPort->getHash());
    EXPECT_NE(*a < *otherPort, *otherPort < *a);
    EXPECT_FALSE(*a < *sameEffective);
}

TEST(SdkCommonAddr, ReadingTheFixedFormKeepsOnlySetLocalsAndMarksTheLocalPeer) {
    const auto local = MakeSet({"192.168.1.20:3074"}, "203.0.113.9:40000");
    // The second and fourth local slots hold addresses; the rest are unset.
    const Bytes input = Concat({kUnsetWire, {10, 0, 0, 2, 0x10, 0x00}, kUnsetWire, {10, 0, 0, 4, 0x20, 0x00},
                                kUnsetWire, {203, 0, 113, 9, 0x40, 0x9C}, {1}});

    struct Case {
        const char* name;
        lkReference<lkCommonAddr> localSet;
        bool loopback;
    };
    const Case cases[] = {
        {"the local set itself", local, true},
        {"another peer", MakeSet({"10.0.0.2:16"}, "198.51.100.1:1"), false},
        {"no local set", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkCommonAddr set;
        ASSERT_TRUE(set.deserializeBytes(c.localSet, input.data()));
        EXPECT_EQ(set.isLoopback(), c.loopback);
        EXPECT_EQ(set.getLocalAddrCount(), 2u);
        EXPECT_EQ(set.getLocalAddr(0), lkAddr("10.0.0.2:16"));
        EXPECT_EQ(set.getLocalAddr(1), lkAddr("10.0.0.4:32"));
        EXPECT_EQ(set.getPublicAddr(), lkAddr("203.0.113.9:40000"));
        EXPECT_EQ(set.getNATType(), LK_NAT_OPEN);
        EXPECT_EQ(set.getHash(), local->getHash());
        // Written again, the set locals come first.
        EXPECT_EQ(Serialized(set), Concat({{10, 0, 0, 2, 0x10, 0x00}, {10, 0, 0, 4, 0x20, 0x00}, kUnsetWire,
                                           kUnsetWire, kUnsetWire, {203, 0, 113, 9, 0x40, 0x9C}, {1}}));
    }
}

TEST(SdkCommonAddr, ReadingReplacesAnEarlierSet) {
    const auto first = MakeSet({"10.0.0.1:1", "10.0.0.2:2", "10.0.0.3:3"}, "198.51.100.1:1", LK_NAT_STRICT);
    const auto second = MakeSet({"172.16.0.1:7"}, nullptr, LK_NAT_OPEN);
    lkCommonAddr set;
    ASSERT_TRUE(set.deserializeBytes(nullptr, Serialized(*first).data()));
    ASSERT_TRUE(set.deserializeBytes(nullptr, Serialized(*second).data()));
    EXPECT_EQ(set.getLocalAddrCount(), 1u);
    EXPECT_EQ(set.getLocalAddr(1), lkAddr());
    EXPECT_EQ(set.getPublicAddr(), lkAddr());
    EXPECT_EQ(set.getHash(), second->getHash());
    EXPECT_TRUE(set == *second);
    EXPECT_FALSE(set.deserializeBytes(nullptr, nullptr));
}

TEST(SdkCommonAddr, BitFormIs296RawBitsAfterTheMarker) {
    const auto local = MakeSet({"192.168.1.20:3074"}, "203.0.113.9:40000");
    const auto peer = MakeSet({"10.1.2.3:3074", "10.1.2.4:3075"}, "198.51.100.77:50000", LK_NAT_STRICT);
    for (bool typeChecked : {false, true}) {
        SCOPED_TRACE(typeChecked);
        lkBitBuffer bits(0, typeChecked);
        ASSERT_TRUE(peer->serialize(bits));
        // No type code even in a type-checked buffer: marker bit plus 296.
        EXPECT_EQ(bits.getBitSize(), 1u + 296u);
        // The bytes are the fixed form, shifted past the marker bit.
        const Bytes fixed = Serialized(*peer);
        for (uint32_t bit = 0; bit < 296; ++bit) {
            const uint32_t at = bit + 1;
            const bool written = (bits.getData()[at / 8] >> (at % 8)) & 1;
            const bool expected = (fixed[bit / 8] >> (bit % 8)) & 1;
            ASSERT_EQ(written, expected) << "bit " << bit;
        }

        lkBitBuffer received(bits.getData(), bits.getBitSize(), true);
        lkCommonAddr read;
        ASSERT_TRUE(read.deserialize(local, received));
        EXPECT_TRUE(read == *peer);
        EXPECT_EQ(read.getHash(), peer->getHash());
        EXPECT_EQ(read.getLocalAddrCount(), 2u);
        EXPECT_FALSE(read.isLoopback());
        EXPECT_EQ(Serialized(read), fixed);

        lkBitBuffer mine(0, typeChecked);
        ASSERT_TRUE(local->serialize(mine));
        lkBitBuffer echoed(mine.getData(), mine.getBitSize(), true);
        ASSERT_TRUE(read.deserialize(local, echoed));
        EXPECT_TRUE(read.isLoopback());
    }
}

TEST(SdkCommonAddr, ShortBitFormFailsAndLeavesTheSet) {
    const auto peer = MakeSet({"10.1.2.3:3074"}, "198.51.100.77:50000");
    lkBitBuffer bits(0, false);
    ASSERT_TRUE(peer->serialize(bits));
    // One bit short.
    lkBitBuffer cut(bits.getData(), bits.getBitSize() - 1, true);
    lkCommonAddr set(*MakeSet({"172.16.0.1:7"}, nullptr));
    const uint32_t hash = set.getHash();
    EXPECT_FALSE(set.deserialize(nullptr, cut));
    EXPECT_EQ(set.getHash(), hash);
    EXPECT_EQ(set.getLocalAddr(0), lkAddr("172.16.0.1:7"));
}

// --- endpoints ---

lkSecurityId Id(std::initializer_list<uint8_t> bytes) {
    uint8_t raw[8] = {};
    size_t i = 0;
    for (uint8_t b : bytes) raw[i++] = b;
    return lkSecurityId(raw);
}

TEST(SdkEndpoint, SecurityIdAndKeyTextsGroupFourBytes) {
    char text[64];
    EXPECT_EQ(lkSecurityId().toString(text, sizeof(text)), 17u);
    EXPECT_STREQ(text, "01010101 01010101");
    const uint8_t keyBytes[16] = {0x00, 0x1f, 0xa0, 0xff, 0x10, 0x20, 0x30, 0x40,
                                  0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x0a};
    EXPECT_EQ(lkSecurityKey(keyBytes).toString(text, sizeof(text)), 35u);
    EXPECT_STREQ(text, "001fa0ff 10203040 deadbeef 0102030a");
    // Room for exactly the text and its zero; one less fails.
    EXPECT_EQ(lkSecurityId().toString(text, 18), 17u);
    EXPECT_EQ(lkSecurityId().toString(text, 17), 0u);
    EXPECT_EQ(lkSecurityId().toString(text, 2), 0u);
    EXPECT_EQ(lkSecurityId().toString(text, 0), 0u);
}

TEST(SdkEndpoint, SecurityIdAndKeyDefaultToOnes) {
    EXPECT_EQ(lkSecurityId(), Id({1, 1, 1, 1, 1, 1, 1, 1}));
    const lkSecurityKey key;
    for (uint32_t i = 0; i < lkSecurityKey::kSize; ++i) EXPECT_EQ(key.getBytes()[i], 1u);
    EXPECT_NE(lkSecurityId(), Id({1, 1, 1, 1, 1, 1, 1, 2}));
}

TEST(SdkEndpoint, Equality) {
    const auto a = MakeSet({"10.0.0.1:1"}, "203.0.113.9:40000");
    const auto sameHash = MakeSet({"10.0.0.2:2"}, "203.0.113.9:40000");
    const auto b = MakeSet({"10.0.0.1:1"}, "203.0.113.10:40000");
    const lkSecurityId id1 = Id({1, 2, 3, 4, 5, 6, 7, 8});
    const lkSecurityId id2 = Id({8, 7, 6, 5, 4, 3, 2, 1});
    struct Case {
        const char* name;
        lkEndpoint x, y;
        bool equal;
    };
    const Case cases[] = {
        {"both sets null, ids differ", {nullptr, id1}, {nullptr, id2}, true},
        {"one set null", {a, id1}, {nullptr, id1}, false},
        {"other set null", {nullptr, id1}, {a, id1}, false},
        {"same set and id", {a, id1}, {a, id1}, true},
        {"sets with one hash", {a, id1}, {sameHash, id1}, true},
        {"same set, ids differ", {a, id1}, {a, id2}, false},
        {"hashes differ", {a, id1}, {b, id1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.x == c.y, c.equal);
        EXPECT_EQ(c.x != c.y, !c.equal);
    }
}

TEST(SdkEndpoint, HashIsTheSetHashPlusTheFoldedId) {
    const auto set = MakeSet({"10.0.0.1:1"}, "203.0.113.9:40000");
    struct Case {
        lkSecurityId id;
        uint32_t fold;  // worked out apart: h = (h * 16777619) ^ byte over the 8 bytes
    };
    const Case cases[] = {
        {lkSecurityId(), 0x485ea828u},
        {Id({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}), 0x0b561f80u},
        {Id({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), 0x6c54c428u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lkEndpoint(set, c.id).getHash(), set->getHash() + c.fold);
        EXPECT_EQ(lkEndpoint(nullptr, c.id).getHash(), 0u);
    }
}

TEST(SdkEndpoint, HoldsAReferenceToItsSet) {
    lkReference<lkCommonAddr> set = MakeSet({"10.0.0.1:1"}, nullptr);
    const lkSecurityId id = Id({9});
    lkEndpoint endpoint(set, id);
    EXPECT_EQ(set->getReferenceCount(), 2u);
    lkReference<lkCommonAddr> out = MakeSet({"10.0.0.9:9"}, nullptr);
    endpoint.getCommonAddr(out);
    EXPECT_EQ(out.get(), set.get());
    EXPECT_EQ(set->getReferenceCount(), 3u);
    EXPECT_EQ(endpoint.getSecID(), id);
}

// --- security key map ---

TEST(SdkSecurityKeyMap, StoresKeepsTheFirstKeyAndRemovesKeys) {
    lkSecurityKeyMap map;
    const lkSecurityId id1 = Id({1});
    const lkSecurityId id2 = Id({2});
    uint8_t raw[16];
    std::memset(raw, 0xA5, sizeof(raw));
    const lkSecurityKey keyA(raw);
    std::memset(raw, 0x5A, sizeof(raw));
    const lkSecurityKey keyB(raw);

    lkSecurityKey out;
    EXPECT_FALSE(map.getKey(id1, out));
    EXPECT_EQ(out, lkSecurityKey()) << "untouched when missing";
    EXPECT_FALSE(map.contains(id1));

    EXPECT_TRUE(map.registerKey(id1, keyA));
    EXPECT_TRUE(map.registerKey(id2, keyB));
    EXPECT_TRUE(map.getKey(id1, out));
    EXPECT_EQ(out, keyA);
    EXPECT_TRUE(map.getKey(id2, out));
    EXPECT_EQ(out, keyB);

    EXPECT_FALSE(map.registerKey(id1, keyB)) << "an id is registered once";
    EXPECT_EQ(map.getCount(), 2u) << "one key per id";
    EXPECT_TRUE(map.getKey(id1, out));
    EXPECT_EQ(out, keyA) << "the first key stays";

    map.unregisterKey(id1);
    EXPECT_FALSE(map.contains(id1));
    EXPECT_TRUE(map.contains(id2));
    map.unregisterKey(id1);
    EXPECT_EQ(map.getCount(), 1u);
}

}  // namespace
