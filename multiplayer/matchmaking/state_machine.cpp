/*
 * Runs a machine of named states that moves only when signalled. The constructor registers and
 * enters the start state; callers then add states, transitions, contexts and listeners. Each
 * signal lets the current state name a label, which is matched against its transitions and kept
 * pending until the state agrees to exit.
 */
#include "multiplayer/matchmaking/state_machine.h"

#include "core/type/type_info.h"

#include <new>

StateMachine::StateMachine(IAllocPool* heap, u32 contextCapacity, u32 stateCapacity)
    : m_pHeap(heap), m_contexts(heap), m_nodes(heap), m_listeners(heap) {
    m_contexts.Reserve(contextCapacity);
    // Two slots more than asked for, as the start and end states registered below take up records
    // too: a request for 5 gives 7.
    const u32 capacity = stateCapacity + 2;
    m_pRecords = static_cast<SStateRecord*>(ContainerStorage::Alloc(heap, size_t(capacity) * sizeof(SStateRecord)));
    if (m_pRecords && m_nodes.Init(capacity, u32(HashMap<SStateRecord*>::kNodeSize)) &&
        m_states.Init(&m_nodes, capacity, heap))
        m_uRecordCapacity = capacity;
    AddState(kStart, &m_start);
    AddState(kEnd, &m_end);
    // Start is entered here, before AddContext can be called, so its OnEnter gets an empty context
    // list.
    m_pCurrent = FindRecord(kStart);
    if (m_pCurrent) m_pCurrent->state->OnEnter(m_contexts);
}

StateMachine::~StateMachine() {
    m_states.Destroy();
    // Records were built by placement new, so their destructors are run by hand, and just for the
    // slots in use.
    for (u32 i = 0; i < m_uRecordCount; ++i) m_pRecords[i].~SStateRecord();
    ContainerStorage::Free(m_pHeap, m_pRecords);
}

void StateMachine::AddContext(IObject* context) { m_contexts.PushBack(context); }

bool StateMachine::AddState(HashName name, IStateMachineState* state) {
    if (!state || FindRecord(name) || m_uRecordCount >= m_uRecordCapacity) return false;
    SStateRecord* record = new (&m_pRecords[m_uRecordCount]) SStateRecord(name, state, m_pHeap);
    // On failure the count stays as it was, so the next AddState reuses this slot.
    if (!m_states.Insert(name.Value(), record)) {
        record->~SStateRecord();
        return false;
    }
    ++m_uRecordCount;
    return true;
}

// The source state must already be registered; the target is looked up only when the transition is
// taken, so it may be added later. If a label is added twice, the first one wins.
bool StateMachine::AddTransition(HashName from, HashName label, HashName to) {
    SStateRecord* record = FindRecord(from);
    return record && record->transitions.PushBack(STransition{label, to});
}

void StateMachine::AddListener(const Listener& listener) { m_listeners.PushBack(listener); }

StateMachine::SStateRecord* StateMachine::FindRecord(HashName name) const {
    SStateRecord* const* record = m_states.FindValue(name.Value());
    return record ? *record : nullptr;
}

void StateMachine::Notify(u32 phase, HashName state) {
    // By index and by copy: a listener may add another one.
    for (u32 i = 0; i < m_listeners.Count(); ++i) {
        const Listener listener = m_listeners[i];
        listener(phase, state);
    }
}

void StateMachine::Tick() {
    m_start.started = true;
    Signal(kTickSignal);
}

void StateMachine::Signal(u32 signal) {
    if (!m_pCurrent) return;
    if (m_pendingLabel == kNone) {
        const HashName label = m_pCurrent->state->Update(signal);
        if (label == kNone) return;
        // A label no transition carries is dropped: the state is asked
        // again at the next signal.
        for (const STransition& t : m_pCurrent->transitions) {
            if (t.label != label) continue;
            m_pendingLabel = t.label;
            m_pendingTarget = t.target;
            Notify(kPhaseTransitionChosen, m_pCurrent->name);
            m_pCurrent->state->OnTransitionChosen();
            break;
        }
    }
    // A refusal keeps the choice: if signal 1 picks a label but CanExit says no, signal 2 skips
    // Update and asks only CanExit. One signal changes state at most once.
    if (m_pendingLabel == kNone || !m_pCurrent->state->CanExit(signal)) return;
    SStateRecord* target = FindRecord(m_pendingTarget);
    if (!target) {
        // A target that was never registered (or did not fit) has no state
        // to enter: the machine stays where it is rather than in none.
        m_pendingLabel = kNone;
        m_pendingTarget = kNone;
        return;
    }
    SStateRecord* leaving = m_pCurrent;
    // Listeners hear of leaving before OnExit, and of entering before OnEnter.
    Notify(kPhaseLeaving, leaving->name);
    leaving->state->OnExit();
    m_pCurrent = target;
    Notify(kPhaseEntered, target->name);
    target->state->OnEnter(m_contexts);
    m_pendingLabel = kNone;
    m_pendingTarget = kNone;
}

IObject* StateMachine::FindContext(const StateMachineContexts& contexts, const CTypeInfo* type) {
    if (!type) return nullptr;
    // The earliest added match wins.
    for (IObject* context : contexts)
        if (context && IsKindOf(context->GetTypeInfo(), type->NameHash())) return context;
    return nullptr;
}
