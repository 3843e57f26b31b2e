/*
 * Keeps a doubly linked list whose links live inside the members, between a head and an end node
 * that belong to the list. Members are not owned or deleted; linking one first takes it out of the
 * list that held it.
 */
#include "core/containers/intrusive_link.h"

void CIntrusiveLink::Unlink() {
    if (!m_pNext || !m_pPrev) return;
    CIntrusiveLink* next = m_pNext;
    m_pPrev->m_pNext = next;
    next->m_pPrev = m_pPrev;
    // Only an end node has a null next, which makes the cast below valid. The walk takes longer
    // the more members follow.
    CIntrusiveLink* end = next;
    while (end->m_pNext) end = end->m_pNext;
    CIntrusiveListEnd* e = static_cast<CIntrusiveListEnd*>(end);
    if (e->m_uCount) --e->m_uCount;
    m_pNext = m_pPrev = nullptr;
}

CIntrusiveList::CIntrusiveList() {
    m_head.m_pNext = &m_end;
    m_end.m_pPrev = &m_head;
}

// Members may outlive the list; clearing their links keeps their destructors from following
// pointers into it.
CIntrusiveList::~CIntrusiveList() { Clear(); }

void CIntrusiveList::Clear() {
    CIntrusiveLink* n = m_head.m_pNext;
    while (n != &m_end) {
        CIntrusiveLink* next = n->m_pNext;
        n->m_pNext = n->m_pPrev = nullptr;
        n = next;
    }
    m_head.m_pNext = &m_end;
    m_end.m_pPrev = &m_head;
    m_end.m_uCount = 0;
}

void CIntrusiveList::LinkBefore(CIntrusiveLink* link, CIntrusiveLink* before) {
    link->Unlink();
    link->m_pPrev = before->m_pPrev;
    link->m_pNext = before;
    before->m_pPrev->m_pNext = link;
    before->m_pPrev = link;
    ++m_end.m_uCount;
}

void CIntrusiveList::PushBack(CIntrusiveLink* link) {
    if (link && link != &m_head && link != &m_end) LinkBefore(link, &m_end);
}

void CIntrusiveList::PushFront(CIntrusiveLink* link) {
    if (!link || link == &m_head || link == &m_end) return;
    link->Unlink();  // it may be the first member
    // Without the unlink above, pushing A onto the list A, B would pass A as its own neighbour,
    // and LinkBefore would then follow A's cleared prev.
    LinkBefore(link, m_head.m_pNext);
}

CIntrusiveLink* CIntrusiveList::First() const { return IsEmpty() ? nullptr : m_head.m_pNext; }
CIntrusiveLink* CIntrusiveList::Last() const { return IsEmpty() ? nullptr : m_end.m_pPrev; }

CIntrusiveLink* CIntrusiveList::Next(const CIntrusiveLink* link) const {
    if (!link || link->m_pNext == &m_end) return nullptr;
    return link->m_pNext;
}

void CIntrusiveList::Remove(CIntrusiveLink* link) {
    if (!link || !link->IsLinked() || link == &m_head || link == &m_end) return;
    link->m_pPrev->m_pNext = link->m_pNext;
    link->m_pNext->m_pPrev = link->m_pPrev;
    link->m_pNext = link->m_pPrev = nullptr;
    if (m_end.m_uCount) --m_end.m_uCount;
}
