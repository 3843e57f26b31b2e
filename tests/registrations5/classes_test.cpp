// The channel-mode, rival and session classes as data creates them by name,
// their cloud-configured settings, and the online-error queue's limit.
#include "core/service/service_registry.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/services/game_feature_objects.h"
#include "game/session/online_errors.h"
#include "game/types/gameplay_registration.h"
#include "tests/support/cloud_settings_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

namespace {

// Creates an object by its registered name and hands it to the caller as a T, or gives an empty
// pointer if the name is unknown or names another class. Registration comes first because the
// registry creates by name.
template <class T>
std::unique_ptr<T> Create(const char* name) {
    GameplayRegistration::EnsureRegistered();
    IObject* made = TypeRegistry::Create(name);
    T* typed = dynamic_cast<T*>(made);
    // The cast gives null both when nothing was made and when the class is not T. Deleting null
    // does nothing, so one branch covers both, and an object of the wrong class does not leak.
    if (!typed) delete made;
    return std::unique_ptr<T>(typed);
}

}  // namespace

TEST(ChannelClasses, EachIsCreatedByNameAsItsOwnClass) {
    GameplayRegistration::EnsureRegistered();
    const char* names[] = {
        "CGameponentQBTVCustomisationLoader", "CGameponentAssetTimeline", "CGameponentVideoTransition",
        "CGameponentRivalsFrameworkData", "CGameponentRivalsFramework", "CGameponentVIP",
        "CVIPRequestVipPackEventData", "CGameponentRadio", "CGameponentQBTVOnboarding",
        "CGameponentScheduledAssetTimelineProvider", "CGameponentTutorialAssetTimelineProvider",
        "CGameponentZeruzevuraPerformanceTracker", "CZeruzevuraRulesetGameponentData", "CZeruzevuraRulesetGameponent",
        "CGameponentZeruzevuraChooserData", "CGameponentZeruzevuraChooser", "CGameponentZeruzevuraData",
        "CGameponentZeruzevuras", "CGameponentPlayerSessionModelData", "CGameponentPlayerSessionModel",
        "CGameponentQuickplayLeaderboard", "CGameponentCreditsAssetTimelineProvider",
        "CGameponentQBTVLeaderboardData", "CGameponentQBTVLeaderboard", "CGameponentQBTVProLeaderboards",
        "CGameponentQBTVExternalLogger", "CGameponentQBTVOnDemandOnboarding", "CGameponentPlayerOneZeruzevura",
        "CGameponentConnectionStatusMonitor", "CGameponentGuitarRemotePlay", "CGameponentZeruzevuraPlay", "CGameModeFrontEnd", "CGameModeToBeDeleted", "CGameModeStateIdle",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->GetTypeInfo(), nullptr);
        // A factory registered under another class's name would pass the null checks but fail
        // here.
        EXPECT_STREQ(made->GetTypeInfo()->Name(), name);
        EXPECT_EQ(made->GetTypeInfo(), TypeRegistry::Find(HashName(name))) << "the object answers the registered record";
    }
    // These names have no factory; Create answers null for them, so a caller must check what it
    // gets.
    for (const char* none : {"CGameModeQB", "CGameModeQBTV", "CGameModeQBTVDiscEject"})
        EXPECT_EQ(TypeRegistry::Create(none), nullptr) << none;
}

TEST(ChannelClasses, FactoriesBuildTheStartingValues) {
    auto rulesetData = Create<CZeruzevuraRulesetGameponentData>("CZeruzevuraRulesetGameponentData");
    ASSERT_NE(rulesetData, nullptr);
    // The lists start at their full count of nine, with each slot unset: no ruleset, player -1,
    // not changed. A count of 9 therefore does not mean nine players.
    EXPECT_EQ(rulesetData->m_uRulesetCount, 9u);
    EXPECT_EQ(rulesetData->m_uPlayerCount, 9u);
    EXPECT_EQ(rulesetData->m_uChangedCount, 9u);
    for (u32 i = 0; i < 9; ++i) {
        EXPECT_FALSE(rulesetData->m_apRulesets[i]);
        EXPECT_EQ(rulesetData->m_aiPlayers[i], -1);
        EXPECT_FALSE(rulesetData->m_abChanged[i]);
    }

    auto radio = Create<CGameponentRadio>("CGameponentRadio");
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetRecord().m_uValue, 2u);
    EXPECT_FALSE(radio->GetRecord().m_bFlag);

    auto logger = Create<CGameponentQBTVExternalLogger>("CGameponentQBTVExternalLogger");
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->m_eGameMode, -1);
    EXPECT_EQ(logger->m_uLogChannel, 2u);
    // Neutral starts for a running minimum and maximum: a first sample of 60 is below the one and
    // above the other, so it would replace both.
    EXPECT_EQ(logger->m_fLowestFps, FLT_MAX);
    EXPECT_EQ(logger->m_fHighestFps, -FLT_MAX);
    EXPECT_EQ(logger->m_iLastDifficulty, -1);
    // The unset level is -2 here, while the game mode and the last difficulty use -1.
    EXPECT_EQ(logger->m_iLastLod, -2);
    EXPECT_TRUE(logger->m_bInventoryListPending);

    auto leaderboard = Create<CGameponentQBTVLeaderboard>("CGameponentQBTVLeaderboard");
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_EQ(leaderboard->GetLeaderboardId(), -1);
    EXPECT_EQ(leaderboard->GetPendingRead(), CQBTVLeaderboardAdapter::kInvalidId);

    auto model = Create<CGameponentPlayerSessionModel>("CGameponentPlayerSessionModel");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->m_uFirst, 0u);
    EXPECT_EQ(model->m_players.m_uCount, 0u);
    EXPECT_EQ(model->m_aiIndices[0], -1);
    EXPECT_EQ(model->m_aiIndices[1], -1);

    auto chooser = Create<CGameponentZeruzevuraChooser>("CGameponentZeruzevuraChooser");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->m_output.m_list.Count(), 0u);
    // The output points at the list inside the same object, so the pointer has to be set for each
    // object; a plain memberwise copy would still point into the original.
    EXPECT_EQ(chooser->m_output.m_pList, &chooser->m_output.m_list);

    auto vip = Create<CVIPRequestVipPackEventData>("CVIPRequestVipPackEventData");
    ASSERT_NE(vip, nullptr);
    EXPECT_FALSE(vip->m_bHasPackId);
    EXPECT_EQ(vip->m_uPackId, 0xFFFFFFFFu);

    auto rivals = Create<CGameponentRivalsFramework>("CGameponentRivalsFramework");
    ASSERT_NE(rivals, nullptr);
    // The built-in value, in force until a cloud setting replaces it; the listener test further
    // down loads 2500 over it.
    EXPECT_EQ(rivals->PairingSetupTime, 10000u);
    EXPECT_EQ(rivals->GetState(), CGameponentRivalsFramework::kWaiting);
    EXPECT_EQ(rivals->GetRivalId(), CCorventUserID::kNull);
    EXPECT_FALSE(rivals->m_output.m_bFlag);
}

TEST(ChannelClasses, AddConstructionArgumentsReachTheirMembers) {
    SRadioRecord record;
    // The text has 53 characters and comes out with 31: a name that is too long is shortened, not
    // refused.
    record.m_szName.Assign("a station name much longer than thirty-one characters");
    record.m_uValue = 9;
    record.m_bFlag = true;
    CGameponentRadio radio(record);
    EXPECT_EQ(radio.GetRecord().m_szName.Length(), 31u);
    EXPECT_EQ(radio.GetRecord().m_uValue, 9u);
    EXPECT_TRUE(radio.GetRecord().m_bFlag);
    CGameponentAssetTimeline timeline(CGameponentAssetTimeline::SSettings{5, true});
    EXPECT_EQ(timeline.m_uLoaderKind, 5u);
    // The two settings fill the loader kind and the dialog flag. This flag is not among them and
    // stays false, which would show the true landing in the wrong member.
    EXPECT_FALSE(timeline.m_bHasAssetList);
    EXPECT_TRUE(timeline.m_bShowLoadFailureDialog);
    EXPECT_EQ(CGameponentPlayerSessionModel(u16(12)).m_uFirst, 12u);
    EXPECT_EQ(CGameponentQBTVExternalLogger(4).m_eGameMode, 4);
}

TEST_F(CloudSettings, TheAssetTimelineStartsWithItsTolerancesAndTakesTheCloudsWhileItsModeRuns) {
    RegisterCloudConfig();
    CGameponentAssetTimeline timeline;
    EXPECT_EQ(timeline.m_CloudSettings.m_uLoadToleranceMs, 15000u);
    EXPECT_EQ(timeline.m_CloudSettings.m_uLocalFallbackMs, 5000u);
    EXPECT_EQ(timeline.m_CloudSettings.m_iOverlapToleranceMs, 0);
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners) << "nothing until the mode starts it";

    // Loaded before the mode starts, so activation itself must read the values already there and
    // not wait for the next load. The local fallback is left out, and the negative overlap shows
    // that this setting is signed.
    Load("<CloudConfig><DynamicContent><LoadTimeToleranceMilliseconds>20000</LoadTimeToleranceMilliseconds>"
         "<ScheduledAssetOverlapToleranceMilliseconds>-250</ScheduledAssetOverlapToleranceMilliseconds>"
         "</DynamicContent></CloudConfig>");
    timeline.OnActivate();
    EXPECT_STREQ(timeline.GetListener().GetKey().c_str(), "DynamicContent");
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners + 1);
    // The default 15000 gives way to the loaded 20000, as the overlap goes from 0 to -250.
    EXPECT_EQ(timeline.m_CloudSettings.m_uLoadToleranceMs, 20000u);
    EXPECT_EQ(timeline.m_CloudSettings.m_uLocalFallbackMs, 5000u) << "a missing element keeps its setting";
    EXPECT_EQ(timeline.m_CloudSettings.m_iOverlapToleranceMs, -250);

    timeline.OnDeactivate();
    EXPECT_TRUE(timeline.GetListener().IsRemoved());
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners);
    // A value of 1 would show at once if the timeline still listened. Deactivation does not bring
    // back the defaults either: the 20000 from the first load stays.
    Load("<CloudConfig><DynamicContent><LoadTimeToleranceMilliseconds>1</LoadTimeToleranceMilliseconds>"
         "</DynamicContent></CloudConfig>");
    EXPECT_EQ(timeline.m_CloudSettings.m_uLoadToleranceMs, 20000u) << "removed: no longer told";
}

TEST_F(CloudSettings, TheRivalsFrameworkListensUnderItsKeyAndARemovedListenerIsNotRemovedAgain) {
    RegisterCloudConfig();
    Load("<CloudConfig><RivalsFramework><PairingSetupTime>2500</PairingSetupTime></RivalsFramework></CloudConfig>");
    {
        CGameponentRivalsFramework rivals;
        rivals.OnActivate();
        EXPECT_EQ(rivals.PairingSetupTime, 2500u);
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners + 1);
        rivals.OnDeactivate();
        // The listener is already gone, so this second call must not take another one off the
        // count.
        rivals.OnDeactivate();
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners);
        // A second listener of the same key stays registered through both.
        CGameponentRivalsFramework other;
        other.OnActivate();
        // A removal that went by the key alone would take away the registration of other here, and
        // the count would fall to m_listeners.
        rivals.OnDeactivate();
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners + 1);
    }
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners) << "destroyed: the active one removed itself";
}

TEST_F(CloudSettings, WithoutACloudConfigurationTheDefaultsStay) {
    // RegisterCloudConfig is not called in this test, so activation finds no configuration to
    // listen to, adds no listener and leaves the settings alone.
    CGameponentAssetTimeline timeline;
    timeline.OnActivate();
    EXPECT_FALSE(timeline.GetListener().IsAdded());
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners);
    EXPECT_EQ(timeline.m_CloudSettings.m_uLoadToleranceMs, 15000u);
}

TEST(OnlineErrorQueue, TheEleventhErrorIsRefusedAndAFreshRecordNamesNoKeys) {
    const CEventDataOnlineError fresh;
    EXPECT_STREQ(fresh.m_szOptionKey.c_str(), "STR_INVALID");
    EXPECT_STREQ(fresh.m_szDescriptionKey.c_str(), "STR_INVALID");
    EXPECT_EQ(fresh.m_iSource, -1);
    EXPECT_EQ(fresh.m_iValueC, -1);
    EXPECT_EQ(fresh.m_iValueD, -1);
    COnlineErrorHandlingGameponent handler;
    for (i32 i = 0; i < 10; ++i) {
        CEventDataOnlineError e;
        e.m_iSource = i;
        EXPECT_TRUE(handler.AppendError(e)) << i;
    }
    CEventDataOnlineError last;
    // A source of 42 cannot be confused with the 0 to 9 already queued: had the refused error
    // overwritten the last one, GetError(9) would show 42.
    last.m_iSource = 42;
    EXPECT_FALSE(handler.AppendError(last));
    EXPECT_EQ(handler.GetErrorCount(), 10u);
    EXPECT_EQ(handler.GetError(9).m_iSource, 9);
}
