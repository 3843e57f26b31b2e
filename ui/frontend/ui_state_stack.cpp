/*
 * Drives the front end's named states as a stack whose changes are queued rather than made at
 * once. Request stamps each change with a due time on the stack's own clock; Update advances that
 * clock and hands the due requests one by one to Carry, which edits the stack and calls the hooks
 * of the states involved. The stack holds only names, which Find resolves through the map, so
 * states must be inserted before their hooks can be reached.
 */
#include "ui/frontend/ui_state_stack.h"

#include <cstring>

bool CUIStateStack::Insert(const char* name, CFrontEndState* state) {
    if (!name || !state || Find(name) || m_uMapCount >= kMaxStates) return false;
    m_aMap[m_uMapCount].name.Assign(name);
    m_aMap[m_uMapCount].state = state;
    if (++m_uMapCount == 1) Push(name);
    return true;
}

CFrontEndState* CUIStateStack::Find(const char* name) const {
    if (!name) return nullptr;
    for (u32 i = 0; i < m_uMapCount; ++i)
        if (std::strcmp(m_aMap[i].name.c_str(), name) == 0) return m_aMap[i].state;
    return nullptr;
}

// The name is not checked against the map here: Carry looks it up afterwards and skips the hook
// when no state answers to it.
bool CUIStateStack::Push(const char* name) {
    if (m_uDepth >= kMaxStacked) return false;
    m_aStack[m_uDepth++].Assign(name);
    return true;
}

bool CUIStateStack::Request(u32 kind, const char* target, const char* second, f32 delay) {
    if (m_uRequests >= kMaxRequests) return false;
    SRequest& r = m_aRequests[m_uRequests++];
    r.kind = kind;
    r.target.Assign(target ? target : "");
    r.second.Assign(second ? second : "");
    r.due = m_fClock + delay;
    return true;
}

void CUIStateStack::Update(f32 deltaSeconds) {
    m_fClock += deltaSeconds;
    if (m_bFirstEnter) {
        m_bFirstEnter = false;
        if (CFrontEndState* top = Top()) top->OnEnter(CFrontEndState::kInvalidName);
    }
    // Only the head is tested, so order beats due time: with a 2 second request queued first, a
    // later one with no delay waits behind it. A hook's own undelayed request, if nothing waits
    // ahead of it, is carried out in this same call.
    while (m_uRequests && m_aRequests[0].due <= m_fClock) {
        // Off the queue before it is carried out: a hook may queue anew.
        const SRequest r = m_aRequests[0];
        for (u32 i = 1; i < m_uRequests; ++i) m_aRequests[i - 1] = m_aRequests[i];
        --m_uRequests;
        Carry(r);
    }
}

void CUIStateStack::Carry(const SRequest& r) {
    const char* target = r.target.c_str();
    switch (r.kind) {
        case kChange: {
            // A copy is needed because GetTopName points into the stack slot that Push overwrites
            // below.
            Name popped(GetTopName());
            if (CFrontEndState* top = Top()) top->OnExit(target);
            if (m_uDepth) --m_uDepth;
            Push(target);
            if (CFrontEndState* s = Find(target)) s->OnEnter(popped.c_str());
            return;
        }
        case kPush: {
            Name covered(GetTopName());
            if (CFrontEndState* top = Top()) top->OnCovered(target);
            if (!Push(target)) return;
            if (CFrontEndState* s = Find(target)) s->OnEnter(covered.c_str());
            return;
        }
        case kBringToTop: {
            // The depth itself stands for "not found". For A B C D and target B, at is 1: C and D
            // move down a slot, B takes slot 3, and only D is covered.
            u32 at = m_uDepth;
            for (u32 i = 0; i < m_uDepth; ++i)
                if (std::strcmp(m_aStack[i].c_str(), target) == 0) at = i;
            if (at == m_uDepth || at + 1 == m_uDepth) return;
            Name covered(GetTopName());
            if (CFrontEndState* top = Top()) top->OnCovered(target);
            for (u32 i = at + 1; i < m_uDepth; ++i) m_aStack[i - 1] = m_aStack[i];
            m_aStack[m_uDepth - 1].Assign(target);
            if (CFrontEndState* s = Top()) s->OnUncovered(covered.c_str());
            return;
        }
        case kPop: {
            if (!m_uDepth) return;
            Name popped(GetTopName());
            const char* next = m_uDepth > 1 ? m_aStack[m_uDepth - 2].c_str() : CFrontEndState::kInvalidName;
            if (CFrontEndState* top = Top()) top->OnExit(next);
            --m_uDepth;
            if (CFrontEndState* s = Top()) s->OnUncovered(popped.c_str());
            return;
        }
        case kPopToRoot: {
            if (m_uDepth < 2) return;
            Name popped;
            // From A B C, C exits towards B and B towards A; then A alone is uncovered, with B as
            // the previous top.
            while (m_uDepth > 1) {
                popped.Assign(GetTopName());
                if (CFrontEndState* top = Top()) top->OnExit(m_aStack[m_uDepth - 2].c_str());
                --m_uDepth;
            }
            if (CFrontEndState* s = Top()) s->OnUncovered(popped.c_str());
            return;
        }
        default:
            return;
    }
}

void CUIStateStack::ExitAll() {
    for (u32 i = m_uDepth; i-- > 0;)
        if (CFrontEndState* s = Find(m_aStack[i].c_str())) s->OnExit(CFrontEndState::kInvalidName);
    // Runs after the hooks, so requests they queued are dropped too.
    Clear();
}

void CUIStateStack::Clear() {
    m_uMapCount = 0;
    m_uDepth = 0;
    m_uRequests = 0;
    m_fClock = 0.0f;
    m_bFirstEnter = true;
}
