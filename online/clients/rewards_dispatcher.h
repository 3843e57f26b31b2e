#pragma once
// The rewards dispatcher: uploads the game's reward events to the online
// service's rewards service. Senders queue reward records in the telemetry
// directory for the rewards sink; at intervals the dispatcher collects
// them, turns each into JSON reward events stamped with "metaData" (the
// message version), batches up to 64 and sends the batch through the
// lobby's rewards service of the context "live_appl". A failed upload
// doubles the wait before the next one (up to 16 times the interval); a
// successful one restores it. Game-loop thread; the upload is only polled.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/messages/lk_reward_event.h"

#include <atomic>

namespace Json {
class Value;
}
class lkRemoteTask;

// What the dispatcher needs of the telemetry directory: the records queued
// for a sink, held until the sink acknowledges them.
class ITelemetryRecordQueue {
public:
    virtual ~ITelemetryRecordQueue() = default;
    // The records that list the sink, in queue order; the queue stays held
    // until Acknowledge on the same thread.
    virtual void Collect(u32 sink, PodArray<IObject*>& out) = 0;
    // Takes the sink off every queued record.
    virtual void Acknowledge(u32 sink) = 0;
};

class CRewardsDispatcher final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;           // "CRewardsDispatcherRef_serviceTypeInfo"
    static const RegistryTypeInfo kDirectoryKey;  // "TelemetryDirectoryRef_featureTypeInfo"
    static constexpr u32 kSink = 6;
    static constexpr u32 kMaxEvents = 64;
    static constexpr u32 kMaxBackOff = 16;
    static constexpr f32 kInterval = 1.0f;

    CRewardsDispatcher();
    ~CRewardsDispatcher() override;
    CRewardsDispatcher(const CRewardsDispatcher&) = delete;
    CRewardsDispatcher& operator=(const CRewardsDispatcher&) = delete;
    static CRewardsDispatcher* Find();

    // The context of the rewards service: "live" and "_appl", lower-cased.
    static const char* GetContextName();

    // Stores the heap.
    void Initialise(IAllocPool* heap) override;
    // The upload cycle: polls the upload under way; once the timer has run
    // out, collects, batches and starts the next upload.
    void Update(f32 seconds) override;
    // Lets the upload under way go.
    void Shutdown() override;
    bool IsInitialised() const { return m_bInitialised; }

    // The version written into every event's "metaData" (1 and 0 at first).
    void SetVersion(u32 major, u32 minor);
    // The same under the reward clients' name for it.
    void SetMessageVersion(u32 major, u32 minor) { SetVersion(major, minor); }
    u32 GetVersionMajor() const { return m_uVersionMajor; }
    u32 GetVersionMinor() const { return m_uVersionMinor; }
    // Whether the last upload that ended succeeded; true before any ended.
    bool IsLastSendSuccessful() const { return m_bLastSendSucceeded.load(std::memory_order_relaxed); }
    // Records an outcome the way a finished upload does, for the monitors
    // that read it.
    void RecordSendResult(bool succeeded) { m_bLastSendSucceeded.store(succeeded, std::memory_order_relaxed); }
    // The seconds until the next collection (at or below 0: the next update
    // collects, unless an upload is under way).
    void SetTimer(f32 seconds) { m_fTimer = seconds; }
    f32 GetTimer() const { return m_fTimer; }
    f32 GetInterval() const { return m_fInterval; }
    u32 GetBackOff() const { return m_uBackOff; }

    // The batch of the current upload: its events' JSON texts.
    u32 GetBatchCount() const { return m_uBatchCount; }
    const char* GetBatchEvent(u32 index) const;
    bool IsSending() const { return bool(m_sendTask); }

    // Adds the reward events of one JSON value to the batch: every member of
    // the value with "metaData" set, each as one compact line, while fewer
    // than 64 are held (the rest are dropped). The number added.
    u32 AddEvents(const Json::Value& value);

    // The single event of one record: its declared properties as members,
    // then "metaData" with "versionMajor" and "versionMinor". False, out
    // untouched, for a null record or one that cannot be written.
    static bool BuildRewardEvent(const IObject* record, u32 major, u32 minor, Json::Value& out);
    // The same as the text a batch carries: compact, one line ended by a
    // line feed.
    static bool BuildRewardEventText(const IObject* record, u32 major, u32 minor, CString& out);

private:
    void FinishUpload();
    void Collect();
    void StartUpload();

    IAllocPool* m_pHeap = nullptr;
    bool m_bInitialised = false;
    lkReference<lkRemoteTask> m_sendTask;
    std::atomic<bool> m_bLastSendSucceeded{true};
    f32 m_fTimer = kInterval;
    f32 m_fInterval = kInterval;
    u32 m_uBackOff = 1;
    u32 m_uVersionMajor = 1;
    u32 m_uVersionMinor = 0;
    lkRewardEventJSON m_aBatch[kMaxEvents];
    lkRewardEvent* m_apBatch[kMaxEvents];
    u16 m_uBatchCount = 0;
};
