#pragma once
// The base of every game mode the game object runs: the mode's name, its
// two asset batches, its gameponents and the gameponent set that links
// them. The game-mode states of the game object call the operations of
// the second block in a fixed order.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "game/component/gameponent.h"
#include "game/payload/track_payloads.h"
#include "game/state/state_stack.h"
#include "storage/asset/asset_manager.h"

#include <atomic>
#include <vector>

class CGameponentSet;

// The base of a game mode's own states, run by the mode's state machine:
// its enter and exit steps are the machine's.
class CGameModeStateBase : public IObject, public CStackState {
    ENGINE_TYPE(CGameModeStateBase)
public:
    void Update(f32 step) override { (void)step; }
    virtual void Enter(const char* previous) { (void)previous; }
    virtual void Exit(const char* next) { (void)next; }
    void OnEnter(const char* other) override { Enter(other); }
    void OnExit(const char* other) override { Exit(other); }
};

// The operations every gameponent of a game mode has beyond the plain
// gameponent's; the base ones do nothing and the query answers whether
// the gameponent is enabled.
class CGameModeGameponentBase : public CGameponent_Base {
    ENGINE_TYPE(CGameModeGameponentBase)
public:
    virtual void OnActivate() {}
    virtual void OnSecondHook() {}
    virtual void OnThirdHook() {}
    virtual void OnDeactivate() {}
    virtual bool IsGameponentEnabled() const { return IsEnabled(); }

    // The record the owning mode hands over after creation (a part of the
    // persistent game data it reads), or null; not owned.
    void SetModeContext(IObject* context) { m_pModeContext = context; }
    IObject* GetModeContext() const { return m_pModeContext; }

private:
    IObject* m_pModeContext = nullptr;
};

class CGameModeAttributes : public IObject {
    ENGINE_TYPE(CGameModeAttributes)
public:
    CGameModeAttributes() = default;
    CGameModeAttributes(const CGameModeAttributes& other) : IObject(), m_name(other.m_name) {}
    CGameModeAttributes& operator=(const CGameModeAttributes& other) {
        m_name = other.m_name;
        return *this;
    }
    virtual const char* GetName() const { return m_name.c_str(); }

    CFixedString<64> m_name;
};

class CGameModeBase : public IObject {
    ENGINE_TYPE(CGameModeBase)
public:
    // Room of the mode's own state machine.
    static constexpr u32 kModeStates = 10;
    static constexpr u32 kModeRequests = 10;

    CGameModeBase();
    ~CGameModeBase() override;
    CGameModeBase(const CGameModeBase&) = delete;
    CGameModeBase& operator=(const CGameModeBase&) = delete;

    // The mode's own life.
    virtual void Initialise();
    // No batch loading (state 1) or being cancelled (3), and not busy.
    virtual bool IsModeLoaded() const;
    virtual void Activate();
    virtual void UpdateMode(f32 step);
    virtual void ResetGameponents();
    // Deactivation hooks, then the set's links unsubscribed: 0; 1 when they
    // were not subscribed.
    virtual u32 Deactivate();
    // Every game-mode gameponent's second hook, then (the later pass) its third.
    virtual void FirstGameponentPass();
    virtual void SecondGameponentPass();
    virtual void Shutdown();
    // Not busy and the asset loader has nothing pending.
    virtual bool IsIdle() const;
    virtual u32 QueryValue() const { return m_uValue; }
    CGameModeAttributes& GetAttributes() { return m_attributes; }

    // What the game-mode states call, in their order.
    virtual void BeginLoad() { Initialise(); }
    virtual void OnLoadStarted() {}
    virtual void UpdateLoad() {}
    virtual u32 IsLoaded() { return IsModeLoaded() ? 1u : 0u; }
    virtual void OnLoadComplete() {}
    virtual void Start() { Activate(); }
    virtual void Update(f32 step) { UpdateMode(step); }
    virtual void Stop() { Deactivate(); }
    virtual void SubmitRenderLayers() {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void BeginUnload() {}
    virtual void UpdateUnload() {}
    virtual u32 IsUnloaded() { return IsIdle() ? 1u : 0u; }
    virtual void OnUnloadComplete() { Shutdown(); }
    virtual void SetSessionContext(void* context) { m_pSessionContext = context; }

    // Owned from here on; added to the set when there is one. A set without
    // a free slot would leave the gameponent uninitialised: it is refused
    // and destroyed (false).
    bool AddGameponent(CGameponent_Base* gameponent);
    // A state the mode owns from here on, whether or not its machine maps it.
    void KeepModeState(CGameModeStateBase* state) {
        if (state) m_modeStates.push_back(state);
    }
    u32 GetModeStateCount() const { return static_cast<u32>(m_modeStates.size()); }
    CGameModeStateBase* GetModeState(u32 i) const { return i < m_modeStates.size() ? m_modeStates[i] : nullptr; }
    CGameponent_Base* GetGameponent(u32 i) const { return i < m_gameponents.size() ? m_gameponents[i] : nullptr; }
    // Owned from here on and registered with the mode's state machine
    // (Initialise makes it); false, and not taken, without a machine or room.
    bool AddModeState(const char* name, CGameModeStateBase* state);
    CGameponentSet* GetGameponentSet() const { return m_pSet; }
    CStateStack* GetStateMachine() const { return m_pMachine; }
    u32 GetGameponentCount() const { return static_cast<u32>(m_gameponents.size()); }
    void SetBatch(u32 which, const Pointer<CAssetManager::CBatch>& batch) { m_batches[which & 1] = batch; }
    void SetBusy(u32 busy) { m_uBusy = busy; }
    // The unload event's payload lives with the mode: its listeners count
    // their outstanding unloads on it from the loading thread, and the mode
    // is not idle until they are done.
    CEventDataGameMode& UnloadPayload() { return m_unloadPayload; }
    u32 GetPendingUnloads() const {
        return std::atomic_ref<u32>(const_cast<u32&>(m_unloadPayload.m_uGameModeValue)).load();
    }
    void* GetSessionContext() const { return m_pSessionContext; }

protected:
    void ReleaseBatches();

    Pointer<CAssetManager::CBatch> m_batches[2];
    u32 m_uBusy = 0;
    CEventDataGameMode m_unloadPayload;
    std::vector<CGameModeStateBase*> m_modeStates;
    std::vector<CGameponent_Base*> m_gameponents;
    CStateStack* m_pMachine = nullptr;
    CGameponentSet* m_pSet = nullptr;
    u32 m_uValue = 0;
    CGameModeAttributes m_attributes;
    void* m_pSessionContext = nullptr;
};

