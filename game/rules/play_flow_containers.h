#pragma once
// Containers the play-flow classes keep their records in: a map keyed by
// text that keeps its own copy of every key, the range erase of a fixed
// record array, the insertion pass of the list sorts, and the flag look-up
// of telemetry items.
#include "core/base/delegate.h"
#include "core/containers/rb_tree.h"
#include "core/containers/storage.h"
#include "core/hash/hash_name.h"
#include "core/thread/lock.h"

#include <cstring>
#include <new>

// Buckets by the key's CRC-32, texts compared inside a bucket. Each node
// holds a copy of its key: a caller's text may be a temporary.
template <typename T>
class CTextKeyMap {
public:
    static constexpr u32 kMaxKeyLength = 63;
    class Node : public RBNode {
    public:
        Node(u32 hash, const char* key, const T& v) : RBNode(hash), value(v) {
            std::memcpy(text, key, std::strlen(key) + 1);
        }
        char text[kMaxKeyLength + 1];
        Node* collision = nullptr;  // another key with the same hash
        T value;
    };
    static constexpr size_t kNodeSize = sizeof(Node);

    CTextKeyMap() = default;
    ~CTextKeyMap() { Clear(); }
    CTextKeyMap(const CTextKeyMap&) = delete;
    CTextKeyMap& operator=(const CTextKeyMap&) = delete;

    bool Init(u32 bucketCount, INodeAllocator* nodes, IAllocPool* heap = nullptr) {
        Clear();
        if (!bucketCount) return false;
        void* block = ContainerStorage::Alloc(heap, size_t(bucketCount) * sizeof(RBTree));
        if (!block) return false;
        m_pBuckets = static_cast<RBTree*>(block);
        for (u32 i = 0; i < bucketCount; ++i) new (&m_pBuckets[i]) RBTree(nodes);
        m_uBucketCount = bucketCount;
        m_pHeap = heap;
        return true;
    }

    // False for a key already present, a key longer than 63 characters, a
    // map without buckets or an allocator with no node left.
    bool Insert(const char* key, const T& value) {
        if (!m_uBucketCount || !key || std::strlen(key) > kMaxKeyLength) return false;
        const u32 hash = HashName(key).Value();
        RBTree& tree = m_pBuckets[hash % m_uBucketCount];
        Node* head = static_cast<Node*>(tree.Find(hash));
        for (Node* n = head; n; n = n->collision)
            if (std::strcmp(n->text, key) == 0) return false;
        if (!tree.NodeAllocator()) return false;
        void* block = tree.NodeAllocator()->Alloc();
        if (!block) return false;
        Node* node = new (block) Node(hash, key, value);
        if (head) {
            node->collision = head->collision;
            head->collision = node;
        } else {
            tree.Insert(node);
        }
        ++m_uCount;
        return true;
    }

    T* Find(const char* key) const {
        if (!m_uBucketCount || !key) return nullptr;
        const u32 hash = HashName(key).Value();
        for (Node* n = static_cast<Node*>(m_pBuckets[hash % m_uBucketCount].Find(hash)); n; n = n->collision)
            if (std::strcmp(n->text, key) == 0) return &n->value;
        return nullptr;
    }

    // Every node back to its allocator; the map has no buckets afterwards.
    void Clear() {
        for (u32 i = 0; i < m_uBucketCount; ++i) {
            RBTree& tree = m_pBuckets[i];
            while (RBNode* first = tree.First()) {
                tree.Erase(first);
                Node* n = static_cast<Node*>(first);
                while (n) {
                    Node* next = n->collision;
                    n->~Node();
                    tree.NodeAllocator()->Free(n);
                    n = next;
                }
            }
            tree.~RBTree();
        }
        if (m_pBuckets) ContainerStorage::Free(m_pHeap, m_pBuckets);
        m_pBuckets = nullptr;
        m_uBucketCount = 0;
        m_uCount = 0;
    }

    u32 Count() const { return m_uCount; }
    u32 BucketCount() const { return m_uBucketCount; }

private:
    RBTree* m_pBuckets = nullptr;
    u32 m_uBucketCount = 0;
    u32 m_uCount = 0;
    IAllocPool* m_pHeap = nullptr;
};

// Erases `number` records from `first` of an array with a count: the later
// records move down by assignment (counted references taken and released),
// and the records left past the new count are reset, releasing what they
// hold. False for a range past the count.
template <typename T>
bool EraseRecordRange(T* records, u32& count, u32 first, u32 number) {
    if (first > count || number > count - first) return false;
    for (u32 i = first; i + number < count; ++i) records[i] = records[i + number];
    for (u32 i = count - number; i < count; ++i) records[i] = T();
    count -= number;
    return true;
}

// One insertion pass over [first, last): each element from the second on
// moves down past the earlier elements for which compare(element, earlier)
// answers 0 or less.
template <typename T>
void InsertionSortPass(T* first, T* last, const Delegate<i32(const T&, const T&)>& compare) {
    if (last - first < 2) return;
    for (T* i = first + 1; i < last; ++i) {
        T taken = static_cast<T&&>(*i);
        T* j = i;
        while (j > first && compare(taken, *(j - 1)) <= 0) {
            *j = static_cast<T&&>(*(j - 1));
            --j;
        }
        *j = static_cast<T&&>(taken);
    }
}

// The (id, flag) pairs of a telemetry item, read under the item's lock.
struct STelemetryIdFlags {
    static constexpr u32 kMaxIds = 8;
    enum EStatus : u32 { kNotFound = 0, kFound = 7 };
    struct SPair {
        u32 id;
        u8 flag;
    };
    CMutex lock;
    SPair pairs[kMaxIds] = {};
    u32 count = 0;

    // kFound with the pair's flag written to value; kNotFound (value left
    // as it was) when the item holds no such id. The lock is let go before
    // the answer.
    u32 Lookup(u32& status, u32 id, u8& value);
};
