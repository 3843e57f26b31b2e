// The channel type's loaded check with its connection timeout, and the
// connection-error dialog it raises once per entry.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A scripted host and an event listener check how CGameType_QBTV waits for its channel and reports
// a lost connection. The fixture installs the host and subscribes the listener before a test
// builds its type; the type then takes its answers from the host, and its dialogs come back as
// ERROR_ONLINE events. The tests steer the host's fields, call IsTrackLoaded or CheckConnection,
// and compare counters and recorded texts. Host and listener belong to the fixture, so they
// outlast the type and must be detached before they go.
class CChannelHost final : public IGameTypeHost {
public:
    i32 GetChannelSessionState() override { return sessionState; }
    void AdvanceChannelSession(f32 step) override {
        advanced += step;
        ++advances;
    }
    bool IsDialogManagerIdle() override { return dialogIdle; }
    bool HasPrimaryUserPlayer() override { return primaryPlayer; }
    bool IsChannelLoadHeld() override { return held; }
    void ReleaseSharedMediaPlayer() override { ++mediaReleases; }
    u32 UpdateConnectionStatus() override { return status; }
    bool IsOnlineServiceRefused() override { return refused; }
    bool IsPlatformSignedIn() override {
        // The front answer is copied out before the erase, which would invalidate the vector<bool>
        // reference. With {true, false} the first call says signed in, the second signed out, and
        // later calls true, because an empty list counts as signed in.
        const bool answer = signIns.empty() ? true : signIns.front();
        if (!signIns.empty()) signIns.erase(signIns.begin());
        return answer;
    }
    bool IsOnline() override { return online; }

    i32 sessionState = 0;
    f32 advanced = 0.0f;
    u32 advances = 0;
    bool dialogIdle = true, primaryPlayer = true, held = false;
    u32 mediaReleases = 0;
    u32 status = 0;
    bool refused = false, online = true;
    std::vector<bool> signIns;
};

struct SErrors {
    std::vector<std::string> titles, descriptions;
    std::vector<i32> codes;
    u32 loaded = 0;
    // The payload word is the address of an IObject, so it is read as one and then checked by
    // dynamic_cast. The assertion returns early on another type, before its fields are touched.
    void OnError(u32, u32, u32, uptr value) {
        const auto* e = dynamic_cast<const CEventDataOnlineError*>(reinterpret_cast<const IObject*>(value));
        ASSERT_NE(e, nullptr);
        titles.push_back(e->m_szOptionKey.c_str());
        descriptions.push_back(e->m_szDescriptionKey.c_str());
        codes = {e->m_iSource, e->m_iCode, e->m_iValueC, e->m_iValueD};
    }
    void OnLoaded(u32, u32, u32, uptr) { ++loaded; }
};

class QBTVChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        IGameTypeHost::Install(&host);
        ASSERT_TRUE(EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(&errors, &SErrors::OnError)));
        ASSERT_TRUE(EventManager::Instance().Subscribe("EVENT_QBTV_LOADED", EventDelegate(&errors, &SErrors::OnLoaded)));
    }
    void TearDown() override {
        // The delegates must match those given to Subscribe: same object, same method. Left
        // subscribed, the manager would call into an errors object that is gone.
        EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(&errors, &SErrors::OnError));
        EventManager::Instance().Unsubscribe("EVENT_QBTV_LOADED", EventDelegate(&errors, &SErrors::OnLoaded));
        IGameTypeHost::Install(nullptr);
    }
    CChannelHost host;
    SErrors errors;
};

TEST_F(QBTVChannelTest, TheLoadedCheckAdvancesTheSessionAndTimesOutAfterSixtySeconds) {
    CGameType_QBTV t;
    EXPECT_FALSE(t.IsTrackLoaded());
    EXPECT_EQ(host.advances, 1u);
    EXPECT_FLOAT_EQ(host.advanced, 0.016683333f);

    // Frames with a dialog showing do not count.
    host.dialogIdle = false;
    // 5000 frames are about 83 seconds, well past the limit, so a wait that ran on behind the
    // dialog would show up here.
    for (int i = 0; i < 5000; ++i) ASSERT_FALSE(t.IsTrackLoaded());
    EXPECT_FLOAT_EQ(t.GetLoadingWait(), 0.016683333f);
    EXPECT_TRUE(errors.titles.empty());

    host.dialogIdle = true;
    // Starts at 1 for the check made above. 60 / 0.016683333 is about 3596.4, so the timeout is
    // expected near check 3597; the bound of 10000 ends the loop if it does not come.
    u32 checks = 1;
    while (errors.titles.empty() && checks < 10000) {
        ASSERT_FALSE(t.IsTrackLoaded());
        ++checks;
    }
    EXPECT_GE(t.GetLoadingWait(), 60.0f);
    EXPECT_LT(t.GetLoadingWait() - 0.016683333f, 60.0f) << "the first check at 60 s raises it";
    ASSERT_EQ(errors.titles.size(), 1u);
    EXPECT_EQ(errors.titles[0], "STR_DIALOGOPTION_CONNECTION_ERROR");
    EXPECT_EQ(errors.descriptions[0], "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
    EXPECT_EQ(errors.codes, (std::vector<i32>{6, 0, 3, 2}));
    t.IsTrackLoaded();
    EXPECT_EQ(errors.titles.size(), 2u) << "raised again at each later dialog-free check";

    struct SCase {
        i32 state;
        bool player, held, loaded;
    };
    const SCase cases[] = {{2, true, false, false}, {3, false, false, false}, {3, true, true, false},
                           {3, true, false, true}};
    // Loaded needs state 3, a primary user player and no hold at once, and each of the first three
    // rows lacks one. The host's counters run on from row to row, so differences are compared.
    for (const SCase& c : cases) {
        host.sessionState = c.state;
        host.primaryPlayer = c.player;
        host.held = c.held;
        const u32 advances = host.advances, releases = host.mediaReleases, loaded = errors.loaded;
        EXPECT_EQ(t.IsTrackLoaded(), c.loaded) << c.state << c.player << c.held;
        EXPECT_EQ(host.advances - advances, c.state < 3 ? 1u : 0u);
        EXPECT_EQ(host.mediaReleases - releases, c.loaded ? 1u : 0u);
        EXPECT_EQ(errors.loaded - loaded, c.loaded ? 1u : 0u);
    }
}

// Each load (the first, and each after a restart, through the holder as the
// loading state calls it) has its own 60 seconds: loads that took their time
// earlier do not make a later one time out at once.
TEST_F(QBTVChannelTest, EachLoadWaitsItsOwnSixtySeconds) {
    CGameTypeHolder holder;
    auto* t = new CGameType_QBTV();
    ASSERT_TRUE(holder.Add(t));
    constexpr f32 kStep = 0.016683333f;
    // 59.9 / 0.016683333 gives 3590 whole steps, about 59.89 seconds. Three such loads add up to
    // almost 180 seconds, so a wait carried over LoadTrack would time out in the second.
    const u32 justUnder = u32(59.9f / kStep);
    for (u32 load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        holder.LoadTrack();
        EXPECT_EQ(t->GetLoadingWait(), 0.0f);
        for (u32 i = 0; i < justUnder; ++i) ASSERT_FALSE(t->IsTrackLoaded());
        EXPECT_TRUE(errors.titles.empty()) << "under 60 s of this load: no timeout";
    }
    u32 checks = 0;
    while (errors.titles.empty() && checks < 1000) {
        t->IsTrackLoaded();
        ++checks;
    }
    ASSERT_EQ(errors.titles.size(), 1u) << "the load that does pass 60 s still times out";
    EXPECT_EQ(errors.descriptions[0], "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
    EXPECT_GE(t->GetLoadingWait(), 60.0f);
}

// The waiting state keeps checking a channel that has loaded until the
// session moves play on: those checks are no wait for the channel, so a
// loaded channel never raises the connection timeout.
TEST_F(QBTVChannelTest, ALoadedChannelDoesNotTimeOut) {
    CGameType_QBTV t;
    host.sessionState = 3;
    // 70 / 0.016683333 is cut to 4195 checks. Each of them posts EVENT_QBTV_LOADED, as the count
    // below expects.
    const u32 seventySeconds = u32(70.0f / 0.016683333f);
    for (u32 i = 0; i < seventySeconds; ++i) ASSERT_TRUE(t.IsTrackLoaded());
    EXPECT_TRUE(errors.titles.empty());
    EXPECT_EQ(t.GetLoadingWait(), 0.0f);
    EXPECT_EQ(errors.loaded, seventySeconds);

    // Held back again, it waits once more, and times out after 60 s of it.
    host.held = true;
    u32 checks = 0;
    while (errors.titles.empty() && checks < 10000) {
        ASSERT_FALSE(t.IsTrackLoaded());
        ++checks;
    }
    ASSERT_EQ(errors.titles.size(), 1u);
    EXPECT_EQ(errors.descriptions[0], "STR_DIALOGDESCRIPTION_CONNECTION_TIMEOUT");
    EXPECT_GE(t.GetLoadingWait(), 60.0f);
    EXPECT_LT(t.GetLoadingWait() - 0.016683333f, 60.0f);
}

TEST_F(QBTVChannelTest, ALostConnectionRaisesOneDialogPerEntry) {
    struct SCase {
        bool refused;
        std::vector<bool> signIns;
        bool online;
        const char* title;
        const char* description;
    };
    // The refused row is signed in and online and still gives the ban text, so refusal outranks
    // both. {false} fails the first sign-in question, {true, false} the second, which gives the
    // sign-out text. With both true, online chooses between the last two rows.
    const SCase cases[] = {
        {true, {}, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_PLAYER_BANNED"},
        {false, {false}, true, "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_NETWORK_LOST"},
        {false, {true, false}, true, "STR_DIALOGOPTION_SIGNOUT", "PLT_STR_DIALOGDESCRIPTION_SIGNOUT"},
        {false, {true, true}, true, "STR_DIALOGOPTION_CONNECTION_ERROR", "STR_DIALOGDESCRIPTION_CONNECTION_ERROR_TRYAGAIN"},
        {false, {true, true}, false, "STR_CONNECTIONERROR_TITLE", "STR_DIALOGDESCRIPTION_CONNECTION_IS_CONNECTING"},
    };
    for (const SCase& c : cases) {
        CGameType_QBTV t;
        errors.titles.clear();
        errors.descriptions.clear();
        host.status = 1;
        t.CheckConnection();
        EXPECT_TRUE(errors.titles.empty()) << "connected";
        host.status = 2;
        host.refused = c.refused;
        host.signIns = c.signIns;
        host.online = c.online;
        t.CheckConnection();
        ASSERT_EQ(errors.titles.size(), 1u) << c.description;
        EXPECT_EQ(errors.titles[0], c.title) << "whole, not cut to 31 characters";
        EXPECT_EQ(errors.descriptions[0], c.description);
        t.CheckConnection();
        EXPECT_EQ(errors.titles.size(), 1u) << "once per entry";
        // SetState(0) is the new entry. The earlier check used up the sign-in answers, so they are
        // filled in again to lead to the same dialog.
        t.SetState(0);
        host.signIns = c.signIns;
        t.CheckConnection();
        EXPECT_EQ(errors.titles.size(), 2u) << "a new entry clears the latch";
    }
}

}  // namespace
