// The relay's identifiers and wire forms: session id and key, the
// serialized relay address with its Fletcher-16 checksum, and the relay
// credentials blob, byte for byte.
#include "online/sdk/net/relay/lk_relay_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string ToHex(const Bytes& bytes) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

void Append(Bytes& out, const std::string& text, bool zero = true) {
    out.insert(out.end(), text.begin(), text.end());
    if (zero) out.push_back(0);
}

// The checksum of the test's own: Fletcher-16 written out plainly.
void AppendChecksum(Bytes& out) {
    unsigned a = 0, b = 0;
    for (uint8_t byte : out) {
        a = (a + byte) % 255;
        b = (b + a) % 255;
    }
    out.push_back(uint8_t(b));
    out.push_back(uint8_t(a));
}

lkMessageRelaySessionId IdFrom(const Bytes& bytes) {
    lkMessageRelaySessionId id;
    std::memcpy(id.getBytes(), bytes.data(), lkMessageRelaySessionId::kSize);
    return id;
}

lkMessageRelaySessionKey KeyFrom(uint8_t first) {
    lkMessageRelaySessionKey key;
    for (uint32_t i = 0; i < lkMessageRelaySessionKey::kSize; ++i) key.getBytes()[i] = uint8_t(0x10 + i);
    key.getBytes()[0] = first;
    return key;
}

const Bytes kIdBytes = {0xE2, 1, 2, 3, 4, 5, 6, 7};

// A serialized address built field by field from the layout.
Bytes AddressBytes(const std::string& name, const Bytes& id = kIdBytes, uint8_t keyFirst = 0x1D) {
    Bytes out = {0x08, 0x02};
    Append(out, name);
    out.push_back(0xF2);
    out.insert(out.end(), {192, 0, 2, 1, 0x13, 0x88});
    out.push_back(0x0A);
    out.insert(out.end(), id.begin(), id.end());
    out.push_back(0x0B);
    for (uint32_t i = 0; i < 16; ++i) out.push_back(i == 0 ? keyFirst : uint8_t(0x10 + i));
    AppendChecksum(out);
    return out;
}

struct Decoded {
    lkString name{"untouched"};
    lkAddr transport{"9.9.9.9:9"};
    lkMessageRelaySessionId id;
    lkMessageRelaySessionKey key;
    bool ok = false;

    explicit Decoded(const Bytes& bytes) {
        ok = lkMessageRelayAddress::deserialize(bytes.data(), uint32_t(bytes.size()), name, transport, id, key);
    }

    bool untouched() const {
        return std::string(name.getBuffer()) == "untouched" && transport == lkAddr("9.9.9.9:9") && !id.isValid() &&
               !key.isValid();
    }
};

std::string AddrText(const lkAddr& address) {
    char text[64] = {};
    address.toString(text, sizeof(text));
    return text;
}

// --- session id and key ---

TEST(RelayIds, SessionIdTextForms) {
    lkMessageRelaySessionId id = IdFrom(kIdBytes);
    EXPECT_TRUE(id.isValid());
    EXPECT_STREQ(id.toString(), "SID:2e10203040506070");
    id.invalidate();
    EXPECT_FALSE(id.isValid());
    EXPECT_STREQ(id.toString(), "SID:INVALID");
    EXPECT_STREQ(lkMessageRelaySessionId().toString(), "SID:INVALID");
    EXPECT_STREQ(IdFrom({0xE2, 0xAB, 0xFF, 0, 0x10, 0x0F, 0xF0, 0x5A}).toString(), "SID:2ebaff0001f00fa5");
}

TEST(RelayIds, GenerateAndCompare) {
    lkMessageRelaySessionId a;
    lkMessageRelaySessionId b;
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(a.getBytes()[0], 0xFF);
    EXPECT_FALSE(a != b);
    a.generate();
    b.generate();
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(a.getBytes()[0], 0xE2);
    EXPECT_TRUE(a != b);
    b = a;
    EXPECT_FALSE(a != b);
    b.getBytes()[7] ^= 1;
    EXPECT_TRUE(a != b);

    lkMessageRelaySessionKey k;
    lkMessageRelaySessionKey l;
    EXPECT_FALSE(k.isValid());
    k.generate();
    l.generate();
    EXPECT_TRUE(k.isValid());
    EXPECT_EQ(k.getBytes()[0], 0x1D);
    EXPECT_TRUE(k != l);
    k.invalidate();
    EXPECT_FALSE(k.isValid());
}

TEST(RelayIds, ServerIdIsTheNamePointer) {
    static const char kName[] = "relay-1";
    static const char kSameText[] = "relay-1";
    lkMessageRelayServerId none;
    EXPECT_FALSE(none.isValid());
    EXPECT_STREQ(none.toString(), "INVALID");
    lkMessageRelayServerId a(kName);
    EXPECT_TRUE(a.isValid());
    EXPECT_STREQ(a.toString(), "relay-1");
    EXPECT_EQ(a, lkMessageRelayServerId(kName));
    // Only interning makes equal names equal ids.
    EXPECT_NE(a, lkMessageRelayServerId(kSameText));
    EXPECT_NE(a, none);
}

// --- checksum ---

TEST(RelayIds, Fletcher16KnownAnswers) {
    struct Case {
        std::string data;
        uint16_t sum;
    };
    const Case cases[] = {{"", 0}, {"abcde", 0xC8F0}, {"abcdef", 0x2057}, {"abcdefgh", 0x0627}};
    for (const Case& c : cases) {
        EXPECT_EQ(lkRelayFletcher16(reinterpret_cast<const uint8_t*>(c.data.data()), uint32_t(c.data.size())), c.sum)
            << c.data;
    }
    // Sums stay below 255: 255 bytes of 0xFF sum to 0.
    const Bytes ones(255, 0xFF);
    EXPECT_EQ(lkRelayFletcher16(ones.data(), uint32_t(ones.size())), 0);
}

// --- serialized address ---

lkMessageRelayAddress MakeAddress(const char* name, const char* transport = "192.0.2.1:5000") {
    return lkMessageRelayAddress(lkMessageRelayServerId(name), lkAddr(transport), IdFrom(kIdBytes), KeyFrom(0x1D));
}

TEST(RelayIds, SerializedAddressIsByteExact) {
    const lkMessageRelayAddress address = MakeAddress("relay");
    uint8_t buffer[106];
    const int32_t n = lkMessageRelayAddress::serialize(address, buffer, sizeof(buffer));
    ASSERT_EQ(n, 43);
    EXPECT_EQ(ToHex(Bytes(buffer, buffer + n)), ToHex(AddressBytes("relay")));
    EXPECT_EQ(ToHex(Bytes(buffer, buffer + 15)), "080272656c617900f2c00002011388");
}

TEST(RelayIds, SerializedSizeFollowsTheName) {
    const std::string empty;
    const std::string longest(63, 'n');
    const std::string tooLong(64, 'n');
    uint8_t buffer[128];
    EXPECT_EQ(lkMessageRelayAddress::serialize(MakeAddress(empty.c_str()), buffer, sizeof(buffer)), 38);
    EXPECT_EQ(lkMessageRelayAddress::serialize(MakeAddress(longest.c_str()), buffer, sizeof(buffer)), 101);
    // A name the reader would refuse is not written.
    EXPECT_EQ(lkMessageRelayAddress::serialize(MakeAddress(tooLong.c_str()), buffer, sizeof(buffer)), -1);

    Decoded longestRead(AddressBytes(longest));
    ASSERT_TRUE(longestRead.ok);
    EXPECT_EQ(std::string(longestRead.name.getBuffer()), longest);
    Decoded tooLongRead(AddressBytes(tooLong));
    EXPECT_FALSE(tooLongRead.ok);
    EXPECT_TRUE(tooLongRead.untouched());
}

TEST(RelayIds, RoundTrip) {
    lkMessageRelaySessionId id;
    id.generate();
    lkMessageRelaySessionKey key;
    key.generate();
    const lkMessageRelayAddress address(lkMessageRelayServerId("turn.example"), lkAddr("10.20.30.40:65535"), id, key);
    uint8_t buffer[lkMessageRelayAddress::kMaxSerializedSize];
    const int32_t n = lkMessageRelayAddress::serialize(address, buffer, sizeof(buffer));
    ASSERT_GT(n, 0);
    Decoded decoded(Bytes(buffer, buffer + n));
    ASSERT_TRUE(decoded.ok);
    EXPECT_STREQ(decoded.name.getBuffer(), "turn.example");
    EXPECT_EQ(AddrText(decoded.transport), "10.20.30.40:65535");
    EXPECT_FALSE(decoded.id != id);
    EXPECT_FALSE(decoded.key != key);
}

TEST(RelayIds, ChecksumAndTrailingBytes) {
    const Bytes good = AddressBytes("relay");
    ASSERT_TRUE(Decoded(good).ok);
    // One added to a byte of the session key.
    Bytes changed = good;
    changed[good.size() - 2 - 16 + 3] += 1;
    Decoded refused(changed);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.untouched());
    Bytes badSum = good;
    badSum.back() ^= 1;
    EXPECT_FALSE(Decoded(badSum).ok);
    Bytes trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    EXPECT_TRUE(Decoded(trailing).ok);
}

TEST(RelayIds, SessionFieldChecks) {
    // A session id not starting with 0xE2 is refused, even with a right sum.
    EXPECT_FALSE(Decoded(AddressBytes("relay", {0xE3, 1, 2, 3, 4, 5, 6, 7})).ok);
    EXPECT_FALSE(Decoded(AddressBytes("relay", {0xFF, 1, 2, 3, 4, 5, 6, 7})).ok);
    // A session key's first byte is not checked.
    Decoded key(AddressBytes("relay", kIdBytes, 0x77));
    ASSERT_TRUE(key.ok);
    EXPECT_EQ(key.key.getBytes()[0], 0x77);
    EXPECT_FALSE(key.key.isValid());
    EXPECT_EQ(key.key.getBytes()[1], 0x11);
}

TEST(RelayIds, MalformedAddresses) {
    const Bytes good = AddressBytes("relay");
    // Every field's tag, and the format byte.
    for (size_t at : {size_t(0), size_t(1), size_t(8), size_t(15), size_t(24)}) {
        Bytes bad = good;
        bad[at] ^= 0x40;
        bad.resize(bad.size() - 2);
        AppendChecksum(bad);
        EXPECT_FALSE(Decoded(bad).ok) << at;
    }
    // Cut short anywhere.
    for (size_t length = 0; length < good.size(); ++length) {
        Decoded cut(Bytes(good.begin(), good.begin() + long(length)));
        EXPECT_FALSE(cut.ok) << length;
        EXPECT_TRUE(cut.untouched()) << length;
    }
    lkString name;
    lkAddr transport;
    lkMessageRelaySessionId id;
    lkMessageRelaySessionKey key;
    EXPECT_FALSE(lkMessageRelayAddress::deserialize(nullptr, 40, name, transport, id, key));
}

TEST(RelayIds, InvalidAddressesDoNotSerialize) {
    lkMessageRelaySessionId invalidId;
    struct Case {
        const char* what;
        lkMessageRelayAddress address;
        bool valid;
    };
    const Case cases[] = {
        {"complete", MakeAddress("relay"), true},
        {"port 0", MakeAddress("relay", "192.0.2.1:0"), false},
        {"0.0.0.0", MakeAddress("relay", "0.0.0.0:5000"), false},
        {"no server", lkMessageRelayAddress(lkMessageRelayServerId(), lkAddr("192.0.2.1:5000"), IdFrom(kIdBytes),
                                            KeyFrom(0x1D)),
         false},
        {"invalid id",
         lkMessageRelayAddress(lkMessageRelayServerId("relay"), lkAddr("192.0.2.1:5000"), invalidId, KeyFrom(0x1D)),
         false},
        {"IPv6", MakeAddress("relay", "[2001:db8::1]:5000"), false},
        {"default", lkMessageRelayAddress(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.address.isValid(), c.valid) << c.what;
        uint8_t buffer[106];
        EXPECT_EQ(lkMessageRelayAddress::serialize(c.address, buffer, sizeof(buffer)) > 0, c.valid) << c.what;
    }
    // The key is not part of validity, but an invalid one is not written.
    const lkMessageRelayAddress noKey(lkMessageRelayServerId("relay"), lkAddr("192.0.2.1:5000"), IdFrom(kIdBytes),
                                      lkMessageRelaySessionKey());
    EXPECT_TRUE(noKey.isValid());
    uint8_t buffer[106];
    EXPECT_EQ(lkMessageRelayAddress::serialize(noKey, buffer, sizeof(buffer)), -1);
    // Every buffer short of the whole form.
    for (uint32_t size = 0; size < 43; ++size)
        EXPECT_EQ(lkMessageRelayAddress::serialize(MakeAddress("relay"), buffer, size), -1) << size;
    EXPECT_EQ(lkMessageRelayAddress::serialize(MakeAddress("relay"), buffer, 43), 43);
    EXPECT_EQ(lkMessageRelayAddress::serialize(MakeAddress("relay"), nullptr, 106), -1);
}

TEST(RelayIds, DefaultAddress) {
    const lkMessageRelayAddress address;
    EXPECT_FALSE(address.getServerId().isValid());
    EXPECT_EQ(AddrText(address.getTransportAddress()), "0.0.0.0:0");
    EXPECT_FALSE(address.getSessionId().isValid());
    EXPECT_FALSE(address.getSessionKey().isValid());
}

// --- credentials blob ---

Bytes CredentialsBytes(const std::string& name, const std::string& user, const std::string& password) {
    Bytes out = {0x03, 0x02};
    Append(out, name);
    out.push_back(0xF2);
    out.insert(out.end(), {127, 0, 0, 1, 0x0D, 0x96});
    Append(out, user);
    out.push_back(0xF4);
    Append(out, password);
    out.push_back(0xF4);
    out.push_back(0xF3);
    return out;
}

struct Credentials {
    lkString name{"n"};
    lkAddr server{"9.9.9.9:9"};
    lkString user{"u"};
    lkString password{"p"};
    bool ok = false;

    explicit Credentials(const Bytes& blob) {
        ok = lkParseRelayCredentials(blob.data(), uint32_t(blob.size()), name, server, user, password);
    }

    bool untouched() const {
        return std::string(name.getBuffer()) == "n" && server == lkAddr("9.9.9.9:9") &&
               std::string(user.getBuffer()) == "u" && std::string(password.getBuffer()) == "p";
    }
};

TEST(RelayIds, CredentialsBlob) {
    Bytes blob = CredentialsBytes("relay.test", "player", "secret");
    EXPECT_EQ(ToHex(Bytes(blob.begin(), blob.begin() + 20)), "030272656c61792e7465737400f27f0000010d96");
    blob.insert(blob.end(), {0xAA, 0xBB});  // ignored
    Credentials parsed(blob);
    ASSERT_TRUE(parsed.ok);
    EXPECT_STREQ(parsed.name.getBuffer(), "relay.test");
    EXPECT_EQ(AddrText(parsed.server), "127.0.0.1:3478");
    EXPECT_STREQ(parsed.user.getBuffer(), "player");
    EXPECT_STREQ(parsed.password.getBuffer(), "secret");

    const std::string t127(127, 'c');
    Credentials longest(CredentialsBytes(std::string(63, 'n'), t127, t127));
    ASSERT_TRUE(longest.ok);
    EXPECT_EQ(std::string(longest.password.getBuffer()), t127);
    EXPECT_TRUE(Credentials(CredentialsBytes("", "", "")).ok);
}

TEST(RelayIds, MalformedCredentials) {
    const std::string t128(128, 'c');
    const Bytes good = CredentialsBytes("relay", "player", "secret");
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"user too long", CredentialsBytes("relay", t128, "secret")},
        {"password too long", CredentialsBytes("relay", "player", t128)},
        {"name too long", CredentialsBytes(std::string(64, 'n'), "player", "secret")},
    };
    // Format, name tags, both separators and the end tag.
    const size_t tags[] = {0, 1, 8, 22, 30, 31};
    ASSERT_EQ(good.size(), 32u);
    for (size_t at : tags) {
        Bytes bad = good;
        bad[at] ^= 0x40;
        cases.emplace_back("tag at " + std::to_string(at), bad);
    }
    for (size_t length = 0; length < good.size(); ++length)
        cases.emplace_back("cut at " + std::to_string(length), Bytes(good.begin(), good.begin() + long(length)));
    for (const auto& c : cases) {
        Credentials parsed(c.second);
        EXPECT_FALSE(parsed.ok) << c.first;
        EXPECT_TRUE(parsed.untouched()) << c.first;
    }
    lkString a, b, c;
    lkAddr d;
    EXPECT_FALSE(lkParseRelayCredentials(nullptr, 10, a, d, b, c));
}

}  // namespace
