/*
 * Subscribes to the peer-session event in Initialise and drops it in Shutdown, which the
 * destructor also runs. Each time the event comes, the handler takes the id's eight bytes from the
 * payload, encodes them as text and passes that to the event log's dispatcher. The dispatcher is
 * looked up at that moment, so it need not be registered when this feature starts.
 */
#include "multiplayer/event_logger_multiplayer.h"

#include "core/event/event_manager.h"
#include "core/string/string.h"
#include "game/payload/payload_cast.h"
#include "multiplayer/session/session_notifications.h"
#include "online/clients/event_log_session_id.h"
#include "online/sdk/foundation/lk_base64.h"

const RegistryTypeInfo EventLoggerMultiplayer::kKey{"EventLoggerMultiplayerRef_featureTypeInfo"};

namespace {
IEventLogSessionId* Dispatcher() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    static const RegistryTypeInfo key{IEventLogSessionId::kDispatcherKey};
    return r ? dynamic_cast<IEventLogSessionId*>(r->GetService(key)) : nullptr;
}
}  // namespace

EventLoggerMultiplayer::~EventLoggerMultiplayer() { Shutdown(); }

void EventLoggerMultiplayer::Initialise(IAllocPool*) {
    if (m_bSubscribed) return;
    // The flag takes Subscribe's own result, so after a refusal a later Initialise tries again.
    m_bSubscribed =
        EventManager::Instance().Subscribe(kEstablished, EventDelegate(this, &EventLoggerMultiplayer::OnSessionEstablished));
}

void EventLoggerMultiplayer::Shutdown() {
    if (!m_bSubscribed) return;
    EventManager& e = EventManager::Instance();
    if (e.IsInitialised()) e.Unsubscribe(kEstablished, EventDelegate(this, &EventLoggerMultiplayer::OnSessionEstablished));
    m_bSubscribed = false;
}

// Eight bytes are two groups of three and two left over: 4 + 4 + 4 = 12 characters, the last one
// "=".
void EventLoggerMultiplayer::EncodeSessionId(const u8 (&bytes)[8], char (&text)[kTextCapacity]) {
    lkBase64::encode(bytes, sizeof bytes, text, sizeof text);
}

void EventLoggerMultiplayer::OnSessionEstablished(u32, u32 kind, u32, uptr value) {
    const auto* properties = PayloadAs<CEventDataSessionProperties>(kind, value);
    if (!properties) return;
    u8 bytes[8];
    for (u32 i = 0; i < 8; ++i) bytes[i] = properties->m_sessionId.getBytes()[i];
    char text[kTextCapacity] = {};
    EncodeSessionId(bytes, text);
    CFixedString<kTextCapacity + 1> id;
    id.Assign(text);
    if (IEventLogSessionId* dispatcher = Dispatcher()) dispatcher->SetMultiplayerSessionId(id.c_str());
}
