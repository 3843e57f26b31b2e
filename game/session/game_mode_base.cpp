/*
 * Holds what one game mode is made of: a state machine, a set of gameponents, and the asset
 * batches it loads. Initialise builds the machine and the set, the Add methods hand over ownership
 * of states and gameponents, and Activate and Deactivate switch the set's event links on and off
 * around the mode's hooks. UpdateMode then drives the set first and the states after it. Shutdown
 * takes everything apart in a fixed order and also runs from the destructor.
 */
#include "game/session/game_mode_base.h"

#include "core/memory/heap_manager.h"
#include "game/component/gameponent.h"
#include "game/component/gameponent_set.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/state/state_stack.h"

ENGINE_REGISTER_TYPE(CGameModeGameponentBase, &CGameponent_Base::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameModeAttributes, nullptr, 0, &MakeInstance<CGameModeAttributes>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameModeStateBase, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameModeBase, nullptr, 1, &MakeNothing, &DeclareNoFields);

CGameModeBase::CGameModeBase() = default;

CGameModeBase::~CGameModeBase() { Shutdown(); }

// Each part is built only when absent, so a repeated call changes nothing and a call after
// Shutdown builds both again.
void CGameModeBase::Initialise() {
    if (!m_pMachine) m_pMachine = new CStateStack(kModeStates, kModeRequests);
    if (!m_pSet) {
        HeapManager* heaps = HeapManager::Instance();
        IAllocPool* heap = heaps ? heaps->FindHeap("Default") : nullptr;
        {
            // The set itself lives on the heap it hands its entries.
            CScopedThreadHeap onHeap(heap);
            m_pSet = new CGameponentSet();
        }
        m_pSet->Initialise(64, heap);
    }
}

// A batch holds the answer at false only while submitted or waiting for its cancellation; in any
// other state it counts as finished.
bool CGameModeBase::IsModeLoaded() const {
    for (const auto& b : m_batches) {
        if (!b) continue;
        const i32 s = b->GetState();
        if (s == CAssetManager::STATE_SUBMITTED || s == CAssetManager::STATE_CANCEL_REQUESTED) return false;
    }
    return m_uBusy == 0;
}

namespace {
// The game-mode gameponents of the array, in its order.
template <typename Fn>
void ForEachModeGameponent(const std::vector<CGameponent_Base*>& all, Fn fn) {
    for (CGameponent_Base* g : all)
        if (auto* m = dynamic_cast<CGameModeGameponentBase*>(g)) fn(*m);
}
}  // namespace

void CGameModeBase::Activate() {
    // The links come first, so data that a hook publishes can already reach its listeners.
    if (m_pSet) m_pSet->GetListenerGroup().SubscribeAll();
    ForEachModeGameponent(m_gameponents, [](CGameModeGameponentBase& g) { g.OnActivate(); });
}

void CGameModeBase::UpdateMode(f32 step) {
    if (m_pSet) m_pSet->Update(step);
    if (m_pMachine)
        for (u32 i = m_pMachine->GetDepth(); i-- > 0;)
            if (CStackState* s = m_pMachine->GetState(i)) s->Update(step);
}

void CGameModeBase::ResetGameponents() {
    for (CGameponent_Base* g : m_gameponents) g->ResetDataStreams();
}

// The hooks run in every case and before the links go. The result is 1 when there was no active
// listener group to unsubscribe, otherwise 0.
u32 CGameModeBase::Deactivate() {
    ForEachModeGameponent(m_gameponents, [](CGameModeGameponentBase& g) { g.OnDeactivate(); });
    if (!m_pSet || !m_pSet->GetListenerGroup().IsActive()) return 1;
    m_pSet->GetListenerGroup().UnsubscribeAll();
    return 0;
}

void CGameModeBase::FirstGameponentPass() {
    ForEachModeGameponent(m_gameponents, [](CGameModeGameponentBase& g) { g.OnSecondHook(); });
}

void CGameModeBase::SecondGameponentPass() {
    ForEachModeGameponent(m_gameponents, [](CGameModeGameponentBase& g) { g.OnThirdHook(); });
}

bool CGameModeBase::IsIdle() const {
    if (m_uBusy != 0 || GetPendingUnloads() != 0) return false;
    CAssetManager* assets = CAssetManager::Get();
    return !assets || assets->GetPendingCount() == 0;
}

// On true the mode owns the state and Shutdown deletes it; on false it stays with the caller.
bool CGameModeBase::AddModeState(const char* name, CGameModeStateBase* state) {
    if (!state || !name || !m_pMachine || !m_pMachine->Register(name, state)) return false;
    m_modeStates.push_back(state);
    return true;
}

// Takes ownership at once: with no free slot in the set the gameponent is deleted, so the caller
// must not use it after false.
bool CGameModeBase::AddGameponent(CGameponent_Base* gameponent) {
    if (!gameponent) return false;
    if (m_pSet) {
        const CGameponentSet::STable& table = m_pSet->GetTable();
        bool room = false;
        for (u32 i = 0; i < table.m_uSize && !room; ++i) room = table.m_apSlots[i] == nullptr;
        if (!room) {
            delete gameponent;
            return false;
        }
    }
    m_gameponents.push_back(gameponent);
    if (m_pSet) m_pSet->Add(gameponent);
    return true;
}

void CGameModeBase::ReleaseBatches() {
    for (auto& b : m_batches) {
        // A load finishing at this moment wins: the switch to cancelled is
        // a compare-and-swap from loading.
        if (b) b->Cancel();
        b.Reset();
    }
}

void CGameModeBase::Shutdown() {
    ReleaseBatches();
    if (m_pMachine) {
        // States leave from the highest index down, while the set and gameponents they may use
        // still exist; a depth of 3 visits 2, 1, 0.
        for (u32 i = m_pMachine->GetDepth(); i-- > 0;)
            if (CStackState* s = m_pMachine->GetState(i)) s->OnExit(kInvalidStateName);
        m_pMachine->Clear();
        delete m_pMachine;
        m_pMachine = nullptr;
    }
    // Deleted only after the machine that refers to them is gone.
    for (CGameModeStateBase* s : m_modeStates) delete s;
    m_modeStates.clear();
    // A mode removed while active (the game's shutdown) must not leave its
    // links subscribed to gameponents it is about to delete.
    if (m_pSet && m_pSet->GetListenerGroup().IsActive()) m_pSet->GetListenerGroup().UnsubscribeAll();
    if (m_pSet) m_pSet->Shutdown();
    // Gameponents go in reverse order of adding, after the set has shut down. Clearing the lists
    // and pointers makes a second Shutdown, as from the destructor, harmless.
    for (size_t i = m_gameponents.size(); i-- > 0;) delete m_gameponents[i];
    m_gameponents.clear();
    delete m_pSet;
    m_pSet = nullptr;
}

