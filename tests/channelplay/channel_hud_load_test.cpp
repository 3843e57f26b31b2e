// The channel modes' load check against the real HUD system: with a
// guitarist it holds until the guitarist's highway archive, which the load
// asks for, has loaded, and goes on when that load fails.
#include "app/channel_mode_host.h"
#include "channel/channel_session.h"
#include "game/config/game_config.h"
#include "game/game_host.h"
#include "game/rules/hud_access.h"
#include "game/stage/qbtv_game_mode.h"
#include "online/remote_task_meter.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/hud/hud_fixture.h"

#include <cctype>
#include <memory>
#include <string>

namespace {

class ChannelHUDLoad : public HUDContentTest {
protected:
    void SetUp() override {
        HUDContentTest::SetUp();
        GameHost::SetSessionHooks(&hooks);
        AppChannelModeHost::Install();
        // The on-demand mode also waits for a schedule with a channel.
        CQBTVSessionState::Get().Reset();
        CQBTVSessionState::Get().SetCurrentChannel(7);
        RemoteTaskMeter::Reset();
        HUDAccess::SetFactory(&CHUDSystem::Make);
    }
    void TearDown() override {
        HUDAccess::DestroyHUDSystem();
        HUDAccess::SetFactory(nullptr);
        m_blocker.Reset();
        CQBTVSessionState::Get().Reset();
        AppChannelModeHost::Uninstall();
        GameHost::SetSessionHooks(nullptr);
        HUDContentTest::TearDown();
    }
    // The archive of the highway the load requests for the first guitarist.
    void WriteFirstGuitaristsHighway() {
        const CGameConfig* config = GameConfig::Get();
        std::string name = config ? config->GetHUDGuitarName(0) : "HWLPrimary";
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (const char* prefix : {"", "low/"}) WriteHighway(std::string(prefix) + "far/highways/" + name + ".far", "A");
    }
    // Holds the asset manager's loading thread until released, so the
    // highway's load stays pending.
    void BlockLoader() {
        if (!m_blocker) m_blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        // A file of its own each time: a loaded one would not be read again.
        const std::string file = "hold" + std::to_string(m_uHolds++) + ".blk";
        WriteFile(file, Bytes("held"));
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose(file.c_str());
        Manager().SubmitBatch(Pointer<CAssetManager::CBatch>(batch.Get()));
        m_blocker->entered.Wait();
    }
    void Unblock() { m_blocker->release.Signal(); }
    // Frames of the load until it answers loaded (at most about 2.5 s).
    static u32 LoadUntilLoaded(CQBTVGameModeCommon& mode) {
        for (int frame = 0; frame < 500; ++frame) {
            EventManager::Instance().Dispatch();
            if (mode.IsLoaded()) return 1;
            Thread::SleepMs(5);
        }
        return 0;
    }
    CKillSwitchHooks hooks;
    Pointer<CBlockingHandler> m_blocker;
    u32 m_uHolds = 0;
};

}  // namespace

TEST_F(ChannelHUDLoad, TheLoadWaitsForTheGuitaristsHighwayArchiveNotForAnActiveHUD) {
    const struct {
        const char* what;
        bool onDemand;
        bool highwayShipped;
    } cases[] = {{"channel, highway missing", false, false},
                 {"on demand, highway missing", true, false},
                 {"channel, highway loads", false, true},
                 {"on demand, highway loads", true, true}};
    AddGuitarist(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The missing cases come first: the archive is written once.
        if (c.highwayShipped) WriteFirstGuitaristsHighway();
        // A HUD of its own per case: a load failure stays until the role's
        // next load starts.
        ASSERT_TRUE(HUDAccess::CreateHUDSystem());
        CHUDSystem* hud = CHUDSystem::Get();
        BlockLoader();
        std::unique_ptr<CQBTVGameModeCommon> mode;
        if (c.onDemand) {
            auto m = std::make_unique<CGameModeQBTVOnDemand>();
            m->BeginLoad();
            mode = std::move(m);
        } else {
            auto m = std::make_unique<CGameModeQBTV>();
            m->BeginLoad();
            mode = std::move(m);
        }
        // While the highway's load waits its guitar HUD is in use without a
        // highway, no guitar HUD is active and nothing has failed.
        for (int frame = 0; frame < 5; ++frame) {
            EventManager::Instance().Dispatch();
            EXPECT_FALSE(HUDAccess::AreGuitarHUDsReady());
            EXPECT_FALSE(HUDAccess::HasRoleFailure());
            EXPECT_EQ(mode->IsLoaded(), 0u) << frame;
        }
        Unblock();
        ASSERT_EQ(LoadUntilLoaded(*mode), 1u);
        EXPECT_FALSE(mode->HasLoadTimedOut());
        EXPECT_FALSE(HUDAccess::AnyGuitarHUDActive()) << "nothing activates the HUD before the start";
        EXPECT_EQ(HUDAccess::HasRoleFailure(), !c.highwayShipped);
        const auto* archives = hud->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
        EXPECT_EQ(archives->GetRole(0).IsLoaded(HUD_ARCHIVE_VIEW), c.highwayShipped);
        // The unload lets the highway go.
        mode->BeginUnload();
        for (int frame = 0; frame < 500 && !hud->UnloadGuitarHUDs(); ++frame) {
            DrainRenderLane();
            Thread::SleepMs(2);
        }
        EXPECT_FALSE(archives->GetRole(0).IsLoaded(HUD_ARCHIVE_VIEW));
        mode.reset();
        HUDAccess::DestroyHUDSystem();
    }
}
