/*
 * Passes session state changes and received session ids on to the first-party duplication service,
 * together with the current user's profile entry. The constructor and destructor handle the two
 * subscriptions, and each handler looks up service and user afresh, so neither is kept between
 * events. Without a service the event is dropped.
 */
#include "multiplayer/session_duplication.h"

#include "core/event/event_manager.h"
#include "core/user/user_profile_registry.h"
#include "game/payload/payload_cast.h"
#include "game/session/player_services.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/session/first_party_session_duplication.h"
#include "multiplayer/session/session_notifications.h"

const RegistryTypeInfo SessionDuplication::kKey{"SessionDuplicationRef_featureTypeInfo"};

namespace {
// Null when there is no registry, or when what is registered under the key does not implement the
// interface.
IFirstPartySessionDuplication* Service() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<IFirstPartySessionDuplication*>(r->GetService(CFirstPartySessionDuplication::kKey))
             : nullptr;
}

// The profile entry of the game's current user.
const SUserProfileEntry* CurrentUser() {
    return UserProfileRegistry::Get().FindById(CPlayerServices::Get().GetPrimaryUser());
}
}  // namespace

SessionDuplication::SessionDuplication() {
    EventManager& e = EventManager::Instance();
    // Initialise does nothing, so an object built before the event manager is ready stays
    // unsubscribed for its whole life.
    if (!e.IsInitialised()) return;
    e.Subscribe(kStateUpdate, EventDelegate(this, &SessionDuplication::OnSessionStateUpdate));
    e.Subscribe(kIdReceived, EventDelegate(this, &SessionDuplication::OnFirstPartySessionIdReceived));
    m_bSubscribed = true;
}

SessionDuplication::~SessionDuplication() {
    EventManager& e = EventManager::Instance();
    // Unsubscribes only what the constructor subscribed, and only while the manager is still
    // initialised.
    if (!m_bSubscribed || !e.IsInitialised()) return;
    e.Unsubscribe(kIdReceived, EventDelegate(this, &SessionDuplication::OnFirstPartySessionIdReceived));
    e.Unsubscribe(kStateUpdate, EventDelegate(this, &SessionDuplication::OnSessionStateUpdate));
}

void SessionDuplication::OnSessionStateUpdate(u32, u32 kind, u32, uptr value) {
    const auto* change = PayloadAs<CEventDataSessionStateChange>(kind, value);
    if (!change) return;
    const u32 state = change->m_newState;
    // Other states leave the mirrored session as it is and cost no lookups.
    if (state != kBegin && state != kRestart && state != kEnd) return;
    IFirstPartySessionDuplication* service = Service();
    if (!service) return;
    const SUserProfileEntry* user = CurrentUser();
    // A restart takes both branches, and the end must come first: state 13 calls SessionEnded and
    // then SessionBegan, while 2 only begins and 23 only ends.
    if (state == kRestart || state == kEnd) service->SessionEnded(user);
    if (state == kBegin || state == kRestart) service->SessionBegan(user);
}

void SessionDuplication::OnFirstPartySessionIdReceived(u32, u32 kind, u32, uptr value) {
    const auto* available = PayloadAs<CFirstPartySessionIDAvailable>(kind, value);
    if (!available) return;
    if (IFirstPartySessionDuplication* service = Service())
        service->SessionIdReceived(CurrentUser(), available->m_szSessionId.c_str());
}
