// The push-notification registration against the test lobby server, with
// the real online-service processor of a registry the online rig brings
// online: the token event posted through the real event manager and turned
// into one registration request, byte for byte; tokens as Base64; a token
// that replaces a request waiting or under way; failures; and the wait for
// the lobby. The registry's remote time provider is left out of its
// updates, so that the server sees only the registrations.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/clients/push_notifications.h"
#include "online/corvent_core.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using taskwire::Wire;

Wire Head(uint8_t service, uint8_t task) { return Wire().raw({service}).u8(task); }
Wire Text(const char* text) { return text ? Wire().str(text) : Wire().raw({20}); }

// Kind 1, the provider code, the flags, the token, the flag true, the
// previous token, the first two options as one 64-bit value, the third.
std::vector<uint8_t> Registration(uint8_t provider, uint16_t flags, const char* token, const char* previous,
                                  uint64_t options, uint32_t third) {
    Wire w = Head(37, 3).u8(1).u8(provider).raw({6}).le(flags, 2);
    w.append(Text(token)).raw({1, 1}).append(Text(previous)).u64(options).u32(third);
    return w.raw({0}).bytes;
}

const char kTokenA[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";  // bytes 0 to 31
const char kZeros[] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

struct SOutcomes {
    std::vector<u32> told;
    void On(u32 outcome) { told.push_back(outcome); }
    PushOutcomeDelegate Delegate() { return PushOutcomeDelegate(this, &SOutcomes::On); }
};

class PushOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        push = new PushNotifications();
        IRegistered* r = push;
        ASSERT_EQ(registry.RegisterService(PushNotifications::kKey, &r), 1u);
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        for (u8 i = 0; i < 32; ++i) tokenA[i] = i;
        std::memset(tokenB, 0xB0, sizeof tokenB);
    }
    void TearDown() override {
        listener.Stop();
        // Before the online core goes, as the registry's updates order it.
        if (push) push->Shutdown();
        rig.Stop();
        EventManager::Instance().Shutdown();
        lobbytest::ResetWallClock();
    }
    static void Pump() { onlinerig::COnlineRig::PumpLobby(); }
    void Frame() {
        Pump();
        push->Update(1.0f / 60.0f);
    }
    std::vector<uint8_t> Request() { return rig.NextRequest(); }
    bool Quiet() { return rig.IsQuiet(); }
    void Reply(const Wire& reply) { ASSERT_TRUE(rig.SendReply(reply.bytes)); }
    void ReplyDone() { ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 0))); }
    void Register(const u8* token, SOutcomes& outcomes, u32 provider = 0) {
        push->RegisterDeviceToken(token, 32, tokenB, 32, provider, 0, 1, 0, 1, outcomes.Delegate());
    }
    // The record the application delegate posts: the new token, then the
    // one stored before.
    void PostToken(const u8* current, const u8* previous) {
        std::memcpy(record, current, 32);
        std::memcpy(record + 32, previous, 32);
        ASSERT_TRUE(EventManager::Instance().Post(CEventName("EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED"),
                                                  SEventArg::Lasting(kEventArgBlock, record, sizeof record)));
    }

    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    PushNotifications* push = nullptr;
    PushTokenListener listener;
    u8 tokenA[32];
    u8 tokenB[32];
    u8 record[64];
};

TEST_F(PushOnline, TheTokenEventRegistersTheTokenAndThePreviousOne) {
    listener.Start(nullptr);
    const u8 zeros[32] = {};
    // The first launch: no token was stored before, so its half is zeros.
    ASSERT_NO_FATAL_FAILURE(PostToken(tokenA, zeros));
    EventManager::Instance().Dispatch();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_START);
    const PushRegistrationRequest& next = push->GetNextRequest();
    ASSERT_NE(next.m_pToken, nullptr);
    EXPECT_EQ(next.m_uTokenSize, 45u);
    EXPECT_EQ(std::strlen(next.m_pToken.get()), 44u);
    EXPECT_STREQ(next.m_pToken.get(), kTokenA);
    EXPECT_STREQ(next.m_pPreviousToken.get(), kZeros);
    Frame();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_WAITING);
    EXPECT_EQ(push->GetNextRequest().m_pToken, nullptr) << "the texts moved to the request sent";
    EXPECT_EQ(Request(), Registration(1, 0, kTokenA, kZeros, 1, 1));
    Frame();
    EXPECT_TRUE(Quiet());
    ASSERT_NO_FATAL_FAILURE(ReplyDone());
    Frame();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_IDLE);
    EXPECT_EQ(push->GetCurrentRequest().m_pToken, nullptr) << "freed";
    EXPECT_EQ(push->GetCurrentRequest().m_uKind, 1u);

    // Stopped, the listener hears no more tokens.
    listener.Stop();
    ASSERT_NO_FATAL_FAILURE(PostToken(tokenB, tokenA));
    EventManager::Instance().Dispatch();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_IDLE);
}

TEST_F(PushOnline, TwoTokensInOneFrameSendOnlyTheSecond) {
    listener.Start(nullptr);
    ASSERT_NO_FATAL_FAILURE(PostToken(tokenA, tokenB));
    ASSERT_NO_FATAL_FAILURE(PostToken(tokenB, tokenA));
    EventManager::Instance().Dispatch();
    Frame();
    const char kTokenB[] = "sLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLA=";
    EXPECT_EQ(Request(), Registration(1, 0, kTokenB, kTokenA, 1, 1));
    Frame();
    EXPECT_TRUE(Quiet()) << "the first is never sent";

    // Called directly: the first request's delegate is told it was replaced.
    ASSERT_NO_FATAL_FAILURE(ReplyDone());
    Frame();
    SOutcomes first, second;
    Register(tokenA, first);
    Register(tokenB, second);
    EXPECT_EQ(first.told, std::vector<u32>{PUSH_REPLACED});
    EXPECT_TRUE(second.told.empty());
    Frame();
    EXPECT_EQ(Request(), Registration(1, 0, kTokenB, kTokenB, 1, 1));
    ASSERT_NO_FATAL_FAILURE(ReplyDone());
    Frame();
    EXPECT_EQ(first.told, std::vector<u32>{PUSH_REPLACED});
    EXPECT_EQ(second.told, std::vector<u32>{PUSH_REGISTERED});
}

// A token while a registration is under way: its task is cancelled, its
// delegate told, and the new one sent once the old task has ended.
TEST_F(PushOnline, ATokenDuringARegistrationReplacesIt) {
    SOutcomes first, second;
    Register(tokenA, first);
    Frame();
    ASSERT_EQ(Request(), Registration(1, 0, kTokenA, "sLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLA=", 1, 1));
    ASSERT_EQ(push->GetState(), PushNotifications::STATE_WAITING);
    Register(tokenB, second);
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_FINISHING_PREVIOUS);
    EXPECT_EQ(first.told, std::vector<u32>{PUSH_REPLACED});
    Frame();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_START) << "the cancelled task has ended";
    Frame();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_WAITING);
    // The old request's reply reaches its cancelled task, the new one's the new.
    ASSERT_NO_FATAL_FAILURE(ReplyDone());
    EXPECT_EQ(Request(), Registration(1, 0, "sLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLA=",
                                      "sLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLA=", 1, 1));
    Frame();
    EXPECT_TRUE(second.told.empty()) << "still waiting";
    ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(2).u32(3700)));
    Frame();
    EXPECT_EQ(first.told, std::vector<u32>{PUSH_REPLACED}) << "told once";
    EXPECT_EQ(second.told, std::vector<u32>{PUSH_FAILED});
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_IDLE);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(Quiet()) << "a failed registration is not retried";
}

TEST_F(PushOnline, TheProviderIndexAndTheTextsReachTheRequest) {
    const u8 shortToken[4] = {0xFB, 0xFF, 0xFE, 0x01};
    const struct {
        const char* name;
        const u8* token;
        u32 tokenLength;
        const u8* previous;
        u32 previousLength;
        u32 provider;
        u16 flags;
        u32 options[3];
        std::vector<uint8_t> expected;
    } cases[] = {
        {"provider 3 is code 4", tokenA, 32, nullptr, 0, 3, 0x8001, {7, 0, 9},
         Registration(4, 0x8001, kTokenA, nullptr, 7, 9)},
        {"provider 4 and above are code 1", shortToken, 4, tokenA, 32, 4, 0, {1, 2, 3},
         Registration(1, 0, "+//+AQ==", kTokenA, 0x0000000200000001ull, 3)},
        {"no token: a bare tag", nullptr, 32, tokenA, 0, 1, 0, {0, 0, 0}, Registration(2, 0, nullptr, nullptr, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SOutcomes outcomes;
        push->RegisterDeviceToken(c.token, c.tokenLength, c.previous, c.previousLength, c.provider, c.flags,
                                  c.options[0], c.options[1], c.options[2], outcomes.Delegate());
        Frame();
        EXPECT_EQ(Request(), c.expected);
        ASSERT_NO_FATAL_FAILURE(ReplyDone());
        Frame();
        EXPECT_EQ(outcomes.told, std::vector<u32>{PUSH_REGISTERED});
    }
}

TEST_F(PushOnline, OfflineTheRequestWaitsForTheLobby) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    SOutcomes outcomes;
    Register(tokenA, outcomes);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_START);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    EXPECT_EQ(Request(), Registration(1, 0, kTokenA, "sLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLA=", 1, 1));
    ASSERT_NO_FATAL_FAILURE(ReplyDone());
    Frame();
    EXPECT_EQ(outcomes.told, std::vector<u32>{PUSH_REGISTERED});
}

// The lobby goes while the registration runs: the task fails with it.
TEST_F(PushOnline, ALostLobbyFailsTheRegistration) {
    SOutcomes outcomes;
    Register(tokenA, outcomes);
    Frame();
    ASSERT_EQ(push->GetState(), PushNotifications::STATE_WAITING);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    Frame();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_IDLE);
    EXPECT_EQ(outcomes.told, std::vector<u32>{PUSH_FAILED});
}

TEST_F(PushOnline, TheResetDropsBothRequests) {
    SOutcomes first, second;
    Register(tokenA, first);
    Frame();
    ASSERT_EQ(Request(), Registration(1, 0, kTokenA, "sLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLCwsLA=", 1, 1));
    push->Shutdown();
    EXPECT_EQ(push->GetState(), PushNotifications::STATE_IDLE);
    EXPECT_EQ(push->GetCurrentRequest().m_pToken, nullptr);
    ASSERT_NO_FATAL_FAILURE(ReplyDone());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(Quiet());
    EXPECT_TRUE(first.told.empty());
}

TEST(PushToken, TokensAreStandardBase64InBuffersOfTheirEncodedSize) {
    const struct {
        std::vector<u8> bytes;
        const char* text;
        u32 size;
    } cases[] = {
        {std::vector<u8>(32, 0), kZeros, 45},
        {{0xFB, 0xEF}, "++8=", 5},
        {{1, 2, 3}, "AQID", 5},
        {{0xFF}, "/w==", 5},
    };
    for (const auto& c : cases) {
        u32 size = 99;
        std::unique_ptr<char[]> text = PushNotifications::EncodeToken(c.bytes.data(), u32(c.bytes.size()), size);
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_STREQ(text.get(), c.text);
        EXPECT_EQ(size, c.size) << c.text;
    }
    u32 size = 99;
    const u8 one = 1;
    EXPECT_EQ(PushNotifications::EncodeToken(&one, 0, size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(PushNotifications::EncodeToken(nullptr, 4, size), nullptr);
}

// Without the service the listener drops the token.
TEST(PushTokenAlone, WithoutTheServiceTheTokenIsDropped) {
    ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    {
        PushTokenListener listener;
        listener.Start(nullptr);
        EXPECT_TRUE(listener.IsStarted());
        u8 block[64] = {};
        ASSERT_TRUE(EventManager::Instance().Post(CEventName("EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED"),
                                                  SEventArg::Lasting(kEventArgBlock, block, sizeof block)));
        EventManager::Instance().Dispatch();
        ServiceRegistry registry;
        auto* push = new PushNotifications();
        IRegistered* r = push;
        ASSERT_EQ(registry.RegisterService(PushNotifications::kKey, &r), 1u);
        EXPECT_EQ(push->GetState(), PushNotifications::STATE_IDLE) << "the earlier token is not kept";
        // A post without the record is ignored.
        ASSERT_TRUE(EventManager::Instance().Post(CEventName("EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED"), SEventArg()));
        EventManager::Instance().Dispatch();
        EXPECT_EQ(push->GetState(), PushNotifications::STATE_IDLE);
        registry.Shutdown();
    }
    EventManager::Instance().Shutdown();
}

}  // namespace
