#pragma once
// The front end's stack machine over named states: a map from name to
// state, a stack of at most 32 names whose top is the current state, and a
// queue of at most 32 timed requests carried out by the update once due.
// Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"

// A state of the front end. The name handed to each hook is the other
// state of the change; "Invalid State" when there is none.
class CFrontEndState {
public:
    static constexpr const char* kInvalidName = "Invalid State";

    virtual ~CFrontEndState() = default;
    virtual void Update(f32 deltaSeconds) { (void)deltaSeconds; }
    virtual void Render() {}
    virtual void OnEnter(const char* previousStateName) { (void)previousStateName; }
    virtual void OnExit(const char* nextStateName) { (void)nextStateName; }
    virtual void OnCovered(const char* newTopName) { (void)newTopName; }
    virtual void OnUncovered(const char* previousTopName) { (void)previousTopName; }
};

class CUIStateStack {
public:
    static constexpr u32 kMaxStates = 32;
    static constexpr u32 kMaxStacked = 32;
    static constexpr u32 kMaxRequests = 32;
    using Name = CFixedString<32>;
    enum ERequest : u32 { kPush = 0, kChange = 1, kBringToTop = 2, kPop = 3, kPopToRoot = 4 };

    // False for a name already held, a null state or a full map. The first
    // state inserted is pushed as the initial one.
    bool Insert(const char* name, CFrontEndState* state);
    CFrontEndState* Find(const char* name) const;
    // Appended when fewer than 32 are queued; false (dropped) otherwise.
    bool Request(u32 kind, const char* target, const char* second = nullptr, f32 delay = 0.0f);
    // Advances the clock, enters the top state on the first update, then
    // carries out the due requests in their order.
    void Update(f32 deltaSeconds);
    // Every stacked state's exit, from the top down; then the map, the
    // stack and the queue are emptied.
    void ExitAll();
    void Clear();

    u32 GetDepth() const { return m_uDepth; }
    const char* GetName(u32 index) const { return index < m_uDepth ? m_aStack[index].c_str() : CFrontEndState::kInvalidName; }
    const char* GetTopName() const { return m_uDepth ? m_aStack[m_uDepth - 1].c_str() : CFrontEndState::kInvalidName; }
    CFrontEndState* GetState(u32 index) const { return index < m_uDepth ? Find(m_aStack[index].c_str()) : nullptr; }
    u32 GetRequestCount() const { return m_uRequests; }
    f32 GetClock() const { return m_fClock; }
    bool IsFirstEnterPending() const { return m_bFirstEnter; }

private:
    struct SEntry {
        Name name;
        CFrontEndState* state = nullptr;
    };
    struct SRequest {
        u32 kind = 0;
        Name target;
        Name second;
        f32 due = 0.0f;
    };
    void Carry(const SRequest& r);
    CFrontEndState* Top() const { return m_uDepth ? Find(m_aStack[m_uDepth - 1].c_str()) : nullptr; }
    bool Push(const char* name);

    SEntry m_aMap[kMaxStates];
    u32 m_uMapCount = 0;
    Name m_aStack[kMaxStacked];
    u32 m_uDepth = 0;
    SRequest m_aRequests[kMaxRequests];
    u32 m_uRequests = 0;
    f32 m_fClock = 0.0f;
    bool m_bFirstEnter = true;
};
