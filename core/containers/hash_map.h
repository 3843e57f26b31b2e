#pragma once
// Map from 32-bit keys (name hashes) to values: a fixed number of buckets,
// key modulo the bucket count, each an ordered tree. Never rehashed.
#include "core/containers/rb_tree.h"
#include "core/containers/storage.h"

#include <new>
#include <utility>

template <typename T>
class HashMap {
public:
    class Node : public RBNode {
    public:
        Node(u32 key, const T& v) : RBNode(key), value(v) {}
        T value;
    };
    // Bytes a node allocator must hand out per node.
    static constexpr size_t kNodeSize = sizeof(Node);

    HashMap() = default;
    ~HashMap() { Destroy(); }
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    // Empties the map, then makes bucketCount buckets from heap (the allocator
    // stack when null), each served by nodeAllocator.
    bool Init(INodeAllocator* nodeAllocator, u32 bucketCount, IAllocPool* heap = nullptr) {
        Destroy();
        if (bucketCount == 0) return false;
        void* block = ContainerStorage::Alloc(heap, kLead + size_t(bucketCount) * sizeof(RBTree));
        if (!block) return false;
        *static_cast<u32*>(block) = bucketCount;
        m_pBuckets = reinterpret_cast<RBTree*>(static_cast<u8*>(block) + kLead);
        for (u32 i = 0; i < bucketCount; ++i) new (&m_pBuckets[i]) RBTree(nodeAllocator);
        m_uBucketCount = bucketCount;
        m_uBucketMask = (bucketCount & (bucketCount - 1)) == 0 ? bucketCount - 1 : 0;
        m_pHeap = heap;
        return true;
    }

    // Keys are unique (Insert refuses a present one).
    Node* Find(u32 key) const {
        if (!m_uBucketCount || !m_uCount) return nullptr;
        return static_cast<Node*>(m_pBuckets[BucketOf(key)].FindUnique(key));
    }
    T* FindValue(u32 key) const {
        Node* n = Find(key);
        return n ? &n->value : nullptr;
    }

    // Fails without buckets, when the key is present (the old value stays) or
    // when no node could be allocated.
    bool Insert(u32 key, const T& value) {
        if (!m_uBucketCount) return false;
        RBTree& tree = m_pBuckets[BucketOf(key)];
        if (tree.FindUnique(key) || !tree.NodeAllocator()) return false;
        void* block = tree.NodeAllocator()->Alloc();
        if (!block) return false;
        tree.Insert(new (block) Node(key, value));
        ++m_uCount;
        return true;
    }

    bool Erase(u32 key) {
        Node* n = Find(key);
        if (!n) return false;
        RBTree& tree = m_pBuckets[BucketOf(key)];
        tree.Erase(n);
        n->~Node();
        tree.NodeAllocator()->Free(n);
        --m_uCount;
        return true;
    }

    void Clear() {
        for (u32 i = 0; i < m_uBucketCount; ++i) {
            RBTree& tree = m_pBuckets[i];
            while (RBNode* n = tree.First()) {
                tree.Erase(n);
                n->~RBNode();
                tree.NodeAllocator()->Free(n);
            }
        }
        m_uCount = 0;
    }

    void Destroy() {
        Clear();
        if (m_pBuckets) {
            for (u32 i = 0; i < m_uBucketCount; ++i) m_pBuckets[i].~RBTree();
            ContainerStorage::Free(m_pHeap, reinterpret_cast<u8*>(m_pBuckets) - kLead);
        }
        m_pBuckets = nullptr;
        m_uBucketCount = 0;
        m_uBucketMask = 0;
        m_uCount = 0;
    }

    // Calls fn(key, value) for every element, bucket by bucket, in key order
    // within a bucket.
    template <typename F>
    void ForEach(F&& fn) const {
        for (u32 i = 0; i < m_uBucketCount; ++i)
            for (RBNode* n = m_pBuckets[i].First(); n; n = m_pBuckets[i].Next(n))
                fn(n->Key(), static_cast<Node*>(n)->value);
    }

    u32 Count() const { return m_uCount; }
    u32 BucketCount() const { return m_uBucketCount; }
    const RBTree* Bucket(u32 i) const { return i < m_uBucketCount ? &m_pBuckets[i] : nullptr; }

private:
    // The bucket count leads the array; padded so the trees stay aligned.
    static constexpr size_t kLead = 16;

    // Key modulo the bucket count; a mask when the count is a power of two
    // (a division costs more than the rest of a look-up).
    u32 BucketOf(u32 key) const { return m_uBucketMask ? key & m_uBucketMask : key % m_uBucketCount; }

    RBTree* m_pBuckets = nullptr;
    u32 m_uBucketCount = 0;
    u32 m_uCount = 0;
    u32 m_uBucketMask = 0;
    IAllocPool* m_pHeap = nullptr;
};
