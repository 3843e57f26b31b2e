#pragma once
// The reward process: turns the reward notifications that the online
// service pushes (coins and items granted, and generic rewards carrying a
// JSON document with an "Action") into one EVENT_REWARD_NOTIFICATION_...
// event per notification with a typed payload.
#include "core/base/delegate.h"
#include "core/hash/hash_name.h"
#include "core/service/service_registry.h"
#include "game/rules/score/stats_payloads.h"
#include "online/clients/online_event_data.h"

namespace Json {
class Value;
}
class CEventDataSongGoalAchieved;

// The notification kinds by their "Action" text.
class CRewardNotificationTable {
public:
    static constexpr u32 kCapacity = 32;
    using Handler = Delegate<bool(const Json::Value& root)>;
    struct SEntry {
        const char* m_pszName = nullptr;
        HashName m_hash;
        Handler m_handler;
    };

    // False for a missing name, a full table or a kind already present
    // (same hash, same name ignoring case).
    bool RegisterKind(const char* name, const Handler& handler);
    // The entry of the kind, or null.
    const SEntry* Find(const char* name) const;
    void Clear();
    u32 Count() const { return m_uCount; }
    const SEntry& At(u32 i) const { return m_aEntries[i]; }

private:
    SEntry m_aEntries[kCapacity];
    u32 m_uCount = 0;
};

class CRewardProcess final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;  // "RewardProcessRef_serviceTypeInfo"
    static constexpr u32 kPostValueQueued = 4;
    static constexpr u32 kPostValueDirect = 5;

    // Builds the table, subscribes to the three lobby events and sets the
    // rewards dispatcher's message version (1.0) when one is installed.
    CRewardProcess();
    ~CRewardProcess() override;
    CRewardProcess(const CRewardProcess&) = delete;
    CRewardProcess& operator=(const CRewardProcess&) = delete;

    static CRewardProcess* Find();

    bool RegisterKind(const char* name, const CRewardNotificationTable::Handler& handler) {
        return m_table.RegisterKind(name, handler);
    }
    // The handler's result; false without a text "Action" or a matching kind.
    bool Dispatch(const Json::Value& root);
    // Parses a generic reward's JSON text and dispatches it.
    bool DispatchText(const char* json);
    const CRewardNotificationTable& GetTable() const { return m_table; }

    // Event handlers of EVENT_CORVENT_LOBBY_GENERIC_REWARD,
    // EVENT_CORVENT_LOBBY_COINS_GRANTED and EVENT_CORVENT_LOBBY_ITEM_GRANTED:
    // payloads of another class are ignored.
    void OnGenericReward(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCoinsGranted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnItemsGranted(u32 context, u32 kind, u32 reserved, uptr value);

    // The kinds' handlers: true when the notification had its required keys
    // and its event was posted.
    bool OnRivalsArenaMatchResult(const Json::Value& root);
    bool OnRivalsArenaSeasonEnd(const Json::Value& root);
    bool OnPremiumShowSkipUnlock(const Json::Value& root);
    bool OnPremiumShowUnlock(const Json::Value& root);
    bool OnAccepted(const Json::Value& root);
    bool OnVIPStatusGranted(const Json::Value& root);
    bool OnOpenVIPPack(const Json::Value& root);
    bool OnGoalsAchieved(const Json::Value& root);
    bool OnDailyLogin(const Json::Value& root);
    bool OnCoinAward(const Json::Value& root);
    bool OnSongStart(const Json::Value& root);
    bool OnXpAward(const Json::Value& root);

private:
    void Subscribe(bool on);
    CRewardNotificationTable m_table;
};

// The readers of the notifications, one per kind, each filling its payload
// from the parsed root: false when a required key is missing or null.
namespace RewardNotifications {
bool ReadRivalsArenaMatchResult(const Json::Value& root, CRewardsProcessEventData_RivalsArenaMatchResult& out);
bool ReadRivalsSeasonEnd(const Json::Value& root, CRewardsProcessEventData_RivalsSeasonEnd& out);
bool ReadPremiumShowSkipUnlock(const Json::Value& root, CRewardsProcessEventData_PremiumShowSkipUnlock& out);
bool ReadPremiumShowUnlock(const Json::Value& root, CRewardsProcessEventData_PremiumShowUnlock& out);
bool ReadVIPStatus(const Json::Value& root, CRewardsProcessEventData_VIPStatus& out);
bool ReadVIPPackOpened(const Json::Value& root, CRewardsProcessEventData_VIPPackOpened& out);
bool ReadGoalsAchieved(const Json::Value& root, CEventDataSongGoalAchieved& out);
bool ReadDailyAward(const Json::Value& root, CRewardsProcessEventData_DailyAward& out);
bool ReadCoins(const Json::Value& root, CRewardsProcessEventData_Coins& out);
bool ReadSessionID(const Json::Value& root, CRewardsProcessEventData_SessionID& out);
bool ReadXP(const Json::Value& root, CRewardsProcessEventData_XP& out);
// Lobby grants into their payloads (at most 4 currencies, 64 items).
void FromCoinGrant(const CCoinGrantedEvent& grant, CRewardsProcessEventData_Currency& out);
void FromItemGrant(const CItemsGrantedEvent& grant, CRewardsProcessEventData_Items& out);
}  // namespace RewardNotifications
