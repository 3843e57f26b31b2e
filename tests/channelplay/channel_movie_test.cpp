// The channel mode over the shipped bundle and the game UI: its screen's UI
// archive loads, its start loads the channel movie through the game UI,
// which the Flash layer then finds by file, asks for the UI version, and
// leaving the channel modes drops the movie again.
#include "app/channel_mode_host.h"
#include "channel/channel_session.h"
#include "core/event/event_manager.h"
#include "core/string/paths.h"
#include "audio/game_audio.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/services/game_data.h"
#include "game/services/game_transitions.h"
#include "game/stage/qbtv_game_mode.h"
#include "storage/asset/asset_manager.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/storage/shipped_bundle.h"
#include "ui/flash/data_binders.h"
#include "ui/game/game_host_standin.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* kMovieFile = "Flash/Output/QBTV.swf";

class ChannelMovieLoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameHost::SetSessionHooks(&hooks);
        hooks.Kill({});
        Platform::SetBundlePath(ENGINE_BINARY_DIR "/bundle");
        AppChannelModeHost::Install();
        session().Reset();
        session().SetCurrentChannel(7);
        // The UI file is a plain file of the common UI archive.
        m_bundle.Mount();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        // The stand-in's movie manager brings the common UI archive with the UI file.
        m_host = std::make_unique<CStandInGameHost>();
        GameHost::Set(m_host.get());
        m_host->GetFlashManager()->Initialise(nullptr);
        m_game = CGame::Create();
        ASSERT_TRUE(m_game);
        // Booted, so the game is the one the channel modes' host reaches.
        ASSERT_EQ(m_game->Boot(), 1u);
        if (!m_game->GetGameUI()) {
            ASSERT_EQ(m_game->LoadGameUI(), 1u);
        }
        ASSERT_NE(m_game->GetGameUI(), nullptr);
    }
    void TearDown() override {
        m_game.Reset();
        // The boot starts the game audio; the engine ends it after the game.
        CGameAudio::Destroy();
        GameConfig::Destroy();
        if (m_host) m_host->GetFlashManager()->Finish();
        GameHost::Set(nullptr);
        m_host.reset();
        if (m_block) FlashKit::ShutdownSystem();
        m_bundle.Unmount();
        session().Reset();
        AppChannelModeHost::Uninstall();
        GameHost::SetSessionHooks(nullptr);
    }
    static CQBTVSessionState& session() { return CQBTVSessionState::Get(); }

    static constexpr size_t kBlock = 24u << 20;
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    CKillSwitchHooks hooks;
    CShippedBundle m_bundle;
    std::unique_ptr<CStandInGameHost> m_host;
    Pointer<CGame> m_game;
};

TEST_F(ChannelMovieLoad, StartLoadsTheChannelMovieFromTheScreensArchiveAndLeavingDropsIt) {
    u32 key = 0;
    CGameModeQBTV mode;
    mode.BeginLoad();
    ASSERT_TRUE(mode.GetUIBatch());
    mode.GetUIBatch()->Wait();
    ASSERT_EQ(mode.GetUIBatch()->GetState(), CAssetManager::STATE_LOADED);
    EXPECT_EQ(mode.IsLoaded(), 1u);
    EXPECT_EQ(mode.GetUIArchiveState(), CGameModeQBTV::kLocal);
    EXPECT_FALSE(CScaleformManager::FindMovieByFile(kMovieFile, &key));
    EXPECT_FALSE(session().IsMovieLoaded("QBTV"));

    mode.Start();
    EXPECT_TRUE(m_game->GetGameUI()->IsMovieLoaded("QBTV"));
    EXPECT_TRUE(session().IsMovieLoaded("QBTV"));
    ASSERT_TRUE(CScaleformManager::FindMovieByFile(kMovieFile, &key));
    EXPECT_EQ(key, m_game->GetGameUI()->GetMovieId("QBTV"));
    // The movie's answer, kept by the session record.
    EXPECT_STREQ(session().GetUIVersion(), "1.0");
    EXPECT_TRUE(CScaleformManager::IsAvailable(&key, "_root.myWatermark.showWatermark"));
    EXPECT_TRUE(CScaleformManager::IsAvailable(&key, "_root.myOnlineTotem.Update"));

    mode.Update(0.016f);
    mode.Stop();
    mode.SetMarkedForUnload(true);
    mode.BeginUnload();
    EXPECT_FALSE(session().IsMovieLoaded("QBTV"));
    EXPECT_FALSE(CScaleformManager::FindMovieByFile(kMovieFile, &key));
}

// Records the dialogs the game's transitions show.
class CRecordedDialogs final : public IGameDialogs {
public:
    u32 Show(const SGameDialog& dialog) override {
        titles.push_back(dialog.tTitle.c_str());
        return u32(titles.size());
    }
    bool GetShownToPlayer(u32, u32&, i32&, bool&) override { return false; }
    void Close(u32) override {}
    std::vector<std::string> titles;
};

struct SExitPosts {
    void On(u32, u32, u32, uptr) { ++count; }
    int count = 0;
};

// An expired premium show ends through the game's own premium-show ending,
// once however many frames it stays expired.
TEST_F(ChannelMovieLoad, AnExpiredPremiumShowEndsThroughTheGamesEndingOnce) {
    ASSERT_NE(m_game->GetTransitions(), nullptr);
    CRecordedDialogs dialogs;
    IGameDialogs* before = CGameTransitions::GetDialogs();
    CGameTransitions::SetDialogs(&dialogs);
    SExitPosts exits;
    EventManager::Instance().Subscribe("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", EventDelegate(&exits, &SExitPosts::On));
    {
        SQBTVOnDemandRequest request;
        request.m_iKind = EQBTVOnDemandType_PremiumShow;
        request.m_iEndTimeMs = -1;  // already over
        CGameModeQBTVOnDemand mode(request);
        mode.CGameModeBase::Initialise();
        mode.Start();
        for (int frame = 0; frame < 3; ++frame) {
            mode.Update(0.016f);
            EventManager::Instance().Dispatch();
        }
        EXPECT_EQ(dialogs.titles, std::vector<std::string>{"STR_PREMIUM_SHOW_EXPIRED_TITLE"});
        EXPECT_EQ(exits.count, 1);
        mode.Stop();
        mode.BeginUnload();
    }
    EventManager::Instance().Unsubscribe("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", EventDelegate(&exits, &SExitPosts::On));
    CGameTransitions::SetDialogs(before);
}

}  // namespace
