// The channel tour in the channel game mode that runs it: the real mode's
// gameponents with the app's hosts, a schedule read from real channel
// databases on the SQL worker (a live channel and an onboarding channel),
// the shop's inventory, the game parameters read from the definitions
// database, the guide's menu system and the marketplace's request queue.
#include "app/channel_mode_host.h"
#include "app/qbtv_onboarding_host.h"
#include "channel/data/schedule.h"
#include "channel/session/session_state.h"
#include "channel/session/welcome_state.h"
#include "core/event/event_manager.h"
#include "core/string/paths.h"
#include "game/component/gameponent_set.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/qbtv_onboarding.h"
#include "game/services/game_data.h"
#include "game/services/game_feature_objects.h"
#include "game/session/game_time.h"
#include "game/stage/qbtv_game_mode.h"
#include "shop/inventory/bank_balance.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace/requests.h"
#include "shop/marketplace_manager.h"
#include "storage/sql/database.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/support/channel_databases.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/wall_wait.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr i64 kNowMs = 1700000000000;
i64 Now() { return kNowMs; }

constexpr u32 kLive = 1;
constexpr u32 kTour = 30;
constexpr u32 kSecondTour = 31;
// The tour's tutorial tracks start here (its own time line).
constexpr i64 kFirstTrack = 40000;

// What the tour posts, in order, with the payloads the tests read.
class CTourLog {
public:
    CTourLog() {
        for (u32 i = 0; i < std::size(kNames); ++i)
            EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CTourLog::Record), i);
    }
    ~CTourLog() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CTourLog::Record));
    }
    u32 Count(const std::string& name) const { return u32(std::count(names.begin(), names.end(), name)); }
    // The place of the first post of that name; -1 for none.
    i32 First(const std::string& name) const {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : i32(it - names.begin());
    }
    void Clear() {
        names.clear();
        offsets.clear();
        errors.clear();
        enteredChannels.clear();
    }

    static constexpr const char* kNames[] = {
        "EVENT_QBTV_ONBOARDING_STARTED",          "EVENT_QBTV_ONBOARDING_ENDED",
        "EVENT_SCHEDULED_POPULATOR_REQUEST_BLOCK", "EVENT_SCHEDULED_POPULATOR_REQUEST_UNBLOCK",
        "EVENT_GAMEPLAY_DATE_TIME_OFFSET_REQUESTED", "EVENT_ONBOARDING_SAVE_POINT_HAS_BEEN_SET",
        "EVENT_QBTV_ONBOARDING_RESET_CUSTOMISATIONS", "EVENT_GAMEMODE_REBOOT_REQUESTED",
        "ERROR_ONLINE",                            "EVENT_START_TIME_OF_FIRST_TUTORIAL_TRACK_REQUEST_COMPLETED"};
    std::vector<std::string> names;
    std::vector<i64> offsets;
    std::vector<CEventDataOnlineError> errors;
    std::vector<i32> enteredChannels;

private:
    void Record(u32 context, u32 kind, u32, uptr value) {
        names.push_back(kNames[context]);
        if (const auto* o = PayloadAs<CEventDataTimeOffset>(kind, value)) offsets.push_back(o->m_tOffset.GetMs());
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) errors.push_back(*e);
        if (const auto* s = PayloadAs<CEventDataOnboardingEntered>(kind, value)) enteredChannels.push_back(s->m_iChannelId);
    }
};

class ChannelOnboarding : public ::testing::Test, public CInventoryWorld {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        m_bMadeConfig = GameConfig::Get() == nullptr;
        config = GameConfig::Create();
        m_iDefaultChannel = config->QBTVDefaultChannelID;
        config->QBTVDefaultChannelID = i32(kLive);
        ASSERT_NO_FATAL_FAILURE(Start());
        hooks.Kill({});
        GameHost::SetSessionHooks(&hooks);
        Platform::SetBundlePath((std::string(ENGINE_BINARY_DIR) + "/bundle").c_str());
        AppChannelModeHost::Install();
        AppQBTVOnboardingHost::Install();
        ScheduleTimeSource::Set(Now);
        CQBTVSessionState::Get().Reset();
        CQBTVWelcomeState::ResetShownOnce();
        const std::string cloud = "<CloudConfig><InitialOnboardingChannelID>30</InitialOnboardingChannelID></CloudConfig>";
        ASSERT_TRUE(CloudConfig::Main().LoadText(cloud.c_str(), cloud.size(), "tour"));
        IRegistered* r = new CCloudConfigFeature(CloudConfig::Main());
        ASSERT_EQ(registry.RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
        r = new CScheduleSelector();
        ASSERT_EQ(registry.RegisterFeature(CScheduleSelector::kKey, &r), 1u);
        data = std::make_unique<CGameData>();
        data->SubscribeHandlers();  // as the game's set-up does
        data->GetChannelFlags().m_bOnboarding = true;
        guide = std::make_unique<CMenuSystem>();
        ui = std::make_unique<CGameUI>();
        ui->RegisterMenuSystem("Guide", guide.get());
        CommonCallbacks::SetGameUI(ui.get());
        ASSERT_NE(CQbtvMarketplace::Create(), nullptr);
        // The marketplace publishes an inventory of its own; the world's is
        // the one the tour reads.
        EventManager::Instance().Dispatch();
        InventoryCache::SetInventory(inventory.get());
    }
    void TearDown() override {
        mode.reset();
        CQbtvMarketplace::Destroy();
        EventManager::Instance().Dispatch();
        InventoryCache::SetInventory(inventory.get());
        PublishBalance(nullptr);
        CommonCallbacks::SetGameUI(nullptr);
        if (ui) ui->UnregisterMenuSystem("Guide");
        ui.reset();
        guide.reset();
        data.reset();
        CQBTVSessionState::Get().Reset();
        AppQBTVOnboardingHost::Uninstall();
        AppChannelModeHost::Uninstall();
        ScheduleTimeSource::Set(nullptr);
        GameHost::SetSessionHooks(nullptr);
        CGameTimeRecord::Destroy();
        Stop();
        db.reset();
        CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
        CQBTVWelcomeState::ResetShownOnce();
        config->QBTVDefaultChannelID = m_iDefaultChannel;
        if (m_bMadeConfig) GameConfig::Destroy();
    }

    // The channel rows of the schedule databases.
    void LiveChannel() {
        files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
                  "INSERT INTO Channel(Id, Title, Description, IsTutorial, LogoImageRevision, RivalsImageRevision, "
                  "SortIndex) VALUES(1, 'Live', 'd', 0, 0, 0, 1);");
        Track(100);
        files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE,
                  "INSERT INTO ScheduledTrack(ChannelId, TrackId, StartTimeStamp, PlayLength, IsPlayable) VALUES(1, 100, " +
                      std::to_string(kNowMs - 1000) + ", 600000, 1);");
    }
    void TourChannel(u32 id, u32 sort, std::initializer_list<i64> starts) {
        files.Sql(CChannelDatabases::SLOT_ONBOARDING,
                  "INSERT INTO OnboardingChannel(Id, Title, Description, LogoImageRevision, SortIndex) VALUES(" +
                      std::to_string(id) + ", 'Tour', 'd', 3, " + std::to_string(sort) + ");");
        u32 n = 0;
        for (i64 start : starts) {
            const u32 track = 400 + id * 10 + n++;
            Track(track);
            files.Sql(CChannelDatabases::SLOT_ONBOARDING,
                      "INSERT INTO OnboardingTrack(Id, OnboardingChannelId, TrackId, StartTimeStamp, PlayLength, "
                      "IsPlayable, LeadIn, LeadOut, PlayOffset, ChecksumLow, ChecksumHigh) VALUES(" +
                          std::to_string(track) + ", " + std::to_string(id) + ", " + std::to_string(track) + ", " +
                          std::to_string(start) + ", 60000, 1, 0, 0, 0, 0, 0);");
        }
    }
    void Track(u32 id) {
        files.Sql(CChannelDatabases::SLOT_DEFINITIONS,
                  "INSERT INTO Track(Id, Title, Artist, Length) SELECT " + std::to_string(id) + ", 'T', 'A', 60 WHERE NOT "
                  "EXISTS (SELECT 1 FROM Track WHERE Id = " + std::to_string(id) + ");");
    }
    // The game parameters the definitions database carries.
    void Parameters(const std::string& rows) {
        files.Sql(CChannelDatabases::SLOT_DEFINITIONS,
                  "DROP TABLE IF EXISTS GameParameter;"
                  "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);" + rows);
    }

    // The main connection as the channel databases leave it, the schedule
    // reading it until its first channel queries have ended, the shop's
    // inventory made ready and the game parameters loaded from it.
    void LoadSchedule() {
        db = std::make_unique<CDatabase>();
        db->Open(files.Path(CChannelDatabases::SLOT_DAY_SCHEDULE).c_str(), SQLITE_OPEN_READONLY, nullptr);
        ASSERT_TRUE(db->IsOpen());
        db->SetFirstUse(false);
        const struct {
            u32 slot;
            const char* name;
        } attach[] = {{CChannelDatabases::SLOT_DEFINITIONS, "Definitions"},
                      {CChannelDatabases::SLOT_EPG, "EpgSchedule"},
                      {CChannelDatabases::SLOT_ONBOARDING, "Onboarding"}};
        for (const auto& a : attach)
            ASSERT_TRUE(db->Execute(("ATTACH '" + files.Path(a.slot) + "' AS " + a.name).c_str()));
        ASSERT_TRUE(WaitWallTime([&] { return !db->HasPendingRequests(); }, [&] { db->Update(); }));
        schedule->SetDatabase(db.get());
        ASSERT_TRUE(WaitWallTime([&] { return schedule->IsListLoaded() && !db->HasPendingRequests(); },
                                 [&] { ScheduleFrame(); }));
        ScheduleFrame();
        params = std::make_unique<CDatabaseParameterSource>(db.get());
        data->GetParameters().SetSource(params.get());
        feature->AnnounceInitialised();
        EventManager::Instance().Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
        EventManager::Instance().Dispatch();
        ASSERT_NO_FATAL_FAILURE(AttachNow(db.get()));
        ASSERT_TRUE(InventoryCache::IsInventoryReady());
        ASSERT_TRUE(WaitWallTime([&] { return data->GetParameters().HasParameters() || !ParametersWanted(); },
                                 [&] { ScheduleFrame(); }));
    }
    bool ParametersWanted() const { return m_bParameters; }
    void ScheduleFrame() {
        db->Update();
        schedule->Update(0.016f);
        data->GetParameters().Update();
        EventManager::Instance().Dispatch();
    }

    // The channel mode with the tour, made and started as the game starts it.
    CGameponentQBTVOnboarding* StartMode() {
        SQBTVModeOptions options;
        options.m_bOnboarding = 1;
        mode = std::make_unique<CGameModeQBTV>(options);
        mode->PrepareLoad();
        mode->CGameModeBase::Initialise();
        mode->CreateGameponents();
        CGameponentQBTVOnboarding* tour = nullptr;
        for (CGameponent_Base* g : mode->GetGameponents())
            if (auto* t = dynamic_cast<CGameponentQBTVOnboarding*>(g)) tour = t;
        if (tour) mode->CGameModeBase::Activate();
        EventManager::Instance().Dispatch();
        return tour;
    }
    // One frame of the mode and the schedule.
    void Frame() {
        mode->CGameModeBase::UpdateMode(0.016f);
        ScheduleFrame();
    }
    // Frames until the tour reaches the state (false when it does not).
    bool RunTo(CGameponentQBTVOnboarding* tour, u32 state) {
        return WaitWallTime([&] { return tour->GetState() == state; }, [&] { Frame(); });
    }
    void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : SEventArg());
        EventManager::Instance().Dispatch();
    }
    static void PublishBalance(CBankBalance* bank) {
        CEventDataBankUpdated created;
        created.m_pBank = bank;
        BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&created));
    }
    // The marketplace's grants queued so far: (sku, item id, kind, quantity).
    struct SGrant {
        u32 sku, item, kind, quantity;
        bool operator==(const SGrant&) const = default;
    };
    static std::vector<SGrant> Grants() {
        std::vector<SGrant> out;
        CQbtvMarketPlaceRequestQueue* queue = CQbtvMarketplace::Get()->GetQueue();
        for (u32 i = 0; i < queue->GetCount(); ++i)
            if (const auto* p = dynamic_cast<const CMarketplacePurchaseRequest*>(queue->GetRequest(i)))
                out.push_back({p->GetItems()[0].m_uId, p->GetItemId(), p->GetShopItemType(), p->GetItems()[0].m_uQuantity});
        return out;
    }
    static bool Listed(const SMenuInputSourceList& list, const void* source) {
        for (u32 i = 0; i < list.count; ++i)
            if (list.sources[i] == source) return true;
        return false;
    }

    CKillSwitchHooks hooks;
    CChannelDatabaseFiles files;
    std::unique_ptr<CDatabase> db;
    std::unique_ptr<CDatabaseParameterSource> params;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<CMenuSystem> guide;
    std::unique_ptr<CGameUI> ui;
    std::unique_ptr<CGameModeQBTV> mode;
    CGameConfig* config = nullptr;
    bool m_bParameters = false;

private:
    bool m_bMadeConfig = false;
    i32 m_iDefaultChannel = 0;
};


// The tour from the mode's start to its run: the start holds the populator
// back and locks channel changes; every onboarding channel is asked for its
// first track's start, and once all are known the player is tuned to the
// tour's channel, the populator let go and the tour's clock follows the
// channel date-time.
TEST_F(ChannelOnboarding, TheTourCollectsQueriesTunesAndRuns) {
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack + 60000, kFirstTrack});
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    CTourLog log;
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr) << "the onboarding mode makes the real tour";
    EXPECT_EQ(tour->GetInitialChannelId(), kTour) << "the cloud value";
    EXPECT_TRUE(tour->GetInitialChannelListener().IsAdded());
    EXPECT_TRUE(CQBTVWelcomeState::WasShown()) << "the welcome screen does not open during the tour";
    ASSERT_TRUE(tour->HasInputSource());
    ASSERT_EQ(guide->inputSources.count, 1u);
    EXPECT_TRUE(Listed(CDialogManager::Get().GetInputSources(), guide->inputSources.sources[0]));
    EXPECT_EQ(log.enteredChannels, std::vector<i32>{i32(kTour)});
    EXPECT_EQ(log.Count("EVENT_SCHEDULED_POPULATOR_REQUEST_BLOCK"), 1u);
    EXPECT_TRUE(data->IsOnboardingRunning());
    EXPECT_TRUE(data->IsOnboarding()) << "the started event reached the game data";
    EXPECT_EQ(data->GetBlockMask(CGameData::kChannelChangeLockMask), 1u);
    EXPECT_EQ(tour->GetState(), CGameponentQBTVOnboarding::kCollect);

    ASSERT_TRUE(RunTo(tour, CGameponentQBTVOnboarding::kRunning));
    EXPECT_EQ(tour->GetRequestCount(), 1u);
    EXPECT_EQ(tour->GetRequestState(kTour), i32(CGameponentQBTVOnboarding::kStartKnown));
    EXPECT_EQ(tour->GetRequestState(kLive), -1) << "a live channel is no part of the tour";
    EXPECT_EQ(schedule->GetCurrentChannelId(), i32(kTour));
    EXPECT_EQ(schedule->FindChannel(i32(kTour))->GetFirstTutorialTrackStart().GetMs(), kFirstTrack);
    EXPECT_EQ(CQBTVSessionState::Get().GetAppliedChannelId(), kTour);
    EXPECT_EQ(CQBTVSessionState::Get().GetRequestedChannelId(), kTour);
    ASSERT_EQ(log.Count("EVENT_SCHEDULED_POPULATOR_REQUEST_UNBLOCK"), 1u);
    EXPECT_LT(log.First("EVENT_SCHEDULED_POPULATOR_REQUEST_BLOCK"), log.First("EVENT_SCHEDULED_POPULATOR_REQUEST_UNBLOCK"));

    // Running on the tour's own channel: its clock is the channel date-time.
    Frame();
    Frame();
    EXPECT_EQ(schedule->FindChannel(i32(kTour))->GetClock()->GetTime().GetMs(), tour->m_DateTimeInput.m_iCurrent);
    // A start time for a channel the tour does not hold changes nothing.
    CEventDataOnStartTimeRequestComplete unknown;
    unknown.m_iResult = 99;
    Post(QBTVOnboardingEvents::kStartTimeKnown, &unknown);
    EXPECT_EQ(tour->GetRequestCount(), 1u);
    EXPECT_EQ(tour->GetRequestState(99), -1);
}

// Edge: without onboarding channels the tour passes through the query state
// in two updates and then waits for the save point's channel.
TEST_F(ChannelOnboarding, AScheduleWithoutOnboardingChannelsWaitsInTheTuneState) {
    LiveChannel();
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    tour->Update(0.016f);
    EXPECT_EQ(tour->GetState(), CGameponentQBTVOnboarding::kQuery);
    tour->Update(0.016f);
    EXPECT_EQ(tour->GetState(), CGameponentQBTVOnboarding::kTune);
    EXPECT_EQ(tour->GetRequestCount(), 0u);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(tour->GetState(), CGameponentQBTVOnboarding::kTune);
    EXPECT_EQ(schedule->GetCurrentChannelId(), i32(kLive)) << "no tune without the tour's channel";
}

// The steps wait for what they need: the game object's onboarding flag and
// a loaded schedule.
TEST_F(ChannelOnboarding, TheTourWaitsForTheOnboardingFlagAndTheLoadedSchedule) {
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack});
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    for (int i = 0; i < 5; ++i) tour->Update(0.016f);
    EXPECT_EQ(tour->GetState(), CGameponentQBTVOnboarding::kCollect) << "the schedule has no channels yet";
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    data->GetChannelFlags().m_bOnboarding = false;
    for (int i = 0; i < 5; ++i) tour->Update(0.016f);
    EXPECT_EQ(tour->GetState(), CGameponentQBTVOnboarding::kCollect) << "onboarding not enabled";
    data->GetChannelFlags().m_bOnboarding = true;
    tour->Update(0.016f);
    EXPECT_EQ(tour->GetState(), CGameponentQBTVOnboarding::kQuery);
    EXPECT_EQ(tour->GetRequestState(kTour), i32(CGameponentQBTVOnboarding::kNotRequested));
    tour->Update(0.016f);
    EXPECT_EQ(tour->GetRequestState(kTour), i32(CGameponentQBTVOnboarding::kRequested));
}

// Edge: a save point of two minutes on the tour's channel: tuning there asks
// for the current offset plus (first track start - now + two minutes), and
// tuning away takes exactly that shift back.
TEST_F(ChannelOnboarding, ASavePointShiftsTheClockThereAndTheShiftIsTakenBack) {
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack});
    data->OnboardingSaveChannelRecord().StoreUnchecked(i32(kTour));
    data->OnboardingSaveElapsedRecord().StoreUnchecked(120000u);
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    CTourLog log;
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    ASSERT_TRUE(RunTo(tour, CGameponentQBTVOnboarding::kRunning));
    Frame();
    const i64 now = tour->m_DateTimeInput.m_iCurrent;
    const i64 offset = tour->m_DateTimeInput.m_iOffset;
    Post(QBTVOnboardingEvents::kChannelChangeRequested);
    ASSERT_EQ(log.offsets.size(), 1u);
    const i64 shift = kFirstTrack - now + 120000;
    EXPECT_EQ(log.offsets[0], offset + shift);
    EXPECT_EQ(tour->GetAppliedDelta().GetMs(), shift);
    EXPECT_EQ(tour->GetFirstTrackStart().GetMs(), kFirstTrack);
    // The date-time takes the offset and publishes it with its next frame.
    Frame();
    EXPECT_EQ(tour->m_DateTimeInput.m_iOffset, offset + shift);

    // Away to the live channel: the shift goes back out.
    CQBTVSessionState::Get().RequestChannel(kLive, CQBTVSessionState::kReasonEvent, false);
    ASSERT_EQ(CQBTVSessionState::Get().GetRequestedChannelId(), kLive);
    Post(QBTVOnboardingEvents::kChannelChangeRequested);
    ASSERT_EQ(log.offsets.size(), 2u);
    EXPECT_EQ(log.offsets[1], offset);
    EXPECT_EQ(tour->GetAppliedDelta().GetMs(), 0);
}

// A channel change between channels of no concern to the tour, or to a
// channel the schedule does not know, leaves the clock alone.
TEST_F(ChannelOnboarding, ChangesAwayFromTheTourOrToUnknownChannelsShiftNothing) {
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack});
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    CTourLog log;
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    CQBTVSessionState::Get().SetChannel(kLive);
    Post(QBTVOnboardingEvents::kChannelChangeRequested);
    EXPECT_TRUE(log.offsets.empty()) << "neither channel is the tour's";
    CQBTVSessionState::Get().SetChannel(kTour);
    CQBTVSessionState::Get().RequestChannel(77, CQBTVSessionState::kReasonEvent, false);
    Post(QBTVOnboardingEvents::kChannelChangeRequested);
    EXPECT_TRUE(log.offsets.empty()) << "the schedule knows no channel 77";
    EXPECT_EQ(tour->GetAppliedDelta().GetMs(), 0);
}

// Setting a save point stores the applied channel and the tutorial time
// played (date-time minus the first track's start) for their savers, and
// the next running update announces it once.
TEST_F(ChannelOnboarding, ASavePointIsStoredAndAnnouncedOnce) {
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack});
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    CTourLog log;
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    ASSERT_TRUE(RunTo(tour, CGameponentQBTVOnboarding::kRunning));
    Post(QBTVOnboardingEvents::kChannelChangeRequested);  // the shift: the first track is known
    Frame();
    const u32 channelSaver = data->OnboardingSaveChannelRecord().AddChangedFlag();
    const u32 elapsedSaver = data->OnboardingSaveElapsedRecord().AddChangedFlag();
    const i64 now = tour->m_DateTimeInput.m_iCurrent;
    Post(QBTVOnboardingEvents::kSetSavePoint);
    EXPECT_EQ(data->OnboardingSaveChannelRecord().GetUnchecked(), i32(kTour));
    EXPECT_EQ(data->OnboardingSaveElapsedRecord().GetUnchecked(), u32(now - kFirstTrack));
    EXPECT_TRUE(data->OnboardingSaveChannelRecord().TakeChanged(channelSaver));
    EXPECT_TRUE(data->OnboardingSaveElapsedRecord().TakeChanged(elapsedSaver));
    EXPECT_TRUE(tour->IsSavePointPending());
    EXPECT_EQ(log.Count("EVENT_ONBOARDING_SAVE_POINT_HAS_BEEN_SET"), 0u);
    Frame();
    EXPECT_EQ(log.Count("EVENT_ONBOARDING_SAVE_POINT_HAS_BEEN_SET"), 1u);
    EXPECT_FALSE(tour->IsSavePointPending());
    Frame();
    EXPECT_EQ(log.Count("EVENT_ONBOARDING_SAVE_POINT_HAS_BEEN_SET"), 1u);
}

// Running on a tour channel that is not the initial one moves the clock of
// every tour channel; on the initial one only its own.
TEST_F(ChannelOnboarding, RunningOnAnotherTourChannelMovesEveryTourClock) {
    const struct {
        u32 saved;
        bool bothFollow;
    } cases[] = {{kTour, false}, {kSecondTour, true}};
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack});
    TourChannel(kSecondTour, 2, {kFirstTrack + 500000});
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        data->OnboardingSaveChannelRecord().StoreUnchecked(i32(c.saved));
        CGameponentQBTVOnboarding* tour = StartMode();
        ASSERT_NE(tour, nullptr);
        ASSERT_TRUE(RunTo(tour, CGameponentQBTVOnboarding::kRunning));
        EXPECT_EQ(schedule->GetCurrentChannelId(), i32(c.saved));
        Frame();
        Frame();
        const i64 now = tour->m_DateTimeInput.m_iCurrent;
        EXPECT_EQ(schedule->FindChannel(i32(c.saved))->GetClock()->GetTime().GetMs(), now);
        const i64 other = schedule->FindChannel(i32(c.saved == kTour ? kSecondTour : kTour))->GetClock()->GetTime().GetMs();
        if (c.bothFollow)
            EXPECT_EQ(other, now);
        else
            EXPECT_NE(other, now) << "only the initial channel's clock follows";
        mode.reset();
    }
}

// Edge: completing the tour shows the marketplace error only while the
// inventory is ready and the balance is not above 0; the token request is
// queued in every case, with -1 for a parameter that is not an integer.
TEST_F(ChannelOnboarding, CompletingTheTourQueuesTheTokenAndWarnsOfAnEmptyBalance) {
    m_bParameters = true;
    Parameters("INSERT INTO GameParameter VALUES('OnboardingTokenID',1,'77'),('OnboardingTokenSkuID',0,'abc');");
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack});
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->GetTokenId(), 77) << "read when the listener is added to loaded parameters";
    EXPECT_EQ(tour->GetTokenSkuId(), -1) << "a text parameter";
    const struct {
        i32 balance;
        bool published;
        bool dialog;
    } cases[] = {{1, true, false}, {0, true, true}, {-5, true, true}, {500, false, true}};
    u32 grants = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "balance " << c.balance << (c.published ? "" : ", none published"));
        CBankBalance bank;
        bank.SetCoins(c.balance);
        PublishBalance(c.published ? &bank : nullptr);
        CTourLog log;
        Post(QBTVOnboardingEvents::kSetComplete);
        ASSERT_EQ(log.errors.size(), c.dialog ? 1u : 0u);
        if (c.dialog) {
            const CEventDataOnlineError& e = log.errors[0];
            EXPECT_EQ(e.m_iSource, 0) << "marketplace";
            EXPECT_EQ(e.m_iCode, 0);
            EXPECT_EQ(e.m_iValueC, 3) << "fatal";
            EXPECT_EQ(e.m_iValueD, 2) << "quit to the front end";
            EXPECT_STREQ(e.m_szOptionKey.c_str(), "STR_DIALOGOPTION_CONNECTION_ERROR");
            EXPECT_STREQ(e.m_szDescriptionKey.c_str(), "Roduv") << "no translation: the argument alone";
        }
        const std::vector<SGrant> queued = Grants();
        ASSERT_EQ(queued.size(), ++grants);
        EXPECT_EQ(queued.back(), (SGrant{0xFFFFFFFFu, 77u, 18u, 1u}));
        PublishBalance(nullptr);
    }
    // An inventory not ready shows nothing, whatever the balance.
    InventoryCache::SetInventory(nullptr);
    CTourLog log;
    Post(QBTVOnboardingEvents::kSetComplete);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(Grants().size(), grants + 1);
    InventoryCache::SetInventory(inventory.get());
}

// Edge: skipping the tour queues the token and posts the reset of the
// customisations before the reboot request.
TEST_F(ChannelOnboarding, SkippingTheTourResetsTheCustomisationsBeforeTheReboot) {
    LiveChannel();
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->GetTokenId(), -1) << "no parameters loaded";
    CTourLog log;
    Post(QBTVOnboardingEvents::kSetSkipped);
    ASSERT_EQ(log.Count("EVENT_QBTV_ONBOARDING_RESET_CUSTOMISATIONS"), 1u);
    ASSERT_EQ(log.Count("EVENT_GAMEMODE_REBOOT_REQUESTED"), 1u);
    EXPECT_LT(log.First("EVENT_QBTV_ONBOARDING_RESET_CUSTOMISATIONS"), log.First("EVENT_GAMEMODE_REBOOT_REQUESTED"));
    EXPECT_EQ(Grants(), (std::vector<SGrant>{{0xFFFFFFFFu, 0xFFFFFFFFu, 18u, 1u}}));
}

// Without the guide's menu system the start stops once the welcome screen
// is marked: no input source, no events, no flags.
TEST_F(ChannelOnboarding, WithoutTheGuideMenuSystemTheStartStopsAfterTheWelcomeFlag) {
    LiveChannel();
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    ui->UnregisterMenuSystem("Guide");
    CTourLog log;
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    EXPECT_TRUE(CQBTVWelcomeState::WasShown());
    EXPECT_EQ(guide->inputSources.count, 0u);
    EXPECT_EQ(CDialogManager::Get().GetInputSources().count, 0u);
    EXPECT_TRUE(log.names.empty());
    EXPECT_FALSE(data->IsOnboardingRunning());
    EXPECT_EQ(data->GetBlockMask(CGameData::kChannelChangeLockMask), 0u);
}

// The mode's end takes the tour down: the ended event, the input sources
// and the running flag go; the shutdown lets go of every bit the tour and
// the front end hold, stops listening and tunes the first live channel.
TEST_F(ChannelOnboarding, TheEndOfTheModePutsANormalChannelBack) {
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack});
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    CGameponentQBTVOnboarding* tour = StartMode();
    ASSERT_NE(tour, nullptr);
    ASSERT_TRUE(RunTo(tour, CGameponentQBTVOnboarding::kRunning));
    ASSERT_EQ(schedule->GetCurrentChannelId(), i32(kTour));
    data->SetBlockBits(1, 8 | 2, 0);
    data->SetBlockBits(1, 1 | 4, 3);
    CQBTVSessionState::Get().SetVantaPowerBlockFlags(4 | 1);
    const u32 listeners = CloudConfig::Main().GetListenerCount();
    CTourLog log;
    mode->CGameModeBase::Deactivate();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(log.Count("EVENT_QBTV_ONBOARDING_ENDED"), 1u);
    EXPECT_EQ(guide->inputSources.count, 0u);
    EXPECT_EQ(CDialogManager::Get().GetInputSources().count, 0u);
    EXPECT_FALSE(data->IsOnboardingRunning());
    EXPECT_FALSE(data->IsOnboarding());
    mode.reset();
    EXPECT_EQ(data->GetBlockMask(0), 2u) << "the pause-menu block goes, other bits stay";
    EXPECT_EQ(data->GetBlockMask(3), 4u);
    EXPECT_EQ(data->GetBlockMask(CGameData::kChannelChangeLockMask), 0u);
    EXPECT_EQ(CQBTVSessionState::Get().GetVantaPowerBlockFlags(), 1u);
    EXPECT_LT(CloudConfig::Main().GetListenerCount(), listeners) << "the initial-channel listener is gone";
    EXPECT_EQ(schedule->GetCurrentChannelId(), i32(kLive)) << "the first channel that is no tour";
    // Nothing of the tour listens any more.
    Post(QBTVOnboardingEvents::kSetSkipped);
    EXPECT_EQ(log.Count("EVENT_GAMEMODE_REBOOT_REQUESTED"), 0u);
}

// While the tour's gameponent lives, the game UI answers the tour movies'
// requests on the options of its menus; after the shutdown it no longer does.
TEST_F(ChannelOnboarding, TheTourTurnsTheGameUIsOptionRequestsOnForItsLife) {
    LiveChannel();
    TourChannel(kTour, 1, {kFirstTrack});
    ASSERT_NO_FATAL_FAILURE(LoadSchedule());
    auto* menu = new CMenu();
    menu->id.Assign("GuideMenu");
    menu->idHash = HashName("GuideMenu");
    for (const char* name : {"A", "B"}) {
        auto* option = new CMenuOption();
        option->id = HashName(name);
        menu->AddOption(option);
    }
    ASSERT_TRUE(guide->AddMenu(menu));
    EXPECT_FALSE(ui->IsSubscribedToOnboarding());
    auto request = [&](const char* event) {
        CEventDataUIOnboardingDisableOptionsRequested payload;
        payload.m_szMenuSystem.Assign("Guide");
        payload.m_szMenu.Assign("GuideMenu");
        payload.AddOption("A");
        Post(event, &payload);
    };
    ASSERT_NE(StartMode(), nullptr);
    EXPECT_TRUE(ui->IsSubscribedToOnboarding());
    request("EVENT_ONBOARDING_DISABLE_MENU_OPTIONS");
    EXPECT_TRUE(menu->GetOption(0)->HasFlag(CMenuOption::kAvailable));
    EXPECT_FALSE(menu->GetOption(1)->HasFlag(CMenuOption::kAvailable)) << "only the named option stays available";
    mode.reset();
    EXPECT_FALSE(ui->IsSubscribedToOnboarding());
    request("EVENT_ONBOARDING_ENABLE_MENU_OPTIONS");
    EXPECT_TRUE(menu->GetOption(0)->HasFlag(CMenuOption::kAvailable)) << "no longer heard";
    EXPECT_FALSE(menu->GetOption(1)->HasFlag(CMenuOption::kAvailable));
}

}  // namespace
