/*
 * Posts connection quality from two sources that share one set of registered values and one
 * elapsed timer. Update counts time only while online and, once the sample interval is reached,
 * writes the stream cache's figures and posts; an online error writes its texts, raises the error
 * count and posts at once. Either post restarts the timer. The interval comes from a cloud
 * configuration listener that Begin adds and End removes, and it survives Reset.
 */
#include "telemetry/builders/qos_telemetry_builder.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/xml/xml_value.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "storage/stream/streamed_content.h"
#include "telemetry/builders/online_error_names.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"

namespace {
// The names are copied into 32-character strings, which leave room for 31 characters; the longest
// here has 29, so a longer replacement could be cut.
const STelemetryEnumName kPriorityNames[] = {
    {-1, "Online Error Priority Not Set"}, {0, "Low Priority"},   {1, "Medium Priority"},
    {2, "High Priority"},                  {3, "Fatal Priority"},
};

// A missing connection counts as not online, which makes Update pause its timer.
bool IsOnline() {
    const IOnlineConnection* connection = ServiceRegistry::FindOnlineConnection();
    return connection && connection->IsOnline();
}
}  // namespace

const char* QosTelemetryBuilder::PriorityName(i32 priority) { return TelemetryEnumText(kPriorityNames, priority); }
const char* QosTelemetryBuilder::TypeName(i32 type) { return OnlineErrorTypeName(type); }

QosTelemetryBuilder::QosTelemetryBuilder(const STelemetryBuilderContext& context) : TelemetryBuilder(context) {}

// Bound at destruction (outside the host's end), nothing may keep calling it.
QosTelemetryBuilder::~QosTelemetryBuilder() { End(); }

void QosTelemetryBuilder::Begin() {
    if (m_bBound) return;
    TelemetrySessionContext* context = nullptr;
    // The group name may come from the context, so the context is released only at the end, after
    // every Register has used it.
    const char* group = OpenBuilderSession(kSession, context);
    m_estimatedBandwidth.Register(kEstimatedBandwidth, group);
    m_confidence.Register(kConfidence, group);
    m_averageError.Register(kAverageError, group);
    m_sampleDuration.Register(kSampleDuration, group);
    m_errorTitle.Register(kErrorTitle, group);
    m_errorMessage.Register(kErrorMessage, group);
    m_errorSeverity.Register(kErrorSeverity, group);
    m_errorType.Register(kErrorType, group);
    m_errorNumber.Register(kErrorNumber, group);
    EventManager& events = EventManager::Instance();
    const EventDelegate onError(this, &QosTelemetryBuilder::OnOnlineError);
    if (events.IsInitialised()) events.Subscribe(kOnlineError, onError);
    m_pListenedConfig = CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo);
    // The pointer is kept only when the listener was accepted, so End removes it only from a
    // configuration that holds it.
    if (m_pListenedConfig && !m_pListenedConfig->AddListener(this, kSampleDurationKey)) m_pListenedConfig = nullptr;
    m_bBound = true;
    // Must follow m_bBound = true, because Reset leaves the values alone while unbound.
    Reset();
    TelemetrySessionContext::Release(context);
}

void QosTelemetryBuilder::End() {
    if (!m_bBound) return;
    m_bBound = false;
    // The configuration holds a pointer to this builder, so the listener has to be gone before the
    // builder is destroyed; the destructor gets here through End.
    if (m_pListenedConfig) m_pListenedConfig->RemoveListener(this, kSampleDurationKey);
    m_pListenedConfig = nullptr;
    EventManager& events = EventManager::Instance();
    const EventDelegate onError(this, &QosTelemetryBuilder::OnOnlineError);
    if (events.IsInitialised()) events.Unsubscribe(kOnlineError, onError);
    m_errorNumber.Unregister();
    m_errorType.Unregister();
    m_errorSeverity.Unregister();
    m_errorMessage.Unregister();
    m_errorTitle.Unregister();
    m_sampleDuration.Unregister();
    m_averageError.Unregister();
    m_confidence.Unregister();
    m_estimatedBandwidth.Unregister();
    TelemetrySession::Post(1, CFixedString<32>(kSession), CFixedString<32>(""));
}

// The timer restarts even while unbound. The error count also returns to zero here, and nowhere
// else.
void QosTelemetryBuilder::Reset() {
    m_fElapsed = 0.0f;
    if (!m_bBound) return;
    m_estimatedBandwidth.SetValue(0.0f);
    m_confidence.SetValue(0.0f);
    m_averageError.SetValue(0.0f);
    m_errorNumber.SetValue(0u);
    m_errorTitle.SetValue(CFixedString<128>());
    m_errorMessage.SetValue(CFixedString<128>());
    m_errorSeverity.SetValue(CFixedString<32>());
    m_errorType.SetValue(CFixedString<32>());
}

// Update compares against the interval every frame, so a new value applies to the wait already
// running: after 100 s, a change from 300 to 60 makes the next online frame sample.
void QosTelemetryBuilder::OnCloudValue(const XmlElement* node) {
    if (node) XmlValue::GetFloat(node, m_fSampleDuration);
}

void QosTelemetryBuilder::Update(f32 dt) {
    if (!m_bBound || !IsOnline()) return;
    m_fElapsed += dt;
    if (m_fElapsed < m_fSampleDuration) return;
    // Without a stream cache there is nothing to sample: the interval runs
    // on until there is one.
    CStreamCache* cache = SS::GetStreamCache();
    // From here on the cache must be handed back through ReleaseStreamCache, so a return added
    // further down has to release it too.
    if (!cache) return;
    const CStreamCache::SBandwidth figures = cache->GetBandwidth();
    const f32 bandwidth = figures.estimated;
    const f32 confidence = figures.confidence;
    const f32 averageError = figures.averageError;
    // Clears the texts of an earlier error so that this sample does not carry them again. The
    // error count is kept, as it runs on across posts.
    m_errorTitle.SetValue(CFixedString<128>());
    m_errorMessage.SetValue(CFixedString<128>());
    m_errorSeverity.SetValue(CFixedString<32>());
    m_errorType.SetValue(CFixedString<32>());
    SetIfRegistered(m_estimatedBandwidth, bandwidth);
    SetIfRegistered(m_confidence, confidence);
    SetIfRegistered(m_averageError, averageError);
    // Reports the time really elapsed, not the configured interval: 299.9 s plus a frame of 0.2 s
    // is posted as 300.1 s. The excess is dropped when the timer restarts.
    SetIfRegistered(m_sampleDuration, m_fElapsed);
    Post();
    m_fElapsed = 0.0f;
    SS::ReleaseStreamCache(cache);
}

void QosTelemetryBuilder::OnOnlineError(u32, u32 kind, u32, uptr value) {
    if (!m_bBound) return;
    const auto* e = PayloadAs<CEventDataOnlineError>(kind, value);
    if (!e) return;
    // The payload's type, its priority, then the title and message keys.
    const CFixedString<128> title(e->m_szOptionKey.c_str());
    const CFixedString<128> message(e->m_szDescriptionKey.c_str());
    const CFixedString<32> severity(PriorityName(e->m_iValueC));
    const CFixedString<32> type(TypeName(e->m_iSource));
    // The duration is the online time since the last post. An error 120 s into the interval
    // reports 120, and the next sample then waits a full interval again. The bandwidth figures are
    // not refreshed here, so the report carries those of the last sample.
    SetIfRegistered(m_sampleDuration, m_fElapsed);
    m_errorTitle.SetValue(title);
    m_errorMessage.SetValue(message);
    m_errorSeverity.SetValue(severity);
    m_errorType.SetValue(type);
    if (m_errorNumber.IsRegistered()) m_errorNumber.SetValue(m_errorNumber.GetLocked() + 1);
    Post();
    m_fElapsed = 0.0f;
}

void QosTelemetryBuilder::Post() {
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->PostSession(kDataSet);
}

TelemetryBuilder* MakeQosTelemetryBuilder(const STelemetryBuilderContext& context) {
    return MakeTelemetryBuilder<QosTelemetryBuilder>(context);
}
