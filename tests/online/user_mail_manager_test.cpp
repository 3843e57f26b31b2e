// The user mail manager against the test lobby server, with the real
// online-service processor of a registry the online rig brings online: a
// receive's header and body requests byte for byte and the mails stored
// from their replies, the id-list request, the 7-second time-out of every
// request, failures, a full store, and the friends feature updating the
// manager only while online. The registry's remote time provider is left
// out of its updates, so that the server sees only the manager's requests.
#include "core/service/service_registry.h"
#include "online/clients/friends.h"
#include "online/clients/user_mail_manager.h"
#include "online/corvent_core.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using taskwire::Wire;

Wire Head(uint8_t service, uint8_t task) { return Wire().raw({service}).u8(task); }
Wire Bool(bool value) { return Wire().raw({1, uint8_t(value ? 1 : 0)}); }
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }
std::vector<uint8_t> RequestBytes(const Wire& head, const Wire& parameters) {
    return Wire(head).append(parameters).raw({0}).bytes;
}
std::vector<uint8_t> HeaderRequest(uint32_t start, uint32_t maximum, const uint32_t* marker = nullptr) {
    Wire w = Wire().u32(start).u32(maximum).append(Bool(false));
    if (marker) w.u32(*marker);
    return RequestBytes(Head(6, 15), w);
}
std::vector<uint8_t> BodyRequest(const std::vector<uint64_t>& ids) {
    Wire w = Bool(false);
    for (uint64_t id : ids) w.u64(id);
    return RequestBytes(Head(6, 9), w);
}
std::vector<uint8_t> IdListRequest(const std::vector<uint64_t>& ids) {
    Wire w;
    for (uint64_t id : ids) w.u64(id);
    return RequestBytes(Head(6, 3), w);
}
// Mail id, sender name and id, the body's length, a second value, the priority.
Wire HeaderRecord(uint64_t mail, const std::string& sender, uint64_t senderId, uint32_t length) {
    return Wire().u64(mail).str(sender).u64(senderId).u32(length).u32(0x55).append(U16(2));
}
Wire BodyRecord(uint64_t mail, const std::vector<uint8_t>& body) { return Wire().u64(mail).blob(body); }
std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i);
    return b;
}

class MailOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        mail = std::make_unique<UserMailManager>();
    }
    void TearDown() override {
        mail.reset();
        rig.Stop();
        lobbytest::ResetWallClock();
    }
    static void Pump() { onlinerig::COnlineRig::PumpLobby(); }
    void Frame(f32 step = 1.0f / 60.0f) {
        Pump();
        mail->Update(step);
    }
    std::vector<uint8_t> Request() { return rig.NextRequest(); }
    bool Quiet() { return rig.IsQuiet(); }
    void Reply(const Wire& reply) { ASSERT_TRUE(rig.SendReply(reply.bytes)); }
    void ReplyRecords(uint32_t count, const Wire& records = Wire()) {
        ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, count, records)));
    }
    // A whole receive of mails with ids first, first + 1, ...: headers and
    // bodies (of the given size, the header claiming the same).
    void Receive(uint64_t first, uint32_t count, uint32_t start, uint32_t room, size_t bodySize = 4) {
        mail->RequestReceive();
        Frame();
        ASSERT_EQ(Request(), HeaderRequest(start, room));
        Wire headers, bodies;
        std::vector<uint64_t> ids;
        for (uint32_t i = 0; i < count; ++i) {
            headers.append(HeaderRecord(first + i, "s" + std::to_string(i), 500 + i, uint32_t(bodySize)));
            bodies.append(BodyRecord(first + i, Bytes(bodySize, uint8_t(i))));
            ids.push_back(first + i);
        }
        ASSERT_NO_FATAL_FAILURE(ReplyRecords(count, headers));
        Frame();
        if (count == 0) return;
        ASSERT_EQ(Request(), BodyRequest(ids));
        ASSERT_NO_FATAL_FAILURE(ReplyRecords(count, bodies));
        Frame();
        ASSERT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
    }

    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    std::unique_ptr<UserMailManager> mail;
};

TEST_F(MailOnline, AReceiveStoresTheMailsOfTheHeadersWithTheirBodies) {
    Frame();
    EXPECT_TRUE(Quiet()) << "nothing asked for";
    mail->RequestReceive();
    Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_HEADERS);
    EXPECT_FALSE(mail->IsReceiveRequested());
    EXPECT_EQ(Request(), HeaderRequest(0, 200));
    Frame();
    EXPECT_TRUE(Quiet()) << "one request at a time";

    ASSERT_NO_FATAL_FAILURE(ReplyRecords(
        2, Wire().append(HeaderRecord(0x1122334455667788ull, "ann", 7, 5)).append(HeaderRecord(42, std::string(70, 'n'), 8, 3))));
    Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_BODIES);
    EXPECT_EQ(mail->GetRemainingCapacity(), 198u);
    EXPECT_EQ(Request(), BodyRequest({0x1122334455667788ull, 42}));
    // The second body claims more than its header's length.
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(
        2, Wire().append(BodyRecord(0x1122334455667788ull, {1, 2, 3, 4, 5})).append(BodyRecord(42, {9, 8, 7, 6, 5}))));
    Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
    ASSERT_EQ(mail->GetMailCount(), 2u);
    const UserMail* first = mail->GetMail(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->m_szSenderName.c_str(), "ann");
    EXPECT_EQ(first->m_tSenderId.m_uId, 7u);
    EXPECT_EQ(first->m_uStored, 1u);
    EXPECT_EQ(std::vector<uint8_t>(first->m_aBody, first->m_aBody + first->m_uBodyLength),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(mail->GetMailId(0), 0x1122334455667788ull);
    const UserMail* second = mail->GetMail(1);
    EXPECT_STREQ(second->m_szSenderName.c_str(), std::string(63, 'n').c_str());
    EXPECT_EQ(second->m_uBodyLength, 3u);
    EXPECT_EQ(second->m_aBody[2], 7);
    EXPECT_EQ(second->m_aBody[3], 0) << "nothing past the header's length";
    EXPECT_EQ(mail->GetMailId(1), 42u);
    EXPECT_EQ(mail->GetMail(2), nullptr);
    Frame();
    EXPECT_TRUE(Quiet()) << "a receive needs a new request";

    // The next receive starts after the mails held, with the room left and
    // the marker.
    mail->SetReceiveMarker(0xCAFE);
    mail->RequestReceive();
    Frame();
    const uint32_t marker = 0xCAFE;
    EXPECT_EQ(Request(), HeaderRequest(2, 198, &marker));
}

TEST_F(MailOnline, AHeaderReplyWithoutHeadersEndsTheReceive) {
    mail->RequestReceive();
    Frame();
    ASSERT_EQ(Request(), HeaderRequest(0, 200));
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(0));
    Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
    EXPECT_TRUE(Quiet()) << "no body request";
    EXPECT_EQ(mail->GetRemainingCapacity(), 200u);
    EXPECT_EQ(mail->GetMailCount(), 0u);
}

TEST_F(MailOnline, AFullStoreAsksForNoHeaders) {
    ASSERT_NO_FATAL_FAILURE(Receive(1000, 150, 0, 200));
    ASSERT_NO_FATAL_FAILURE(Receive(2000, 50, 150, 50));
    ASSERT_EQ(mail->GetMailCount(), 200u);
    EXPECT_EQ(mail->GetMailId(199), 2049u);
    EXPECT_EQ(mail->GetRemainingCapacity(), 0u);
    mail->RequestReceive();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
}

TEST_F(MailOnline, ABodyLongerThanItsRoomIsCutToIt) {
    ASSERT_NO_FATAL_FAILURE(Receive(1, 1, 0, 200, 300));
    ASSERT_EQ(mail->GetMailCount(), 1u);
    EXPECT_EQ(mail->GetMail(0)->m_uBodyLength, UserMail::kBodySize);
    EXPECT_EQ(mail->GetMail(0)->m_aBody[255], uint8_t(255));
}

// Every request of the manager is given up once the frame time since its
// start reaches 7 seconds; a late reply then changes nothing.
TEST_F(MailOnline, APendingRequestIsCancelledWhenSevenSecondsHavePassed) {
    const uint64_t ids[] = {5, 6};
    const struct {
        const char* name;
        u32 state;
    } cases[] = {
        {"headers", UserMailManager::STATE_HEADERS},
        {"bodies", UserMailManager::STATE_BODIES},
        {"id list", UserMailManager::STATE_ID_LIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.state == UserMailManager::STATE_ID_LIST) {
            mail->QueueIds(ids, 2);
            Frame();
            ASSERT_EQ(Request(), IdListRequest({5, 6}));
        } else {
            mail->RequestReceive();
            Frame();
            ASSERT_EQ(Request(), HeaderRequest(0, mail->GetRemainingCapacity()));
            if (c.state == UserMailManager::STATE_BODIES) {
                ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, HeaderRecord(77, "x", 1, 1)));
                Frame();
                ASSERT_EQ(Request(), BodyRequest({77}));
            }
        }
        for (int i = 0; i < 13; ++i) Frame(0.5f);
        EXPECT_EQ(mail->GetState(), c.state) << "6.5 seconds";
        Frame(0.5f);
        EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE) << "7 seconds";
        // The reply comes too late.
        ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, c.state == UserMailManager::STATE_HEADERS
                                                    ? HeaderRecord(78, "y", 1, 1)
                                                    : BodyRecord(77, {1})));
        EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
        Frame();
        EXPECT_EQ(mail->GetMailCount(), 0u);
        if (c.state == UserMailManager::STATE_ID_LIST) {
            // The ids were not taken: the idle manager sends them again.
            EXPECT_EQ(Request(), IdListRequest({5, 6}));
        } else {
            EXPECT_TRUE(Quiet());
            EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
        }
    }
}

TEST_F(MailOnline, AFailedRequestGoesIdleAndAReceiveIsNotRetriedByItself) {
    mail->RequestReceive();
    Frame();
    ASSERT_EQ(Request(), HeaderRequest(0, 200));
    ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(1).u32(600)));
    Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
    for (int i = 0; i < 3; ++i) Frame(1.0f);
    EXPECT_TRUE(Quiet());

    // A failed body request keeps nothing of the headers.
    mail->RequestReceive();
    Frame();
    ASSERT_EQ(Request(), HeaderRequest(0, 200));
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, HeaderRecord(9, "z", 1, 1)));
    Frame();
    ASSERT_EQ(Request(), BodyRequest({9}));
    ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(1).u32(2901)));
    Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
    EXPECT_EQ(mail->GetMailCount(), 0u);
    EXPECT_TRUE(Quiet());
}

TEST_F(MailOnline, IdListsAreSentOneAfterTheOtherBeforeAnyReceive) {
    const uint64_t first[] = {1, 0xFFFFFFFFFFFFFFFEull};
    const uint64_t second[] = {3};
    EXPECT_EQ(mail->QueueIds(first, 2), 2u);
    mail->RequestReceive();
    Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_ID_LIST);
    EXPECT_EQ(Request(), IdListRequest({1, 0xFFFFFFFFFFFFFFFEull}));
    mail->QueueIds(second, 1);
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(0));
    Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
    EXPECT_EQ(mail->GetCurrentIdCount(), 0u);
    Frame();
    EXPECT_EQ(Request(), IdListRequest({3}));
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(0));
    Frame();
    // Both lists sent: the receive asked for runs.
    Frame();
    EXPECT_EQ(Request(), HeaderRequest(0, 200));
    // The queue holds 200 ids.
    std::vector<uint64_t> many(250, 4);
    EXPECT_EQ(mail->QueueIds(many.data(), 250), 200u);
    EXPECT_EQ(mail->QueueIds(many.data(), 1), 0u);
}

TEST_F(MailOnline, TheCountdownSetsTheReceiveRequest) {
    mail->RequestReceive(1.0f);
    Frame(0.5f);
    EXPECT_FALSE(mail->IsReceiveRequested());
    EXPECT_TRUE(Quiet());
    Frame(0.5f);
    EXPECT_EQ(Request(), HeaderRequest(0, 200)) << "due in the frame it runs out";
}

TEST_F(MailOnline, OfflineNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    const uint64_t ids[] = {1};
    mail->QueueIds(ids, 1);
    mail->RequestReceive();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(mail->GetState(), UserMailManager::STATE_IDLE);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    EXPECT_EQ(Request(), IdListRequest({1}));
}

// The friends feature updates its manager while the service is online, and
// only then.
TEST_F(MailOnline, TheFriendsFeatureUpdatesItsManagerWhileOnline) {
    auto* friends = new Friends();
    IRegistered* r = friends;
    ASSERT_EQ(registry.RegisterFeature(Friends::kKey, &r), 1u);
    friends->GetMailManager().RequestReceive(0.5f);
    Pump();
    friends->Update(0.25f);
    // The feature's own first request is the proposal query.
    EXPECT_EQ(Request(), RequestBytes(Head(9, 14), Wire().u32(10)));
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(0));
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    friends->Update(5.0f);
    EXPECT_FALSE(friends->GetMailManager().IsReceiveRequested()) << "offline: its countdown waits";
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Pump();
    friends->Update(0.25f);
    EXPECT_EQ(Request(), HeaderRequest(0, 200));
    // Reset before the online core goes, as the registry's updates order it.
    friends->Shutdown();
}

// Bodies come in the order of the ids asked for; one out of place still
// finds its header, one no header names is dropped, and a body that did
// not come stores nothing.
TEST(MailStore, BodiesArePairedWithTheHeadersOfTheirMails) {
    lkMailHeaderPriority headers[3];
    const uint64_t mails[] = {10, 11, 12};
    for (int i = 0; i < 3; ++i) {
        headers[i].m_mailId = mails[i];
        headers[i].m_senderId = 100 + i;
        headers[i].m_firstValue = 2;
    }
    uint8_t buffers[3][UserMail::kBodySize] = {{1, 1}, {2, 2}, {3, 3}};
    lkMailBody bodies[3] = {{buffers[0], 2}, {buffers[1], 2}, {buffers[2], 2}};
    bodies[0].m_mailId = 12;
    bodies[1].m_mailId = 99;
    bodies[2].m_mailId = 10;
    UserMailManager manager;
    EXPECT_EQ(manager.StoreReceived(headers, 3, bodies, 3), 2u);
    ASSERT_EQ(manager.GetMailCount(), 2u);
    EXPECT_EQ(manager.GetMailId(0), 12u);
    EXPECT_EQ(manager.GetMail(0)->m_tSenderId.m_uId, 102u);
    EXPECT_EQ(manager.GetMail(0)->m_aBody[0], 1);
    EXPECT_EQ(manager.GetMailId(1), 10u);
    EXPECT_EQ(manager.GetMail(1)->m_tSenderId.m_uId, 100u);
    EXPECT_EQ(manager.GetMail(1)->m_aBody[1], 3);
    EXPECT_EQ(manager.StoreReceived(headers, 3, bodies, 0), 0u);
    EXPECT_EQ(manager.StoreReceived(nullptr, 3, bodies, 3), 0u);
}

}  // namespace
