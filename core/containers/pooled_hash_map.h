#pragma once
// A hash map whose nodes come from a pool of records made once: registries
// that keep a bounded number of live records look them up by key and reuse
// them, and allocate nothing after Init. A record is either free (on the
// pool's free list) or handed out, normally linked into the map under its
// key; a record the map lets go of goes back to the pool, reset to the
// state of a fresh one.
#include "core/containers/rb_tree.h"
#include "core/memory/mem.h"

#include <new>
#include <type_traits>

// Base of every pool record: the tree node the map links, and the pool's
// free-list link. A record class overrides ResetRecord to give back what
// it holds; the pool calls it on every release.
class CPooledRecord : public RBNode {
public:
    CPooledRecord() = default;
    ~CPooledRecord() override = default;

    // Back to the state of a freshly constructed record.
    virtual void ResetRecord() {}
    bool IsInUse() const { return m_bInUse != 0; }

private:
    template <class>
    friend class CNodePool;
    template <class>
    friend class CPooledHashMap;
    void LinkKey(u32 key) { SetKey(key); }
    CPooledRecord* m_pNextFree = nullptr;
    u8 m_bInUse = 0;
    u8 m_bLinked = 0;
};

// A fixed array of records of type T with an intrusive free list, last in,
// first out. As the node allocator of a map's buckets it hands its records
// out and takes them back; it never grows.
template <class T>
class CNodePool : public INodeAllocator {
    static_assert(std::is_base_of_v<CPooledRecord, T>, "pool records derive from CPooledRecord");

public:
    CNodePool() = default;
    ~CNodePool() override { FreeArray(); }
    CNodePool(const CNodePool&) = delete;
    CNodePool& operator=(const CNodePool&) = delete;

    // Frees any previous array (destroying its records), then makes capacity
    // records as one block on the heap (the current allocator when none),
    // linked into the free list in array order. False, with no array, when
    // the block cannot be had.
    bool Init(u32 capacity, IAllocPool* heap = nullptr) {
        FreeArray();
        if (capacity == 0) return false;
        void* block = Mem::AllocAlignedFromHeap(kLead + size_t(capacity) * sizeof(T), kAlign, heap);
        if (!block) return false;
        // The block's header: the record size and the record count.
        static_cast<u32*>(block)[0] = m_uRecordSize;
        static_cast<u32*>(block)[1] = capacity;
        m_pBlock = block;
        m_pHeap = heap;
        m_pRecords = reinterpret_cast<T*>(static_cast<u8*>(block) + kLead);
        for (u32 i = 0; i < capacity; ++i) new (&m_pRecords[i]) T();
        for (u32 i = 0; i < capacity; ++i)
            m_pRecords[i].m_pNextFree = i + 1 < capacity ? &m_pRecords[i + 1] : nullptr;
        m_pFreeHead = &m_pRecords[0];
        m_uCapacity = capacity;
        m_uInUse = 0;
        m_uPeak = 0;
        return true;
    }

    // The free head, or null when every record is handed out.
    virtual T* Acquire() {
        CPooledRecord* r = m_pFreeHead;
        if (!r) return nullptr;
        m_pFreeHead = r->m_pNextFree;
        r->m_pNextFree = nullptr;
        r->m_bInUse = 1;
        if (++m_uInUse > m_uPeak) m_uPeak = m_uInUse;
        return static_cast<T*>(r);
    }

    // Resets the record and puts it at the front of the free list. Nothing
    // without an array; a record of another pool, one already free or one
    // still linked into a map is left alone, so the list is never corrupted.
    virtual void Release(T* record) {
        if (!m_pRecords || !Owns(record) || !record->m_bInUse || record->m_bLinked) return;
        record->ResetRecord();
        record->m_bInUse = 0;
        record->m_pNextFree = static_cast<CPooledRecord*>(m_pFreeHead);
        m_pFreeHead = record;
        --m_uInUse;
    }

    // The buckets' node allocator: what a tree hands back is released.
    void* Alloc() override { return Acquire(); }
    void Free(void* node) override {
        if (node) Release(static_cast<T*>(static_cast<RBNode*>(node)));
    }

    u32 GetRecordSize() const { return m_uRecordSize; }
    u32 GetCapacity() const { return m_uCapacity; }
    u32 GetInUse() const { return m_uInUse; }
    u32 GetPeak() const { return m_uPeak; }
    bool HasArray() const { return m_pRecords != nullptr; }
    bool Owns(const T* record) const {
        if (!m_pRecords || !record) return false;
        const u8* p = reinterpret_cast<const u8*>(record);
        const u8* base = reinterpret_cast<const u8*>(m_pRecords);
        return p >= base && p < base + size_t(m_uCapacity) * sizeof(T) && size_t(p - base) % sizeof(T) == 0;
    }
    // Record i of the array (tests and walks), null past it.
    T* GetRecord(u32 i) const { return m_pRecords && i < m_uCapacity ? &m_pRecords[i] : nullptr; }

private:
    // Every record destroyed, last first, then the block.
    void FreeArray() {
        if (!m_pRecords) return;
        for (u32 i = m_uCapacity; i-- > 0;) m_pRecords[i].~T();
        Mem::FreeFromHeap(m_pBlock, m_pHeap);
        m_pBlock = nullptr;
        m_pRecords = nullptr;
        m_pFreeHead = nullptr;
        m_uCapacity = m_uInUse = 0;
    }

    static constexpr size_t kAlign = alignof(T) > 16 ? alignof(T) : 16;
    // The two header words, padded so the records keep their alignment.
    static constexpr size_t kLead = kAlign;

    u32 m_uRecordSize = u32(sizeof(T));
    T* m_pRecords = nullptr;
    CPooledRecord* m_pFreeHead = nullptr;
    u32 m_uCapacity = 0;
    u32 m_uInUse = 0;
    u32 m_uPeak = 0;
    void* m_pBlock = nullptr;
    IAllocPool* m_pHeap = nullptr;
};

// The pool and a bucketed map over it: key modulo the bucket count, each
// bucket an intrusive red-black tree that names the pool as its node
// allocator, so every record the map lets go of goes back through Release.
// Registries derive their own class from it.
template <class T>
class CPooledHashMap {
public:
    CPooledHashMap() = default;
    // The map first (its records go back to the pool), then the pool's
    // records, last first, and their block.
    virtual ~CPooledHashMap() { Destroy(); }
    CPooledHashMap(const CPooledHashMap&) = delete;
    CPooledHashMap& operator=(const CPooledHashMap&) = delete;

    // capacity records and bucketCount buckets, both on the heap (the
    // current allocator when none). False when either cannot be had.
    bool Init(u32 capacity, u32 bucketCount, IAllocPool* heap = nullptr) {
        Destroy();
        return m_pool.Init(capacity, heap) && InitBuckets(bucketCount, heap);
    }

    // Empties the map, then makes the buckets, each naming the pool.
    bool InitBuckets(u32 bucketCount, IAllocPool* heap = nullptr) {
        Destroy();
        if (bucketCount == 0) return false;
        void* block = Mem::AllocAlignedFromHeap(kBucketLead + size_t(bucketCount) * sizeof(RBTree), 16, heap);
        if (!block) return false;
        *static_cast<u32*>(block) = bucketCount;
        m_pBuckets = reinterpret_cast<RBTree*>(static_cast<u8*>(block) + kBucketLead);
        for (u32 i = 0; i < bucketCount; ++i) new (&m_pBuckets[i]) RBTree(&m_pool);
        m_uBucketCount = bucketCount;
        m_pBucketHeap = heap;
        return true;
    }

    // Walks every bucket, unlinks each record and hands it back to the
    // bucket's allocator; the buckets stay.
    void Clear() {
        for (u32 i = 0; i < m_uBucketCount; ++i) {
            RBTree& tree = m_pBuckets[i];
            while (RBNode* n = tree.First()) {
                tree.Erase(n);
                static_cast<T*>(n)->m_bLinked = 0;
                tree.NodeAllocator()->Free(n);
            }
        }
        m_uCount = 0;
    }

    // Clear, then the buckets are freed.
    void Destroy() {
        if (!m_pBuckets) return;
        Clear();
        for (u32 i = 0; i < m_uBucketCount; ++i) m_pBuckets[i].~RBTree();
        Mem::FreeFromHeap(reinterpret_cast<u8*>(m_pBuckets) - kBucketLead, m_pBucketHeap);
        m_pBuckets = nullptr;
        m_uBucketCount = 0;
        m_uCount = 0;
    }

    // A free record, or null when all are in use.
    T* Acquire() { return m_pool.Acquire(); }
    // A record that was acquired and not linked (or never filled).
    void Release(T* record) { m_pool.Release(record); }

    // Links an acquired record under the key. False when the map has no
    // buckets, the key is present, or the record is not one handed out by
    // this map's pool or is linked already.
    bool Insert(u32 key, T* record) {
        if (!m_pBuckets || !record || !m_pool.Owns(record) || !record->m_bInUse || record->m_bLinked) return false;
        RBTree& tree = m_pBuckets[key % m_uBucketCount];
        if (tree.Find(key)) return false;
        static_cast<CPooledRecord*>(record)->LinkKey(key);
        tree.Insert(record);
        record->m_bLinked = 1;
        ++m_uCount;
        return true;
    }

    T* Find(u32 key) const {
        if (!m_pBuckets || !m_uCount) return nullptr;
        return static_cast<T*>(m_pBuckets[key % m_uBucketCount].Find(key));
    }

    // Unlinks the key's record and gives it back to the pool; false when
    // the key is absent.
    bool Erase(u32 key) {
        T* r = Find(key);
        if (!r) return false;
        RBTree& tree = m_pBuckets[key % m_uBucketCount];
        tree.Erase(r);
        r->m_bLinked = 0;
        --m_uCount;
        tree.NodeAllocator()->Free(static_cast<RBNode*>(r));
        return true;
    }

    // fn(key, record) for every linked record, bucket by bucket, in key
    // order within a bucket.
    template <typename F>
    void ForEach(F&& fn) const {
        for (u32 i = 0; i < m_uBucketCount; ++i)
            for (RBNode* n = m_pBuckets[i].First(); n; n = m_pBuckets[i].Next(n)) fn(n->Key(), static_cast<T*>(n));
    }

    u32 Count() const { return m_uCount; }
    u32 BucketCount() const { return m_uBucketCount; }
    CNodePool<T>& Pool() { return m_pool; }
    const CNodePool<T>& Pool() const { return m_pool; }

private:
    static constexpr size_t kBucketLead = 16;

    CNodePool<T> m_pool;
    RBTree* m_pBuckets = nullptr;
    u32 m_uBucketCount = 0;
    u32 m_uCount = 0;
    IAllocPool* m_pBucketHeap = nullptr;
};
