#include "game/session/game_mode_base.h"

#include "core/memory/heap_manager.h"
#include "game/component/gameponent.h"
#include "game/component/gameponent_set.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/state/state_stack.h"

ENGINE_REGISTER_TYPE(CGameModeGameponentBase, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameModeAttributes, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameModeStateBase, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameModeBase, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameModeFrontEnd, &CGameModeBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameModeToBeDeleted, &CGameModeBase::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

CGameModeBase::CGameModeBase() = default;

CGameModeBase::~CGameModeBase() { Shutdown(); }

void CGameModeBase::Initialise() {
    if (!m_pMachine) m_pMachine = new CStateStack();
    if (!m_pSet) {
        HeapManager* heaps = HeapManager::Instance();
        IAllocPool* heap = heaps ? heaps->FindHeap("Default") : nullptr;
        m_pSet = new CGameponentSet();
        m_pSet->Initialise(64, heap);
    }
}

bool CGameModeBase::IsModeLoaded() const {
    for (const auto& b : m_batches) {
        if (!b) continue;
        const i32 s = b->GetState();
        if (s == CAssetManager::STATE_SUBMITTED || s == CAssetManager::STATE_CANCEL_REQUESTED) return false;
    }
    return m_uBusy == 0;
}

void CGameModeBase::Activate() { m_bSubscribed = true; }

void CGameModeBase::UpdateMode(f32 step) {
    if (m_pSet) m_pSet->Update(step);
    if (m_pMachine)
        for (u32 i = m_pMachine->GetDepth(); i-- > 0;)
            if (CStackState* s = m_pMachine->GetState(i)) s->Update(step);
}

void CGameModeBase::ResetGameponents() {
    for (CGameponent_Base* g : m_gameponents) g->ResetDataStreams();
}

u32 CGameModeBase::Deactivate() {
    if (!m_bSubscribed) return 1;
    m_bSubscribed = false;
    return 0;
}

bool CGameModeBase::IsIdle() const { return m_uBusy == 0; }

void CGameModeBase::AddGameponent(CGameponent_Base* gameponent) {
    if (!gameponent) return;
    m_gameponents.push_back(gameponent);
    if (m_pSet) m_pSet->Add(gameponent);
}

void CGameModeBase::ReleaseBatches() {
    for (auto& b : m_batches) {
        if (b && b->GetState() == CAssetManager::STATE_SUBMITTED) b->Cancel();
        b.Reset();
    }
}

void CGameModeBase::Shutdown() {
    ReleaseBatches();
    if (m_pMachine) {
        for (u32 i = m_pMachine->GetDepth(); i-- > 0;)
            if (CStackState* s = m_pMachine->GetState(i)) s->OnExit(kInvalidStateName);
        delete m_pMachine;
        m_pMachine = nullptr;
    }
    if (m_pSet) m_pSet->Shutdown();
    for (size_t i = m_gameponents.size(); i-- > 0;) delete m_gameponents[i];
    m_gameponents.clear();
    delete m_pSet;
    m_pSet = nullptr;
}

CGameModeFrontEnd::CGameModeFrontEnd() { m_attributes.m_name.Assign("FrontEnd"); }

void CGameModeFrontEnd::Start() {
    CGameModeBase::Start();
    CGame* game = CGame::GetInstance();
    if (IGameUI* ui = game ? game->GetGameUI() : nullptr) ui->LoadMovie("FrontEnd");
}

void CGameModeFrontEnd::Stop() {
    CGame* game = CGame::GetInstance();
    if (IGameUI* ui = game ? game->GetGameUI() : nullptr) ui->UnloadMovie("FrontEnd");
    CGameModeBase::Stop();
}

CGameModeToBeDeleted::CGameModeToBeDeleted() { m_attributes.m_name.Assign("ToBeDeleted"); }
