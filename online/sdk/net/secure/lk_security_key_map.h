#pragma once
// The router's map from security id to the pre-shared key of that context.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_security_id.h"

// Told before a key leaves the map, so that what was keyed by it can go
// first.
class lkSecurityKeyMapListener {
public:
    virtual void onSecurityKeyRemove(const lkSecurityId& id) = 0;
    virtual ~lkSecurityKeyMapListener() = default;
};

class lkSecurityKeyMap : public lkAllocated {
public:
    lkSecurityKeyMap() = default;

    // One listener (not owned) or none.
    void setListener(lkSecurityKeyMapListener* listener) { m_listener = listener; }
    void clearListener() { m_listener = nullptr; }
    lkSecurityKeyMapListener* getListener() const { return m_listener; }

    // Copies the key stored for id into key; false (key untouched) when none.
    bool getKey(const lkSecurityId& id, lkSecurityKey& key) const;
    bool containsKey(const lkSecurityId& id) const;
    // Stores key for id, replacing an earlier one.
    bool addKey(const lkSecurityId& id, const lkSecurityKey& key);
    // A present id is reported to the listener before its entry goes.
    void removeKey(const lkSecurityId& id);
    // Reports every id to the listener, then empties the map.
    void clear();
    uint32_t getCount() const;

private:
    struct Entry {
        lkSecurityId id;
        lkSecurityKey key;
    };
    int32_t find(const lkSecurityId& id) const;

    lkSecurityKeyMapListener* m_listener = nullptr;
    lkArray<Entry> m_entries;
};
