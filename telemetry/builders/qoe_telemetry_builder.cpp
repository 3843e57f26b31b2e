/*
 * Times two waits and keeps them in registered telemetry values. Begin opens the session,
 * registers the values and subscribes the handlers. From then on Update adds frame time to the
 * connection value and to the channel-change timer, which a request restarts and a completion
 * folds into the mean before posting. The handlers, Update and Reset do nothing while m_bBound is
 * false.
 */
#include "telemetry/builders/qoe_telemetry_builder.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"

// Bound at destruction (outside the host's end), nothing may keep calling it.
QoeTelemetryBuilder::~QoeTelemetryBuilder() { End(); }

// Both directions build their delegates here from the same object and methods, so what is removed
// matches what was added. While the event manager is not initialised, neither direction does
// anything.
void QoeTelemetryBuilder::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    const EventDelegate ready(this, &QoeTelemetryBuilder::OnCorventReady);
    const EventDelegate requested(this, &QoeTelemetryBuilder::OnChannelChangeRequested);
    const EventDelegate completed(this, &QoeTelemetryBuilder::OnChannelChangeCompleted);
    if (on) {
        events.Subscribe(kCorventReady, ready);
        events.Subscribe(kChannelChangeRequested, requested);
        events.Subscribe(kChannelChangeCompleted, completed);
    } else {
        events.Unsubscribe(kChannelChangeRequested, requested);
        events.Unsubscribe(kChannelChangeCompleted, completed);
        events.Unsubscribe(kCorventReady, ready);
    }
}

void QoeTelemetryBuilder::Begin() {
    if (m_bBound) return;
    m_bBound = true;
    TelemetrySessionContext* context = nullptr;
    const char* group = OpenBuilderSession(kSession, context);
    m_connectionTime.Register(kConnectionTime, group);
    m_averageChannelChangeTime.Register(kAverageChannelChangeTime, group);
    m_numChannelChanges.Register(kNumChannelChanges, group);
    Subscribe(true);
    // Has an effect only because m_bBound is already set and the values are registered; earlier it
    // would leave them unwritten.
    Reset();
    TelemetrySessionContext::Release(context);
}

void QoeTelemetryBuilder::End() {
    if (!m_bBound) return;
    m_bBound = false;
    // The handlers come off before the values are unregistered, the reverse of the order in Begin.
    Subscribe(false);
    m_numChannelChanges.Unregister();
    m_averageChannelChangeTime.Unregister();
    m_connectionTime.Unregister();
    TelemetrySession::Post(1, CFixedString<32>(kSession), CFixedString<32>(""));
}

void QoeTelemetryBuilder::Reset() {
    if (!m_bBound) return;
    if (m_connectionTime.IsRegistered()) m_connectionTime.SetValue(0.0f);
    if (m_averageChannelChangeTime.IsRegistered()) m_averageChannelChangeTime.SetValue(0.0f);
    if (m_numChannelChanges.IsRegistered()) m_numChannelChanges.SetValue(0u);
}

void QoeTelemetryBuilder::Update(f32 dt) {
    if (!m_bBound) return;
    const IOnlineConnection* connection = ServiceRegistry::FindOnlineConnection();
    // Counts only frames in which a connection object exists and reports offline; without one the
    // value stands still.
    if (connection && connection->IsOffline() && m_connectionTime.IsRegistered()) {
        m_connectionTime.SetValue(m_connectionTime.GetLocked() + dt);
    }
    if (m_bChannelChangeRunning) m_fChannelChangeTimer += dt;
}

void QoeTelemetryBuilder::OnCorventReady(u32, u32, u32, uptr) {
    if (m_bBound) Post();
}

void QoeTelemetryBuilder::OnChannelChangeRequested(u32, u32, u32, uptr) {
    if (!m_bBound) return;
    // Counting at the request means the total already includes this change when its completion
    // divides by it.
    if (m_numChannelChanges.IsRegistered()) m_numChannelChanges.SetValue(m_numChannelChanges.GetLocked() + 1);
    m_bChannelChangeRunning = true;
    m_fChannelChangeTimer = 0.0f;
}

// The running mean over the requests counted so far; a completion before
// any request leaves it as it is.
void QoeTelemetryBuilder::OnChannelChangeCompleted(u32, u32, u32, uptr) {
    if (!m_bBound) return;
    if (m_averageChannelChangeTime.IsRegistered()) {
        const u32 n = m_numChannelChanges.GetLocked();
        if (n != 0) {
            const f32 mean = m_averageChannelChangeTime.GetLocked();
            // Updates the mean without storing earlier times. The first change gives 0 + (t - 0) /
            // 1 = t; with a mean of 2.0 s, a second change of 4.0 s gives 2.0 + (4.0 - 2.0) / 2 =
            // 3.0 s.
            m_averageChannelChangeTime.SetValue(mean + (m_fChannelChangeTimer - mean) / f32(n));
        }
    }
    Post();
}

// Without a dispatcher nothing is sent, and the values stay as they are.
void QoeTelemetryBuilder::Post() {
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->PostSession(kDataSet);
}

TelemetryBuilder* MakeQoeTelemetryBuilder(const STelemetryBuilderContext& context) {
    return MakeTelemetryBuilder<QoeTelemetryBuilder>(context);
}
