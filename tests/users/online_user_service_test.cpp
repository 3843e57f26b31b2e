// The online ids of the device's users: the real user registry signs the
// local profile in and out through the events, the online processor in a
// real registry (connected by the online rig, its authentication signing
// in the account) says which account is connected, and the players' services
// answer through the online layer's query. The users' names and the records
// each user keeps.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/session/player_services.h"
#include "online/corvent_processor.h"
#include "online/stream/value_stream.h"
#include "online/users/online_user_service.h"
#include "online/users/user_profile_registry.h"
#include "tests/support/online_users.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;

class OnlineUsers : public ::testing::Test, protected SOnlineUsers {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(registry));
        service = users;
    }
    void TearDown() override {
        service->Shutdown();
        registry.Shutdown();
        CPlayerServices::SetOnlineIdQuery(nullptr);
        StopOnlineUsers();
    }
    // The processor as a real attempt leaves it: never connected, held mid-
    // attempt, or online with the account the authentication signed in.
    // Online needs a signed-in local user.
    enum class EConnection { kNotOnline, kConnecting, kOnline };
    void Connected(EConnection state, u64 account = kAccount) {
        if (processor->GetPhase() != CorventProcessor::kIdle) processor->Disconnect();
        if (state == EConnection::kConnecting) {
            ASSERT_NO_FATAL_FAILURE(rig->HoldMidAttempt());
        } else if (state == EConnection::kOnline) {
            ASSERT_NO_FATAL_FAILURE(rig->BringOnline(account));
        }
    }
    u32 LocalHandle() const {
        PodArray<u32> handles;
        profiles->GetActiveUsers(handles);
        return handles.Count() ? handles[0] : 0;
    }
    static void Deliver() { EventManager::Instance().Dispatch(); }

    ServiceRegistry registry;
    OnlineUserService* service = nullptr;
};

}  // namespace

TEST_F(OnlineUsers, AtStartASignedInProfileGetsTheConnectedAccountOnlyWhenOneIsConnected) {
    const struct {
        EConnection state;
        u64 account;
        u64 expected;
    } cases[] = {
        {EConnection::kNotOnline, kAccount, 0},
        {EConnection::kConnecting, kAccount, 0},  // still connecting
        {EConnection::kOnline, kAccount, kAccount},
        {EConnection::kNotOnline, kAccount, 0},  // disconnected
        {EConnection::kOnline, 0, 0},            // the ticket names no account
    };
    profiles->Initialise(nullptr);
    Deliver();
    const u32 handle = LocalHandle();
    ASSERT_NE(handle, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_NO_FATAL_FAILURE(Connected(c.state, c.account));
        OnlineUserService fresh;
        EXPECT_EQ(fresh.GetUserID(OnlineUserService::kPlaceholderHandle), u64(OnlineUserService::kPlaceholderHandle))
            << "a fresh service holds its placeholder";
        EXPECT_EQ(fresh.GetUserID(handle), 0u);
        fresh.Initialise(nullptr);
        EXPECT_EQ(fresh.GetUserID(handle), c.expected);
        EXPECT_EQ(fresh.GetUserCount(), c.expected ? 2u : 1u) << "a profile without an account is not added";
        fresh.Shutdown();
        EXPECT_EQ(fresh.GetUserCount(), 0u);
        EXPECT_EQ(fresh.GetUserID(OnlineUserService::kPlaceholderHandle), 0u);
    }
}

TEST_F(OnlineUsers, SignInsSignOutsAndTheServiceBecomingReadyKeepTheTableAndThePlayersSeeIt) {
    OnlineUserService::InstallPlayerQuery();
    CPlayerServices players;
    service->Initialise(nullptr);
    profiles->Initialise(nullptr);
    Deliver();
    const u32 handle = LocalHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(service->GetUserCount(), 2u) << "signed in before the service was connected";
    EXPECT_EQ(service->GetUserID(handle), 0u);
    EXPECT_EQ(players.GetOnlineUserId(handle), 0u);

    // The connection comes up: its ready event gives the entry its account.
    ASSERT_NO_FATAL_FAILURE(Connected(EConnection::kOnline));
    Deliver();
    EXPECT_EQ(service->GetUserCount(), 2u) << "the entry is refreshed, not added again";
    EXPECT_EQ(service->GetUserID(handle), kAccount);
    EXPECT_EQ(players.GetOnlineUserId(handle), kAccount);
    EXPECT_EQ(players.GetOnlineUserId(handle + 1), 0u) << "another user has none";

    // A sign-in of a handle the profiles do not know is ignored.
    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, uptr(handle + 1));
    Deliver();
    EXPECT_EQ(service->GetUserCount(), 2u);

    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNING_OUT"), 0, uptr(handle));
    Deliver();
    EXPECT_EQ(service->GetUserID(handle), 0u) << "signed out";
    EXPECT_EQ(players.GetOnlineUserId(handle), 0u);
    EXPECT_EQ(service->GetUserCount(), 1u) << "the placeholder stays";

    // The registry's own sign-out, then its sign-in again of the local
    // profile, which takes the connected account.
    profiles->SignOutUser(handle);
    profiles->Update(0.0f);
    profiles->Update(0.0f);
    Deliver();
    ASSERT_NE(LocalHandle(), 0u);
    EXPECT_EQ(service->GetUserID(LocalHandle()), kAccount);

    // Shut down, it listens no more and holds nobody: a new connection's
    // ready event changes nothing.
    service->Shutdown();
    ASSERT_NO_FATAL_FAILURE(Connected(EConnection::kOnline));
    Deliver();
    EXPECT_EQ(service->GetUserCount(), 0u) << "no longer listening";
}

namespace {

// A small record as a client keeps it: a level, a title and a ratio.
class CProgress final : public IUserRecord {
public:
    explicit CProgress(const char* name) : m_name(name) {}
    bool Serialise(IValueStream& s) override {
        return s.UInt32(&level) && s.String(&title) && s.Float32(&ratio) && s.UInt64(&stamp);
    }
    const char* GetRecordName() const override { return m_name; }
    u32 level = 0;
    CFixedString<160> title;
    f32 ratio = 0.0f;
    u64 stamp = 0;

private:
    const char* m_name;
};

}  // namespace

TEST_F(OnlineUsers, TheUserNameIsTheProfilesDisplayNameWhileTheProfileIsSignedIn) {
    profiles->Initialise(nullptr);
    Deliver();
    const u32 handle = LocalHandle();
    ASSERT_NE(handle, 0u);
    CFixedString<64> name;
    EXPECT_TRUE(service->GetUserName(handle, name)) << "no entry of the table is needed";
    EXPECT_STREQ(name.c_str(), "studio-pc");
    name.Assign("untouched");
    EXPECT_FALSE(service->GetUserName(handle + 1, name));
    EXPECT_FALSE(service->GetUserName(0xFFFFFFFFu, name));
    EXPECT_STREQ(name.c_str(), "untouched");
    profiles->Shutdown();
    EXPECT_FALSE(service->GetUserName(handle, name)) << "signed out";
}

TEST_F(OnlineUsers, AStoredRecordLoadsBackByItsNameInAnyCaseAndTheUsersBlockHoldsEightNames) {
    profiles->Initialise(nullptr);
    Deliver();
    ASSERT_NO_FATAL_FAILURE(Connected(EConnection::kOnline));
    const u32 handle = LocalHandle();
    ASSERT_NE(handle, 0u);
    service->Initialise(nullptr);
    ASSERT_EQ(service->GetUserID(handle), kAccount);

    CProgress saved("Progress");
    saved.level = 42;
    saved.title.Assign("Road Warrior");
    saved.ratio = 0.75f;
    saved.stamp = 0x0102030405060708ull;
    ASSERT_TRUE(service->StoreUserRecord(handle, saved));
    CProgress loaded("PROGRESS");
    ASSERT_TRUE(service->LoadUserRecord(handle, loaded)) << "names match without regard to case";
    EXPECT_EQ(loaded.level, 42u);
    EXPECT_STREQ(loaded.title.c_str(), "Road Warrior");
    EXPECT_FLOAT_EQ(loaded.ratio, 0.75f);
    EXPECT_EQ(loaded.stamp, 0x0102030405060708ull);

    // The same name in other letters replaces the record.
    CProgress again("progress");
    again.level = 43;
    ASSERT_TRUE(service->StoreUserRecord(handle, again));
    EXPECT_EQ(service->GetRecordCount(handle), 1u);
    ASSERT_TRUE(service->LoadUserRecord(handle, loaded));
    EXPECT_EQ(loaded.level, 43u);
    EXPECT_STREQ(loaded.title.c_str(), "") << "the whole record was replaced";

    const struct {
        const char* what;
        u32 handle;
        const char* name;
    } missing[] = {
        {"a handle without an entry", handle + 1, "Progress"},
        {"a name never stored", handle, "Settings"},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.what);
        CProgress probe(m.name);
        probe.level = 7;
        EXPECT_FALSE(service->LoadUserRecord(m.handle, probe));
        EXPECT_EQ(probe.level, 7u) << "left untouched";
    }
    CProgress stranger("Progress");
    EXPECT_FALSE(service->StoreUserRecord(handle + 1, stranger)) << "no entry to keep it";

    // Too big for 128 bytes: refused, the stored one kept.
    CProgress big("Progress");
    big.title.Assign(std::string(150, 'x').c_str());
    EXPECT_FALSE(service->StoreUserRecord(handle, big));
    ASSERT_TRUE(service->LoadUserRecord(handle, loaded));
    EXPECT_EQ(loaded.level, 43u);

    // Eight names fit; a ninth is refused, a known one still replaces.
    const char* names[] = {"b", "c", "d", "e", "f", "g", "h"};
    for (const char* n : names) {
        CProgress r(n);
        EXPECT_TRUE(service->StoreUserRecord(handle, r)) << n;
    }
    EXPECT_EQ(service->GetRecordCount(handle), 8u);
    CProgress ninth("i");
    EXPECT_FALSE(service->StoreUserRecord(handle, ninth));
    CProgress known("H");
    known.level = 9;
    EXPECT_TRUE(service->StoreUserRecord(handle, known));
    EXPECT_EQ(service->GetRecordCount(handle), 8u);

    // Signing out takes the records along; signing in again starts empty.
    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNING_OUT"), 0, uptr(handle));
    Deliver();
    EXPECT_FALSE(service->LoadUserRecord(handle, loaded));
    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, uptr(handle));
    Deliver();
    EXPECT_EQ(service->GetUserID(handle), kAccount);
    EXPECT_EQ(service->GetRecordCount(handle), 0u);
}

TEST_F(OnlineUsers, ASecondEntryOfAHandleKeepsItsOwnRecordsBehindTheFirst) {
    profiles->Initialise(nullptr);
    Deliver();
    ASSERT_NO_FATAL_FAILURE(Connected(EConnection::kOnline));
    const u32 handle = LocalHandle();
    service->Initialise(nullptr);
    // A second sign-in of the same handle adds a second entry.
    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, uptr(handle));
    Deliver();
    ASSERT_EQ(service->GetUserCount(), 3u);
    CProgress first("Progress");
    first.level = 1;
    ASSERT_TRUE(service->StoreUserRecord(handle, first));
    // One sign-out removes the first entry with its record; the second is
    // empty.
    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNING_OUT"), 0, uptr(handle));
    Deliver();
    EXPECT_EQ(service->GetUserID(handle), kAccount);
    CProgress probe("Progress");
    EXPECT_FALSE(service->LoadUserRecord(handle, probe));
}
