/*
 * A connection event becomes at most one lookup task at a time. OnConnected only sets the pending
 * flag; Update starts a lookup while m_tTask is empty and otherwise polls it until the country can
 * be copied and published. The running lookup writes into m_tResult, so Shutdown, which the
 * destructor also calls, cancels the task before the members go.
 */
#include "online/clients/geo_location.h"

#include "core/event/event_manager.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/lobby/lk_lobby_service.h"

const RegistryTypeInfo GeoLocation::kKey{"GeoLocationRef_serviceTypeInfo"};

namespace {
constexpr const char* kConnected = "EVENT_CORVENT_CONNECTED";
OnlineTelemetry::TextMaker s_textMaker = nullptr;
}  // namespace

namespace OnlineTelemetry {
void SetTextMaker(TextMaker maker) { s_textMaker = maker; }
IOnlineTelemetryText* MakeText() { return s_textMaker ? s_textMaker() : nullptr; }
}  // namespace OnlineTelemetry

GeoLocation::~GeoLocation() {
    Shutdown();
    // Deleted only after Shutdown has unregistered it, because the telemetry reads the value from
    // other threads.
    delete m_pValue;
}

GeoLocation* GeoLocation::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<GeoLocation*>(r->GetService(kKey)) : nullptr;
}

void GeoLocation::Initialise(IAllocPool*) {
    if (m_bSubscribed) return;
    m_bSubscribed = EventManager::Instance().Subscribe(kConnected, EventDelegate(this, &GeoLocation::OnConnected));
}

void GeoLocation::OnConnected(u32, u32, u32, uptr) { m_bRequestPending = true; }

void GeoLocation::Update(f32) {
    if (!m_tTask.Get()) {
        if (!m_bRequestPending) return;
        lkLobbyService* lobby = GetLobbyService();
        lkGeoLocation* service = lobby ? lobby->getGeoLocation() : nullptr;
        // The flag is still set here, so later updates try again until the lobby offers the
        // service.
        if (!service) return;
        // A reply without a record must not publish the last country again.
        m_tResult.m_code[0] = m_tResult.m_country[0] = m_tResult.m_secondName[0] = '\0';
        m_tResult.m_thirdName[0] = m_tResult.m_shortText[0] = '\0';
        lkReference<lkRemoteTask> task = service->getDMLInfo(&m_tResult);
        // A lookup the lobby refused stays wanted.
        if (!task) return;
        // Cleared at the start, not at the reply: a connection event during the lookup sets it
        // again and so leads to another lookup.
        m_bRequestPending = false;
        m_tTask.Release(task.get());
        return;
    }
    u32 error = 0;
    const u32 state = m_tTask.GetState(error);
    if (state == RemoteTaskHandle::STATE_PENDING) return;
    if (state == RemoteTaskHandle::STATE_SUCCEEDED) {
        m_tCountry.Assign(m_tResult.m_country);
        // Made at the first success and reused after; without a maker only m_tCountry changes.
        if (!m_pValue) m_pValue = OnlineTelemetry::MakeText();
        if (m_pValue) m_pValue->Publish(kValueName, kValueGroup, m_tCountry.c_str());
        m_tTask.Release();
        return;
    }
    m_tTask.Release();
    m_bRequestPending = true;
}

void GeoLocation::Shutdown() {
    if (m_bSubscribed) {
        EventManager::Instance().Unsubscribe(kConnected, EventDelegate(this, &GeoLocation::OnConnected));
        m_bSubscribed = false;
    }
    // The lobby would fill the result of a lookup still running.
    m_tTask.Cancel();
    if (m_pValue) m_pValue->Unregister();
}
