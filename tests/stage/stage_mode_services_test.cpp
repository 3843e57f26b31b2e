// The concert mode with the layers above the game answering: the HUD's
// highways and idle state, the front end's movies, the persistent game
// data's channel flag and the awards of a song ended signed out.
#include "core/hash/hash_name.h"
#include "game/config/game_config.h"
#include "game/services/game_data.h"
#include "game/session/game_mode_qb.h"
#include "game/session/game_type_host.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/rules/hud_access.h"
#include "game/stage/song_session_hosts.h"
#include "hud/hud_system.h"
#include "hud/play_hud_standin.h"
#include "stage_fixture.h"

#include <memory>
#include <set>

namespace {

// The answers of the layers above, as the test sets them.
class CModeServices final : public IGameModeServices {
public:
    bool IsHUDIdle() override { return hudIdle; }
    bool IsMovieLoaded(const char* movie) override { return movies.count(movie) != 0; }
    bool IsGameCenterSignInAllowed() override { return gameCenter; }
    bool IsPrimaryProfileSignedIn() override { return profileSignedIn; }
    bool hudIdle = true;
    std::set<std::string> movies;
    bool gameCenter = false;
    bool profileSignedIn = true;
};

class CPlatform final : public IGameTypeHost {
public:
    bool IsPlatformSignedIn() override { return signedIn; }
    bool signedIn = true;
};

class CAwards final : public IAwardsManager {
public:
    bool LoadManifest(const rapidxml::xml_node<char>*) override { return true; }
    void EvaluateAwards(u32 group) override { groups.push_back(group); }
    std::vector<u32> groups;
};

class StageServices : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        IGameModeServices::Install(&services);
    }
    void TearDown() override {
        IGameModeServices::Install(nullptr);
        IGameTypeHost::Install(nullptr);
        HUDAccess::DestroyHUDSystem();
        HUDAccess::SetFactory(nullptr);
        CGamePlayers::Destroy();
        StageTest::TearDown();
    }
    static CStandInPlayHUDSystem* Hud() { return static_cast<CStandInPlayHUDSystem*>(HUDAccess::GetHUDSystem()); }
    CModeServices services;
};

}  // namespace

TEST_F(StageServices, TheHUDPreparesAHighwayPerGuitaristUpToTwo) {
    HUDAccess::SetFactory(&CStandInPlayHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    const struct {
        u32 guitarists;
        bool one, two;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guitarists);
        CGamePlayers* players = CGamePlayers::Create();
        for (u32 i = 0; i < c.guitarists; ++i) players->AddPlayer(i32(i), 1u << kRoleGuitar, CPlayerServices::kNoUser);
        Hud()->m_abRoleFlags[0] = Hud()->m_abRoleFlags[1] = !c.one;  // the opposite of what must come
        CGameModeViredArozaz mode(Launch(0, false));
        mode.PrepareLoad();
        EXPECT_EQ(Hud()->m_abRoleFlags[0], c.one);
        EXPECT_EQ(Hud()->m_abRoleFlags[1], c.two);
    }
    // Without a HUD system the count is not asked for.
    HUDAccess::DestroyHUDSystem();
    CGameModeViredArozaz mode(Launch(0, false));
    mode.PrepareLoad();
}

TEST_F(StageServices, TheModeIsIdleOnlyWithTheHUDIdle) {
    HUDAccess::SetFactory(&CStandInPlayHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    const struct {
        bool settled, hudIdle, idle;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.settled << " " << c.hudIdle);
        Hud()->m_bStateSettled = c.settled;
        services.hudIdle = c.hudIdle;
        CGameModeViredArozaz mode(Launch(0, false, ""));
        EXPECT_EQ(mode.IsIdle(), c.idle);
        EXPECT_EQ(mode.IsUnloaded(), c.idle ? 1u : 0u);
        mode.SetBusy(1);  // the mode's own test comes first
        EXPECT_FALSE(mode.IsIdle());
        mode.SetBusy(0);
    }
}

// The front end's and the onboarding's movies hold the load back while they
// are loaded; the load unloads them and the mode's machine idles in its state.
TEST_F(StageServices, TheFrontEndsMoviesHoldTheLoadAndTheMachineIdles) {
    services.movies = {"Onboarding"};
    CGameModeViredArozaz mode(Launch(0, false, ""));
    mode.BeginLoad();
    EXPECT_EQ(mode.IsLoaded(), 0u);
    services.movies.clear();
    EXPECT_EQ(mode.IsLoaded(), 1u);
    ASSERT_NE(mode.GetStateMachine(), nullptr);
    mode.GetStateMachine()->Update(0.016f);
    EXPECT_STREQ(mode.GetStateMachine()->GetTopName(), CGameModeStateIdle::s_TypeInfo.Name());
    // A load failure still goes on to activation.
    services.movies = {"FrontEnd"};
    EventManager::Instance().Post(CEventName(StageEvents::kPlatformDisconnected), EventArgNone);
    EXPECT_EQ(mode.IsLoaded(), 1u);
}

TEST_F(StageServices, ActivationClearsTheChannelModeFlag) {
    CTestGameConfig config;
    ASSERT_NE(config.Get(), nullptr);
    auto data = std::make_unique<CGameData>();
    ASSERT_NE(data->GetGameDataBlock(), nullptr);
    data->GetGameDataBlock()->SetChannelMode(true);
    {
        CGameModeViredArozaz mode(Launch(0, false, ""));
        mode.BeginLoad();
        mode.Start();
        EXPECT_FALSE(data->GetGameDataBlock()->IsChannelMode());
        mode.Stop();
        mode.BeginUnload();
        mode.OnUnloadComplete();
    }
}

// A song ending while signed out re-evaluates the concert's and the
// achievements' award groups, then goes back to the front end; signed in,
// nothing happens.
TEST_F(StageServices, ASongEndedSignedOutEvaluatesTheAwards) {
    auto data = std::make_unique<CGameData>();
    CAwards awards;
    data->GetGameDataBlock()->SetAwardsManager(&awards);
    CPlatform platform;
    IGameTypeHost::Install(&platform);
    const struct {
        const char* what;
        bool platformIn, gameCenter, profileIn;
        bool evaluated;
    } cases[] = {
        {"signed in", true, false, true, false},
        {"platform signed out", false, false, true, true},
        {"profile signed out with its sign-in allowed", true, true, false, true},
        {"profile signed out without its sign-in", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform.signedIn = c.platformIn;
        services.gameCenter = c.gameCenter;
        services.profileSignedIn = c.profileIn;
        awards.groups.clear();
        CGameModeViredArozaz mode(Launch(0, false, ""));
        EventManager::Instance().Post(CEventName(StageEvents::kSongEnd), EventArgNone);
        const std::vector<u32> expected =
            c.evaluated ? std::vector<u32>{HashDetail::Crc32Text("viredarozaz"), HashDetail::Crc32Text("achievements")}
                        : std::vector<u32>{};
        EXPECT_EQ(awards.groups, expected);
    }
    data->GetGameDataBlock()->SetAwardsManager(nullptr);
}

// The song session's HUD calls reach the real HUD system the game made:
// activation, the session's reset that keeps it running, and the session's
// end that takes it down.
TEST_F(StageServices, TheSessionHostDrivesTheHUDSystem) {
    CTrackRingSessionHost host;
    host.ActivateHUD();  // no system yet: nothing to do
    HUDAccess::SetFactory(&CHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    CHUDSystem* hud = CHUDSystem::Get();
    ASSERT_NE(hud, nullptr);
    EXPECT_FALSE(hud->IsRunning());
    host.ActivateHUD();
    EXPECT_TRUE(hud->IsRunning());
    host.ResetHUD();
    EXPECT_TRUE(hud->IsRunning()) << "the per-song reset keeps the flags";
    host.ResetHUDSessionEnd();
    EXPECT_FALSE(hud->IsRunning());
    HUDAccess::DestroyHUDSystem();
    HUDAccess::SetFactory(nullptr);
    EXPECT_EQ(CHUDSystem::Get(), nullptr);
}
