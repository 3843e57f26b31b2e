#pragma once
// The base of every game mode the game object runs: the mode's name, its
// two asset batches, its gameponents and the gameponent set that links
// them. The game-mode states of the game object call the operations of
// the second block in a fixed order.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "storage/asset/asset_manager.h"

#include <vector>

class CGameponent_Base;
class CGameponentSet;
class CStateStack;

// The base of a game mode's own states (run by its state machine).
class CGameModeStateBase : public IObject {
    ENGINE_TYPE(CGameModeStateBase)
public:
    virtual void Update(f32 step) { (void)step; }
    virtual void Enter(const char* previous) { (void)previous; }
    virtual void Exit(const char* next) { (void)next; }
};

// The five operations every gameponent of a game mode has; the base ones
// do nothing and the query answers whether the gameponent is enabled.
class CGameModeGameponentBase : public IObject {
    ENGINE_TYPE(CGameModeGameponentBase)
public:
    virtual void OnActivate() {}
    virtual void OnSecondHook() {}
    virtual void OnThirdHook() {}
    virtual void OnDeactivate() {}
    virtual bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool on) { m_bEnabled = on; }

private:
    bool m_bEnabled = true;
};

class CGameModeAttributes : public IObject {
    ENGINE_TYPE(CGameModeAttributes)
public:
    CFixedString<64> m_name;
};

class CGameModeBase : public IObject {
    ENGINE_TYPE(CGameModeBase)
public:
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
    // 0 after unsubscribing the set's links, 1 when they were not subscribed.
    virtual u32 Deactivate();
    virtual void Shutdown();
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

    void AddGameponent(CGameponent_Base* gameponent);
    CGameponentSet* GetGameponentSet() const { return m_pSet; }
    void SetBatch(u32 which, const Pointer<CAssetManager::CBatch>& batch) { m_batches[which & 1] = batch; }
    void SetBusy(u32 busy) { m_uBusy = busy; }
    void* GetSessionContext() const { return m_pSessionContext; }

protected:
    void ReleaseBatches();

    Pointer<CAssetManager::CBatch> m_batches[2];
    u32 m_uBusy = 0;
    std::vector<CGameponent_Base*> m_gameponents;
    CStateStack* m_pMachine = nullptr;
    CGameponentSet* m_pSet = nullptr;
    u32 m_uValue = 0;
    bool m_bSubscribed = false;
    CGameModeAttributes m_attributes;
    void* m_pSessionContext = nullptr;
};

// The front end's game mode (until the front end's own lands: no content).
// It shows the front end's movie while it plays.
class CGameModeFrontEnd : public CGameModeBase {
    ENGINE_TYPE(CGameModeFrontEnd)
public:
    CGameModeFrontEnd();
    void Start() override;
    void Stop() override;
};

// The boot's placeholder mode, destroyed when the first real one starts.
class CGameModeToBeDeleted : public CGameModeBase {
    ENGINE_TYPE(CGameModeToBeDeleted)
public:
    CGameModeToBeDeleted();
};
