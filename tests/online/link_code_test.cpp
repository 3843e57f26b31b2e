// The link code feature against the tests' lobby server: a generation that
// waits for the message relay, its request and the code it hands back, a
// redemption's request and the user and relay address it gives (with which
// the two devices then exchange messages through a real TURN server), and
// the failures with their error names.
#include "online/relay/link_code.h"

#include "online/relay/message_relay.h"
#include "online/relay/relay_instance.h"
#include "tests/online/relay_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using relaytest::Bool;
using relaytest::Bytes;
using relaytest::Head;
using relaytest::Request;
using relaytest::Wire;

// One link record of a reply: account, value, name, the data's length and
// the data.
Wire LinkRecord(uint64_t account, const std::string& name, const Bytes& data) {
    return Wire().u64(account).u32(0).str(name).u32(uint32_t(data.size())).blob(data);
}

Bytes Padded(Bytes bytes) {
    bytes.resize(RelayInstance::kTextSize, 0);
    return bytes;
}

struct SOutcomes {
    struct SGenerated {
        bool success;
        std::string text;
    };
    struct SRedeemed {
        bool success;
        u64 user;
    };
    void OnGenerated(bool success, const CFixedString<LinkCode::kCodeCapacity>& text) {
        generated.push_back({success, text.c_str()});
    }
    void OnRedeemed(bool success, u64 user) { redeemed.push_back({success, user}); }
    LinkCode::GeneratedDelegate Generated() { return LinkCode::GeneratedDelegate(this, &SOutcomes::OnGenerated); }
    LinkCode::RedeemedDelegate Redeemed() { return LinkCode::RedeemedDelegate(this, &SOutcomes::OnRedeemed); }
    std::vector<SGenerated> generated;
    std::vector<SRedeemed> redeemed;
};

class LinkCodeFeature : public relaytest::RelayRig {
protected:
    void SetUp() override {
        relaytest::RelayRig::SetUp();
        if (HasFatalFailure()) return;
        link = new LinkCode();
        IRegistered* registered = link;
        ASSERT_EQ(registry.RegisterFeature(LinkCode::kKey, &registered), 1u);
        link->Initialise(nullptr);
    }
    Bytes GenerateRequest() {
        return Request(Head(57, 3), Wire()
                                        .str("r51")
                                        .u64(onlinerig::kAccount)
                                        .u32(1)
                                        .u32(0)
                                        .blob(Padded(relaytest::Serialized(relay->GetLocalAddress())))
                                        .append(Bool(true)));
    }
    static Bytes RedeemRequest(const std::string& code) {
        return Request(Head(57, 4), Wire().str("r51").u32(0).u32(1).str(code));
    }
    // An address on the TURN server's name, without a server of its own.
    static lkMessageRelayAddress MadeAddress(u16 port) {
        lkMessageRelaySessionId id;
        id.generate();
        lkMessageRelaySessionKey key;
        key.generate();
        lkAddr transport("127.0.0.1");
        transport.setPort(port);
        return lkMessageRelayAddress(RelayInstance::Get()->internServerName("turn.test"), transport, id, key);
    }

    SOutcomes outcomes;
};

TEST_F(LinkCodeFeature, AGenerationWaitsForTheRelayThenRegistersItsAddressAndHandsBackTheCode) {
    ASSERT_NO_FATAL_FAILURE(StartTurn());
    if (IsSkipped()) return;
    ASSERT_TRUE(link->StartGenerate(outcomes.Generated()));
    EXPECT_EQ(link->GetState(), u32(LinkCode::kGenerating));
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    ASSERT_EQ(NextRequest(), relaytest::CredentialsRequest()) << "the relay's, and no other";
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(link->GetTask().Get(), nullptr) << "the relay is not ready";
    EXPECT_TRUE(Quiet());
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, Wire().blob(blob)));
    // The frame in which the relay becomes ready starts the task.
    ASSERT_TRUE(FrameUntil([&] { return relay->IsReady(); })) << turn.readLog();
    EXPECT_NE(link->GetTask().Get(), nullptr);
    EXPECT_EQ(NextRequest(), GenerateRequest());
    EXPECT_EQ(Bytes(link->GetDataBuffer(), link->GetDataBuffer() + RelayInstance::kTextSize),
              Bytes(relay->GetAddressText(), relay->GetAddressText() + RelayInstance::kTextSize));
    Frame();
    EXPECT_TRUE(outcomes.generated.empty());
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, LinkRecord(0, "K7Q2ZD", {})));
    Frame();
    ASSERT_EQ(outcomes.generated.size(), 1u);
    EXPECT_TRUE(outcomes.generated[0].success);
    EXPECT_EQ(outcomes.generated[0].text, "K7Q2ZD");
    EXPECT_EQ(link->GetState(), u32(LinkCode::kIdle));
    EXPECT_EQ(link->GetTask().Get(), nullptr);
    EXPECT_EQ(link->GetRelayAddress().getTransportAddress(), relay->GetLocalAddress().getTransportAddress());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(outcomes.generated.size(), 1u);
}

TEST_F(LinkCodeFeature, AFailedGenerationReportsTheNameOfItsErrorCode) {
    ASSERT_RELAY_READY();
    const struct {
        const char* what;
        Wire reply;
        const char* name;
    } cases[] = {
        {"access denied", Wire().u64(1).u32(101), "LK_ACCESS_DENIED"},
        {"a code outside the table", Wire().u64(1).u32(0xBEEF), "Unknown lkLobbyErrorCode"},
        // Done, but with no code to hand back.
        {"no record", taskwire::RecordsReply(1, 0), "LK_NO_ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.generated.clear();
        ASSERT_TRUE(link->StartGenerate(outcomes.Generated()));
        Frame();
        ASSERT_EQ(NextRequest(), GenerateRequest());
        const lkReference<lkRemoteTask> task(link->GetTask().Get());
        ASSERT_NO_FATAL_FAILURE(Reply(c.reply));
        Frame();
        ASSERT_EQ(outcomes.generated.size(), 1u);
        EXPECT_FALSE(outcomes.generated[0].success);
        EXPECT_EQ(outcomes.generated[0].text, c.name);
        EXPECT_STREQ(link->GetErrorName(), c.name);
        EXPECT_EQ(link->GetState(), u32(LinkCode::kIdle));
        EXPECT_EQ(link->GetTask().Get(), nullptr);
        EXPECT_EQ(task->getStatus(), LK_FAILED_TO_START) << "the handle was cancelled";
    }
    // The name stays until the next failure or a reset.
    ASSERT_TRUE(link->StartGenerate(outcomes.Generated()));
    Frame();
    NextRequest();
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, LinkRecord(0, "AB12", {})));
    Frame();
    EXPECT_TRUE(outcomes.generated.back().success);
    EXPECT_STREQ(link->GetErrorName(), "LK_NO_ERROR");
    EXPECT_EQ(link->Reset(), 0u);
    EXPECT_EQ(link->GetErrorName(), nullptr);
}

TEST_F(LinkCodeFeature, ARedeemedCodeGivesThePeersUserAndAddressAndTheDevicesTalk) {
    ASSERT_RELAY_READY();
    ASSERT_NO_FATAL_FAILURE(BringPeer());
    const Bytes peerText = Padded(relaytest::Serialized(peer->getLocalAddress(peerId)));
    ASSERT_TRUE(link->StartRedeem("K7Q2ZD", outcomes.Redeemed()));
    Frame();
    ASSERT_EQ(NextRequest(), RedeemRequest("K7Q2ZD"));
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, LinkRecord(0x1122334455667788ull, "K7Q2ZD", peerText)));
    Frame();
    ASSERT_EQ(outcomes.redeemed.size(), 1u);
    EXPECT_TRUE(outcomes.redeemed[0].success);
    EXPECT_EQ(outcomes.redeemed[0].user, 0x1122334455667788ull);
    EXPECT_EQ(link->GetState(), u32(LinkCode::kIdle));
    EXPECT_EQ(link->GetTask().Get(), nullptr);
    const lkMessageRelayAddress& to = link->GetRelayAddress();
    ASSERT_TRUE(to.isValid());
    EXPECT_EQ(to.getServerId(), relay->GetAllocation()) << "names the local server";
    EXPECT_EQ(to.getTransportAddress(), peer->getLocalAddress(peerId).getTransportAddress());

    RelayMessage hello("MSG_HELLO");
    ASSERT_TRUE(hello.Writer().WriteU32(51));
    relay->Send(to, hello);
    ASSERT_TRUE(FrameUntil([&] { return !peerLog.messages.empty(); })) << turn.readLog();
    EXPECT_EQ(peerLog.messages[0].bytes, relaytest::Datagram(0, RelayMessage::TypeOf("MSG_HELLO"), 0, {0, 0, 0, 51}));
}

TEST_F(LinkCodeFeature, ARedemptionWithoutAUserOrAnAddressFailsAndKeepsTheAddress) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    ASSERT_EQ(NextRequest(), relaytest::CredentialsRequest());
    // Unanswered, the relay's request stays first on the wire: it is
    // answered with an error, so that the link code's requests come next.
    ASSERT_NO_FATAL_FAILURE(ReplyError(108));
    Frame();
    // A first redemption leaves a known address.
    const lkMessageRelayAddress known = MadeAddress(4000);
    ASSERT_TRUE(link->StartRedeem("FIRST", outcomes.Redeemed()));
    Frame();
    ASSERT_EQ(NextRequest(), RedeemRequest("FIRST"));
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, LinkRecord(7, "FIRST", Padded(relaytest::Serialized(known)))));
    Frame();
    ASSERT_EQ(outcomes.redeemed.size(), 1u);
    ASSERT_TRUE(outcomes.redeemed[0].success);
    ASSERT_EQ(link->GetRelayAddress().getTransportAddress(), known.getTransportAddress());

    const Bytes other = Padded(relaytest::Serialized(MadeAddress(4001)));
    const struct {
        const char* what;
        Wire reply;
        const char* name;
    } cases[] = {
        {"user id 0", taskwire::RecordsReply(1, 1, LinkRecord(0, "CODE", other)), "LK_NO_ERROR"},
        {"no record", taskwire::RecordsReply(1, 0), "LK_NO_ERROR"},
        {"an error reply", Wire().u64(1).u32(101), "LK_ACCESS_DENIED"},
        {"data that is no address", taskwire::RecordsReply(1, 1, LinkRecord(9, "CODE", Bytes(106, 0x41))),
         "LK_NO_ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.redeemed.clear();
        ASSERT_TRUE(link->StartRedeem("CODE", outcomes.Redeemed()));
        Frame();
        ASSERT_EQ(NextRequest(), RedeemRequest("CODE"));
        ASSERT_NO_FATAL_FAILURE(Reply(c.reply));
        Frame();
        ASSERT_EQ(outcomes.redeemed.size(), 1u);
        EXPECT_FALSE(outcomes.redeemed[0].success);
        EXPECT_EQ(outcomes.redeemed[0].user, 0u);
        EXPECT_STREQ(link->GetErrorName(), c.name);
        EXPECT_EQ(link->GetState(), u32(LinkCode::kIdle));
        EXPECT_EQ(link->GetRelayAddress().getTransportAddress(), known.getTransportAddress()) << "unchanged";
    }
}

TEST_F(LinkCodeFeature, AResetDuringAPendingTaskCancelsItAndTellsNoOne) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    ASSERT_EQ(NextRequest(), relaytest::CredentialsRequest());
    ASSERT_NO_FATAL_FAILURE(ReplyError(108));
    ASSERT_TRUE(link->StartRedeem("PENDING", outcomes.Redeemed()));
    Frame();
    ASSERT_EQ(NextRequest(), RedeemRequest("PENDING"));
    const lkReference<lkRemoteTask> task(link->GetTask().Get());
    ASSERT_TRUE(task);
    EXPECT_FALSE(link->StartGenerate(outcomes.Generated())) << "one operation at a time";
    EXPECT_FALSE(link->StartRedeem("OTHER", outcomes.Redeemed()));
    EXPECT_EQ(link->Reset(), 0u);
    EXPECT_EQ(task->getStatus(), LK_FAILED_TO_START);
    EXPECT_EQ(link->GetState(), u32(LinkCode::kIdle));
    EXPECT_EQ(link->GetTask().Get(), nullptr);
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, LinkRecord(5, "PENDING", {})));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(outcomes.redeemed.empty());
    EXPECT_TRUE(outcomes.generated.empty());
    EXPECT_TRUE(link->StartRedeem("OTHER", outcomes.Redeemed())) << "free again";
}

TEST_F(LinkCodeFeature, WithoutALobbyAnOperationWaits) {
    ASSERT_TRUE(link->StartRedeem("WAIT", outcomes.Redeemed()));
    for (int i = 0; i < 5; ++i) Frame(1.0f);
    EXPECT_EQ(link->GetState(), u32(LinkCode::kRedeeming));
    EXPECT_EQ(link->GetTask().Get(), nullptr);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    // The relay asks for its credentials first, then the redemption goes.
    ASSERT_EQ(NextRequest(), relaytest::CredentialsRequest());
    EXPECT_EQ(NextRequest(), RedeemRequest("WAIT"));
}

}  // namespace
