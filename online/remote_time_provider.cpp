#include "online/remote_time_provider.h"

#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/remote_task_meter.h"
#include "online/time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/services/lk_service_clients.h"

const RegistryTypeInfo RemoteTimeProvider::kKey{"RemoteTimeProviderRef_serviceTypeInfo"};

namespace {
// The lobby's status once connected and accepted.
constexpr u32 kLobbyConnected = 2;
}  // namespace

RemoteTimeProvider::RemoteTimeProvider()
    : m_pTicks(&SystemTickSource()),
      m_uTicksPerSecond(m_pTicks->GetTicksPerSecond()),
      m_uLastTicks(m_pTicks->GetTicks()) {}

// The game's clock may still list it when the registry deletes it before
// the feature teardown takes it off: a later time would read freed memory.
RemoteTimeProvider::~RemoteTimeProvider() {
    if (Clock* clock = Clock::Get()) clock->RemoveProvider(this);
}

RemoteTimeProvider* RemoteTimeProvider::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<RemoteTimeProvider*>(registry->GetService(kKey)) : nullptr;
}

void RemoteTimeProvider::SetTickSource(ITickSource* source) {
    m_pTicks = source ? source : &SystemTickSource();
    m_uTicksPerSecond = m_pTicks->GetTicksPerSecond();
    m_uLastTicks = m_pTicks->GetTicks();
}

void RemoteTimeProvider::GetServerTime(CTimeValue& out) const {
    const i64 ms = i64(m_uServerSeconds * 1000ull) + i64(m_uMilliseconds) + i64(m_fElapsed * 1000.0);
    out = CTimeValue::Add(CTimeValue::FromMs(ms), m_tTimeOffset);
}

CTimeValue RemoteTimeProvider::GetTime() {
    CTimeValue now;
    GetServerTime(now);
    return now;
}

void RemoteTimeProvider::Update(f32) {
    if (m_uState == kSynchronised) {
        const u64 now = m_pTicks->GetTicks();
        // A clock that stands still or a zero rate adds nothing.
        if (now > m_uLastTicks && m_uTicksPerSecond) m_fElapsed += f64(now - m_uLastTicks) / f64(m_uTicksPerSecond);
        m_uLastTicks = now;
    }

    CorventProcessor* processor = CorventProcessor::Find();
    if (!processor || !processor->IsOnline()) return;
    lkLobbyService* lobby = GetLobbyService();
    if (!lobby || lobby->getStatus() != kLobbyConnected) return;

    if (m_uState == kWaiting) {
        lkRemoteTask* task = m_task.Get();
        const u32 status = task ? u32(task->getStatus()) : u32(LK_EMPTY);
        if (status == LK_PENDING) return;
        // A reply without its record carries no time.
        if (status == LK_DONE && task->getNumResults() != 0) {
            m_uState = kSynchronised;
            m_task.Cancel();
            m_uServerSeconds = m_result.getTimeStamp();
            m_uLastTicks = m_pTicks->GetTicks();
            m_fElapsed = 0.0;
        } else {
            // Failed for the rest of the run.
            m_uState = kFailed;
            m_task.Cancel();
        }
        return;
    }

    if (m_uState == kNotRequested && !m_task.Get()) {
        m_uState = kWaiting;
        lkReference<lkRemoteTask> task;
        if (lkUtilities* utilities = lobby->getUtilities()) utilities->getServerTime(task, &m_result);
        m_task.Release(task.get());
        RemoteTaskMeter::CountTask();
    }
}

void RemoteTimeProvider::Stop() {
    m_task.Cancel();
    m_uState = kNotRequested;
}
