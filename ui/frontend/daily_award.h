#pragma once
// The daily award's model: the five days of the "DailyAward" table, the
// items of each day's reward pack and the shop data (image and name) of
// each day's first item, read through the inventory's database once the
// game is online; and the reward and inventory notifications that tell
// which of today's items the player has just received. The game UI owns
// one and steps it every frame; the welcome screen and the channel guide
// read it. Game thread, except the request handlers (database worker).
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"

#include <mutex>

class SqlRequest;
class SqlStatement;
class CEventDataInventoryItemAcquired;

// One reward of a day: a reward-pack item, or the day's coins (type -2).
struct CRewardPackItem {
    // Shop item types the award resolves.
    static constexpr i32 kPlayTokenPack = 0;
    static constexpr i32 kPlayerCard = 2;
    static constexpr i32 kHighway = 3;
    static constexpr i32 kCoins = -2;
    static constexpr u32 kBlockWords = 7;

    i32 m_iItemId = -1;
    i32 m_iProductId = -1;
    i32 m_iItemType = kCoins;
    u32 m_uCount = 0;
    CFixedString<260> m_szImage;      // "img://" and the streamed location, once resolved
    CFixedString<256> m_szCountText;  // the count, or the shop item's name once resolved
    // Copied from the acquisition that matched the item.
    u32 m_uAcquisitionWord = 0;
    CFixedString<135> m_szAcquisitionName;
    CFixedString<240> m_szAcquisitionDescription;
    // Item id (-1: not matched), a word, quantity, type, three words.
    i32 m_aiAcquisitionBlock[kBlockWords] = {-1, 0, 0, -2, 0, 0, 0};
    ContentHandle m_tContent;
    bool m_bResolved = false;

    bool IsMatched() const { return m_aiAcquisitionBlock[0] != -1; }
};

struct SRewardItemList {
    static constexpr u32 kMaxItems = 8;
    CRewardPackItem m_aItems[kMaxItems];
    u32 m_uCount = 0;

    // False, nothing changed, when full.
    bool PushBack(const CRewardPackItem& item);
    // Moves the items from the position on up one slot; appends at the end.
    // False, nothing changed, when full or past the end.
    bool InsertAt(u32 position, const CRewardPackItem& item);
    void Clear();
};

struct SDailyAward {
    u32 m_uDay = 0;
    u32 m_uRewardpackId = 0;
    SRewardItemList m_tItems;
};

// One recorded acquisition.
struct SAcquiredItem {
    u32 m_uWord = 0;
    CFixedString<135> m_szName;
    CFixedString<240> m_szDescription;
    i32 m_aiBlock[CRewardPackItem::kBlockWords] = {-1, 0, 0, -2, 0, 0, 0};
    // Has matched an award item (each acquisition matches one at most).
    bool m_bApplied = false;

    i32 GetItemId() const { return m_aiBlock[0]; }
    u32 GetQuantity() const { return u32(m_aiBlock[2]); }
    i32 GetItemType() const { return m_aiBlock[3]; }
    static SAcquiredItem From(const CEventDataInventoryItemAcquired& payload);
};

// What the front end's binders show of a reward; the defaults are the
// string-table keys of a generic reward.
class CRewardDisplayInfo {
public:
    CRewardDisplayInfo() = default;
    virtual ~CRewardDisplayInfo() = default;
    virtual const char* GetHeader() const { return m_szHeader.c_str(); }
    virtual const char* GetDescription() const { return m_szDescription.c_str(); }
    virtual const char* GetTexture1() const { return m_aszTextures[0].c_str(); }
    virtual const char* GetTexture2() const { return m_aszTextures[1].c_str(); }
    virtual const char* GetTexture3() const { return m_aszTextures[2].c_str(); }
    virtual u32 GetValue() const { return m_uValue; }
    virtual const char* GetText() const { return m_szText.c_str(); }
    virtual i32 GetWord1() const { return m_iWord1; }
    virtual i32 GetWord2() const { return m_iWord2; }
    virtual bool GetFlag() const { return m_bFlag; }
    virtual i32 GetWord3() const { return m_iWord3; }

    CFixedString<128> m_szHeader{"STR_DEFAULT_REWARD_HEADER"};
    CFixedString<128> m_szDescription{"STR_DEFAULT_REWARD_DESCRIPTION"};
    CFixedString<128> m_aszTextures[3] = {CFixedString<128>("STR_DEFAULT_REWARD_TEXTURE"),
                                          CFixedString<128>("STR_DEFAULT_REWARD_TEXTURE"),
                                          CFixedString<128>("STR_DEFAULT_REWARD_TEXTURE")};
    u32 m_uValue = 0;
    CFixedString<128> m_szText;
    i32 m_iWord1 = -1;
    i32 m_iWord2 = 0;
    bool m_bFlag = false;
    i32 m_iWord3 = -2;
};

// Sends the reward-cache telemetry record of the coins reader, when the
// telemetry is installed.
void SendRewardCacheTelemetry();

class CDailyAwardCache {
public:
    static constexpr u32 kDays = 5;
    static constexpr u32 kMaxAcquisitions = 32;
    static constexpr const char* kAwardQuery = "SELECT Day, Coins, RewardpackId FROM DailyAward;";
    static constexpr const char* kPackQuery = "GetRewardPackItems";
    static constexpr const char* kHighwayQuery = "ShopGetSingleHighway";
    static constexpr const char* kPlayerCardQuery = "ShopGetPlayerCard";
    enum EState : u32 { kIdle = 0, kReadTable = 1, kReadPack = 2, kReadShopItem = 3 };

    // Subscribes its four notifications when the event manager runs.
    CDailyAwardCache();
    ~CDailyAwardCache();
    CDailyAwardCache(const CDailyAwardCache&) = delete;
    CDailyAwardCache& operator=(const CDailyAwardCache&) = delete;

    // One step of the loading; waits (no error) while a request is pending,
    // the game is offline or the inventory is not ready.
    void Update();
    bool HasNewAward() const;
    // The day-th award (1-based) once the table is loaded; false, out
    // untouched, otherwise.
    bool GetAward(u32 day, SDailyAward& out) const;

    u32 GetState() const { return m_uState; }
    bool IsDone() const { return m_bDone; }
    bool IsTableLoaded() const { return m_bTableLoaded; }
    bool IsCoinsUpdateSeen() const { return m_bCoinsUpdateSeen; }
    bool ArePlayTokensSeen() const { return m_bPlayTokensSeen; }
    bool IsRequestPending() const { return bool(m_pPending); }
    u32 GetAwardCount() const;
    u32 GetCurrentDay() const { return m_uCurrentDay; }
    u32 GetResolvingDay() const { return m_uResolvingDay; }
    u32 GetPendingQuantity() const { return m_uPendingQuantity; }
    u32 GetAcquisitionCount() const { return m_uAcquisitionCount; }

    // The welcome screen's names for the same model.
    bool IsFinished() const { return m_bDone; }
    bool GetDay(u32 day, SDailyAward& out) const { return GetAward(day, out); }
    bool HasRewardToday() const { return HasNewAward(); }
    u32 GetPlayTokenBonus() const { return m_uPendingQuantity; }

    void OnWelcomeExited(u32 context, u32 kind, u32 reserved, uptr value);
    void OnItemAcquired(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCoinsUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    void OnDailyAward(u32 context, u32 kind, u32 reserved, uptr value);

private:
    static bool CanQuery();
    bool Queue(const Pointer<SqlRequest>& request);
    void Subscribe(bool on);
    void ApplyAcquisitions();
    void NextDay();

    // Request handlers (database worker, while the request is pending).
    u32 DailyAwardRow(SqlStatement* row);
    void DailyAwardDone();
    void BindPack(SqlStatement* statement);
    u32 PackItemRow(SqlStatement* row);
    void PackItemDone();
    void BindShopItem(SqlStatement* statement);
    u32 ShopItemRow(SqlStatement* row);
    void ShopItemDone();

    u32 m_uState = kIdle;
    bool m_bDone = false;
    bool m_bTableLoaded = false;
    bool m_bCoinsUpdateSeen = false;
    bool m_bPlayTokensSeen = false;
    Pointer<SqlRequest> m_pPending;
    // The awards are written by the worker's row handlers while the game
    // thread may apply an acquisition: the lock keeps the two apart.
    mutable std::mutex m_tLock;
    SDailyAward m_aAwards[kDays];
    u32 m_uAwardCount = 0;
    u32 m_uCurrentDay = 0;
    u32 m_uResolvingDay = 1;
    u32 m_uPendingQuantity = 0;
    SAcquiredItem m_aAcquisitions[kMaxAcquisitions];
    u32 m_uAcquisitionCount = 0;
    bool m_bSubscribed = false;
    bool m_bNotificationsSubscribed = false;
};

// The welcome screen's name for it.
using CDailyAward = CDailyAwardCache;
