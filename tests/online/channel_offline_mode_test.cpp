// The channel mode's offline status from the configured offline mode, the
// online-service processor's online flag (the real processor, brought online
// by the online rig) and the current game type (the real channel and concert
// game types of the game-type table).
#include "online/clients/channel_offline_mode.h"

#include "core/service/service_registry.h"
#include "game/config/game_config.h"
#include "game/session/game_types.h"
#include "online/corvent_processor.h"
#include "tests/support/online_rig.h"

#include <gtest/gtest.h>

namespace {

// SCOPED_TRACE prints the type as a number: 0 is a null CurrentGameType, 1 the concert, 2 the
// channel.
enum EGameType { kNoType, kConcert, kChannel };

class ChannelOfflineModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before Create, because afterwards a configuration made here could not be told from
        // one that already existed; TearDown destroys only the former.
        m_bMadeConfig = GameConfig::Get() == nullptr;
        config = GameConfig::Create();
        m_uSaved = config->OfflineMode;
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        concert.SetTypeIndex(0);
        channel.SetTypeIndex(1);
        m_pSavedType = CurrentGameType;
    }
    void TearDown() override {
        // The global goes back before the fixture's concert and channel members are destroyed, or
        // it would be left pointing at a dead object.
        CurrentGameType = m_pSavedType;
        config->OfflineMode = m_uSaved;
        if (m_bMadeConfig) GameConfig::Destroy();
    }
    void Enter(EGameType type) {
        // The casts give both branches one pointer type; two unrelated derived pointers could not
        // share a conditional expression.
        CurrentGameType = type == kConcert ? static_cast<CGameType_Base*>(&concert)
                        : type == kChannel ? static_cast<CGameType_Base*>(&channel)
                                           : nullptr;
    }
    // A fatal failure inside the rig only leaves this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE again to stop the test itself.
    void SetOnline(bool online) { ASSERT_NO_FATAL_FAILURE(rig.SetOnline(online)); }

    CGameConfig* config = nullptr;
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    CGameType_ViredArozaz concert;
    CGameType_QBTV channel;

private:
    bool m_bMadeConfig = false;
    u32 m_uSaved = 2;
    CGameType_Base* m_pSavedType = nullptr;
};

// UpdateStatus returns the category and GetStatus the finer status behind it. Setting 2 offline
// gives status 3, category 2 for whatever game type, while setting 1 offline gives status 4,
// category 1 even in the channel mode.
TEST_F(ChannelOfflineModeTest, TheStatusFollowsTheSettingTheOnlineFlagAndTheGameType) {
    struct {
        u32 setting;
        bool online;
        EGameType type;
        u32 status;
        u32 category;
    } const cases[] = {
        // The default setting.
        {2, true, kChannel, 0, 0},
        {2, true, kConcert, 2, 2},
        {2, false, kChannel, 3, 2},
        {2, false, kConcert, 3, 2},
        {2, false, kNoType, 3, 2},
        // No game type counts as the channel mode.
        {2, true, kNoType, 0, 0},
        // Settings 0, 1 and 3: only online in the channel mode plays.
        {1, true, kChannel, 0, 0},
        {1, false, kChannel, 4, 1},
        {1, true, kConcert, 4, 1},
        {0, false, kNoType, 4, 1},
        {3, true, kConcert, 4, 1},
        {3, true, kChannel, 0, 0},
        // Setting 4 and above: as 2.
        {4, true, kConcert, 2, 2},
        {4, false, kChannel, 3, 2},
        {99, true, kChannel, 0, 0},
        {99, false, kConcert, 3, 2},
    };
    // The offline cases first: each change of connection is a real attempt.
    for (const bool pass : {false, true}) for (const auto& c : cases) {
        // Each case runs in exactly one of the two passes, so the connection changes as little as
        // possible.
        if (c.online != pass) continue;
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " online " << c.online << " type " << c.type);
        config->OfflineMode = c.setting;
        // Constructed after the setting is written, since the constructor is what reads it. The
        // flag and the game type may follow, as UpdateStatus reads those.
        QBTVOfflineMode mode;
        EXPECT_EQ(mode.GetOfflineModeSetting(), c.setting);
        EXPECT_EQ(mode.GetStatus(), 0u);
        ASSERT_NO_FATAL_FAILURE(SetOnline(c.online));
        Enter(c.type);
        EXPECT_EQ(mode.UpdateStatus(), c.category);
        EXPECT_EQ(mode.GetStatus(), c.status);
    }
}

TEST_F(ChannelOfflineModeTest, TheSettingIsReadOnceAtConstruction) {
    config->OfflineMode = 1;
    QBTVOfflineMode mode;
    // Were the setting read live, the offline result below would be category 2 instead of 1.
    config->OfflineMode = 2;
    EXPECT_EQ(mode.GetOfflineModeSetting(), 1u);
    ASSERT_NO_FATAL_FAILURE(SetOnline(false));
    Enter(kChannel);
    EXPECT_EQ(mode.UpdateStatus(), QBTVOfflineMode::kCategoryUnavailable);
    // The status is recomputed at each call.
    ASSERT_NO_FATAL_FAILURE(SetOnline(true));
    EXPECT_EQ(mode.UpdateStatus(), QBTVOfflineMode::kCategoryOnline);
    EXPECT_EQ(mode.GetStatus(), QBTVOfflineMode::kStatusOnline);
}

// A plain TEST, because the fixture would create the configuration and start the processor whose
// absence is tested here.
TEST(ChannelOfflineModeAlone, WithoutAConfigurationTheSettingIs2AndWithoutAProcessorThePlayerIsOffline) {
    const bool hadConfig = GameConfig::Get() != nullptr;
    GameConfig::Destroy();
    QBTVOfflineMode mode;
    // Recreated only after the mode has read its setting, so that later tests find a configuration
    // again.
    if (hadConfig) GameConfig::Create();
    EXPECT_EQ(mode.GetOfflineModeSetting(), 2u);
    ServiceRegistry registry;
    CGameType_QBTV channel;
    channel.SetTypeIndex(1);
    CGameType_Base* saved = CurrentGameType;
    CurrentGameType = &channel;
    // The channel type alone would give category 0; it is the empty registry that makes this
    // offline play.
    EXPECT_EQ(mode.UpdateStatus(), QBTVOfflineMode::kCategoryOfflinePlay);
    EXPECT_EQ(mode.GetStatus(), QBTVOfflineMode::kStatusOffline);
    CurrentGameType = saved;
}

TEST_F(ChannelOfflineModeTest, TheFeatureIsFoundUnderItsKey) {
    auto* mode = new QBTVOfflineMode();
    // The registry takes the address of an IRegistered pointer, and the address of a derived
    // pointer does not convert to that.
    IRegistered* r = mode;
    ASSERT_EQ(registry.RegisterFeature(RegistryTypeInfo{"QBTVOfflineModeRef_featureTypeInfo"}, &r), 1u);
    EXPECT_EQ(QBTVOfflineMode::Find(), mode);
}

}  // namespace
