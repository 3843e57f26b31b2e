#include "app/channel_mode_host.h"
#include "channel/channel_features.h"
#include "channel/channel_session.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/rules/external_logger.h"
#include "core/string/paths.h"
#include "core/xml/xml_value.h"
#include "game/rules/event_sequence.h"
#include "game/config/game_config.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/autoplay.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/hud_access.h"
#include "game/rules/guitar_style_detector.h"
#include "game/rules/live_calibration.h"
#include "game/rules/remote_guitar_play.h"
#include "game/rules/rulesets.h"
#include "game/rules/singing_gameponents.h"
#include "game/rules/singing_microphone.h"
#include "game/rules/vanta/booster.h"
#include "game/rules/vanta/booster_event_handler.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/services/game_data.h"
#include "game/component/gameponent_set.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/session/players.h"
#include "game/session/vanta_power_menu.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/stage/stage_standins.h"
#include "hud/play_hud_standin.h"
#include "online/features/online_features.h"
#include "render/fade/screen_fade.h"
#include "online/remote_task_meter.h"
#include "shop/marketplace_manager.h"
#include "shop/marketplace/requests.h"
#include "shop/play_access.h"
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/localisation.h"
#include "storage/crypt/key_store.h"
#include "storage/save/save_manager.h"
#include "storage/save_storage.h"
#include "tests/channelplay/channel_mode_parts.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/storage/temp_dir.h"
#include "storage/storage_services.h"
#include "storage/sql/database.h"
#include "core/service/service_registry.h"

#include "game/rules/channel_gameponents.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/session/game_clock.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/session/song_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// A clock the test moves.
class CStepTicks final : public ITickSource {
public:
    u64 GetTicks() override { return now; }
    u64 GetTicksPerSecond() override { return 1000; }
    void Advance(f64 seconds) { now += u64(seconds * 1000.0 + 0.5); }
    u64 now = 1;
};

class CEventLog {
public:
    explicit CEventLog(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CEventLog::Record), i);
    }
    ~CEventLog() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CEventLog::Record));
    }
    u32 Count(const std::string& name) const {
        u32 n = 0;
        for (const std::string& e : entries) n += e == name;
        return n;
    }
    std::vector<std::string> entries;
    std::vector<std::string> errorMessages;
    std::vector<u32> royalty;

private:
    void Record(u32 context, u32 kind, u32, uptr value) {
        entries.push_back(m_names[context]);
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) errorMessages.push_back(e->m_szDescriptionKey.c_str());
        if (const auto* r = PayloadAs<CEventData_RoyaltyMode>(kind, value)) royalty.push_back(r->m_uMode);
    }
    std::vector<std::string> m_names;
};

std::string NameOf(const CGameponent_Base* g) {
    if (const auto* s = dynamic_cast<const CStandInGameponent*>(g)) return s->GetStandsFor();
    return g->GetTypeInfo()->Name();
}

std::vector<std::string> Names(const std::vector<CGameponent_Base*>& list) {
    std::vector<std::string> out;
    for (const CGameponent_Base* g : list) out.push_back(NameOf(g));
    return out;
}

// The first gameponent of the class in the list, and its place; null and
// the list's size when there is none.
template <class T>
std::pair<T*, size_t> FindWithPlace(const std::vector<CGameponent_Base*>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (auto* g = dynamic_cast<T*>(list[i])) return {g, i};
    return {nullptr, list.size()};
}

template <class T>
T* FindIn(const std::vector<CGameponent_Base*>& list) {
    return FindWithPlace<T>(list).first;
}

bool Has(const std::vector<std::string>& names, const char* name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// The on-demand mode for the request, or the channel mode.
std::unique_ptr<CQBTVGameModeCommon> MakeMode(bool onDemand, const SQBTVOnDemandRequest& request) {
    if (onDemand) return std::make_unique<CGameModeQBTVOnDemand>(request);
    return std::make_unique<CGameModeQBTV>();
}

class ChannelModes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameHost::SetSessionHooks(&hooks);
        Platform::SetBundlePath((std::string(ENGINE_BINARY_DIR) + "/bundle").c_str());
        AppChannelModeHost::Install();
        ASSERT_NE(IChannelModeHost::Installed(), nullptr);
        session().Reset();
        session().SetCurrentChannel(7);
        RemoteTaskMeter::Reset();
    }
    void TearDown() override {
        session().Reset();
        RemoteTaskMeter::Reset();
        AppChannelModeHost::Uninstall();
        GameHost::SetSessionHooks(nullptr);
        CGameTimeRecord::Destroy();
    }
    static CQBTVSessionState& session() { return CQBTVSessionState::Get(); }
    CKillSwitchHooks hooks;
};

// Drains what was posted this frame.
void Deliver() { EventManager::Instance().Dispatch(); }

// A fresh channel or on-demand mode with its gameponents made.
template <class Mode>
std::unique_ptr<CQBTVGameModeCommon> WithGameponents(std::unique_ptr<Mode> mode) {
    mode->CGameModeBase::Initialise();
    mode->CreateGameponents();
    return mode;
}
std::unique_ptr<CQBTVGameModeCommon> ModeWithGameponents(bool onDemand) {
    if (onDemand) return WithGameponents(std::make_unique<CGameModeQBTVOnDemand>());
    return WithGameponents(std::make_unique<CGameModeQBTV>());
}

}  // namespace

TEST_F(ChannelModes, TheChannelSetUpFollowsItsKillSwitchesAndOnboarding) {
    const struct {
        std::initializer_list<u32> killed;
        bool onboarding;
        size_t count;
        bool sequencer, vip, synchronous, onboardingComponent;
    } cases[] = {
        {{}, false, 48, true, true, true, false},
        {{17}, false, 47, true, false, true, false},
        {{25}, false, 47, false, true, true, false},
        {{17, 25}, true, 47, false, false, false, true},
        {{13}, false, 48, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "onboarding " << c.onboarding << " count " << c.count);
        hooks.Kill(c.killed);
        SQBTVModeOptions options;
        options.m_bOnboarding = c.onboarding ? 1 : 0;
        CGameModeQBTV mode(options);
        mode.PrepareLoad();
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        const std::vector<std::string> names = Names(mode.GetGameponents());
        ASSERT_EQ(names.size(), c.count);
        EXPECT_EQ(Has(names, "CGameponentRewardEventSequencer"), c.sequencer);
        EXPECT_EQ(Has(names, "CGameponentVIP"), c.vip);
        EXPECT_EQ(Has(names, "CGameponentSynchronousDateTime"), c.synchronous);
        EXPECT_EQ(Has(names, "CGameponentAsynchronousDateTime"), !c.synchronous);
        EXPECT_EQ(Has(names, "CGameponentQBTVOnboarding"), c.onboardingComponent);
        // Always there, as the real monitor.
        EXPECT_NE(FindWithPlace<CGameponentRewardServiceMonitor>(mode.GetGameponents()).first, nullptr);
        EXPECT_EQ(names.back(), "CGameponentConnectionStatusMonitor");
        // Producers before consumers: local play, then autoplay, then the guitar.
        auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
        EXPECT_LT(at("CGameponentGuitarLocalPlay"), at("CAutoPlayGuitarGameponent"));
        EXPECT_LT(at("CAutoPlayGuitarGameponent"), at("CGuitarGameponent"));
        EXPECT_LT(at("CGuitarGameponent"), at("CScoringGameponent"));
        // Matchmaking is allowed only with its service and outside onboarding.
        const bool matchmakingKilled = std::find(c.killed.begin(), c.killed.end(), 13u) != c.killed.end();
        EXPECT_EQ(mode.IsMatchmakingAllowed(), !c.onboarding && !matchmakingKilled);
        CGameTimeRecord::Destroy();
    }
}

// The asset timeline, the player-session model and the external logger are
// the real classes, made by their add operations with the values each mode
// gives, in their places and in the mode's set.
TEST_F(ChannelModes, TheChannelSetUpsAddTheRealTimelineSessionModelAndLoggerWithTheirValues) {
    const struct {
        bool onDemand;
        std::initializer_list<u32> killed;
        bool onboarding;
        u32 timelineValue;
        bool timelineFlag;
        u16 sessionValue;  // the option bytes, the first low
        i32 loggerValue;
        const char* timelineAfter;
    } cases[] = {
        {false, {}, false, 1, false, 0x0100, 2, "CGameponentQBTVCustomisationLoader"},
        {false, {}, true, 1, true, 0x0000, 2, "CGameponentQBTVCustomisationLoader"},
        {false, {13}, false, 1, false, 0x0000, 2, "CGameponentQBTVCustomisationLoader"},
        {true, {}, false, 0, false, 0x0001, 4, "CGameponentScheduledAssetTimelineProvider"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.onDemand ? "on demand" : "channel") << ", onboarding " << c.onboarding
                                        << ", killed " << c.killed.size());
        hooks.Kill(c.killed);
        std::unique_ptr<CQBTVGameModeCommon> mode;
        if (c.onDemand) {
            SQBTVOnDemandRequest request;
            request.m_iKind = EQBTVOnDemandType_Tracks;
            auto onDemand = std::make_unique<CGameModeQBTVOnDemand>(request);
            onDemand->CGameModeBase::Initialise();
            onDemand->CreateGameponents();
            mode = std::move(onDemand);
        } else {
            SQBTVModeOptions options;
            options.m_bOnboarding = c.onboarding ? 1 : 0;
            auto channel = std::make_unique<CGameModeQBTV>(options);
            channel->PrepareLoad();
            channel->CGameModeBase::Initialise();
            channel->CreateGameponents();
            mode = std::move(channel);
        }
        const std::vector<CGameponent_Base*>& list = mode->GetGameponents();
        const std::vector<std::string> names = Names(list);
        for (const CGameponent_Base* g : list) {
            if (const auto* s = dynamic_cast<const CStandInGameponent*>(g)) {
                for (const char* n : {"CGameponentAssetTimeline", "CGameponentPlayerSessionModel",
                                      "CGameponentQBTVExternalLogger", "CGameponentScheduledAssetTimelineProvider",
                                      "CGameponentZeruzevuraPerformanceTracker", "CGameponentGuitarRemotePlay",
                                      "CGameponentZeruzevuraPlay", "CGameponentQBTVCustomisationLoader",
                                      "CGameponentZeruzevuraChooser", "CZeruzevuraRulesetGameponent",
                                      "CGameponentVIP", "CGameponentConnectionStatusMonitor",
                                      "CGameponentQBTVOnDemandOnboarding", "CGameponentZeruzevuras"})
                    EXPECT_STRNE(s->GetStandsFor(), n);
            }
        }
        const auto [timeline, timelineAt] = FindWithPlace<CGameponentAssetTimeline>(list);
        const auto [model, modelAt] = FindWithPlace<CGameponentPlayerSessionModel>(list);
        const auto [logger, loggerAt] = FindWithPlace<CGameponentQBTVExternalLogger>(list);
        ASSERT_TRUE(timeline && model && logger);
        EXPECT_STREQ(timeline->GetTypeInfo()->Name(), "CGameponentAssetTimeline");
        EXPECT_STREQ(model->GetTypeInfo()->Name(), "CGameponentPlayerSessionModel");
        EXPECT_STREQ(logger->GetTypeInfo()->Name(), "CGameponentQBTVExternalLogger");
        EXPECT_EQ(timeline->m_uLoaderKind, c.timelineValue);
        EXPECT_EQ(timeline->m_bShowLoadFailureDialog, c.timelineFlag);
        EXPECT_FALSE(timeline->m_bHasAssetList);
        EXPECT_EQ(model->m_uFirst, c.sessionValue);
        EXPECT_EQ(logger->m_eGameMode, c.loggerValue);
        EXPECT_EQ(logger->m_eGameMode, mode->GetGameModeId());
        // Their places in the update order.
        auto at = [&](const char* n) { return size_t(std::find(names.begin(), names.end(), n) - names.begin()); };
        EXPECT_EQ(timelineAt, at(c.timelineAfter) + 1);
        EXPECT_EQ(modelAt, at("CGameponentZeruzevuras") + 1);
        EXPECT_EQ(loggerAt + 1, at("CGameponentConnectionStatusMonitor"));
        // Each one was handed to the set as well as kept in the list.
        const CGameponentSet::STable& table = mode->GetGameponentSet()->GetTable();
        for (const CGameponent_Base* g : {static_cast<const CGameponent_Base*>(timeline),
                                          static_cast<const CGameponent_Base*>(model),
                                          static_cast<const CGameponent_Base*>(logger)}) {
            bool inSet = false;
            for (u32 i = 0; i < table.m_uSize; ++i) inSet = inSet || table.m_apSlots[i] == g;
            EXPECT_TRUE(inSet) << g->GetTypeInfo()->Name();
        }
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

TEST_F(ChannelModes, TheOnDemandSetUpHasAChooserOnlyForTheThreeRequestKinds) {
    hooks.Kill({});
    const struct {
        i32 kind;
        bool chooser;
    } cases[] = {{0, true}, {1, true}, {2, true}, {-1, false}, {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SQBTVOnDemandRequest request;
        request.m_iKind = c.kind;
        CGameModeQBTVOnDemand mode(request);
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        const std::vector<std::string> names = Names(mode.GetGameponents());
        EXPECT_EQ(names.size(), c.chooser ? 45u : 44u);
        EXPECT_EQ(Has(names, "CGameponentZeruzevuraChooser"), c.chooser);
        EXPECT_NE(FindWithPlace<CGameponentRewardServiceMonitor>(mode.GetGameponents()).first, nullptr);
        // What the on-demand play does not have.
        for (const char* absent : {"CGameponentSynchronousDateTime", "CGameponentQBTVOnboarding",
                                   "CGameponentGuitarRemotePlay", "CGameponentZeruzevuraPlay",
                                   "CGameponentRemoteEventTranslator"})
            EXPECT_FALSE(Has(names, absent)) << absent;
        EXPECT_EQ(names[3], "CGameponentQBTVCustomisationLoader");
        EXPECT_EQ(names.back(), "CGameponentVIP");
        CGameTimeRecord::Destroy();
    }
}

// The chooser is the real one with the settings of its mode and request
// kind, and publishes its chooser data under its name each frame; the
// zeruzevuras take the mode's form.
TEST_F(ChannelModes, TheChoosersSettingsFollowTheModeAndRequestKind) {
    const struct {
        bool onDemand;
        i32 kind;
        std::initializer_list<u32> killed;
        u32 mode;
        bool show;
        i32 first, second;
        bool matchmaking;
    } cases[] = {
        {false, -1, {}, 0, false, 0, 0, true},
        {false, -1, {13}, 2, false, 0, 0, false},
        {true, EQBTVOnDemandType_PremiumShow, {}, 1, true, 41, 42, false},
        {true, EQBTVOnDemandType_Tracks, {}, 1, false, 0, 0, false},
        {true, EQBTVOnDemandType_PremiumEntryRequirements, {}, 1, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.onDemand ? "on demand, kind " : "channel, killed ") << c.kind << " "
                                        << c.killed.size());
        hooks.Kill(c.killed);
        std::unique_ptr<CQBTVGameModeCommon> mode;
        if (c.onDemand) {
            SQBTVOnDemandRequest request;
            request.m_iKind = c.kind;
            request.m_aiNumbers[0] = 41;
            request.m_aiNumbers[1] = 42;
            request.m_aiNumbers[2] = 43;
            auto onDemand = std::make_unique<CGameModeQBTVOnDemand>(request);
            onDemand->CGameModeBase::Initialise();
            onDemand->CreateGameponents();
            mode = std::move(onDemand);
        } else {
            auto channel = std::make_unique<CGameModeQBTV>();
            channel->PrepareLoad();
            channel->CGameModeBase::Initialise();
            channel->CreateGameponents();
            mode = std::move(channel);
        }
        auto* chooser = FindIn<CGameponentZeruzevuraChooser>(mode->GetGameponents());
        ASSERT_NE(chooser, nullptr);
        const CGameponentZeruzevuraChooser::SSettings& s = chooser->GetSettings();
        EXPECT_EQ(s.m_uMode, c.mode);
        EXPECT_EQ(s.m_bShow, c.show);
        EXPECT_EQ(s.m_aiShow[0], c.first);
        EXPECT_EQ(s.m_aiShow[1], c.second);
        EXPECT_EQ(s.m_bMatchmaking, c.matchmaking);
        // The zeruzevuras: the channel's form, or on demand whether a premium
        // show is played and whether not.
        auto* zeruzevuras = FindIn<CGameponentZeruzevuras>(mode->GetGameponents());
        ASSERT_NE(zeruzevuras, nullptr);
        EXPECT_EQ(zeruzevuras->IsPremiumShow(), c.show);
        EXPECT_EQ(zeruzevuras->IsNotPremiumShow(), c.onDemand && !c.show);
        struct SLog {
            std::vector<uptr> payloads;
            void Record(u32, u32, u32, uptr value) { payloads.push_back(value); }
        } log;
        const char* name = "EVENT_GAMEPONENT_DATA_PUBLISH_ZERUZEVURA_CHOOSER_DATA";
        EventManager::Instance().Subscribe(name, EventDelegate(&log, &SLog::Record));
        CGameponentSet* set = mode->GetGameponentSet();
        ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
        set->Update(1.0f / 60.0f);
        Deliver();
        EventManager::Instance().Unsubscribe(name, EventDelegate(&log, &SLog::Record));
        const uptr own = reinterpret_cast<uptr>(static_cast<IObject*>(&chooser->m_output));
        EXPECT_EQ(std::count(log.payloads.begin(), log.payloads.end(), own), 1);
        set->GetListenerGroup().UnsubscribeAll();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

// A mode whose set has no free slot left.
template <class Mode>
void FillSet(Mode& mode) {
    mode.CGameModeBase::Initialise();
    for (u32 i = 0; i < CGameponentSet::kCapacity; ++i)
        ASSERT_TRUE(mode.AddGameponent(new CStandInGameponent("CFiller", nullptr))) << i;
}

template <class Mode>
struct CreateProbe : Mode {
    using Mode::Create;
};

TEST_F(ChannelModes, ASetUpOnAFullSetKeepsNoRefusedGameponent) {
    hooks.Kill({});
    CreateProbe<CGameModeQBTV> channel;
    FillSet(channel);
    EXPECT_EQ(channel.Create(new CGameponentGameTime()), nullptr) << "a refused gameponent is gone";
    CreateProbe<CGameModeQBTVOnDemand> onDemand;
    FillSet(onDemand);
    EXPECT_EQ(onDemand.Create(new CGameponentGameTime()), nullptr);
    // Every add of the set-ups is refused: nothing is set or linked through them.
    channel.CreateGameponents();
    onDemand.CreateGameponents();
    for (const auto* mode : {static_cast<const CQBTVGameModeCommon*>(&channel),
                             static_cast<const CQBTVGameModeCommon*>(&onDemand)}) {
        const std::vector<std::string> names = Names(mode->GetGameponents());
        EXPECT_EQ(names.size(), CGameponentSet::kCapacity);
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("CFiller")), i64(names.size()));
    }
    CGameTimeRecord::Destroy();
}

TEST_F(ChannelModes, WithoutOwnerDataTheLeaderboardsGetNoRecord) {
    hooks.Kill({});
    CGameModeQBTV mode;
    mode.CGameModeBase::Initialise();
    mode.CreateGameponents();
    u32 found = 0;
    for (const CGameponent_Base* g : mode.GetGameponents()) {
        if (const auto* l = dynamic_cast<const CGameponentQBTVLeaderboard*>(g)) {
            EXPECT_FALSE(l->HasAdapter());
            ++found;
        }
        if (const auto* l = dynamic_cast<const CGameponentQBTVProLeaderboards*>(g)) {
            EXPECT_FALSE(l->HasWriter());
            ++found;
        }
    }
    EXPECT_EQ(found, 2u);
}

// The two leaderboard components of a set-up's gameponents and the
// adapters they point at.
template <class Mode>
std::pair<const CQBTVLeaderboardAdapter*, const CQBTVProLeaderboardAdapter*> LeaderboardAdaptersOf(Mode& mode) {
    mode.CGameModeBase::Initialise();
    mode.CreateGameponents();
    std::pair<const CQBTVLeaderboardAdapter*, const CQBTVProLeaderboardAdapter*> out{};
    for (const CGameponent_Base* g : mode.GetGameponents()) {
        if (const auto* l = dynamic_cast<const CGameponentQBTVLeaderboard*>(g)) out.first = l->GetAdapter();
        if (const auto* l = dynamic_cast<const CGameponentQBTVProLeaderboards*>(g)) out.second = l->GetWriter();
    }
    return out;
}

TEST_F(ChannelModes, WithOwnerDataTheLeaderboardsPointAtItsTwoAdapters) {
    hooks.Kill({});
    CGameData data;
    CPersistentGameData* owner = data.GetGameDataBlock();
    ASSERT_NE(owner, nullptr);
    const auto expected = std::make_pair(static_cast<const CQBTVLeaderboardAdapter*>(&owner->GetQBTVLeaderboardAdapter()),
                                         static_cast<const CQBTVProLeaderboardAdapter*>(&owner->GetQBTVProLeaderboardsAdapter()));
    CGameModeQBTV channel;
    EXPECT_EQ(LeaderboardAdaptersOf(channel), expected) << "the channel";
    CGameModeQBTVOnDemand onDemand;
    EXPECT_EQ(LeaderboardAdaptersOf(onDemand), expected) << "on demand";
}

// The set list writes its type into the owner data's gameplay record, and
// into nothing without owner data.
TEST_F(ChannelModes, BothSetUpsHandTheSetListTheOwnerDatasRecord) {
    hooks.Kill({});
    for (const bool withOwner : {true, false}) {
        std::unique_ptr<CGameData> data;
        if (withOwner) data = std::make_unique<CGameData>();
        for (const bool onDemand : {false, true}) {
            SCOPED_TRACE(testing::Message() << (onDemand ? "on demand" : "channel") << ", owner " << withOwner);
            std::unique_ptr<CQBTVGameModeCommon> mode = ModeWithGameponents(onDemand);
            auto* setlist = FindIn<CGameponentSetlist>(mode->GetGameponents());
            ASSERT_NE(setlist, nullptr);
            if (!withOwner) {
                EXPECT_EQ(mode->GetSetlistRecord(), nullptr);
                setlist->PublishOutputData();
            } else {
                CGameplayData& gameplay = data->GetGameDataBlock()->GetGameplay();
                gameplay.m_tSetlistType.Set("");
                EXPECT_EQ(mode->GetSetlistRecord(), &gameplay);
                setlist->PublishOutputData();
                const char* expected = CGameponentSetlist::SetlistTypeName(setlist->GetManager()->GetSetlist().m_uType);
                ASSERT_STRNE(expected, "");
                EXPECT_STREQ(gameplay.m_tSetlistType.Get().c_str(), expected);
            }
            mode.reset();
            CGameTimeRecord::Destroy();
        }
    }
}

// The asset timeline of both set-ups reads the owner data's scheduled-content
// overrides, and nothing without owner data.
TEST_F(ChannelModes, BothSetUpsHandTheTimelineTheOwnerDatasContentOverrides) {
    hooks.Kill({});
    for (const bool withOwner : {true, false}) {
        std::unique_ptr<CGameData> data;
        if (withOwner) data = std::make_unique<CGameData>();
        for (const bool onDemand : {false, true}) {
            SCOPED_TRACE(testing::Message() << (onDemand ? "on demand" : "channel") << ", owner " << withOwner);
            std::unique_ptr<CQBTVGameModeCommon> mode = ModeWithGameponents(onDemand);
            auto* timeline = FindIn<CGameponentAssetTimeline>(mode->GetGameponents());
            ASSERT_NE(timeline, nullptr);
            IObject* expected = withOwner ? &data->GetGameDataBlock()->GetScheduledContentOverrides() : nullptr;
            EXPECT_EQ(timeline->GetModeContext(), expected);
            if (withOwner && timeline->GetModeContext()) {
                EXPECT_STREQ(timeline->GetModeContext()->GetTypeInfo()->Name(), "CScheduledContentOverrideSystem");
            }
            mode.reset();
            CGameTimeRecord::Destroy();
        }
    }
}

// The scheduled channel's powers go off when their player falls asleep; on
// demand they do not. Neither uses the built-in power.
TEST_F(ChannelModes, TheSetUpsGiveTheVantaPowerTheirOwnFlags) {
    hooks.Kill({});
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        std::unique_ptr<CQBTVGameModeCommon> mode = ModeWithGameponents(onDemand);
        const auto* vanta = FindIn<CGameponentVantaPower>(mode->GetGameponents());
        ASSERT_NE(vanta, nullptr);
        EXPECT_EQ(vanta->DeactivatesWhenAsleep(), !onDemand);
        EXPECT_FALSE(vanta->IsBuiltIn());
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

// A host whose online time is fixed.
class CTimedHost final : public IChannelModeHost {
public:
    i64 GetTimeMs() override { return 1234567; }
};

// The channel's synchronous date-time publishes the online time provider's
// current time.
TEST_F(ChannelModes, TheSynchronousDateTimePublishesTheTimeProvidersTime) {
    hooks.Kill({});
    CTimedHost host;
    IChannelModeHost* installed = IChannelModeHost::Installed();
    IChannelModeHost::Install(&host);
    {
        CGameModeQBTV mode;
        mode.PrepareLoad();
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        auto* clock = FindIn<CGameponentSynchronousDateTime>(mode.GetGameponents());
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->GetOutput().m_iCurrent, 0);
        EXPECT_EQ(clock->GetOutput().m_iOffset, 0);
        clock->PublishOutputData();
        EXPECT_EQ(clock->GetOutput().m_iCurrent, 1234567);
    }
    IChannelModeHost::Install(installed);
    CGameTimeRecord::Destroy();
}

// Each autoplay brain gets the guitarist of its role, the fixed step and
// the guitar's records for the role; a brain without a guitarist keeps its
// construction defaults.
TEST_F(ChannelModes, OnlyAnAutoplayBrainWithAGuitaristIsWired) {
    hooks.Kill({});
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 5);
    ASSERT_NE(guitarist, nullptr);
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        std::unique_ptr<CQBTVGameModeCommon> mode = ModeWithGameponents(onDemand);
        auto* autoplay = FindIn<CAutoPlayGuitarGameponent>(mode->GetGameponents());
        ASSERT_NE(autoplay, nullptr);
        EXPECT_EQ(autoplay->GetBrain(0)->GetPlayer(), guitarist);
        EXPECT_FLOAT_EQ(autoplay->GetTimeStep(0), 0.016683333f);
        EXPECT_EQ(autoplay->GetChordOwner(0), &autoplay->GetJudgementOwner(0));
        EXPECT_EQ(autoplay->GetBrain(1)->GetPlayer(), nullptr);
        EXPECT_EQ(autoplay->GetTimeStep(1), 0.0f);
        EXPECT_EQ(autoplay->GetChordOwner(1), &autoplay->GetGemListOwner(1));
        mode.reset();
        CGameTimeRecord::Destroy();
    }
    CGamePlayers::Destroy();
}

// The channel's rival players read the guitar's note window, chord states
// and gem states of each role: remote play is handed them, zeruzevura play
// has its own copy. The on-demand play has neither.
TEST_F(ChannelModes, TheRivalPlayersGetTheGuitarsRecordsOfBothRoles) {
    hooks.Kill({});
    std::unique_ptr<CQBTVGameModeCommon> mode = ModeWithGameponents(false);
    const auto& list = mode->GetGameponents();
    auto* guitar = FindIn<CGuitarGameponent>(list);
    auto* remote = FindIn<CGameponentGuitarRemotePlay>(list);
    auto* avatar = FindIn<CGameponentZeruzevuraPlay>(list);
    ASSERT_TRUE(guitar && remote && avatar);
    for (u32 r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        ASSERT_NE(CGuitarGameponent::GetChordStateTable(r), nullptr);
        for (const SGuitarRoleRecord* record : {&remote->GetRoleRecord(r), &avatar->GetRoleRecord(r)}) {
            EXPECT_EQ(record->m_pStream, &guitar->GetStream());
            EXPECT_EQ(record->m_uRole, r);
            EXPECT_EQ(record->m_pChordStates, CGuitarGameponent::GetChordStateTable(r));
            EXPECT_EQ(record->m_pGemStates, CGuitarGameponent::GetGemStateTable(r));
        }
    }
    // A copy: the avatar's records are its own.
    EXPECT_NE(&remote->GetRoleRecord(0), &avatar->GetRoleRecord(0));
    mode.reset();
    CGameTimeRecord::Destroy();
    mode = ModeWithGameponents(true);
    EXPECT_EQ(FindIn<CGameponentGuitarRemotePlay>(mode->GetGameponents()), nullptr);
    EXPECT_EQ(FindIn<CGameponentZeruzevuraPlay>(mode->GetGameponents()), nullptr);
    mode.reset();
    CGameTimeRecord::Destroy();
}

// The ruleset's standings reach the HUD bridge in the on-demand channel
// only; the channel's bridge keeps its standings empty.
TEST_F(ChannelModes, OnlyTheOnDemandChannelLinksTheRulesetToTheHUDBridge) {
    hooks.Kill({});
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand);
        std::unique_ptr<CQBTVGameModeCommon> mode = ModeWithGameponents(onDemand);
        auto* bridge = FindIn<CGameponentGameToHUD>(mode->GetGameponents());
        ASSERT_NE(bridge, nullptr);
        CEventListenerGroup& group = mode->GetGameponentSet()->GetListenerGroup();
        group.SubscribeAll();
        CRulesetGameponentData ruleset;
        ruleset.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_RULESET");
        SPlayerEntry entry;
        entry.m_userId = CCorventUserID(77);
        entry.SetScore(1234);
        ASSERT_EQ(ruleset.m_standings.Add(entry), 1u);
        ruleset.PostPublished(EventManager::Instance());
        Deliver();
        EXPECT_EQ(bridge->m_ruleset.count, onDemand ? 1u : 0u);
        if (onDemand) EXPECT_EQ(bridge->m_ruleset.entries[0].m_uScore, 1234u);
        group.UnsubscribeAll();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

// The channel load asks its machine for the idle state; with ten requests
// already queued the request is dropped.
TEST_F(ChannelModes, TheChannelLoadRequestsTheIdleStateUnlessTenRequestsWait) {
    hooks.Kill({});
    const char* idle = CGameModeStateIdle::s_TypeInfo.Name();
    for (const u32 queued : {0u, 9u, 10u}) {
        SCOPED_TRACE(queued);
        CGameModeQBTV mode;
        mode.CGameModeBase::Initialise();
        CStateStack* machine = mode.GetStateMachine();
        ASSERT_NE(machine, nullptr);
        for (u32 i = 0; i < queued; ++i) ASSERT_TRUE(machine->Request(CStateStack::REQ_PUSH, "Earlier", nullptr, 0.0f));
        mode.BeginLoad();
        const bool dropped = queued >= 10;
        ASSERT_EQ(machine->GetRequestCount(), dropped ? queued : queued + 1);
        u32 kind = 0;
        const char* name = nullptr;
        const char* argument = nullptr;
        ASSERT_TRUE(machine->GetRequest(machine->GetRequestCount() - 1, kind, name, argument));
        EXPECT_STREQ(name, dropped ? "Earlier" : idle);
        mode.BeginUnload();
    }
}

// Each load adds the idle state to its machine: listed there when the
// machine lists its state names, and kept in the mode's state list.
TEST_F(ChannelModes, TheChannelLoadMapsAndListsTheIdleState) {
    hooks.Kill({});
    CGameModeQBTV mode;
    for (u32 load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        mode.CGameModeBase::Initialise();
        CStateStack* machine = mode.GetStateMachine();
        ASSERT_NE(machine, nullptr);
        machine->SetNameListing(true);
        mode.BeginLoad();
        ASSERT_EQ(machine->GetListedNameCount(), 1u);
        EXPECT_STREQ(machine->GetListedName(0), CGameModeStateIdle::s_TypeInfo.Name());
        EXPECT_EQ(mode.GetModeStateCount(), 1u);
        mode.BeginUnload();
    }
}

TEST_F(ChannelModes, FrontEndTargetsFollowTheRequestKind) {
    const struct {
        i32 kind;
        u32 entries;
        u32 target;
    } cases[] = {{2, 0, 6}, {0, 1, 7}, {0, 2, 8}, {0, 20, 8}, {1, 0, 7}, {1, 3, 7}, {-1, 0, 0}};
    for (const auto& c : cases) {
        SQBTVOnDemandRequest r;
        r.m_iKind = c.kind;
        r.m_uEntryCount = c.entries;
        EXPECT_EQ(CGameModeQBTVOnDemand::FrontEndTargetFor(r), c.target) << c.kind << " " << c.entries;
    }
}

TEST_F(ChannelModes, RoyaltyModesByKindEntryFlagAndPlayAccess) {
    SQBTVOnDemandRequest tracks;
    tracks.m_iKind = EQBTVOnDemandType_Tracks;
    tracks.m_uEntryCount = 2;
    tracks.m_aEntries[0] = {11, 0, 1};  // free
    tracks.m_aEntries[1] = {12, 0, 0};
    SQBTVOnDemandRequest empty;
    empty.m_iKind = EQBTVOnDemandType_PremiumEntryRequirements;
    SQBTVOnDemandRequest show;
    show.m_iKind = EQBTVOnDemandType_PremiumShow;
    SQBTVOnDemandRequest invalid;
    const struct {
        const SQBTVOnDemandRequest* request;
        u32 track;
        i32 access;
        u32 mode;
        bool bank;
    } cases[] = {
        {&tracks, 11, 1, 1, false}, {&tracks, 11, 0, 0, false}, {&tracks, 12, 0, 2, true},
        {&tracks, 12, 1, 1, false}, {&tracks, 99, 0, 2, true},  {&empty, 5, 0, 2, true},
        {&empty, 5, 1, 1, false},   {&show, 5, 0, 3, false},    {&invalid, 5, 0, 0, false},
    };
    for (const auto& c : cases) {
        CGameModeQBTVOnDemand mode(*c.request);
        bool bank = false;
        EXPECT_EQ(u32(mode.RoyaltyModeFor(c.track, c.access, &bank)), c.mode) << c.request->m_iKind << " " << c.track;
        EXPECT_EQ(bank, c.bank) << c.request->m_iKind << " " << c.track;
    }
}

TEST_F(ChannelModes, ASongBeginPostsItsRoyaltyModeAndQueuesOneBankRequest) {
    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_Tracks;
    request.m_uEntryCount = 1;
    request.m_aEntries[0] = {21, 0, 0};
    CGameModeQBTVOnDemand mode(request);
    // The marketplace the game makes at its boot, with nothing queued.
    CQbtvMarketplace* market = CQbtvMarketplace::Create();
    struct SGone {
        ~SGone() { CQbtvMarketplace::Destroy(); }
    } gone;
    ASSERT_NE(market, nullptr);
    ASSERT_EQ(market->GetQueue()->GetCount(), 0u);
    const u32 bankBefore = AppChannelModeHost::GetPlayAccess().GetBankRequests();
    const u32 amountBefore = AppChannelModeHost::GetPlayAccess().GetBankAmount();
    CEventLog log({"EVENT_ROYALTY_VALIDATION_MODE_SET", "EVENT_SPINNER_HIDE_REQUESTED"});
    SScheduledTrack track;
    track.m_uTrackId = 21;
    CEventDataSongBegin begin;
    begin.m_bStageSong = true;
    begin.m_iTrackValueB = -1;
    begin.m_pScheduledTrack = &track;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    Deliver();
    ASSERT_EQ(log.royalty.size(), 1u);
    EXPECT_EQ(log.royalty[0], 2u);
    EXPECT_EQ(AppChannelModeHost::GetPlayAccess().GetBankRequests(), bankBefore + 1);
    EXPECT_EQ(AppChannelModeHost::GetPlayAccess().GetBankAmount(), amountBefore + 1);
    // It reaches the marketplace as the consumption of one play token.
    ASSERT_EQ(market->GetQueue()->GetCount(), 1u);
    const auto* consume = dynamic_cast<const CMarketplaceConsumeRequest*>(market->GetQueue()->GetRequest(0));
    ASSERT_NE(consume, nullptr);
    EXPECT_EQ(consume->GetItem().m_uId, 1u);
    EXPECT_EQ(consume->GetItem().m_uQuantity, 1u);
    EXPECT_EQ(consume->GetShopItemType(), 0u);
    EXPECT_EQ(log.Count("EVENT_SPINNER_HIDE_REQUESTED"), 1u);
    // A payload without the flag is not a song of the set.
    begin.m_bStageSong = false;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    Deliver();
    EXPECT_EQ(log.royalty.size(), 1u);
    EXPECT_EQ(market->GetQueue()->GetCount(), 1u);
}

TEST_F(ChannelModes, ThePremiumBlockBitIsSetOnlyBetweenStartAndEnd) {
    CGameData data;
    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_PremiumShow;
    request.m_iEndTimeMs = -1;  // already over: the show ends by expiry
    CGameModeQBTVOnDemand mode(request);
    mode.CGameModeBase::Initialise();
    EXPECT_EQ(data.GetBlockMask(1) & 0x20u, 0u);
    mode.Start();
    EXPECT_EQ(data.GetBlockMask(1) & 0x20u, 0x20u);
    EXPECT_EQ(session().GetChannelModeKind(), 3);
    EXPECT_EQ(session().GetProgramme().m_iKind, CQBTVSessionState::SProgramme::kPremiumShow);
    EXPECT_EQ(session().GetLastChangeChannel(), -2);
    EXPECT_EQ(session().GetLastChangeReason(), 6);
    CEventLog log({"EVENT_CUSTOM_SETLIST_EXIT_REQUESTED"});
    mode.Update(0.016f);
    mode.Update(0.016f);
    Deliver();
    EXPECT_EQ(log.Count("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED"), 1u);
    mode.Stop();
    EXPECT_EQ(data.GetBlockMask(1) & 0x20u, 0u);
    mode.BeginUnload();
}

TEST_F(ChannelModes, ACustomSetListQueuesAtMostTwentyTracks) {
    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_Tracks;
    request.m_uEntryCount = 25;
    for (u32 i = 0; i < SQBTVOnDemandRequest::kMaxEntries; ++i) request.m_aEntries[i].m_uTrackId = 100 + i;
    CGameModeQBTVOnDemand mode(request);
    mode.CGameModeBase::Initialise();
    mode.Start();
    const CQBTVSessionState::SProgramme& programme = session().GetProgramme();
    ASSERT_EQ(programme.m_uTracks, 20u);
    EXPECT_EQ(programme.m_auTracks[0], 100u);
    EXPECT_EQ(programme.m_auTracks[19], 119u);
    EXPECT_EQ(session().GetChannelModeKind(), 1);
    EXPECT_TRUE(session().IsOnDemand());
    mode.Stop();
    // Not in the front end: back to the scheduled channel, the kind kept as the previous one.
    EXPECT_EQ(session().GetLastChangeReason(), 5);
    EXPECT_EQ(session().GetChannelModeKind(), 0);
    EXPECT_EQ(session().GetPreviousChannelModeKind(), 1);
    mode.BeginUnload();
}

// The on-demand session ends its schedule once: the exit handler's reset
// makes the session's kind the previous kind, and neither a second exit
// request (the set list finishing as the show expires) nor the mode's end
// resets it again, so the next channel mode returns to the player's menu.
TEST_F(ChannelModes, TheOnDemandExitLeavesTheNextChannelModeTheMenuThePlayerCameFrom) {
    hooks.Kill({});
    CGameData data;
    data.GetChannelFlags().m_bInFrontEnd = false;
    const struct {
        i32 kind;
        u32 entries;
        i32 sessionKind;
        i32 returnMenu;
    } cases[] = {{EQBTVOnDemandType_Tracks, 2, 1, CGameModeQBTV::kReturnCatalogue},
                 {EQBTVOnDemandType_PremiumEntryRequirements, 0, 2, CGameModeQBTV::kReturnPremiumMenu},
                 {EQBTVOnDemandType_PremiumShow, 0, 3, CGameModeQBTV::kReturnPremiumOverview}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        session().Reset();
        session().SetCurrentChannel(7);
        SQBTVOnDemandRequest request;
        request.m_iKind = c.kind;
        request.m_uEntryCount = c.entries;
        {
            CGameModeQBTVOnDemand mode(request);
            mode.CGameModeBase::Initialise();
            mode.Start();
            ASSERT_EQ(session().GetChannelModeKind(), c.sessionKind);
            EXPECT_FALSE(mode.HasHandedOver());
            EventManager::Instance().Post(CEventName("EVENT_SETLIST_FINISHED"), EventArgNone);
            EventManager::Instance().Post(CEventName("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED"), EventArgNone);
            Deliver();
            EXPECT_TRUE(mode.HasHandedOver());
            EXPECT_EQ(session().GetChannelModeKind(), 0);
            EXPECT_EQ(session().GetPreviousChannelModeKind(), c.sessionKind);
            EXPECT_EQ(session().GetLastChangeReason(), 5);
            mode.Stop();
            EXPECT_EQ(session().GetChannelModeKind(), 0);
            EXPECT_EQ(session().GetPreviousChannelModeKind(), c.sessionKind);
            mode.BeginUnload();
        }
        CGameTimeRecord::Destroy();
        SQBTVModeOptions options;
        options.m_bOpenGuideOnFirstChannelChange = 1;
        CGameModeQBTV next(options);
        next.BeginLoad();
        next.Start();
        EXPECT_EQ(next.GetReturnMenu(), c.returnMenu);
        next.Stop();
        next.BeginUnload();
        CGameTimeRecord::Destroy();
    }
}

TEST_F(ChannelModes, LoadingWaitsForRemoteTasksAndTimesOutWithAnError) {
    hooks.Kill({});
    CStepTicks ticks;
    CGameModeQBTV mode;
    mode.SetTickSource(&ticks);
    mode.BeginLoad();
    // The local archive: the language table is not needed.
    EXPECT_EQ(mode.GetUIArchiveState(), CGameModeQBTV::kLocal);
    EXPECT_EQ(mode.GetLanguageTableState(), CGameModeQBTV::kNotNeeded);
    const struct {
        f32 tasks;
        u32 loaded;
    } cases[] = {{0.0f, 1}, {29.0f, 1}, {30.0f, 0}, {45.0f, 0}};
    f32 assigned = 0.0f;
    for (const auto& c : cases) {
        for (; assigned < c.tasks; assigned += 1.0f) RemoteTaskMeter::CountTask();
        EXPECT_EQ(mode.IsLoaded(), c.loaded) << c.tasks;
    }
    // Held by the remote tasks for longer than the time-out: loaded, and the
    // start shows the failure instead of starting the session.
    for (; assigned < 60.0f; assigned += 1.0f) RemoteTaskMeter::CountTask();
    ticks.Advance(CGameModeQBTV::kLoadTimeoutSeconds - 1.0);
    EXPECT_EQ(mode.IsLoaded(), 0u);
    EXPECT_FALSE(mode.HasLoadTimedOut());
    ticks.Advance(1.0);
    EXPECT_EQ(mode.IsLoaded(), 1u);
    EXPECT_TRUE(mode.HasLoadTimedOut());
    CEventLog log({"ERROR_ONLINE", "EVENT_GAMEMODE_QBTV_STARTED"});
    mode.Start();
    Deliver();
    ASSERT_EQ(log.errorMessages.size(), 1u);
    EXPECT_EQ(log.errorMessages[0], ChannelModeEvents::kLoadTimedOut);
    EXPECT_EQ(log.Count("EVENT_GAMEMODE_QBTV_STARTED"), 0u);
    EXPECT_NE(mode.GetSongStateMachine(), nullptr);  // so it can be ended and unloaded
    mode.Stop();
    mode.BeginUnload();
}

// Loading holds for the save game being read or set up, not for a save or a
// delete that happens to be under way.
TEST_F(ChannelModes, LoadingWaitsForTheSaveGameToLoadButNotForOtherSaveWork) {
    hooks.Kill({});
    TempDir dir;
    Platform::SetDocumentsPath(dir.Path().string().c_str());
    FileSystemManager files(nullptr);
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign(dir.Path().string().c_str());
    desc.uFlags = NATIVE_WRITABLE;
    CNativeFilesystem::Create(&files, "/", desc, 99, nullptr);
    StorageServices::Start(&files, SStorageServicesSettings());
    SaveManager* saves = StorageServices::GetSaveManager();
    ASSERT_NE(saves, nullptr);
    const char config[] = "<SaveConfig><Save Name=\"Options\"><Section Name=\"Settings\"/></Save></SaveConfig>";
    ASSERT_TRUE(saves->LoadConfigText(config, std::strlen(config)));
    auto settle = [&] {
        for (int i = 0; i < 500 && saves->GetState() == 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            StorageServices::Update();
        }
        ASSERT_EQ(saves->GetState(), 0u);
    };
    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_Tracks;
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        std::unique_ptr<CQBTVGameModeCommon> mode = MakeMode(onDemand, request);
        mode->BeginLoad();
        EXPECT_EQ(mode->IsLoaded(), 1u);
        const struct {
            const char* work;
            void (*start)(SaveManager&);
            u32 loaded;
        } cases[] = {
            {"delete", [](SaveManager& m) { m.DeleteSave(0, CFixedString<32>("NoSuchSave")); }, 1},
            {"load", [](SaveManager& m) { m.LoadSection(0, CFixedString<32>("NoSuchSection")); }, 0},
            {"set-up", [](SaveManager& m) { m.InitialiseUser(0); }, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.work);
            c.start(*saves);
            ASSERT_EQ(saves->GetState(), 1u);  // reported at the next update
            EXPECT_EQ(mode->IsLoaded(), c.loaded);
            settle();
            EXPECT_EQ(mode->IsLoaded(), 1u);
        }
        EXPECT_FALSE(mode->HasLoadTimedOut());
        mode->BeginUnload();
        mode.reset();
    }
    StorageServices::Stop();
    CSaveStorage::Destroy();
    Platform::SetDocumentsPath(nullptr);
}

TEST_F(ChannelModes, AFailedLanguageTableRaisesItsOnlineError) {
    hooks.Kill({});
    CGameModeQBTV mode;
    mode.BeginLoad();
    SDownloadData none;
    mode.OnLocalisationDownloaded(DOWNLOAD_NOT_FOUND, none, nullptr);
    EXPECT_EQ(mode.GetLanguageTableState(), CGameModeQBTV::kFailed);
    CEventLog log({"ERROR_ONLINE"});
    mode.Start();
    Deliver();
    ASSERT_EQ(log.errorMessages.size(), 1u);
    EXPECT_EQ(log.errorMessages[0], "STR_DIALOGDESCRIPTION_QBTV_UILIEDOWNLOAD_ERROR");
    mode.Stop();
    mode.BeginUnload();
}

TEST_F(ChannelModes, TheShippedLanguageTableLoadsUnderItsDownloadName) {
    CLocalisation::Get().SetLanguage("en");
    CGameData data;
    CGameModeQBTV mode;
    // Before any archive is asked for, the parameters start the download.
    mode.OnGameParameters(&data.GetParameters());
    EXPECT_STREQ(mode.GetLanguageTableName(), "001_game_locs_en.lie");
    EXPECT_STREQ(mode.GetLanguageRequest().tPath.c_str(), "001_game_locs_en.lie");
    const std::string path = std::string(ENGINE_BINARY_DIR) + "/bundle/localisation/001_game_locs_en.lie";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SDownloadData got{bytes.data(), bytes.size()};
    mode.OnLocalisationDownloaded(DOWNLOAD_NEW_DATA, got, nullptr);
    EXPECT_EQ(mode.GetLanguageTableState(), CGameModeQBTV::kLoaded);
    EXPECT_TRUE(CLocalisation::Get().IsTableLoaded("001_game_locs_en.lie"));
    EXPECT_STREQ(CLocalisation::Get().Translate("STR_PREMIUM_SHOW_EXPIRED_TITLE"), "Show over");
    // A second refresh updates the key but starts no second download.
    mode.OnGameParameters(&data.GetParameters());
    EXPECT_EQ(mode.GetLanguageTableState(), CGameModeQBTV::kLoaded);
    // Going on to another channel mode keeps the table and the movie.
    {
        CGameModeQBTV next;
        next.OnGameParameters(&data.GetParameters());
        next.OnLocalisationDownloaded(DOWNLOAD_NEW_DATA, got, nullptr);
        session().LoadMovie("QBTV");
        next.CGameModeBase::Initialise();
        next.BeginUnload();
        EXPECT_TRUE(CLocalisation::Get().IsTableLoaded("001_game_locs_en.lie"));
        EXPECT_TRUE(session().IsMovieLoaded("QBTV"));
    }
    // Leaving the channel modes drops both.
    mode.SetMarkedForUnload(true);
    mode.CGameModeBase::Initialise();
    mode.BeginUnload();
    EXPECT_FALSE(CLocalisation::Get().IsTableLoaded("001_game_locs_en.lie"));
    EXPECT_FALSE(session().IsMovieLoaded("QBTV"));
}

// Game parameters already loaded (from a real definitions database) when
// the mode's listener goes in: the store calls it at once.
TEST_F(ChannelModes, WithParametersAlreadyLoadedTheArchivedUIStartsNoLanguageDownload) {
    hooks.Kill({});
    TempDir dir;
    {
        sqlite3* defs = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("defs.db").c_str(), &defs), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(defs,
                               "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);"
                               "INSERT INTO GameParameter VALUES('DefaultAssetsEncryptionKey',0,'0a0b');"
                               "INSERT INTO GameParameter VALUES('DefaultAssetsEncryptionCounter',0,'0c');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(defs);
    }
    CDatabase db;
    auto drain = [&db] {
        for (int i = 0; i < 2000 && db.HasPendingRequests(); ++i) {
            db.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    db.Open(dir.File("inventory.db").c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    drain();
    ASSERT_TRUE(db.IsOpen());
    db.Execute(("ATTACH '" + dir.File("defs.db") + "' AS Definitions;").c_str());
    drain();
    ServiceRegistry registry;
    auto* manager = new CDatabaseDownloadManager();
    IRegistered* r = manager;
    ASSERT_EQ(registry.RegisterFeature(CDatabaseDownloadManager::kKey, &r), 1u);
    CDatabaseParameterSource source(&db);
    CLocalisation::Get().SetLanguage("en");
    static EncryptionKeyStore keys;
    keys.SetHeap(nullptr);
    ContentReferenceTable::Instance().SetKeyStoreLookup([]() -> EncryptionKeyStore* { return &keys; });
    {
        CGameData data;
        CGameParameters& parameters = data.GetParameters();
        parameters.SetSource(&source);
        manager->AnnounceInitialised();
        EventManager::Instance().Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
        Deliver();
        manager->Publish(&db);
        for (int frame = 0; frame < 4; ++frame) {
            parameters.Update();
            drain();
        }
        ASSERT_TRUE(parameters.HasParameters());
        const struct {
            bool localSwitch;
            i32 languageState;
            const char* table;
        } cases[] = {// The archived UI needs no table: none is asked for.
                     {false, CGameModeQBTV::kNotNeeded, ""},
                     // Without it the table is asked for (no download queue here: it fails).
                     {true, CGameModeQBTV::kFailed, "001_game_locs_en.lie"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.localSwitch);
            CGameConfig* config = GameConfig::Create();
            ASSERT_NE(config, nullptr);
            config->UseLocalQBTVSWF = c.localSwitch ? 1 : 0;
            {
                CGameModeQBTV mode;
                mode.BeginLoad();
                EXPECT_EQ(mode.GetAssetKey().m_auKey[15], 0x0b);  // the listener ran
                // The mode's handle keeps the key in the key store under "q0".
                u8 key[16], counter[16];
                ASSERT_TRUE(keys.Find("q0", key, counter));
                EXPECT_EQ(key[14], 0x0a);
                EXPECT_EQ(key[15], 0x0b);
                EXPECT_EQ(counter[15], 0x0c);
                EXPECT_EQ(ContentReferenceTable::Instance().GetCount(13, 0), 1);
                EXPECT_EQ(mode.GetLanguageTableState(), c.languageState);
                EXPECT_STREQ(mode.GetLanguageTableName(), c.table);
                mode.SetMarkedForUnload(true);
                mode.BeginUnload();
            }
            EXPECT_EQ(ContentReferenceTable::Instance().GetCount(13, 0), 0) << "the mode's reference went with it";
            GameConfig::Destroy();
        }
        ContentReferenceTable::Instance().SetKeyStoreLookup(nullptr);
        parameters.SetSource(nullptr);
        manager->Withdraw();
    }
    registry.Shutdown();
}

TEST_F(ChannelModes, TheAssetKeyIsReadAsHexFromTheEnd) {
    const struct {
        const char* text;
        u8 b15, b14, b0;
    } cases[] = {
        {"0102", 0x02, 0x01, 0x00},
        {"abc", 0xbc, 0x0a, 0x00},
        {"000102030405060708090a0b0c0d0e0f", 0x0f, 0x0e, 0x00},
        {"ff000102030405060708090a0b0c0d0e0f", 0x0f, 0x0e, 0x00},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        u8 out[16];
        SChannelAssetKey::FromHex(c.text, out);
        EXPECT_EQ(out[15], c.b15) << c.text;
        EXPECT_EQ(out[14], c.b14) << c.text;
        EXPECT_EQ(out[0], c.b0) << c.text;
    }
}

TEST_F(ChannelModes, ARoleFailureIsReportedOncePerFailure) {
    CRoleFailureReport report;
    const bool frames[] = {false, true, true, true, false, true, true};
    const bool posted[] = {false, true, false, false, false, true, false};
    for (size_t i = 0; i < std::size(frames); ++i) EXPECT_EQ(report.Update(frames[i]), posted[i]) << i;
}

// A HUD role failure that lasts many frames raises its error once, and a
// new failure once more, in both modes.
TEST_F(ChannelModes, AHUDRoleFailureRaisesItsErrorOncePerFailureInBothModes) {
    hooks.Kill({});
    HUDAccess::SetFactory(&CStandInPlayHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    auto* hud = static_cast<CStandInPlayHUDSystem*>(HUDAccess::GetHUDSystem());
    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_Tracks;
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        std::unique_ptr<CQBTVGameModeCommon> mode = MakeMode(onDemand, request);
        mode->BeginLoad();
        mode->Start();
        Deliver();
        CEventLog log({"ERROR_ONLINE"});
        const bool failing[] = {false, true, true, true, true, false, false, true, true};
        for (const bool f : failing) {
            hud->m_abFailure[1][0] = f;
            mode->Update(0.016f);
            Deliver();
        }
        EXPECT_EQ(log.errorMessages, (std::vector<std::string>{"STR_DIALOGDESCRIPTION_DATA_ERROR_QUIT",
                                                              "STR_DIALOGDESCRIPTION_DATA_ERROR_QUIT"}));
        hud->m_abFailure[1][0] = false;
        mode->Stop();
        mode->BeginUnload();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
    HUDAccess::DestroyHUDSystem();
    HUDAccess::SetFactory(nullptr);
}

TEST_F(ChannelModes, ReturnMenusOpenTheirGuidePaths) {
    EXPECT_EQ(CGameModeQBTV::ReturnMenuPath(0, false), nullptr);
    EXPECT_STREQ(CGameModeQBTV::ReturnMenuPath(1, false)[0], "PremiumShowsOverview");
    EXPECT_EQ(CGameModeQBTV::ReturnMenuPath(1, false)[1], nullptr);
    EXPECT_STREQ(CGameModeQBTV::ReturnMenuPath(2, false)[1], "PremiumShowsMenu");
    EXPECT_STREQ(CGameModeQBTV::ReturnMenuPath(3, true)[0], "SongCatalogueMenu");
    EXPECT_STREQ(CGameModeQBTV::ReturnMenuPath(3, false)[0], "SongCatalogueTouchMenu");
}

TEST_F(ChannelModes, ThePermanentDisableBlocksEveryLaterEnable) {
    hooks.Kill({});
    CGameModeQBTV mode;
    mode.PrepareLoad();
    ASSERT_TRUE(mode.IsMatchmakingAllowed());
    EventManager::Instance().Post(CEventName("EVENT_MULTIPLAYER_ENABLE"), EventArgNone);
    Deliver();
    EXPECT_EQ(mode.GetStarter().m_bEnableRequested, 1);
    EXPECT_EQ(mode.GetStarter().m_aiQuery[3], 7);  // the current channel
    EventManager::Instance().Post(CEventName("EVENT_MULTIPLAYER_DISABLE_PERMANENTLY"), EventArgNone);
    Deliver();
    EXPECT_EQ(mode.GetStarter().m_bEnableRequested, 0);
    EventManager::Instance().Post(CEventName("EVENT_MULTIPLAYER_ENABLE"), EventArgNone);
    Deliver();
    EXPECT_EQ(mode.GetStarter().m_bEnableRequested, 0);
}

TEST_F(ChannelModes, TheChannelSetUpsLinksCarryEachFramesPublications) {
    hooks.Kill({});
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        auto [mode, list] = MakeChannelModeParts(onDemand);
        CGameponentSet* set = mode->GetGameponentSet();
        ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
        // The zeruzevura pieces' publications reach their consumers every
        // frame: the rivals' rulesets and the chooser's data the zeruzevuras,
        // whose own data the session model (and on the channel the
        // customisation loader) takes.
        auto* rivalsRulesets = FindIn<CZeruzevuraRulesetGameponent>(list);
        auto* chooser = FindIn<CGameponentZeruzevuraChooser>(list);
        auto* zeruzevuras = FindIn<CGameponentZeruzevuras>(list);
        auto* sessionModel = FindIn<CGameponentPlayerSessionModel>(list);
        ASSERT_TRUE(rivalsRulesets && chooser && zeruzevuras && sessionModel);
        for (int i = 0; i < 3; ++i) {
            rivalsRulesets->m_output.m_aiPlayers[0] = 5 + i;
            chooser->m_output.m_pList = i == 1 ? nullptr : &chooser->m_output.m_list;
            zeruzevuras->m_output.m_uValue = 77 + u32(i);
            set->Update(1.0f / 60.0f);
            Deliver();
            EXPECT_EQ(zeruzevuras->m_rulesets.m_aiPlayers[0], 5 + i);
            EXPECT_EQ(zeruzevuras->m_chooser.m_pList, i == 1 ? nullptr : &chooser->m_output.m_list);
            EXPECT_EQ(sessionModel->m_zeruzevura.m_uValue, 77u + u32(i));
        }
        auto standIn = [&](const char* name) -> const CStandInGameponent* {
            for (const CGameponent_Base* g : list)
                if (NameOf(g) == name) return dynamic_cast<const CStandInGameponent*>(g);
            return nullptr;
        };
        // The real timeline, session model and logger take what is published
        // under the names they are linked to, into their own copies.
        auto* timeline = FindIn<CGameponentAssetTimeline>(list);
        auto* model = FindIn<CGameponentPlayerSessionModel>(list);
        auto* logger = FindIn<CGameponentQBTVExternalLogger>(list);
        auto* tracker = FindIn<CGameponentZeruzevuraPerformanceTracker>(list);
        ASSERT_TRUE(timeline && model && logger && tracker);
        CGuitarGameponentData guitar;
        guitar.count = 2;
        CGameponentDateTimeData dateTime;
        dateTime.m_iCurrent = 777000;
        dateTime.m_iOffset = 25;
        CGameponentDataTrack track;
        track.m_uTrackValue = 4242;
        CGameponentZeruzevuraData zeruzevura;
        zeruzevura.m_uValue = 31;
        CGameponentDataSetlist setlist;
        setlist.m_iCurrentIndex = 3;
        setlist.m_uTrackCount = 9;
        const std::pair<const char*, CGameponent_Data*> published[] = {
            {"EVENT_GAMEPONENT_DATA_PUBLISH_DATE_TIME", &dateTime},
            {"EVENT_GAMEPONENT_DATA_PUBLISH_TRACK", &track},
            {"EVENT_GAMEPONENT_DATA_PUBLISH_ZERUZEVURA_DATA", &zeruzevura},
            {"EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST", &setlist},
            {"EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR", &guitar},
        };
        for (const auto& [name, data] : published)
            EventManager::Instance().Post(CEventName(name),
                                          SEventArg::Payload(static_cast<IObject*>(data), kEventArgPayload2));
        Deliver();
        EXPECT_EQ(timeline->m_DateTimeInput.m_iCurrent, 777000);
        EXPECT_EQ(timeline->m_DateTimeInput.m_iOffset, 25);
        EXPECT_EQ(model->m_track.m_uTrackValue, 4242u);
        EXPECT_EQ(model->m_zeruzevura.m_uValue, 31u);
        EXPECT_EQ(model->m_setlist.m_iCurrentIndex, 3);
        EXPECT_EQ(model->m_setlist.m_uTrackCount, 9u);
        EXPECT_EQ(logger->m_TrackData.m_uTrackValue, 4242u);
        // The performance tracker takes the guitar and track data into its own copies.
        EXPECT_EQ(tracker->m_track.m_uTrackValue, 4242u);
        EXPECT_EQ(tracker->m_guitar.count, 2u);
        // The customisation loader is the real one, linked in the channel
        // only, and it hears the inventory's updates in both.
        auto* loader = FindIn<CGameponentQBTVCustomisationLoader>(list);
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(standIn("CGameponentQBTVCustomisationLoader"), nullptr);
        EXPECT_EQ(loader->m_pAvatar->m_uValue, onDemand ? 0u : 31u);
        const u32 heard = loader->m_InventoryCallback.GetCalls();
        EventManager::Instance().Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
        Deliver();
        EXPECT_EQ(loader->m_InventoryCallback.GetCalls(), heard + 1);
        set->GetListenerGroup().UnsubscribeAll();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

// The session logger of both set-ups keeps the song's online errors from the
// events the mode's own sources post and closes each song's record on the
// song end, whatever stage its session log is in.
TEST_F(ChannelModes, TheSessionLoggerOfEachModeRecordsTheSongsOnlineErrorsAtTheSongEnd) {
    hooks.Kill({});
    struct SCapture {
        std::vector<std::pair<std::string, std::string>> entries;
        void On(const char* tag, const char* text) { entries.emplace_back(tag, text); }
    };
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        auto [mode, list] = MakeChannelModeParts(onDemand);
        CGameponentSet* set = mode->GetGameponentSet();
        ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
        auto* logger = FindIn<CGameponentQBTVExternalLogger>(list);
        ASSERT_NE(logger, nullptr);
        SCapture capture;
        ASSERT_TRUE(Log::SetChannelSink(2, LogSink(&capture, &SCapture::On)));
        for (int i = 0; i < 3; ++i) {
            set->Update(1.0f / 60.0f);
            Deliver();
        }
        EXPECT_EQ(logger->m_eDriverState, 0) << "nothing is online here";

        CEventDataOnlineError lost;
        lost.m_iSource = 6;
        lost.m_szDescriptionKey.Assign("STR_DIALOGDESCRIPTION_CONNECTION_LOSS_TRYAGAIN");
        CEventDataOnlineError down;
        down.m_iSource = 7;
        down.m_szDescriptionKey.Assign("STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE");
        for (CEventDataOnlineError* e : {&lost, &down})
            EventManager::Instance().Post(CEventName("ERROR_ONLINE"),
                                          SEventArg::Payload(static_cast<IObject*>(e), kEventArgPayload2));
        Deliver();
        EXPECT_EQ(logger->m_uErrorCount, 2u);
        EXPECT_EQ(logger->m_iLastErrorType, 7);
        capture.entries.clear();

        EventManager::Instance().Post(CEventName("EVENT_SONG_END"), EventArgNone);
        Deliver();
        Log::ClearChannelSink(2);
        std::vector<std::string> errors;
        for (const auto& [tag, text] : capture.entries)
            if (tag == "OnlineErrors") errors.push_back(text);
        EXPECT_EQ(errors, std::vector<std::string>{"Error Count: 2\nLast Error Type: OnlineError: Service Down\n"
                                                   "Last Error String ID: STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE\n"});
        EXPECT_EQ(logger->m_uErrorCount, 0u);
        EXPECT_EQ(logger->m_iLastErrorType, -1);
        set->GetListenerGroup().UnsubscribeAll();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

// The scheduled-asset provider of both set-ups publishes its asset-channel
// data, channel -1 until the schedule gives one, under the name the asset
// timeline is linked to, once a frame.
TEST_F(ChannelModes, TheScheduledAssetProviderPublishesUnderTheTimelinesName) {
    hooks.Kill({});
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        auto [mode, list] = MakeChannelModeParts(onDemand);
        auto* provider = FindIn<CGameponentScheduledAssetTimelineProvider>(list);
        ASSERT_NE(provider, nullptr);
        struct SLog {
            std::vector<uptr> payloads;
            void Record(u32, u32, u32, uptr value) { payloads.push_back(value); }
        } log;
        const char* name = "EVENT_GAMEPONENT_DATA_PUBLISH_ASSET_CHANNEL_DATA";
        EventManager::Instance().Subscribe(name, EventDelegate(&log, &SLog::Record));
        CGameponentSet* set = mode->GetGameponentSet();
        ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
        for (int i = 0; i < 2; ++i) {
            set->Update(1.0f / 60.0f);
            Deliver();
        }
        EventManager::Instance().Unsubscribe(name, EventDelegate(&log, &SLog::Record));
        const uptr own = reinterpret_cast<uptr>(static_cast<IObject*>(&provider->m_AssetChannelData));
        EXPECT_EQ(std::count(log.payloads.begin(), log.payloads.end(), own), 2);
        EXPECT_EQ(provider->m_AssetChannelData.m_iChannel, -1);
        EXPECT_EQ(provider->m_AssetChannelData.m_pAssets, nullptr);
        set->GetListenerGroup().UnsubscribeAll();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

std::vector<std::pair<u32, u32>> g_styleSwitches;  // object, state

bool RecordStyleSwitch(u32 object, u32, u32 state) {
    g_styleSwitches.emplace_back(object, state);
    return true;
}

// The booster pair, the in-game menus, CyberSing, the style detector, live
// calibration and the singing logic and scoring are the real components,
// created where the set-up lists them and live in its set.
TEST_F(ChannelModes, TheChannelSetUpsRunTheRealBoostersMenusAndCyberSing) {
    hooks.Kill({});
    CGuitarStyleDetectorComponent::SetSwitchTarget(&RecordStyleSwitch);
    const bool hadConfig = GameConfig::Get() != nullptr;
    CGameConfig* config = hadConfig ? GameConfig::Get() : GameConfig::Create();
    const struct {
        bool onDemand;
        i32 cyberSing;
    } cases[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.onDemand ? "on demand" : "channel") << ", CyberSing mode " << c.cyberSing);
        config->CyberSingMode = c.cyberSing;
        g_styleSwitches.clear();
        auto [mode, list] = MakeChannelModeParts(c.onDemand);
        const std::vector<std::string> names = Names(list);
        for (const char* n : {"CGameponentBooster", "CGameponentBoosterEventHandler", "CGameponentInGameMenus",
                              "CGameponentCyberSing", "CGuitarStyleDetectorComponent", "CGameponentLiveCalibration",
                              "CGameponentSinging_Logic", "CGameponentSinging_Scoring"}) {
            for (const CGameponent_Base* g : list) {
                if (const auto* s = dynamic_cast<const CStandInGameponent*>(g)) {
                    EXPECT_STRNE(s->GetStandsFor(), n);
                }
            }
        }
        auto find = [&](auto* none) {
            using T = std::remove_pointer_t<decltype(none)>;
            for (size_t i = 0; i < list.size(); ++i)
                if (auto* g = dynamic_cast<T*>(list[i])) return std::make_pair(g, i);
            return std::make_pair(none, list.size());
        };
        const auto [menus, menusAt] = find(static_cast<CVantaPowerMenuGameponent*>(nullptr));
        const auto [handler, handlerAt] = find(static_cast<CGameponentBoosterEventHandler*>(nullptr));
        const auto [booster, boosterAt] = find(static_cast<CGameponentBooster*>(nullptr));
        const auto [sing, singAt] = find(static_cast<CGameponentCyberSing*>(nullptr));
        const auto [guitar, guitarAt] = find(static_cast<CGuitarGameponent*>(nullptr));
        const auto [style, styleAt] = find(static_cast<CGuitarStyleDetectorComponent*>(nullptr));
        const auto [calibration, calibrationAt] = find(static_cast<CGameponentLiveCalibration*>(nullptr));
        const auto [logic, logicAt] = find(static_cast<CGameponentSinging_Logic*>(nullptr));
        const auto [singScoring, singScoringAt] = find(static_cast<CGameponentSinging_Scoring*>(nullptr));
        ASSERT_TRUE(menus && handler && booster && sing);
        ASSERT_TRUE(guitar && style && calibration && logic && singScoring);
        auto at = [&](const char* n) { return size_t(std::find(names.begin(), names.end(), n) - names.begin()); };
        // Creation order: the menus after the date-time (channel) or the asset
        // timeline (on demand); the booster pair after the vanta power; CyberSing
        // before the singing logic.
        EXPECT_EQ(menusAt, c.onDemand ? at("CGameponentAssetTimeline") + 1 : at("CGameponentSynchronousDateTime") + 1);
        EXPECT_EQ(handlerAt, at("CGameponentVantaPower") + 1);
        EXPECT_EQ(boosterAt, handlerAt + 1);
        EXPECT_EQ(names[boosterAt + 1], "COnlineErrorHandlingGameponent");
        // The style detector right after the guitar; the singing logic and
        // scoring right after CyberSing; live calibration before CyberSing
        // (channel) or after the connection monitor (on demand).
        EXPECT_EQ(styleAt, guitarAt + 1);
        EXPECT_EQ(logicAt, singAt + 1);
        EXPECT_EQ(singScoringAt, logicAt + 1);
        EXPECT_EQ(calibrationAt, c.onDemand ? at("CGameponentConnectionStatusMonitor") + 1 : singAt - 1);
        EXPECT_FALSE(calibration->IsOpeningSet()) << "a channel session is never the opening set";
        // The detector starts both guitar sound objects on the first style.
        const std::vector<std::pair<u32, u32>> first = {{1000, CGuitarStyleDetectorComponent::kStates[0]},
                                                        {1001, CGuitarStyleDetectorComponent::kStates[0]}};
        EXPECT_EQ(g_styleSwitches, first);

        CGameponentSet* set = mode->GetGameponentSet();
        ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
        // A known skill: the handler announces it and the booster enables its
        // matchmaking slot with it.
        CEventDataAverageSkillChange skill;
        skill.m_fAverageSessionSkill = 42.0f;
        EventManager::Instance().Post(CEventName("EVENT_AVERAGE_SESSION_SKILL_CHANGED"), SEventArg::Payload(&skill));
        // The HUD's view of guitarist 1 and a disconnected guitar in slot 1.
        CEventDataGuitarPlayerHighwayViewData view;
        view.m_iPlayerIndex = 1;
        view.m_fWindowEnd = 2.5f;
        EventManager::Instance().Post(CEventName("EVENT_HUD_GUITAR_HIGHWAY_HIGHWAY_VIEW_UPDATED"), SEventArg::Payload(&view));
        EventManager::Instance().Post(CEventName("EVENT_PLAYER_GUITAR_DISCONNECTED"), SEventArg{kEventArgInteger, 0, uptr(1)});
        Deliver();
        // A style event already due; a singer's analysis from CyberSing; a
        // judged pitch from the singing logic.
        std::vector<STrackEvent> styles(1);
        styles[0].id = CGuitarStyleDetectorComponent::kFirstCode + 4;
        styles[0].time = -1000.0f;
        style->SetEvents(&styles);
        sing->GetOutput().m_aSingers[0].m_fHarmonicRichness = 0.75f;
        logic->GetOutput().singers[0].value = 77;
        for (int i = 0; i < 3; ++i) {
            set->Update(1.0f / 60.0f);
            Deliver();
        }
        EXPECT_EQ(style->GetLastIndex(), 0);
        ASSERT_EQ(g_styleSwitches.size(), 4u);
        EXPECT_EQ(g_styleSwitches[3], std::make_pair(1001u, CGuitarStyleDetectorComponent::kStates[4]));
        // Calibration reads the guitar's publication, the scoring the logic's.
        EXPECT_EQ(calibration->GetGuitarInput().count, guitar->GetGuitarData().count);
        EXPECT_EQ(calibration->GetGuitarInput().count, CGuitarGameponentData::kGuitarists);
        EXPECT_EQ(singScoring->GetLogicInput().singers[0].value, 77u);
        EXPECT_EQ(handler->GetEnableState(), u32(CGameponentBoosterEventHandler::kSent));
        const CBoosterSlots::SSlot& slot = booster->GetSlots().Get(CGameponentBoosterEventHandler::kMatchmakingSlot);
        EXPECT_EQ(slot.enabled, 1);
        EXPECT_EQ(slot.kind, CGameponentBoosterEventHandler::kMatchmakingSlot);
        EXPECT_EQ(slot.value, 42.0f);
        EXPECT_EQ(booster->GetSlots().Get(0).enabled, 0) << "only the announced slot";
        EXPECT_EQ(menus->GetHUDInput().players[1].viewEnd, 2.5f) << "the menus read the HUD's publication";
        EXPECT_FALSE(menus->IsGuitarConnected(1));
        EXPECT_TRUE(menus->IsGuitarConnected(0));
        // CyberSing publishes only in its mode, and then every frame.
        EXPECT_EQ(sing->IsEnabled(), c.cyberSing != 0);
        EXPECT_EQ(logic->GetGamehaviourData().m_analysis.m_aSingers[0].m_fHarmonicRichness,
                  c.cyberSing ? 0.75f : 0.0f);
        style->SetEvents(nullptr);
        set->GetListenerGroup().UnsubscribeAll();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
    config->CyberSingMode = 0;
    if (!hadConfig) GameConfig::Destroy();
    CGuitarStyleDetectorComponent::SetSwitchTarget(nullptr);
}

TEST_F(ChannelModes, AUIArchiveThatFailsToLoadRaisesItsOnlineErrorAtStart) {
    hooks.Kill({});
    // An empty bundle: the screen's channel archive is missing.
    char folder[] = "/tmp/channel_modes_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    auto fsm = std::make_unique<FileSystemManager>(nullptr);
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign(folder);
    CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
    ArchiveTable::Create();
    CArchiveFilesystem::Create("/", 99, nullptr);
    CAssetManager::Create();
    {
        CGameModeQBTV mode;
        mode.BeginLoad();
        ASSERT_TRUE(mode.GetUIBatch());
        mode.GetUIBatch()->Wait();
        EXPECT_EQ(mode.IsLoaded(), 1u);
        EXPECT_EQ(mode.GetUIArchiveState(), CGameModeQBTV::kFailed);
        CEventLog log({"ERROR_ONLINE", "EVENT_GAMEMODE_QBTV_STARTED"});
        mode.Start();
        Deliver();
        ASSERT_EQ(log.errorMessages.size(), 1u);
        EXPECT_EQ(log.errorMessages[0], "STR_DIALOGDESCRIPTION_QBTV_UIFARDOWNLOAD_ERROR");
        EXPECT_EQ(log.Count("EVENT_GAMEMODE_QBTV_STARTED"), 0u);
        // With the archive failed the song session does not run, yet the mode ends and unloads.
        mode.Update(0.016f);
        mode.Stop();
        mode.BeginUnload();
    }
    {
        SQBTVOnDemandRequest request;
        request.m_iKind = EQBTVOnDemandType_Tracks;
        CGameModeQBTVOnDemand mode(request);
        mode.BeginLoad();
        ASSERT_TRUE(mode.GetUIBatch());
        mode.GetUIBatch()->Wait();
        mode.IsLoaded();
        EXPECT_EQ(mode.GetUIArchiveState(), CGameModeQBTV::kFailed);
        CEventLog log({"ERROR_ONLINE", "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"});
        mode.Start();
        Deliver();
        ASSERT_EQ(log.errorMessages.size(), 1u);
        EXPECT_EQ(log.errorMessages[0], "STR_DIALOGDESCRIPTION_QBTV_UIFARDOWNLOAD_ERROR");
        EXPECT_EQ(log.Count("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"), 0u);
        EXPECT_NE(mode.GetSongStateMachine(), nullptr);
        mode.Update(0.016f);
        mode.Stop();
        mode.BeginUnload();
    }
    CGameTimeRecord::Destroy();
    CAssetManager::Destroy();
    ArchiveTable::Destroy();
    rmdir(folder);
}

// Both modes' loads fade in from opaque black over two seconds.
TEST_F(ChannelModes, BothLoadsFadeInFromBlack) {
    hooks.Kill({});
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        CScreenFade* fade = CScreenFade::CreateInstance();
        ASSERT_NE(fade, nullptr);
        ASSERT_EQ(fade->GetState(), FADE_IDLE);
        std::unique_ptr<CQBTVGameModeCommon> mode;
        if (onDemand)
            mode = std::make_unique<CGameModeQBTVOnDemand>();
        else
            mode = std::make_unique<CGameModeQBTV>();
        mode->BeginLoad();
        EXPECT_EQ(fade->GetState(), FADE_FADING);
        EXPECT_EQ(fade->GetReturnMode(), FADE_ONE_WAY);
        fade->Update(1.9f);
        EXPECT_EQ(fade->GetState(), FADE_FADING);
        fade->Update(0.2f);
        EXPECT_NE(fade->GetState(), FADE_FADING);
        mode->BeginUnload();
        mode.reset();
        CScreenFade::DestroyInstance();
    }
}

TEST_F(ChannelModes, WithTheLocalUIArchiveSwitchLoadingEndsInItsTimeOutError) {
    hooks.Kill({});
    CGameConfig* config = GameConfig::Create();
    ASSERT_NE(config, nullptr);
    config->UseLocalQBTVSWF = 1;
    CStepTicks ticks;
    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_Tracks;
    const struct {
        bool onDemand;
        const char* started;
    } cases[] = {{false, "EVENT_GAMEMODE_QBTV_STARTED"}, {true, "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onDemand ? "on demand" : "channel");
        std::unique_ptr<CQBTVGameModeCommon> mode = MakeMode(c.onDemand, request);
        mode->SetTickSource(&ticks);
        mode->BeginLoad();
        // Neither archived nor downloaded: the state stays "not requested".
        EXPECT_EQ(mode->GetUIArchiveState(), CGameModeQBTV::kNotRequested);
        EXPECT_EQ(mode->IsLoaded(), 0u);
        ticks.Advance(CQBTVGameModeCommon::kLoadTimeoutSeconds - 1.0);
        EXPECT_EQ(mode->IsLoaded(), 0u);
        ticks.Advance(1.0);
        EXPECT_EQ(mode->IsLoaded(), 1u);
        EXPECT_TRUE(mode->HasLoadTimedOut());
        CEventLog log({"ERROR_ONLINE", c.started});
        mode->Start();
        Deliver();
        ASSERT_EQ(log.errorMessages.size(), 1u);
        EXPECT_EQ(log.errorMessages[0], ChannelModeEvents::kLoadTimedOut);
        EXPECT_EQ(log.Count(c.started), 0u);
        EXPECT_NE(mode->GetSongStateMachine(), nullptr);  // so it can be ended and unloaded
        mode->Stop();
        mode->BeginUnload();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
    GameConfig::Destroy();
}

TEST_F(ChannelModes, AnActiveSetListRecordCarriesTheOnDemandKindUntilUnload) {
    CGameData data;
    CPersistentGameData* persistent = data.GetGameDataBlock();
    ASSERT_NE(persistent, nullptr);
    const struct {
        bool active;
        i32 kind;
        const char* during;
        bool channelMode;
    } cases[] = {// The record keeps at most 31 characters of the kind's name.
                 {true, EQBTVOnDemandType_PremiumEntryRequirements, "EQBTVOnDemandType_PremiumEntryR", true},
                 {false, EQBTVOnDemandType_PremiumEntryRequirements, "", false},
                 // A kind the type table does not name records no name.
                 {true, 7, "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << " " << c.kind);
        CGameplayData& gameplay = persistent->GetGameplay();
        gameplay.m_bRegistered = c.active;
        gameplay.m_tOnDemandType.Set("");
        gameplay.m_iOnDemandType = -1;
        persistent->SetChannelMode(false);
        SQBTVOnDemandRequest request;
        request.m_iKind = c.kind;
        CGameModeQBTVOnDemand mode(request);
        mode.CGameModeBase::Initialise();
        mode.Start();
        EXPECT_STREQ(gameplay.m_tOnDemandType.Get().c_str(), c.during);
        EXPECT_EQ(gameplay.m_iOnDemandType, c.active ? c.kind : -1);
        EXPECT_EQ(persistent->IsChannelMode(), c.channelMode);
        if (c.kind == EQBTVOnDemandType_PremiumEntryRequirements) {
            EXPECT_EQ(session().GetChannelModeKind(), 2);
        }
        mode.Stop();
        mode.BeginUnload();
        EXPECT_STREQ(gameplay.m_tOnDemandType.Get().c_str(), c.active ? "EQBTVOnDemandType_Invalid" : "");
        EXPECT_EQ(gameplay.m_iOnDemandType, -1);
        EXPECT_FALSE(persistent->IsChannelMode());
        gameplay.m_bRegistered = false;
    }
}

TEST_F(ChannelModes, StartingTheChannelModeRunsTheSessionsScheduleStepOnce) {
    ChannelFeatures::Install();
    session().Reset();
    SQBTVModeOptions options;
    CGameModeQBTV mode(options);
    mode.BeginLoad();
    EXPECT_EQ(session().GetScheduleSteps(), 0u);
    mode.Start();
    EXPECT_EQ(session().GetScheduleSteps(), 1u);
    mode.Stop();
    mode.BeginUnload();
    CGameTimeRecord::Destroy();
    SessionAccess::SetScheduleStep(nullptr);
}

TEST_F(ChannelModes, TheFirstChannelChangeOpensTheGuideOnTheMenuThePlayerCameFrom) {
    hooks.Kill({});
    const struct {
        i32 previousKind;
        i32 returnMenu;
        const char* firstMenu;
    } cases[] = {{1, 3, "SongCatalogueTouchMenu"}, {2, 2, "PremiumShowsOverview"}, {3, 1, "PremiumShowsOverview"},
                 {0, 0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previousKind);
        session().Reset();
        session().SetCurrentChannel(7);
        session().SetChannelModeKind(c.previousKind);
        session().ResetSchedule();  // the on-demand play ended: its kind is now the previous one
        SQBTVModeOptions options;
        options.m_bOpenGuideOnFirstChannelChange = 1;
        CGameModeQBTV mode(options);
        mode.BeginLoad();
        mode.Start();
        EXPECT_EQ(mode.GetReturnMenu(), c.returnMenu);
        EventManager::Instance().Post(CEventName("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED"), EventArgNone);
        Deliver();
        EXPECT_TRUE(session().IsGuideShowing());
        if (c.firstMenu) {
            ASSERT_GE(session().GetGuide().GetPathLength(), 1u);
            EXPECT_STREQ(session().GetGuide().GetPath(0), c.firstMenu);
        } else {
            EXPECT_EQ(session().GetGuide().GetPathLength(), 0u);
        }
        EXPECT_EQ(mode.GetOptions().m_bOpenGuideOnFirstChannelChange, 0) << "it acts once";
        // A later change leaves the guide alone.
        session().LeaveGuide();
        EventManager::Instance().Post(CEventName("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED"), EventArgNone);
        Deliver();
        EXPECT_FALSE(session().IsGuideShowing());
        mode.Stop();
        mode.BeginUnload();
        CGameTimeRecord::Destroy();
    }
}

TEST_F(ChannelModes, AChannelSongBeginPostsRoyaltyModeZeroAndHidesTheSpinnerOnlyForANewSession) {
    CGameModeQBTV mode;
    CEventLog log({"EVENT_ROYALTY_VALIDATION_MODE_SET", "EVENT_SPINNER_HIDE_REQUESTED"});
    const struct {
        i32 third;
        u32 hides;
    } cases[] = {{-1, 1}, {0, 0}, {5, 0}};
    for (const auto& c : cases) {
        log.entries.clear();
        log.royalty.clear();
        CEventDataSongBegin begin;
        begin.m_iTrackValueB = c.third;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        Deliver();
        EXPECT_EQ(log.royalty, std::vector<u32>{0}) << c.third;
        EXPECT_EQ(log.Count("EVENT_SPINNER_HIDE_REQUESTED"), c.hides) << c.third;
    }
    // A payload of another class still sets the royalty mode, and hides nothing.
    log.entries.clear();
    log.royalty.clear();
    CEventData_RoyaltyMode other;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&other));
    Deliver();
    EXPECT_EQ(log.Count("EVENT_SPINNER_HIDE_REQUESTED"), 0u);
}

TEST_F(ChannelModes, TheChannelLoadedEventCommitsTheChannelLoadWhenTheGameDataExists) {
    CGameModeQBTV mode;
    EventManager::Instance().Post(CEventName("EVENT_QBTV_LOADED"), EventArgNone);
    Deliver();
    EXPECT_FALSE(session().IsChannelLoadActive()) << "no game data";
    CGameData data;
    EventManager::Instance().Post(CEventName("EVENT_QBTV_LOADED"), EventArgNone);
    Deliver();
    EXPECT_TRUE(session().IsChannelLoadActive());
}

namespace {

// The events a mode posts through its life, in the order they arrive, with
// the mode record the game-mode payloads carry.
class CLifeLog {
public:
    explicit CLifeLog(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CLifeLog::Record), i);
    }
    ~CLifeLog() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CLifeLog::Record));
    }
    // What arrived since the last call.
    std::vector<std::string> Take() {
        Deliver();
        std::vector<std::string> out;
        out.swap(entries);
        return out;
    }
    std::vector<std::string> entries;
    std::vector<std::pair<std::string, const void*>> modeData;

private:
    void Record(u32 context, u32 kind, u32, uptr value) {
        entries.push_back(m_names[context]);
        if (const auto* e = PayloadAs<CEventDataGameMode>(kind, value)) modeData.emplace_back(m_names[context], e->m_pGameModeData);
    }
    std::vector<std::string> m_names;
};

using Steps = std::vector<std::vector<std::string>>;

}  // namespace

// Each mode reports its way through the game's calls in this order: load,
// loaded, start, end, unload, unloaded and its destruction. The load-started
// and unload-started payloads name the mode, the started ones (and the
// on-demand end) its gameponent set; only the scheduled channel shows the
// spinner again when it unloads. (The hide at the unload is the song
// states': their channel-change state hides its spinner when the machine
// is destroyed.)
TEST_F(ChannelModes, EachModeReportsItsLifeInOrder) {
    hooks.Kill({});
    const std::vector<std::string> names = {
        "EVENT_SPINNER_SHOW_REQUESTED",          "EVENT_SPINNER_HIDE_REQUESTED",
        "EVENT_GAMEMODE_QBTV_LOAD_STARTED",      "EVENT_GAMEMODE_QBTV_LOADED",
        "EVENT_GAMEMODE_QBTV_STARTED",           "EVENT_QBTV_STARTED_FROM_FE",
        "EVENT_GAMEMODE_QBTV_ENDED",             "EVENT_GAMEMODE_QBTV_UNLOAD_STARTED",
        "EVENT_GAMEMODE_QBTV_UNLOADED",          "EVENT_MULTIPLAYER_DISABLE",
        "EVENT_MULTIPLAYER_SHUTTING_DOWN",       "EVENT_GAMEMODE_QBTV_ONDEMAND_LOAD_STARTED",
        "EVENT_GAMEMODE_QBTV_ONDEMAND_LOADED",   "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED",
        "EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED",    "EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED",
        "EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOADED", "EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED",
        "EVENT_QBTV_PREMIUM_LAST_TRACK_SET",     "ERROR_ONLINE"};
    const struct {
        bool onDemand;
        Steps steps;
        const char* loadStarted;
        const char* started;
        const char* unloadStarted;
        const char* endedWithSet;
    } cases[] = {
        {false,
         {{"EVENT_SPINNER_SHOW_REQUESTED", "EVENT_GAMEMODE_QBTV_LOAD_STARTED"},
          {"EVENT_GAMEMODE_QBTV_LOADED"},
          {"EVENT_GAMEMODE_QBTV_STARTED", "EVENT_QBTV_STARTED_FROM_FE"},
          {"EVENT_MULTIPLAYER_DISABLE", "EVENT_MULTIPLAYER_SHUTTING_DOWN", "EVENT_GAMEMODE_QBTV_ENDED"},
          {"EVENT_GAMEMODE_QBTV_UNLOAD_STARTED", "EVENT_SPINNER_HIDE_REQUESTED", "EVENT_SPINNER_SHOW_REQUESTED"},
          {"EVENT_GAMEMODE_QBTV_UNLOADED"},
          {"EVENT_SPINNER_HIDE_REQUESTED"}},
         "EVENT_GAMEMODE_QBTV_LOAD_STARTED", "EVENT_GAMEMODE_QBTV_STARTED", "EVENT_GAMEMODE_QBTV_UNLOAD_STARTED",
         nullptr},
        {true,
         {{"EVENT_SPINNER_SHOW_REQUESTED", "EVENT_GAMEMODE_QBTV_ONDEMAND_LOAD_STARTED"},
          {"EVENT_GAMEMODE_QBTV_ONDEMAND_LOADED"},
          {"EVENT_QBTV_PREMIUM_LAST_TRACK_SET", "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED",
           "EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED"},
          {"EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED"},
          {"EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED", "EVENT_SPINNER_HIDE_REQUESTED"},
          {"EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOADED"},
          {"EVENT_SPINNER_HIDE_REQUESTED"}},
         "EVENT_GAMEMODE_QBTV_ONDEMAND_LOAD_STARTED", "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED",
         "EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED", "EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onDemand ? "on demand" : "channel");
        session().Reset();
        session().SetCurrentChannel(7);
        SQBTVOnDemandRequest request;
        request.m_iKind = EQBTVOnDemandType_Tracks;
        request.m_uEntryCount = 2;
        request.m_iEndTimeMs = std::numeric_limits<i64>::max();
        SQBTVModeOptions options;
        options.m_bStartedFromFrontEnd = 1;
        std::unique_ptr<CQBTVGameModeCommon> mode;
        if (c.onDemand)
            mode = std::make_unique<CGameModeQBTVOnDemand>(request);
        else
            mode = std::make_unique<CGameModeQBTV>(options);
        const void* const modeRecord = mode.get();
        CLifeLog log(names);
        Steps got;
        mode->BeginLoad();
        got.push_back(log.Take());
        mode->OnLoadComplete();
        got.push_back(log.Take());
        mode->Start();
        got.push_back(log.Take());
        const void* const set = mode->GetGameponentSet();
        mode->Stop();
        got.push_back(log.Take());
        mode->BeginUnload();
        got.push_back(log.Take());
        mode->OnUnloadComplete();
        got.push_back(log.Take());
        mode.reset();
        got.push_back(log.Take());
        EXPECT_EQ(got, c.steps);
        std::vector<std::pair<std::string, const void*>> payloads = {{c.loadStarted, modeRecord}, {c.started, set}};
        if (c.endedWithSet) payloads.emplace_back(c.endedWithSet, set);
        payloads.emplace_back(c.unloadStarted, modeRecord);
        EXPECT_EQ(log.modeData, payloads);
        CGameTimeRecord::Destroy();
    }
}

// A recorder of the game's way from play to the channel guide.
class CGuideServices final : public IGameModeServices {
public:
    void OpenGuide(u32 withFade) override { calls.push_back(withFade); }
    std::vector<u32> calls;
};

// The set list running out sends the player to the guide, with a fade, for
// as long as the channel mode lives.
TEST_F(ChannelModes, AnExhaustedSetListOpensTheGuide) {
    CGuideServices services;
    IGameModeServices::Install(&services);
    {
        CGameModeQBTV mode;
        EventManager::Instance().Post(CEventName("EVENT_SETLIST_EXHAUSTED"), EventArgNone);
        Deliver();
        EXPECT_EQ(services.calls, std::vector<u32>{1});
    }
    EventManager::Instance().Post(CEventName("EVENT_SETLIST_EXHAUSTED"), EventArgNone);
    Deliver();
    EXPECT_EQ(services.calls, std::vector<u32>{1}) << "a mode gone hears nothing";
    // The on-demand play ends its own way.
    {
        SQBTVOnDemandRequest request;
        request.m_iKind = EQBTVOnDemandType_Tracks;
        CGameModeQBTVOnDemand mode(request);
        EventManager::Instance().Post(CEventName("EVENT_SETLIST_EXHAUSTED"), EventArgNone);
        Deliver();
        EXPECT_EQ(services.calls, std::vector<u32>{1});
    }
    IGameModeServices::Install(nullptr);
}

// The guitar's and the drop-in/drop-out's input slots are linked to local
// play and to autoplay alike: a slot both publish in one frame holds what
// came later (autoplay is made after local play), a slot only one of them
// fills keeps that one's.
TEST_F(ChannelModes, BothInputPublishersFillTheSameSlotsAndTheLaterWins) {
    hooks.Kill({});
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        auto [mode, list] = MakeChannelModeParts(onDemand);
        CGameponentSet* set = mode->GetGameponentSet();
        ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
        auto* guitar = FindIn<CGuitarGameponent>(list);
        auto* dropInOut = FindIn<CGameponentDropInDropOut>(list);
        ASSERT_TRUE(guitar && dropInOut);
        CGuitarPlayerInputGameponentData local;
        local.entries[0].valid = 1;
        local.entries[0].Hold(0);
        local.entries[1].valid = 1;
        local.entries[1].Hold(1);
        CGuitarPlayerInputGameponentData autoplay;
        autoplay.entries[0].valid = 1;
        autoplay.entries[0].Hold(4);
        for (const auto& [name, data] : {std::pair<const char*, CGameponent_Data*>{
                                             "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA", &local},
                                         {"EVENT_GAMEPONENT_DATA_PUBLISH_AUTOPLAY_INPUT_DATA", &autoplay}})
            EventManager::Instance().Post(CEventName(name),
                                          SEventArg::Payload(static_cast<IObject*>(data), kEventArgPayload2));
        Deliver();
        for (const CGuitarPlayerInputGameponentData* slot : {&guitar->GetInputData(), &dropInOut->m_guitarInput}) {
            EXPECT_EQ(slot->entries[0].heldMask, 1u << 4) << "autoplay's, published later";
            EXPECT_EQ(slot->entries[1].heldMask, 1u << 1) << "local play's, the only one";
            EXPECT_EQ(slot->entries[2].valid, 0);
        }
        set->GetListenerGroup().UnsubscribeAll();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

// The channel start asks for live calibration only when the game data
// wants it and the configuration allows it, puts an unset channel cursor on
// the first channel, ends on-demand play and copies its onboarding flag into
// the game data.
TEST_F(ChannelModes, TheChannelStartSetsTheSessionsFlagsAndAsksForLiveCalibration) {
    hooks.Kill({});
    CGameConfig* config = GameConfig::Create();
    ASSERT_NE(config, nullptr);
    const struct {
        bool wanted, allowed, onboarding;
        i32 cursor;
        u32 calibrations;
        i32 cursorAfter;
    } cases[] = {{true, true, false, -1, 1, 0},
                 {true, false, false, 3, 0, 3},
                 {false, true, true, -1, 0, 0},
                 {false, false, false, 2, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted << c.allowed << c.onboarding << " " << c.cursor);
        session().Reset();
        session().SetCurrentChannel(7);
        session().SetChannelCursor(c.cursor);
        session().SetOnDemand(true);
        config->AllowLiveCalibration = c.allowed;
        CGameData data;
        data.GetChannelFlags().m_bLiveCalibration = c.wanted;
        data.GetChannelFlags().m_bOnboarding = !c.onboarding;
        SQBTVModeOptions options;
        options.m_bOnboarding = c.onboarding ? 1 : 0;
        CGameModeQBTV mode(options);
        CEventLog log({"EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED"});
        mode.BeginLoad();
        mode.Start();
        Deliver();
        EXPECT_EQ(log.Count("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED"), c.calibrations);
        EXPECT_EQ(session().GetChannelCursor(), c.cursorAfter);
        EXPECT_FALSE(session().IsOnDemand());
        EXPECT_EQ(data.GetChannelFlags().m_bOnboarding, c.onboarding);
        mode.Stop();
        mode.SetMarkedForUnload(true);
        mode.BeginUnload();
        CGameTimeRecord::Destroy();
    }
    GameConfig::Destroy();
}

namespace {

// One drop-in or drop-out switch the mode posted.
struct SDropSwitch {
    std::string event;
    const CPlayer* player;
    i32 index;
    bool enabled;
    u32 requester;
    bool operator==(const SDropSwitch& o) const {
        return event == o.event && player == o.player && index == o.index && enabled == o.enabled &&
               requester == o.requester;
    }
};
std::ostream& operator<<(std::ostream& out, const SDropSwitch& s) {
    return out << s.event << " " << s.player << " " << s.index << " " << s.enabled << " " << s.requester;
}

class CDropLog {
public:
    CDropLog() {
        for (u32 i = 0; i < 2; ++i) EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CDropLog::Record), i);
    }
    ~CDropLog() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CDropLog::Record));
    }
    std::vector<SDropSwitch> Take() {
        Deliver();
        std::vector<SDropSwitch> out;
        out.swap(m_switches);
        return out;
    }

private:
    static constexpr const char* kNames[2] = {"EVENT_PLAYER_SET_DROP_IN_ENABLED", "EVENT_PLAYER_SET_DROP_OUT_ENABLED"};
    void Record(u32 context, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataSetDropInDropOutEnabled>(kind, value))
            m_switches.push_back({kNames[context], e->m_pPlayer, e->m_iPlayerIndex, e->m_bEnabled, e->m_uRequester});
    }
    std::vector<SDropSwitch> m_switches;
};

}  // namespace

// On demand the first guitarist is activated and may not drop out while the
// session runs; outside a custom set list the other players but a singer
// are deactivated and may neither drop in nor out. The end lets them again
// and changes no activation.
TEST_F(ChannelModes, TheOnDemandPlayHoldsItsPlayersInAndOutUntilItsEnd) {
    hooks.Kill({});
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, 5);
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 6);
    CPlayer* singer = players->AddPlayer(2, 1u << kRoleVocals, 7);
    ASSERT_TRUE(first && second && singer);
    const std::string in = "EVENT_PLAYER_SET_DROP_IN_ENABLED", out = "EVENT_PLAYER_SET_DROP_OUT_ENABLED";
    for (const i32 kind : {EQBTVOnDemandType_Tracks, EQBTVOnDemandType_PremiumShow,
                           EQBTVOnDemandType_PremiumEntryRequirements}) {
        SCOPED_TRACE(kind);
        first->Deactivate();
        second->Activate();
        singer->Activate();
        SQBTVOnDemandRequest request;
        request.m_iKind = kind;
        request.m_iEndTimeMs = std::numeric_limits<i64>::max();
        CGameModeQBTVOnDemand mode(request);
        CDropLog log;
        mode.BeginLoad();
        log.Take();
        mode.Start();
        std::vector<SDropSwitch> held = {{out, first, -1, false, 2}};
        if (kind != EQBTVOnDemandType_Tracks) {
            held.push_back({in, second, -1, false, 2});
            held.push_back({out, second, -1, false, 2});
        }
        EXPECT_EQ(log.Take(), held);
        EXPECT_TRUE(first->IsActivated());
        EXPECT_EQ(second->IsActivated(), kind == EQBTVOnDemandType_Tracks);
        EXPECT_TRUE(singer->IsActivated()) << "a singer stays";
        mode.Stop();
        for (SDropSwitch& s : held) s.enabled = true;
        EXPECT_EQ(log.Take(), held);
        EXPECT_TRUE(first->IsActivated()) << "the end changes no activation";
        EXPECT_EQ(second->IsActivated(), kind == EQBTVOnDemandType_Tracks);
        mode.BeginUnload();
        CGameTimeRecord::Destroy();
    }
    CGamePlayers::Destroy();
}
