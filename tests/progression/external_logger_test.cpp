// The session logger over the real pieces it reads: the shop's inventory on
// its own SQLite connection, a booted game with its players and game data,
// the online processor and user service in the registry, the video level
// feature, the channel session record, the marketplace manager and the
// app's services. What it writes is read off log channel 2, either from a
// sink of the test or from the real user storage log.
#include "app/external_logger_services.h"
#include "channel/channel_session.h"
#include "core/log/log.h"
#include "game/game.h"
#include "game/payload/payload_records.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/external_logger.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "online/clients/user_storage_log.h"
#include "online/time_provider.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/game_object/game_fixture.h"
#include "tests/support/inventory_fixture.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/online_users.h"
#include "video/video_lod.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<std::string, std::string>;
using Entries = std::vector<Entry>;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// What reaches channel 2 while bound: every (tag, text) pair in order.
class CChannelCapture {
public:
    void Bind() { ASSERT_TRUE(Log::SetChannelSink(2, LogSink(this, &CChannelCapture::On))); }
    void Unbind() { Log::ClearChannelSink(2); }
    Entries Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        Entries out;
        out.swap(m_entries);
        return out;
    }

private:
    void On(const char* tag, const char* text) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.emplace_back(tag, text);
    }
    std::mutex m_lock;
    Entries m_entries;
};

// The user storage log's clock: a fixed time the test moves on.
class CSteppedClock final : public ITimeSource {
public:
    bool IsAvailable() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(ms); }
    i64 ms = 1798934400000;  // 2027-01-03T00:00:00Z
};

// A booted game over a temporary bundle, as the game-object tests make it.
class CBootedGame {
public:
    CBootedGame() : m_host(m_journal) {
        m_fs = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(m_dir.Path().string().c_str());
        desc.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_fs.get(), "/", desc, 99, nullptr);
        CAssetManager::Create();
        ConfigOverrides::Clear();
        GameHost::Set(&m_host);
        m_game = CGame::Create();
        m_bBooted = m_game->Boot() == 1u;
    }
    ~CBootedGame() {
        EventManager::Instance().Dispatch();
        m_game->Shutdown();
        m_game.Reset();
        GameHost::Set(nullptr);
        CGameAudio::Destroy();
        ConfigOverrides::Clear();
        GameConfig::Destroy();
        Platform::SetShell(SPlatformShell());
        if (CAssetManager::Exists()) CAssetManager::Destroy();
        m_fs.reset();
    }
    bool IsBooted() const { return m_bBooted && CGame::GetInstance() == m_game.Get(); }
    CGame& Game() { return *m_game; }

private:
    TempDir m_dir;
    Journal m_journal;
    CRecordingHost m_host;
    std::unique_ptr<FileSystemManager> m_fs;
    Pointer<CGame> m_game;
    bool m_bBooted = false;
};

constexpr f32 kStep = 0.25f;

class ExternalLoggerTest : public CInventoryFixture, protected SOnlineUsers {
protected:
    void SetUp() override {
        // Before the inventory: the online users start the event manager afresh.
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(registry));
        CInventoryFixture::SetUp();
        AppExternalLoggerServices::Install();
        IChannelModeHost::Install(&CQBTVSessionState::Get());
        CQBTVSessionState::Get().SetUIVersion("");
        capture.Bind();
    }
    void TearDown() override {
        capture.Unbind();
        loggers.clear();
        // The inventory goes before the game, whose end empties the registry.
        InventoryCache::SetInventory(nullptr);
        inventory.reset();
        game.reset();
        CQbtvMarketplace::Destroy();
        IChannelModeHost::Install(nullptr);
        AppExternalLoggerServices::Uninstall();
        CInventoryFixture::TearDown();
        if (profiles) profiles->Shutdown();
        EventManager::Instance().Dispatch();
        UserProfileRegistry::Set(nullptr);
        profiles.reset();
    }

    CGameponentQBTVExternalLogger& MakeLogger(i32 gameMode = 2) {
        loggers.push_back(std::make_unique<CGameponentQBTVExternalLogger>(gameMode));
        CGameponentQBTVExternalLogger& logger = *loggers.back();
        EXPECT_EQ(logger.Initialise(nullptr), 0u);
        return logger;
    }
    // Call through ASSERT_NO_FATAL_FAILURE.
    void BootGame() {
        game = std::make_unique<CBootedGame>();
        ASSERT_TRUE(game->IsBooted());
    }
    // The active user's guitar player in slot 0.
    CPlayer* ActivePlayer(u32 user = 7) {
        game->Game().GetActiveUser().SetActiveUser(user);
        CGamePlayers* players = CGamePlayers::Get();
        return players ? players->AddPlayer(0, 1u << kRoleGuitar, user) : nullptr;
    }
    CVideoLod& VideoLod() {
        auto* lod = new CVideoLod();
        IRegistered* r = lod;
        EXPECT_EQ(registry.RegisterFeature(CVideoLod::kKey, &r), 1u);
        return *lod;
    }
    // Owned item kinds ids first.. with quantity q(i), in pages the
    // marketplace's size.
    void OwnKinds(u32 count, u32 first = 1000) {
        std::vector<std::pair<u32, u32>> page;
        for (u32 i = 0; i < count; ++i) {
            page.push_back({first + i, i % 7 + 1});
            if (page.size() == CEventData_InventoryPageReceived::kMaxItems || i + 1 == count) {
                ASSERT_NO_FATAL_FAILURE(Own(page));
                page.clear();
            }
        }
    }
    // Frames of the logger and the inventory until the listing is over.
    bool ListInventory(CGameponentQBTVExternalLogger& logger) {
        return RunUntil([&] {
            logger.LogFrame(kStep);
            return !logger.m_bInventoryListPending && logger.m_eInventoryState == 0;
        });
    }
    static void Post(const char* event, IObject* payload) { CInventoryFixture::Post(event, payload); }
    static Entries Only(const Entries& all, const std::string& tag) {
        Entries out;
        for (const Entry& e : all)
            if (e.first == tag) out.push_back(e);
        return out;
    }

    CChannelCapture capture;
    std::unique_ptr<CBootedGame> game;
    std::vector<std::unique_ptr<CGameponentQBTVExternalLogger>> loggers;
};

}  // namespace

TEST(ExternalLoggerNames, EveryTableNamesItsValuesAndAnythingElseIsUnknown) {
    using L = CGameponentQBTVExternalLogger;
    const struct {
        const char* (*lookup)(i32);
        i32 value;
        const char* name;
    } cases[] = {
        {&L::GameModeName, -1, "Invalid"},
        {&L::GameModeName, 0, "Frontend"},
        {&L::GameModeName, 1, "ViredArozaz"},
        {&L::GameModeName, 2, "QBTV"},
        {&L::GameModeName, 3, "QBTV OnBoarding"},
        {&L::GameModeName, 4, "OnDemand"},
        {&L::GameModeName, 5, "Hosted Playlist"},
        {&L::GameModeName, 6, "Unknown"},
        {&L::GameModeName, 7, "Max"},
        {&L::GameModeName, -2, "Unknown"},
        {&L::GripName, 0, "Regular"},
        {&L::GripName, 1, "LeftyFlip"},
        {&L::GripName, 2, "Max"},
        {&L::GripName, 3, "Unknown"},
        {&L::OnlineErrorName, -1, "OnlineError: Type Not Set"},
        {&L::OnlineErrorName, 0, "OnlineError: Marketplace"},
        {&L::OnlineErrorName, 1, "OnlineError: Schedule"},
        {&L::OnlineErrorName, 2, "OnlineError: Data"},
        {&L::OnlineErrorName, 3, "OnlineError: Scheduled Asset"},
        {&L::OnlineErrorName, 4, "OnlineError: Multiplayer"},
        {&L::OnlineErrorName, 5, "OnlineError: Reward"},
        {&L::OnlineErrorName, 6, "OnlineError: Connection CVN"},
        {&L::OnlineErrorName, 7, "OnlineError: Service Down"},
        {&L::OnlineErrorName, 8, "OnlineError: Permission Error"},
        {&L::OnlineErrorName, 9, "OnlineError: InActivity"},
        {&L::OnlineErrorName, 10, "Unknown"},
        {&L::LodName, -2, "Invalid"},
        {&L::LodName, -1, "None"},
        {&L::LodName, 0, "High"},
        {&L::LodName, 1, "Medium"},
        {&L::LodName, 2, "Low"},
        {&L::LodName, 3, "Max"},
        {&L::LodName, 4, "Unknown"},
        {&L::DifficultyName, -1, "Difficulty Not Set"},
        {&L::DifficultyName, 0, "Beginner"},
        {&L::DifficultyName, 1, "Easy"},
        {&L::DifficultyName, 2, "Medium"},
        {&L::DifficultyName, 3, "Hard"},
        {&L::DifficultyName, 4, "Expert"},
        {&L::DifficultyName, 5, "Unknown"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.lookup(c.value), c.name) << c.value;
}

TEST(ExternalLoggerMembers, AFreshLoggerStartsFromItsDocumentedValues) {
    const CGameponentQBTVExternalLogger made(4), registered;
    EXPECT_EQ(made.m_eGameMode, 4);
    EXPECT_EQ(registered.m_eGameMode, -1);
    for (const CGameponentQBTVExternalLogger* l : {&made, &registered}) {
        EXPECT_EQ(l->m_uLogChannel, 2u);
        EXPECT_EQ(l->m_eDriverState, 0);
        u32 bits = 0;
        std::memcpy(&bits, &l->m_fLowestFps, 4);
        EXPECT_EQ(bits, 0x7F7FFFFFu);
        std::memcpy(&bits, &l->m_fHighestFps, 4);
        EXPECT_EQ(bits, 0xFF7FFFFFu);
        EXPECT_EQ(l->m_iLastErrorType, -1);
        EXPECT_EQ(l->m_iLastDifficulty, -1);
        EXPECT_EQ(l->m_iLastLod, -2);
        EXPECT_EQ(l->m_uDifficultySlots, 0u) << "5 only once initialised";
        EXPECT_EQ(l->m_uLodSlots, 0u);
        EXPECT_TRUE(l->m_bInventoryListPending);
        EXPECT_FALSE(l->m_bInventoryPageDone);
        EXPECT_FALSE(l->m_InventoryRequest);
    }
}

// ---- inventory listing -----------------------------------------------------

struct SListingCase {
    u32 kinds;
    std::vector<u32> pages;  // rows after each play-token entry
};

class ExternalLoggerListing : public ExternalLoggerTest, public ::testing::WithParamInterface<SListingCase> {};

TEST_P(ExternalLoggerListing, PagesOfAHundredRowsEachHeadedByThePlayTokensUntilAShortPage) {
    const SListingCase& c = GetParam();
    AttachNow();
    ASSERT_NO_FATAL_FAILURE(OwnKinds(c.kinds));
    // Kinds the player owns none of stay in the table and are never listed.
    ASSERT_NO_FATAL_FAILURE(Own({{90, 0}, {91, 0}}));
    ASSERT_EQ(Query("SELECT COUNT(*) FROM Inventory WHERE Quantity = 0"), std::vector<i64>{2});
    inventory->SetPlayTokens(12);

    CGameponentQBTVExternalLogger& logger = MakeLogger();
    ASSERT_TRUE(ListInventory(logger));
    const Entries all = capture.Take();
    std::vector<u32> pages;
    std::vector<std::pair<u32, u32>> rows;
    for (const Entry& e : all) {
        ASSERT_EQ(e.first, "InventoryItem");
        if (e.second == "Play Tokens: 12\n") {
            pages.push_back(0);
            continue;
        }
        u32 id = 0, quantity = 0;
        ASSERT_EQ(std::sscanf(e.second.c_str(), "ID: %u, Quantity: %u\n", &id, &quantity), 2) << e.second;
        ASSERT_EQ(e.second, Format("ID: %u, Quantity: %u\n", id, quantity));
        ASSERT_FALSE(pages.empty()) << "a row before any play-token entry";
        ++pages.back();
        rows.push_back({id, quantity});
    }
    EXPECT_EQ(pages, c.pages);
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<u32, u32>> owned;
    for (u32 i = 0; i < c.kinds; ++i) owned.push_back({1000 + i, i % 7 + 1});
    EXPECT_EQ(rows, owned) << "every kind once, none of quantity 0";

    // The listing is made once in the logger's life.
    for (int i = 0; i < 5; ++i) {
        logger.LogFrame(kStep);
        Frame();
    }
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_FALSE(logger.m_InventoryRequest);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExternalLoggerListing,
                         ::testing::Values(SListingCase{250, {100, 100, 50}}, SListingCase{100, {100, 0}},
                                           SListingCase{0, {0}}, SListingCase{99, {99}}));

// A failed page query ends the listing with what it received.
TEST_F(ExternalLoggerTest, APageTheInventoryRefusesEndsTheListingAtOnce) {
    AttachNow();
    CGameponentQBTVExternalLogger& logger = MakeLogger();
    InventoryCache::SetInventory(nullptr);
    logger.LogFrame(kStep);
    EXPECT_EQ(logger.m_eInventoryState, 1u);
    EXPECT_TRUE(logger.m_bInventoryPageDone) << "no inventory: an empty page, not a wait for ever";
    logger.LogFrame(kStep);
    EXPECT_EQ(logger.m_eInventoryState, 0u);
    EXPECT_EQ(capture.Take(), (Entries{{"InventoryItem", "Play Tokens: 0\n"}}));
}

// ---- shutdown ----------------------------------------------------------------

// A page query in flight at shutdown never reaches the logger again, whether
// the inventory is still ready (it cancels the query) or no longer published.
TEST_F(ExternalLoggerTest, AQueryInFlightAtShutdownIsCancelledAndReleased) {
    for (const bool published : {true, false}) {
        SCOPED_TRACE(published);
        AttachNow();
        ASSERT_NO_FATAL_FAILURE(OwnKinds(3));
        CGameponentQBTVExternalLogger& logger = MakeLogger();
        logger.LogFrame(kStep);
        ASSERT_TRUE(logger.m_InventoryRequest) << "the first page is asked for";
        Pointer<SqlRequest> request = logger.m_InventoryRequest;
        if (!published) InventoryCache::SetInventory(nullptr);
        EXPECT_EQ(logger.Shutdown(), 0u);
        EXPECT_FALSE(logger.m_InventoryRequest);
        EXPECT_TRUE(request->IsCancelled());
        InventoryCache::SetInventory(inventory.get());
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(logger.m_bInventoryPageDone) << "its completion never ran";
        EXPECT_EQ(logger.m_uInventoryRowCount, 0u) << "nor its rows";
        EXPECT_TRUE(capture.Take().empty());
    }
}

TEST_F(ExternalLoggerTest, AfterShutdownNeitherErrorsNorSongEndsReachIt) {
    CGameponentQBTVExternalLogger& logger = MakeLogger();
    EXPECT_EQ(logger.Shutdown(), 0u);
    CEventDataOnlineError error;
    error.m_iSource = 3;
    Post("ERROR_ONLINE", &error);
    Post("EVENT_SONG_END", nullptr);
    EXPECT_EQ(logger.m_uErrorCount, 0u);
    EXPECT_TRUE(capture.Take().empty());
}

// ---- driver ------------------------------------------------------------------

TEST_F(ExternalLoggerTest, TheSessionStartsOnceOnlineWithTheInventoryAndTheMarketplaceReady) {
    CGameponentQBTVExternalLogger& logger = MakeLogger(4);
    for (int i = 0; i < 3; ++i) logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 0) << "waits for the online service";
    processor->SetConnectionState(true, false, true);
    logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 1);

    logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 1) << "the inventory is not ready";
    AttachNow();
    logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 1) << "no marketplace manager";
    // The manager publishes an inventory of its own; the test's stays the one read.
    CQbtvMarketplace* manager = CQbtvMarketplace::Create();
    InventoryCache::SetInventory(inventory.get());
    ASSERT_TRUE(InventoryCache::IsInventoryReady());
    logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 1) << "the manager has not received the inventory";
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_TRUE(logger.m_bInventoryListPending) << "no frame step before the session runs";

    manager->OnInventoryReceived(0);
    logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 2);
    // Without a game object only the game mode and the interface version.
    EXPECT_EQ(capture.Take(), (Entries{{"Session", "** Session Start **\n"},
                                       {"Session", "GameMode: OnDemand\n"},
                                       {"UIVersion", "V:\n"}}));
    logger.Update(kStep);
    EXPECT_FALSE(logger.m_bInventoryListPending) << "the frame step runs";
    ASSERT_TRUE(RunUntil([&] {
        logger.Update(kStep);
        return logger.m_eInventoryState == 0;
    }));
    for (const Entry& e : capture.Take()) EXPECT_EQ(e.first, "InventoryItem") << "the session start is written once";
}

// ---- session start -----------------------------------------------------------

TEST_F(ExternalLoggerTest, TheSessionStartBlockNamesTheBuildTheAccountTheDeviceAndTheInterface) {
    constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;
    processor->SetConnectionState(true, false, true);
    processor->SetAuthenticatedAccountId(kAccount);
    profiles->Initialise(nullptr);
    EventManager::Instance().Dispatch();
    users->Initialise(nullptr);
    PodArray<u32> handles;
    profiles->GetActiveUsers(handles);
    ASSERT_FALSE(handles.IsEmpty());
    const u32 user = handles[0];
    ASSERT_EQ(users->GetUserID(user), kAccount);

    ASSERT_NO_FATAL_FAILURE(BootGame());
    CPlayer* player = ActivePlayer(user);
    ASSERT_NE(player, nullptr);
    player->SetGrip(1);
    CGameData::SCalibrationSettings& calibration = CGameData::Get()->GetCalibrationSettings();
    calibration.m_uReady = 1;
    calibration.tVideoLatency.SetReady(true);
    calibration.tInputLag.SetReady(true);
    calibration.tVideoLatency.Set(12.5f);
    calibration.tInputLag.Set(-3.25f);
    CCalibrationValues::Get().vocalsCalibration = 7.125f;
    const std::string version(40, 'v');
    CQBTVSessionState::Get().SetUIVersion(version.c_str());

    CGameponentQBTVExternalLogger& logger = MakeLogger(6);
    capture.Take();  // the boot's own lines
    logger.LogSessionStart();
    const IExternalLoggerServices& services = AppExternalLoggerServices::Get();
    const Entries expected = {
        {"Session", "** Session Start **\n"},
        {"Session", "GameMode: Unknown\n"},
        {"CVNInfo", Format("Game Name: engine\nBuild DateTime:  %s %s\nCVNUserID: 45514025410622983\nGamerTag: "
                           "studio-pc\nBranch: live\nAuth DNS: \nRXN DNS: \n",
                           services.GetBuildDate(), services.GetBuildTime())},
        {"Grip", "Grip: LeftyFlip\n"},
        {"Calibration", "Video Calibration: 12.500\nAudio Calibration: -3.250\nMic Calibration:\t7.125\n"},
        {"UIVersion", "V:" + version.substr(0, 31) + "\n"},
    };
    EXPECT_EQ(capture.Take(), expected);

    // Without loaded calibration settings and without the active user's
    // player, those two entries are left out.
    calibration.m_uReady = 0;
    game->Game().GetActiveUser().SetActiveUser(user + 1);
    logger.LogSessionStart();
    const Entries again = capture.Take();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[2].first, "CVNInfo");
    EXPECT_NE(again[2].second.find("CVNUserID: 0\nGamerTag: \n"), std::string::npos) << again[2].second;
    EXPECT_EQ(again[3].first, "UIVersion");
}
