/*
 * Simulates account requests by turning action events into delayed result events. A handler passes
 * its event to Request, which checks the payload type and either posts a rejection immediately or
 * queues an entry with a random delay. Update ages the front entry and, when it is due, runs its
 * completion, which goes through Post to the matching result event. Initialise and Shutdown
 * bracket this by adding and removing the subscriptions. The queue has no lock, so events and
 * updates must not run concurrently.
 */
#include "online/clients/single_identity_mock.h"

#include "core/event/event_manager.h"

#include <chrono>

const RegistryTypeInfo SingleIdentityMock::kKey{"SingleIdentityMockRef_featureTypeInfo"};
CTypeInfo CEventDataSingleIdentityMockResult::s_TypeInfo;

namespace {
// Posted as copies to listeners of other threads: each registers its copy
// constructor, as none declares fields.
template <class T>
CTypeInfo* RegisterPayload(const char* name) {
    CTypeInfo* r = RegisterType(T::s_TypeInfo, name, nullptr, 0, &MakeInstance<T>, &DeclareNoFields);
    r->SetCopyFunction(&CopyInstance<T>);
    return r;
}

// Kept for its initialiser, which registers the payload type during static initialisation; the
// three below do the same.
[[maybe_unused]] CTypeInfo* const s_registerAuthentication = RegisterPayload<CEventDataSingleIdentityAuthentication>(
    "CEventDataSingleIdentityMock< SSingleIdentityUserAuthenticationData >");
[[maybe_unused]] CTypeInfo* const s_registerSignIn =
    RegisterPayload<CEventDataSingleIdentitySignIn>("CEventDataSingleIdentityMock< SSingleIdentitySignInData >");
[[maybe_unused]] CTypeInfo* const s_registerCreateUser = RegisterPayload<CEventDataSingleIdentityCreateUser>(
    "CEventDataSingleIdentityMock< SSingleIdentityCreateUserData >");
[[maybe_unused]] CTypeInfo* const s_registerResult =
    RegisterPayload<CEventDataSingleIdentityMockResult>("CEventDataSingleIdentityMockResult");

// Rows must stay in EAction order, since subscriptions, requests and posts all subscript this
// table by action. Sign-out expects the same payload type as the authentication check.
const SingleIdentityMock::SAction kActions[SingleIdentityMock::kActionCount] = {
    {"EVENT_SI_ACTION_CHECK_USER_AUTHENTICATED", &CEventDataSingleIdentityAuthentication::s_TypeInfo, 0.5f,
     "EVENT_SI_RESULT_CHECK_USER_AUTHENTICATED"},
    {"EVENT_SI_ACTION_SIGN_IN", &CEventDataSingleIdentitySignIn::s_TypeInfo, 0.8f, "EVENT_SI_RESULT_SIGN_IN"},
    {"EVENT_SI_ACTION_CREATE_USER", &CEventDataSingleIdentityCreateUser::s_TypeInfo, 1.0f,
     "EVENT_SI_RESULT_CREATE_USER"},
    {"EVENT_SI_SIGN_OUT", &CEventDataSingleIdentityAuthentication::s_TypeInfo, 0.3f, "EVENT_SI_RESULT_SIGN_OUT"},
};

u32 UnixTimeMsLow() {
    using namespace std::chrono;
    // The low 32 bits wrap about every 49.7 days, which is harmless for a value used only as a
    // seed.
    return u32(u64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()));
}
}  // namespace

// Values follow the constructor's order: failed, status, errorCode, responseCode. Success is
// therefore status 3 with response 200, and rejection sets failed with status 4.
const CEventDataSingleIdentityMockResult SingleIdentityMock::kSucceeded{0, 3, 0, 200};
const CEventDataSingleIdentityMockResult SingleIdentityMock::kRejected{1, 4, 0, 0};

// An out-of-range action falls back to row 0 instead of reading past the table.
const SingleIdentityMock::SAction& SingleIdentityMock::GetAction(u32 action) {
    return kActions[action < kActionCount ? action : 0];
}

f32 SingleIdentityMock::DelayFor(u32 action, f32 u) {
    // The spread is a fraction of ten seconds: sign-in (0.8) with a draw of 0.5 waits 0.5 * 0.8 *
    // 10 + 3 = 7 seconds, and sign-out (0.3) reaches at most 6.
    f32 delay = ((u * GetAction(action).m_fSpread) * 10.0f) + 3.0f;
    // Holds the result to 3..13 even for a draw outside [0, 1]; a NaN fails the first comparison
    // and becomes 3.
    delay = delay >= 3.0f ? (delay > 13.0f ? 13.0f : delay) : 3.0f;
    return delay < 0.0f ? 0.0f : delay;
}

SingleIdentityMock::SingleIdentityMock() : SingleIdentityMock(UnixTimeMsLow()) {}

SingleIdentityMock::SingleIdentityMock(u32 seed) : m_tRandom(seed) {}

// The subscribed delegates hold this object's address, so they must be removed before it goes
// away.
SingleIdentityMock::~SingleIdentityMock() { Shutdown(); }

SingleIdentityMock* SingleIdentityMock::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<SingleIdentityMock*>(r->GetFeature(kKey)) : nullptr;
}

void SingleIdentityMock::Initialise(IAllocPool*) {
    // A repeated call returns here, so the handlers are not subscribed twice.
    if (m_bListening) return;
    EventManager& events = EventManager::Instance();
    events.Subscribe(kActions[kCheckUserAuthenticated].m_szEvent,
                     EventDelegate(this, &SingleIdentityMock::OnCheckUserAuthenticated));
    events.Subscribe(kActions[kSignIn].m_szEvent, EventDelegate(this, &SingleIdentityMock::OnSignIn));
    events.Subscribe(kActions[kCreateUser].m_szEvent, EventDelegate(this, &SingleIdentityMock::OnCreateUser));
    events.Subscribe(kActions[kSignOut].m_szEvent, EventDelegate(this, &SingleIdentityMock::OnSignOut));
    m_bListening = true;
}

void SingleIdentityMock::Shutdown() {
    if (m_bListening) {
        EventManager& events = EventManager::Instance();
        // Each delegate is rebuilt from the same object and method as in Initialise; a change to
        // one list needs the same change in the other.
        events.Unsubscribe(kActions[kCheckUserAuthenticated].m_szEvent,
                           EventDelegate(this, &SingleIdentityMock::OnCheckUserAuthenticated));
        events.Unsubscribe(kActions[kSignIn].m_szEvent, EventDelegate(this, &SingleIdentityMock::OnSignIn));
        events.Unsubscribe(kActions[kCreateUser].m_szEvent, EventDelegate(this, &SingleIdentityMock::OnCreateUser));
        events.Unsubscribe(kActions[kSignOut].m_szEvent, EventDelegate(this, &SingleIdentityMock::OnSignOut));
        m_bListening = false;
    }
    // Runs even when not listening. Resetting the entries also clears their delegates, and the
    // zero count is what Update checks after a completion.
    for (SPending& entry : m_aPending) entry = SPending();
    m_uPending = 0;
}

void SingleIdentityMock::OnCheckUserAuthenticated(u32, u32 kind, u32, uptr value) {
    Request(kCheckUserAuthenticated, kind, value);
}
void SingleIdentityMock::OnSignIn(u32, u32 kind, u32, uptr value) { Request(kSignIn, kind, value); }
void SingleIdentityMock::OnCreateUser(u32, u32 kind, u32, uptr value) { Request(kCreateUser, kind, value); }
void SingleIdentityMock::OnSignOut(u32, u32 kind, u32, uptr value) { Request(kSignOut, kind, value); }

void SingleIdentityMock::Request(u32 action, u32 kind, uptr value) {
    const SAction& row = kActions[action];
    // For other argument kinds value need not be a pointer, so it is reinterpreted as an object
    // only for the two payload kinds.
    const bool object = (kind == kEventArgPayload || kind == kEventArgPayload2) && value;
    const IObject* payload = object ? reinterpret_cast<const IObject*>(value) : nullptr;
    const CTypeInfo* type = payload ? payload->GetTypeInfo() : nullptr;
    // A rejection here uses neither a queue slot nor a random draw.
    if (!type || !type->IsKindOf(row.m_pPayloadType->NameHash())) {
        Post(action, kRejected);
        return;
    }
    // Drawn before the capacity test: a refusal for a full table still
    // moves the generator on.
    const f32 delay = DelayFor(action, m_tRandom.NextUnit());
    if (m_uPending >= kMaxPending) {
        Post(action, kRejected);
        return;
    }
    // Only the timing and the completion are kept; the payload is not needed after this call.
    SPending& entry = m_aPending[m_uPending++];
    entry.m_fElapsed = 0.0f;
    entry.m_fDelay = delay;
    entry.m_tCompletion = CompletionOf(action);
}

SingleIdentityMock::Completion SingleIdentityMock::CompletionOf(u32 action) {
    switch (action) {
    case kSignIn: return Completion(this, &SingleIdentityMock::CompleteSignIn);
    case kCreateUser: return Completion(this, &SingleIdentityMock::CompleteCreateUser);
    case kSignOut: return Completion(this, &SingleIdentityMock::CompleteSignOut);
    // Covers kCheckUserAuthenticated as well.
    default: return Completion(this, &SingleIdentityMock::CompleteCheckUserAuthenticated);
    }
}

void SingleIdentityMock::Update(f32 dt) {
    if (m_uPending == 0) return;
    SPending& head = m_aPending[0];
    // Only the front entry ages, so waits add up: delays of 4 and 5 seconds queued together finish
    // after about 4 and 9. One call answers at most one request, and surplus time is not carried
    // to the next.
    head.m_fElapsed += dt;
    if (head.m_fElapsed < head.m_fDelay) return;
    // Copied out because a Shutdown during the call resets the slot that holds the delegate.
    const Completion completion = head.m_tCompletion;
    completion(kSucceeded);
    // A listener may have shut the mock down meanwhile.
    if (m_uPending == 0) return;
    // Shifting keeps arrival order: with three pending, entries 1 and 2 move to 0 and 1, slot 2 is
    // cleared and the count becomes 2.
    for (u32 i = 1; i < m_uPending; ++i) m_aPending[i - 1] = m_aPending[i];
    m_aPending[--m_uPending] = SPending();
}

void SingleIdentityMock::Post(u32 action, const CEventDataSingleIdentityMockResult& result) {
    EventManager& events = EventManager::Instance();
    // The answer is dropped without notice here, yet Update still removes its entry.
    if (!events.IsInitialised()) return;
    // This local ends with the function, so delivery to another thread depends on the copy
    // function set in RegisterPayload.
    CEventDataSingleIdentityMockResult payload(result);
    events.Post(CEventName(kActions[action].m_szResult), SEventArg::Payload(&payload));
}

void SingleIdentityMock::CompleteCheckUserAuthenticated(const CEventDataSingleIdentityMockResult& result) {
    Post(kCheckUserAuthenticated, result);
}
void SingleIdentityMock::CompleteSignIn(const CEventDataSingleIdentityMockResult& result) { Post(kSignIn, result); }
void SingleIdentityMock::CompleteCreateUser(const CEventDataSingleIdentityMockResult& result) {
    Post(kCreateUser, result);
}
void SingleIdentityMock::CompleteSignOut(const CEventDataSingleIdentityMockResult& result) { Post(kSignOut, result); }
