#pragma once
// Keeps per-user counters of the online key-value store up to date from
// telemetry values. The "Telemetry" section names, per element of a session,
// a numbered key and an update rule; changed values are folded into pending
// values by their rule and written through the key-archive interface,
// periodically, a while after a "delta" value changed, or both. Pending
// values stay until a write succeeds.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/xml/xml_value.h"
#include "game/services/feature_stand_in.h"
#include "online/clients/config_listeners.h"
#include "telemetry/dispatchers/key_archive_interface.h"

#include <vector>

class TelemetryProvider;

enum EKeyArchiveUpdateType : i32 {
    kKeyArchiveReplace = 0,
    kKeyArchiveDelta = 1,
    kKeyArchiveMax = 2,
    kKeyArchiveMin = 3,
    kKeyArchiveAnd = 4,
    kKeyArchiveOr = 5,
    kKeyArchiveXor = 6,
    // Merges nothing; written with the pair's default code.
    kKeyArchiveError = 7,
};

// One configured destination: a provider (element of a session) and the
// key and rule its changed values go to.
struct KeyArchiveEntry {
    CFixedString<256> m_szSessionName;
    CFixedString<256> m_szElementName;
    u16 m_uKey = 0;
    i32 m_iUpdateType = kKeyArchiveReplace;
};

// What a write sends: key, value and the rule of its first contributor
// (or "replace" once a replace came in).
using KeyArchivePendingValue = SKeyArchiveValue;

class CKeyArchiveDispatcher final : public CFeatureStandIn, public IKeyArchiveSettingsReader {
public:
    static const RegistryTypeInfo kKey;  // "CKeyArchiveDispatcherRef_serviceTypeInfo"
    static constexpr f32 kDefaultTimerInterval = -1.0f;
    static constexpr f32 kDefaultDeltaSettleTime = -1.0f;
    static constexpr f32 kDefaultDeferredSyncTime = 5.0f;

    CKeyArchiveDispatcher() : CFeatureStandIn("CKeyArchiveDispatcher") {}
    ~CKeyArchiveDispatcher() override;
    static CKeyArchiveDispatcher* Find();

    // "TimerInterval", "DeltaSettleTime" and "DeferredSyncTime", each the
    // text of a child element; absent ones keep their values.
    void LoadSettings(const XmlElement* element) override;
    // Replaces the entries with the section's "KeyArchive" destinations.
    void LoadTelemetry(const XmlElement* element) override;

    void Update(f32 timeStep) override;
    // Cancels and drops the write in flight.
    void Shutdown() override;
    // No write starts for this long (a longer hold already set stays).
    void DeferSync(f32 seconds);
    // The send distributor's names for the same hold.
    void HoldBackSends(f32 seconds) { DeferSync(seconds); }
    f32 GetSendHoldBack() const { return GetDeferralCountdown(); }

    // Both with the entries lock held: folds the entry's provider's changed
    // integer value into the pending values; starts a write of them.
    void Accumulate(const KeyArchiveEntry& entry);
    void StartWrite();

    // The number of an update type's name (exact), -1 for none.
    static i32 UpdateTypeFromName(const char* name);
    // Folds v into the pending value of the key by the rule, or appends one.
    static void Merge(std::vector<KeyArchivePendingValue>& pending, u16 key, i64 v, i32 updateType);

    std::vector<KeyArchiveEntry> GetEntries();
    std::vector<KeyArchivePendingValue> GetPendingValues();
    f32 GetTimerInterval() const;
    f32 GetDeltaSettleTime() const;
    f32 GetDeferredSyncTime() const;
    f32 GetDeferralCountdown() const;
    // Update's own state, read on the updating thread.
    bool IsSettling() const { return m_bSettling; }
    bool IsWriting() const { return bool(m_writeTask); }
    f32 GetTimeSinceLastWrite() const { return m_fTimeSinceLastWrite; }

private:
    TelemetryProvider* FindProvider(const KeyArchiveEntry& entry) const;

    // Entries, pending values and the completion of a write.
    CMutex m_entriesLock;
    std::vector<KeyArchiveEntry> m_entries;
    std::vector<KeyArchivePendingValue> m_pending;
    // The countdown, and the settings, which arrive on the configuration's
    // thread while Update reads them.
    mutable CMutex m_countdownLock;
    f32 m_fCountdown = 0.0f;
    f32 m_fTimerInterval = kDefaultTimerInterval;
    f32 m_fDeltaSettleTime = kDefaultDeltaSettleTime;
    f32 m_fDeferredSyncTime = kDefaultDeferredSyncTime;
    // Only Update and Shutdown touch these.
    f32 m_fTimeSinceLastWrite = 0.0f;
    f32 m_fSettleTime = 0.0f;
    bool m_bSettling = false;
    Pointer<KeyArchiveTask> m_writeTask;
};
