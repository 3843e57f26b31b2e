#pragma once
// Embedded list link. A linked member has both links set; following next
// from any member ends at the list's end node, which counts the members.
#include "core/base/types.h"

class CIntrusiveLink {
public:
    CIntrusiveLink() = default;
    virtual ~CIntrusiveLink() { Unlink(); }
    // Membership is not copied.
    CIntrusiveLink(const CIntrusiveLink&) {}
    CIntrusiveLink& operator=(const CIntrusiveLink&) { return *this; }

    bool IsLinked() const { return m_pNext && m_pPrev; }
    // Leaves a link that is in no list alone.
    void Unlink();

    CIntrusiveLink* Next() const { return m_pNext; }
    CIntrusiveLink* Prev() const { return m_pPrev; }

private:
    friend class CIntrusiveList;
    CIntrusiveLink* m_pNext = nullptr;
    CIntrusiveLink* m_pPrev = nullptr;
};

// The end node: its next is null and it keeps the member count.
class CIntrusiveListEnd : public CIntrusiveLink {
public:
    u32 m_uCount = 0;
};

class CIntrusiveList {
public:
    CIntrusiveList();
    // Members still in the list are let go (their links cleared).
    ~CIntrusiveList();
    CIntrusiveList(const CIntrusiveList&) = delete;
    CIntrusiveList& operator=(const CIntrusiveList&) = delete;

    u32 Count() const { return m_end.m_uCount; }
    bool IsEmpty() const { return m_end.m_uCount == 0; }
    // A member already in a list leaves it first.
    void PushBack(CIntrusiveLink* link);
    void PushFront(CIntrusiveLink* link);
    CIntrusiveLink* First() const;
    CIntrusiveLink* Last() const;
    CIntrusiveLink* Next(const CIntrusiveLink* link) const;  // null after the last
    // Unlinks a member of THIS list without walking to its end (Unlink
    // finds the count by walking): for owners that know the list.
    void Remove(CIntrusiveLink* link);
    void Clear();

private:
    void LinkBefore(CIntrusiveLink* link, CIntrusiveLink* before);

    CIntrusiveLink m_head;  // not a member: its prev stays null
    CIntrusiveListEnd m_end;
};
