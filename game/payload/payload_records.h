#pragma once
// Records that payloads carry on behalf of the subsystems that own them
// (content, channel schedule, play rules, online, progression, shop). Each
// holds what a payload needs to carry and copies as a value.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/ref/ref_counted.h"
#include "core/time/time_value.h"
#include "game/payload/content_handle.h"
#include "storage/asset/asset_manager.h"

#include <cstring>

class CPlayer;

// Bounded copy of a text into a character array, always terminated.
template <u32 N>
inline void CopyText(char (&out)[N], const char* text) {
    u32 n = 0;
    if (text)
        for (; n + 1 < N && text[n]; ++n) out[n] = text[n];
    out[n] = 0;
}

// A 64-bit online user id; the default is the online layer's invalid id.
class UserID {
public:
    static constexpr u64 kInvalid = ~u64(0);
    UserID() = default;
    explicit UserID(u64 id) : m_uId(id) {}
    virtual ~UserID() = default;
    UserID(const UserID&) = default;
    UserID& operator=(const UserID&) = default;
    u64 Get() const { return m_uId; }
    bool IsValid() const { return m_uId != kInvalid; }
    bool operator==(const UserID& o) const { return m_uId == o.m_uId; }

private:
    u64 m_uId = kInvalid;
};

// The shown state of one equipped vanta power, copied whole into events and
// published data.
struct CVantaPowerSlotInfo {
    enum EState : i32 { STATE_IDLE = 0, STATE_READY = 1, STATE_ACTIVE = 2 };
    CFixedString<64> m_szName{"Not initialised"};
    i32 m_iPowerID = -1;           // inventory item id; the built-in power is 0
    i32 m_iPlayerIndex = -1;
    i32 m_iGuitarRoleIndex = -1;
    u8 m_bLimitedUses = 1;         // each activation consumes one unit
    i32 m_iState = STATE_IDLE;
    i32 m_iUsesLeft = -1;          // -1: unlimited
    u32 m_uStackedUses = 0;        // banked by completed vanta sections
    u8 m_bNotesActive = 1;
    u8 m_bBlockedByDifficulty = 0;
    i32 m_iIcon = 0;
    u8 m_bUsesVantaPowerNotes = 0;
    u8 m_bShouldUseCountdown = 0;
};

// One slot of a channel's programme: which song plays, when its window
// starts and ends on the channel clock, and the handle keeping the song's
// key registered. Copies hold their own reference.
struct SScheduledTrack {
    enum EPlayable : u32 { PLAYABLE_UNSET = 0, PLAYABLE_YES = 1, PLAYABLE_NO = 2 };
    enum ESource : u32 { SOURCE_CHANNEL = 0, SOURCE_ON_DEMAND = 1, SOURCE_ENTRY_REQUIREMENT = 2, SOURCE_PREMIUM_SHOW = 3 };
    static constexpr u32 kTrackKind = 3;

    CTimeValue m_tLeadIn;
    CTimeValue m_tLeadOut;
    CTimeValue m_tPlayOffset;
    CTimeValue m_tStart;
    u32 m_uTrackId = 0;  // 0: the slot has no song
    CTimeValue m_tPlayLength;
    CTimeValue m_tEnd;  // last millisecond of the slot
    CFixedString<32> m_szTrackId;
    CFixedString<128> m_szArtist;
    CFixedString<128> m_szTitle;
    CFixedString<128> m_szAuxText;
    u32 m_ePlayable = PLAYABLE_UNSET;
    u32 m_eSource = SOURCE_CHANNEL;
    u8 m_bHasAudio = 1;
    u8 m_bHasMarkup = 1;
    u8 m_bHasVideo = 1;
    u8 m_bIsRivalsMarker = 0;
    i32 m_iIntensity = -1;
    i32 m_iAuxValue = -1;
    i32 m_iLeaderboardId = -1;
    u8 m_bNoContent = 0;
    u32 m_uAudioRevision = 0;
    u32 m_uVideoRevision = 0;
    u32 m_uMarkupRevision = 0;
    u32 m_uCoverImageRevision = 0;
    u32 m_uMasterGenreId = 0;
    ContentHandle m_Content;

    f32 GetPlayOffsetSeconds() const { return f32(f64(m_tPlayOffset.GetMs()) / 1000.0); }
    // The derived fields of a filled record: the end (start + length - 1 ms),
    // the id text, and the song's handle with the row's key material (or,
    // for track 0, no content).
    void Complete(const u8* key, const u8* counter) {
        m_tEnd = CTimeValue::FromMs(m_tStart.GetMs() + m_tPlayLength.GetMs() - 1);
        m_szTrackId.Format("%d", static_cast<i32>(m_uTrackId));
        if (m_uTrackId != 0) {
            m_Content.Set(kTrackKind, static_cast<i32>(m_uTrackId), key, counter);
        } else {
            m_Content.Release();
            m_bNoContent = 1;
        }
    }
};

// The precache holder of a scheduled item: the batch of its latest
// precache request and a second reference the item's owner may hang on it.
class CContentPrecache {
public:
    CContentPrecache() = default;
    CContentPrecache(const CContentPrecache&) = default;
    CContentPrecache& operator=(const CContentPrecache&) = default;
    // Only drops the references (the batch first); a record cancels its
    // queued batch before its holder goes.
    virtual ~CContentPrecache() {
        m_pLoadJob.Reset();
        m_pResource.Reset();
    }
    // A job not yet done is cancelled (a finishing load wins the swap);
    // both references are dropped.
    void Cancel() {
        if (m_pLoadJob) m_pLoadJob->Cancel();
        m_pLoadJob.Reset();
        m_pResource.Reset();
    }
    bool IsEmpty() const { return !m_pLoadJob && !m_pResource; }

    // The precache of the item's asset: the load before is cancelled and
    // dropped, then one batch loads the path with the query parameter
    // "precache=true" ("&precache=true" after a query the path has); a
    // streamed location is read through the enciphered mount. A path
    // that would not fit 259 characters with it, or no asset manager, leaves
    // no job. The caller reads the outcome from the job's state.
    static constexpr u32 kPrecacheOption = 1;
    void Request(const CFixedString<260>& path);
    // False (out empty) when the rewritten path would not fit: a cut suffix
    // would ask for another asset.
    static bool BuildPrecachePath(const char* path, u32 length, CFixedString<260>& out);

    Pointer<CAssetManager::CBatch> m_pLoadJob;
    Pointer<IResource> m_pResource;
};

// One scheduled asset: content that must be on screen between a start and
// an end time of the channel clock.
class CScheduledContentRecord {
public:
    static constexpr u32 kInterfaceItemKind = 1;
    CScheduledContentRecord() = default;
    // Copies take every field; the load handle is copied as its references.
    CScheduledContentRecord(const CScheduledContentRecord&) = default;
    CScheduledContentRecord& operator=(const CScheduledContentRecord&) = default;
    // The reset first (it cancels a queued load and drops its references),
    // then the content handle; the holder then goes with nothing left to drop.
    virtual ~CScheduledContentRecord() {
        Clear();
        m_hContent.Release();
    }

    // The reset of a slot: kind 1, times 0, item id -1, texts emptied,
    // checksum zeroed, the load cancelled and dropped, timeline state 0,
    // fallback allowed again. The content handle is kept.
    void Clear() {
        m_uKind = kInterfaceItemKind;
        m_tStart = CTimeValue();
        m_tEnd = CTimeValue();
        m_szReserved.Assign("");
        m_szAssetFileName.Assign("");
        m_szAssetPath.Assign("");
        m_uItemId = ~u32(0);
        m_szTitle.Assign("");
        m_uChecksumLow = 0;
        m_uChecksumHigh = 0;
        m_szKeyName.Assign("");
        m_Load.Cancel();
        m_eTimelineState = 0;
        m_bLocalFallbackAllowed = 1;
        m_uPlatformItemId = 0;
        m_bLocalOnly = 0;
        m_uItemType = 0;
        m_uDataAssetRevision = 0;
        m_dReserved = 0.0;
        m_uReserved = 0;
        m_szDecryptionKey.Assign("");
        m_szDecryptionCounter.Assign("");
        m_bResolverFlag = 0;
        m_iChannel = 0;
        m_bFinal = 0;
        m_bAvailable = 0;
    }
    // The copy an event carries: no load, timeline state 0, fallback 1.
    void CopyForEvent(const CScheduledContentRecord& from) {
        *this = from;
        m_Load = CContentPrecache();
        m_eTimelineState = 0;
        m_bLocalFallbackAllowed = 1;
    }
    // Fills the record from a source of items (a channel's item row, a
    // premium show, a provider): the asset file name "%u.far" and the asset
    // path come from the platform item id; an empty key name becomes the
    // item's content key name. Key and counter (16 bytes each) set the
    // content handle only when both are given. Answers true.
    bool Init(u32 kind, const CTimeValue& start, const CTimeValue& end, u32 platformItemId, u32 itemId,
              const char* title, u64 checksumLow, u64 checksumHigh, const char* keyName, u32 type,
              u32 dataAssetRevision, const u8* key, const u8* counter, bool localOnly);
    // Not live (skipped by the timeline and the expiry) while the path is
    // empty, unless the entry was marked as taking its slot without an asset.
    bool IsLive() const { return m_bAvailable != 0 || m_szAssetPath.Length() != 0; }

    u32 m_uKind = kInterfaceItemKind;
    CTimeValue m_tStart;
    CTimeValue m_tEnd;
    CFixedString<32> m_szReserved;
    CFixedString<260> m_szAssetFileName;  // "%u.far" of the platform item id
    CFixedString<260> m_szAssetPath;
    u32 m_uItemId = 0;
    CFixedString<32> m_szTitle;
    u64 m_uChecksumLow = 0;
    u64 m_uChecksumHigh = 0;
    CFixedString<32> m_szKeyName;
    CContentPrecache m_Load;
    i32 m_eTimelineState = 0;
    u8 m_bLocalFallbackAllowed = 1;
    u32 m_uPlatformItemId = 0;
    u8 m_bLocalOnly = 0;
    u32 m_uItemType = 0;
    u32 m_uDataAssetRevision = 0;
    f64 m_dReserved = 0.0;
    u32 m_uReserved = 0;
    CFixedString<20> m_szDecryptionKey;
    CFixedString<20> m_szDecryptionCounter;
    u8 m_bResolverFlag = 0;
    ContentHandle m_hContent;
    i32 m_iChannel = 0;
    u8 m_bFinal = 0;
    u8 m_bAvailable = 0;
};

// One programme of a channel's schedule.
struct SChannelProgramme {
    CFixedString<128> m_szTitle;
    CFixedString<256> m_szDescription;
    u32 m_uValue = 0;
    CTimeValue m_tStart;
    CTimeValue m_tEnd;  // start + length
    i32 m_iProgrammeID = -1;
    u32 m_uEnvelopeImageRevision = 0;
    u32 m_uSquareImageRevision = 0;
    u32 m_uBlurredSquareImageRevision = 0;
    u32 m_uSmallEnvelopeImageRevision = 0;
    ContentHandle m_Content;  // kind 6, the programme id
};
using SProgrammeRecord = SChannelProgramme;

// One player's statistics at a section marker.
struct SPlayerSectionRecord {
    static constexpr u32 kRoles = 6;
    i32 m_iPlayerIndex = -1;
    CPlayer* m_pPlayer = nullptr;
    u32 m_uNotesHit = 0;
    u32 m_uNotesMissed = 0;
    u32 m_uScore = 0;
    u32 m_uStreak = 0;
    // The statistics snapshot: the player's id and role mask, and per role
    // (0 to 5) its score, multiplier, statistic, section score base (end of
    // track only), hit percentage and streak; 0 for roles not held.
    i32 m_iPlayerId = -1;
    u32 m_uRoleMask = 0;
    i32 m_aiScore[kRoles] = {};
    i32 m_aiMultiplier[kRoles] = {};
    i32 m_aiStatistic[kRoles] = {};
    i32 m_aiScoreBase[kRoles] = {};
    i32 m_aiHitPercent[kRoles] = {};
    i32 m_aiStreak[kRoles] = {};
};

// The button legend of a menu, copied whole from the active menu into the
// legend and header payloads: at most 8 items of a button id and a text.
struct SLegendGlyphRecord {
    CFixedString<16> m_szButton;
    CFixedString<128> m_szText;
    u32 m_uValue = 0;
};
struct SMenuLegendRecord {
    static constexpr u32 kMaxItems = 8;
    SLegendGlyphRecord m_aItems[kMaxItems];
    u32 m_uItemCount = 0;
    // A ninth item is dropped (false).
    bool AddItem(const char* button, const char* text, u32 value = 0) {
        if (m_uItemCount >= kMaxItems) return false;
        SLegendGlyphRecord& item = m_aItems[m_uItemCount++];
        item.m_szButton.Assign(button ? button : "");
        item.m_szText.Assign(text ? text : "");
        item.m_uValue = value;
        return true;
    }
};
using SMenuHeaderRecord = SMenuLegendRecord;

// A reward pack as the reward pack queries give it: the GameRewardPack
// columns, then the binding that chose it (premium-show place, daily award
// day or player level); numbers are -1 while unset, and the bindings of the
// two queries that did not run stay unset.
struct SPremiumShowRewardBinding {
    i32 m_iID = -1;
    i32 m_iRewardType = -1;
    i32 m_iFinishPosition = -1;
    i32 m_iRewardPackID = -1;
    i32 m_iTier = -1;
    i32 m_iRewardOrder = -1;
    i32 m_iPremiumShowID = -1;
};
struct SDailyAwardBinding {
    i32 m_iDay = -1;
    i32 m_iCoins = -1;
    i32 m_iRewardPackID = -1;
};
struct SLevelEntitlementBinding {
    i32 m_iLevel = -1;
    i32 m_iEntitlementID = -1;
    i32 m_iRewardPackID = -1;
};
struct SRewardPack {
    static constexpr u32 kNameCapacity = 135;  // 134 characters
    i32 m_iPackID = -1;
    CFixedString<kNameCapacity> m_szName;
    i32 m_iXpIncrement = -1;
    i32 m_iCoins = -1;
    i32 m_iProductRewardMode = -1;
    SPremiumShowRewardBinding m_tPremiumShow;
    SDailyAwardBinding m_tDailyAward;
    SLevelEntitlementBinding m_tLevelEntitlement;
};
// One item of a reward pack: the GameRewardPackItem columns, then the pack
// and its binding as in SRewardPack.
struct SRewardPackItem {
    i32 m_iID = -1;
    i32 m_iRewardPackID = -1;
    i32 m_iProductID = -1;
    i32 m_iItemType = -2;  // -2: not set
    i32 m_iItemID = -1;
    i32 m_iItemCount = -1;
    SRewardPack m_tPack;
    // The six item columns alone (Id, RewardPackId, ProductId, ItemType,
    // ItemId, ItemCount); the pack and its binding stay unset. False
    // (record untouched) with fewer.
    bool FromColumns(const i64* columns, u32 count) {
        if (!columns || count < 6) return false;
        m_iID = static_cast<i32>(columns[0]);
        m_iRewardPackID = static_cast<i32>(columns[1]);
        m_iProductID = static_cast<i32>(columns[2]);
        m_iItemType = static_cast<i32>(columns[3]);
        m_iItemID = static_cast<i32>(columns[4]);
        m_iItemCount = static_cast<i32>(columns[5]);
        return true;
    }
};

// One inventory or coupon entry of a received page.
// One marketplace inventory item as the service returns it: the shop item,
// the owned count after the change, up to 64 bytes of opaque metadata
// (carried unread) and the expiry in milliseconds.
struct SInventoryPageRecord {
    static constexpr u32 kMetadataBytes = 64;
    u32 m_uShopItemID = 0;
    u32 m_uQuantity = 0;
    u32 m_uMetadataLength = 0;  // 0 to 64
    u8 m_auMetadata[kMetadataBytes] = {};
    CTimeValue m_tExpireTime;

    // Cut to 64 bytes; the rest of the block is cleared.
    void SetMetadata(const u8* bytes, u32 length) {
        m_uMetadataLength = bytes ? (length < kMetadataBytes ? length : kMetadataBytes) : 0;
        for (u32 i = 0; i < kMetadataBytes; ++i) m_auMetadata[i] = i < m_uMetadataLength ? bytes[i] : 0;
    }
};
using SMarketplaceInventoryItem = SInventoryPageRecord;

// One coupon of the inventory: the columns of its stored row.
struct SInventoryCouponRecord {
    CFixedString<64> m_szCouponID;
    bool m_bClaimed = false;
    CTimeValue m_tExpireTime;
    CFixedString<64> m_szCouponName;
    CFixedString<32> m_szCouponType;
    CFixedString<32> m_szCouponSubType;
};

// A rival's update as the rivals connection carries it: the values a to j,
// up to six listed values with their count, and two flag bytes.
struct SRemotePlayerUpdate {
    static constexpr u32 kMaxListed = 6;
    i32 m_iA = 1;
    u32 m_uB = 0;
    i32 m_iC = 0;
    i32 m_iD = -1;
    i32 m_iE = -1;
    f32 m_fF = 0.0f;
    u32 m_uG = 0xFFFFFFFFu;
    u32 m_uH = 0;  // score
    u32 m_uI = 0;  // current streak
    u32 m_uJ = 0;  // the sender's stacked vanta-power uses
    u32 m_auListed[kMaxListed] = {};
    u32 m_uListedCount = 0;
    u8 m_uFlag1 = 0;
    u8 m_uFlag2 = 0;

    // False once six are listed.
    bool AddListed(u32 value) {
        if (m_uListedCount >= kMaxListed) return false;
        m_auListed[m_uListedCount++] = value;
        return true;
    }
};

// Display data of a marketing record: three content entries, four texts,
// a 16-bit word and the content handle.
struct SCrmContentEntry {
    i32 m_iTargetID = -1;
    i32 m_iTargetType = -1;
    CFixedString<260> m_szImagePath;
    u8 m_bAvailable = 0;
};
struct SCrmData {
    static constexpr u32 kMaxEntries = 3;
    static constexpr u32 kMaxTexts = 4;
    SCrmContentEntry m_aEntries[kMaxEntries];
    u32 m_uEntryCount = kMaxEntries;
    CFixedString<256> m_aszTexts[kMaxTexts];
    u32 m_uTextCount = kMaxTexts;
    u16 m_uWord = 0;
    ContentHandle m_tContent;
};

// One totem entry of the local player.
struct STotemEntry {
    i32 m_iPlayerIndex = -1;
    CFixedString<32> m_szName;
};

// One file that a pre-cache request names.
struct SFilePathEntry {
    CFixedString<260> m_szPath;
    ContentHandle m_tContent;
};
// A front-end file path; kinds of path derive from it.
class CUiFilePath {
public:
    CUiFilePath() = default;
    explicit CUiFilePath(const char* path) : m_szPath(path) {}
    virtual ~CUiFilePath() = default;
    virtual CUiFilePath* Copy() const { return new CUiFilePath(*this); }
    const char* Path() const { return m_szPath.c_str(); }

protected:
    CUiFilePath(const CUiFilePath&) = default;

private:
    CFixedString<260> m_szPath;
};
