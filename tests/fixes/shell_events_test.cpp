// The shell's lasting records reach a Game Loop listener (a threaded one,
// pumped by Dispatch) with the values the shell wrote; blocks that may die
// before delivery are copied by their real size.
#include "tests/platform/shell_fixture.h"

#include "core/thread/thread.h"
#include "shell/platform_queries.h"

#include <cstring>
#include <vector>

using namespace ShellTest;

namespace {
struct SDelivery {
    u32 kind;
    uptr value;
    std::vector<u8> bytes;  // read at delivery time
};

class CQueuedListener {
public:
    CQueuedListener(const char* name, u32 bytes) : m_name(name), m_uBytes(bytes) {
        EventManager::Instance().SubscribeEx(name, EventDelegate(this, &CQueuedListener::On), Thread::GetCurrentId());
    }
    ~CQueuedListener() { EventManager::Instance().Unsubscribe(m_name, EventDelegate(this, &CQueuedListener::On)); }
    void On(u32, u32 kind, u32, uptr value) {
        SDelivery d{kind, value, {}};
        if (value) {
            const u8* p = reinterpret_cast<const u8*>(value);
            d.bytes.assign(p, p + m_uBytes);
        }
        seen.push_back(d);
    }
    std::vector<SDelivery> seen;

private:
    const char* m_name;
    u32 m_uBytes;
};

class ShellEvents : public ShellFixture {};
}  // namespace

TEST_F(ShellEvents, PushTokenReachesAGameLoopListenerByItsAddress) {
    AppDelegate& d = Run();
    CQueuedListener listener("EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED", sizeof(SPushTokenRecord));
    u8 token[32];
    for (u32 i = 0; i < 32; ++i) token[i] = u8(0xA0 + i);
    d.DidRegisterForRemoteNotificationsWithDeviceToken(token, 32);
    ASSERT_TRUE(listener.seen.empty());  // queued, not called at once
    EventManager::Instance().Dispatch();
    ASSERT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(listener.seen[0].kind, u32(kEventArgBlock));
    EXPECT_EQ(listener.seen[0].value, reinterpret_cast<uptr>(&AppDelegate::GetPushTokenRecord()));
    ASSERT_EQ(listener.seen[0].bytes.size(), sizeof(SPushTokenRecord));
    EXPECT_EQ(std::memcmp(listener.seen[0].bytes.data(), token, 32), 0);
}

TEST_F(ShellEvents, ResumeRecordReachesAGameLoopListenerWithBothWords) {
    AppDelegate& d = Run();
    CQueuedListener resuming("EVENT_GAME_RESUMING", 8);
    CQueuedListener resumed("EVENT_GAME_RESUMED", 8);
    CQueuedListener suspended("EVENT_GAME_SUSPENDED", 4);
    d.DidEnterBackground();
    d.WillEnterForeground();
    EventManager::Instance().Dispatch();
    for (CQueuedListener* l : {&resuming, &resumed}) {
        ASSERT_EQ(l->seen.size(), 1u);
        EXPECT_EQ(l->seen[0].kind, u32(kEventArgWord));
        // The record itself, both of its words, not a one-word copy.
        EXPECT_EQ(l->seen[0].value, reinterpret_cast<uptr>(AppDelegate::GetResumeRecord()));
        EXPECT_EQ(l->seen[0].bytes, std::vector<u8>(8, 0));
    }
    ASSERT_EQ(suspended.seen.size(), 1u);
    EXPECT_EQ(suspended.seen[0].bytes, std::vector<u8>(4, 0));
}

TEST(QueuedPayloads, BlocksThatMayDieAreCopiedByTheirSize) {
    EventManager& m = EventManager::Instance();
    if (!m.IsInitialised()) {
        ASSERT_TRUE(m.Init(nullptr));
    }
    struct SCase {
        u32 kind;
        u32 size;
        bool delivered;
        u32 copied;  // bytes checked after the poster's block changed
    } cases[] = {
        {kEventArgWord, 0, true, 4},    // a word without a size: one word
        {kEventArgWord, 12, true, 12},  // three words
        {kEventArgBlock, 24, true, 24},
        {kEventArgBlock, 0, false, 0},  // no known size: refused
    };
    for (const SCase& c : cases) {
        CQueuedListener listener("EVENT_FIX_COPY", c.copied ? c.copied : 4);
        u8 block[32];
        for (u32 i = 0; i < 32; ++i) block[i] = u8(i + 1);
        const bool posted = m.Post(CEventName("EVENT_FIX_COPY"), SEventArg::Copied(c.kind, block, c.size));
        EXPECT_EQ(posted, c.delivered) << c.kind << "/" << c.size;
        std::memset(block, 0xEE, sizeof block);  // the poster's block is gone
        m.Dispatch();
        ASSERT_EQ(listener.seen.size(), c.delivered ? 1u : 0u) << c.kind << "/" << c.size;
        if (!c.delivered) continue;
        EXPECT_NE(listener.seen[0].value, reinterpret_cast<uptr>(block));
        for (u32 i = 0; i < c.copied; ++i) EXPECT_EQ(listener.seen[0].bytes[i], u8(i + 1)) << i;
    }
}

TEST(OpenUrlLog, ShowsSchemeAndHostOnly) {
    struct SCase {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://example.test/path?token=secret", "https://example.test"},
        {"https://user:pw@example.test:8443/a#frag", "https://example.test:8443"},
        {"http://example.test", "http://example.test"},
        {"https://example.test\\reset\\token=abc123", "https://example.test"},
        {"https://user@example.test\\reset", "https://example.test"},
        {"https://user:pw\\@example.test/a", "https://"},
        {"https://example.test\\a@token123\\b", "https://"},
        {"mailto:someone@example.test", "mailto:"},
        {"no scheme/at?all=1", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const SCase& c : cases) EXPECT_EQ(Platform::UrlSchemeAndHost(c.url), c.logged) << (c.url ? c.url : "null");
    CLogCapture log;
    Platform::OpenURL("https://example.test/reset?token=abc123");
    EXPECT_TRUE(log.Has("OpenURL https://example.test")) << (log.Lines().empty() ? "" : log.Lines().back());
    Platform::OpenURL("https://example.test\\reset\\abc123");
    EXPECT_FALSE(log.AnyContains("abc123"));
}
