#pragma once
// The two player cards the channel mode shows: the local player's (record 0)
// and, in the rivals arena, the rival's (record 1). A requested record looks
// its card up in the shop database (art, name, key), then takes the
// player's values: the local level from the primary player's superstar
// row and the local arena rank from its arena record; names and the rival's
// choices and values from the profile source. It completes even when they
// stay missing for three seconds.
// Everything runs on the game-loop thread except the card query's rows,
// which the inventory's worker hands over under a lock.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"

#include <mutex>
#include <vector>

class CPlayerStatistics;
class SqlRequest;
class SqlStatement;

// The player's values a card shows.
struct SPlayerCardValues {
    u32 m_uLevel = 0;
    i32 m_iRank = 0;  // 0: unknown
    u32 m_uExtra = 0;  // experience (normal card) or the arena's further value
    CFixedString<64> m_szName;
};

namespace PlayerCardHooks {
// The online and options services that know what the game object does not:
// the local user's name, the rival's choices and values; installed by a
// higher layer. None installed: names stay empty, the rival's card is never
// chosen and its arena rank reads unknown.
class IProfileSource {
public:
    virtual ~IProfileSource() = default;
    // The local user's display name; false when the service has none.
    virtual bool ReadLocalName(u32 user, CFixedString<64>& out) = 0;
    // The rival's chosen card (0: none chosen); false when the rival's
    // option is not there.
    virtual bool ReadRivalCard(u64 rival, u32& cardId) = 0;
    // The rival's values for a card type; false when they are not there.
    virtual bool ReadRival(u64 rival, u32 type, SPlayerCardValues& out) = 0;
};
void SetProfileSource(IProfileSource* source);
IProfileSource* GetProfileSource();
}  // namespace PlayerCardHooks

class CPlayerCardData {
public:
    static constexpr u32 kNoRequest = 2;
    static constexpr u32 kUnknownRank = 20;
    static constexpr u32 kDefaultCard = 573;
    static constexpr f32 kFillWait = 3.0f;
    static constexpr u32 kCardContent = 4;      // content kind of a card's key
    static constexpr u32 kLargeImage = 12;      // asset types of its art
    static constexpr u32 kSmallImage = 13;
    static constexpr const char* kCardQuery =
        "SELECT PlayerCard.ShopItemId, PlayerCard.ShopProductId, PlayerCard.ShopVantaCashSkuId, "
        "PlayerCard.ShopCoinsSkuId, PlayerCard.UnlockAtLevel, PlayerCard.VantaCashPrice, PlayerCard.CoinsPrice, "
        "PlayerCard.IsEarlyAccess, PlayerCard.IsPurchasable, PlayerCard.Name, PlayerCard.Description, "
        "PlayerCard.PromoText, PlayerCard.SmallImageRevision, PlayerCard.MediumImageRevision, "
        "PlayerCard.EncryptionKey, PlayerCard.EncryptionCounter FROM PlayerCard WHERE PlayerCard.ShopItemId=@itemId ";

    enum EState : u32 { STATE_NONE = 0, STATE_REQUESTED = 1, STATE_QUERYING = 2, STATE_LOADED = 3, STATE_COMPLETE = 4 };
    enum EProgress : u32 { PROGRESS_NONE = 0, PROGRESS_FILLING = 1, PROGRESS_READY = 2 };

    struct SRecord {
        u32 m_uState = STATE_NONE;
        u32 m_uProgress = PROGRESS_NONE;
        u32 m_uType = 0;  // 0 normal card, 1 rivals-arena card
        u8 m_bActive = 0;  // record 1 holds a rival
        u8 m_bZeruzevura = 0;
        u32 m_uCardId = 0;
        SPlayerCardValues m_tValues;
        CFixedString<128> m_szCardName;
        CFixedString<260> m_szSmallImage;
        CFixedString<260> m_szLargeImage;
    };

    // Subscribes the rivals events.
    CPlayerCardData();
    virtual ~CPlayerCardData();
    CPlayerCardData(const CPlayerCardData&) = delete;
    CPlayerCardData& operator=(const CPlayerCardData&) = delete;

    // 1 while the rivals arena is started, else 0.
    static u32 GetNeededPlayerCardType();
    // Record 0 or 1; any other type gives record 0.
    const SRecord& GetPlayerCardDataByType(u32 type) const { return m_aRecords[type == 1 ? 1 : 0]; }
    // The progress of record 0 or 1; 0 for other types.
    u32 GetRecordState(u32 type) const { return type <= 1 ? m_aRecords[type].m_uProgress : 0; }
    // Asks record 0 or 1 to be (re)made as a card of the type (0 or 1);
    // taken at the next update. Other records or types are ignored.
    void RequestRecord(u32 record, u32 type);
    void Update(f32 step);

    u64 GetRival() const { return m_uRival; }
    bool IsQueryPending() const { return !m_pending.empty(); }
    const ContentHandle& GetContent() const { return m_tContent; }

private:
    struct STimer {
        f32 m_fLeft = -1.0f;  // below 0: not running
        u32 m_uState = STATE_NONE;
    };
    struct SRow {
        bool m_bFound = false;
        u32 m_uCardId = 0;
        CFixedString<128> m_szName;
        u32 m_uSmallRevision = 0, m_uLargeRevision = 0;
        bool m_bHasKey = false;
        u8 m_aKey[16] = {}, m_aCounter[16] = {};
    };

    // The statistics of the primary user's player, or null.
    static const CPlayerStatistics* LocalStatistics();
    void UpdateRecord(u32 i, f32 step);
    bool ReadRivalCardChoice();
    bool RequestCard(u32 cardId, u32 record);
    bool FillLocal(u32 type);
    bool FillRival(u32 type);
    void ClearRecord(u32 i);

    void BindCard(SqlStatement* s);
    u32 OnCardRow(SqlStatement* s);
    void OnCardDone();

    void OnRivalActivated(u32, u32 kind, u32, uptr value);
    void OnZeruzevuraJoined(u32, u32 kind, u32, uptr value);
    void OnRivalLeft(u32, u32, u32, uptr) { m_uRival = 0; }
    void OnNoRival(u32, u32, u32, uptr);
    void Subscribe(bool on);

    u64 m_uRival = 0;  // 0: none
    u32 m_auRequested[2] = {kNoRequest, kNoRequest};
    SRecord m_aRecords[2];
    STimer m_aTimers[2];
    std::vector<Pointer<SqlRequest>> m_pending;
    i32 m_iQueryRecord = -1;
    u32 m_uQueryCard = 0;
    std::mutex m_rowLock;  // the worker writes m_row
    SRow m_row;
    ContentHandle m_tContent;
    bool m_bSubscribed = false;
};
