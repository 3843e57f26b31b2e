#include "online/sdk/net/secure/lk_security_key_map.h"

int32_t lkSecurityKeyMap::find(const lkSecurityId& id) const {
    for (uint32_t i = 0; i < m_entries.getSize(); ++i)
        if (m_entries[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

bool lkSecurityKeyMap::getKey(const lkSecurityId& id, lkSecurityKey& key) const {
    const int32_t index = find(id);
    if (index < 0) return false;
    key = m_entries[static_cast<uint32_t>(index)].key;
    return true;
}

bool lkSecurityKeyMap::containsKey(const lkSecurityId& id) const { return find(id) >= 0; }

bool lkSecurityKeyMap::addKey(const lkSecurityId& id, const lkSecurityKey& key) {
    const int32_t index = find(id);
    if (index >= 0) {
        m_entries[static_cast<uint32_t>(index)].key = key;
        return true;
    }
    return m_entries.append(Entry{id, key});
}

void lkSecurityKeyMap::removeKey(const lkSecurityId& id) {
    if (find(id) < 0) return;
    // The listener may look the key up while it tears down what used it.
    if (m_listener) m_listener->onSecurityKeyRemove(id);
    const int32_t index = find(id);
    if (index >= 0) m_entries.removeAt(static_cast<uint32_t>(index));
}

void lkSecurityKeyMap::clear() {
    if (m_listener) {
        // A copy: the listener may remove keys itself.
        const lkArray<Entry> entries = m_entries;
        for (const Entry& entry : entries) m_listener->onSecurityKeyRemove(entry.id);
    }
    m_entries.clear();
}

uint32_t lkSecurityKeyMap::getCount() const { return m_entries.getSize(); }
