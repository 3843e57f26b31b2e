#pragma once
// The SDK's chained hash table: a power-of-two bucket count, growth by
// doubling when an insertion would pass three quarters of it, and an
// iteration order fixed by bucket index and chain order (newest first).
//
// The hasher gives a key's 32-bit hash and decides key equality:
//   uint32_t hash(const K&) const;  bool equals(const K&, const K&) const;
// lkHasher<K> serves integers (hashed over their little-endian bytes) and
// lkString (hashed over its text).
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_string.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// FNV-1 with start value 0: h = (h * 16777619) ^ byte, bytes unsigned.
inline uint32_t lkHashBytes(const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) h = (h * 16777619u) ^ bytes[i];
    return h;
}

template <class K>
struct lkHasher {
    static_assert(std::is_integral_v<K> || std::is_enum_v<K>, "give lkHashMap a hasher for this key type");
    uint32_t hash(const K& key) const {
        uint8_t bytes[sizeof(K)];
        auto value = static_cast<std::make_unsigned_t<std::conditional_t<std::is_enum_v<K>, uint64_t, K>>>(key);
        for (size_t i = 0; i < sizeof(K); ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
        return lkHashBytes(bytes, sizeof(K));
    }
    bool equals(const K& a, const K& b) const { return a == b; }
};

template <>
struct lkHasher<lkString> {
    uint32_t hash(const lkString& key) const {
        const char* text = key.getBuffer();
        return text ? lkHashBytes(text, key.getLength()) : 0u;
    }
    bool equals(const lkString& a, const lkString& b) const { return a == b; }
};

template <class K, class V, class H = lkHasher<K>>
class lkHashMap : public lkAllocated {
public:
    struct Node {
        V value;
        K key;
        Node* next;
    };

    class Iterator {
    public:
        Iterator(const lkHashMap* map, Node* node) : m_map(map), m_node(node) {}
        const K& key() const { return m_node->key; }
        V& value() const { return m_node->value; }
        Node& operator*() const { return *m_node; }
        Node* operator->() const { return m_node; }
        Iterator& operator++() {
            m_node = m_map->nextNode(m_node);
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        bool operator!=(const Iterator& other) const { return m_node != other.m_node; }

    private:
        const lkHashMap* m_map;
        Node* m_node;
    };

    // The bucket count is raised to a power of two (at least 1).
    explicit lkHashMap(uint32_t initialBuckets = 4, const H& hasher = H()) : m_hasher(hasher) {
        setBuckets(initialBuckets);
    }
    lkHashMap(const lkHashMap&) = delete;
    lkHashMap& operator=(const lkHashMap&) = delete;
    ~lkHashMap() {
        clear();
        lkDeallocate(m_buckets);
    }

    // False, the old value kept, when the key is present.
    bool insert(const K& key, const V& value) {
        if (findNode(key)) return false;
        // Made before a rebuild, which could move what key and value refer to.
        Node* node = new (lkAllocate(sizeof(Node))) Node{value, key, nullptr};
        if (m_count + 1 > m_threshold) rebuild(m_bucketCount * 2);
        link(node);
        ++m_count;
        return true;
    }
    bool add(const K& key, const V& value) { return insert(key, value); }

    // out changes only when the key is found.
    bool find(const K& key, V& out) const {
        if (m_count == 0) return false;
        Node* node = findNode(key);
        if (!node) return false;
        out = node->value;
        return true;
    }
    // The stored value, or null.
    V* find(const K& key) const {
        if (m_count == 0) return nullptr;
        Node* node = findNode(key);
        return node ? &node->value : nullptr;
    }

    bool remove(const K& key) {
        Node* node = unlink(key);
        if (!node) return false;
        destroy(node);
        return true;
    }
    bool remove(const K& key, V& out) {
        Node* node = unlink(key);
        if (!node) return false;
        out = std::move(node->value);
        destroy(node);
        return true;
    }
    bool erase(const K& key) { return remove(key); }

    // Grows to nextPowerOfTwo(n) buckets when that is more than now.
    void rebuild(uint32_t n) {
        const uint32_t count = lkNextPowerOfTwo(n);
        if (count <= m_bucketCount) return;
        Node** old = m_buckets;
        const uint32_t oldCount = m_bucketCount;
        setBuckets(count);
        for (uint32_t b = 0; b < oldCount; ++b) {
            for (Node* node = old[b]; node;) {
                Node* next = node->next;
                link(node);
                node = next;
            }
        }
        lkDeallocate(old);
    }
    void grow(uint32_t n) { rebuild(n); }

    // Frees every entry; the bucket count stays.
    void clear() {
        for (uint32_t b = 0; b < m_bucketCount; ++b) {
            for (Node* node = m_buckets[b]; node;) {
                Node* next = node->next;
                destroy(node);
                node = next;
            }
            m_buckets[b] = nullptr;
        }
        m_count = 0;
    }

    uint32_t getCount() const { return m_count; }
    uint32_t getBucketCount() const { return m_bucketCount; }
    uint32_t getThreshold() const { return m_threshold; }
    float getLoadFactor() const { return m_loadFactor; }
    const H& getHasher() const { return m_hasher; }

    Iterator begin() const { return Iterator(this, firstFrom(0)); }
    Iterator end() const { return Iterator(this, nullptr); }

private:
    uint32_t bucketOf(const K& key) const { return m_hasher.hash(key) & (m_bucketCount - 1); }

    void setBuckets(uint32_t requested) {
        uint32_t count = lkNextPowerOfTwo(requested);
        if (count == 0) count = requested == 0 ? 1u : 0x80000000u;
        m_bucketCount = count;
        m_threshold = uint32_t(float(count) * m_loadFactor);
        m_buckets = static_cast<Node**>(lkAllocate(sizeof(Node*) * count));
        for (uint32_t b = 0; b < count; ++b) m_buckets[b] = nullptr;
    }

    Node* findNode(const K& key) const {
        for (Node* node = m_buckets[bucketOf(key)]; node; node = node->next)
            if (m_hasher.equals(node->key, key)) return node;
        return nullptr;
    }

    void link(Node* node) {
        Node*& head = m_buckets[bucketOf(node->key)];
        node->next = head;
        head = node;
    }

    Node* unlink(const K& key) {
        Node** slot = &m_buckets[bucketOf(key)];
        for (; *slot; slot = &(*slot)->next) {
            if (m_hasher.equals((*slot)->key, key)) {
                Node* node = *slot;
                *slot = node->next;
                --m_count;
                return node;
            }
        }
        return nullptr;
    }

    static void destroy(Node* node) {
        node->~Node();
        lkDeallocate(node);
    }

    Node* firstFrom(uint32_t bucket) const {
        for (uint32_t b = bucket; b < m_bucketCount; ++b)
            if (m_buckets[b]) return m_buckets[b];
        return nullptr;
    }

    // Along the chain, then from the bucket after the node's own.
    Node* nextNode(Node* node) const {
        if (node->next) return node->next;
        return firstFrom(bucketOf(node->key) + 1);
    }

    uint32_t m_count = 0;
    uint32_t m_bucketCount = 0;
    float m_loadFactor = 0.75f;
    uint32_t m_threshold = 0;
    Node** m_buckets = nullptr;
    H m_hasher;
};
