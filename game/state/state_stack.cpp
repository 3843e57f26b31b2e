#include "game/state/state_stack.h"

const char* const kInvalidStateName = "Invalid State";

namespace {
u32 Limit(u32 n) { return n == 0 ? 1 : (n > CStateStack::kCapacity ? CStateStack::kCapacity : n); }
}  // namespace

CStateStack::CStateStack(u32 maxStates, u32 maxRequests)
    : m_uMaxStates(Limit(maxStates)), m_uMaxRequests(Limit(maxRequests)) {
    m_map.Init(kMapBuckets, &m_mapNodes);
    m_bReenter = true;
}

bool CStateStack::Register(const char* name, CStackState* state) {
    // The map takes as many names as the stack holds (a mode's machine ten).
    if (!name || !state || m_map.Count() >= m_uMaxStates || !m_map.Insert(name, state)) return false;
    if (m_map.Count() == 1) {
        m_uDepth = 0;
        Push(name);
    }
    return true;
}

CStackState* CStateStack::Find(const char* name) const {
    CStackState* const* state = m_map.Find(name);
    return state ? *state : nullptr;
}

bool CStateStack::Request(u32 kind, const char* name, const char* argument, f32 due) {
    if (m_uRequests >= m_uMaxRequests) return false;
    m_aRequests[m_uRequests++] = {kind, name, argument, due};
    return true;
}

void CStateStack::Update(f32 step) {
    m_fTime += step;
    if (m_bReenter) {
        m_bReenter = false;
        if (CStackState* top = m_uDepth ? Find(GetTopName()) : nullptr) top->OnEnter(kInvalidStateName);
    }
    while (m_uRequests && m_aRequests[0].due <= m_fTime) {
        // Off the queue before it is carried out: a hook may drop the queue
        // and ask anew (the resume does), and what it asks must not be the
        // one removed afterwards.
        const SRequest r = m_aRequests[0];
        for (u32 i = 1; i < m_uRequests; ++i) m_aRequests[i - 1] = m_aRequests[i];
        --m_uRequests;
        Carry(r);
    }
}

void CStateStack::Carry(const SRequest& r) {
    auto state = [this](const char* n) { return Find(n); };
    switch (r.kind) {
        case REQ_PUSH: {
            if (GetTopName() == r.name) return;
            if (CStackState* top = m_uDepth ? state(GetTopName()) : nullptr) top->OnCovered(r.name);
            Push(r.name);  // a full stack keeps its old top, which is entered again
            if (CStackState* top = state(GetTopName())) top->OnEnter(r.name);
            return;
        }
        case REQ_REPLACE_NAMED: {
            u32 at = m_uDepth;
            // The first place from the bottom: a name pushed twice is
            // replaced where it was pushed first.
            for (u32 i = 0; i < m_uDepth; ++i) {
                if (m_apStack[i] == r.argument) {
                    at = i;
                    break;
                }
            }
            if (at == m_uDepth) return;
            const bool isTop = at + 1 == m_uDepth;
            const char* replaced = m_apStack[at];
            CStackState* old = state(replaced);
            if (!isTop && old) old->OnUncovered(m_apStack[at + 1]);
            if (old) old->OnExit(r.name);
            m_apStack[at] = r.name;
            if (CStackState* s = state(r.name)) {
                s->OnEnter(replaced);
                if (!isTop) s->OnCovered(m_apStack[at + 1]);
            }
            return;
        }
        case REQ_POP:
        case REQ_POP_TO_BOTTOM: {
            do {
                if (m_uDepth < 2) return;
                if (CStackState* top = state(GetTopName())) top->OnExit(m_apStack[m_uDepth - 2]);
                --m_uDepth;
                // The state on top again is handed its own name.
                if (CStackState* top = state(GetTopName())) top->OnUncovered(GetTopName());
            } while (r.kind == REQ_POP_TO_BOTTOM);
            return;
        }
        case REQ_REPLACE_TOP:
        default: {
            const char* old = GetTopName();
            if (m_uDepth) {
                if (CStackState* top = state(old)) top->OnExit(r.name);
                --m_uDepth;
            }
            Push(r.name);
            if (CStackState* top = state(r.name)) top->OnEnter(old);
            return;
        }
    }
}

void CStateStack::Clear() {
    // Emptied and given its buckets again: a cleared machine takes new states.
    m_map.Init(kMapBuckets, &m_mapNodes);
    m_uDepth = 0;
    while (m_uRequests) {
        for (u32 i = 1; i < m_uRequests; ++i) m_aRequests[i - 1] = m_aRequests[i];
        --m_uRequests;
    }
    m_fTime = 0.0f;
    m_bReenter = false;
    m_uListed = 0;
}
