#pragma once
// Hands the messages that peers send in a session to the handler registered
// for their type, one handler table per session key.
#include "core/base/delegate.h"
#include "core/string/string.h"
#include "multiplayer/session/session_player.h"

class CSessionMessageReader;

#include <memory>
#include <vector>

// The handlers of one session's messages, at most one per message type.
class CSessionMessageHandlers {
public:
    // The reader stands at the message's payload.
    using Handler = Delegate<void(const SSessionPlayer& sender, u32 messageId, CSessionMessageReader& reader)>;
    explicit CSessionMessageHandlers(u32 capacity) : m_uCapacity(capacity) {}
    // False for an unbound handler, a type that has one, or a full table.
    bool Register(u32 type, const Handler& handler);
    // False when the type has no handler.
    bool Unregister(u32 type);
    const Handler* Find(u32 type) const;
    u32 Count() const { return u32(m_aEntries.size()); }

private:
    struct SEntry {
        u32 type;
        Handler handler;
    };
    u32 m_uCapacity;
    std::vector<SEntry> m_aEntries;
};

class UserMessageDispatcher {
public:
    // How many sessions may have a table, how many handlers a table takes,
    // and how many message readers (kept for the session layer).
    UserMessageDispatcher(u32 tables, u32 handlers, u32 readers)
        : m_uTables(tables), m_uHandlers(handlers), m_uReaders(readers) {}
    // The key's table, or null when it has none.
    CSessionMessageHandlers* GetHandlerTable(u32 key) const;
    // The key's table, made on first use; null when every table is taken.
    CSessionMessageHandlers* AddHandlerTable(u32 key);
    // Calls the handler of the message id with the sender's record and the
    // reader. False when the table has no handler for it.
    bool Dispatch(CSessionMessageHandlers* table, u32 key, const SSessionPlayer& sender, u32 messageId,
                  CSessionMessageReader& reader) const;
    // Drops every table.
    void Clear() { m_aTables.clear(); }
    u32 GetTableCount() const { return u32(m_aTables.size()); }
    u32 GetReaderCapacity() const { return m_uReaders; }

private:
    struct STable {
        u32 key;
        std::unique_ptr<CSessionMessageHandlers> handlers;
    };
    u32 m_uTables;
    u32 m_uHandlers;
    u32 m_uReaders;
    std::vector<STable> m_aTables;
};
