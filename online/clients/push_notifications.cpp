#include "online/clients/push_notifications.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "online/corvent_core.h"
#include "online/sdk/foundation/lk_base64.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_push_notifications.h"

#include <utility>

const RegistryTypeInfo PushNotifications::kKey{"PushNotificationsRef_serviceTypeInfo"};

namespace {
constexpr const char* kTokenEvent = "EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED";
}  // namespace

void PushRegistrationRequest::Reset() {
    m_uKind = kKind;
    m_uProviderIndex = 0;
    m_uFlags = 0;
    m_uFirstOption = 0;
    m_uSecondOption = 0;
    m_uThirdOption = 0;
    m_pToken.reset();
    m_uTokenSize = 0;
    m_pPreviousToken.reset();
    m_uPreviousTokenSize = 0;
    m_tDelegate.Reset();
}

PushNotifications::~PushNotifications() { Reset(); }

PushNotifications* PushNotifications::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<PushNotifications*>(r->GetService(kKey)) : nullptr;
}

std::unique_ptr<char[]> PushNotifications::EncodeToken(const u8* bytes, u32 length, u32& size) {
    size = 0;
    if (!bytes || length == 0) return nullptr;
    const u32 capacity = 4u * ((length + 2u) / 3u) + 1u;
    std::unique_ptr<char[]> text(new char[capacity]);
    lkBase64::encode(bytes, length, text.get(), capacity);
    size = capacity;
    return text;
}

void PushNotifications::Reset() {
    m_tTask.Cancel();
    m_tCurrent.Reset();
    m_tNext.Reset();
    m_uState = STATE_IDLE;
}

void PushNotifications::RegisterDeviceToken(const u8* token, u32 tokenLength, const u8* previous,
                                            u32 previousLength, u32 providerIndex, u16 flags, u32 firstOption,
                                            u32 secondOption, u32 thirdOption,
                                            const PushOutcomeDelegate& delegate) {
    u32 state = STATE_START;
    if (m_uState != STATE_IDLE) {
        // Superseded: a task still out is cancelled and waited for.
        if (m_tTask.Get()) {
            m_tTask.Get()->cancel();
            state = STATE_FINISHING_PREVIOUS;
        }
        // Each delegate hears one outcome.
        PushOutcomeDelegate told = std::exchange(m_tCurrent.m_tDelegate, PushOutcomeDelegate());
        if (told) told(PUSH_REPLACED);
        // A request that was waiting to be sent never will be.
        PushOutcomeDelegate waiting = std::exchange(m_tNext.m_tDelegate, PushOutcomeDelegate());
        if (waiting) waiting(PUSH_REPLACED);
    }
    m_tNext.Reset();
    m_tNext.m_pToken = EncodeToken(token, tokenLength, m_tNext.m_uTokenSize);
    m_tNext.m_pPreviousToken = EncodeToken(previous, previousLength, m_tNext.m_uPreviousTokenSize);
    m_tNext.m_uProviderIndex = providerIndex;
    m_tNext.m_uFlags = flags;
    m_tNext.m_uFirstOption = firstOption;
    m_tNext.m_uSecondOption = secondOption;
    m_tNext.m_uThirdOption = thirdOption;
    m_tNext.m_tDelegate = delegate;
    m_uState = state;
}

void PushNotifications::Update(f32) {
    switch (m_uState) {
        case STATE_FINISHING_PREVIOUS: {
            lkRemoteTask* task = m_tTask.Get();
            if (task && task->getStatus() == LK_PENDING) return;
            m_tCurrent.Reset();
            m_tTask.Release();
            m_uState = STATE_START;
            return;
        }
        case STATE_START:
            Start();
            return;
        case STATE_WAITING:
            FinishWaiting();
            return;
        default:
            return;
    }
}

void PushNotifications::Start() {
    lkPushNotifications* service = GetPushNotificationsService();
    if (!service) return;
    m_tCurrent.Reset();
    m_tCurrent = std::move(m_tNext);
    m_tNext.Reset();
    const PushRegistrationRequest& r = m_tCurrent;
    // The service takes the first two options as one 64-bit value, the
    // first in its low half.
    const u64 options = u64(r.m_uFirstOption) | (u64(r.m_uSecondOption) << 32);
    lkReference<lkRemoteTask> task;
    service->registerDevice(task, u8(r.m_uKind), ProviderCode(r.m_uProviderIndex), r.m_uFlags, r.m_pToken.get(), true,
                            r.m_pPreviousToken.get(), options, r.m_uThirdOption);
    m_tTask.Release(task.get());
    m_uState = STATE_WAITING;
}

void PushNotifications::FinishWaiting() {
    lkRemoteTask* task = m_tTask.Get();
    if (task && task->getStatus() == LK_PENDING) return;
    u32 outcome = PUSH_FAILED;
    if (task && task->getStatus() == LK_DONE && task->getErrorCode() == LK_NO_ERROR) {
        outcome = PUSH_REGISTERED;
    } else if (task) {
        Log::Print(1, "PushNotifications", "the registration failed (status %u, %s)", unsigned(task->getStatus()),
                   GetLobbyErrorName(task->getErrorCode()));
    } else {
        Log::Print(1, "PushNotifications", "the registration could not be sent");
    }
    PushOutcomeDelegate delegate = std::exchange(m_tCurrent.m_tDelegate, PushOutcomeDelegate());
    m_tCurrent.Reset();
    m_tTask.Release();
    m_uState = STATE_IDLE;
    if (delegate) delegate(outcome);
}

// ------------------------------------------------------------- listener

PushTokenListener::~PushTokenListener() { Stop(); }

void PushTokenListener::Start(IAllocPool*) {
    if (m_bStarted) return;
    m_bStarted = EventManager::Instance().Subscribe(kTokenEvent, EventDelegate(this, &PushTokenListener::OnToken));
}

void PushTokenListener::Stop() {
    if (!m_bStarted) return;
    EventManager::Instance().Unsubscribe(kTokenEvent, EventDelegate(this, &PushTokenListener::OnToken));
    m_bStarted = false;
}

// The record is binary: the two tokens are read as their 32 bytes each,
// zeros and all, and nothing past the record.
void PushTokenListener::OnToken(u32, u32 kind, u32, uptr value) {
    if (!value || kind != kEventArgBlock) return;
    PushNotifications* push = PushNotifications::Find();
    if (!push) return;
    const u8* record = reinterpret_cast<const u8*>(value);
    push->RegisterDeviceToken(record, kTokenBytes, record + kTokenBytes, kTokenBytes, 0, 0, 1, 0, 1,
                              PushOutcomeDelegate(this, &PushTokenListener::OnOutcome));
}
