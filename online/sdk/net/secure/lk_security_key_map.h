#pragma once
// The peer layer's table of session keys by security id. The session layer
// makes a fresh pair for a session it hosts (initKey) and registers the
// pairs of the sessions it takes part in; a secure association finds the
// key of a handshake's security id here. The socket router owns the one
// map and listens to it, so that removing a key tears down what used it.
//
// No lock: one thread at a time uses it; the listener runs inside
// unregisterKey and clear.
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_security_id.h"

#include <cstdint>

// Told before a key leaves the map, so that what was keyed by it can go
// first.
class lkSecurityKeyMapListener {
public:
    virtual void onSecurityKeyRemove(const lkSecurityId& id) = 0;
    virtual ~lkSecurityKeyMapListener() = default;
};

// h starts at the first byte; each further byte b: h = (h * 16777619) ^ b.
struct lkSecurityIdHasher {
    uint32_t hash(const lkSecurityId& id) const;
    bool equals(const lkSecurityId& a, const lkSecurityId& b) const { return a == b; }
};

class lkSecurityKeyMap : public lkAllocated {
public:
    using Entries = lkHashMap<lkSecurityId, lkSecurityKey, lkSecurityIdHasher>;

    lkSecurityKeyMap() = default;
    lkSecurityKeyMap(const lkSecurityKeyMap&) = delete;
    lkSecurityKeyMap& operator=(const lkSecurityKeyMap&) = delete;

    // One listener (not owned) or none.
    void setListener(lkSecurityKeyMapListener* listener) { m_listener = listener; }
    void clearListener() { m_listener = nullptr; }
    lkSecurityKeyMapListener* getListener() const { return m_listener; }

    // Adds the pair; an id already present keeps its first key (false).
    bool registerKey(const lkSecurityId& id, const lkSecurityKey& key);
    // A present id is reported to the listener before its entry goes; an
    // absent one changes nothing.
    void unregisterKey(const lkSecurityId& id);
    // Copies the key stored for id into key; false (key untouched) when none.
    bool getKey(const lkSecurityId& id, lkSecurityKey& key) const;
    bool contains(const lkSecurityId& id) const;
    // Reports every id to the listener in iteration order, then frees every
    // entry; the bucket array keeps its size.
    void clear();

    // A new session's pair: 8 random bytes into id, then 16 into key, from
    // the SDK's random source.
    static void initKey(lkSecurityId& id, lkSecurityKey& key);

    uint32_t getCount() const { return m_entries.getCount(); }
    uint32_t getBucketCount() const { return m_entries.getBucketCount(); }
    const Entries& getEntries() const { return m_entries; }

private:
    lkSecurityKeyMapListener* m_listener = nullptr;
    Entries m_entries;
};
