/*
 * Takes one request at a time for a list and answers it through the caller's delegate. A private
 * request runs the selector and is answered from OnSelection; in a shared one the host's result is
 * posted as an event, and the answer comes from OnOptionsUpdated. A bound m_handler is the only
 * mark of a pending request, so it is copied and the state cleared before a handler is called. A
 * host's list that arrives with no request pending is kept for the next shared one.
 */
#include "multiplayer/zeruzevuras/multiplayer_zeruzevuras.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session/session_notifications.h"

#include <algorithm>
#include <chrono>

const RegistryTypeInfo MultiplayerZeruzevuras::kKey{"MultiplayerZeruzevurasRef_featureTypeInfo"};

namespace {
u32 WallClockStamp() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The low 32 bits wrap about every 49.7 days, so a larger stamp does not prove a later list.
    return u32(u64(ms));
}
}  // namespace

MultiplayerZeruzevuras* MultiplayerZeruzevuras::Find() { return MultiplayerRegistry::Feature<MultiplayerZeruzevuras>(); }

MultiplayerZeruzevuras::~MultiplayerZeruzevuras() { Shutdown(); }

void MultiplayerZeruzevuras::Initialise(IAllocPool*) {
    // A second call does nothing, so each event is subscribed once.
    if (m_bSubscribed) return;
    EventManager& e = EventManager::Instance();
    e.Subscribe(kSessionStateUpdate, EventDelegate(this, &MultiplayerZeruzevuras::OnSessionStateUpdate));
    e.Subscribe(kOptionsUpdated, EventDelegate(this, &MultiplayerZeruzevuras::OnOptionsUpdated));
    m_bSubscribed = true;
}

void MultiplayerZeruzevuras::Shutdown() {
    if (m_bSubscribed) {
        EventManager& e = EventManager::Instance();
        // The flag falls even when the event manager is already down, so a second Shutdown, such
        // as the destructor's, has nothing left to undo.
        if (e.IsInitialised()) {
            e.Unsubscribe(kOptionsUpdated, EventDelegate(this, &MultiplayerZeruzevuras::OnOptionsUpdated));
            e.Unsubscribe(kSessionStateUpdate, EventDelegate(this, &MultiplayerZeruzevuras::OnSessionStateUpdate));
        }
        m_bSubscribed = false;
    }
    // The selector outlives no caller: what it still owes is not awaited.
    CancelRequest();
}

ISessionController* MultiplayerZeruzevuras::Sessions() const {
    return m_pSessions ? m_pSessions : MultiplayerRegistry::Service<CSessionController>();
}

bool MultiplayerZeruzevuras::IsSessionConnected() const {
    if (!m_pSessions) {
        const MultiplayerController* controller = MultiplayerRegistry::Feature<MultiplayerController>();
        return controller && controller->IsSessionConnected(kSessionKey);
    }
    const u32 key = kSessionKey;
    return m_pSessions->IsEstablished(&key);
}

bool MultiplayerZeruzevuras::IsLocalHost() const {
    ISessionController* sessions = Sessions();
    const u32 key = kSessionKey;
    return sessions && sessions->IsHost(&key);
}

// Request asks this of guests too, so even a request that only waits for the host's list is
// refused while the local selector is missing, unconfigured or busy.
bool MultiplayerZeruzevuras::IsReady() const {
    const ZeruzevuraSelector* selector = ZeruzevuraSelector::Find();
    return selector && selector->IsConfigured() && selector->GetState() == ZeruzevuraSelector::kIdle && !IsPending();
}

bool MultiplayerZeruzevuras::RequestZeruzevuras(const ZeruzevuraListHandler& handler, bool shared,
                                                bool useLosertarQuotas) {
    return Request(handler, shared, useLosertarQuotas, nullptr, 0, false);
}

bool MultiplayerZeruzevuras::RequestZeruzevurasForRatings(const ZeruzevuraListHandler& handler, bool shared,
                                                          bool useLosertarQuotas, const f32* ratings, u32 count) {
    return Request(handler, shared, useLosertarQuotas, ratings, count, true);
}

bool MultiplayerZeruzevuras::Request(const ZeruzevuraListHandler& handler, bool shared, bool useLosertarQuotas,
                                     const f32* ratings, u32 count, bool withRatings) {
    if (!IsReady()) return false;
    if (shared && !IsSessionConnected()) return false;
    if (shared && m_bHasReceived) {
        // The host's list came first: it is this request's answer.
        const ZeruzevuraIdList list = m_received;
        const u32 stamp = m_uReceivedTimeStamp;
        // Cleared before the call: a kept list answers one request, and the handler may ask again
        // from within.
        m_bHasReceived = false;
        m_received = ZeruzevuraIdList();
        m_uReceivedTimeStamp = 0;
        if (handler) handler(list, stamp);
        return true;
    }
    // Storing the handler makes the request pending. All of the fields below must be set before
    // StartSelection, since the selector may answer inside that call.
    m_handler = handler;
    m_bShared = shared;
    m_bUseLosertarQuotas = useLosertarQuotas;
    m_bHasRatings = withRatings;
    m_uRatingCount = 0;
    // The ratings are copied, so the caller's array need not outlive the call. A null array leaves
    // the count at 0, but the form of Select that takes ratings is still used.
    if (withRatings && ratings) {
        m_uRatingCount = std::min(count, ZeruzevuraIdList::kCapacity);
        std::copy(ratings, ratings + m_uRatingCount, m_afRatings);
    }
    // A non-host waits for the host's list.
    if (!shared || IsLocalHost()) StartSelection();
    return true;
}

void MultiplayerZeruzevuras::StartSelection() {
    ZeruzevuraSelector* selector = ZeruzevuraSelector::Find();
    const ZeruzevuraSelectionHandler done(this, &MultiplayerZeruzevuras::OnSelection);
    if (!selector) {
        OnSelection(ZeruzevuraIdList());
        return;
    }
    // Raised before Select, because OnSelection drops an answer that comes while the flag is down.
    m_bSelectionRunning = true;
    // The selector answers an unconfigured or busy call at once with an
    // empty list, as this feature would.
    if (m_bHasRatings)
        selector->Select(done, m_bUseLosertarQuotas, m_afRatings, m_uRatingCount);
    else
        selector->Select(done, m_bUseLosertarQuotas);
}

void MultiplayerZeruzevuras::OnSelection(const ZeruzevuraIdList& list) {
    if (!IsPending() || !m_bSelectionRunning) return;
    m_bSelectionRunning = false;
    if (m_bShared) {
        // Everybody, the host too, takes the list from the host's snapshot.
        if (!IsLocalHost()) return;
        // The host's request stays pending after the post; its handler is called once its own
        // options snapshot comes back with the list.
        CZeruzevuraIDsGeneratedEvent e;
        e.m_zeruzevuraIds = list;
        EventManager::Instance().Post(CEventName(kIdsGenerated), SEventArg::Payload(&e, kEventArgPayload));
        return;
    }
    // Forget unbinds m_handler, hence the copy. This object is then already free when the handler
    // runs.
    const ZeruzevuraListHandler handler = m_handler;
    Forget();
    if (handler) handler(list, WallClockStamp());
}

void MultiplayerZeruzevuras::CancelRequest() {
    // Read before Forget, which lowers the flag.
    const bool running = m_bSelectionRunning;
    Forget();
    // The selector answers the cancel with an empty list, which finds
    // nothing pending here any more.
    if (running)
        if (ZeruzevuraSelector* selector = ZeruzevuraSelector::Find()) selector->Cancel();
    m_bHasReceived = false;
    m_received = ZeruzevuraIdList();
    m_uReceivedTimeStamp = 0;
}

// Clears the request alone; a list kept from the host is dropped separately by the callers that
// mean to.
void MultiplayerZeruzevuras::Forget() {
    m_bSelectionRunning = false;
    m_handler = ZeruzevuraListHandler();
    m_bShared = false;
    m_bHasRatings = false;
    m_bUseLosertarQuotas = false;
    m_uRatingCount = 0;
}

void MultiplayerZeruzevuras::OnOptionsUpdated(u32, u32 kind, u32, uptr payload) {
    const auto* options = PayloadAs<COptionsEvent>(kind, payload);
    if (!options || !options->m_bZeruzevuraIds) return;
    ISessionController* sessions = Sessions();
    const u32 key = kSessionKey;
    SSessionPlayer host;
    if (!sessions || !sessions->GetHostPeer(&key, host)) return;
    // Snapshots of other players are ignored, so one list holds for the whole session.
    if (options->m_userId != host.m_userId) return;
    ZeruzevuraIdList list = options->m_zeruzevuraIds;
    // The count arrives with the options, so it is cut to the array's size before anything loops
    // over it.
    list.m_uCount = std::min(list.m_uCount, ZeruzevuraIdList::kCapacity);
    if (IsPending()) {
        const ZeruzevuraListHandler handler = m_handler;
        Forget();
        if (handler) handler(list, options->m_uTimeStamp);
        return;
    }
    // No request waits, so the list is kept for the next shared one; a later snapshot replaces it.
    m_received = list;
    m_uReceivedTimeStamp = options->m_uTimeStamp;
    m_bHasReceived = true;
}

void MultiplayerZeruzevuras::OnSessionStateUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* change = PayloadAs<CEventDataSessionStateChange>(kind, payload);
    if (!change || change->m_oldState != kJoinedState) return;
    m_bHasReceived = false;
    m_received = ZeruzevuraIdList();
    m_uReceivedTimeStamp = 0;
    if (!IsPending()) return;
    // Order matters: with the request forgotten first, the selector's empty answer to Cancel finds
    // nothing pending, and the handler is called once, below, with an empty list and stamp 0.
    const ZeruzevuraListHandler handler = m_handler;
    const bool running = m_bSelectionRunning;
    Forget();
    if (running)
        if (ZeruzevuraSelector* selector = ZeruzevuraSelector::Find()) selector->Cancel();
    if (handler) handler(ZeruzevuraIdList(), 0);
}
