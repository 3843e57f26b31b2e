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
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "online/clients/user_storage_log.h"
#include "progression/leaderboards/stats_leaderboards.h"
#include "online/time_provider.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/game_object/game_fixture.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/online_users.h"
#include "tests/support/wall_wait.h"
#include "tests/support/test_clock.h"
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

// The format attribute makes the compiler check the arguments against the format string, here
// argument 1 with the values from argument 2 on. Expected texts built with a wrong type for a `%u`
// or `%.2f` are then reported at build time.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // `vsnprintf` cuts the text at 2047 characters and still terminates it, so an expected entry
    // built here has to stay shorter than that to be compared whole.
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
    // The sink holds a pointer to this object, so `Unbind` has to run before the capture is
    // destroyed. The assertion leaves only this function when it fails, which is why the result is
    // void.
    void Bind() { ASSERT_TRUE(Log::SetChannelSink(2, LogSink(this, &CChannelCapture::On))); }
    void Unbind() { Log::ClearChannelSink(2); }
    // Hands over what has gathered since the last call and leaves the list empty. Tests therefore
    // also call it just to drop the lines of their set-up before the step they measure.
    Entries Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        Entries out;
        out.swap(m_entries);
        return out;
    }

private:
    // Builds strings from both pointers at once, so nothing depends on how long the logger's text
    // buffer lives. The lock is the one `Take` holds, so an entry lands wholly before or wholly
    // after a swap.
    void On(const char* tag, const char* text) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.emplace_back(tag, text);
    }
    std::mutex m_lock;
    Entries m_entries;
};

// A booted game over a temporary bundle, as the game-object tests make it.
class CBootedGame {
public:
    // Brings up the surroundings in the order the boot needs them: a writable file system over the
    // temporary directory, the asset manager, cleared overrides and the host, and only then the
    // game. `m_host` is built on `m_journal`, which therefore has to be declared before it.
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
        // A constructor cannot use the fatal assertions, so the outcome is only remembered here
        // and the caller checks it through `IsBooted`.
        m_bBooted = m_game->Boot() == 1u;
    }
    // Takes things down against the order of the constructor. Events still queued are delivered
    // first, while the game they may concern exists; the host pointer is cleared before the
    // `m_host` member goes; the file system is released last, after the asset manager.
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
    // A successful boot is not enough: the global instance must also be this object's game, since
    // code that asks for `CGame::GetInstance()` would otherwise work on another one.
    bool IsBooted() const { return m_bBooted && CGame::GetInstance() == m_game.Get(); }
    CGame& Game() { return *m_game; }

private:
    // Members are destroyed from the bottom up, so the directory declared first is still on disk
    // when the file system mounted over it is gone.
    TempDir m_dir;
    Journal m_journal;
    CRecordingHost m_host;
    std::unique_ptr<FileSystemManager> m_fs;
    Pointer<CGame> m_game;
    bool m_bBooted = false;
};

// A quarter of a second is exact in binary floating point, so sums of steps carry no rounding
// error: four frames give exactly 1.0 and print as 1.00. A step such as 0.1 would not allow the
// exact comparisons made below.
constexpr f32 kStep = 0.25f;

// Joins the inventory fixture with the online users and adds the log capture, an optional booted
// game and the loggers under test. A test takes only the parts it needs; without `BootGame` there
// is no game object, and the logger is expected to cope with that.
class ExternalLoggerTest : public CInventoryFixture, protected SOnlineUsers {
protected:
    void SetUp() override {
        // Before the inventory: the online users start the event manager afresh.
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(registry));
        CInventoryFixture::SetUp();
        AppExternalLoggerServices::Install();
        IChannelModeHost::Install(&CQBTVSessionState::Get());
        // The session state outlives a single test and one of the tests changes this version, so
        // it is set again for each of them.
        CQBTVSessionState::Get().SetUIVersion("");
        // Bound as the last step, so that lines written to the channel during the set-up do not
        // show up in a test's first `Take`.
        capture.Bind();
    }
    // The sink is removed first, so nothing the teardown logs reaches the capture. The loggers go
    // next, while the inventory, the game and the services they read are still there; destroying a
    // logger may still have to cancel a page query.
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
        // The pointer is null when the set-up stopped before making the profiles. The dispatch
        // after it delivers what the shutdown queued while the profile registry is still set and
        // the object still exists.
        if (profiles) profiles->Shutdown();
        EventManager::Instance().Dispatch();
        UserProfileRegistry::Set(nullptr);
        profiles.reset();
    }

    // The fixture keeps each logger until `TearDown`, and the returned reference stays valid when
    // the vector grows because the object itself is on the heap. A logger made earlier in the same
    // test also keeps its event subscriptions, so it has to be shut down if a later event is meant
    // for one logger only.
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
        // The active user and the player's user must be the same id, because the logger reports on
        // the player that belongs to the active user. Returns null when there is no player list,
        // so callers assert on the result before using it.
        game->Game().GetActiveUser().SetActiveUser(user);
        CGamePlayers* players = CGamePlayers::Get();
        return players ? players->AddPlayer(0, 1u << kRoleGuitar, user) : nullptr;
    }
    // The booted game's feature, else one of the test's in the registry.
    CVideoLod& VideoLod() {
        // Uses the feature already registered, if there is one, and otherwise registers a new one.
        // The fixture does not delete the new object. A reference has to be returned in any case,
        // so a failed registration is only an `EXPECT`.
        if (CVideoLod* made = CVideoLod::Find()) return *made;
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
            // The quantities run from 1 to 7 and start over: i = 6 gives 7 and i = 7 gives 1
            // again. None is 0, so each of these kinds counts as owned and belongs in the listing.
            page.push_back({first + i, i % 7 + 1});
            // Passes a page on when it is full or when the last kind has been added. With a count
            // of 0 the loop body does not run and `Own` is not called at all.
            if (page.size() == CEventData_InventoryPageReceived::kMaxItems || i + 1 == count) {
                ASSERT_NO_FATAL_FAILURE(Own(page));
                page.clear();
            }
        }
    }
    // Frames of the logger and the inventory until the listing is over.
    bool ListInventory(CGameponentQBTVExternalLogger& logger) {
        // The condition also does the work: each poll runs one logger frame. Both parts of the
        // result are needed. The pending flag is true until the listing starts, and the state is
        // above 0 until the last page has been written; after the first frame the flag alone would
        // already look finished.
        return RunUntil([&] {
            logger.WriteFrame(kStep);
            return !logger.m_bInventoryListPending && logger.m_eInventoryState == 0;
        });
    }
    // The base class is named in full because a plain `Post` would call this function again
    // without end.
    static void Post(const char* event, IObject* payload) { CInventoryFixture::Post(event, payload); }
    // Keeps the entries of one tag in the order they were written, for tests that are not
    // concerned with the rest of a song's record.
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

// The lookups are static, so no logger is needed. The tables do not all start at 0: modes, errors
// and difficulties have a name for -1, and levels begin at -2. Mode 6 is called "Unknown" although
// it lies between two named values, the same text that a value outside the table gets, such as -2.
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
    // The number is added to the message because several rows expect the same text, and "Unknown"
    // alone would not tell which row failed.
    for (const auto& c : cases) EXPECT_STREQ(c.lookup(c.value), c.name) << c.value;
}

TEST(ExternalLoggerMembers, AFreshLoggerStartsFromItsDocumentedValues) {
    // Neither object is initialised, so the values checked below come from the constructors alone.
    // The one built with an argument keeps its mode, the other reports -1, whose name is
    // "Invalid".
    const CGameponentQBTVExternalLogger made(4), registered;
    EXPECT_EQ(made.m_eGameMode, 4);
    EXPECT_EQ(registered.m_eGameMode, -1);
    for (const CGameponentQBTVExternalLogger* l : {&made, &registered}) {
        EXPECT_EQ(l->m_uLogChannel, 2u);
        EXPECT_EQ(l->m_eDriverState, 0);
        // Compares bit patterns, which pins the exact start values: 0x7F7FFFFF is the largest
        // finite float and 0xFF7FFFFF the most negative one. With the lowest rate starting at the
        // top and the highest at the bottom, the first real sample is bound to move both.
        u32 bits = 0;
        std::memcpy(&bits, &l->m_fLowestFps, 4);
        EXPECT_EQ(bits, 0x7F7FFFFFu);
        std::memcpy(&bits, &l->m_fHighestFps, 4);
        EXPECT_EQ(bits, 0xFF7FFFFFu);
        EXPECT_EQ(l->m_iLastErrorType, -1);
        EXPECT_EQ(l->m_iLastDifficulty, -1);
        // The start value is -2, named "Invalid", and not -1, named "None". A song that ends
        // before a valid level was seen therefore reports "Invalid".
        EXPECT_EQ(l->m_iLastLod, -2);
        EXPECT_EQ(l->m_uDifficultySlots, 0u) << "5 only once initialised";
        EXPECT_EQ(l->m_uLodSlots, 0u);
        // The listing is due from construction on, so the first frame step asks for it without an
        // outside trigger.
        EXPECT_TRUE(l->m_bInventoryListPending);
        EXPECT_FALSE(l->m_bInventoryPageDone);
        EXPECT_FALSE(l->m_InventoryRequest);
    }
}

// ---- inventory listing -----------------------------------------------------

struct SListingCase {
    // Number of kinds owned with a quantity above 0. With 250 kinds and pages of 100 rows, `pages`
    // is 100, 100 and 50.
    u32 kinds;
    std::vector<u32> pages;  // rows after each play-token entry
};

class ExternalLoggerListing : public ExternalLoggerTest, public ::testing::WithParamInterface<SListingCase> {};

// Reads the written entries back into pages and rows instead of comparing one long text. A page
// that comes back full does not show whether more rows follow, so the logger asks again: 100 kinds
// give a page of 100 and then an empty one, which still writes its play-token line.
TEST_P(ExternalLoggerListing, PagesOfAHundredRowsEachHeadedByThePlayTokensUntilAShortPage) {
    const SListingCase& c = GetParam();
    AttachNow();
    ASSERT_NO_FATAL_FAILURE(OwnKinds(c.kinds));
    // Kinds the player owns none of stay in the table and are never listed.
    ASSERT_NO_FATAL_FAILURE(Own({{90, 0}, {91, 0}}));
    ASSERT_EQ(Query("SELECT COUNT(*) FROM Inventory WHERE Quantity = 0"), std::vector<i64>{2});
    // The amount is part of the header text matched below, so the two have to change together.
    inventory->SetPlayTokens(12);

    CGameponentQBTVExternalLogger& logger = MakeLogger();
    ASSERT_TRUE(ListInventory(logger));
    const Entries all = capture.Take();
    std::vector<u32> pages;
    std::vector<std::pair<u32, u32>> rows;
    for (const Entry& e : all) {
        ASSERT_EQ(e.first, "InventoryItem");
        // A play-token line opens a new page with a count of 0, and each row after it adds one to
        // the page opened last. An empty page thus stays visible as a 0.
        if (e.second == "Play Tokens: 12\n") {
            pages.push_back(0);
            continue;
        }
        u32 id = 0, quantity = 0;
        ASSERT_EQ(std::sscanf(e.second.c_str(), "ID: %u, Quantity: %u\n", &id, &quantity), 2) << e.second;
        // `sscanf` is lenient about white space and does not notice a missing line end. Building
        // the text again from the two numbers and comparing it pins the format exactly.
        ASSERT_EQ(e.second, Format("ID: %u, Quantity: %u\n", id, quantity));
        ASSERT_FALSE(pages.empty()) << "a row before any play-token entry";
        ++pages.back();
        rows.push_back({id, quantity});
    }
    EXPECT_EQ(pages, c.pages);
    // Sorting takes the order of the rows out of the comparison. A row listed twice or left out
    // still fails, because the two lists then differ in length or content.
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<u32, u32>> owned;
    for (u32 i = 0; i < c.kinds; ++i) owned.push_back({1000 + i, i % 7 + 1});
    EXPECT_EQ(rows, owned) << "every kind once, none of quantity 0";

    // The listing is made once in the logger's life.
    for (int i = 0; i < 5; ++i) {
        // The inventory is stepped together with the logger, so a second page query would get its
        // answer within these frames and show up in the capture.
        logger.WriteFrame(kStep);
        Frame();
    }
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_FALSE(logger.m_InventoryRequest);
}

// The sizes sit around the page limit: two full pages and a rest, exactly one full page, nothing
// owned, and one row less than a page. Owning nothing still gives one page, made of the play-token
// line alone.
INSTANTIATE_TEST_SUITE_P(Kinds, ExternalLoggerListing,
                         ::testing::Values(SListingCase{250, {100, 100, 50}}, SListingCase{100, {100, 0}},
                                           SListingCase{0, {0}}, SListingCase{99, {99}}));

// A failed page query ends the listing with what it received.
TEST_F(ExternalLoggerTest, APageTheInventoryRefusesEndsTheListingAtOnce) {
    AttachNow();
    CGameponentQBTVExternalLogger& logger = MakeLogger();
    // Withdraws the inventory after the logger was initialised and before its first frame. That
    // frame finds nothing to ask, marks the page as done and leaves the state at 1; the second
    // writes the page and returns to 0. The token count reads 0 because there is no inventory to
    // take it from.
    InventoryCache::SetInventory(nullptr);
    logger.WriteFrame(kStep);
    EXPECT_EQ(logger.m_eInventoryState, 1u);
    EXPECT_TRUE(logger.m_bInventoryPageDone) << "no inventory: an empty page, not a wait for ever";
    logger.WriteFrame(kStep);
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
        logger.WriteFrame(kStep);
        ASSERT_TRUE(logger.m_InventoryRequest) << "the first page is asked for";
        // A second reference keeps the request alive after the logger has dropped its own, so that
        // its cancelled flag can still be read.
        Pointer<SqlRequest> request = logger.m_InventoryRequest;
        if (!published) InventoryCache::SetInventory(nullptr);
        EXPECT_EQ(logger.Shutdown(), 0u);
        EXPECT_FALSE(logger.m_InventoryRequest);
        EXPECT_TRUE(request->IsCancelled());
        // Published again so that the work still queued can run to its end. Only after that do the
        // checks below mean something: a completion that was merely late would have arrived by
        // then.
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
    // A subscribed logger would count this error and write a whole record at the song end, so a
    // zero count together with an empty capture shows that both subscriptions are gone.
    error.m_iSource = 3;
    Post("ERROR_ONLINE", &error);
    Post("EVENT_SONG_END", nullptr);
    EXPECT_EQ(logger.m_uErrorCount, 0u);
    EXPECT_TRUE(capture.Take().empty());
}

// The inventory-updated listener lives exactly as long as the component and
// hears every update; nothing is bound to it.
TEST_F(ExternalLoggerTest, TheInventoryListenerIsSubscribedForTheComponentsLife) {
    const char* kUpdated = "EVENT_QBTV_INVENTORY_UPDATED";
    EventManager& events = EventManager::Instance();
    // Other parts may listen to the same event, so the checks compare with the number found before
    // the logger existed, not with fixed counts.
    const u32 before = events.ListenerCount(kUpdated);
    {
        CGameponentQBTVExternalLogger logger(2);
        EXPECT_EQ(events.ListenerCount(kUpdated), before + 1) << "from construction, before any initialise";
        // The listener has no target function, yet it counts its calls. That is why two posts give
        // `GetCalls()` of 2 although the logger does nothing in response.
        EXPECT_FALSE(logger.m_InventoryUpdated.IsBound());
        ASSERT_EQ(logger.Initialise(nullptr), 0u);
        Post(kUpdated, nullptr);
        Post(kUpdated, nullptr);
        EXPECT_EQ(logger.m_InventoryUpdated.GetCalls(), 2u);
        EXPECT_EQ(logger.Shutdown(), 0u);
        EXPECT_EQ(events.ListenerCount(kUpdated), before + 1) << "the shutdown leaves it";
    }
    EXPECT_EQ(events.ListenerCount(kUpdated), before) << "gone with the component";
    // Posted once more after the logger's scope has ended; a listener left behind would be called
    // here on a destroyed object.
    Post(kUpdated, nullptr);
}

// Destroyed without a shutdown while a page query is queued: the query is
// cancelled and released and never reaches the gone component.
TEST_F(ExternalLoggerTest, DestroyingTheComponentWithAQueryInFlightCancelsIt) {
    AttachNow();
    ASSERT_NO_FATAL_FAILURE(OwnKinds(3));
    // Held by the test itself and not made through `MakeLogger`, because the component has to be
    // destroyed in the middle of the test.
    auto logger = std::make_unique<CGameponentQBTVExternalLogger>(2);
    ASSERT_EQ(logger->Initialise(nullptr), 0u);
    logger->WriteFrame(kStep);
    ASSERT_TRUE(logger->m_InventoryRequest);
    Pointer<SqlRequest> request = logger->m_InventoryRequest;
    // No `Shutdown` comes before this, so the destructor alone has to cancel the query and end the
    // subscriptions. The song end posted afterwards checks the second of these.
    logger.reset();
    EXPECT_TRUE(request->IsCancelled());
    ASSERT_TRUE(Settle());
    Post("EVENT_SONG_END", nullptr);
    EXPECT_TRUE(capture.Take().empty()) << "neither the page nor a song record of the gone component";
}

// A song's record is written from the values the song built up; afterwards
// every per-song statistic starts again while the last difficulty and level
// seen stay.
TEST_F(ExternalLoggerTest, ASongEndWritesTheSongsValuesThenResetsThePerSongStatistics) {
    CGameponentQBTVExternalLogger& logger = MakeLogger();
    // The statistics are written straight into the members, so no frames, player or level feature
    // are needed and each slot gets a value of its own. Times that landed in the wrong slot would
    // show at once.
    logger.m_iLastDifficulty = 3;
    logger.m_uDifficultyChanges = 2;
    const f32 difficulty[] = {0.5f, 1.25f, 0.0f, 7.0f, 2.5f};
    for (u32 i = 0; i < 5; ++i) logger.m_afDifficultyTime[i] = difficulty[i];
    logger.m_iLastLod = 2;
    logger.m_uLodChanges = 4;
    const f32 lod[] = {3.0f, 0.75f, 9.5f};
    for (u32 i = 0; i < 3; ++i) logger.m_afLodTime[i] = lod[i];
    CEventDataOnlineError error;
    error.m_iSource = 7;
    error.m_szOptionKey.Assign("STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE");
    error.m_szDescriptionKey.Assign("STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE");
    Post("ERROR_ONLINE", &error);
    capture.Take();

    Post("EVENT_SONG_END", nullptr);
    // The order is fixed: levels, difficulty, then errors. There is no track entry, because no
    // track was set. The heading of the level part and its time rows use two different tags, and
    // the comparison is exact, so a reader who filters by tag needs both. Of the two error strings
    // only the description key is written.
    const Entries expected = {
        {"VideoResolution", "Current LOD: Low\nNum LOD Changes: 4\n"},
        {"VideoResoltuion", "Time spent on LOD High (in seconds): 3.00\n"},
        {"VideoResoltuion", "Time spent on LOD Medium (in seconds): 0.75\n"},
        {"VideoResoltuion", "Time spent on LOD Low (in seconds): 9.50\n"},
        {"Difficulty", "Num Difficulty Changes: 2\nFinish Difficulty: Hard\n"},
        {"Difficulty", "Time spent at Beginner (in seconds): 0.50\n"},
        {"Difficulty", "Time spent at Easy (in seconds): 1.25\n"},
        {"Difficulty", "Time spent at Medium (in seconds): 0.00\n"},
        {"Difficulty", "Time spent at Hard (in seconds): 7.00\n"},
        {"Difficulty", "Time spent at Expert (in seconds): 2.50\n"},
        {"OnlineErrors", "Error Count: 1\nLast Error Type: OnlineError: Service Down\nLast Error String ID: "
                         "STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE\n"},
    };
    EXPECT_EQ(capture.Take(), expected);

    EXPECT_EQ(logger.m_uErrorCount, 0u);
    EXPECT_EQ(logger.m_iLastErrorType, -1);
    EXPECT_STREQ(logger.m_szLastErrorText.c_str(), "");
    EXPECT_EQ(logger.m_uDifficultyChanges, 0u);
    EXPECT_EQ(logger.m_uLodChanges, 0u);
    EXPECT_EQ(logger.m_uDifficultySlots, 5u);
    EXPECT_EQ(logger.m_uLodSlots, 3u);
    for (const f32 t : logger.m_afDifficultyTime) EXPECT_EQ(t, 0.0f);
    for (const f32 t : logger.m_afLodTime) EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(logger.m_iLastDifficulty, 3) << "kept for the next song";
    EXPECT_EQ(logger.m_iLastLod, 2) << "kept for the next song";

    // A direct reset does the same and keeps the same two.
    logger.m_uErrorCount = 9;
    logger.m_afLodTime[1] = 4.0f;
    // Set to 0 to show that the reset puts the number of slots back to 5 and does not merely leave
    // it as `Initialise` set it.
    logger.m_uDifficultySlots = 0;
    logger.ResetSongStatistics();
    EXPECT_EQ(logger.m_uErrorCount, 0u);
    EXPECT_EQ(logger.m_afLodTime[1], 0.0f);
    EXPECT_EQ(logger.m_uDifficultySlots, 5u);
    EXPECT_EQ(logger.m_iLastDifficulty, 3);
}

// Never online: the session never starts and the frame step never runs (its
// first step would ask for the inventory listing), yet every song end still
// writes its record.
TEST_F(ExternalLoggerTest, OfflineTheStageStaysAtZeroAndSongEndsStillWriteTheirRecords) {
    AttachNow();
    CQbtvMarketplace* manager = CQbtvMarketplace::Create();
    InventoryCache::SetInventory(inventory.get());
    // With the inventory published and the manager told that it was received, the online service
    // is the only condition still unmet. The stage staying at 0 can then have no other cause.
    manager->OnInventoryReceived(0);
    CGameponentQBTVExternalLogger& logger = MakeLogger();
    capture.Take();
    for (int song = 0; song < 2; ++song) {
        for (int i = 0; i < 4; ++i) logger.Update(kStep);
        EXPECT_EQ(logger.m_eDriverState, 0) << "the inventory and marketplace are ready, the service is not";
        EXPECT_TRUE(logger.m_bInventoryListPending) << "no frame step ran";
        EXPECT_FALSE(logger.m_InventoryRequest);
        Post("EVENT_SONG_END", nullptr);
        const Entries written = capture.Take();
        // The ten entries are one level heading, three level times, one difficulty heading and
        // five difficulty times. Track and error entries are absent because there was neither a
        // track nor an error. Index 9 is therefore the last difficulty time.
        ASSERT_EQ(written.size(), 10u) << "no session start, the record of the song";
        EXPECT_EQ(written[0], (Entry{"VideoResolution", "Current LOD: Invalid\nNum LOD Changes: 0\n"}));
        EXPECT_EQ(written[9], (Entry{"Difficulty", "Time spent at Expert (in seconds): 0.00\n"}));
    }
}

// ---- driver ------------------------------------------------------------------

TEST_F(ExternalLoggerTest, TheSessionStartsOnceOnlineWithTheInventoryAndTheMarketplaceReady) {
    // Walks the driver through its stages by meeting one condition at a time: 0 waits for the
    // online service, 1 for the inventory and the marketplace manager, 2 runs the session. After
    // each step an update shows that the stage holds until the next condition is met.
    CGameponentQBTVExternalLogger& logger = MakeLogger(4);
    for (int i = 0; i < 3; ++i) logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 0) << "waits for the online service";
    // The local profile signs in; the connection's attempt needs it.
    profiles->Initialise(nullptr);
    EventManager::Instance().Dispatch();
    ASSERT_NO_FATAL_FAILURE(rig->SetOnline(true));
    // The connection itself writes its address and NAT type to the same log.
    const Entries connection = capture.Take();
    ASSERT_EQ(connection.size(), 2u);
    EXPECT_EQ(connection[0].first, "PublicAddress");
    EXPECT_EQ(connection[1].first, "NATType");
    logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 1);

    logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 1) << "the inventory is not ready";
    AttachNow();
    logger.Update(kStep);
    EXPECT_EQ(logger.m_eDriverState, 1) << "no marketplace manager";
    // The manager publishes an inventory of its own; the test's stays the one read.
    CQbtvMarketplace* manager = CQbtvMarketplace::Create();
    // Has to follow `Create`, which puts the manager's own inventory in this place. Without it the
    // logger would read an inventory that the test neither fills nor steps.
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
    // Checks the tag of all further entries. A session start written by one of the later updates
    // would appear here as "Session".
    for (const Entry& e : capture.Take()) EXPECT_EQ(e.first, "InventoryItem") << "the session start is written once";
}

// ---- session start -----------------------------------------------------------

TEST_F(ExternalLoggerTest, TheSessionStartBlockNamesTheBuildTheAccountTheDeviceAndTheInterface) {
    // Wider than 32 bits, and printed in decimal as 45514025410622983. An id shortened to 32 bits
    // anywhere on its way would give a different number.
    constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;
    u32 user = 0;
    ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));

    ASSERT_NO_FATAL_FAILURE(BootGame());
    CPlayer* player = ActivePlayer(user);
    ASSERT_NE(player, nullptr);
    player->SetGrip(1);
    CGameData::SCalibrationSettings& calibration = CGameData::Get()->GetCalibrationSettings();
    // The block reads the settings only while `m_uReady` is set, which the second half of the test
    // uses to leave the entry out. The input lag is printed as the audio calibration, and the mic
    // value comes from a different object. All three numbers are exact with three decimals.
    calibration.m_uReady = 1;
    calibration.tVideoLatency.SetReady(true);
    calibration.tInputLag.SetReady(true);
    calibration.tVideoLatency.Set(12.5f);
    calibration.tInputLag.Set(-3.25f);
    CCalibrationValues::Get().vocalsCalibration = 7.125f;
    // Forty characters are more than the entry carries: 31 of them are expected after "V:".
    const std::string version(40, 'v');
    CQBTVSessionState::Get().SetUIVersion(version.c_str());

    CGameponentQBTVExternalLogger& logger = MakeLogger(6);
    capture.Take();  // the boot's own lines
    logger.WriteSessionStart();
    // The build date and time change from build to build, so the expected text takes them from the
    // same services the logger uses.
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
    // No player and no sign-in belong to this id. The grip entry is dropped, while the account
    // entry remains with the id 0 and no name. Together with the missing calibration this leaves
    // four of the six entries.
    game->Game().GetActiveUser().SetActiveUser(user + 1);
    logger.WriteSessionStart();
    const Entries again = capture.Take();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[2].first, "CVNInfo");
    EXPECT_NE(again[2].second.find("CVNUserID: 0\nGamerTag: \n"), std::string::npos) << again[2].second;
    EXPECT_EQ(again[3].first, "UIVersion");
}

// ---- frames ----------------------------------------------------------------

// The game's measured rate against the extremes held: an entry only when one
// of them moves, both comparisons strict.
TEST_F(ExternalLoggerTest, TheFrameRateEntryIsWrittenWhenAnExtremeMovesAndOnlyWhileTheTrackIsReady) {
    ASSERT_NO_FATAL_FAILURE(BootGame());
    capture.Take();
    // Read once and used as the expected value throughout. This holds because the test steps only
    // the loggers and not the game, so the measured rate stays as it is.
    const f32 f = game->Game().GetFramesPerSecond();
    // The second case holds the rate itself in both extremes and writes nothing, as equal is not
    // enough. In the third f beats a highest of f - 1 while the lowest stays f; in the fourth f
    // undercuts f + 1 while the highest stays f + 2.
    const struct {
        const char* what;
        f32 lowest, highest;
        bool written;
        f32 lowestAfter, highestAfter;
    } cases[] = {
        {"the first sample", FLT_MAX, -FLT_MAX, true, f, f},
        {"equal to both", f, f, false, f, f},
        {"a new highest", f, f - 1.0f, true, f, f},
        {"a new lowest", f + 1.0f, f + 2.0f, true, f, f + 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGameponentQBTVExternalLogger& logger = MakeLogger();
        // Skipping the listing keeps inventory lines out of the capture, and the ready load state
        // set next is what lets the frame step take a sample.
        logger.m_bInventoryListPending = false;
        logger.m_TrackData.m_iLoadState = kLoadReady;
        logger.m_fLowestFps = c.lowest;
        logger.m_fHighestFps = c.highest;
        logger.WriteFrame(kStep);
        const Entries written = capture.Take();
        if (c.written)
            EXPECT_EQ(written, (Entries{{"FPS", Format("Lowest: %.2f\nHighest: %.2f\n", f64(c.lowestAfter),
                                                       f64(c.highestAfter))}}));
        else
            EXPECT_TRUE(written.empty());
        EXPECT_EQ(logger.m_fLowestFps, c.lowestAfter);
        EXPECT_EQ(logger.m_fHighestFps, c.highestAfter);
        logger.WriteFrame(kStep);
        EXPECT_TRUE(capture.Take().empty()) << "the same rate again moves nothing";
    }
    // Any other track state takes no sample.
    for (const i32 state : {i32(kLoadInvalid), i32(kLoadSyncedWaiting), i32(kLoadUnloading)}) {
        CGameponentQBTVExternalLogger& logger = MakeLogger();
        logger.m_bInventoryListPending = false;
        logger.m_TrackData.m_iLoadState = state;
        logger.WriteFrame(kStep);
        EXPECT_TRUE(capture.Take().empty()) << state;
        // The lowest rate still has its start value, so the sample was not taken at all, as
        // opposed to taken and left unwritten.
        EXPECT_EQ(logger.m_fLowestFps, FLT_MAX);
    }
}

// ---- song end --------------------------------------------------------------

TEST_F(ExternalLoggerTest, TheSongEndBlockReportsTrackLevelsAndDifficultyAndStartsTheCountsAgain) {
    ASSERT_NO_FATAL_FAILURE(BootGame());
    CPlayer* player = ActivePlayer();
    ASSERT_NE(player, nullptr);
    player->SetDifficulty(4, true);
    ASSERT_EQ(player->GetDifficulty(), 4);
    CVideoLod& lod = VideoLod();
    // Only the address matters: it identifies the stream to the level feature. It has to be
    // unregistered before this local goes out of scope.
    int stream = 0;
    ASSERT_TRUE(lod.Register(&stream, "song", 0, 0));
    lod.SetLevel(1);
    ASSERT_EQ(lod.GetCurrentLevel(), 1);

    CGameponentQBTVExternalLogger& logger = MakeLogger();
    logger.m_bInventoryListPending = false;
    SScheduledTrack track;
    track.m_uTrackId = 4242;
    // The logger lives until `TearDown` and so outlasts this local track. The pointer is set back
    // to null further down, before the test returns.
    logger.m_TrackData.m_pScheduledTrack = &track;
    capture.Take();
    // Four steps of 0.25 give 1.00 second on level 1 and on difficulty 4. Both change counts are
    // 1, because the first valid value seen differs from the start values -2 and -1 and so counts
    // as a change.
    for (int i = 0; i < 4; ++i) logger.WriteFrame(kStep);
    Post("EVENT_SONG_END", nullptr);
    const Entries first = {
        {"Track", "TrackId: 4242\n"},
        {"VideoResolution", "Current LOD: Medium\nNum LOD Changes: 1\n"},
        {"VideoResoltuion", "Time spent on LOD High (in seconds): 0.00\n"},
        {"VideoResoltuion", "Time spent on LOD Medium (in seconds): 1.00\n"},
        {"VideoResoltuion", "Time spent on LOD Low (in seconds): 0.00\n"},
        {"Difficulty", "Num Difficulty Changes: 1\nFinish Difficulty: Expert\n"},
        {"Difficulty", "Time spent at Beginner (in seconds): 0.00\n"},
        {"Difficulty", "Time spent at Easy (in seconds): 0.00\n"},
        {"Difficulty", "Time spent at Medium (in seconds): 0.00\n"},
        {"Difficulty", "Time spent at Hard (in seconds): 0.00\n"},
        {"Difficulty", "Time spent at Expert (in seconds): 1.00\n"},
    };
    EXPECT_EQ(capture.Take(), first);

    // The same level and difficulty carry over: no change in the next song.
    // A level change and back counts twice; menus between songs count too.
    lod.SetLevel(2);
    // The level last seen was 1, so going to 2 and back to 1 makes two changes, with one step of
    // 0.25 spent on each level. The difficulty was 4 all along, which gives no change and both
    // steps, 0.50, on Expert.
    logger.WriteFrame(kStep);
    lod.SetLevel(1);
    logger.WriteFrame(kStep);
    logger.m_TrackData.m_pScheduledTrack = nullptr;
    Post("EVENT_SONG_END", nullptr);
    const Entries second = capture.Take();
    ASSERT_EQ(second.size(), 10u) << "no track record, no track entry";
    EXPECT_EQ(second[0], (Entry{"VideoResolution", "Current LOD: Medium\nNum LOD Changes: 2\n"}));
    EXPECT_EQ(second[2].second, "Time spent on LOD Medium (in seconds): 0.25\n");
    EXPECT_EQ(second[3].second, "Time spent on LOD Low (in seconds): 0.25\n");
    EXPECT_EQ(second[4], (Entry{"Difficulty", "Num Difficulty Changes: 0\nFinish Difficulty: Expert\n"}));
    EXPECT_EQ(second[9].second, "Time spent at Expert (in seconds): 0.50\n");
    lod.Unregister(&stream);
}

// A level that was never 0 to 2 (no feature, or no stream following it) and
// no player to read a difficulty from.
TEST_F(ExternalLoggerTest, WithoutAValidLevelOrAPlayerTheBlockReportsNothingSet) {
    for (const bool feature : {false, true}) {
        SCOPED_TRACE(feature);
        if (feature) VideoLod();
        CGameponentQBTVExternalLogger& logger = MakeLogger();
        logger.m_bInventoryListPending = false;
        // These steps add up to 0.75 seconds, yet no slot receives any of it: a level outside 0 to
        // 2 and a missing player have no slot to count towards.
        for (int i = 0; i < 3; ++i) logger.WriteFrame(kStep);
        // Called directly, not through the song-end event, so the record itself is tested without
        // the subscription.
        logger.WriteSongRecord();
        const Entries expected = {
            {"VideoResolution", "Current LOD: Invalid\nNum LOD Changes: 0\n"},
            {"VideoResoltuion", "Time spent on LOD High (in seconds): 0.00\n"},
            {"VideoResoltuion", "Time spent on LOD Medium (in seconds): 0.00\n"},
            {"VideoResoltuion", "Time spent on LOD Low (in seconds): 0.00\n"},
            {"Difficulty", "Num Difficulty Changes: 0\nFinish Difficulty: Difficulty Not Set\n"},
            {"Difficulty", "Time spent at Beginner (in seconds): 0.00\n"},
            {"Difficulty", "Time spent at Easy (in seconds): 0.00\n"},
            {"Difficulty", "Time spent at Medium (in seconds): 0.00\n"},
            {"Difficulty", "Time spent at Hard (in seconds): 0.00\n"},
            {"Difficulty", "Time spent at Expert (in seconds): 0.00\n"},
        };
        EXPECT_EQ(capture.Take(), expected);
        EXPECT_EQ(logger.Shutdown(), 0u);
    }
}

TEST_F(ExternalLoggerTest, OnlineErrorsOfASongAreCountedAndTheNextSongStartsFromNone) {
    CGameponentQBTVExternalLogger& logger = MakeLogger();
    CEventDataOnlineError first;
    first.m_iSource = 1;
    first.m_szDescriptionKey.Assign("STR_SCHEDULE_FAILED");
    Post("ERROR_ONLINE", &first);
    // Another payload class on the event is no error of this kind.
    CEventDataPlayer other(0, nullptr);
    // Neither this post nor the one with a null payload is counted. Of the four posts two remain,
    // which is the count expected below.
    Post("ERROR_ONLINE", &other);
    Post("ERROR_ONLINE", nullptr);
    CEventDataOnlineError last;
    last.m_iSource = 5;
    // 144 characters long, of which the logger keeps the first 127. The shorter key of the first
    // error must be gone altogether, since only the last error is reported.
    const std::string longId = "STR_" + std::string(140, 'R');
    last.m_szDescriptionKey.Assign(longId.c_str());
    Post("ERROR_ONLINE", &last);
    EXPECT_EQ(logger.m_uErrorCount, 2u);

    Post("EVENT_SONG_END", nullptr);
    const Entries errors = Only(capture.Take(), "OnlineErrors");
    const std::string cut = longId.substr(0, 127);
    EXPECT_EQ(errors, (Entries{{"OnlineErrors", "Error Count: 2\nLast Error Type: OnlineError: Reward\nLast Error "
                                                "String ID: " + cut + "\n"}}));
    EXPECT_EQ(logger.m_uErrorCount, 0u);
    EXPECT_EQ(logger.m_iLastErrorType, -1);
    EXPECT_STREQ(logger.m_szLastErrorText.c_str(), "");

    Post("EVENT_SONG_END", nullptr);
    EXPECT_TRUE(Only(capture.Take(), "OnlineErrors").empty()) << "a song without errors writes no error entry";
}

TEST_F(ExternalLoggerTest, TheActivePlayersEnabledItemsAreListedInAscendingTypeOrder) {
    ASSERT_NO_FATAL_FAILURE(BootGame());
    CPlayer* player = ActivePlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->GetPlayerIndex(), 0);
    // The items are enabled in mixed order, so the ascending order of the result has to come from
    // the logger. Item 306 has the same type as 302 but belongs to player index 1, and would show
    // up as a second highway line if the index were ignored.
    const struct {
        i32 id, type, playerIndex;
    } enabled[] = {
        {301, ESHOPITEM_ONBOARDING_TOKEN, 0}, {302, ESHOPITEM_HIGHWAY, 0},  {303, ESHOPITEM_PLAYERCARD, 0},
        {304, ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE, 0}, {305, ESHOPITEM_BOOSTER, 0}, {306, ESHOPITEM_HIGHWAY, 1},
        {307, ESHOPITEM_TEST, 0},
    };
    // Each item is allocated on its own, so an item passed to `EnableItem` keeps its address when
    // the vector grows.
    std::vector<std::unique_ptr<CShopItemVantaPower>> items;
    for (const auto& e : enabled) {
        items.push_back(std::make_unique<CShopItemVantaPower>());
        items.back()->m_iShopItemId = e.id;
        items.back()->m_eShopItemType = EShopItem(e.type);
        inventory->EnableItem(*items.back(), e.playerIndex, false);
    }
    CGameponentQBTVExternalLogger& logger = MakeLogger();
    capture.Take();
    logger.LogEquippedItems();
    EXPECT_EQ(capture.Take(), (Entries{{"EquippedItem", "Slot: ESHOPITEM_PLAYERCARD, ID: 303\n"},
                                       {"EquippedItem", "Slot: ESHOPITEM_HIGHWAY, ID: 302\n"},
                                       {"EquippedItem", "Slot: ESHOPITEM_BOOSTER, ID: 305\n"},
                                       {"EquippedItem", "Slot: ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE, ID: 304\n"},
                                       {"EquippedItem", "Slot: ESHOPITEM_ONBOARDING_TOKEN, ID: 301\n"}}))
        << "another player's and a type outside 0 to 18 are left out";

    // Without the app's services the slot has no name.
    AppExternalLoggerServices::Uninstall();
    logger.LogEquippedItems();
    const Entries unnamed = capture.Take();
    ASSERT_EQ(unnamed.size(), 5u);
    EXPECT_EQ(unnamed[0].second, "Slot: Unknown, ID: 303\n");
    // Installed again so that the last check runs with the services in place, and its empty result
    // can only come from the missing active user.
    AppExternalLoggerServices::Install();

    // No active player: nothing.
    game->Game().GetActiveUser().SetActiveUser(SingleActiveUser::kNoUser);
    logger.LogEquippedItems();
    EXPECT_TRUE(capture.Take().empty());
}

// ---- the user storage log ----------------------------------------------------

// Through the real channel-2 sink: while it writes a file, the inventory page
// and the frame-rate sample wait and the level and difficulty times go on.
class ExternalLoggerStorageTest : public ExternalLoggerTest {
protected:
    // Replaces the capture with the user storage log on the same channel, so the base set-up has
    // to run first. The file system, the clock and an existing log directory are all in place
    // before the log is initialised.
    void SetUp() override {
        ExternalLoggerTest::SetUp();
        // Frees channel 2 for the storage log. `capture` receives nothing in these tests; the text
        // is read back through `CopyCurrent`.
        capture.Unbind();
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(dir.Path().string().c_str());
        d.uFlags = NATIVE_WRITABLE;
        u32 id = 0;
        ASSERT_EQ(fs.MountNative("/", d, 0, &id), 0u);
        std::filesystem::create_directories(dir.Path() / "logs");
        log = new CUserStorageLog();
        IRegistered* r = log;
        ASSERT_EQ(registry.RegisterFeature(CUserStorageLog::kKey, &r), 1u);
        log->SetFileSystem(&fs);
        log->SetClock(&clock);
        log->SetLogDirectory("/logs");
        log->Initialise(nullptr);
    }
    // The log shuts down before the base teardown, while the registry, the file system and the
    // clock it was given are still there. It is null if the set-up failed before creating it.
    void TearDown() override {
        if (log) log->Shutdown();
        ExternalLoggerTest::TearDown();
    }
    // A timed flush starts a file write that stays pending until the log's
    // next update.
    void StartWrite() {
        // 301,000 ms are 5 minutes and 1 second. Starting from midnight, this moves the clock to
        // 00:05:01, the time stamp the test expects on later lines.
        clock.ms += 301 * 1000;
        log->Update(0.016f);
        ASSERT_TRUE(log->IsWritePending());
    }
    void FinishWrite() {
        // The log has to be updated on each poll, as the pending state ends only in its own
        // update. Waiting alone would run into the time limit.
        ASSERT_TRUE(WaitWallTime([&] { return !log->IsWritePending(); }, [&] { log->Update(0.016f); }));
    }
    static u32 Count(const std::string& text, const std::string& what) {
        // The search goes on one character after each hit and stops at the end of the text, so a
        // text without the phrase gives 0.
        u32 n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // Declared before the file system that is mounted over it, so the directory is removed only
    // after the file system has been destroyed.
    TempDir dir;
    FileSystemManager fs{nullptr};
    CTestClock clock{1798934400000};  // 2027-01-03T00:00:00Z, the user storage log's
    CUserStorageLog* log = nullptr;  // the registry's
};

TEST_F(ExternalLoggerStorageTest, WhileAFileIsWrittenThePageAndTheRateWaitAndTheTimesGoOn) {
    AttachNow();
    ASSERT_NO_FATAL_FAILURE(OwnKinds(2));
    inventory->SetPlayTokens(3);
    ASSERT_NO_FATAL_FAILURE(BootGame());
    CPlayer* player = ActivePlayer();
    ASSERT_NE(player, nullptr);
    player->SetDifficulty(2, true);
    CVideoLod& lod = VideoLod();
    int stream = 0;
    ASSERT_TRUE(lod.Register(&stream, "song", 0, 0));

    CGameponentQBTVExternalLogger& logger = MakeLogger();
    // Makes the track ready, so the rate would be sampled on each frame if the log were idle. The
    // missing sample below is then due to the pending write alone.
    logger.m_TrackData.m_iLoadState = kLoadReady;
    Log::Print(2, "Test", "before\n");
    ASSERT_NO_FATAL_FAILURE(StartWrite());
    // The page is asked for and answered; nothing may be written yet.
    ASSERT_TRUE(RunUntil([&] {
        // The query goes on during the file write. Only the writing of the page is held back,
        // which is why the page can be done while none of its lines has appeared.
        logger.WriteFrame(kStep);
        return logger.m_bInventoryPageDone;
    }));
    for (int i = 0; i < 3; ++i) logger.WriteFrame(kStep);
    // Checked again after the extra frames: had the write ended in the meantime, the zero counts
    // below would say nothing about waiting.
    ASSERT_TRUE(log->IsWritePending());
    std::string text = log->CopyCurrent();
    EXPECT_EQ(Count(text, "[InventoryItem]"), 0u) << text;
    EXPECT_EQ(Count(text, "[FPS]"), 0u) << text;
    EXPECT_EQ(logger.m_fLowestFps, FLT_MAX) << "no sample taken";
    // Only a lower bound is tested, because the number of frames until the page arrives is not
    // fixed. Slot 0 is the level High and slot 2 the difficulty Medium.
    EXPECT_GT(logger.m_afLodTime[0], 0.0f);
    EXPECT_GT(logger.m_afDifficultyTime[2], 0.0f);

    ASSERT_NO_FATAL_FAILURE(FinishWrite());
    // A single frame after the write has ended is enough for both the waiting page and the first
    // rate sample.
    logger.WriteFrame(kStep);
    text = log->CopyCurrent();
    EXPECT_EQ(Count(text, "[InventoryItem] Play Tokens: 3\n"), 1u) << text;
    EXPECT_EQ(Count(text, "[InventoryItem] ID: "), 2u) << text;
    EXPECT_EQ(Count(text, "[FPS] Lowest: "), 1u) << text;
    // The stamp "2027-01-03T00:05:01Z" has 20 characters and " > " has 3, so the line begins 23
    // characters before its tag.
    EXPECT_EQ(text.find("2027-01-03T00:05:01Z > [FPS] Lowest: "), text.find("[FPS]") - 23) << "time-stamped";
    lod.Unregister(&stream);
}

// ---- superstar -----------------------------------------------------------------

// The superstar row read through the real leaderboard adapters and service,
// online against the tests' lobby server: the entry waits until the
// standing is ready, is written once, and never again.
TEST_F(ExternalLoggerTest, TheSuperstarEntryWaitsForTheStandingAndIsWrittenOnce) {
    constexpr u32 kUser = 7;
    ASSERT_NO_FATAL_FAILURE(BootGame());
    // Queued events take effect only in the dispatch, so the primary user can be checked only
    // after it.
    EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_IN"), SEventArg{kEventArgInteger, 0, kUser});
    EventManager::Instance().Dispatch();
    ASSERT_EQ(CPlayerServices::Get().GetPrimaryUser(), kUser);
    CPlayer* player = ActivePlayer(kUser);
    ASSERT_NE(player, nullptr);

    lbtest::CLeaderboardLobby lobby;
    ASSERT_NO_FATAL_FAILURE(lobby.Start(&registry, kUser, rig.get()));
    CStatsLeaderboardAdapters adapters;
    ILeaderboardAdapters::Install(nullptr);
    adapters.Install();
    // The XP total, the level, the percent, ten more words.
    lbtest::Wire columns;
    // The columns are read by position, so the order of writing matters. The loop runs from 2 to
    // 11 because two 32-bit words, the level and the percent, are already in place; it adds the
    // ten that are left.
    columns.u64(7000).u32(4).u32(55);
    for (u32 i = 2; i < 12; ++i) columns.u32(0);
    lobby.SetAnswerColumns(columns);

    auto stats = std::make_unique<CPlayerStatistics>(player);
    CSuperstarStats* star = stats->GetSuperstarStats();
    ASSERT_NE(star, nullptr);
    CGameponentQBTVExternalLogger& logger = MakeLogger();
    logger.m_bInventoryListPending = false;
    capture.Take();
    logger.WriteFrame(kStep);
    EXPECT_TRUE(capture.Take().empty()) << "no standing yet";

    // The request takes several steps: processing the results asks for the standing, a lobby frame
    // brings the request to the server, and `Complete` answers it. Only the next lobby frame with
    // its dispatch hands the answer to the statistics, so the logger frame in between must write
    // nothing.
    stats->Begin(true);
    stats->ProcessResults(kUser);
    lobby.Frame();
    EventManager::Instance().Dispatch();
    ASSERT_TRUE(lobby.HasPending());
    lobby.Complete(true);
    logger.WriteFrame(kStep);
    EXPECT_FALSE(logger.m_bSuperstarLogged) << "answered, but not taken in by the adapters' frame yet";
    lobby.Frame();
    EventManager::Instance().Dispatch();
    ASSERT_TRUE(star->IsLevelReceived());
    ASSERT_TRUE(star->IsStatsReadySeen());

    logger.WriteFrame(kStep);
    EXPECT_EQ(capture.Take(),
              (Entries{{"SuperstarStatus", "Superstar Status: 4\nSuperstar XP: 7000\nPercent Through Stats: 55\n"}}));
    logger.WriteFrame(kStep);
    EXPECT_TRUE(capture.Take().empty()) << "written once in the logger's life";

    // The statistics are ended and destroyed before the adapters they were read through are
    // uninstalled, and both happen before the lobby local goes out of scope.
    stats->End();
    stats.reset();
    adapters.Uninstall();
}
