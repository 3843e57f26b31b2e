#pragma once
// The router's map from security id to the pre-shared key of that context.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_security_id.h"

class lkSecurityKeyMap : public lkAllocated {
public:
    lkSecurityKeyMap() = default;

    // Copies the key stored for id into key; false (key untouched) when none.
    bool getKey(const lkSecurityId& id, lkSecurityKey& key) const;
    bool containsKey(const lkSecurityId& id) const;
    // Stores key for id, replacing an earlier one.
    bool addKey(const lkSecurityId& id, const lkSecurityKey& key);
    void removeKey(const lkSecurityId& id);
    uint32_t getCount() const;

private:
    struct Entry {
        lkSecurityId id;
        lkSecurityKey key;
    };
    int32_t find(const lkSecurityId& id) const;

    lkArray<Entry> m_entries;
};
