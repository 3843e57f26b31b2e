// The sign-in-required flag of the game data: raised by a failed platform
// authentication, and by the service's disconnection while the processor
// has no connection and the local player is no signed-in platform player;
// over the real profile registry and the processor in a service registry.
#include "progression/awards/sign_in_required.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/services/game_data.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/users/user_profile_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// These three stand in for the platform's identity lookups. Each fills its output and returns
// true; Start picks a device-only player by leaving the two player lookups unset.
bool PlatformPlayer(CString& out) {
    out.Assign("G:1234567");
    return true;
}
bool PlayerAlias(CString& out) {
    out.Assign("Strummer");
    return true;
}
bool DeviceName(CString& out) {
    out.Assign("studio-pc");
    return true;
}

// SetUp installs the maker of the flag's listener, Start builds one run on top of it, and Stop
// takes that run down so that a test can go through several.
class SignInRequiredTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Has to come before any CGameData is made: one constructed without the maker has no
        // listener, as the last test shows.
        CSignInRequired::Install();
    }
    // Stop checks its pointers for null, so this also works after a test that has already stopped
    // its run or never started one.
    void TearDown() override {
        Stop();
        CSignInRequired::Uninstall();
    }
    // A run: the processor in the service registry (unless left out), and
    // the game data of a local player who signed in on the platform or only
    // has the device's own profile.
    void Start(bool platformPlayer, bool withProcessor = true) {
        registry = std::make_unique<ServiceRegistry>();
        if (withProcessor) {
            processor = new CorventProcessor();
            IRegistered* r = processor;
            ASSERT_EQ(registry->RegisterService(CorventProcessor::kKey, &r), 1u);
        }
        SLocalIdentityQueries queries;
        queries.deviceName = &DeviceName;
        if (platformPlayer) {
            queries.playerId = &PlatformPlayer;
            queries.playerAlias = &PlayerAlias;
        }
        profiles = std::make_unique<CUserProfileRegistry>(queries, &EventManager::Instance());
        UserProfileRegistry::Set(profiles.get());
        // The profile registry is published before it is initialised, and the events are
        // dispatched before the active users are read.
        profiles->Initialise(nullptr);
        EventManager::Instance().Dispatch();
        PodArray<u32> handles;
        profiles->GetActiveUsers(handles);
        // Both kinds of player yield exactly one active profile; only its signed-in state differs.
        // The cases below depend on that.
        ASSERT_EQ(handles.Count(), 1u);
        ASSERT_EQ(profiles->FindById(handles[0])->m_bSignedIn, platformPlayer);
        data = std::make_unique<CGameData>();
        data->SetPrimaryUser(i32(handles[0]));
        ASSERT_NE(data->GetSignInRequired(), nullptr);
    }
    // The order matters. The core drops its pointer to the fixture's lobby first, then the game
    // data goes with its listeners, while the profiles and the processor still exist. Events still
    // queued are dispatched before the profile registry is withdrawn and freed.
    void Stop() {
        CorventGlobals::SetLobby(nullptr);
        data.reset();
        if (profiles) profiles->Shutdown();
        EventManager::Instance().Dispatch();
        UserProfileRegistry::Set(nullptr);
        profiles.reset();
        if (registry) registry->Shutdown();
        registry.reset();
        processor = nullptr;
    }
    static void Post(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }

    std::unique_ptr<ServiceRegistry> registry;
    // Not owned through this pointer; Stop clears it once the service registry is gone.
    CorventProcessor* processor = nullptr;
    // The processor's connection: a lobby service held by the online core.
    lkLobbyService lobby;
    std::unique_ptr<CUserProfileRegistry> profiles;
    std::unique_ptr<CGameData> data;
};

TEST_F(SignInRequiredTest, AFailedPlatformAuthenticationRaisesTheFlagForTheRestOfTheRun) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    EXPECT_FALSE(data->IsSignInRequired());
    EXPECT_EQ(data->GetSignInRequired()->m_uSignInRequired, 0u);
    Post(CSignInRequired::kAuthenticationFailed);
    EXPECT_TRUE(data->IsSignInRequired());
    EXPECT_EQ(data->GetSignInRequired()->m_uSignInRequired, 1u);
    // Nothing clears it: a connection and a disconnection that would not
    // raise it leave it set.
    CorventGlobals::SetLobby(&lobby);
    Post("EVENT_CORVENT_CONNECTED");
    Post(CSignInRequired::kDisconnected);
    Post(CSignInRequired::kAuthenticationFailed);
    // Still 1 after a second failure, not 2: the field is a flag and does not count.
    EXPECT_EQ(data->GetSignInRequired()->m_uSignInRequired, 1u);
}

TEST_F(SignInRequiredTest, ADisconnectionRaisesTheFlagOnlyBeforeThePlayerEverSignedIn) {
    // Either a connection or a signed-in profile is enough to keep the flag at 0. A missing
    // processor counts as no connection, so the fifth case gives 1.
    const struct {
        const char* what;
        bool platformPlayer;
        bool connection;
        bool withProcessor;
        bool noLocalUser;
        u32 flag;
    } cases[] = {
        {"no connection, the device's own profile", false, false, true, false, 1},
        {"the processor still holds its connection", false, true, true, false, 0},
        {"a signed-in platform player", true, false, true, false, 0},
        {"both", true, true, true, false, 0},
        {"no processor at all", false, false, false, false, 1},
        {"no local user: no signed-in profile", true, false, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start(c.platformPlayer, c.withProcessor));
        // Must follow Start, which sets the primary user itself. In the last case the platform
        // profile is still signed in, but -1 no longer leads to it, so the flag becomes 1.
        if (c.noLocalUser) data->SetPrimaryUser(-1);
        if (c.connection) CorventGlobals::SetLobby(&lobby);
        Post(CSignInRequired::kDisconnected);
        EXPECT_EQ(data->GetSignInRequired()->m_uSignInRequired, c.flag);
        // Also removes the lobby, so a connection from one case cannot keep the next one's flag at
        // 0.
        Stop();
    }
}

TEST_F(SignInRequiredTest, TheGameDataMakesTheListenerOnlyWithTheMakerAndTakesItsListenersAlong) {
    EventManager& events = EventManager::Instance();
    // Counts are compared with these starting values, so listeners registered elsewhere do not
    // disturb the test.
    const u32 disconnected = events.ListenerCount(CSignInRequired::kDisconnected);
    const u32 failed = events.ListenerCount(CSignInRequired::kAuthenticationFailed);
    {
        CGameData made;
        ASSERT_NE(made.GetSignInRequired(), nullptr);
        EXPECT_EQ(events.ListenerCount(CSignInRequired::kDisconnected), disconnected + 1);
        EXPECT_EQ(events.ListenerCount(CSignInRequired::kAuthenticationFailed), failed + 1);
    }
    EXPECT_EQ(events.ListenerCount(CSignInRequired::kDisconnected), disconnected);
    EXPECT_EQ(events.ListenerCount(CSignInRequired::kAuthenticationFailed), failed);
    Post(CSignInRequired::kAuthenticationFailed);  // reaches nothing freed

    // TearDown uninstalls once more after this, so a repeated call has to be harmless.
    CSignInRequired::Uninstall();
    CGameData without;
    EXPECT_EQ(without.GetSignInRequired(), nullptr);
    // With no listener to ask, the game data answers false, and a failed authentication cannot
    // change that.
    EXPECT_FALSE(without.IsSignInRequired());
    Post(CSignInRequired::kAuthenticationFailed);
    EXPECT_FALSE(without.IsSignInRequired());
}

}  // namespace
