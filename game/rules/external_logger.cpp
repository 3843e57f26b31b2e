/*
 * Writes a session log to one log channel, driven by Update through three stages: wait for the
 * online connection, wait for inventory and marketplace, then write the session start once and a
 * frame's entries on each later update. Beside that, two events feed the per-song statistics: an
 * online error is counted as it arrives, and a song's end writes the record and zeroes the
 * counters. The owned items come from a paged database query whose rows and completion flag are
 * left in members for the frame step to print. Name tables turn enum values into the logged text.
 */
#include "game/rules/external_logger.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/service/service_registry.h"
#include "core/user/single_active_user.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"
#include "storage/sql/sql_statement.h"
#include "video/video_lod.h"

#include <atomic>

namespace {

// The release store pairs with the acquire load in Services(), so a thread that sees the pointer
// also sees the object built behind it. Users load it afresh and test it for null, since it may be
// removed at run time.
std::atomic<IExternalLoggerServices*> g_services{nullptr};

constexpr const char* kSongEnd = "EVENT_SONG_END";
constexpr const char* kOnlineError = "ERROR_ONLINE";
constexpr const char* kUnknown = "Unknown";
// In this LIMIT form the offset comes first: with pages of 100, page 2 runs as LIMIT 200,100.
constexpr const char* kInventoryPageQuery =
    "SELECT Inventory.ItemId, Inventory.Quantity FROM Inventory WHERE Inventory.Quantity > 0 LIMIT @offset,@rows; ";

struct SName {
    i32 value;
    const char* name;
};

// Scans for the value rather than indexing, so tables may hold gaps and negative values:
// GameModeName(6) falls between rows 5 and 7 and gives "Unknown".
template <size_t N>
const char* Lookup(const SName (&table)[N], i32 value) {
    for (const SName& n : table)
        if (n.value == value) return n.name;
    return kUnknown;
}

constexpr SName kGameModes[] = {{-1, "Invalid"},  {0, "Frontend"}, {1, "ViredArozaz"},     {2, "QBTV"},
                                {3, "QBTV OnBoarding"}, {4, "OnDemand"}, {5, "Hosted Playlist"}, {7, "Max"}};
constexpr SName kGrips[] = {{0, "Regular"}, {1, "LeftyFlip"}, {2, "Max"}};
constexpr SName kOnlineErrors[] = {
    {-1, "OnlineError: Type Not Set"},   {0, "OnlineError: Marketplace"},     {1, "OnlineError: Schedule"},
    {2, "OnlineError: Data"},            {3, "OnlineError: Scheduled Asset"}, {4, "OnlineError: Multiplayer"},
    {5, "OnlineError: Reward"},          {6, "OnlineError: Connection CVN"},  {7, "OnlineError: Service Down"},
    {8, "OnlineError: Permission Error"}, {9, "OnlineError: InActivity"}};
constexpr SName kLods[] = {{-2, "Invalid"}, {-1, "None"}, {0, "High"}, {1, "Medium"}, {2, "Low"}, {3, "Max"}};
constexpr SName kDifficulties[] = {{-1, "Difficulty Not Set"}, {0, "Beginner"}, {1, "Easy"},
                                   {2, "Medium"},              {3, "Hard"},     {4, "Expert"}};

IExternalLoggerServices* Services() { return g_services.load(std::memory_order_acquire); }

// The player of the game's active user: none without the game, the player
// container, an active user or such a player. A player that belongs to no
// user is never taken for the active one.
CPlayer* ActivePlayer() {
    CGame* game = CGame::GetInstance();
    CGamePlayers* players = CGamePlayers::Get();
    if (!game || !players) return nullptr;
    const u32 user = game->GetActiveUser().GetActiveUser();
    if (user == SingleActiveUser::kNoUser) return nullptr;
    return players->FindPlayerByUserID(user);
}

}  // namespace

namespace ExternalLoggerHooks {
void SetServices(IExternalLoggerServices* services) { g_services.store(services, std::memory_order_release); }
IExternalLoggerServices* GetServices() { return Services(); }
}  // namespace ExternalLoggerHooks

const char* CGameponentQBTVExternalLogger::GameModeName(i32 value) { return Lookup(kGameModes, value); }
const char* CGameponentQBTVExternalLogger::GripName(i32 value) { return Lookup(kGrips, value); }
const char* CGameponentQBTVExternalLogger::OnlineErrorName(i32 value) { return Lookup(kOnlineErrors, value); }
const char* CGameponentQBTVExternalLogger::LodName(i32 value) { return Lookup(kLods, value); }
const char* CGameponentQBTVExternalLogger::DifficultyName(i32 value) { return Lookup(kDifficulties, value); }

CGameponentQBTVExternalLogger::~CGameponentQBTVExternalLogger() {
    // Destroyed without a shutdown: the worker must not reach a gone logger.
    Subscribe(false);
    DropInventoryRequest();
}

u32 CGameponentQBTVExternalLogger::Initialise(IAllocPool* heap) {
    const u32 r = CGameModeGameponentBase::Initialise(heap);
    if (m_pInput) m_pInput->Add(&m_TrackData);
    Subscribe(true);
    // Also raises the slot counts from their initial 0 to the array sizes; at 0 the time loops of
    // the song record would print nothing.
    ResetSongStatistics();
    return r;
}

// Both steps do nothing when repeated, so the destructor can run them again after a regular
// shutdown.
u32 CGameponentQBTVExternalLogger::Shutdown() {
    Subscribe(false);
    DropInventoryRequest();
    return CGameModeGameponentBase::Shutdown();
}

void CGameponentQBTVExternalLogger::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Leaves the flag untouched while the event manager is not up, so a later call can still
    // subscribe. The flag also keeps a repeated call from subscribing twice.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    if (on) {
        events.Subscribe(kSongEnd, EventDelegate(this, &CGameponentQBTVExternalLogger::OnSongEnd));
        events.Subscribe(kOnlineError, EventDelegate(this, &CGameponentQBTVExternalLogger::OnOnlineError));
    } else {
        events.Unsubscribe(kOnlineError, EventDelegate(this, &CGameponentQBTVExternalLogger::OnOnlineError));
        events.Unsubscribe(kSongEnd, EventDelegate(this, &CGameponentQBTVExternalLogger::OnSongEnd));
    }
    m_bSubscribed = on;
}

void CGameponentQBTVExternalLogger::DropInventoryRequest() {
    if (!m_InventoryRequest) return;
    if (InventoryCache::IsInventoryReady())
        InventoryCache::GetInventory()->CancelRequest(m_InventoryRequest);
    else
        // No inventory to ask, yet the query may still be queued on its
        // connection: its delegates name this logger, so empty them anyway.
        m_InventoryRequest->Reset();
    m_InventoryRequest = Pointer<SqlRequest>();
}

void CGameponentQBTVExternalLogger::ResetSongStatistics() {
    m_uErrorCount = 0;
    m_iLastErrorType = -1;
    m_szLastErrorText.Assign("");
    m_uDifficultyChanges = 0;
    for (f32& t : m_afDifficultyTime) t = 0.0f;
    m_uDifficultySlots = kDifficultySlots;
    m_uLodChanges = 0;
    for (f32& t : m_afLodTime) t = 0.0f;
    m_uLodSlots = kLodSlots;
}

// Moves at most one stage per update and never back: online on update 1 and inventory ready on
// update 2 put the first WriteFrame on update 3. A connection lost later does not stop the log.
u32 CGameponentQBTVExternalLogger::Update(f32 timeStep) {
    const u32 r = CGameModeGameponentBase::Update(timeStep);
    switch (m_eDriverState) {
        case kWaitingForOnline: {
            const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
            if (online && online->IsOnline()) m_eDriverState = kWaitingForInventory;
            break;
        }
        case kWaitingForInventory: {
            // Both are asked on every update of this stage.
            const IExternalLoggerServices* services = Services();
            const bool inventoryReady = InventoryCache::IsInventoryReady();
            const bool marketplaceReady = services && services->IsMarketplaceReady();
            if (inventoryReady && marketplaceReady) {
                WriteSessionStart();
                m_eDriverState = kRunning;
            }
            break;
        }
        case kRunning:
            WriteFrame(timeStep);
            break;
        default:
            break;
    }
    return r;
}

// The record has to be written before the reset wipes what it prints. This path ignores the driver
// stage, so a song that ends before the session start is still recorded.
void CGameponentQBTVExternalLogger::OnSongEnd(u32, u32, u32, uptr) {
    WriteSongRecord();
    ResetSongStatistics();
}

void CGameponentQBTVExternalLogger::OnOnlineError(u32, u32 kind, u32, uptr payload) {
    const CEventDataOnlineError* error = PayloadAs<CEventDataOnlineError>(kind, payload);
    // A payload of another kind casts to null and is not counted.
    if (!error) return;
    // Earlier errors survive only in the count: sources 0, 2 and 5 in one song are logged as three
    // errors, the last being "OnlineError: Reward".
    ++m_uErrorCount;
    m_iLastErrorType = error->m_iSource;
    m_szLastErrorText.Assign(error->m_szDescriptionKey.c_str());
}

// ---- session start ---------------------------------------------------------

void CGameponentQBTVExternalLogger::WriteSessionStart() {
    Log::Print(m_uLogChannel, "Session", "** Session Start **\n");
    Log::Print(m_uLogChannel, "Session", "GameMode: %s\n", GameModeName(m_eGameMode));
    LogOnlineInfo();
    if (const CPlayer* player = ActivePlayer())
        Log::Print(m_uLogChannel, "Grip", "Grip: %s\n", GripName(player->GetGrip()));
    if (CGameData* data = CGameData::Get()) {
        CGameData::SCalibrationSettings& settings = data->GetCalibrationSettings();
        if (settings.m_uReady == 1) {
            // The saved settings keep the video latency and the input lag;
            // the microphone's value lives only in the shared calibration.
            const CCalibrationValues* shared = CGame::GetCalibrationRecord();
            // Without the shared record the microphone value prints as 0.000, while the other two
            // still show the saved settings.
            const f32 mic = shared ? shared->vocalsCalibration : 0.0f;
            Log::Print(m_uLogChannel, "Calibration",
                       "Video Calibration: %.3f\nAudio Calibration: %.3f\nMic Calibration:\t%.3f\n",
                       f64(settings.tVideoLatency.Get()), f64(settings.tInputLag.Get()), f64(mic));
        }
    }
    CFixedString<32> version;
    const char* text = IChannelModeHost::Current().GetUIVersion();
    version.Assign(text ? text : "");
    Log::Print(m_uLogChannel, "UIVersion", "V:%s\n", version.c_str());
}

void CGameponentQBTVExternalLogger::LogOnlineInfo() {
    CGame* game = CGame::GetInstance();
    if (!game) return;
    const u32 user = game->GetActiveUser().GetActiveUser();
    const IExternalLoggerServices* services = Services();
    // These defaults are what gets printed when no services are installed: the entry is still
    // written, with user id 0 and empty texts.
    CFixedString<64> gamerTag;
    u64 userId = 0;
    const char* title = "";
    const char* date = "";
    const char* time = "";
    const char* auth = "";
    const char* rxn = "";
    if (services) {
        userId = services->GetOnlineUserID(user);
        services->GetGamerTag(user, gamerTag);
        // Passing null to a %s conversion is undefined, so a missing text becomes an empty one.
        const auto text = [](const char* t) { return t ? t : ""; };
        title = text(services->GetGameTitle());
        date = text(services->GetBuildDate());
        time = text(services->GetBuildTime());
        auth = text(services->GetAuthServerAddress());
        rxn = text(services->GetRxnServerAddress());
    }
    Log::Print(m_uLogChannel, "CVNInfo",
               "Game Name: %s\nBuild DateTime:  %s %s\nCVNUserID: %llu\nGamerTag: %s\nBranch: %s\nAuth DNS: %s\nRXN "
               "DNS: %s\n",
               title, date, time, static_cast<unsigned long long>(userId), gamerTag.c_str(), "live", auth, rxn);
}

// ---- frames ----------------------------------------------------------------

void CGameponentQBTVExternalLogger::WriteFrame(f32 fTimeStep) {
    const IExternalLoggerServices* services = Services();
    // Holds printing back while the sink is writing a file; with no services installed nothing can
    // be pending, so it is true. The level and difficulty times further down do not depend on it
    // and keep counting.
    const bool bEnabled = !(services && services->IsLogWritePending());
    LogSuperstarStatus(bEnabled);

    // Frame rates are sampled only while the track is ready and no write is pending, so loading
    // and file writes do not enter the extremes.
    if (CGame* game = CGame::GetInstance(); game && m_TrackData.m_iLoadState == kLoadReady && bEnabled) {
        const f32 fps = game->GetFramesPerSecond();
        bool changed = false;
        // Two separate tests, because the first sample must set both extremes, which start at
        // opposite ends of the float range. Samples of 60, 58 and 59 print two entries: 60/60,
        // then 58/60; 59 changes nothing. The extremes are not reset between songs.
        if (fps > m_fHighestFps) {
            m_fHighestFps = fps;
            changed = true;
        }
        if (fps < m_fLowestFps) {
            m_fLowestFps = fps;
            changed = true;
        }
        if (changed)
            Log::Print(m_uLogChannel, "FPS", "Lowest: %.2f\nHighest: %.2f\n", f64(m_fLowestFps), f64(m_fHighestFps));
    }

    UpdateInventoryLog(bEnabled);

    if (const CVideoLod* lod = CVideoLod::Find()) {
        const i32 level = lod->GetCurrentLevel();
        // The range check guards the array index, and a level outside 0 to 2 leaves the last level
        // alone, so 0, -1, 0 counts no change. The last level starts at -2, so the first valid one
        // counts as a change: 0, 0, 2 gives two. The whole time step is credited to the level
        // found now.
        if (level >= 0 && level < i32(kLodSlots)) {
            if (level != m_iLastLod) ++m_uLodChanges;
            m_iLastLod = level;
            m_afLodTime[level] += fTimeStep;
        }
    }

    if (const CPlayer* player = ActivePlayer()) {
        const i32 d = player->GetDifficulty();
        // Same scheme as the video level, with -1 as the starting value: the first difficulty seen
        // counts as one change. Updates without an active player add no time.
        if (d >= 0 && d < i32(kDifficultySlots)) {
            if (d != m_iLastDifficulty) ++m_uDifficultyChanges;
            m_iLastDifficulty = d;
            m_afDifficultyTime[d] += fTimeStep;
        }
    }
}

void CGameponentQBTVExternalLogger::LogSuperstarStatus(bool bEnabled) {
    if (m_bSuperstarLogged || !bEnabled) return;
    const CPlayer* player = ActivePlayer();
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    // Any missing piece just returns without setting the flag, so the entry is tried again on each
    // update until the statistics have arrived, and is then written once.
    if (!superstar || !superstar->IsStatsReadySeen() || !superstar->IsLevelReceived()) return;
    Log::Print(m_uLogChannel, "SuperstarStatus", "Superstar Status: %u\nSuperstar XP: %u\nPercent Through Stats: %u\n",
               superstar->GetStatus(), superstar->GetXpTotal(), superstar->GetPercentToLevel());
    m_bSuperstarLogged = 1;
}

// ---- inventory listing -----------------------------------------------------

void CGameponentQBTVExternalLogger::UpdateInventoryLog(bool bEnabled) {
    // The pending flag starts out true and is cleared here, so one listing runs. Its query may go
    // out while a log write is pending; only the printing below waits for the sink.
    if (m_eInventoryState == kInventoryIdle) {
        if (!m_bInventoryListPending) return;
        m_bInventoryListPending = false;
        m_uInventoryPage = 0;
        RequestInventoryPage();
        // Set even when the request failed at once: the completion flag is then already up, and
        // the next enabled update prints an empty page and returns to idle.
        m_eInventoryState = kInventoryPageRequested;
        return;
    }
    if (m_eInventoryState != kInventoryPageRequested || !m_bInventoryPageDone || !bEnabled) return;
    // Must be cleared before the next page is requested, because a failed request raises it again
    // immediately. Clearing it afterwards would lose that signal and the listing would wait for
    // good.
    m_bInventoryPageDone = false;
    const IInventory* inventory = InventoryCache::GetInventory();
    Log::Print(m_uLogChannel, "InventoryItem", "Play Tokens: %u\n", inventory ? inventory->GetPlayTokens() : 0u);
    const u32 rows = m_uInventoryRowCount;
    for (u32 i = 0; i < rows; ++i)
        Log::Print(m_uLogChannel, "InventoryItem", "ID: %u, Quantity: %u\n", m_aInventoryRows[i].m_uItemId,
                   m_aInventoryRows[i].m_uQuantity);
    // A full page means more rows may follow. With 250 items the pages hold 100, 100 and 50 rows;
    // with exactly 200 a third, empty page ends the listing. The play tokens are printed again
    // with each page.
    if (rows == kPageRows) {
        ++m_uInventoryPage;
        RequestInventoryPage();
    } else {
        m_eInventoryState = kInventoryIdle;
    }
}

void CGameponentQBTVExternalLogger::RequestInventoryPage() {
    // Emptied before submitting, since the worker appends rows from index 0 once the query runs.
    m_uInventoryRowCount = 0;
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kInventoryPageQuery);
    request->SetCallbacks(SqlRequest::Bind(this, &CGameponentQBTVExternalLogger::BindInventoryQuery),
                          SqlRequest::Row(this, &CGameponentQBTVExternalLogger::OnInventoryRow),
                          SqlRequest::Done(this, &CGameponentQBTVExternalLogger::OnInventoryQueryDone));
    // Cleared first so that a non-null member after the submit can only mean this request was
    // accepted, not that an earlier page's request was left over.
    m_InventoryRequest = Pointer<SqlRequest>();
    if (IInventory* inventory = InventoryCache::GetInventory())
        inventory->SubmitRequest(m_InventoryRequest, request);
    // A page that cannot be asked for counts as an empty answer, so the
    // listing ends instead of waiting for a completion that never comes.
    if (!m_InventoryRequest) {
        request->Reset();
        m_bInventoryPageDone = true;
    }
}

void CGameponentQBTVExternalLogger::BindInventoryQuery(SqlStatement* statement) {
    // The page number is read on the worker, so the game thread changes it only before submitting
    // a request, not while one is running. Page 2 binds offset 200.
    statement->BindInt(statement->GetParameterIndex("@offset"), i32(m_uInventoryPage * kPageRows));
    statement->BindInt(statement->GetParameterIndex("@rows"), i32(kPageRows));
}

u32 CGameponentQBTVExternalLogger::OnInventoryRow(SqlStatement* statement) {
    const u32 id = u32(statement->GetInt(0));
    const u32 quantity = u32(statement->GetInt(1));
    // Keeps a row delivered after the stop answer from running past the array. The 100th row is
    // stored at index 99 and makes the count 100, so that call already returns 0.
    if (m_uInventoryRowCount < kPageRows) {
        m_aInventoryRows[m_uInventoryRowCount] = {id, quantity};
        ++m_uInventoryRowCount;
    }
    return m_uInventoryRowCount < kPageRows ? 1u : 0u;
}

void CGameponentQBTVExternalLogger::OnInventoryQueryDone() {
    // With the finished request released, DropInventoryRequest has nothing left to cancel. The
    // rows are not printed here but in UpdateInventoryLog, which can wait for the sink.
    m_InventoryRequest = Pointer<SqlRequest>();
    m_bInventoryPageDone = true;
}

// ---- song end --------------------------------------------------------------

void CGameponentQBTVExternalLogger::WriteSongRecord() {
    if (const auto* track = static_cast<const SScheduledTrack*>(m_TrackData.m_pScheduledTrack))
        Log::Print(m_uLogChannel, "Track", "TrackId: %d\n", i32(track->m_uTrackId));
    LogVideoResolution();
    LogDifficulty();
    // A song without errors gets no entry at all, rather than one with a count of zero.
    if (m_uErrorCount != 0)
        Log::Print(m_uLogChannel, "OnlineErrors", "Error Count: %u\nLast Error Type: %s\nLast Error String ID: %s\n",
                   m_uErrorCount, OnlineErrorName(m_iLastErrorType), m_szLastErrorText.c_str());
    LogEquippedItems();
}

void CGameponentQBTVExternalLogger::LogVideoResolution() {
    // Reads "Invalid" if no valid level has been seen yet, as the last level is then still -2.
    Log::Print(m_uLogChannel, "VideoResolution", "Current LOD: %s\nNum LOD Changes: %u\n", LodName(m_iLastLod),
               m_uLodChanges);
    // The slot index is the level value itself, so slots 0, 1 and 2 print as High, Medium and Low.
    for (u32 i = 0; i < m_uLodSlots && i < kLodSlots; ++i)
        Log::Print(m_uLogChannel, "VideoResoltuion", "Time spent on LOD %s (in seconds): %.2f\n", LodName(i32(i)),
                   f64(m_afLodTime[i]));
}

void CGameponentQBTVExternalLogger::LogDifficulty() {
    // The last difficulty survives the reset, so a song may show zero changes and still name its
    // finish difficulty; -1 prints as "Difficulty Not Set".
    Log::Print(m_uLogChannel, "Difficulty", "Num Difficulty Changes: %u\nFinish Difficulty: %s\n",
               m_uDifficultyChanges, DifficultyName(m_iLastDifficulty));
    for (u32 i = 0; i < m_uDifficultySlots && i < kDifficultySlots; ++i)
        Log::Print(m_uLogChannel, "Difficulty", "Time spent at %s (in seconds): %.2f\n", DifficultyName(i32(i)),
                   f64(m_afDifficultyTime[i]));
}

void CGameponentQBTVExternalLogger::LogEquippedItems() {
    const CPlayer* player = ActivePlayer();
    const IInventory* inventory = InventoryCache::GetInventory();
    if (!player || !inventory) return;
    const i32 playerIndex = player->GetPlayerIndex();
    const IExternalLoggerServices* services = Services();
    for (i32 type = 0; type < i32(kShopItemTypes); ++type) {
        const SEnabledItem* item = inventory->FindEnabledItemOfType(type, playerIndex);
        // A type with nothing enabled for this player is left out, so the entries can number fewer
        // than the types.
        if (!item) continue;
        const char* name = services ? services->GetShopItemTypeName(type) : nullptr;
        Log::Print(m_uLogChannel, "EquippedItem", "Slot: %s, ID: %u\n", name ? name : kUnknown, u32(item->m_iItemId));
    }
}
