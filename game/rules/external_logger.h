#pragma once
// The channel and on-demand modes' session log: build and account, device
// set-up, the owned inventory, frame-rate extremes and, per song, the track,
// the time at each video quality level and difficulty, the online errors
// met and the items in use. Every entry goes to log channel 2 as a (tag,
// text) pair; whoever is bound to that channel stores it.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"
#include "game/session/game_mode_base.h"
#include "game/session/song_data.h"

#include <cfloat>

class SqlStatement;

// What the logger reads of the layers above the game: the marketplace
// manager, the channel-2 sink, the online user service, the build and
// server texts and the shop's item-type names. app/ installs it. Without
// it the session never starts (the marketplace is never ready), no file
// write is ever pending, account texts print empty and slots "Unknown".
class IExternalLoggerServices {
public:
    virtual ~IExternalLoggerServices() = default;
    // The marketplace manager has received the whole inventory.
    virtual bool IsMarketplaceReady() const = 0;
    // The channel-2 sink is writing one of its files.
    virtual bool IsLogWritePending() const = 0;
    virtual u64 GetOnlineUserID(u32 userIndex) const = 0;
    virtual void GetGamerTag(u32 userIndex, CFixedString<64>& out) const = 0;
    virtual const char* GetGameTitle() const = 0;
    virtual const char* GetBuildDate() const = 0;
    virtual const char* GetBuildTime() const = 0;
    virtual const char* GetAuthServerAddress() const = 0;
    virtual const char* GetRxnServerAddress() const = 0;
    // The shop item type's name; null for a type without one.
    virtual const char* GetShopItemTypeName(i32 type) const = 0;
};

namespace ExternalLoggerHooks {
// Not owned; null removes it.
void SetServices(IExternalLoggerServices* services);
IExternalLoggerServices* GetServices();
}  // namespace ExternalLoggerHooks

class CGameponentQBTVExternalLogger : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentQBTVExternalLogger)
public:
    static constexpr u32 kPageRows = 100;
    static constexpr u32 kDifficultySlots = 5;
    static constexpr u32 kLodSlots = 3;
    static constexpr u32 kShopItemTypes = 19;

    enum EDriverState : i32 { kWaitingForOnline = 0, kWaitingForInventory = 1, kRunning = 2 };
    enum EInventoryState : u32 { kInventoryIdle = 0, kInventoryPageRequested = 1 };

    struct SInventoryRow {
        u32 m_uItemId = 0;
        u32 m_uQuantity = 0;
    };

    CGameponentQBTVExternalLogger() = default;
    explicit CGameponentQBTVExternalLogger(i32 gameMode) : m_eGameMode(gameMode) {}
    ~CGameponentQBTVExternalLogger() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 timeStep) override;

    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnOnlineError(u32 context, u32 kind, u32 reserved, uptr payload);

    void WriteSessionStart();
    void WriteFrame(f32 fTimeStep);
    // Leaves the per-song statistics as they are.
    void WriteSongRecord();
    // Zeroes the per-song statistics; the current difficulty and video
    // level stay, so a change at the next song's start counts against them.
    void ResetSongStatistics();

    void LogOnlineInfo();
    void LogSuperstarStatus(bool bEnabled);
    void UpdateInventoryLog(bool bEnabled);
    void LogVideoResolution();
    void LogDifficulty();
    void LogEquippedItems();

    void RequestInventoryPage();
    // Database worker: the page's offset and size.
    void BindInventoryQuery(SqlStatement* statement);
    // Database worker: keeps the row; 0 (stop) once the page is full.
    u32 OnInventoryRow(SqlStatement* statement);
    // Game thread, from the inventory's walk of its finished requests.
    void OnInventoryQueryDone();

    // The name tables; "Unknown" for a value they do not hold.
    static const char* GameModeName(i32 value);
    static const char* GripName(i32 value);
    static const char* OnlineErrorName(i32 value);
    static const char* LodName(i32 value);
    static const char* DifficultyName(i32 value);

    i32 m_eGameMode = -1;
    u32 m_uLogChannel = 2;
    i32 m_eDriverState = kWaitingForOnline;
    CGameponentDataTrack m_TrackData;
    f32 m_fLowestFps = FLT_MAX;
    f32 m_fHighestFps = -FLT_MAX;
    u32 m_uErrorCount = 0;
    i32 m_iLastErrorType = -1;
    CFixedString<128> m_szLastErrorText;
    i32 m_iLastDifficulty = -1;
    u32 m_uDifficultyChanges = 0;
    f32 m_afDifficultyTime[kDifficultySlots] = {};
    u32 m_uDifficultySlots = 0;
    u32 m_bSuperstarLogged = 0;
    i32 m_iLastLod = -2;
    u32 m_uLodChanges = 0;
    f32 m_afLodTime[kLodSlots] = {};
    u32 m_uLodSlots = 0;
    SInventoryRow m_aInventoryRows[kPageRows] = {};
    u32 m_uInventoryRowCount = 0;
    u32 m_uInventoryPage = 0;
    u32 m_eInventoryState = kInventoryIdle;
    Pointer<SqlRequest> m_InventoryRequest;
    bool m_bInventoryListPending = true;
    bool m_bInventoryPageDone = false;
    // Subscribed to the inventory's updates for the component's life and
    // never bound.
    InventoryUpdatedCallback m_InventoryUpdated;

private:
    void Subscribe(bool on);
    // Empties the page query's delegates and lets go of it.
    void DropInventoryRequest();
    bool m_bSubscribed = false;
};
