// Matchmaking: every request byte for byte against the test lobby server,
// the server's replies read into session records (the base ones and a
// game-style derived one), and the records' own reads and writes.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/services/lk_matchmaking.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using servicetest::Head;
using servicetest::NaN;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;
using Bytes = std::vector<uint8_t>;

// Six characters, under the 15 that a context name keeps (see the long-name test), so the expected
// requests carry it whole.
constexpr char kContext[] = "versus";
// As a user id this value goes out as a bare tag instead of a number, so no ordinary id in the
// tests may use it.
constexpr uint64_t kAllOnes = ~0ull;

// The expected requests share the head number 138 and differ in the task number. Replies are built
// separately and do not use this.
Wire MM(uint8_t task) { return Head(138, task); }
// The first byte alone varies, so Id(1) is exactly 1 to 8. The case that cuts an 11-byte blob down
// to its first eight relies on that.
Bytes Id(uint8_t first) { return {first, 2, 3, 4, 5, 6, 7, 8}; }
// The vector is gone once this returns, so the id has to hold its own eight bytes for later
// comparisons to mean anything.
lkSessionID SessionId(uint8_t first) {
    const Bytes bytes = Id(first);
    return lkSessionID(lkSecurityId(bytes.data()));
}
// What a server copy of a session record carries.
Wire InfoRead(const Bytes& host, const Bytes& session, uint32_t gameType, uint32_t maxPlayers,
              uint32_t numPlayers) {
    // Field order is the contract here: host, session id, game type, limit, count. A record
    // written by the client leaves out the session id and the count, so this helper suits replies
    // and not expected requests.
    return Wire().blob(host).blob(session).u32(gameType).u32(maxPlayers).u32(numPlayers);
}

// One local and one public address, both given as text. The tests expect such a set to fill 37
// bytes of a record's m_hostAddr, and they use that number to slice out the expected host blob.
lkReference<lkCommonAddr> MakeSet(const char* local, const char* publicAddr) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr(local));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(publicAddr), LK_NAT_MODERATE));
}

// A session class as the game writes one: the base fields, then its own.
class GameSession : public lkMatchMakingInfo {
public:
    // The base fields come first on the wire, so the base must read first. The && chain stops at
    // the first failure, so a reply cut inside the base part never reaches the name or the mode.
    bool deserialize(lkByteBuffer& buffer) override {
        return lkMatchMakingInfo::deserialize(buffer) && buffer.readString(m_name, sizeof(m_name)) &&
               buffer.readUInt32(m_mode);
    }
    // Keeps the same base-first order as the read, but the two are not mirror images: the base
    // writes three fields and reads five. Bytes written here therefore cannot be fed back into
    // deserialize().
    bool serialize(lkByteBuffer& buffer) const override {
        return lkMatchMakingInfo::serialize(buffer) && buffer.writeString(m_name, sizeof(m_name)) &&
               buffer.writeUInt32(m_mode);
    }
    // Code that walks an array of these through a base pointer needs the real element size. With
    // the base size, the second record would start inside the first. A derived class that adds
    // fields has to override this too.
    size_t sizeOf() const override { return sizeof(GameSession); }

    char m_name[32] = {};
    uint32_t m_mode = 0;
};

class GameSearch : public lkSessionParams {
public:
    explicit GameSearch(uint32_t mode) : m_mode(mode) {}
    // The base contributes no bytes, so GameSearch(7) comes out as a single u32 of 7. Calling the
    // base first still keeps the order right should it ever write something.
    bool serialize(lkByteBuffer& buffer) const override {
        return lkSessionParams::serialize(buffer) && buffer.writeUInt32(m_mode);
    }
    size_t sizeOf() const override { return sizeof(GameSearch); }
    uint32_t m_mode;
};

// Besides returning the bytes, this checks that getSerializedSize() agrees with what serialize()
// really put in the buffer, so each caller tests both. The checks are EXPECT because gtest's
// ASSERT macros need a function that returns void.
Bytes Written(const lkSerializable& record) {
    lkByteBuffer buffer(2048, true);
    EXPECT_TRUE(record.serialize(buffer));
    EXPECT_EQ(record.getSerializedSize(), buffer.getDataSize());
    return taskwire::DataOf(buffer);
}

// A bare session id starts as eight zero bytes, while the id inside a session record starts as
// eight bytes of value 1. Bytes(8, 1) with parentheses means count and value; braces would make a
// two-byte list.
TEST(SessionRecords, DefaultsDifferBetweenTheIdAndTheSessionRecord) {
    const lkSessionID id;
    EXPECT_EQ(Bytes(id.getId().getBytes(), id.getId().getBytes() + 8), Bytes(8, 0));
    const lkMatchMakingInfo info;
    EXPECT_EQ(Bytes(info.m_sessionId.getBytes(), info.m_sessionId.getBytes() + 8), Bytes(8, 1));
    EXPECT_EQ(info.m_hostAddrSize, 0u);
    EXPECT_EQ(info.m_gameType, 0u);
    EXPECT_EQ(info.m_maxPlayers, 0u);
    EXPECT_EQ(info.m_numPlayers, 0u);
    const lkSessionInvite invite;
    EXPECT_EQ(invite.m_sessionId, lkSessionID());
    EXPECT_EQ(invite.m_attachmentSize, 0u);
    EXPECT_EQ(lkSessionID(SessionId(9)), SessionId(9)) << "a copy keeps the 8 bytes";
}

TEST(SessionRecords, TheIdTravelsAsABlobOfEight) {
    EXPECT_EQ(Written(SessionId(0xA0)), Wire().blob(Id(0xA0)).bytes);

    struct Case {
        const char* name;
        Wire wire;
        bool ok;
        Bytes id;
    };
    // The u32 of 99 behind each blob shows where reading stopped. With the 11-byte blob, eight
    // bytes are kept and the other three must be skipped, or the next read would not give 99.
    const Case cases[] = {
        {"eight bytes", Wire().blob(Id(7)).u32(99), true, Id(7)},
        {"a longer blob keeps eight and the next field still reads",
         Wire().blob({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).u32(99), true, Id(1)},
        {"a shorter blob changes only its bytes", Wire().blob({0xEE, 0xEE}).u32(99), true,
         {0xEE, 0xEE, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}},
        {"a string is not an id", Wire().str("id").u32(99), false, Bytes(8, 0xCC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkByteBuffer> buffer = Frame(c.wire);
        lkSessionID id;
        // The fill makes untouched bytes visible: a two-byte blob gives EE EE followed by six CC,
        // and a refused string leaves all eight CC.
        std::memset(id.getId().getBytes(), 0xCC, 8);
        ASSERT_EQ(id.deserialize(*buffer), c.ok);
        EXPECT_EQ(Bytes(id.getId().getBytes(), id.getId().getBytes() + 8), c.id);
        // After a refused read the test expects nothing of the buffer's position, so the marker is
        // not checked.
        if (!c.ok) continue;
        uint32_t after = 0;
        EXPECT_TRUE(buffer->readUInt32(after));
        EXPECT_EQ(after, 99u);
    }
}

// Writing and reading use different layouts: the client sends host, game type and limit, and the
// server's copy adds the session id and the player count.
TEST(SessionRecords, ASessionRecordWritesHostGameTypeAndLimitButReadsAllFive) {
    lkMatchMakingInfo info;
    ASSERT_TRUE(info.setHostAddr(MakeSet("192.168.1.20:3074", "203.0.113.9:40000")));
    info.m_gameType = 4;
    info.m_maxPlayers = 8;
    // The count and the 0x55 id below are set so that they would show up in the written bytes if
    // serialize() began to include them.
    info.m_numPlayers = 3;
    std::memset(info.m_sessionId.getBytes(), 0x55, 8);
    const Bytes host(info.m_hostAddr, info.m_hostAddr + 37);
    EXPECT_EQ(Written(info), Wire().blob(host).u32(4).u32(8).bytes);

    // The reply's 6, 12 and 5 differ from the 4, 8 and 3 set above, and it goes into a fresh
    // record, so a match can come only from the read.
    lkReference<lkByteBuffer> buffer = Frame(InfoRead(host, Id(0x42), 6, 12, 5));
    lkMatchMakingInfo back;
    ASSERT_TRUE(back.deserialize(*buffer));
    EXPECT_EQ(back.m_hostAddrSize, 37u);
    EXPECT_EQ(Bytes(back.m_hostAddr, back.m_hostAddr + 37), host);
    EXPECT_EQ(Bytes(back.m_sessionId.getBytes(), back.m_sessionId.getBytes() + 8), Id(0x42));
    EXPECT_EQ(back.m_gameType, 6u);
    EXPECT_EQ(back.m_maxPlayers, 12u);
    EXPECT_EQ(back.m_numPlayers, 5u);
}

TEST(SessionRecords, AWrittenHostAddressNeverPassesItsField) {
    lkMatchMakingInfo info;
    std::memset(info.m_hostAddr, 0x6B, sizeof(info.m_hostAddr));
    // The size is a public field and can claim more than the array holds. The write caps it at 255
    // bytes; trusting 400 would read past the address into whatever follows it.
    info.m_hostAddrSize = 400;
    EXPECT_EQ(Written(info), Wire().blob(Bytes(255, 0x6B)).u32(0).u32(0).bytes);
}

// The first two cases put a u32 where a blob is due, and the other three simply end early. With
// the player limit missing, the game type has been read as 6, and the limit and count both become
// 0.
TEST(SessionRecords, AReadThatFailsZeroesTheNumbersItDidNotReachAndKeepsTheRest) {
    const Wire full = InfoRead(Bytes(37, 0x33), Id(0x44), 6, 12, 5);
    struct Case {
        const char* name;
        Wire wire;
        uint32_t hostSize;
        uint8_t sessionFirst;
        uint32_t gameType, maxPlayers;
    };
    const Case cases[] = {
        {"no host address", Wire().u32(1), 9, 0x01, 0, 0},
        {"no session id", Wire().blob(Bytes(37, 0x33)).u32(1), 37, 0x01, 0, 0},
        {"no game type", Wire().blob(Bytes(37, 0x33)).blob(Id(0x44)), 37, 0x44, 0, 0},
        {"no player limit", Wire().blob(Bytes(37, 0x33)).blob(Id(0x44)).u32(6), 37, 0x44, 6, 0},
        {"no player count", Wire().blob(Bytes(37, 0x33)).blob(Id(0x44)).u32(6).u32(12), 37, 0x44, 6, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkMatchMakingInfo info;
        // Non-default starting values tell kept from cleared. The size 9 survives when the address
        // is not reached, while the numbers drop from 77 to 0. The expected id byte 0x01 is the
        // record's own default.
        info.m_hostAddrSize = 9;
        info.m_gameType = info.m_maxPlayers = info.m_numPlayers = 77;
        lkReference<lkByteBuffer> buffer = Frame(c.wire);
        EXPECT_FALSE(info.deserialize(*buffer));
        EXPECT_EQ(info.m_hostAddrSize, c.hostSize);
        EXPECT_EQ(info.m_sessionId.getBytes()[0], c.sessionFirst);
        EXPECT_EQ(info.m_gameType, c.gameType);
        EXPECT_EQ(info.m_maxPlayers, c.maxPlayers);
        EXPECT_EQ(info.m_numPlayers, 0u);
    }
    // The control: the same fields with nothing missing read successfully, so the failures above
    // come from the cut and not from the values.
    lkMatchMakingInfo info;
    lkReference<lkByteBuffer> buffer = Frame(full);
    EXPECT_TRUE(info.deserialize(*buffer));
}

TEST(SessionRecords, AHostAddressOverItsRoomKeeps255BytesAndTheRecordReadsOn) {
    Bytes host(300);
    // The cast wraps at 256, so the first 255 bytes run from 0 to 254 without a repeat, and a
    // slice kept from the wrong place would not compare equal.
    for (size_t i = 0; i < host.size(); ++i) host[i] = uint8_t(i);
    lkReference<lkByteBuffer> buffer = Frame(InfoRead(host, Id(0x10), 1, 2, 3));
    lkMatchMakingInfo info;
    ASSERT_TRUE(info.deserialize(*buffer));
    EXPECT_EQ(info.m_hostAddrSize, 255u);
    EXPECT_EQ(Bytes(info.m_hostAddr, info.m_hostAddr + 255), Bytes(host.begin(), host.begin() + 255));
    // These later fields come out right only if the 45 bytes that did not fit were skipped as part
    // of the blob.
    EXPECT_EQ(info.m_sessionId.getBytes()[0], 0x10);
    EXPECT_EQ(info.m_numPlayers, 3u);
    // With no address usable as a set.
    EXPECT_FALSE(info.getHostAddr(nullptr));
}

// The set passed to getHostAddr() is the caller's own. It does not change which address comes
// back, only whether that address is marked as loopback, which happens when the two sets are the
// same.
TEST(SessionRecords, TheHostAddressRoundTripsThroughItsFixedForm) {
    const lkReference<lkCommonAddr> host = MakeSet("192.168.1.20:3074", "203.0.113.9:40000");
    const lkReference<lkCommonAddr> other = MakeSet("10.0.0.2:1", "198.51.100.1:2");
    lkMatchMakingInfo info;
    EXPECT_FALSE(info.getHostAddr(other)) << "size 0 gives no address";
    ASSERT_TRUE(info.setHostAddr(host));
    EXPECT_EQ(info.m_hostAddrSize, 37u);

    const lkReference<lkCommonAddr> back = info.getHostAddr(other);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *host);
    EXPECT_FALSE(back->isLoopback());
    const lkReference<lkCommonAddr> mine = info.getHostAddr(host);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->isLoopback()) << "the host's own set is recognised";
    EXPECT_TRUE(info.getHostAddr(nullptr)) << "a missing local set still gives the address";

    // Setting null counts as success and clears the record. The whole 255-byte field is zeroed as
    // well as the size, so no part of the old address stays behind.
    ASSERT_TRUE(info.setHostAddr(nullptr));
    EXPECT_EQ(info.m_hostAddrSize, 0u);
    EXPECT_EQ(Bytes(info.m_hostAddr, info.m_hostAddr + 255), Bytes(255, 0));
    EXPECT_FALSE(info.getHostAddr(host));
}

TEST(SessionRecords, AHostWithoutAFixedFormIsRefusedAndLeavesNoAddress) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr("192.168.1.20:3074"));
    // The local address is still IPv4; the IPv6 public one alone is enough for the set to have no
    // fixed form.
    const lkReference<lkCommonAddr> v6(new lkCommonAddr(locals, lkAddr("[2001:db8::1]:3074"), LK_NAT_OPEN));
    lkMatchMakingInfo info;
    // A valid address goes in first so that the refused call can be seen to erase it. Null and a
    // refused set leave the same empty record; the return value tells them apart.
    ASSERT_TRUE(info.setHostAddr(MakeSet("192.168.1.20:3074", "203.0.113.9:40000")));
    EXPECT_FALSE(info.setHostAddr(v6));
    EXPECT_EQ(info.m_hostAddrSize, 0u);
    EXPECT_EQ(Bytes(info.m_hostAddr, info.m_hostAddr + 255), Bytes(255, 0));
}

// Oversized fields are cut and the read still succeeds: 70 name characters become 63 and 1,500
// attachment bytes become 1,024. A missing field fails it. m_attachmentSize means something only
// after a true return, since the failed case leaves it at 1,024 with no attachment read.
TEST(SessionRecords, AnInvitationReadsSenderSessionAndAttachment) {
    const std::string longName(70, 'n');
    Bytes bigAttachment(1500);
    for (size_t i = 0; i < bigAttachment.size(); ++i) bigAttachment[i] = uint8_t(i * 7);
    struct Case {
        const char* name;
        Wire wire;
        bool ok;
        std::string sender;
        uint32_t attachmentSize;
    };
    const Case cases[] = {
        {"whole", Wire().u64(501).str("host").blob(Id(3)).blob({9, 8, 7}), true, "host", 3},
        {"no attachment bytes", Wire().u64(501).str("host").blob(Id(3)).blob({}), true, "host", 0},
        {"a long name keeps 63 characters", Wire().u64(501).str(longName).blob(Id(3)).blob({1}), true,
         std::string(63, 'n'), 1},
        {"an attachment over 1,024 bytes keeps 1,024",
         Wire().u64(501).str("host").blob(Id(3)).blob(bigAttachment), true, "host", 1024},
        {"a missing attachment fails", Wire().u64(501).str("host").blob(Id(3)), false, "host", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkSessionInvite invite;
        lkReference<lkByteBuffer> buffer = Frame(c.wire);
        ASSERT_EQ(invite.deserialize(*buffer), c.ok);
        EXPECT_EQ(invite.m_senderId, 501u);
        EXPECT_EQ(std::string(invite.m_senderName), c.sender);
        EXPECT_EQ(invite.m_sessionId, SessionId(3));
        EXPECT_EQ(invite.m_attachmentSize, c.attachmentSize);
        // The size alone would also pick out the failed case, which reports 1,024 too, so c.ok is
        // needed before the contents are compared.
        if (c.ok && c.attachmentSize == 1024) {
            EXPECT_EQ(Bytes(invite.m_attachment, invite.m_attachment + 1024),
                      Bytes(bigAttachment.begin(), bigAttachment.begin() + 1024));
        }
    }
}

// An empty search is valid: it serializes successfully to zero bytes. Written() passes because the
// reported size is 0 as well.
TEST(SessionRecords, TheSearchBaseWritesNothing) {
    const lkSessionParams base;
    EXPECT_EQ(Written(base), Bytes());
    EXPECT_EQ(base.getSerializedSize(), 0u);
    EXPECT_EQ(base.sizeOf(), sizeof(lkSessionParams));
    EXPECT_EQ(Written(GameSearch(7)), Wire().u32(7).bytes);
}

// Shared by the tests that need a connected service. It holds the matchmaking object for kContext
// and builds expected requests with that name in front, so a test using another context must call
// Request() itself.
class MatchMaking : public servicetest::Connected {
protected:
    void SetUp() override {
        // The base has to set up first, because the service used on the next line comes from it. A
        // failed ASSERT in SetUp() makes gtest skip the test body, so tests can use mm without
        // checking it.
        servicetest::Connected::SetUp();
        mm = service.getMatchMaking(kContext);
        ASSERT_NE(mm, nullptr);
    }
    // The context name, then the arguments.
    Bytes Sent(uint8_t task, const Wire& arguments) { return Request(MM(task), Wire().str(kContext).append(arguments)); }

    // Obtained from the service in SetUp(); the fixture does not delete it.
    lkMatchMaking* mm = nullptr;
};

TEST_F(MatchMaking, EveryOperationSendsTheContextNameThenItsArguments) {
    GameSession session;
    ASSERT_TRUE(session.setHostAddr(MakeSet("192.168.1.20:3074", "203.0.113.9:40000")));
    session.m_gameType = 2;
    session.m_maxPlayers = 4;
    session.m_numPlayers = 3;  // never written
    std::strcpy(session.m_name, "room");
    session.m_mode = 9;
    const Bytes host(session.m_hostAddr, session.m_hostAddr + 37);
    const Wire sessionWire = Wire().blob(host).u32(2).u32(4).str("room").u32(9);
    const lkSessionID id = SessionId(0x5A);
    const Wire idWire = Wire().blob(Id(0x5A));
    const uint64_t users[] = {11, 12};
    const lkSessionID ids[] = {SessionId(1), SessionId(2), SessionId(3)};
    const uint8_t attachment[] = {0xAB, 0xCD};
    Bytes bigAttachment(1500, 0x77);
    lkSessionID created;
    // Five slots cover the largest capacity in the table, the two calls that ask for 5.
    GameSession found[5];

    struct Case {
        const char* name;
        // Calls with different arguments fit one table because each is wrapped to take just the
        // task reference it fills. The lambdas capture locals by reference, so those locals must
        // outlive the loop below.
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Bytes expected;
        // The number of result records the task should have room for: 1 for the id a create reads
        // back, 0 for plain reports and updates. A search takes its stated maximum or its id
        // count; for two users and maximum 0 it is 2.
        uint32_t capacity;
    };
    const Case cases[] = {
        {"create writes the derived record",
         [&](lkReference<lkRemoteTask>& t) { mm->createSession(t, session, &created); },
         Sent(1, sessionWire), 1},
        {"update", [&](lkReference<lkRemoteTask>& t) { mm->updateSession(t, id, session); },
         Sent(2, Wire(idWire).append(sessionWire)), 0},
        {"delete", [&](lkReference<lkRemoteTask>& t) { mm->deleteSession(t, id); }, Sent(3, idWire), 0},
        {"find with the game's parameters",
         [&](lkReference<lkRemoteTask>& t) { mm->findSessions(t, 31, 5, GameSearch(6), found); },
         Sent(5, Wire().u32(31).u32(5).u32(6)), 5},
        {"players joined", [&](lkReference<lkRemoteTask>& t) { mm->reportPlayersJoined(t, id, users, 2); },
         Sent(6, Wire(idWire).u64(11).u64(12)), 0},
        {"players left", [&](lkReference<lkRemoteTask>& t) { mm->reportPlayersLeft(t, id, users, 2); },
         Sent(7, Wire(idWire).u64(11).u64(12)), 0},
        {"invite: the attachment before the users",
         [&](lkReference<lkRemoteTask>& t) { mm->inviteToSession(t, id, users, 2, attachment, 2); },
         Sent(8, Wire(idWire).blob({0xAB, 0xCD}).u64(11).u64(12)), 0},
        {"invite without an attachment sends an empty blob",
         [&](lkReference<lkRemoteTask>& t) { mm->inviteToSession(t, id, users, 1, nullptr, 40); },
         Sent(8, Wire(idWire).blob({}).u64(11)), 0},
        {"invite cuts an attachment to 1,024 bytes",
         [&](lkReference<lkRemoteTask>& t) { mm->inviteToSession(t, id, users, 1, bigAttachment.data(), 1500); },
         Sent(8, Wire(idWire).blob(Bytes(1024, 0x77)).u64(11)), 0},
        {"update players: the count before the record",
         [&](lkReference<lkRemoteTask>& t) { mm->updateSessionPlayers(t, id, session, 3); },
         Sent(12, Wire(idWire).u32(3).append(sessionWire)), 0},
        {"sessions for users, up to the maximum",
         [&](lkReference<lkRemoteTask>& t) { mm->findSessionsForUsers(t, users, 2, found, 5); },
         Sent(14, Wire().u64(11).u64(12)), 5},
        {"sessions for users, maximum 0 takes the count",
         [&](lkReference<lkRemoteTask>& t) { mm->findSessionsForUsers(t, users, 2, found, 0); },
         Sent(14, Wire().u64(11).u64(12)), 2},
        {"sessions for no users send only the context",
         [&](lkReference<lkRemoteTask>& t) { mm->findSessionsForUsers(t, nullptr, 0, found, 3); }, Sent(14, Wire()),
         3},
        {"sessions by id", [&](lkReference<lkRemoteTask>& t) { mm->findSessionsByID(t, ids, 3, found); },
         Sent(15, Wire().blob(Id(1)).blob(Id(2)).blob(Id(3))), 3},
        {"sessions by no id send only the context and keep nothing",
         [&](lkReference<lkRemoteTask>& t) { mm->findSessionsByID(t, ids, 0, found); }, Sent(15, Wire()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        // Taking the request off the connection here also keeps it from being mistaken for the
        // next case's request.
        EXPECT_EQ(NextRequest(), c.expected);
        EXPECT_EQ(task->getCapacity(), c.capacity);
        // No reply is given in this test, so the task is ended before the next case reuses the
        // same found array.
        task->cancel();
    }
}

TEST_F(MatchMaking, AUserIdOfAllOnesTravelsAsTheBareNoValueTag) {
    const lkSessionID id = SessionId(1);
    const uint64_t users[] = {kAllOnes, 5};
    // The tag stands in for the whole first id and carries no value bytes, so the tag of the
    // second id follows directly.
    const Wire usersWire = Wire(NaN()).u64(5);
    GameSession found[2];
    struct Case {
        uint8_t task;
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Wire arguments;
    };
    // One row for each call that takes user ids, since all four must encode this value alike. In
    // the invite, the empty attachment blob still comes before the users.
    const Case cases[] = {
        {6, [&](lkReference<lkRemoteTask>& t) { mm->reportPlayersJoined(t, id, users, 2); },
         Wire().blob(Id(1)).append(usersWire)},
        {7, [&](lkReference<lkRemoteTask>& t) { mm->reportPlayersLeft(t, id, users, 2); },
         Wire().blob(Id(1)).append(usersWire)},
        {8, [&](lkReference<lkRemoteTask>& t) { mm->inviteToSession(t, id, users, 2, nullptr, 0); },
         Wire().blob(Id(1)).blob({}).append(usersWire)},
        {14, [&](lkReference<lkRemoteTask>& t) { mm->findSessionsForUsers(t, users, 2, found, 0); }, usersWire},
    };
    for (const Case& c : cases) {
        // Without the cast, a uint8_t would be streamed into the trace as a character and not as a
        // number.
        SCOPED_TRACE(int(c.task));
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        EXPECT_EQ(NextRequest(), Sent(c.task, c.arguments));
        task->cancel();
    }
}

TEST_F(MatchMaking, ALongContextNameIsKeptAndSentAsItsFirst15Characters) {
    // Twenty letters go in. The cut name, a to o, is both what the object reports and what it
    // sends, so two long names with the same first 15 characters reach the server as the same
    // context.
    lkMatchMaking* longName = service.getMatchMaking("abcdefghijklmnopqrst");
    ASSERT_NE(longName, nullptr);
    EXPECT_STREQ(longName->getContextName(), "abcdefghijklmno");
    lkReference<lkRemoteTask> task;
    longName->deleteSession(task, SessionId(4));
    ASSERT_TRUE(task);
    // Sent() would put kContext in front, so the request is built directly with the shortened
    // name.
    EXPECT_EQ(NextRequest(), Request(MM(3), Wire().str("abcdefghijklmno").blob(Id(4))));
}

TEST_F(MatchMaking, CreatingASessionReadsBackItsId) {
    lkMatchMakingInfo session;
    lkSessionID created;
    lkReference<lkRemoteTask> task;
    // The id is written through this pointer when the reply is read, not during the call, so the
    // target must live until the task finishes.
    mm->createSession(task, session, &created);
    ASSERT_TRUE(task);
    // A default record still sends its three fields: an empty host blob and two zeros.
    EXPECT_EQ(NextRequest(), Sent(1, Wire().blob({}).u32(0).u32(0)));
    // The last argument is the transaction number, which the task reports back as 41.
    Answer(1, Wire().blob(Id(0x99)), 41);
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getTransactionID(), 41u);
    EXPECT_EQ(created, SessionId(0x99));
}

TEST_F(MatchMaking, FoundSessionsFillTheGamesDerivedRecordsInOrder) {
    GameSession found[3];
    lkReference<lkRemoteTask> task;
    // Room for three, but the reply holds two, so the task must report 2 results and leave the
    // last slot alone.
    mm->findSessions(task, 1, 3, GameSearch(0), found);
    ASSERT_TRUE(task);
    NextRequest();
    // Each record is the five base fields followed by its own name and mode. There is no
    // separator, so a derived read that took too much or too little would throw off the second
    // record.
    Answer(2, InfoRead(Bytes(37, 1), Id(0x21), 2, 4, 1)
                  .str("first")
                  .u32(5)
                  .append(InfoRead(Bytes(37, 2), Id(0x22), 2, 8, 7))
                  .str("second")
                  .u32(6));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(found[0].m_sessionId, SessionId(0x21).getId());
    EXPECT_STREQ(found[0].m_name, "first");
    EXPECT_EQ(found[0].m_numPlayers, 1u);
    EXPECT_EQ(found[1].m_sessionId, SessionId(0x22).getId());
    EXPECT_EQ(found[1].m_maxPlayers, 8u);
    EXPECT_EQ(found[1].m_numPlayers, 7u);
    EXPECT_STREQ(found[1].m_name, "second");
    EXPECT_EQ(found[1].m_mode, 6u);
    EXPECT_EQ(found[2].m_numPlayers, 0u) << "untouched";
}

TEST_F(MatchMaking, ServerCodesAndUnreadableRecordsFailTheTask) {
    lkMatchMakingInfo found[2];
    const lkSessionID ids[] = {SessionId(1), SessionId(2)};
    lkReference<lkRemoteTask> task;
    mm->findSessionsByID(task, ids, 2, found);
    NextRequest();
    // The reply is sent by hand because it carries an error code where Answer() would put results.
    // The task fails with that same server code.
    ASSERT_TRUE(server.sendData(1, Wire().u64(3).u32(LK_INVALID_SESSION_ID).bytes));
    service.pump();
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_INVALID_SESSION_ID);

    // The same reference takes a second task, which fails in another way: the reply arrives but a
    // record in it cannot be read, so the client reports its own code.
    mm->findSessionsByID(task, ids, 2, found);
    NextRequest();
    // The second record stops after its game type.
    Answer(2, InfoRead(Bytes(37, 1), Id(1), 2, 4, 1).blob(Bytes(37, 2)).blob(Id(2)).u32(3));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
    // Records read before the failure stay filled in: found[0] is complete, and found[1] has its
    // game type 3 but a zeroed limit. After a failed task the array must not be taken as a result.
    EXPECT_EQ(found[0].m_numPlayers, 1u);
    EXPECT_EQ(found[1].m_gameType, 3u);
    EXPECT_EQ(found[1].m_maxPlayers, 0u);
}

TEST_F(MatchMaking, ARequestThatCannotBeWrittenIsNeverSent) {
    // 70,000 ids of eight bytes come to 560,000 bytes before any tags or header.
    std::vector<uint64_t> many(70000, 3);  // past the largest request
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
    };
    lkMatchMakingInfo found[2];
    // The null array comes with a count of 2. A count of 0 is a different matter: that request is
    // valid and carries just the context.
    const Case cases[] = {
        {"ids given as null", [&](lkReference<lkRemoteTask>& t) { mm->findSessionsByID(t, nullptr, 2, found); }},
        {"users given as null",
         [&](lkReference<lkRemoteTask>& t) { mm->reportPlayersJoined(t, SessionId(1), nullptr, 1); }},
        {"too many users",
         [&](lkReference<lkRemoteTask>& t) {
             mm->reportPlayersLeft(t, SessionId(1), many.data(), uint32_t(many.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        // The caller still gets a task, but it stays LK_EMPTY and its error code is LK_NO_ERROR.
        // The status is what shows that nothing was sent; waiting for a result or checking the
        // error code alone would miss it.
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_EMPTY);
        EXPECT_EQ(task->getErrorCode(), LK_NO_ERROR);
        EXPECT_TRUE(Quiet());
    }
}

TEST(MatchMakingOffline, WithoutATaskManagerNoTaskIsMade) {
    lkMatchMaking mm(nullptr, nullptr);
    EXPECT_STREQ(mm.getContextName(), "");
    // The reference starts out holding a task so that the call can be seen to clear it. Here the
    // caller ends up with no task at all, unlike a request that could not be written, and has to
    // check for null before asking for a status.
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
    mm.deleteSession(task, lkSessionID());
    EXPECT_FALSE(task);
}

}  // namespace
