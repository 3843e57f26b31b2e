/*
 * Maps a session key to a handler table and a message type to one handler, both by a linear
 * search. A session's table is made first, handlers are registered in it, and the same table is
 * then given to Dispatch, which finds the handler by message id and does not use its key argument.
 */
#include "multiplayer/user_message_dispatcher.h"

bool CSessionMessageHandlers::Register(u32 type, const Handler& handler) {
    if (!handler || Find(type) || m_aEntries.size() >= m_uCapacity) return false;
    m_aEntries.push_back({type, handler});
    return true;
}

bool CSessionMessageHandlers::Unregister(u32 type) {
    for (auto it = m_aEntries.begin(); it != m_aEntries.end(); ++it)
        if (it->type == type) {
            m_aEntries.erase(it);
            return true;
        }
    return false;
}

// The pointer goes into the vector, so a later Register or Unregister may leave it dangling.
const CSessionMessageHandlers::Handler* CSessionMessageHandlers::Find(u32 type) const {
    for (const SEntry& e : m_aEntries)
        if (e.type == type) return &e.handler;
    return nullptr;
}

CSessionMessageHandlers* UserMessageDispatcher::GetHandlerTable(u32 key) const {
    for (const STable& t : m_aTables)
        if (t.key == key) return t.handlers.get();
    return nullptr;
}

CSessionMessageHandlers* UserMessageDispatcher::AddHandlerTable(u32 key) {
    if (CSessionMessageHandlers* held = GetHandlerTable(key)) return held;
    if (m_aTables.size() >= m_uTables) return nullptr;
    // Held by unique_ptr, so table pointers handed out stay good when the vector grows, until
    // Clear.
    m_aTables.push_back({key, std::make_unique<CSessionMessageHandlers>(m_uHandlers)});
    return m_aTables.back().handlers.get();
}

bool UserMessageDispatcher::Dispatch(CSessionMessageHandlers* table, u32, const SSessionPlayer& sender, u32 messageId,
                                     CSessionMessageReader& reader) const {
    const CSessionMessageHandlers::Handler* handler = table ? table->Find(messageId) : nullptr;
    if (!handler) return false;
    // A copy: the handler may take itself off the table.
    const CSessionMessageHandlers::Handler call = *handler;
    call(sender, messageId, reader);
    return true;
}
