#pragma once
// A small state machine over hashed names. The owner registers state objects
// under names, declares transitions (from, label, to) and signals the
// machine, usually once a frame: the current state's Update answers a label,
// and the machine follows the first transition of that state with the label
// once the state agrees to leave. States reach the owner's data through the
// machine's contexts, which they look up by registered type.
#include "core/base/delegate.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/containers/pod_array.h"
#include "core/containers/storage.h"
#include "core/hash/hash_name.h"
#include "core/memory/alloc_pool.h"
#include "core/type/object.h"

class CTypeInfo;

using StateMachineContexts = PodArray<IObject*>;

class IStateMachineState {
public:
    virtual ~IStateMachineState() = default;
    // The state has become current.
    virtual void OnEnter(const StateMachineContexts& contexts) = 0;
    // Update answered a label that one of the state's transitions carries.
    virtual void OnTransitionChosen() {}
    // Asked at every signal while a chosen transition waits.
    virtual bool CanExit(u32 signal) {
        (void)signal;
        return true;
    }
    virtual void OnExit() = 0;
    // The label for this signal; StateMachine::kNone stays.
    virtual HashName Update(u32 signal) = 0;
};

class StateMachine {
public:
    static constexpr HashName kNone{"None"};
    static constexpr HashName kStart{"Start"};
    static constexpr HashName kEnd{"End"};
    static constexpr u32 kTickSignal = 0x3C88AB7Cu;

    // Listener phases.
    enum EPhase : u32 {
        kPhaseEntered = 0,           // before the new state's OnEnter
        kPhaseTransitionChosen = 1,  // the state is still current
        kPhaseLeaving = 2,           // before the state's OnExit
    };
    using Listener = Delegate<void(u32 phase, HashName state)>;

    // Every array and node comes from heap (the allocator stack when null).
    // Room for stateCapacity states besides Start and End. Starts in Start.
    StateMachine(IAllocPool* heap, u32 contextCapacity, u32 stateCapacity);
    // The states and contexts stay with the owner.
    ~StateMachine();
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // The machine does not own the context.
    void AddContext(IObject* context);
    // False when the name is registered already (the first state stays) or
    // the machine is full.
    bool AddState(HashName name, IStateMachineState* state);
    // False when no state is registered under from.
    bool AddTransition(HashName from, HashName label, HashName to);
    // The transition Start takes at the first Tick.
    bool SetInitialState(HashName name) { return AddTransition(kStart, kStart, name); }
    void AddListener(const Listener& listener);

    // Lets the machine leave Start, then signals it.
    void Tick();
    void Signal(u32 signal);

    // The first context of the type or one derived from it; null when none.
    static IObject* FindContext(const StateMachineContexts& contexts, const CTypeInfo* type);
    template <class T>
    static T* FindContext(const StateMachineContexts& contexts) {
        return static_cast<T*>(FindContext(contexts, &T::s_TypeInfo));
    }

    HashName GetCurrentState() const { return m_pCurrent ? m_pCurrent->name : kNone; }
    HashName GetPendingLabel() const { return m_pendingLabel; }
    HashName GetPendingTarget() const { return m_pendingTarget; }
    const StateMachineContexts& GetContexts() const { return m_contexts; }

private:
    struct STransition {
        HashName label;
        HashName target;
    };
    struct SStateRecord {
        SStateRecord(HashName n, IStateMachineState* s, IAllocPool* heap) : name(n), state(s), transitions(heap) {}
        HashName name;
        IStateMachineState* state;
        PodArray<STransition> transitions;
    };

    class CStartState final : public IStateMachineState {
    public:
        void OnEnter(const StateMachineContexts&) override {}
        void OnExit() override { started = false; }
        HashName Update(u32) override { return started ? kStart : kNone; }
        bool started = false;
    };
    class CEndState final : public IStateMachineState {
    public:
        void OnEnter(const StateMachineContexts&) override {}
        void OnExit() override {}
        HashName Update(u32) override { return kNone; }
    };

    SStateRecord* FindRecord(HashName name) const;
    void Notify(u32 phase, HashName state);

    IAllocPool* m_pHeap;
    StateMachineContexts m_contexts;
    CFixedBlockPool m_nodes;
    HashMap<SStateRecord*> m_states;
    // Made whole at construction: the map points into it.
    SStateRecord* m_pRecords = nullptr;
    u32 m_uRecordCount = 0;
    u32 m_uRecordCapacity = 0;
    SStateRecord* m_pCurrent = nullptr;
    HashName m_pendingLabel = kNone;
    HashName m_pendingTarget = kNone;
    CStartState m_start;
    CEndState m_end;
    PodArray<Listener> m_listeners;
};
