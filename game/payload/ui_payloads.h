#pragma once
// Payloads of the front end, onboarding, errors, online features, commerce,
// rivals, rewards and telemetry.
#include "game/payload/option_payloads.h"
#include "game/payload/payload_value_items.h"
#include "game/payload/player_payloads.h"

struct CZeruzevuraRecord;

namespace Json {
class Value;
}
class IInventory;
class IBankBalance;

// ---------------------------------------------------------------------------
// Dialogs, errors and menus.

class CEventDataSpinnerShow : public IObject {
    ENGINE_PAYLOAD(CEventDataSpinnerShow)
    CFixedString<128> m_szText;
};

class CEventDataWarningShow : public IObject {
    ENGINE_PAYLOAD(CEventDataWarningShow)
    CFixedString<128> m_szText;
};

class CErrorData : public IObject {
    ENGINE_PAYLOAD(CErrorData)
    CFixedString<128> m_szTitle;
    CFixedString<768> m_szMessage;
};

class CEventDataOnlineError : public IObject {
    ENGINE_PAYLOAD(CEventDataOnlineError)
    i32 m_iSource = -1;
    i32 m_iCode = -1;
    i32 m_iValueC = -1;
    i32 m_iValueD = -1;
    CFixedString<128> m_szOptionKey{"STR_INVALID"};
    CFixedString<128> m_szDescriptionKey{"STR_INVALID"};
};

class CEventUILegendActivated : public IObject {
    ENGINE_PAYLOAD(CEventUILegendActivated)
    u32 m_uValueA = 0;
    u32 m_uValueB = 0;
    SMenuLegendRecord m_tLegend;
};

class CEventUILegendDeactivated : public IObject {
    ENGINE_PAYLOAD(CEventUILegendDeactivated)
    u32 m_auValues[3]{};
};

// A menu entered or left: its breadcrumb on the channel guide's trail. The
// menu posts the flag clear; set, the next event of the same kind is passed
// over.
class CMenuBreadcrumbEventData : public IObject {
    ENGINE_PAYLOAD(CMenuBreadcrumbEventData)
    CFixedString<128> header;
    CFixedString<128> text;
    u8 flag = 0;
};

class CEventUIHeaderActivated : public IObject {
    ENGINE_PAYLOAD(CEventUIHeaderActivated)
    u32 m_uKind = 0;
    SMenuHeaderRecord m_tHeader;
};

class CEventUIDynamicContentButtonPressed : public IObject {
    ENGINE_PAYLOAD(CEventUIDynamicContentButtonPressed)
    i32 m_iPlayerIndex = -1;
    CPlayer* m_pPlayer = nullptr;
    i32 m_iGuitarIndex = -1;
    i32 m_iButton = -1;
    i32 m_iValue = -1;
};

class CEventUIDynamicContentRegisterButton : public IObject {
    ENGINE_PAYLOAD(CEventUIDynamicContentRegisterButton)
    i32 m_iButtonID = -1;
    i32 m_iButton = -1;
};

class CEventUIDynamicContentUnregisterButton : public IObject {
    ENGINE_PAYLOAD(CEventUIDynamicContentUnregisterButton)
    i32 m_iButtonID = -1;
    i32 m_iButton = -1;
};

class CEventDataUIDynamicContentMovieLoaded : public IObject {
    ENGINE_PAYLOAD(CEventDataUIDynamicContentMovieLoaded)
    CFixedString<260> m_szMovie;
    CFixedString<260> m_szName;
    u32 m_uValueA = 0;
    u32 m_uValueB = 0;
    CTimeValue m_tTime;
};

// ---------------------------------------------------------------------------
// Onboarding and test controls.

class CEventUIOnboardingInputRequested : public IObject {
    ENGINE_PAYLOAD(CEventUIOnboardingInputRequested)
    u32 m_uInput = 0;
};

class CEventDataOnboardingEntered : public IObject {
    ENGINE_PAYLOAD(CEventDataOnboardingEntered)
    i32 m_iChannelId = -1;  // the onboarding's first channel
};

class CEventDataOnboardingHUDFeature : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataOnboardingHUDFeature)
    u32 m_uFeature = 0;
};

class CEventDataOnboardingHUDFeatureIntroEntered : public CEventDataOnboardingHUDFeature {
    ENGINE_PAYLOAD(CEventDataOnboardingHUDFeatureIntroEntered)
    f32 m_fValue = 0.0f;  // the highlight's value, fractions included
};

class CEventDataOnboardingHUDFeatureSetVisible : public CEventDataOnboardingHUDFeature {
    ENGINE_PAYLOAD(CEventDataOnboardingHUDFeatureSetVisible)
    bool m_bVisible = false;
    bool m_bImmediate = false;
};

class CEventDataOnboardingHUDFeatureFade : public CEventDataOnboardingHUDFeature {
    ENGINE_PAYLOAD(CEventDataOnboardingHUDFeatureFade)
    f32 m_fDuration = 0.3f;
    f32 m_fTargetAlpha = 1.0f;
};

class CEventDataOnboardingMenuOptionIntroEntered : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataOnboardingMenuOptionIntroEntered)
    CFixedString<128> m_szMenuSystem;
    CFixedString<128> m_szMenu;
    CFixedString<128> m_szOption;
    f32 m_fValue = 0.0f;
};

class CEventDataUIOnboardingDisableOptionsRequested : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataUIOnboardingDisableOptionsRequested)
    static constexpr u32 kMaxOptions = 32;
    u32 m_auOptions[kMaxOptions]{};
    u32 m_uOptionCount = 0;
    // The names as given (copies: a queued listener reads them after the
    // poster's texts are gone), and the ids their hashes make.
    CFixedString<128> m_szMenuSystem;
    CFixedString<128> m_szMenu;
    CFixedString<128> m_aszOptions[kMaxOptions];

    // False, and nothing added, once 32 are held.
    bool AddOption(const char* name) {
        if (m_uOptionCount >= kMaxOptions) return false;
        m_aszOptions[m_uOptionCount].Assign(name ? name : "");
        m_auOptions[m_uOptionCount++] = HashName(name ? name : "").Value();
        return true;
    }

    // Copies up to 32 ids; the count says how many are valid.
    void SetOptions(const u32* ids, u32 count) {
        m_uOptionCount = count < kMaxOptions ? count : kMaxOptions;
        for (u32 i = 0; i < m_uOptionCount; ++i) m_auOptions[i] = ids[i];
    }
};

class CEventDataUIOnboardingLockOptionsRequested : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataUIOnboardingLockOptionsRequested)
    static constexpr u32 kMaxOptions = 32;
    u32 m_auOptions[kMaxOptions]{};
    u32 m_uOptionCount = 0;
    // The names as given (copies: a queued listener reads them after the
    // poster's texts are gone), and the ids their hashes make.
    CFixedString<128> m_szMenuSystem;
    CFixedString<128> m_szMenu;
    CFixedString<128> m_aszOptions[kMaxOptions];

    // False, and nothing added, once 32 are held.
    bool AddOption(const char* name) {
        if (m_uOptionCount >= kMaxOptions) return false;
        m_aszOptions[m_uOptionCount].Assign(name ? name : "");
        m_auOptions[m_uOptionCount++] = HashName(name ? name : "").Value();
        return true;
    }

    void SetOptions(const u32* ids, u32 count) {
        m_uOptionCount = count < kMaxOptions ? count : kMaxOptions;
        for (u32 i = 0; i < m_uOptionCount; ++i) m_auOptions[i] = ids[i];
    }
};

class CEventDataMonkeyControlOnOff : public IObject {
    ENGINE_PAYLOAD(CEventDataMonkeyControlOnOff)
    bool m_bOn = false;
};

class CEventDataMonkeyControlAssetOnOff : public CEventDataMonkeyControlOnOff {
    ENGINE_PAYLOAD(CEventDataMonkeyControlAssetOnOff)
    i32 m_iAsset = -1;
};

class CEventDataMonkeyControlServiceOnOff : public CEventDataMonkeyControlOnOff {
    ENGINE_PAYLOAD(CEventDataMonkeyControlServiceOnOff)
    i32 m_iService = -1;
};

class CEventDataSetSimulatedError : public IObject {
    ENGINE_PAYLOAD(CEventDataSetSimulatedError)
    u32 m_uError = 0;  // zeroed: a payload never carries stale memory
};

// ---------------------------------------------------------------------------
// Progress, rewards, bank and inventory.

class CEventDataAward : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataAward)
    CFixedString<32> m_szAward;
    i32 m_iValueA = -1;
    i32 m_iValueB = -1;
    u32 m_uValueC = 0;
    u32 m_uValueD = 0;
};

class CEventDataLeveledUp : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataLeveledUp)
    u32 m_uLevel = 0;
};

class CEventDataSongUnlocked : public IObject {
    ENGINE_PAYLOAD(CEventDataSongUnlocked)
    i32 m_iSongID = -1;
    u32 m_uKind = 2;
};

class CEventAchievementProgressUpdated : public IObject {
    ENGINE_PAYLOAD(CEventAchievementProgressUpdated)
    u32 m_uAchievement = 0;  // zeroed: a payload never carries stale memory
    u32 m_uProgress = 0;
    bool m_bComplete = false;
};

class CEventGameProgressUpdated : public IObject {
    ENGINE_PAYLOAD(CEventGameProgressUpdated)
    f32 m_fPercent = 0.0f;
};

class CEventDataSongGoalAchieved : public IObject {
    ENGINE_PAYLOAD(CEventDataSongGoalAchieved)
    static constexpr u32 kMaxGoals = 6;
    i32 m_iSongID = -1;
    u32 m_auNewGoals[kMaxGoals]{};
    u32 m_uNewGoalCount = 0;
    u32 m_auSongGoals[kMaxGoals]{};
    u32 m_uSongGoalCount = 0;

    // Fills the payload from a goal notification: "SongId", then each
    // element of "NewGoals" and "SongGoals" minus 1 until six are held.
    // False (payload unchanged) without a usable "SongId"; elements that
    // are not goal numbers (whole numbers from 1) are skipped.
    bool Read(const Json::Value& notification);
};

class CEventDataRewardPackResult : public IObject {
    ENGINE_PAYLOAD(CEventDataRewardPackResult)
    SRewardPack m_tPack;
};

// Owns its records: a copy copies them.
class CEventDataRewardPackItemResult : public IObject {
    ENGINE_PAYLOAD(CEventDataRewardPackItemResult)
    static constexpr u32 kInitialRoom = 8;
    CEventDataRewardPackItemResult() { m_aItems.Reserve(kInitialRoom); }
    // The copy allocates where the source does, with the source's room.
    CEventDataRewardPackItemResult(const CEventDataRewardPackItemResult& o)
        : IObject(o), m_aItems(o.m_aItems.Allocator()) {
        m_aItems.Reserve(o.m_aItems.Capacity() > kInitialRoom ? o.m_aItems.Capacity() : kInitialRoom);
        for (const SRewardPackItem& r : o.m_aItems) m_aItems.PushBack(r);
    }
    CEventDataRewardPackItemResult& operator=(const CEventDataRewardPackItemResult&) = delete;

    PodArray<SRewardPackItem> m_aItems;
};

// The bank balance published with EVENT_PLAYER_BANK_BALANCE_CREATED.
class CEventDataBankUpdated : public IObject {
    ENGINE_PAYLOAD(CEventDataBankUpdated)
    IBankBalance* m_pBank = nullptr;
};

// The inventory published with EVENT_QBTV_INVENTORY_CREATED.
class CEventDataInventoryUpdated : public IObject {
    ENGINE_PAYLOAD(CEventDataInventoryUpdated)
    IInventory* m_pInventory = nullptr;
};

// The inventory's record of an item a player has enabled (SEnabledItem).
struct CInventoryItem {
    static constexpr i32 kTypeInvalid = -2;
    static constexpr u32 kDefaultRequest = 1000;
    i32 m_iPlayer = -1;  // the player who enabled it
    i32 m_iItemId = -1;
    u32 m_uCount = 0;
    i32 m_iItemType = kTypeInvalid;
    bool m_bHasCount = false;          // each use consumes one of the count
    u32 m_uRequest = kDefaultRequest;  // the revision its data is asked for with
    ContentHandle m_content;
};

class CEventDataInventoryItemEnabled : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataInventoryItemEnabled)
    // The item's id, for a poster that keeps no record of it.
    u32 m_uItem = 0;
    // The inventory's record; it outlives the post.
    const CInventoryItem* m_pItem = nullptr;
};

class CEventDataInventoryItemAcquired : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataInventoryItemAcquired)
    static constexpr i32 ESHOPITEM_INVALID = -2;
    CFixedString<135> m_szName;
    CFixedString<240> m_szDescription;
    i32 m_iItemId = -1;
    u32 m_uQuantity = 0;        // owned now
    u32 m_uAmountAcquired = 0;  // of those, gained by this acquisition
    i32 m_iItemType = ESHOPITEM_INVALID;
    i64 m_iExpireTime = 0;  // milliseconds; 0 when unset
    u32 m_uSource = 0;      // 1 page, 2 page of given items, 3 product, 4 VIP pack
};

class CEventData_InventoryPageReceived : public IObject {
    ENGINE_PAYLOAD(CEventData_InventoryPageReceived)
    static constexpr u32 kMaxItems = 80;
    // The page kind: 1 a page of the whole inventory, 2 the answer about
    // given items.
    enum : u32 { PAGE_INVENTORY = 1, PAGE_GIVEN_ITEMS = 2 };
    SInventoryPageRecord m_aItems[kMaxItems];
    u32 m_uItemCount = 0;
    u32 m_uPageKind = 0;

    bool AddItem(const SInventoryPageRecord& item) {
        if (m_uItemCount >= kMaxItems) return false;
        m_aItems[m_uItemCount++] = item;
        return true;
    }
};

class CEventData_InventoryCouponsPageReceived : public IObject {
    ENGINE_PAYLOAD(CEventData_InventoryCouponsPageReceived)
    static constexpr u32 kMaxCoupons = 80;
    SInventoryCouponRecord m_aCoupons[kMaxCoupons];
    u32 m_uCouponCount = 0;

    bool AddCoupon(const SInventoryCouponRecord& coupon) {
        if (m_uCouponCount >= kMaxCoupons) return false;
        m_aCoupons[m_uCouponCount++] = coupon;
        return true;
    }
};

class CEventDataMarketplaceResponse : public IObject {
    ENGINE_PAYLOAD(CEventDataMarketplaceResponse)
    u32 m_uResult = 0;
};

class CEventDataMarketplacePurchaseResponse : public CEventDataMarketplaceResponse {
    ENGINE_PAYLOAD(CEventDataMarketplacePurchaseResponse)
    u32 m_auValues[2]{};
    CFixedString<25> m_szProductID;
    i32 m_iState = -2;
    i32 m_iQuantity = -1;
    u32 m_uValue = 0;
    i32 m_iBalance = -1;
};

class CEventDataMarketplaceConsumeResponse : public CEventDataMarketplaceResponse {
    ENGINE_PAYLOAD(CEventDataMarketplaceConsumeResponse)
    u32 m_auValues[2]{};  // the consumed item's 64-bit id, low word first
    CFixedString<25> m_szProductID;
    i32 m_iState = -2;
    u32 m_uQuantity = 0;  // how many were consumed
};

class CEventDataMarketplaceCurrencyResponse : public CEventDataMarketplaceResponse {
    ENGINE_PAYLOAD(CEventDataMarketplaceCurrencyResponse)
    u32 m_auValues[2]{};  // zeroed: a payload never carries stale memory
};

class CEventData_RoyaltyMode : public IObject {
    ENGINE_PAYLOAD(CEventData_RoyaltyMode)
    u32 m_uMode = 0;
};

class CEventData_PlayPassAuditLogReceived : public IObject {
    ENGINE_PAYLOAD(CEventData_PlayPassAuditLogReceived)
    CFixedString<25> m_szPlayPass;
};

class CEventData_AuditLogFailure : public IObject {
    ENGINE_PAYLOAD(CEventData_AuditLogFailure)
    u32 m_uReason = 0;
};

class CEventDataUserStorageDelay : public IObject {
    ENGINE_PAYLOAD(CEventDataUserStorageDelay)
    f32 m_fDelay = 0.0f;  // seconds
};

class CEventDataCRM : public IObject {
    ENGINE_PAYLOAD(CEventDataCRM)
    i32 m_iValueA = -1;
    i32 m_iValueB = -1;
    i32 m_iValueC = -1;
    u32 m_uValueD = 0;
    i32 m_iValueE = -1;
    SCrmData m_tCrmData;
    u32 m_uCount = 0;
    u32 m_uValueF = 0;
    i32 m_iValueG = -1;
    f32 m_fValue = -999.0f;
    ContentHandle m_tContent;
};

class CEventDataQEXSignIn : public IObject {
    ENGINE_PAYLOAD(CEventDataQEXSignIn)
    u32 m_auValues[2]{};
};

class CEventDataABTestGroup : public IObject {
    ENGINE_PAYLOAD(CEventDataABTestGroup)
    CFixedString<8> m_szGroup;
};

// ---------------------------------------------------------------------------
// Telemetry.

class CEventDataSession : public IObject {
    ENGINE_PAYLOAD(CEventDataSession)
    CEventDataSession() = default;
    CEventDataSession(i32 sessionID, u32 userID, const char* sessionName, const char* contextName, bool flag)
        : m_iSessionID(sessionID), m_uUserID(userID), m_tSessionName(sessionName), m_tContextName(contextName),
          m_tFlag(flag) {}
    i32 m_iSessionID = -1;
    u32 m_uUserID = 0;
    // Telemetry value items: their destruction unregisters them.
    CPayloadTextItem<32> m_tSessionName;
    CPayloadTextItem<32> m_tContextName;
    CPayloadTextItem<85> m_tText;
    CPayloadFlagItem m_tFlag;
};

class CEventDataTelemetryGameSessionStarted : public IObject {
    ENGINE_PAYLOAD(CEventDataTelemetryGameSessionStarted)
    const void* m_pSession = nullptr;
};

class CTelemetryEvent_RewardCache : public IObject {
    ENGINE_PAYLOAD(CTelemetryEvent_RewardCache)
    bool m_bCacheEmpty = false;
    CFixedString<128> m_szDescription{"Not Set"};
};

class CTelemetryEvent_FileDownloads : public IObject {
    ENGINE_PAYLOAD(CTelemetryEvent_FileDownloads)
    CFixedString<1024> m_szDescription{"Not Set"};
};

// What a song session gives the real-time samples: its clock, its players
// (each a mask of its roles and the user it plays for) and four values per
// player slot (score, streak value, notes-hit percentage, result value).
class CRealTimeSampleBase : public IObject {
    ENGINE_PAYLOAD(CRealTimeSampleBase)
    static constexpr u32 kSlots = 6;
    struct SPlayer {
        u32 m_uRoles = 0;
        u32 m_uUser = 0;
        u32 m_uSlot = 0;
    };
    f32 m_fClock = 0.0f;
    u32 m_uPlayerCount = 0;
    SPlayer m_aPlayers[kSlots];
    u32 m_auValues[4][kSlots] = {};
    bool m_abActive[kSlots] = {};
    bool m_abFlags[kSlots] = {};
};

// ---------------------------------------------------------------------------
// Rivals, multiplayer and customisation.

class CEventDataRivalsRound : public IObject {
    ENGINE_PAYLOAD(CEventDataRivalsRound)
    u32 m_tRoundTime[2]{};  // low and high halves; zeroed, never stale
    u8 m_bFlag = 0;
};

class CEventDataRivalsPlayer : public IObject {
    ENGINE_PAYLOAD(CEventDataRivalsPlayer)
    UserID m_tUserID;
    u64 m_uRivalID = UserID::kInvalid;
};

// Whether rival challenges are open to a player ("OnlinePlayerID",
// "pairing"): an option every peer keeps, so the host can pair by it.
class CEventDataRivalsEnabled : public COptionsEventData {
    ENGINE_PAYLOAD(CEventDataRivalsEnabled)
    bool m_bPairing = false;
    // Another record differs when it is of another class or another value.
    bool Differs(const IObject* other) const {
        const auto* o = dynamic_cast<const CEventDataRivalsEnabled*>(other);
        return !o || o->m_uOnlinePlayerID != m_uOnlinePlayerID || o->m_bPairing != m_bPairing;
    }
};

class CEventDataZeruzevuraPlayer : public CEventDataRivalsPlayer {
    ENGINE_PAYLOAD(CEventDataZeruzevuraPlayer)
    i32 m_iIndex = -1;
    u32 m_uValue = 0;
    i32 m_iValue = -1;
    const CZeruzevuraRecord* m_pRecord = nullptr;  // not owned
    // 1 when the joining zeruzevura is announced as an activated rival.
    u32 m_bJoined = 0;
};

class CEventDataRivalsResultsReady : public IObject {
    ENGINE_PAYLOAD(CEventDataRivalsResultsReady)
    UserID m_tUserID;
    bool m_bResultA = false;
    bool m_bResultB = false;
    u32 m_uValue = 0;
};

class CEventDataRivalsUIStatsReady : public CEventDataRivalsPlayer {
    ENGINE_PAYLOAD(CEventDataRivalsUIStatsReady)
    CFixedString<260> m_szName;
    CFixedString<64> m_szText;
    i32 m_iState = -2;
};

class CEventDataRemotePlayerEvent : public IObject {
    ENGINE_PAYLOAD(CEventDataRemotePlayerEvent)
    UserID m_tUserID;
    u32 m_uValue = 0;
};

class CEventDataRemotePlayerUpdateData : public CEventDataRemotePlayerEvent {
    ENGINE_PAYLOAD(CEventDataRemotePlayerUpdateData)
    // The whole record travels with the payload, so a queued or deferred
    // copy holds every value.
    SRemotePlayerUpdate m_tUpdate;
};

class CEventLocalTotemPlayerInfoChanged : public IObject {
    ENGINE_PAYLOAD(CEventLocalTotemPlayerInfoChanged)
    // The track's entry for the gathered players' highest difficulty, then
    // two local players at most, each a player index (-1 none) and a name
    // of up to 32 characters.
    static constexpr u32 kMaxEntries = 2;
    u32 m_uValue = 0;
    STotemEntry m_aEntries[kMaxEntries];
    u32 m_uEntryCount = 0;

    bool AddEntry(const STotemEntry& entry) {
        if (m_uEntryCount >= kMaxEntries) return false;
        m_aEntries[m_uEntryCount++] = entry;
        return true;
    }
};

class CEventDataMultiplayerEnable : public IObject {
    ENGINE_PAYLOAD(CEventDataMultiplayerEnable)
    u32 m_auValues[4]{};  // zeroed: a payload never carries stale memory
};

// A participant by local user index (-1: none, a remote one) or by online
// user id.
class CEventDataCustomisationParticipantBase : public IObject {
    ENGINE_PAYLOAD(CEventDataCustomisationParticipantBase)
    i32 m_iSlot = -1;
    UserID m_tUserID;
};

// The asset id and the kind: for the loader 0 load the asset, 1 the
// participant requests it; the shop's requests carry the customisation
// kind (0 highway, 1 player card, 2 other).
class CEventDataCustomisationParticipantAssetIDReady : public CEventDataCustomisationParticipantBase {
    ENGINE_PAYLOAD(CEventDataCustomisationParticipantAssetIDReady)
    u32 m_uAssetID = 0;
    i32 m_iValue = -1;
};

class CEventDataCustomisationParticipantRemoved : public CEventDataCustomisationParticipantBase {
    ENGINE_PAYLOAD(CEventDataCustomisationParticipantRemoved)
};

class CEventDataCustomisationParticipantRequested : public CEventDataCustomisationParticipantBase {
    ENGINE_PAYLOAD(CEventDataCustomisationParticipantRequested)
    u32 m_uAssetID = 0;
    i32 m_iValue = -1;
};
