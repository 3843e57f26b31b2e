#pragma once
// The stacked state machine: states known by the address of their name
// text, and a queue of timed requests. The game object's stacks hold six of
// each; a mode's own machine ten and ten; the song session twelve and twelve.
#include "core/base/types.h"
#include "core/containers/fixed_block_pool.h"
#include "game/rules/play_flow_containers.h"

// "Invalid State": the name handed on when there is no state.
extern const char* const kInvalidStateName;

class CStackState {
public:
    virtual ~CStackState() = default;
    virtual void Update(f32 step) { (void)step; }
    virtual void LateUpdate(f32 step) { (void)step; }
    virtual void Step() {}
    // The name of the state being left (enter) or entered (exit).
    virtual void OnEnter(const char* other) { (void)other; }
    virtual void OnExit(const char* other) { (void)other; }
    virtual void OnCovered(const char* other) { (void)other; }
    virtual void OnUncovered(const char* other) { (void)other; }
};

class CStateStack {
public:
    static constexpr u32 kMaxStates = 6;
    static constexpr u32 kMaxRequests = 6;
    // The largest limits a machine can be built with.
    static constexpr u32 kCapacity = 12;
    enum ERequest : u32 { REQ_PUSH = 0, REQ_REPLACE_TOP = 1, REQ_REPLACE_NAMED = 2, REQ_POP = 3, REQ_POP_TO_BOTTOM = 4 };

    // Limits above kCapacity are cut to it, 0 to 1.
    explicit CStateStack(u32 maxStates = kMaxStates, u32 maxRequests = kMaxRequests);
    ~CStateStack() { m_map.Clear(); }
    CStateStack(const CStateStack&) = delete;
    CStateStack& operator=(const CStateStack&) = delete;

    // Enters the state into the map under its name's text; the first one
    // registered becomes the only entry and is entered at the next update.
    // False when the map holds as many states as the stack can, for a name
    // the map already holds (the first state keeps it) and for one longer
    // than a map key may be.
    bool Register(const char* name, CStackState* state);
    // Queued; false (dropped) while the queue is full. argument names the
    // state a kind-2 request replaces.
    bool Request(u32 kind, const char* name, const char* argument, f32 due);
    // Drops every queued request.
    void DropRequests() { m_uRequests = 0; }
    bool IsRequestQueueFull() const { return m_uRequests >= m_uMaxRequests; }
    // Carries out the requests that are due.
    void Update(f32 step);
    // Empties the map, the queue and the stack; time and re-enter flag reset.
    void Clear();

    u32 GetDepth() const { return m_uDepth; }
    const char* GetTopName() const { return m_uDepth ? m_apStack[m_uDepth - 1] : kInvalidStateName; }
    const char* GetName(u32 index) const { return index < m_uDepth ? m_apStack[index] : kInvalidStateName; }
    CStackState* Find(const char* name) const;
    CStackState* GetState(u32 index) const { return index < m_uDepth ? Find(m_apStack[index]) : nullptr; }
    u32 GetRequestCount() const { return m_uRequests; }
    // Kind, name and second name of queued request i (false past the queue).
    bool GetRequest(u32 i, u32& kind, const char*& name, const char*& argument) const {
        if (i >= m_uRequests) return false;
        kind = m_aRequests[i].kind;
        name = m_aRequests[i].name;
        argument = m_aRequests[i].argument;
        return true;
    }
    u32 GetMaxStates() const { return m_uMaxStates; }
    u32 GetMaxRequests() const { return m_uMaxRequests; }
    // Some state has been registered since the machine was built or cleared.
    bool HasStates() const { return m_map.Count() != 0; }
    u32 GetStateCount() const { return m_map.Count(); }
    // The top state is still to be entered by the next update.
    bool IsEnterPending() const { return m_bReenter; }
    f32 GetTime() const { return m_fTime; }

    // The list of state names a machine keeps when listing is on: a name
    // is appended while the list holds at most nine (ten in all).
    static constexpr u32 kMaxListedNames = 10;
    void SetNameListing(bool on) { m_bListing = on; }
    bool IsNameListing() const { return m_bListing; }
    // False with listing off or a full list.
    bool ListName(const char* name) {
        if (!m_bListing || !name || m_uListed > kMaxListedNames - 1) return false;
        m_apListed[m_uListed++] = name;
        return true;
    }
    u32 GetListedNameCount() const { return m_uListed; }
    // The list never holds more than its array; the second test says so to
    // the compiler, which cannot see it across ListName.
    const char* GetListedName(u32 i) const {
        return i < m_uListed && i < kMaxListedNames ? m_apListed[i] : nullptr;
    }

private:
    struct SRequest {
        u32 kind;
        const char* name;
        const char* argument;
        f32 due;
    };
    void Carry(const SRequest& r);
    void Push(const char* name) {
        if (m_uDepth < m_uMaxStates) m_apStack[m_uDepth++] = name;
    }

    u32 m_uMaxStates;
    u32 m_uMaxRequests;
    const char* m_apStack[kCapacity] = {};
    u32 m_uDepth = 0;
    // Keyed by the names' texts (copied), so a name spelt in another place
    // finds its state; the stack itself keeps the table's name pointers.
    static constexpr u32 kMapBuckets = 16;
    CHeapNodeAllocator m_mapNodes{CTextKeyMap<CStackState*>::kNodeSize};
    CTextKeyMap<CStackState*> m_map;
    SRequest m_aRequests[kCapacity] = {};
    u32 m_uRequests = 0;
    bool m_bReenter = false;
    f32 m_fTime = 0.0f;
    bool m_bListing = false;
    const char* m_apListed[kMaxListedNames] = {};
    u32 m_uListed = 0;
};

// The name the song session and the type registry know the machine by.
using CStackedStateMachine = CStateStack;
