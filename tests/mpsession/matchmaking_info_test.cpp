// The session record as the matchmaking service gets it (the SDK's fields,
// then the game's as one tagged blob) and gives it back (the SDK's fields
// with the id and the count, then the game's flat), the host address it
// decodes, and the search criteria's tagged form; wire bytes written by hand.
#include "multiplayer/session/session_matchmaking_info.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "tests/mpsession/mp_session_util.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// Tagged fields, as a type-checked byte buffer holds them: a tag byte, then
// the value little-endian.
struct Tagged {
    Bytes b;
    // Shifts out the lowest byte first, so le(0xFFFFFFF0, 4) appends F0 FF FF FF. It returns
    // *this, as the other writers do, so that a record can be written as one chain.
    Tagged& le(u64 v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(u8(v >> (8 * i)));
        return *this;
    }
    Tagged& u32v(u32 v) {
        b.push_back(8);
        return le(v, 4);
    }
    // The cast through u32 keeps the two's complement bits: -5 becomes the tag 7 and then FB FF FF
    // FF.
    Tagged& i32v(i32 v) {
        b.push_back(7);
        return le(u32(v), 4);
    }
    // The float's bits are copied, not converted: 0.25 is 0x3E800000 and goes out as 13, 00 00 80
    // 3E.
    Tagged& f32v(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        b.push_back(13);
        return le(bits, 4);
    }
    // The length is itself a tagged u32, so a blob costs 6 bytes on top of its content: the tag
    // 19, the tag 8 and four length bytes. A 16-byte key therefore takes 22 bytes.
    Tagged& blob(const Bytes& data) {
        b.push_back(19);
        b.push_back(8);
        le(u32(data.size()), 4);
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    // Text has no length in front and ends at its zero byte; "Ch 7" takes 6 bytes with the tag and
    // the terminator.
    Tagged& text(const std::string& s) {
        b.push_back(16);
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
};

// Consecutive byte values make a shifted or truncated copy show up in a comparison. Sequence(0x20,
// 16) runs from 0x20 to 0x2F.
Bytes Sequence(u8 first, u32 n) {
    Bytes out;
    for (u32 i = 0; i < n; ++i) out.push_back(u8(first + i));
    return out;
}

// A peer's address set in its 37-byte form.
Bytes HostBytes() {
    Bytes out(lkCommonAddr::kSerializedSize);
    EXPECT_TRUE(mptest::PlainSet("10.3.0.1:3074", "198.51.100.20:41000")->serializeBytes(out.data()));
    return out;
}

// Gives the fields values that differ from the defaults and mostly from one another, negative ones
// included, so that a swapped or skipped field changes the bytes. The session id and the player
// count stay at their defaults because they come from the service. OwnFields() and ServiceFields()
// repeat these values by hand, so a change here has to be made there too.
CSessionMatchMakingInfo Filled() {
    CSessionMatchMakingInfo info(3, 14);
    EXPECT_TRUE(info.setHostAddr(mptest::PlainSet("10.3.0.1:3074", "198.51.100.20:41000")));
    info.SetGameType(9);
    info.SetMaxPlayers(8);
    const Bytes key = Sequence(0x20, 16);
    info.SetSessionKey(lkSecurityKey(key.data()));
    u8 opaque[CSessionMatchMakingInfo::kOpaqueSize];
    for (u32 i = 0; i < sizeof opaque; ++i) opaque[i] = u8(0x80 + i);
    info.SetOpaqueBlock(opaque);
    info.SetName("Ch 7");
    info.SetValue0(-5);
    info.SetValue1(6);
    info.SetValue2(0xFFFFFFF0u);
    info.SetGameMode(2);
    info.SetSubGameMode(-1);
    info.SetChannel(1207);
    info.SetInstrument(4);
    info.SetTimeOffset(-3600);
    for (u32 i = 0; i < 4; ++i) {
        // The filters become -5, 5, 15 and 25, the sort values 0.25, 0.5, 0.75 and 1.0. These
        // quarters are exact in binary, so they can be compared with ==.
        info.SetFilter(i, i32(i) * 10 - 5);
        info.SetSort(i, 0.25f * f32(i + 1));
    }
    return info;
}

// The game's fields of Filled() as they are written.
Bytes OwnFields(const std::string& name = "Ch 7", u32 keySize = 16, u32 opaqueSize = 60) {
    // The parameters let a test write a longer name or a blob of the wrong size while the rest
    // stays as in Filled(). With the defaults the result is 184 bytes: 22 for the key, 66 for the
    // opaque block, 6 for the name and 18 numbers of 5 bytes.
    Tagged t;
    t.blob(Sequence(0x20, keySize)).blob(Sequence(0x80, opaqueSize)).text(name).u32v(3).u32v(14).i32v(-5).u32v(6).u32v(
        0xFFFFFFF0u);
    // Game mode, sub mode, channel, instrument and time offset, in that order; then come all the
    // filters before the first sort value.
    t.i32v(2).i32v(-1).i32v(1207).i32v(4).i32v(-3600);
    for (int i = 0; i < 4; ++i) t.i32v(i * 10 - 5);
    for (int i = 0; i < 4; ++i) t.f32v(0.25f * f32(i + 1));
    return t.b;
}

// The SDK's fields of a search result for Filled(): the host address, the
// id the service gave the session, game type, player limit and count.
Bytes ServiceFields(u32 players = 3) {
    Tagged t;
    // These are 43 + 14 + 3 * 5 = 72 bytes. The id and the count appear only in this direction;
    // the record that serialize() writes has neither.
    t.blob(HostBytes()).blob(Sequence(0x41, 8)).u32v(9).u32v(8).u32v(players);
    return t.b;
}

Bytes Joined(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A reply buffer holding exactly these bytes.
struct Reply {
    explicit Reply(const Bytes& data) : buffer(u32(data.size()), true) {
        // An empty vector may hand out a null pointer, so nothing is written for it. The first
        // round of the short reply test, with zero bytes, comes this way.
        if (!data.empty()) buffer.writeBytes(data.data(), u32(data.size()));
    }
    lkByteBuffer buffer;
};

Bytes Data(const lkByteBuffer& b) { return Bytes(b.getData(), b.getData() + b.getDataSize()); }

// Leaves out the host address, the session id and the player count, which a record that was sent
// and one that was received don't have in common. Callers check those three themselves.
void ExpectSameOwnFields(const CSessionMatchMakingInfo& a, const CSessionMatchMakingInfo& b) {
    EXPECT_EQ(a.GetGameType(), b.GetGameType());
    EXPECT_EQ(a.GetMaxPlayers(), b.GetMaxPlayers());
    EXPECT_EQ(a.GetSessionKey(), b.GetSessionKey());
    EXPECT_EQ(std::memcmp(a.GetOpaqueBlock(), b.GetOpaqueBlock(), CSessionMatchMakingInfo::kOpaqueSize), 0);
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetVersionMajor(), b.GetVersionMajor());
    EXPECT_EQ(a.GetVersionMinor(), b.GetVersionMinor());
    EXPECT_EQ(a.GetValue0(), b.GetValue0());
    EXPECT_EQ(a.GetValue1(), b.GetValue1());
    EXPECT_EQ(a.GetValue2(), b.GetValue2());
    EXPECT_EQ(a.GetGameMode(), b.GetGameMode());
    EXPECT_EQ(a.GetSubGameMode(), b.GetSubGameMode());
    EXPECT_EQ(a.GetChannel(), b.GetChannel());
    EXPECT_EQ(a.GetInstrument(), b.GetInstrument());
    EXPECT_EQ(a.GetTimeOffset(), b.GetTimeOffset());
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(a.GetFilter(i), b.GetFilter(i));
        EXPECT_EQ(a.GetSort(i), b.GetSort(i));
    }
}

}  // namespace

TEST(SessionMatchMakingInfo, DefaultsAndVersion) {
    const CSessionMatchMakingInfo plain;
    EXPECT_EQ(plain.GetVersionMajor(), 0u);
    EXPECT_EQ(plain.GetSessionId(), lkSecurityId());
    // A default id is not all zeros: the last of its 8 bytes is 1, and so is the last of the key's
    // 16. Code that looks for an unset id has to compare with a default one, not with zero.
    EXPECT_EQ(plain.GetSessionId().getBytes()[7], 0x01);
    EXPECT_EQ(plain.GetSessionKey(), lkSecurityKey());
    EXPECT_EQ(plain.GetSessionKey().getBytes()[15], 0x01);
    EXPECT_STREQ(plain.GetName(), "");
    EXPECT_EQ(plain.GetGameType(), 0u);
    EXPECT_EQ(plain.GetPlayerCount(), 0u);
    const CSessionMatchMakingInfo versioned(2, 9);
    EXPECT_EQ(versioned.GetVersionMajor(), 2u);
    EXPECT_EQ(versioned.GetVersionMinor(), 9u);
    EXPECT_EQ(versioned.GetGameMode(), 0);
    EXPECT_EQ(versioned.GetSort(3), 0.0f);
    // Both report the size of the object in memory, which is not the number of bytes serialize()
    // writes.
    EXPECT_EQ(versioned.GetSize(), sizeof(CSessionMatchMakingInfo));
    EXPECT_EQ(versioned.sizeOf(), sizeof(CSessionMatchMakingInfo));
}

TEST(SessionMatchMakingInfo, SdkFieldsThenTheOwnFieldsAsOneBlob) {
    lkByteBuffer task(1024, true);
    ASSERT_TRUE(Filled().serialize(task));
    Tagged expected;
    // Only the host address, game type and player limit stand on their own. The 184 bytes of the
    // game's fields follow inside a single blob with its own 6-byte header.
    expected.blob(HostBytes()).u32v(9).u32v(8).blob(OwnFields());
    EXPECT_EQ(Data(task), expected.b);
}

TEST(SessionMatchMakingInfo, ResultsAreReadFlatAfterTheServiceUnpacksTheBlob) {
    // The service keeps the blob's content and sends it back field by field
    // after its own copy of the SDK's fields.
    lkByteBuffer task(1024, true);
    const CSessionMatchMakingInfo sent = Filled();
    ASSERT_TRUE(sent.serialize(task));
    const Bytes out = Data(task);
    // The address blob takes 6 + 37 bytes and the two numbers 5 each, 53 in all. Skipping the
    // 6-byte header of the game's blob as well puts the start of its content at byte 59.
    const size_t sdkPart = 6 + HostBytes().size() + 5 + 5;
    const Bytes flat(out.begin() + sdkPart + 6, out.end());
    EXPECT_EQ(flat, OwnFields());
    Reply reply(Joined(ServiceFields(), flat));
    CSessionMatchMakingInfo result;
    ASSERT_TRUE(result.deserialize(reply.buffer));
    ExpectSameOwnFields(result, sent);
    EXPECT_EQ(result.GetSessionId(), lkSecurityId(Sequence(0x41, 8).data()));
    EXPECT_EQ(result.GetPlayerCount(), 3u);
    EXPECT_EQ(result.m_hostAddrSize, lkCommonAddr::kSerializedSize);
    EXPECT_EQ(Bytes(result.m_hostAddr, result.m_hostAddr + result.m_hostAddrSize), HostBytes());
    // With nothing left unread the reader took exactly one record, which matters because a search
    // reply holds several one after another.
    EXPECT_EQ(reply.buffer.getUnreadSize(), 0u);
}

TEST(SessionMatchMakingInfo, KeyAndBlockOfTheWrongSizeAreRefused) {
    struct Case {
        u32 key, opaque;
        // Only exactly 16 and 60 bytes pass; one byte less, one byte more and an empty key are
        // refused.
        bool read;
    } cases[] = {{16, 60, true}, {15, 60, false}, {17, 60, false}, {0, 60, false},
                 {16, 59, false}, {16, 61, false}};
    for (const Case& c : cases) {
        Reply reply(Joined(ServiceFields(), OwnFields("Ch 7", c.key, c.opaque)));
        CSessionMatchMakingInfo result;
        EXPECT_EQ(result.deserialize(reply.buffer), c.read) << c.key << " " << c.opaque;
        if (!c.read) {
            // The version follows both blobs on the wire, so a refusal at either of them leaves it
            // at its default of 0.
            EXPECT_EQ(result.GetVersionMajor(), 0u);
            EXPECT_EQ(result.GetPlayerCount(), 3u);  // read before the key
        }
    }
}

TEST(SessionMatchMakingInfo, EveryShortReplyIsRefusedKeepingWhatWasRead) {
    const Bytes whole = Joined(ServiceFields(), OwnFields());
    // Tries each proper prefix of the record, from no bytes at all to one byte short, so the cuts
    // fall inside tags, lengths, blobs and the name as well as between fields.
    for (size_t n = 0; n < whole.size(); ++n) {
        Reply reply(Bytes(whole.begin(), whole.begin() + n));
        CSessionMatchMakingInfo result;
        EXPECT_FALSE(result.deserialize(reply.buffer)) << n;
    }
    // Cut inside the sort values: what came before them stays read.
    Reply reply(Bytes(whole.begin(), whole.end() - 3));
    CSessionMatchMakingInfo result;
    EXPECT_FALSE(result.deserialize(reply.buffer));
    // Losing 3 bytes leaves the last sort value with its tag and one byte. Values are stored as
    // they are read, with no rollback, so a caller must not take a record as complete when
    // deserialize() returned false.
    EXPECT_EQ(result.GetGameType(), 9u);
    EXPECT_EQ(result.GetTimeOffset(), -3600);
    EXPECT_EQ(result.GetFilter(3), 25);
    // The third sort value, 0.25 * 3, is the last one that arrived whole.
    EXPECT_EQ(result.GetSort(2), 0.75f);
}

TEST(SessionMatchMakingInfo, LongNamesKeepSixtyThreeCharactersEverywhere) {
    const std::string name(70, 'x');
    CSessionMatchMakingInfo info = Filled();
    info.SetName(name.c_str());
    EXPECT_EQ(std::string(info.GetName()), name.substr(0, 63));
    lkByteBuffer task(1024, true);
    ASSERT_TRUE(info.serialize(task));
    Tagged expected;
    // The name is already cut when it is stored, so the wire carries 63 characters and the
    // enclosing blob's length shrinks to match.
    expected.blob(HostBytes()).u32v(9).u32v(8).blob(OwnFields(name.substr(0, 63)));
    EXPECT_EQ(Data(task), expected.b);
    // A longer name from the service is cut as it is read.
    Reply reply(Joined(ServiceFields(), OwnFields(name)));
    CSessionMatchMakingInfo result;
    ASSERT_TRUE(result.deserialize(reply.buffer));
    EXPECT_EQ(std::string(result.GetName()), name.substr(0, 63));
    // The reader has to step over all 70 characters although it keeps 63. If it stopped at the
    // limit, the rest of the name would be taken for the next tag and the fields behind it would
    // be lost.
    EXPECT_EQ(result.GetTimeOffset(), -3600);
    info.SetName(nullptr);
    EXPECT_STREQ(info.GetName(), "");
}

TEST(SessionMatchMakingInfo, ResetKeepsTheHostAddressAndTheVersion) {
    CSessionMatchMakingInfo info = Filled();
    // Filled() leaves the id and the count at their defaults, so they are set here; otherwise the
    // checks after Reset() would pass without it doing anything.
    u8 id[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    info.SetSessionId(lkSecurityId(id));
    info.SetPlayerCount(4);
    info.Reset();
    EXPECT_EQ(info.GetVersionMajor(), 3u);
    EXPECT_EQ(info.GetVersionMinor(), 14u);
    // A new record of the same version is the yardstick, so the game type, player limit, key,
    // block and name must all be back at their defaults.
    ExpectSameOwnFields(info, CSessionMatchMakingInfo(3, 14));
    EXPECT_EQ(info.GetSessionId(), lkSecurityId());
    EXPECT_EQ(info.GetPlayerCount(), 0u);
    EXPECT_EQ(Bytes(info.m_hostAddr, info.m_hostAddr + info.m_hostAddrSize), HostBytes());
}

TEST(SessionMatchMakingInfo, AFailedWriteLeavesTheTaskBufferAsItWas) {
    // Room for the SDK's fields but not for the blob.
    for (u32 room : {20u, 100u}) {
        lkByteBuffer task(room, true);
        // The marker makes the buffer non-empty beforehand, so a failed write has to go back to
        // this position and not simply to zero. Its 5 bytes count too: with 20 bytes of room the
        // 43-byte address blob no longer fits, with 100 the address and both numbers end at 58 and
        // the 190-byte blob fails.
        ASSERT_TRUE(task.writeUInt32(77));
        const u32 before = task.getDataSize();
        EXPECT_FALSE(Filled().serialize(task)) << room;
        EXPECT_EQ(task.getDataSize(), before) << room;
    }
}

TEST(SessionMatchMakingInfo, SessionIdFromItsHolder) {
    CSessionMatchMakingInfo info;
    const lkSessionID holder(lkSecurityId(Sequence(0x70, 8).data()));
    info.SetSessionIdFrom(holder);
    EXPECT_EQ(info.GetSessionId(), holder.getId());
}

namespace {
uint16_t FreePort() {
    // Binding the zeroed address asks for port 0, for which the system picks a free port. The
    // socket is closed before the number is returned so that the network can bind the port itself.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    bind(s, reinterpret_cast<sockaddr*>(&in), sizeof(in));
    const uint16_t port = nettest::LocalPort(s);
    close(s);
    return port;
}
}  // namespace

TEST(SessionMatchMakingInfo, HostAddressDecodesAgainstTheNetworksOwnSet) {
    CSessionMatchMakingInfo none;
    // The reference starts out set, so the check below shows that a record without an address
    // clears it and does not just leave it alone.
    lkReference<lkCommonAddr> host = mptest::PlainSet("1.2.3.4:5", "6.7.8.9:10");
    none.GetHostAddress(host);
    EXPECT_FALSE(host);
    EXPECT_FALSE(none.IsHostLocal());

    // Another device's session.
    const CSessionMatchMakingInfo peer = Filled();
    peer.GetHostAddress(host);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->getPublicAddr(), lkAddr("198.51.100.20:41000"));
    EXPECT_EQ(host->getLocalAddr(0), lkAddr("10.3.0.1:3074"));
    EXPECT_FALSE(peer.IsHostLocal());

    // This device's own session, once the network has its address set.
    lkNetImpl* net = lkNetImpl::getInstance();
    ASSERT_NE(net, nullptr);
    lkNetConfig config;
    // The loopback address and a port picked at run time let the network start without depending
    // on the machine's interfaces or on a fixed port.
    config.port = FreePort();
    config.localAddrs.append(nettest::Loopback());
    net->init(config);
    ASSERT_EQ(net->getStatus(), LK_NET_STATUS_READY);
    lkReference<lkCommonAddr> own;
    net->getLocalCommonAddr(own);
    CSessionMatchMakingInfo mine;
    ASSERT_TRUE(mine.setHostAddr(own));
    EXPECT_TRUE(mine.IsHostLocal());
    EXPECT_FALSE(peer.IsHostLocal());
    net->shutdown();
    // The record has not changed since it was local. The answer is worked out from the network's
    // current address set on each call, so it must not be kept across a shutdown.
    EXPECT_FALSE(mine.IsHostLocal());
}

TEST(SessionMatchMakingInfo, IndicesPastTheFourValuesAreIgnored) {
    CSessionMatchMakingInfo info = Filled();
    info.SetFilter(4, 99);
    info.SetSort(7, 9.0f);
    // A read past the end gives 0 and a write there is dropped; the neighbouring last filter still
    // holds 25.
    EXPECT_EQ(info.GetFilter(4), 0);
    EXPECT_EQ(info.GetSort(7), 0.0f);
    EXPECT_EQ(info.GetFilter(3), 25);
}

// ---------------------------------------------------------------------------

TEST(MatchMakingSearchParams, TaggedFieldsInOrderWithTheFloatsInPairs) {
    CMatchMakingSearchParams p(1, 2);
    p.m_queryValue = 3;
    const i32 criteria[5] = {10, -20, 30, 0, 5};
    std::memcpy(p.m_criteria, criteria, sizeof criteria);
    p.m_countLess1 = 3;
    p.m_timeSeconds = -60;
    for (u32 i = 0; i < 4; ++i) {
        p.m_filter[i] = i32(i + 1);
        // Halves and eighths are exact in binary, so the expected bytes can be written out by
        // hand.
        p.m_sortValue[i] = 0.5f + f32(i);
        p.m_sortRange[i] = -0.125f * f32(i + 1);
    }
    lkByteBuffer task(1024, true);
    ASSERT_TRUE(p.serialize(task));
    // There are 22 fields of 5 bytes, 110 in all. Each sort value is followed directly by its
    // range, whereas the session record lists its sort values in one run. Negative numbers appear
    // in two's complement: -20 is EC FF FF FF and -60 is C4 FF FF FF.
    const Bytes expected = {
        8,  1,    0,    0,    0,    8,  2,    0,    0,    0,    8,  3,    0,    0,    0,     // versions, query
        7,  10,   0,    0,    0,    7,  0xEC, 0xFF, 0xFF, 0xFF, 7,  30,   0,    0,    0,     // criteria
        7,  0,    0,    0,    0,    7,  5,    0,    0,    0,                                 //
        8,  3,    0,    0,    0,    7,  0xC4, 0xFF, 0xFF, 0xFF,                              // count, time
        7,  1,    0,    0,    0,    7,  2,    0,    0,    0,    7,  3,    0,    0,    0,     // filters
        7,  4,    0,    0,    0,                                                             //
        13, 0,    0,    0,    0x3F, 13, 0,    0,    0,    0xBE,                              // 0.5, -0.125
        13, 0,    0,    0xC0, 0x3F, 13, 0,    0,    0x80, 0xBE,                              // 1.5, -0.25
        13, 0,    0,    0x20, 0x40, 13, 0,    0,    0xC0, 0xBE,                              // 2.5, -0.375
        13, 0,    0,    0x60, 0x40, 13, 0,    0,    0,    0xBF,                              // 3.5, -0.5
    };
    EXPECT_EQ(Data(task), expected);
    EXPECT_EQ(p.GetSize(), sizeof(CMatchMakingSearchParams));
}

TEST(MatchMakingSearchParams, DefaultsAndAWriteThatRunsOutOfRoom) {
    const CMatchMakingSearchParams p;
    EXPECT_EQ(p.m_versionMajor, 0u);
    EXPECT_EQ(p.m_criteria[4], 0);
    EXPECT_EQ(p.m_sortRange[3], 0.0f);
    // 4 bytes cannot hold even the first field, 5 hold just that one, 50 end after the tenth, and
    // 109 are one short of the whole.
    for (u32 room : {4u, 5u, 50u, 109u}) {
        lkByteBuffer small(room, true);
        EXPECT_FALSE(p.serialize(small)) << room;
    }
    lkByteBuffer exact(110, true);
    EXPECT_TRUE(p.serialize(exact));
    EXPECT_EQ(exact.getDataSize(), 110u);
}
