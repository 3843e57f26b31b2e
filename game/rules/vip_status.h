#pragma once
// The player's VIP status in the channel mode: a count the online service
// keeps in a leaderboard of its own, raised as the player burns items when
// opening VIP packs. The VIPStatus feature keeps the local view of it for
// the whole run (read once from the player's own row, then followed through
// the rewards notifications), publishes it as telemetry of "SESSION_VIP",
// announces each change with EVENT_VIP_STATUS_UPDATED, and carries the one
// open-pack request a caller may have in flight. The channel modes start
// and poll it through their CGameponentVIP.
#include "core/base/delegate.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/rules/online/leaderboard_row_requester.h"
#include "game/rules/online/request_result.h"
#include "game/rules/score/score_telemetry.h"
#include "game/session/game_mode_base.h"


class CGameParameters;
class CRewardsProcessEventData_VIPStatus;

// The player's row of the VIP leaderboard: the row base and the status.
struct CVIPLeaderboardRow : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 4;
    u32 m_uVIPStatus = 0;

    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    // The one status column through the visitor; false when it cannot be
    // passed (a read then leaves the status as it was).
    bool Serialize(ILeaderboardRecordVisitor& visitor) override { return visitor.ValueU32(m_uVIPStatus); }
};

// The one read of the player's own row needs room for a single row.
using CVIPLeaderboardRequester = CLeaderboardRowRequester<CVIPLeaderboardRow>;
using CVIPLeaderboardAdapter = CVIPLeaderboardRequester::Adapter;
extern template class CLeaderboardAdapter<CVIPLeaderboardRow, 1, 1, 1, 1>;

// Posted with EVENT_REWARD_REQUESTED_OPEN_VIP_PACK: the player reward
// system sends the open-pack request, with the pack id when there is one.
class CVIPRequestVipPackEventData : public IObject {
    ENGINE_TYPE(CVIPRequestVipPackEventData)
public:
    static constexpr u32 kNoPackId = 0xFFFFFFFFu;
    bool m_bHasPackId = false;
    u32 m_uPackId = kNoPackId;
};

// The caller's open-pack request. The outcome is shared with whoever
// completes it (the pending result, reached through m_pending).
struct SVIPPackRequest {
    enum EState : u32 { kNone = 0, kPending = 1, kSucceeded = 2, kFailed = 3 };
    using Callback = Delegate<void(u32 error)>;

    bool m_bResult = false;
    u32 m_uError = 0;
    EState m_eState = kNone;
    // Holds the counted reference to the shared pending result while the
    // request is pending.
    CRequestResult m_pending;
    Callback m_Callback;

    // Takes the shared result's outcome once it is finished, and lets it go.
    void Poll();
};

class IVIPStatus {
public:
    // RequestOpenVipPack's answers.
    enum ERequest : u32 { kRequestSent = 1, kRequestRefused = 2, kRequestBusy = 3 };
    using Callback = SVIPPackRequest::Callback;

    virtual ~IVIPStatus() = default;
    // The current status (its value) as the telemetry item that holds it.
    virtual const TScoreTelemetryItem<u32>& GetStatusValue() const = 0;
    virtual u32 GetOpenVipPackState() = 0;
    virtual u32 GetOpenVipPackError() = 0;
    virtual void ClearOpenVipPackRequest() = 0;
    virtual u32 RequestOpenVipPack(const Callback& callback) = 0;
    virtual u32 RequestOpenVipPack(const Callback& callback, u32 packId) = 0;
};

class VIPStatus final : public IRegistered, public IVIPStatus {
public:
    static const RegistryTypeInfo kKey;
    static constexpr const char* kSession = "SESSION_VIP";
    static constexpr const char* kCurrentName = "TELEMETRY_VIPSTATUS_CURRENT";
    static constexpr const char* kMaxName = "TELEMETRY_VIPSTATUS_MAX";
    static constexpr const char* kLeaderboardIdKey = "VIP.LeaderboardId";
    static constexpr const char* kMaxStatusKey = "VIP.MaxStatus";
    static constexpr const char* kStatusUpdated = "EVENT_VIP_STATUS_UPDATED";
    static constexpr const char* kStatusNotification = "EVENT_REWARD_NOTIFICATION_VIP_UPDATE_INTERNAL";
    static constexpr const char* kPackNotification = "EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL";
    static constexpr const char* kOpenPackRequested = "EVENT_REWARD_REQUESTED_OPEN_VIP_PACK";
    static constexpr const char* kRetryOption = "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_TRYAGAIN";
    static constexpr i32 kDefaultLeaderboardId = 2147483647;
    static constexpr u32 kDefaultMaxStatus = 4294967295u;
    static constexpr u32 kRetryLimit = 3;
    static constexpr i32 kReadPriority = 2;
    static constexpr u32 kDialogWord = 2;
    // The error of a request still pending when the feature goes.
    static constexpr u32 kDestroyedError = 0xFFFFFFFFu;
    // The error of a pack notification that carried no pack record.
    static constexpr u32 kBadPackError = 2;

    VIPStatus();
    ~VIPStatus() override;
    VIPStatus(const VIPStatus&) = delete;
    VIPStatus& operator=(const VIPStatus&) = delete;

    // The feature in the registry, or null.
    static VIPStatus* Find();

    void OnGameParameters(CGameParameters* store);
    void Start();
    void Poll();
    void Stop();
    // The game's teardown, before the registry destroys its features:
    // Stop, and what a start whose read never began left behind (its
    // session, values and subscriptions), while the telemetry still stands.
    void Teardown();

    const TScoreTelemetryItem<u32>& GetStatusValue() const override { return m_CurrentStatus; }
    u32 GetOpenVipPackState() override;
    u32 GetOpenVipPackError() override;
    void ClearOpenVipPackRequest() override;
    u32 RequestOpenVipPack(const Callback& callback) override;
    u32 RequestOpenVipPack(const Callback& callback, u32 packId) override;

    void OnLeaderboardRowRead(u32 found, const CVIPLeaderboardAdapter::Rows& rows);
    void OnVipStatusUpdate(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnVipPackOpened(u32 context, u32 kind, u32 reserved, uptr payload);

    bool IsStarted() const { return m_bStarted; }
    i32 GetLeaderboardId() const { return m_iLeaderboardId; }
    u32 GetMaxStatus() const { return m_uMaxStatus; }
    const TScoreTelemetryItem<u32>& GetMaxStatusValue() const { return m_MaxStatus; }
    i32 GetPendingRead() const { return m_Requester.GetPendingQuery(); }
    const CVIPLeaderboardAdapter* GetAdapter() const { return m_Requester.GetAdapter(); }
    const CVIPLeaderboardRequester& GetRequester() const { return m_Requester; }

private:
    u32 Request(const Callback& callback, bool hasPackId, u32 packId);
    bool StartRead(i32 userIndex);
    void SetStatus(u32 status);
    void PostStatus(u32 granted, u32 total);
    void ResetStatus();
    void Subscribe(bool on);
    // Unregisters both values and closes the session when it is open.
    void LeaveSession();
    void ListenToParameters(bool on);

    TScoreTelemetryItem<u32> m_CurrentStatus{kCurrentName};
    TScoreTelemetryItem<u32> m_MaxStatus{kMaxName};
    CRequestResultSource m_PendingSlot;
    SVIPPackRequest m_Request;
    // The reader of the player's own row: its adapter is made on the first
    // read and kept.
    CVIPLeaderboardRequester m_Requester;
    CVIPLeaderboardRow m_row;
    bool m_bStarted = false;
    i32 m_iLeaderboardId = -1;
    u32 m_uMaxStatus = 0;
    // The user the telemetry items were registered for.
    u32 m_uTelemetryUser = 0xFFFFFFFFu;
    bool m_bSubscribed = false;
    bool m_bSessionOpen = false;
    CGameParameters* m_pParameters = nullptr;
};

// Starts the VIP status when its channel mode sets its components up and
// polls it every frame; the feature outlives the mode.
class CGameponentVIP : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentVIP)
public:
    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    u32 Shutdown() override;
    void OnActivate() override;
    void OnDeactivate() override;

    u32 m_uWord = 0;
};
