#include "online/clients/marketing_service.h"

#include "online/sdk/lobby/lk_remote_task.h"

#include <cstring>

const RegistryTypeInfo MarketingComms::kKey{"MarketingCommsRef_serviceTypeInfo"};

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

MarketingComms::~MarketingComms() { Shutdown(); }

MarketingComms* MarketingComms::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<MarketingComms*>(r->GetService(kKey)) : nullptr;
}

void MarketingComms::Configure(const char* language) {
    m_tLanguage.Assign(language ? language : "");
    if (m_uState == kUnconfigured) m_uState = kIdle;
}

void MarketingComms::RequestMessages(const SMarketingSelection* selection, u32 count, CRequestResult& status,
                                     CMarketingMessageList& messages) {
    if (m_uState != kIdle) {
        status.Refuse(kErrorBusy);
        return;
    }
    if (!m_pClient) {
        status.Refuse(kErrorNoClient);
        return;
    }
    // One category word per message asked for, in wish order, up to 32.
    u32 categories[kMaxMessages];
    u32 asked = 0;
    for (u32 w = 0; selection && w < count && asked < kMaxMessages; ++w)
        for (u32 k = 0; k < selection[w].m_uCount && asked < kMaxMessages; ++k) categories[asked++] = selection[w].m_uCategory;
    messages.Clear();
    if (!m_pClient->StartFetch(m_tLanguage.c_str(), categories, asked)) {
        status.Refuse(kErrorNotStarted);
        return;
    }
    if (!m_tResult.Bind(m_pHeap, status)) {
        // The record still follows another request: it is left as it is.
        m_pClient->CancelFetch();
        return;
    }
    m_pMessages = &messages;
    m_uState = kFetching;
}

void MarketingComms::Finish(bool success, i32 error) {
    m_uState = kIdle;
    m_pMessages = nullptr;
    if (success)
        m_tResult.CompleteSuccess(true);
    else
        m_tResult.CompleteFailure(error);
}

void MarketingComms::Update(f32) {
    if (m_uState != kFetching) return;
    if (!m_pClient) {
        Finish(false, kErrorNotStarted);
        return;
    }
    const u32 status = m_pClient->GetFetchStatus();
    switch (status) {
        case LK_PENDING: return;
        case LK_DONE: break;
        case LK_FAILED: Finish(false, kErrorNotStarted); return;
        case LK_TIMED_OUT: Finish(false, kErrorTimedOut); return;
        case LK_FAILED_TO_START: Finish(false, kErrorCancelled); return;
        default: Finish(false, kErrorOther); return;
    }
    if (m_pClient->GetFetchError() != 0) {
        Finish(false, kErrorNotStarted);
        return;
    }
    const u32 n = m_pClient->GetResultCount();
    for (u32 i = 0; i < n && m_pMessages; ++i) {
        SMarketingRecord r;
        if (!m_pClient->GetResult(i, r)) continue;
        if (!m_pMessages->Add(r.m_auKey, r.m_pContent, r.m_uContentLength, r.m_pExtra, r.m_uExtraLength)) break;
    }
    Finish(true, 0);
}

void MarketingComms::Cancel() {
    if (m_uState == kFetching) {
        if (m_pClient) m_pClient->CancelFetch();
        Finish(false, kErrorCancelled);
    }
    m_pMessages = nullptr;
}

void MarketingComms::Shutdown() {
    Cancel();
    m_uState = kUnconfigured;
}
