#pragma once
// The play pass: a bought, time-limited entitlement the marketplace reports
// as shop item 2 with an expiry. The inventory's member keeps its end time
// (a telemetry value of "SESSION_GAME"), the App Store transaction id of the
// purchase (the pass UUID) in the player's private user storage, and asks
// the marketplace for the pass again every 300 seconds.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/event/event_manager.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/time/ticks.h"
#include "game/rules/inventory.h"
#include "shop/shop_telemetry.h"
#include "storage/fs/file_types.h"

#include <mutex>

class IFileRequest;

class CPlayPass {
public:
    static constexpr u32 kUuidCapacity = 25;       // 24 characters and the terminator
    static constexpr u32 kProductIdCapacity = 135;
    static constexpr u32 kPathCapacity = 260;
    static constexpr i32 kPassItemId = 2;
    static constexpr f64 kRefreshSeconds = 300.0;
    static constexpr u32 kNoUser = 0xFFFFFFFFu;
    static constexpr const char* kPathFormat = "/UserStorage/PlayPassUUID?userid=%llu&visibility=private";
    static constexpr const char* kEndTimeName = "TELEMETRY_MARKETPLACE_PLAYPASS_END_TIME";
    static constexpr const char* kSessionName = "SESSION_GAME";
    static constexpr const char* kSynchronised = "MARKETPLACE_SYNCHRONISE_OCCURED";
    static constexpr const char* kSigningOut = "EVENT_USER_SIGNING_OUT";
    static constexpr const char* kAuditLogReceived = "EVENT_PLAY_PASS_AUDIT_LOG_RECEIVED";

    enum EReaderState : u32 { kIdle = 0, kQuerying = 1, kReading = 2, kReceived = 3, kFailed = 4 };

    // The active user (kNoUser: none); without a source, the game
    // object's, and no game object means no user. Tests and hosts without
    // a game object set one.
    using UserSource = Delegate<u32()>;
    // Where the 300-second refresh puts its item query (shop item id,
    // argument): the marketplace request queue.
    using ItemQuery = Delegate<void(i32 shopItemId, u32 argument)>;

    CPlayPass();
    ~CPlayPass();
    CPlayPass(const CPlayPass&) = delete;
    CPlayPass& operator=(const CPlayPass&) = delete;

    void SetUserSource(const UserSource& source) { m_tUserSource = source; }
    void SetItemQuery(const ItemQuery& query) { m_tItemQuery = query; }
    // The refresh timer's clock (the monotonic one unless set).
    void SetTickSource(ITickSource* ticks);

    // The seven operations the inventory forwards.
    bool IsActive() const;
    u64 GetRemainingTime() const;
    bool GetStatus(SPlayPassStatus& out) const;
    void SetProductId(const CFixedString<kProductIdCapacity>& productId);
    i64 GetEndTime() const;
    bool EndsWithin(u64 durationMs) const;
    bool EndsBefore(u64 timeMs) const;

    void Update();
    void Begin();
    // The inventory store's party-pass delegate: dropped before Begin.
    void SetEndTime(i64 endTimeMs);
    void End();

    void OnSynchroniseOccurred(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnUserSigningOut(u32 context, u32 kind, u32 reserved, uptr payload);
    void WriteUuid();
    // A store transaction the service accepted: the pass's own product
    // (letter case aside) keeps its transaction text as the pass UUID.
    void OnSynchronised(const char* productId, const char* transactionId);
    void RefreshIfDue();

    f64 GetRefreshSeconds() const { return m_tRefreshTimer.Elapsed(); }
    bool IsRefreshTimerRunning() const { return !m_tRefreshTimer.IsStopped(); }
    u32 GetReaderState() const { return m_tReader.m_uState; }
    bool IsBegun() const { return m_bBegun; }
    bool IsEndTimeRegistered() const { return m_tEndTime.IsRegistered(); }
    const CFixedString<kUuidCapacity>& GetUuid() const { return m_szUuid; }
    const CFixedString<kProductIdCapacity>& GetProductId() const { return m_szProductId; }

    // "now" of the game's time provider in milliseconds; tests may fix it.
    static u64 Now();

private:
    // A stopwatch: the accumulated seconds, whether it runs, and the tick
    // it was last read at.
    class CRefreshTimer {
    public:
        ITickSource* m_pTicks = nullptr;
        void Start();
        void Stop();
        void Restart();
        bool IsStopped() const { return m_bStopped; }
        // Folds the ticks since the last read into the seconds.
        f64 Fold();
        f64 Elapsed() const { return m_fSeconds; }

    private:
        f64 m_fSeconds = 0.0;
        bool m_bStopped = true;
        u64 m_uStartTick = 0;
    };

    struct SReader {
        CFixedString<kPathCapacity> m_szPath;
        Pointer<IFileRequest> m_tRequest;
        SFileBuffer m_tBuffer{};
        u8 m_aBuffer[kUuidCapacity] = {};
        CFixedString<kUuidCapacity>* m_pUuid = nullptr;
        u32 m_uState = kIdle;
    };

    void StepReader();
    void FailReader();
    void ResetReader();
    void Unsubscribe();
    u32 ActiveUser() const;
    u64 StoredEndTime() const;
    bool HasEnded(u64 now) const;

    CShopTelemetryValue m_tEndTime{EAwardValueType::UInt64};
    CFixedString<kUuidCapacity> m_szUuid;
    bool m_bFinished = false;
    bool m_bBegun = false;
    CFixedString<kUuidCapacity> m_szWriteUuid;
    u8 m_aWriteBuffer[kUuidCapacity] = {};
    SFileBuffer m_tWriteBuffer{};
    Pointer<IFileRequest> m_tWriteRequest;
    // A newer UUID waits for the running write to end.
    bool m_bWritePending = false;
    // A read dropped by a sign-out while the file system still fills the
    // reader's buffer: kept until it ends, and no read starts before.
    Pointer<IFileRequest> m_tDroppedRead;
    SReader m_tReader;
    bool m_bSignedOut = false;
    CFixedString<kProductIdCapacity> m_szProductId;
    CRefreshTimer m_tRefreshTimer;

    bool m_bSubscribed = false;
    UserSource m_tUserSource;
    ItemQuery m_tItemQuery;
    EventDelegate m_tSynchronisedListener;
    EventDelegate m_tSigningOutListener;
};
