// The invitations the lobby pushes, as the session invitation controller
// keeps them: pushed by the tests' lobby server to the real online-service
// processor (the online rig), which posts them through the event manager.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "multiplayer/session/session_invitation_controller.h"
#include "online/clients/online_event_data.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using taskwire::Wire;
using Bytes = std::vector<uint8_t>;

// Checks how the invitation controller stores, replaces, limits and hands out invitations. In the
// counted tests Push sends a message from the lobby and pumps frames until the event it causes has
// been counted; the other test posts payloads directly to reach values the lobby route does not
// produce here. Either way the controller hears the event under this name, and the tests then read
// its records by sender. The event manager must be running before anything subscribes or posts.
constexpr const char* kInviteReceived = "EVENT_CORVENT_SESSION_INVITE_RECEIVED";

Bytes Pattern(size_t n, u8 seed) {
    Bytes b(n);
    // The value wraps at 256: with seed 3 the bytes start 3, 34, 65, and byte 9 is 282 - 256 = 26.
    // Neighbouring bytes differ, so a copy shifted by one shows up.
    for (size_t i = 0; i < n; ++i) b[i] = u8(i * 31 + seed);
    return b;
}

class ReceivedInvitations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        OnlineEventData::RegisterTypes();
        registry = std::make_unique<ServiceRegistry>();
        rig = std::make_unique<onlinerig::COnlineRig>();
        ASSERT_NO_FATAL_FAILURE(rig->Start(*registry));
        ASSERT_NO_FATAL_FAILURE(rig->BringOnline());
        // The controller comes last, when the event manager and the event types it depends on are
        // ready.
        invitations.Initialise(nullptr);
    }
    // Takes things down in the reverse order of SetUp: the rig was started on the registry and
    // goes before it, and the event manager outlasts them all.
    void TearDown() override {
        invitations.Shutdown();
        rig.reset();
        registry.reset();
        EventManager::Instance().Shutdown();
    }
    // The lobby's invitation push (message type 6), delivered by the next frames.
    void Push(u64 sender, const std::string& name, const Bytes& session, const Bytes& attachment) {
        ASSERT_TRUE(rig->lobby().sendData(2, Wire().u32(6).u64(sender).str(name).blob(session).blob(attachment).bytes));
        // Reading the count after sending is early enough, because the event is posted only by the
        // frames pumped below. The count rises only in CountedInvitations; from the base fixture
        // alone, Push would run into its time limit and fail.
        const u32 before = seen;
        ASSERT_TRUE(rig->PumpUntil([&] { return seen > before; }, 10.0)) << "the processor posted it";
    }
    // The payload belongs to the caller and is passed by address. The tests look at the controller
    // right after this call without pumping a frame, so they rely on delivery before Post returns.
    static void Post(IObject& payload) {
        EventManager::Instance().Post(CEventName(kInviteReceived), SEventArg::Payload(&payload));
    }

    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<onlinerig::COnlineRig> rig;
    CSessionInvitationController invitations;
    u32 seen = 0;
};

// Every invitation push is counted after the controller has heard it.
class CountedInvitations : public ReceivedInvitations {
protected:
    void SetUp() override {
        ReceivedInvitations::SetUp();
        // Subscribing after the base SetUp puts the counter behind the controller. Once the count
        // has risen, the invitation is already stored or dropped.
        EventManager::Instance().Subscribe(kInviteReceived, EventDelegate(this, &CountedInvitations::CountPosts));
    }
    void TearDown() override {
        // A delegate built from the same object and method names the earlier subscription. This
        // has to happen before the base TearDown shuts the event manager down.
        EventManager::Instance().Unsubscribe(kInviteReceived, EventDelegate(this, &CountedInvitations::CountPosts));
        ReceivedInvitations::TearDown();
    }
    void CountPosts(u32, u32, u32, uptr) { ++seen; }
};

TEST_F(CountedInvitations, AnInvitationIsKeptWithItsFirst1024AttachmentBytesUntilTaken) {
    const Bytes session{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes attachment = Pattern(2000, 3);
    const std::string name(70, 'n');
    // Name and attachment are both longer than a record holds: 70 characters are cut to 63 and
    // 2000 bytes to 1024. The invitation is kept in shortened form, not refused.
    ASSERT_NO_FATAL_FAILURE(Push(0x1122334455667788ull, name, session, attachment));
    const CCorventUserID sender(0x1122334455667788ull);
    ASSERT_TRUE(invitations.HasReceivedInvite(sender));
    EXPECT_EQ(invitations.GetReceivedCount(), 1u);
    const SReceivedSessionInvite* held = invitations.GetReceivedInvite(sender);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_sender, sender);
    EXPECT_EQ(std::string(held->m_senderName.c_str()), std::string(63, 'n'));
    ASSERT_EQ(held->m_sessionId.m_uSize, 8u);
    EXPECT_EQ(Bytes(held->m_sessionId.m_auBytes, held->m_sessionId.m_auBytes + 8), session);
    ASSERT_EQ(held->m_attachmentSize, 1024u);
    EXPECT_EQ(Bytes(held->m_attachment, held->m_attachment + 1024), Bytes(attachment.begin(), attachment.begin() + 1024));

    SReceivedSessionInvite copy;
    ASSERT_TRUE(invitations.CopyReceivedInvite(sender, copy));
    EXPECT_EQ(copy.m_attachmentSize, 1024u);
    EXPECT_EQ(std::string(copy.m_senderName.c_str()), std::string(63, 'n'));
    // Asking for a sender without an invitation gives false or null, and does not fall back to the
    // one that is held.
    EXPECT_FALSE(invitations.CopyReceivedInvite(CCorventUserID(5), copy));
    EXPECT_EQ(invitations.GetReceivedInvite(CCorventUserID(5)), nullptr);

    EXPECT_TRUE(invitations.RemoveReceivedInvite(sender));
    // The second removal reports false, since the first one already took the record.
    EXPECT_FALSE(invitations.RemoveReceivedInvite(sender));
    EXPECT_FALSE(invitations.HasReceivedInvite(sender));
    EXPECT_EQ(invitations.GetReceivedCount(), 0u);
}

TEST_F(CountedInvitations, ASendersSecondInvitationReplacesItsFirstAndASeventeenthSenderIsDropped) {
    ASSERT_NO_FATAL_FAILURE(Push(40, "first", {1, 1, 1, 1, 1, 1, 1, 1}, Pattern(10, 1)));
    // The second attachment is shorter, 3 bytes after 10, so the size shows that the record is
    // replaced and not merged.
    ASSERT_NO_FATAL_FAILURE(Push(40, "again", {2, 2, 2, 2, 2, 2, 2, 2}, Pattern(3, 2)));
    ASSERT_EQ(invitations.GetReceivedCount(), 1u);
    const SReceivedSessionInvite* held = invitations.GetReceivedInvite(CCorventUserID(40));
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->m_senderName.c_str(), "again");
    EXPECT_EQ(held->m_sessionId.m_auBytes[0], 2u);
    EXPECT_EQ(held->m_attachmentSize, 3u);

    // Senders 41 to 55 are fifteen more, which with sender 40 fills all 16 places.
    for (u64 sender = 41; sender < 56; ++sender)
        ASSERT_NO_FATAL_FAILURE(Push(sender, "s" + std::to_string(sender), {3, 3, 3, 3, 3, 3, 3, 3}, {}));
    ASSERT_EQ(invitations.GetReceivedCount(), 16u);
    // Push still succeeds, because the event is posted and counted even when the controller has no
    // room for it.
    ASSERT_NO_FATAL_FAILURE(Push(56, "seventeenth", {4, 4, 4, 4, 4, 4, 4, 4}, {}));
    EXPECT_EQ(invitations.GetReceivedCount(), 16u);
    EXPECT_FALSE(invitations.HasReceivedInvite(CCorventUserID(56))) << "dropped";
    ASSERT_NO_FATAL_FAILURE(Push(45, "held one again", {5, 5, 5, 5, 5, 5, 5, 5}, {}));
    EXPECT_STREQ(invitations.GetReceivedInvite(CCorventUserID(45))->m_senderName.c_str(), "held one again")
        << "a held sender still replaces its own";
    // Removing sender 41 leaves 15 records, so the same invitation from 56 that was dropped before
    // now fits.
    ASSERT_TRUE(invitations.RemoveReceivedInvite(CCorventUserID(41)));
    ASSERT_NO_FATAL_FAILURE(Push(56, "seventeenth", {4, 4, 4, 4, 4, 4, 4, 4}, {}));
    EXPECT_TRUE(invitations.HasReceivedInvite(CCorventUserID(56))) << "a freed place takes it";
    EXPECT_EQ(invitations.GetReceivedCount(), 16u);
}

// Payloads posted straight to the event manager: a size claimed past what
// the record holds, senders whose ids fold to one key, another class.
TEST_F(ReceivedInvitations, WhatAPayloadClaimsIsCheckedAndTheSenderMustMatch) {
    CEventDataCorventSessionInvite invite;
    invite.m_invite.m_uSenderId = 0x0000000100000002ull;
    invite.m_invite.m_szSenderName.Assign("first");
    // Both sizes claim more than the record's arrays hold. They are lowered to the capacity, 200
    // to 8 and 0xFFFFFFF0 to 1024, and the invitation itself is kept.
    invite.m_invite.m_sessionId.m_uSize = 200;
    invite.m_invite.m_uAttachmentSize = 0xFFFFFFF0u;
    for (u32 i = 0; i < 1024; ++i) invite.m_invite.m_auAttachment[i] = u8(i);
    Post(invite);
    const SReceivedSessionInvite* held = invitations.GetReceivedInvite(CCorventUserID(0x0000000100000002ull));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_attachmentSize, 1024u);
    EXPECT_EQ(held->m_attachment[1023], u8(1023));
    EXPECT_EQ(held->m_sessionId.m_uSize, 8u);

    // Same low XOR high word: the newer one takes the key, and each sender
    // answers only for itself.
    CEventDataCorventSessionInvite folded;
    // The first id has the words 1 and 2, this one 2 and 1, and both XOR to 3. They share one
    // place, so the count stays at 1.
    folded.m_invite.m_uSenderId = 0x0000000200000001ull;
    folded.m_invite.m_szSenderName.Assign("second");
    Post(folded);
    EXPECT_EQ(invitations.GetReceivedCount(), 1u);
    EXPECT_FALSE(invitations.HasReceivedInvite(CCorventUserID(0x0000000100000002ull)));
    // Removal compares the full id, not just the key. Otherwise the replaced sender would delete
    // the record of the second one.
    EXPECT_FALSE(invitations.RemoveReceivedInvite(CCorventUserID(0x0000000100000002ull)));
    ASSERT_TRUE(invitations.HasReceivedInvite(CCorventUserID(0x0000000200000001ull)));
    EXPECT_STREQ(invitations.GetReceivedInvite(CCorventUserID(0x0000000200000001ull))->m_senderName.c_str(), "second");

    CEventDataCorventSessionPlayer notAnInvite;
    // A payload of another class and an event without any payload arrive under the invitation's
    // name. Neither adds a record.
    Post(notAnInvite);
    EventManager::Instance().Post(CEventName(kInviteReceived), EventArgNone);
    EXPECT_EQ(invitations.GetReceivedCount(), 1u);

    // Shut down, it hears nothing and holds nothing.
    invitations.Shutdown();
    EXPECT_EQ(invitations.GetReceivedCount(), 0u);
    invite.m_invite.m_uSenderId = 9;
    Post(invite);
    EXPECT_FALSE(invitations.HasReceivedInvite(CCorventUserID(9)));
    // The same payload that was ignored after the shutdown is accepted now, so the controller can
    // be started again and the id itself was not the obstacle.
    invitations.Initialise(nullptr);
    Post(invite);
    EXPECT_TRUE(invitations.HasReceivedInvite(CCorventUserID(9)));
}

}  // namespace
