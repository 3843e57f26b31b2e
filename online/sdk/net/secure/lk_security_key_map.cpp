#include "online/sdk/net/secure/lk_security_key_map.h"

#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/platform/lk_platform.h"

uint32_t lkSecurityIdHasher::hash(const lkSecurityId& id) const {
    const uint8_t* bytes = id.getBytes();
    uint32_t h = bytes[0];
    for (uint32_t i = 1; i < lkSecurityId::kSize; ++i) h = (h * 16777619u) ^ bytes[i];
    return h;
}

bool lkSecurityKeyMap::registerKey(const lkSecurityId& id, const lkSecurityKey& key) {
    return m_entries.insert(id, key);
}

void lkSecurityKeyMap::unregisterKey(const lkSecurityId& id) {
    if (!m_entries.find(id)) return;
    // A copy: the caller's id may live in what the listener tears down.
    const lkSecurityId removed = id;
    // The listener may still look the key up while it tears down what used it.
    if (m_listener) m_listener->onSecurityKeyRemove(removed);
    m_entries.remove(removed);
}

bool lkSecurityKeyMap::getKey(const lkSecurityId& id, lkSecurityKey& key) const {
    return m_entries.find(id, key);
}

bool lkSecurityKeyMap::contains(const lkSecurityId& id) const { return m_entries.find(id) != nullptr; }

void lkSecurityKeyMap::clear() {
    if (m_listener) {
        // The ids first: the listener may change the map while it is told.
        lkArray<lkSecurityId> ids;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) ids.append(it.key());
        for (const lkSecurityId& id : ids) m_listener->onSecurityKeyRemove(id);
    }
    m_entries.clear();
}

void lkSecurityKeyMap::initKey(lkSecurityId& id, lkSecurityKey& key) {
    // The SDK's random source cannot be made while the singleton registry
    // runs its clean-ups; the pair then comes from the device it reads.
    if (lkSingletonRegistry::exists() && lkSingletonRegistry::getInstance().isShuttingDown()) {
        lkPlatform::getRandomBytes(id.getBytes(), lkSecurityId::kSize);
        lkPlatform::getRandomBytes(key.getBytes(), lkSecurityKey::kSize);
        return;
    }
    lkRandom& random = lkRandom::getInstance();
    random.getBytes(id.getBytes(), lkSecurityId::kSize);
    random.getBytes(key.getBytes(), lkSecurityKey::kSize);
}
