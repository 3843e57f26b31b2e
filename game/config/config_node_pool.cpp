/*
 * Carves one array of text nodes into a free list and hands the nodes out from its head, last
 * returned first. Init must succeed before Take gives anything, and rebuilding or destroying the
 * pool invalidates every node still held.
 */
#include "game/config/config_node_pool.h"

#include "core/memory/heap_manager.h"

#include <new>

void SConfigTextNode::Clear() {
    for (CFixedString<128>& t : m_aTexts) t.Assign("");
    for (CFixedString<128>& t : m_aMore) t.Assign("");
    m_last.Assign("");
}

CConfigNodePool::~CConfigNodePool() { Release(); }

void CConfigNodePool::Release() {
    delete[] m_pNodes;
    m_pNodes = nullptr;
    m_pFree = nullptr;
    m_uCapacity = 0;
    m_uInUse = 0;
}

bool CConfigNodePool::Init(u32 count, IAllocPool* heap) {
    Release();
    if (count == 0) return false;
    {
        // The heap applies to this allocation only; the scope ends before the nodes are linked.
        CScopedThreadHeap onHeap(heap);
        m_pNodes = new (std::nothrow) SConfigTextNode[count];
    }
    if (!m_pNodes) return false;
    // Chains in array order: with 3 nodes, 0 leads to 1, 1 to 2, and 2 ends the list.
    for (u32 i = 0; i + 1 < count; ++i) m_pNodes[i].m_pNext = &m_pNodes[i + 1];
    m_pNodes[count - 1].m_pNext = nullptr;
    m_pFree = m_pNodes;
    m_uCapacity = count;
    return true;
}

SConfigTextNode* CConfigNodePool::Take() {
    SConfigTextNode* node = m_pFree;
    if (!node) return nullptr;
    m_pFree = node->m_pNext;
    node->m_pNext = nullptr;
    ++m_uInUse;
    return node;
}

// Walks the whole free list, so a return costs more the more nodes are free.
bool CConfigNodePool::IsFree(const SConfigTextNode* node) const {
    for (const SConfigTextNode* n = m_pFree; n; n = n->m_pNext)
        if (n == node) return true;
    return false;
}

bool CConfigNodePool::Return(SConfigTextNode* node) {
    // A stranger or a second return would corrupt the free list.
    const uptr at = reinterpret_cast<uptr>(node), first = reinterpret_cast<uptr>(m_pNodes);
    if (!node || !m_pNodes || at < first || at >= first + m_uCapacity * sizeof(SConfigTextNode) ||
        (at - first) % sizeof(SConfigTextNode) != 0 || IsFree(node))
        return false;
    node->Clear();
    node->m_pNext = m_pFree;
    m_pFree = node;
    --m_uInUse;
    return true;
}
