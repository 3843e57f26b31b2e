/*
 * Registers the session layer's payload types during static initialisation and holds the code that
 * fills, posts and tracks session notifications. Each search outcome reaches the relay, which
 * updates its own result list first and then posts one event that points to that list. The error
 * payload formats its own text. The roster queue and the table of greeting flags are small fixed
 * arrays: the queue keeps its order when entries are erased, the flag table does not.
 */
#include "multiplayer/session/session_notifications.h"

#include "core/event/event_manager.h"
#include "online/sdk/net/transport/lk_addr_handle.h"
#include "online/sdk/net/transport/lk_connection.h"

#include <cstdio>

namespace {
// Copied as a whole for queued listeners: none of these declares fields.
template <typename T>
CTypeInfo* Register(const char* name, const CTypeInfo* parent) {
    CTypeInfo* r = RegisterType(T::s_TypeInfo, name, parent, 0, &MakeInstance<T>, &DeclareNoFields);
    r->SetCopyFunction(&CopyInstance<T>);
    return r;
}
// The reader points into the arrived message, which is gone by any later
// delivery: queued listeners are refused the payload.
IObject* RefuseCopy(const IObject*) { return nullptr; }

bool RegisterAll() {
    Register<CNotificationBase>("CNotificationBase", nullptr);
    Register<CEventDataMatchMakingQueryResult>("CEventDataMatchMakingQueryResult", nullptr);
    Register<CEventDataSessionProperties>("CEventDataSessionProperties", nullptr);
    // Bypasses Register, so this type gets no copy function. It comes before the four types below
    // that name it as their parent.
    RegisterType(CEventDataSessionModelUpdate::s_TypeInfo, "CEventDataSessionModelUpdate", nullptr, 1, &MakeNothing,
                 &DeclareNoFields);
    const CTypeInfo* model = &CEventDataSessionModelUpdate::s_TypeInfo;
    Register<CEventDataSessionStateChange>("CEventDataSessionStateChange", model);
    Register<CEventDataSessionError>("CEventDataSessionError", model);
    Register<CEventDataSessionPeerAction>("CEventDataSessionPeerAction", model);
    // Register has already installed CopyInstance; the returned type info is used to replace it.
    Register<CEventDataSessionUserMessage>("CEventDataSessionUserMessage", nullptr)->SetCopyFunction(&RefuseCopy);
    Register<CEventDataSessionRoleChange>("CEventDataSessionRoleChange", model);
    Register<CFirstPartySessionIDGenerated>("CFirstPartySessionIDGenerated", nullptr);
    // The shared empty player record exists before any session code runs.
    (void)SSessionPlayer::Empty();
    return true;
}
}  // namespace

CTypeInfo CNotificationBase::s_TypeInfo;
CTypeInfo CEventDataMatchMakingQueryResult::s_TypeInfo;
CTypeInfo CEventDataSessionProperties::s_TypeInfo;
CTypeInfo CEventDataSessionModelUpdate::s_TypeInfo;
CTypeInfo CEventDataSessionStateChange::s_TypeInfo;
CTypeInfo CEventDataSessionError::s_TypeInfo;
CTypeInfo CEventDataSessionPeerAction::s_TypeInfo;
CTypeInfo CEventDataSessionUserMessage::s_TypeInfo;
CTypeInfo CEventDataSessionRoleChange::s_TypeInfo;
CTypeInfo CFirstPartySessionIDGenerated::s_TypeInfo;
// Initialisers in one translation unit run in order of definition, so this line must stay below
// the s_TypeInfo objects. Above them, a type info with a run-time constructor would be constructed
// after it had been filled in.
static const bool s_registerSessionNotifications = RegisterAll();

// ---- error texts

void CEventDataSessionError::SetActionFailure(const char* actionText, u32 action) {
    char text[256];
    // snprintf cuts the text to 255 characters and a zero byte. "join" with action 2 gives:
    // Session FAILED during "join" (2) action. A null action text leaves the quotes empty.
    std::snprintf(text, sizeof text, "Session FAILED during \"%s\" (%d) action", actionText ? actionText : "",
                  int(action));
    m_text.Assign(text);
}

// Sets the text alone; m_state, m_action and m_model keep their values.
void CEventDataSessionError::SetGreetFailure(const lkConnection* connection) {
    CFixedString<512> text;
    text.Assign("Failed to greet session peer: { ");
    AppendConnectionInfo(text, ", ", connection);
    text.Append(" }");
    m_text.Assign(text.c_str());
}

// ---- relay

void CMatchMakingQueryEventRelay::Post(u32 result, u32 tag, const CMatchMakingResultList* results) {
    CEventDataMatchMakingQueryResult payload;
    payload.m_result = result;
    payload.m_tag = tag;
    // The payload carries a pointer to the relay's list, whose content the next search outcome
    // replaces or clears.
    payload.m_results = results;
    EventManager::Instance().Post(CEventName(SessionEvents::kMatchMakingQuery),
                                  SEventArg::Payload(&payload, SessionEvents::kArgMatchMakingQuery));
}

// A null query still posts kResults, with an empty list, so HasResults() is false although the
// search did not fail.
void CMatchMakingQueryEventRelay::OnQueryResults(u32 tag, const IMatchMakingQueryResults* query) {
    if (query)
        query->CopyResults(m_results);
    else
        m_results.Clear();
    Post(CEventDataMatchMakingQueryResult::kResults, tag, &m_results);
}

void CMatchMakingQueryEventRelay::OnQueryFailed(u32 tag, const u32*) {
    // Cleared before the post, so a listener that asks the relay itself finds no results of an
    // earlier search.
    m_results.Clear();
    Post(CEventDataMatchMakingQueryResult::kFailed, tag, nullptr);
}

void CMatchMakingQueryEventRelay::OnQueryCancelled(u32 tag) {
    m_results.Clear();
    Post(CEventDataMatchMakingQueryResult::kCancelled, tag, nullptr);
}

// ---- roster reporter queue

bool CSessionInfoQueue::Add(const SSessionInfoEntry& entry) { return m_entries.PushBack(entry); }

void CSessionInfoQueue::Erase(u32 index, u32 n) {
    // EraseAt closes the gap, so the same index is erased again each time. With 5 entries,
    // Erase(3, 4) removes two and stops once index 3 equals the count.
    for (u32 k = 0; k < n && index < m_entries.Count(); ++k) m_entries.EraseAt(index);
}

// ---- session notifier

u32 CSessionNotifier::KeyOf(const lkConnection& connection) {
    const lkReference<lkAddrHandle>& handle = connection.getAddrHandle();
    // Connections without an address handle all get the hash of a default address and so share one
    // key.
    return handle ? handle->getRealAddr().getHash() : lkAddr().getHash();
}

bool CSessionNotifier::Insert(u32 key, const SFlags& flags) {
    // A held key keeps its flags; to change them, go through Find.
    if (Find(key) || m_count >= kCapacity) return false;
    m_entries[m_count++] = {key, flags};
    return true;
}

bool CSessionNotifier::Erase(const lkConnection& connection) {
    const u32 key = KeyOf(connection);
    for (u32 i = 0; i < m_count; ++i) {
        if (m_entries[i].key != key) continue;
        // The last entry fills the hole: erasing slot 1 of 4 moves slot 3 there and leaves 3. A
        // pointer obtained from Find before this may then show another connection's flags, so look
        // it up again.
        m_entries[i] = m_entries[--m_count];
        return true;
    }
    return false;
}

CSessionNotifier::SFlags* CSessionNotifier::Find(u32 key) {
    for (u32 i = 0; i < m_count; ++i)
        if (m_entries[i].key == key) return &m_entries[i].flags;
    return nullptr;
}
