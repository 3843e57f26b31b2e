#pragma once
// The play pass: a bought, time-limited entitlement the marketplace reports
// as shop item 2 with an expiry. The inventory's member keeps its end time
// (a telemetry value of "SESSION_GAME"), the App Store transaction id of the
// purchase (the pass UUID) in the player's private user storage, and asks
// the marketplace for the pass again every 300 seconds.
#include "core/base/types.h"
#include "core/event/event_manager.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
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

    // What the pass needs of the game around it: the active user, the
    // user's online id (0 is the invalid id), whether the service is
    // reached, and where the refresh query goes. The inventory installs the
    // game's; a null environment means no user and offline.
    class IEnvironment {
    public:
        virtual ~IEnvironment() = default;
        virtual bool HasGame() = 0;
        virtual u32 GetActiveUser() = 0;
        virtual u64 GetOnlineId(u32 user) = 0;
        virtual bool IsOnline() = 0;
        // A marketplace item query for one shop item id with its argument.
        virtual void QueueItemQuery(i32 shopItemId, u32 argument) = 0;
    };

    // The pass's end time as the telemetry directory reads it.
    class IEndTimeSink {
    public:
        virtual ~IEndTimeSink() = default;
        virtual void Register(const char* name, const char* session) = 0;
        virtual void Unregister() = 0;
        virtual void Publish(u64 value) = 0;
    };

    struct SStatus {
        CFixedString<kUuidCapacity> m_szUuid;
    };

    CPlayPass();
    ~CPlayPass();
    CPlayPass(const CPlayPass&) = delete;
    CPlayPass& operator=(const CPlayPass&) = delete;

    void SetEnvironment(IEnvironment* environment) { m_pEnvironment = environment; }
    void SetEndTimeSink(IEndTimeSink* sink) { m_pEndTimeSink = sink; }

    // The seven operations the inventory forwards.
    bool IsActive() const;
    u64 GetRemainingTime() const;
    bool GetStatus(SStatus& out) const;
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
    void RefreshIfDue();

    // Seconds the refresh timer holds; the tests step it.
    f64 GetRefreshSeconds() const { return m_tRefreshTimer.Elapsed(); }
    void AdvanceRefreshTimer(f64 seconds) { m_tRefreshTimer.Advance(seconds); }
    u32 GetReaderState() const { return m_tReader.m_uState; }
    bool IsBegun() const { return m_bBegun; }
    bool IsEndTimeRegistered() const { return m_tEndTime.m_bRegistered; }
    const CFixedString<kUuidCapacity>& GetUuid() const { return m_szUuid; }
    const CFixedString<kProductIdCapacity>& GetProductId() const { return m_szProductId; }

    // "now" of the game's time provider in milliseconds; tests may fix it.
    static u64 Now();

private:
    // A stopwatch over the frames' own clock: the accumulated seconds,
    // whether it runs, and the tick it was last read at.
    class CRefreshTimer {
    public:
        void Start();
        void Stop();
        void Restart();
        bool IsStopped() const { return m_bStopped; }
        // Folds the ticks since the last read into the seconds.
        f64 Fold();
        f64 Elapsed() const { return m_fSeconds; }
        void Advance(f64 seconds) { m_fSeconds += seconds; }

    private:
        f64 m_fSeconds = 0.0;
        bool m_bStopped = true;
        u64 m_uStartTick = 0;
    };

    struct SEndTime {
        bool m_bRegistered = false;
        mutable std::recursive_mutex m_lock;
        u64 m_uValue = 0;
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

    SEndTime m_tEndTime;
    CFixedString<kUuidCapacity> m_szUuid;
    bool m_bFinished = false;
    bool m_bBegun = false;
    CFixedString<kUuidCapacity> m_szWriteUuid;
    u8 m_aWriteBuffer[kUuidCapacity] = {};
    SFileBuffer m_tWriteBuffer{};
    Pointer<IFileRequest> m_tWriteRequest;
    SReader m_tReader;
    bool m_bSignedOut = false;
    CFixedString<kProductIdCapacity> m_szProductId;
    CRefreshTimer m_tRefreshTimer;

    bool m_bSubscribed = false;
    IEnvironment* m_pEnvironment = nullptr;
    IEndTimeSink* m_pEndTimeSink = nullptr;
    EventDelegate m_tSynchronisedListener;
    EventDelegate m_tSigningOutListener;
};
