#pragma once
// Intrusive red-black tree ordered by an unsigned 32-bit key (a name hash in
// every use). Nodes are never copied or moved; the tree allocates nothing.
#include "core/base/types.h"

// Serves fixed-size nodes to trees and hash maps.
class INodeAllocator {
public:
    virtual ~INodeAllocator() = default;
    virtual void* Alloc() = 0;
    virtual void Free(void* block) = 0;
};

// Base of every tree node; the derived class holds the value and its
// destructor destroys it. The colour is bit 0 of the parent word (1 red).
class RBNode {
public:
    RBNode() = default;
    explicit RBNode(u32 key) : m_uKey(key) {}
    virtual ~RBNode() = default;
    RBNode(const RBNode&) = delete;
    RBNode& operator=(const RBNode&) = delete;

    u32 Key() const { return m_uKey; }

protected:
    // For nodes made once and keyed again each time they are linked: only
    // while the node is in no tree.
    void SetKey(u32 key) { m_uKey = key; }

private:
    friend class RBTree;
    RBNode* Parent() const { return reinterpret_cast<RBNode*>(m_uParent & ~uptr(1)); }
    bool IsRed() const { return m_uParent & 1; }
    void SetParent(RBNode* p) { m_uParent = uptr(p) | (m_uParent & 1); }
    void SetRed(bool red) { m_uParent = (m_uParent & ~uptr(1)) | uptr(red); }

    RBNode* m_pLeft = nullptr;
    RBNode* m_pRight = nullptr;
    uptr m_uParent = 0;
    u32 m_uKey = 0;
};

class RBTree {
public:
    explicit RBTree(INodeAllocator* allocator = nullptr);
    // Frees nothing: the owner empties the tree first.
    virtual ~RBTree() = default;
    RBTree(const RBTree&) = delete;
    RBTree& operator=(const RBTree&) = delete;

    bool IsEmpty() const { return Root() == Nil(); }
    RBNode* First() const;                // leftmost, or null when empty
    RBNode* Next(const RBNode* n) const;  // in-order successor, or null
    // The rightmost node with the key, or null.
    RBNode* Find(u32 key) const;
    // The node with the key, or null, for trees that hold each key once: it
    // stops at the first match. Inline, as map look-ups are hot.
    RBNode* FindUnique(u32 key) const {
        const RBNode* nil = Nil();
        for (RBNode* n = Root(); n != nil; n = key < n->m_uKey ? n->m_pLeft : n->m_pRight)
            if (n->m_uKey == key) return n;
        return nullptr;
    }
    // Equal keys go to the right of those already present.
    void Insert(RBNode* node);
    // Unlinks the node; its storage stays the caller's.
    void Erase(RBNode* node);

    INodeAllocator* NodeAllocator() const { return m_pNodeAllocator; }
    void SetNodeAllocator(INodeAllocator* a) { m_pNodeAllocator = a; }

    // Red-black invariants hold and the order is right; for tests.
    bool Validate() const;

private:
    RBNode* Nil() const { return const_cast<RBNode*>(&m_nil); }
    RBNode* Root() const { return m_header.m_pLeft; }
    RBNode* Leftmost(RBNode* n) const;
    using Link = RBNode* RBNode::*;
    void Rotate(RBNode* x, Link nearSide, Link farSide);
    void Transplant(RBNode* u, RBNode* v);
    void InsertFixup(RBNode* z);
    void EraseFixup(RBNode* x);
    int BlackHeight(const RBNode* n, bool& ok) const;

    // The header's left link is the root, and the root's parent is the header,
    // so the root needs no special case when it is replaced.
    RBNode m_header;
    RBNode m_nil;
    INodeAllocator* m_pNodeAllocator;
};
