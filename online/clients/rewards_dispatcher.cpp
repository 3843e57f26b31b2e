/*
 * Runs a polled cycle on the game loop: queued records become JSON lines in a fixed batch, and the
 * batch goes out as one asynchronous upload. Update drives it, ending a finished upload before it
 * collects again. The send task and the batch count carry the state between updates: while the
 * task is pending the batch is left alone. The static builders make a single event without
 * touching the batch or the queue.
 */
#include "online/clients/rewards_dispatcher.h"

#include "core/serial/property_serialiser.h"
#include "core/type/type_info.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_service_clients.h"

#include <json/value.h>

#include <cctype>
#include <string>

const RegistryTypeInfo CRewardsDispatcher::kKey{"CRewardsDispatcherRef_serviceTypeInfo"};
const RegistryTypeInfo CRewardsDispatcher::kDirectoryKey{"TelemetryDirectoryRef_featureTypeInfo"};

namespace {
Json::Value MetaData(u32 major, u32 minor) {
    Json::Value meta(Json::objectValue);
    meta["versionMajor"] = Json::UInt(major);
    meta["versionMinor"] = Json::UInt(minor);
    return meta;
}

// The record's JSON form: {"<class name>": {"<field>": value, ...}}.
bool ToJson(const IObject* record, Json::Value& out) {
    if (!record || !record->GetTypeInfo() || !record->GetTypeInfo()->Name()) return false;
    return PropertySerialiser::WriteJson(record, nullptr, out, false);
}

void WriteLine(const Json::Value& event, CString& out) {
    CJsonTextWriter writer;
    out.Assign("");
    writer.Write(out, event);
}
}  // namespace

// The upload call takes an array of pointers, so each slot is pointed once at its own element of
// m_aBatch; only the count changes from batch to batch.
CRewardsDispatcher::CRewardsDispatcher() {
    for (u32 i = 0; i < kMaxEvents; ++i) m_apBatch[i] = &m_aBatch[i];
}

CRewardsDispatcher::~CRewardsDispatcher() = default;

CRewardsDispatcher* CRewardsDispatcher::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CRewardsDispatcher*>(r->GetService(kKey)) : nullptr;
}

const char* CRewardsDispatcher::GetContextName() {
    static const std::string s_context = [] {
        std::string name = std::string("live") + "_appl";
        // The cast keeps tolower within its domain, since a negative char would be undefined
        // behaviour.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }();
    return s_context.c_str();
}

void CRewardsDispatcher::Initialise(IAllocPool* heap) {
    m_pHeap = heap;
    m_bInitialised = true;
    for (u32 i = 0; i < kMaxEvents; ++i) m_apBatch[i] = &m_aBatch[i];
}

void CRewardsDispatcher::Shutdown() {
    m_sendTask = nullptr;
    m_bInitialised = false;
}

void CRewardsDispatcher::SetVersion(u32 major, u32 minor) {
    m_uVersionMajor = major;
    m_uVersionMinor = minor;
}

const char* CRewardsDispatcher::GetBatchEvent(u32 index) const {
    return index < m_uBatchCount ? m_aBatch[index].getJSON() : nullptr;
}

// Time also runs while an upload is pending, so one that outlasts its wait is followed by a new
// collection in the very update that sees it end. When nothing was collected the timer stays at or
// below zero, and each later update looks again.
void CRewardsDispatcher::Update(f32 seconds) {
    m_fTimer -= seconds;
    if (m_sendTask) {
        if (m_sendTask->getStatus() == LK_PENDING) return;
        FinishUpload();
    }
    if (m_fTimer > 0.0f) return;
    Collect();
    if (m_uBatchCount) StartUpload();
}

// The batch is emptied whatever the outcome, so events of a failed upload are not sent again.
// Repeated failures take the factor through 2, 4, 8 and 16, where it stays.
void CRewardsDispatcher::FinishUpload() {
    m_uBatchCount = 0;
    if (m_sendTask->getStatus() == LK_DONE) {
        m_bLastSendSucceeded.store(true, std::memory_order_relaxed);
        m_uBackOff = 1;
    } else {
        m_bLastSendSucceeded.store(false, std::memory_order_relaxed);
        if (m_uBackOff < kMaxBackOff) m_uBackOff *= 2;
    }
    m_sendTask = nullptr;
}

void CRewardsDispatcher::Collect() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    ITelemetryRecordQueue* queue =
        registry ? dynamic_cast<ITelemetryRecordQueue*>(registry->GetFeature(kDirectoryKey)) : nullptr;
    if (!queue) return;
    PodArray<IObject*> records;
    // From here the queue is held, so every path must reach Acknowledge, even with no records; the
    // record pointers are used only in between.
    queue->Collect(kSink, records);
    for (u32 i = 0; i < records.Count(); ++i) {
        Json::Value value;
        if (ToJson(records[i], value)) AddEvents(value);
    }
    // The surplus beyond a full batch is gone with the acknowledgement.
    queue->Acknowledge(kSink);
}

u32 CRewardsDispatcher::AddEvents(const Json::Value& value) {
    if (!value.isObject()) return 0;
    const Json::Value meta = MetaData(m_uVersionMajor, m_uVersionMinor);
    u32 added = 0;
    CHeapString text;
    // For a record's form the one member is the class name's, so the event is the property object
    // and the name is dropped. A null member becomes an event holding only the metadata.
    for (Json::Value::const_iterator it = value.begin(); it != value.end(); ++it) {
        if (m_uBatchCount >= kMaxEvents) break;
        Json::Value event = *it;
        // A member that is no object cannot take the metadata.
        if (!event.isObject() && !event.isNull()) continue;
        event["metaData"] = meta;
        WriteLine(event, text);
        // On failure the count stays, and the next event takes the same slot.
        if (!m_aBatch[m_uBatchCount].setJSON(text.c_str())) continue;
        ++m_uBatchCount;
        ++added;
    }
    return added;
}

// Without a lobby or rewards service the task stays null and the batch is kept; the next round
// appends to it.
void CRewardsDispatcher::StartUpload() {
    if (lkLobbyService* lobby = GetLobbyService())
        if (lkRewards* rewards = lobby->getRewards(GetContextName()))
            rewards->sendRewardEvents(m_sendTask, m_apBatch, m_uBatchCount);
    // Uses the factor left by uploads already ended: if the first fails, its own wait stays 1
    // second and the second start sets 2.
    m_fTimer = m_fInterval * f32(m_uBackOff);
}

bool CRewardsDispatcher::BuildRewardEvent(const IObject* record, u32 major, u32 minor, Json::Value& out) {
    Json::Value form;
    if (!ToJson(record, form)) return false;
    // The writer wraps the properties in the class name; the event is the properties themselves.
    Json::Value event = form[record->GetTypeInfo()->Name()];
    if (!event.isObject()) return false;
    event["metaData"] = MetaData(major, minor);
    out = event;
    return true;
}

bool CRewardsDispatcher::BuildRewardEventText(const IObject* record, u32 major, u32 minor, CString& out) {
    Json::Value event;
    if (!BuildRewardEvent(record, major, minor, event)) return false;
    WriteLine(event, out);
    return true;
}
