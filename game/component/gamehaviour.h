#pragma once
// Gamehaviours: state machines read from XML files. A gamehaviour is a list
// of named states; a state holds updates that run every frame while it is
// active, transitions (requirements that must all be met, then commands)
// and commands that run once on entry. The change-state command moves the
// machine: it posts "Gamehaviour_ChangeStateCommand", which the machine of
// the same instance number receives and applies at once.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"

class IAllocPool;

// What binding hands every element: the object the behaviour acts on and
// one value.
struct CGamehaviourBindContext {
    void* m_pOwner = nullptr;
    u32 m_uValue = 0;
};

class IGamehaviour_Update : public IObject {
    ENGINE_TYPE(IGamehaviour_Update)
public:
    // Non-zero fails the state's entry.
    virtual u32 Enter() { return 0; }
    // Non-zero fails the machine.
    virtual u32 Update(f32) { return 0; }
    virtual u32 Exit() { return 0; }
    virtual u32 Bind(void*, u32) { return 0; }
};

class IGamehaviour_Requirement : public IObject {
    ENGINE_TYPE(IGamehaviour_Requirement)
public:
    virtual u32 Bind(void*, u32) { return 0; }
    virtual u32 Enter() { return 0; }
    virtual bool IsMet(f32) { return false; }
    virtual u32 Exit() { return 0; }
};

class IGamehaviour_Command : public IObject {
    ENGINE_TYPE(IGamehaviour_Command)
public:
    virtual u32 Bind(void*, u32) { return 0; }
    virtual u32 Enter() { return 0; }
    virtual u32 Execute() { return 0; }
    virtual u32 Exit() { return 0; }
};

// An owning list of at most N elements of one interface.
template <typename T, u32 N>
struct TGamehaviourList {
    static constexpr u32 kCapacity = N;
    T* m_apItems[N] = {};
    u32 m_uCount = 0;

    TGamehaviourList() = default;
    TGamehaviourList(const TGamehaviourList&) = delete;
    TGamehaviourList& operator=(const TGamehaviourList&) = delete;
    ~TGamehaviourList() { Clear(); }
    void Clear() {
        for (u32 i = 0; i < m_uCount; ++i) delete m_apItems[i];
        m_uCount = 0;
    }
    // False past the capacity (the element stays the caller's).
    bool Append(T* item) {
        if (m_uCount >= N) return false;
        m_apItems[m_uCount++] = item;
        return true;
    }
    T* operator[](u32 i) const { return i < m_uCount ? m_apItems[i] : nullptr; }
};

class CGamehaviour_UpdateContainer : public IObject {
    ENGINE_TYPE(CGamehaviour_UpdateContainer)
public:
    TGamehaviourList<IGamehaviour_Update, 32> m_updates;
};

class CGamehaviour_RequirementContainer : public IObject {
    ENGINE_TYPE(CGamehaviour_RequirementContainer)
public:
    TGamehaviourList<IGamehaviour_Requirement, 16> m_requirements;
};

class CGamehaviour_CommandContainer : public IObject {
    ENGINE_TYPE(CGamehaviour_CommandContainer)
public:
    TGamehaviourList<IGamehaviour_Command, 16> m_commands;
};

class CGamehaviour_Transition : public IObject {
    ENGINE_TYPE(CGamehaviour_Transition)
public:
    ~CGamehaviour_Transition() override;
    CGamehaviour_RequirementContainer* m_pRequirements = nullptr;
    CGamehaviour_CommandContainer* m_pCommands = nullptr;
};

class CGamehaviour_TransitionContainer : public IObject {
    ENGINE_TYPE(CGamehaviour_TransitionContainer)
public:
    TGamehaviourList<CGamehaviour_Transition, 32> m_transitions;
};

class CGamehaviour_State : public IObject {
    ENGINE_TYPE(CGamehaviour_State)
public:
    static constexpr u32 kNameCapacity = 32;

    CGamehaviour_State() { m_szName[0] = '\0'; }
    ~CGamehaviour_State() override;

    u32 Enter();
    u32 Update(f32 frameTime);
    u32 Exit();

    const char* GetName() const { return m_szName; }
    void SetName(const char* name);

    char m_szName[kNameCapacity];
    CGamehaviour_UpdateContainer* m_pUpdates = nullptr;
    CGamehaviour_TransitionContainer* m_pTransitions = nullptr;
    CGamehaviour_CommandContainer* m_pOnEnter = nullptr;
};

class CGamehaviour_StateContainer : public IObject {
    ENGINE_TYPE(CGamehaviour_StateContainer)
public:
    static constexpr u32 kMaxStates = 16;

    CGamehaviour_StateContainer() = default;

    // The change-state event; acts only on its own instance number.
    void OnChangeStateCommand(u32 context, u32 kind, u32 reserved, uptr payload);
    u32 Switch(const char* name);
    u32 Layer(const char* name);
    u32 Remove(const char* name);
    u32 End();

    // Leaves every stacked state from the bottom up; the last leave's result.
    u32 LeaveAll();
    CGamehaviour_State* FindState(const char* name) const;
    bool Push(CGamehaviour_State* state);

    i32 m_iInstance = -1;
    TGamehaviourList<CGamehaviour_State, kMaxStates> m_states;
    CGamehaviour_State* m_apStack[kMaxStates] = {};
    u32 m_uDepth = 0;
    bool m_bChanged = false;
};

class CGamehaviour : public IObject {
    ENGINE_TYPE(CGamehaviour)
public:
    enum : u32 { kRunning = 0, kEnded = 2 };
    static constexpr const char* kChangeStateEvent = "Gamehaviour_ChangeStateCommand";

    CGamehaviour() = default;
    // A deep copy of the states and their elements, duplicated through the
    // type registry; the copy keeps the instance number until bound again.
    CGamehaviour(const CGamehaviour& other);
    CGamehaviour& operator=(const CGamehaviour&) = delete;
    ~CGamehaviour() override;

    u32 Start();
    u32 Update(f32 frameTime);
    u32 Stop();
    u32 Restart();

    // A new instance number, then every element bound with the context.
    static void Bind(CGamehaviour* gamehaviour, const CGamehaviourBindContext& context);

    CGamehaviour_StateContainer* m_pStates = nullptr;
    u32 m_uLastResult = 0;
    bool m_bEnded = false;
    bool m_bStarted = false;

private:
    void Subscribe(bool on);
};

class CGamehaviour_ChangeStateCommand : public IGamehaviour_Command {
    ENGINE_TYPE(CGamehaviour_ChangeStateCommand)
public:
    enum ETransition : u32 { kSwitch = 0, kLayer = 1, kRemove = 2, kEnd = 3 };

    CGamehaviour_ChangeStateCommand() { m_szTarget[0] = '\0'; }
    u32 Execute() override;

    i32 m_iInstance = -1;
    char m_szTarget[CGamehaviour_State::kNameCapacity];
    ETransition m_eTransition = kSwitch;
};

class CGamehaviour_ChangeStateCommand_EventData : public IObject {
    ENGINE_TYPE(CGamehaviour_ChangeStateCommand_EventData)
public:
    CGamehaviour_ChangeStateCommand_EventData() { m_szTarget[0] = '\0'; }
    char m_szTarget[CGamehaviour_State::kNameCapacity];
    u32 m_uTransition = 0;
    i32 m_iInstance = -1;
};

// A reference to one gamehaviour file.
class CGamehaviourFile {
public:
    CGamehaviourFile() = default;
    ~CGamehaviourFile() { Unload(); }

    // 1 when a heap is set already; else 0.
    u32 Set(const char* path, IAllocPool* heap);
    // Reads the file through the asset manager's generic files; 0, or 1 when
    // the file is missing or unreadable, or its first object is not a
    // gamehaviour (out is then null). The gamehaviour is the caller's.
    u32 Load(CGamehaviour*& out, void* owner, u32 value);
    // The same from a document's text (copied before it is parsed).
    u32 LoadFromText(const char* text, size_t size, CGamehaviour*& out, void* owner, u32 value);
    u32 Unload();

    const char* GetPath() const { return m_path.c_str(); }

private:
    CFixedString<256> m_path;
    IAllocPool* m_pHeap = nullptr;
};
