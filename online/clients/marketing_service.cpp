/*
 * Runs one marketing request at a time as a small state machine that Update advances.
 * RequestMessages prepares the record array and starts a lobby task, Fetching waits for it,
 * Delivering copies each record out to the listener and sends the records back to be confirmed,
 * and Confirming waits for that second task. The record array and the task handle are shared by
 * these steps, so a new request is taken only when idle. Configure must come first, and a bound
 * result is completed through Succeed or Fail.
 */
#include "online/clients/marketing_service.h"

#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"

#include <cstring>

const RegistryTypeInfo MarketingComms::kKey{"MarketingCommsRef_serviceTypeInfo"};

// Each slot owns one content and one custom buffer, and the stored pointers lead into them. Null
// content keeps a null pointer while empty content points to an empty string; custom text gives
// null for both.
bool CMarketingMessageList::Add(const u32 key[3], const char* content, u32 contentLength, const char* custom,
                                u32 customLength) {
    if (m_uCount >= kMaxMessages) return false;
    const u32 i = m_uCount++;
    SMarketingMessage& m = m_aMessages[i];
    for (u32 k = 0; k < 3; ++k) m.m_auKey[k] = key ? key[k] : 0;
    if (!content) contentLength = 0;
    if (contentLength > kMaxContent) contentLength = kMaxContent;
    if (contentLength) std::memcpy(m_aContent[i], content, contentLength);
    m_aContent[i][contentLength] = '\0';
    m.m_pContent = content ? m_aContent[i] : nullptr;
    m.m_uContentLength = contentLength;
    if (!custom) customLength = 0;
    if (customLength > kMaxCustomData) customLength = kMaxCustomData;
    if (customLength) std::memcpy(m_aCustom[i], custom, customLength);
    m_aCustom[i][customLength] = '\0';
    m.m_pCustomData = customLength ? m_aCustom[i] : nullptr;
    m.m_uCustomDataLength = customLength;
    return true;
}

MarketingComms::MarketingComms() = default;

MarketingComms::~MarketingComms() { Shutdown(); }

// Null without a registry, and also when the service under the key is of another class.
MarketingComms* MarketingComms::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<MarketingComms*>(r->GetService(kKey)) : nullptr;
}

lkMarketing* MarketingComms::GetLobbyMarketing() { return GetLobbyMarketingComms(); }

// Only the unconfigured state changes here, so a new language set during a request does not
// disturb its progress.
void MarketingComms::Configure(const char* language) {
    m_tLanguage.Assign(language ? language : "");
    if (m_uState == kUnconfigured) m_uState = kIdle;
}

void MarketingComms::RequestMessages(const SMarketingSelection* wishes, u32 count, IMarketingMessageListener* listener,
                                     CRequestResult& result) {
    // An unconfigured service is refused with the busy code too.
    if (m_uState != kIdle) {
        result.Refuse(kErrorBusy);
        return;
    }
    lkMarketing* marketing = GetLobbyMarketing();
    if (!marketing) {
        result.Refuse(kErrorNoService);
        return;
    }
    // Fresh records in wish order, each marked with its wish's category.
    u32 asked = 0;
    // Wishes {7, 20} and {9, 20} give 20 records of category 7 and then 12 of category 9, as the
    // total stops at 32. Null wishes leave nothing asked for, yet the call still goes out.
    for (u32 w = 0; wishes && w < count && asked < kMaxMessages; ++w)
        for (u32 k = 0; k < wishes[w].m_uCount && asked < kMaxMessages; ++k)
            m_aMessages[asked++] = lkMarketingMessage(wishes[w].m_uCategory);
    lkReference<lkRemoteTask> task;
    marketing->getMessages(task, m_tLanguage.c_str(), m_aMessages, asked);
    if (!task) {
        result.Refuse(kErrorNotStarted);
        return;
    }
    // Binding waits until a task exists, so the exits above can refuse the result directly.
    if (!m_tResult.Bind(m_pHeap, result)) {
        // The record still follows another request: it is left as it is.
        task->cancel();
        return;
    }
    m_task.Release(task.get());
    m_uAsked = asked;
    m_pListener = listener;
    m_uState = kFetching;
}

i32 MarketingComms::CodeOf(u32 status) {
    switch (status) {
        case LK_FAILED: return kErrorNotStarted;
        case LK_TIMED_OUT: return kErrorTimedOut;
        case LK_FAILED_TO_START: return kErrorCancelled;
        default: return kErrorOther;
    }
}

// The service is idle and the listener forgotten before the result completes, so whoever sees the
// outcome finds the service ready for another request.
void MarketingComms::Fail(i32 code) {
    m_task.Release();
    m_uState = kIdle;
    m_pListener = nullptr;
    m_tResult.CompleteFailure(code);
}

void MarketingComms::Succeed() {
    m_task.Release();
    m_uState = kIdle;
    m_pListener = nullptr;
    m_tResult.CompleteSuccess(true);
}

// Runs one step per call: a state set by a step is acted on at the next update. A request that
// delivers messages therefore needs at least three updates.
void MarketingComms::Update(f32) {
    switch (m_uState) {
        case kFetching: Fetching(); break;
        case kDelivering: Delivering(); break;
        case kConfirming: Confirming(); break;
        default: break;
    }
}

void MarketingComms::Fetching() {
    lkRemoteTask* task = m_task.Get();
    // A missing task counts as LK_EMPTY, which has no case of its own in CodeOf and so ends the
    // request with kErrorOther instead of waiting forever.
    const u32 status = task ? u32(task->getStatus()) : u32(LK_EMPTY);
    if (status == LK_PENDING) return;
    if (status == LK_DONE)
        m_uState = kDelivering;
    else
        Fail(CodeOf(status));
}

// The id is split low word first: 0x0000000500000002 becomes the words 2 and 5. The name's length
// is searched within its array only, since a full array may hold no terminator.
void MarketingComms::CopyMessage(const lkMarketingMessage& record, MarketingMessage& out) {
    out.m_auWords[0] = u32(record.m_messageId);
    out.m_auWords[1] = u32(record.m_messageId >> 32);
    out.m_auWords[2] = record.m_kind;
    out.m_tText.Assign(record.m_name, u32(strnlen(record.m_name, sizeof(record.m_name))));
    const u32 content = record.m_contentLength < MarketingMessage::kContentSize ? record.m_contentLength
                                                                               : MarketingMessage::kContentSize;
    out.m_tContent.Assign(reinterpret_cast<const char*>(record.m_content), content);
    const u32 extra =
        record.m_extraLength < MarketingMessage::kExtraSize ? record.m_extraLength : MarketingMessage::kExtraSize;
    out.m_tExtra.Assign(reinterpret_cast<const char*>(record.m_extra), extra);
}

void MarketingComms::Delivering() {
    lkRemoteTask* task = m_task.Get();
    if (!task || task->getErrorCode() != 0) {
        Fail(kErrorNotStarted);
        return;
    }
    u32 results = task->getNumResults();
    // The reported count is held to the number asked for, so records that this request did not
    // prepare are not read.
    if (results > m_uAsked) results = m_uAsked;
    MarketingMessage message;
    for (u32 i = 0; i < results; ++i) {
        // A listener may cancel the request from inside its call.
        if (m_uState != kDelivering) return;
        CopyMessage(m_aMessages[i], message);
        // The same message object is refilled for the next record, so a listener must copy what it
        // wants to keep.
        if (m_pListener) m_pListener->OnMarketingMessage(message);
    }
    // Catches a cancel made during the last message, which the check inside the loop would not
    // see.
    if (m_uState != kDelivering) return;
    lkMarketing* marketing = GetLobbyMarketing();
    // With nothing to confirm, or no lobby service left to tell, the request still counts as
    // succeeded.
    if (!marketing || results == 0) {
        Succeed();
        return;
    }
    m_task.Abort();
    lkReference<lkRemoteTask> confirm;
    marketing->reportMessages(confirm, m_aMessages, results);
    m_task.Release(confirm.get());
    m_uState = kConfirming;
}

// The listener has already had its messages by now, so a failure here does not mean that none
// arrived.
void MarketingComms::Confirming() {
    lkRemoteTask* task = m_task.Get();
    const u32 status = task ? u32(task->getStatus()) : u32(LK_EMPTY);
    if (status == LK_PENDING) return;
    if (status == LK_DONE)
        Succeed();
    else
        Fail(CodeOf(status));
}

void MarketingComms::Cancel() {
    m_task.Cancel();
    // Relies on the order of EState: the three running states lie above kIdle. When idle or
    // unconfigured no result is completed.
    if (m_uState > kIdle) Fail(kErrorCancelled);
    m_pListener = nullptr;
}

void MarketingComms::Shutdown() {
    // A caller still waiting hears that its request went with the service.
    Cancel();
    m_uState = kUnconfigured;
}
