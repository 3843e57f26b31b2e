// Internet addresses and addresses with ports: text, wire form, hash,
// comparison and the system socket address.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/platform/lk_platform.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const lkInetAddr& a, size_t n) { return {a.getStorage(), a.getStorage() + n}; }

lkInetAddr V4(const char* text) {
    lkInetAddr a;
    EXPECT_EQ(lkPlatform::inetAddrFromText(a, LK_AF_INET, text), 1) << text;
    return a;
}

lkInetAddr V6(const char* text) {
    lkInetAddr a;
    EXPECT_EQ(lkPlatform::inetAddrFromText(a, LK_AF_INET6, text), 1) << text;
    return a;
}

TEST(InetAddr, TheUnsetAddressIsTheMarkerValue) {
    lkInetAddr unset;
    EXPECT_EQ(unset.getFamily(), LK_AF_INET);
    EXPECT_EQ(Bytes(unset, 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_FALSE(unset.isValid());
    char text[32];
    EXPECT_EQ(lkPlatform::inetAddrToText(unset, text, sizeof(text)), 11u);
    EXPECT_STREQ(text, "0.255.0.255");

    lkInetAddr any = lkInetAddr::any();
    EXPECT_EQ(Bytes(any, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(any.isValid());
    EXPECT_TRUE(V6("::").isValid());
}

TEST(InetAddr, ParsesTextOfEachFamily) {
    lkInetAddr loop6 = V6("::1");
    EXPECT_EQ(loop6.getFamily(), LK_AF_INET6);
    std::vector<uint8_t> expected(16, 0);
    expected[15] = 1;
    EXPECT_EQ(Bytes(loop6, 16), expected);
    EXPECT_EQ(Bytes(V4("1.2.3.4"), 4), (std::vector<uint8_t>{1, 2, 3, 4}));

    // A bad IPv4 text keeps the stored bytes but takes the family.
    lkInetAddr kept = V6("2001:db8::7");
    EXPECT_EQ(lkPlatform::inetAddrFromText(kept, LK_AF_INET, "1.2.3"), 0);
    EXPECT_EQ(kept.getFamily(), LK_AF_INET);
    EXPECT_EQ(Bytes(kept, 4), (std::vector<uint8_t>{0x20, 0x01, 0x0d, 0xb8}));
    // A bad IPv6 text leaves zeros.
    lkInetAddr zeroed = V4("9.9.9.9");
    EXPECT_EQ(lkPlatform::inetAddrFromText(zeroed, LK_AF_INET6, "::g"), 0);
    EXPECT_EQ(zeroed.getFamily(), LK_AF_INET6);
    EXPECT_EQ(Bytes(zeroed, 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(lkPlatform::inetAddrFromText(zeroed, LK_AF_INET, nullptr), 0);
}

TEST(InetAddr, WritesTextIntoTheBufferGiven) {
    char four[4];
    EXPECT_EQ(lkPlatform::inetAddrToText(V6("2001:db8::1"), four, sizeof(four)), 11u);
    EXPECT_STREQ(four, "200");
    EXPECT_EQ(lkPlatform::inetAddrToText(V6("2001:db8::1"), nullptr, 0), 11u);
    // IPv4 text that does not fit is refused.
    char small[8];
    EXPECT_EQ(lkPlatform::inetAddrToText(V4("10.20.30.40"), small, sizeof(small)), 0u);
    char text[16];
    EXPECT_EQ(V4("10.20.30.40").toString(text, sizeof(text)), 11u);
    EXPECT_STREQ(text, "10.20.30.40");
}

TEST(InetAddr, ComparesFamilyAndTheBytesItUses) {
    lkInetAddr a = V4("1.2.3.4"), b = V4("1.2.3.4");
    b.getStorage()[4] = 0x77;  // beyond an IPv4 address
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(lkPlatform::inetAddrEquals(a, b));
    lkInetAddr sameBytes = a;
    sameBytes.setFamily(LK_AF_INET6);
    EXPECT_TRUE(a != sameBytes);
    EXPECT_TRUE(lkPlatform::inetAddrNotEquals(a, sameBytes));
    lkInetAddr c = V6("::1"), d = V6("::2");
    EXPECT_FALSE(c == d);
    EXPECT_EQ(lkPlatform::inetAddrGetFamily(c), LK_AF_INET6);
}

TEST(InetAddr, SetFromStringChangesNothingOnBadText) {
    lkInetAddr a = V4("5.6.7.8");
    for (const char* bad : {"", "5.6.7", "256.1.1.1", "::1", "a.b.c.d"}) {
        EXPECT_FALSE(a.setFromString(bad)) << bad;
        EXPECT_EQ(Bytes(a, 4), (std::vector<uint8_t>{5, 6, 7, 8})) << bad;
    }
    EXPECT_FALSE(a.setFromString(nullptr));
    EXPECT_TRUE(a.setFromString("192.168.0.1"));
    EXPECT_EQ(Bytes(a, 4), (std::vector<uint8_t>{192, 168, 0, 1}));
}

TEST(InetAddr, TheDestructorScrubsTheAddress) {
    alignas(lkInetAddr) unsigned char raw[sizeof(lkInetAddr)];
    auto* a = ::new (static_cast<void*>(raw)) lkInetAddr(V6("2001:db8:1:2:3:4:5:6"));
    const size_t at = size_t(a->getStorage() - raw);
    a->~lkInetAddr();
    for (size_t i = 0; i < 16; ++i) ASSERT_EQ(raw[at + i], 0) << i;

    // An IPv4 address has its word overwritten with 0xDEADBEEF.
    auto* b = ::new (static_cast<void*>(raw)) lkInetAddr(V4("192.168.1.20"));
    b->~lkInetAddr();
    uint32_t word = 0;
    std::memcpy(&word, raw + at, 4);
    EXPECT_EQ(word, 0xDEADBEEFu);
}

TEST(InetAddr, ConstructorsFromValueAndText) {
    const lkInetAddr fromValue(V4("10.1.2.3").getIPv4());
    EXPECT_EQ(fromValue.getFamily(), LK_AF_INET);
    EXPECT_TRUE(fromValue == V4("10.1.2.3"));
    EXPECT_EQ(Bytes(fromValue, 4), (std::vector<uint8_t>{10, 1, 2, 3}));

    EXPECT_TRUE(lkInetAddr("172.16.0.9") == V4("172.16.0.9"));
    EXPECT_FALSE(lkInetAddr("not an address").isValid());
    EXPECT_TRUE(lkInetAddr(LK_AF_INET6, "2001:db8::7") == V6("2001:db8::7"));
    EXPECT_TRUE(lkInetAddr(LK_AF_INET, "198.51.100.1") == V4("198.51.100.1"));

    // Text that does not parse: unset, but of the family asked for.
    const lkInetAddr bad(LK_AF_INET6, "1.2.3.4.5");
    EXPECT_EQ(bad.getFamily(), LK_AF_INET6);
    EXPECT_EQ(bad.getIPv4(), 0u);
    lkInetAddr unsetBytes;
    EXPECT_EQ(Bytes(bad, 4), Bytes(unsetBytes, 4));
}

TEST(InetAddr, SetAnyAndGetIPv4) {
    lkInetAddr a = V6("2001:db8::1");
    a.setAny(LK_AF_INET);
    EXPECT_EQ(a.getFamily(), LK_AF_INET);
    EXPECT_EQ(a.getIPv4(), 0u);
    EXPECT_TRUE(a.isValid());
    a.setAny(LK_AF_INET6);
    EXPECT_TRUE(a == V6("::"));
    EXPECT_EQ(a.getIPv4(), 0u) << "no IPv4 value for another family";
    EXPECT_EQ(lkInetAddr().getIPv4(), 0xFF00FF00u) << "the unset marker as stored";
}

TEST(InetAddr, TheUnsetAddressHasNoText) {
    char text[16] = "untouched";
    EXPECT_EQ(lkInetAddr().toString(text, sizeof(text)), 0u);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(V4("10.0.0.1").toString(text, sizeof(text)), 8u);
    EXPECT_STREQ(text, "10.0.0.1");
}

TEST(InetAddr, WireFormIsTheStoredBytesOfItsFamily) {
    uint8_t out[20];
    std::memset(out, 0xEE, sizeof(out));
    uint32_t next = 0;
    ASSERT_TRUE(V4("192.0.2.1").serialize(out, sizeof(out), 3, next));
    EXPECT_EQ(next, 7u);
    EXPECT_EQ(std::vector<uint8_t>(out + 3, out + 7), (std::vector<uint8_t>{192, 0, 2, 1}));
    EXPECT_EQ(out[7], 0xEE);
    ASSERT_TRUE(V6("2001:db8::1").serialize(out, sizeof(out), 4, next));
    EXPECT_EQ(next, 20u);
    EXPECT_FALSE(V6("2001:db8::1").serialize(out, sizeof(out), 5, next)) << "one byte short";

    // The family held before the read decides how many bytes it takes.
    lkInetAddr v4;
    ASSERT_TRUE(v4.deserialize(out, sizeof(out), 4, next));
    EXPECT_EQ(next, 8u);
    EXPECT_EQ(Bytes(v4, 4), (std::vector<uint8_t>{0x20, 0x01, 0x0d, 0xb8}));
    lkInetAddr v6 = V6("::");
    ASSERT_TRUE(v6.deserialize(out, sizeof(out), 4, next));
    EXPECT_EQ(next, 20u);
    EXPECT_TRUE(v6 == V6("2001:db8::1"));
    lkInetAddr shortRead = V6("::");
    EXPECT_FALSE(shortRead.deserialize(out, sizeof(out), 5, next));
    EXPECT_TRUE(shortRead == V6("::")) << "nothing changed";
}

TEST(Addr, TheEdgeTexts) {
    struct Case {
        const char* text;
        bool valid;
        uint16_t family;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1:3074", true, LK_AF_INET, 3074},
        {"[::1]:3074", true, LK_AF_INET6, 3074},
        {"localhost:80", false, LK_AF_INET, 0},
        {"[0123456789012345678901234567890123456789012345678901234567890123456789]:1", false, LK_AF_INET, 0},
    };
    for (const Case& c : cases) {
        const lkAddr a(c.text);
        EXPECT_EQ(a.getAddress().isValid(), c.valid) << c.text;
        EXPECT_EQ(a.getAddress().getFamily(), c.family) << c.text;
        EXPECT_EQ(a.getPort(), c.port) << c.text;
        lkAddr viaSet("10.0.0.1:9");
        EXPECT_EQ(viaSet.set(c.text), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_TRUE(viaSet == lkAddr("10.0.0.1:9")) << c.text;
        }
    }
    // The default address's wire form.
    uint8_t out[6];
    uint32_t next = 0;
    ASSERT_TRUE(lkAddr().serialize(out, sizeof(out), 0, next));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00}));
}

TEST(SocketAddress, RoundTripsBothFamilies) {
    for (const lkInetAddr& address : {V4("127.0.0.1"), V6("fe80::1:2")}) {
        sockaddr_storage area;
        std::memset(&area, 0xEE, sizeof(area));
        socklen_t length = 0;
        ASSERT_TRUE(lkPlatform::toSockaddr(address, 3074, area, length));
        if (address.getFamily() == LK_AF_INET) {
            EXPECT_EQ(length, sizeof(sockaddr_in));
            EXPECT_EQ(area.ss_family, AF_INET);
            EXPECT_EQ(reinterpret_cast<sockaddr_in*>(&area)->sin_port, htons(3074));
        } else {
            EXPECT_EQ(length, sizeof(sockaddr_in6));
            EXPECT_EQ(area.ss_family, AF_INET6);
        }
        // The rest of the area is zeroed.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&area);
        for (size_t i = length; i < sizeof(area); ++i) ASSERT_EQ(bytes[i], 0) << i;
        lkInetAddr back;
        uint16_t port = 0;
        EXPECT_TRUE(lkPlatform::fromSockaddr(back, reinterpret_cast<sockaddr*>(&area), port));
        EXPECT_TRUE(back == address);
        EXPECT_EQ(port, 3074);
    }
}

TEST(SocketAddress, OtherFamiliesAreRefused) {
    lkInetAddr odd = V4("1.2.3.4");
    odd.setFamily(7);
    sockaddr_storage area;
    socklen_t length = 99;
    EXPECT_FALSE(lkPlatform::toSockaddr(odd, 1, area, length));

    sockaddr_un local;
    std::memset(&local, 0, sizeof(local));
    local.sun_family = AF_UNIX;
    lkInetAddr back = V4("1.2.3.4");
    uint16_t port = 77;
    EXPECT_FALSE(lkPlatform::fromSockaddr(back, reinterpret_cast<sockaddr*>(&local), port));
    EXPECT_EQ(back.getFamily(), AF_UNIX);
    EXPECT_EQ(Bytes(back, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(port, 77);
}

TEST(Addr, ParsesAddressAndPortText) {
    struct Case {
        const char* text;
        uint16_t family;
        const char* address;
        uint16_t port;
    } cases[] = {
        {"1.2.3.4:80", LK_AF_INET, "1.2.3.4", 80},
        {"1.2.3.4", LK_AF_INET, "1.2.3.4", 0},
        {"10.0.0.1:65535", LK_AF_INET, "10.0.0.1", 65535},
        {"[::1]:3074", LK_AF_INET6, "::1", 3074},
        {"[2001:db8::5]", LK_AF_INET6, "2001:db8::5", 0},
    };
    for (const Case& c : cases) {
        lkAddr a(c.text);
        lkInetAddr expected;
        ASSERT_EQ(lkPlatform::inetAddrFromText(expected, c.family, c.address), 1);
        EXPECT_TRUE(a.getAddress() == expected) << c.text;
        EXPECT_EQ(a.getPort(), c.port) << c.text;
    }
}

TEST(Addr, BadTextChangesNothing) {
    for (const char* bad : {"", "1.2.3.4:", "1.2.3.4:65536", "1.2.3.4:8x", "1.2.3.4:-1", "1.2.3.4:000080",
                            "[::1", "[::1]x", "[::1]:", "[1.2.3.4]:5", "999.1.1.1:5", "host:80", ":80", "::1"}) {
        lkAddr a("9.8.7.6:54");
        EXPECT_FALSE(a.setFromString(bad)) << bad;
        EXPECT_TRUE(a == lkAddr("9.8.7.6:54")) << bad;
    }
    lkAddr unset("not an address");
    EXPECT_TRUE(unset == lkAddr());
    EXPECT_FALSE(unset.getAddress().isValid());
    EXPECT_FALSE(unset.setFromString(nullptr));
}

TEST(Addr, WireFormIsTheAddressBytesThenTheLittleEndianPort) {
    lkAddr v4(V4("200.1.2.3"), 0x8001);
    uint8_t buffer[24];
    std::memset(buffer, 0xCC, sizeof(buffer));
    uint32_t next = 0;
    ASSERT_TRUE(v4.serialize(buffer, sizeof(buffer), 2, next));
    EXPECT_EQ(next, 8u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 9),
              (std::vector<uint8_t>{0xCC, 0xCC, 200, 1, 2, 3, 0x01, 0x80, 0xCC}));

    lkAddr v6(V6("::1"), 3074);
    ASSERT_TRUE(v6.serialize(buffer, sizeof(buffer), 0, next));
    EXPECT_EQ(next, 18u);
    EXPECT_EQ(buffer[15], 1);
    EXPECT_EQ(buffer[16], 3074 & 0xFF);
    EXPECT_EQ(buffer[17], 3074 >> 8);

    // Counting, and refusing to pass the end.
    EXPECT_TRUE(v4.serialize(nullptr, 0, 10, next));
    EXPECT_EQ(next, 16u);
    std::memset(buffer, 0xCC, sizeof(buffer));
    EXPECT_FALSE(v4.serialize(buffer, 7, 2, next));
    EXPECT_EQ(next, 8u);
    EXPECT_FALSE(v4.serialize(buffer, 4, 9, next));
    for (uint8_t b : buffer) ASSERT_EQ(b, 0xCC);
}

TEST(Addr, ReadsAsManyAddressBytesAsItsOwnFamilyTakes) {
    const uint8_t wire[] = {0xFF, 127, 0, 0, 1, 0x39, 0x30, 0xAA, 0xBB};
    lkAddr fresh;
    uint32_t next = 0;
    ASSERT_TRUE(fresh.deserialize(wire, sizeof(wire), 1, next));
    EXPECT_EQ(next, 7u);
    EXPECT_TRUE(fresh == lkAddr("127.0.0.1:12345"));

    // Too short: nothing changes.
    lkAddr kept("1.1.1.1:1");
    EXPECT_FALSE(kept.deserialize(wire, 6, 1, next));
    EXPECT_FALSE(kept.deserialize(wire, sizeof(wire), 10, next));
    EXPECT_FALSE(kept.deserialize(nullptr, 100, 0, next));
    EXPECT_TRUE(kept == lkAddr("1.1.1.1:1"));

    // An IPv6 object reads 16 address bytes; the round trip is exact.
    lkAddr v6("[2001:db8::42]:65000");
    uint8_t buffer[18];
    ASSERT_TRUE(v6.serialize(buffer, sizeof(buffer), 0, next));
    lkAddr into("[::]");
    ASSERT_TRUE(into.deserialize(buffer, sizeof(buffer), 0, next));
    EXPECT_EQ(next, 18u);
    EXPECT_TRUE(into == v6);
    EXPECT_FALSE(into.deserialize(buffer, 17, 0, next));
}

TEST(Addr, HashesTheWireFormWithSignedBytes) {
    // Wire form C8 01 02 03 01 80: two bytes above 127.
    EXPECT_EQ(lkAddr(V4("200.1.2.3"), 0x8001).getHash(), 0x134047ABu);
    EXPECT_EQ(lkAddr().getHash(), lkAddr(lkInetAddr(), 0).getHash());
    EXPECT_NE(lkAddr("1.2.3.4:5").getHash(), lkAddr("1.2.3.4:6").getHash());
}

TEST(Addr, TextIsAddressColonPort) {
    char text[64];
    EXPECT_EQ(lkAddr("1.2.3.4:80").toString(text, sizeof(text)), 10);
    EXPECT_STREQ(text, "1.2.3.4:80");
    EXPECT_EQ(lkAddr("[::1]:3074").toString(text, sizeof(text)), 10);
    EXPECT_STREQ(text, "[::1]:3074");
    char small[5];
    EXPECT_EQ(lkAddr("1.2.3.4:80").toString(small, sizeof(small)), 10);
    EXPECT_STREQ(small, "1.2.");
    // The unset address has no text of its own: a colon and the port.
    EXPECT_EQ(lkAddr().toString(text, sizeof(text)), 2);
    EXPECT_STREQ(text, ":0");
    lkAddr unsetWithPort;
    unsetWithPort.setPort(3074);
    EXPECT_EQ(unsetWithPort.toString(text, sizeof(text)), 5);
    EXPECT_STREQ(text, ":3074");
    EXPECT_EQ(lkAddr("10.0.0.1:3074").toString(text, sizeof(text)), 13);
    EXPECT_STREQ(text, "10.0.0.1:3074");
}

TEST(Addr, EqualityNeedsPortAndAddress) {
    EXPECT_TRUE(lkAddr("1.2.3.4:5") == lkAddr(V4("1.2.3.4"), 5));
    EXPECT_TRUE(lkAddr("1.2.3.4:5") != lkAddr("1.2.3.4:6"));
    EXPECT_TRUE(lkAddr("1.2.3.4:5") != lkAddr("1.2.3.5:5"));
    lkAddr copy(lkAddr("[::1]:9"));
    EXPECT_TRUE(copy == lkAddr("[::1]:9"));
    copy.setPort(10);
    EXPECT_EQ(copy.getPort(), 10);
}

}  // namespace
