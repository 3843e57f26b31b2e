// The friends and geo-location services: each request byte for byte
// against the test lobby server, and the proposal and location records
// read back from replies.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/services/lk_service_records.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using servicetest::Float;
using servicetest::Head;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;

Wire ProposalRecord(uint64_t user, const std::string& name, const std::vector<uint8_t>& message) {
    return Wire().u64(user).str(name).blob(message);
}

lkFriendProposal Proposal(uint64_t user, const std::vector<uint8_t>& message) {
    lkFriendProposal p;
    p.m_userId = user;
    if (!message.empty()) std::memcpy(p.m_message, message.data(), message.size());
    p.m_messageLength = uint32_t(message.size());
    return p;
}

class Friends : public servicetest::Connected {
protected:
    void SetUp() override {
        servicetest::Connected::SetUp();
        friends = service.getFriends();
        ASSERT_NE(friends, nullptr);
    }
    lkFriends* friends = nullptr;
};

TEST_F(Friends, GettingProposalsSendsTheMaximumAndTheExtraWhenNotNegative) {
    struct Case {
        int32_t extra;
        Wire parameters;
    };
    const Case cases[] = {
        {-1, Wire().u32(4)},
        {0, Wire().u32(4).u32(0)},
        {17, Wire().u32(4).u32(17)},
    };
    for (const Case& c : cases) {
        lkFriendProposal results[4];
        lkReference<lkRemoteTask> task = friends->getProposals(results, 4, c.extra);
        ASSERT_TRUE(task) << c.extra;
        EXPECT_EQ(NextRequest(), Request(Head(9, 14), c.parameters)) << c.extra;
        EXPECT_EQ(task->getCapacity(), 4u) << c.extra;
        Answer(2, Wire().append(ProposalRecord(21, "ann", {1, 2, 3})).append(ProposalRecord(22, "bob", {})));
        ASSERT_EQ(task->getStatus(), LK_DONE) << c.extra;
        EXPECT_EQ(task->getNumResults(), 2u);
        EXPECT_EQ(results[0].m_userId, 21u);
        EXPECT_STREQ(results[0].m_userName, "ann");
        EXPECT_EQ(results[0].m_messageLength, 3u);
        EXPECT_EQ(results[0].m_message[2], 3);
        EXPECT_EQ(results[1].m_messageLength, 0u);
    }
}

TEST_F(Friends, SendingProposalsIsTask18OrTask24WithTheExtraFirst) {
    const lkFriendProposal proposals[] = {Proposal(31, {9, 8}), Proposal(32, {}), Proposal(33, {7})};
    struct Case {
        int32_t extra;
        uint8_t task;
        Wire first;
    };
    const Case cases[] = {
        {-1, 18, Wire()},
        {-100, 18, Wire()},
        {0, 24, Wire().u32(0)},
        {5, 24, Wire().u32(5)},
    };
    for (const Case& c : cases) {
        lkReference<lkRemoteTask> task = friends->sendProposals(proposals, 3, c.extra);
        ASSERT_TRUE(task) << c.extra;
        // A proposal without a message is its user id alone.
        EXPECT_EQ(NextRequest(),
                  Request(Head(9, c.task), Wire(c.first).u64(31).blob({9, 8}).u64(32).u64(33).blob({7})))
            << c.extra;
        EXPECT_EQ(task->getCapacity(), 0u);
        Answer(0);
        EXPECT_EQ(task->getStatus(), LK_DONE);
    }
}

TEST_F(Friends, AMessageLongerThanItsFieldIsRefused) {
    lkFriendProposal proposal = Proposal(1, {1});
    proposal.m_messageLength = lkFriendProposal::kMessageSize + 1;
    EXPECT_FALSE(friends->sendProposals(&proposal, 1, -1));
    EXPECT_TRUE(Quiet());
    proposal.m_messageLength = lkFriendProposal::kMessageSize;
    EXPECT_TRUE(friends->sendProposals(&proposal, 1, -1));
    EXPECT_EQ(NextRequest(), Request(Head(9, 18), Wire().u64(1).blob(std::vector<uint8_t>(
                                                                 proposal.m_message, proposal.m_message + 1024))));
}

TEST_F(Friends, UserIdListsAreTasks19And20) {
    const uint64_t ids[] = {1, 0xFFFFFFFFFFFFFFFEull, 3};
    lkReference<lkRemoteTask> a = friends->sendUserIDsA(ids, 3);
    ASSERT_TRUE(a);
    EXPECT_EQ(NextRequest(), Request(Head(9, 19), Wire().u64(1).u64(0xFFFFFFFFFFFFFFFEull).u64(3)));
    lkReference<lkRemoteTask> b = friends->sendUserIDsB(ids, 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(NextRequest(), Request(Head(9, 20), Wire().u64(1)));
    lkReference<lkRemoteTask> none = friends->sendUserIDsB(nullptr, 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(NextRequest(), Request(Head(9, 20), Wire()));
    // A missing array with a count is refused before anything is sent.
    EXPECT_FALSE(friends->sendUserIDsA(nullptr, 2));
    EXPECT_TRUE(Quiet());
}

TEST(FriendProposal, ReadsIdNameAndMessage) {
    struct Case {
        const char* what;
        Wire wire;
        bool ok;
        uint64_t user;
        std::string name;
        uint32_t length;
    };
    const Case cases[] = {
        {"whole", ProposalRecord(5, "eve", {4, 5}), true, 5, "eve", 2},
        {"name cut to 63", ProposalRecord(5, std::string(80, 'e'), {}), true, 5, std::string(63, 'e'), 0},
        {"no id", Wire().str("eve"), false, 0, "", 1024},
        {"no name", Wire().u64(6), false, 6, "", 1024},
        {"no message", Wire().u64(7).str("x"), false, 7, "x", 0},
        {"message too long", ProposalRecord(8, "y", std::vector<uint8_t>(1100, 1)), true, 8, "y", 1100},
    };
    for (const Case& c : cases) {
        lkFriendProposal p;
        lkReference<lkByteBuffer> reply = Frame(Wire(c.wire).u32(0xC0FFEE));
        EXPECT_EQ(p.deserialize(*reply), c.ok) << c.what;
        EXPECT_EQ(p.m_userId, c.user) << c.what;
        EXPECT_EQ(std::string(p.m_userName), c.name) << c.what;
        EXPECT_EQ(p.m_messageLength, c.length) << c.what;
        if (c.ok) {
            // A message longer than its field is stepped over whole.
            uint32_t after = 0;
            EXPECT_TRUE(reply->readUInt32(after)) << c.what;
            EXPECT_EQ(after, 0xC0FFEEu) << c.what;
        }
    }
}

Wire LocationRecord(bool withShortText = true) {
    Wire w = Wire().str("GB").str("United Kingdom").str("England").str("London").append(Float(51.5f)).append(
        Float(-0.125f));
    w.u32(826);
    if (withShortText) w.str("EU");
    return w;
}

class GeoLocation : public servicetest::Connected {};

TEST_F(GeoLocation, AskingSendsNoParametersAndReadsOneRecord) {
    lkGeoLocation* geo = service.getGeoLocation();
    ASSERT_NE(geo, nullptr);
    lkDMLInfo info;
    lkReference<lkRemoteTask> task = geo->getDMLInfo(&info);
    ASSERT_TRUE(task);
    EXPECT_EQ(NextRequest(), Request(Head(27, 2), Wire()));
    EXPECT_EQ(task->getCapacity(), 1u);
    Answer(1, LocationRecord());
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_STREQ(info.m_code, "GB");
    EXPECT_STREQ(info.m_country, "United Kingdom");
    EXPECT_STREQ(info.m_secondName, "England");
    EXPECT_STREQ(info.m_thirdName, "London");
    EXPECT_FLOAT_EQ(info.m_firstFloat, 51.5f);
    EXPECT_FLOAT_EQ(info.m_secondFloat, -0.125f);
    EXPECT_EQ(info.m_number, 826u);
    EXPECT_STREQ(info.m_shortText, "EU");
}

TEST(DMLInfo, AReplyThatEndsEarlyFailsAndLeavesTheNumberZero) {
    struct Case {
        const char* what;
        Wire wire;
        bool ok;
        uint32_t number;
    };
    const Case cases[] = {
        {"whole", LocationRecord(), true, 826},
        {"ends after the second float",
         Wire().str("GB").str("c").str("s").str("t").append(Float(1.0f)).append(Float(2.0f)), false, 0},
        {"no short text", LocationRecord(false), false, 826},
        {"number as Int32", Wire().str("GB").str("c").str("s").str("t").append(Float(1.0f)).append(Float(2.0f)).raw(
                                {7}).le(826, 4),
         false, 0},
    };
    for (const Case& c : cases) {
        lkDMLInfo info;
        info.m_number = 99;
        lkReference<lkByteBuffer> reply = Frame(c.wire);
        EXPECT_EQ(info.deserialize(*reply), c.ok) << c.what;
        EXPECT_EQ(info.m_number, c.number) << c.what;
    }
    // Texts longer than their fields are cut.
    lkDMLInfo info;
    lkReference<lkByteBuffer> reply =
        Frame(Wire().str("GBR").str(std::string(70, 'c')).str("s").str("t").append(Float(0)).append(Float(0)).u32(1).str(
            "0123456789"));
    ASSERT_TRUE(info.deserialize(*reply));
    EXPECT_STREQ(info.m_code, "GB");
    EXPECT_EQ(std::string(info.m_country), std::string(64, 'c'));
    EXPECT_STREQ(info.m_shortText, "01234567");
}

TEST(FeatureBanInfo, ReadsIdThenValue) {
    lkFeatureBanInfo info;
    lkReference<lkByteBuffer> reply = Frame(Wire().u64(0x0A0B0C0D01020304ull).u32(77));
    ASSERT_TRUE(info.deserialize(*reply));
    EXPECT_EQ(info.getFirstValue(), 0x0A0B0C0D01020304ull);
    EXPECT_EQ(info.getSecondValue(), 77u);
    lkFeatureBanInfo shortInfo;
    lkReference<lkByteBuffer> cut = Frame(Wire().u64(5));
    EXPECT_FALSE(shortInfo.deserialize(*cut));
}

}  // namespace
