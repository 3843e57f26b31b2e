#pragma once
// The event-log dispatcher: turns telemetry data sets and posted payloads
// into JSON records, sends them in batches to the online event log and
// lists the diagnostic ones in a local diagnostics document.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/xml/xml_value.h"
#include "game/services/feature_stand_in.h"
#include "online/clients/config_listeners.h"
#include "online/clients/event_log_session_id.h"
#include "online/sdk/foundation/lk_reference.h"
#include "telemetry/directory/telemetry_provider.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class lkEventInfo;
class lkRemoteTask;
namespace Json {
class Value;
}

// How long a dispatcher holds its next send back, in seconds. A new hold
// only ever lengthens the current one; taken under the dispatcher's lock, as
// its sends read it from their own thread.
class CSendHoldBack {
public:
    void HoldBackSends(f32 seconds) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (seconds > m_fHoldBack) m_fHoldBack = seconds;
    }
    f32 GetSendHoldBack() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_fHoldBack;
    }

private:
    mutable std::mutex m_lock;
    f32 m_fHoldBack = 0.0f;
};

struct EventLogElementMapping {
    CFixedString<64> m_szName;          // key name of a provider
    CFixedString<64> m_szDispatchName;  // JSON member of its value
};

struct EventLogSessionSource {
    CFixedString<64> m_szName;  // a group of the telemetry directory
    std::vector<EventLogElementMapping> m_mappings;
};

struct EventLogSessionSearch {
    CFixedString<64> m_szElementName;
    CFixedString<64> m_szElementContents;
    CFixedString<64> m_szDispatchName;
    std::vector<EventLogElementMapping> m_mappings;
};

struct EventLogDefinition {
    u32 m_uCorventId = 0;  // 0: not sent to the online event log
    CFixedString<64> m_szOnlineDiagnosticsId;  // empty: not listed locally
    bool m_bCompression = false;
    CFixedString<64> m_szName;
    std::vector<EventLogSessionSource> m_sources;
    std::vector<EventLogSessionSearch> m_searches;
};

struct EventLogRecord {
    u32 m_uCorventId = 0;
    CFixedString<64> m_szOnlineDiagnosticsId;
    bool m_bCompression = false;
    Json::Value* m_pPayload = nullptr;  // owned
};

class CEventLogDispatcher final : public CSectionStandIn,
                                  public IEventLogSettingsReader,
                                  public IEventLogSessionId,
                                  public CSendHoldBack {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxDefinitions = 64;
    static constexpr u32 kMaxRecords = 64;
    static constexpr u32 kMaxEvents = 64;
    static constexpr u32 kBatchBytes = 65536;
    static constexpr u32 kPendingThreshold = 1000;
    static constexpr f32 kStartCountdown = 15.0f;
    static constexpr const char* kDefaultEndPoint = "http://diagnostics.local:987/Home/Log";

    CEventLogDispatcher();
    ~CEventLogDispatcher() override;
    static CEventLogDispatcher* Find();

    // Replaces the definitions; settings absent from the element keep
    // their values.
    void LoadSettings(const XmlElement* element) override;
    // Builds the named data set's record and queues it; false when the name
    // has no definition or its sources found no value. A full queue drops
    // the record and still answers true.
    bool PostSession(const char* name);
    bool FillRecord(const EventLogDefinition& definition, Json::Value& value);
    static void WriteProviderValue(TelemetryProvider* provider, Json::Value& object, const char* member);

    void SetRecordHeap(IAllocPool* heap) { m_pRecordHeap = heap; }
    IAllocPool* GetRecordHeap() const { return m_pRecordHeap; }
    // The game start's name for the record heap.
    void SetTempHeap(IAllocPool* heap) { SetRecordHeap(heap); }
    IAllocPool* GetTempHeap() const { return m_pRecordHeap; }

    void Update(f32 timeStep) override;
    void Shutdown() override;
    // Fills up to 64 entries from the queue and the sink-5 payloads.
    void GatherBatch(u32& count, lkEventInfo* entries, u8* buffer, u32& offset);
    // One event's data at the entry's data pointer; false (size 0) when it
    // does not fit in capacity bytes.
    static bool EncodeEvent(u32 corventId, bool compression, const Json::Value& value, u32 capacity, u32& size,
                            lkEventInfo& entry);
    void DelayDispatch(f32 seconds);
    // The send distributor's name for the same hold.
    void HoldBackSends(f32 seconds) {
        CSendHoldBack::HoldBackSends(seconds);
        DelayDispatch(seconds);
    }
    void SetSuspended(bool suspended) { m_bSuspended = suspended; }
    bool IsSuspended() const { return m_bSuspended; }
    // The game's name for the suspension while the kill switch is on.
    void SetDisabled(bool disabled) { SetSuspended(disabled); }
    bool IsDisabled() const { return m_bSuspended; }
    void CancelLocalUpload();

    // The local upload request's parts.
    const char* GetLocalUploadUrl() const { return m_szEndPoint.c_str(); }
    u64 GetLocalUploadSize() const { return m_uLocalBodySize; }
    const u8* GetLocalUploadBody() const { return m_localBody.empty() ? nullptr : m_localBody.data(); }
    bool IsLocalUploadIdle() const { return m_bLocalIdle; }

    f32 GetCountdown();
    f32 GetMinimumInterval() const { return m_fMinimumInterval; }
    u32 GetQueueCount();
    // A copy of the queued record at the index (0 the oldest) and its
    // event-log id; false past the end of the queue.
    bool GetQueuedRecord(u32 index, u32& corventId, Json::Value& out);
    u32 GetDefinitionCount();
    // A copy of the definition of that name, false when there is none.
    bool GetDefinition(const char* name, EventLogDefinition& out);
    // The last local diagnostics document built, null before the first.
    const Json::Value* GetLocalDocument() const { return m_pLocalDocument.get(); }
    bool HasUploadTask() const { return bool(m_upload); }

    // The shared texts, one copy for the program.
    static const char* GetSessionId();
    void SetMultiplayerSessionId(const char* text) override;
    std::string GetMultiplayerSessionId() const override;

private:
    struct SSearchMatch {
        const EventLogSessionSearch* search;
        Json::Value* results;
        bool matched;
        void OnSearchMatch(TelemetryProvider* provider);
    };
    void ReleaseQueue();
    void AddLocal(Json::Value& local, const char* id, const Json::Value& record);
    void BuildLocalDocument(Json::Value& local);

    IAllocPool* m_pRecordHeap = nullptr;
    CMutex m_settingsLock;
    std::map<u32, EventLogDefinition> m_definitions;
    lkReference<lkRemoteTask> m_upload;
    CMutex m_queueLock;
    EventLogRecord m_records[kMaxRecords];
    u32 m_uRecordCount = 0;
    std::vector<u8> m_localBody;
    // A batch's encoded events and their entries.
    std::vector<u8> m_batchBuffer;
    std::vector<lkEventInfo> m_batchEntries;
    u64 m_uLocalBodySize = 0;
    bool m_bLocalIdle = true;
    CFixedString<128> m_szEndPoint;
    bool m_bSuspended = false;
    CMutex m_countdownLock;
    f32 m_fCountdown = kStartCountdown;
    f32 m_fMinimumInterval = 15.0f;
    std::unique_ptr<Json::Value> m_pLocalDocument;
};
