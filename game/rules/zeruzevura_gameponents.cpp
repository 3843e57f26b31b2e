#include "game/rules/zeruzevura_gameponents.h"

#include "game/component/component_fields.h"
#include "game/payload/payload_cast.h"

void ZeruzevuraSlotList::Resize(u32 n) {
    if (n > kCapacity) n = kCapacity;
    for (u32 i = m_uCount; i < n; ++i) m_aSlots[i] = SZeruzevuraSlot();
    for (u32 i = n; i < m_uCount; ++i) m_aSlots[i].m_uFinalWord = 0;
    m_uCount = n;
}

CZeruzevuraRulesetGameponentData::CZeruzevuraRulesetGameponentData() {
    m_uRulesetCount = kRulesets;
    for (i32& p : m_aiPlayers) p = -1;
    m_uPlayerCount = kRulesets;
    m_uChangedCount = kRulesets;
}

CZeruzevuraRulesetGameponent::~CZeruzevuraRulesetGameponent() {
    delete m_pDefinitions;
    delete m_pRepository;
    m_pDefinitions = nullptr;
    m_pRepository = nullptr;
}

CZeruzevuraRulesetGameponent::CZeruzevuraRulesetGameponent() { m_output.SetPublishName(kPublishName); }

u32 CZeruzevuraRulesetGameponent::Initialise(IAllocPool* heap) {
    u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result == 0) result = m_pOutput->Add(&m_output);
    delete m_pRepository;
    delete m_pDefinitions;
    m_pRepository = LoadXmlObject<CRulesetGamehaviourRepository>(heap, RulesetNames::kRepositoryFile);
    if (m_pRepository) m_pRepository->LoadGamehaviours(heap);
    m_pDefinitions = LoadXmlObject<CRulesetDefinitions>(heap, RulesetNames::kDefinitionsFile);
    if (m_pDefinitions)
        for (u32 i = 0; i < m_pDefinitions->m_uFileCount && i < CRulesetDefinitions::kMaxFiles; ++i) {
            char path[CRulesetDefinitions::kPathCapacity];
            ComponentFields::CopyText(path, m_pDefinitions->m_aszFiles[i], sizeof path);
            m_pDefinitions->LoadRulesetFile(path, heap);
        }
    return result;
}

u32 CZeruzevuraRulesetGameponent::Shutdown() {
    for (Pointer<CRuleset>& r : m_output.m_apRulesets) r.Reset();
    return CGameModeGameponentBase::Shutdown();
}

void CGameponentZeruzevuraData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* o = PayloadAs<CGameponentZeruzevuraData>(kind, payload)) {
        m_uValue = o->m_uValue;
        m_pRecords = o->m_pRecords;
    }
}

namespace {
ZeruzevuraChooserHooks::Factory g_chooserFactory = nullptr;
}  // namespace

void ZeruzevuraChooserHooks::SetFactory(Factory factory) { g_chooserFactory = factory; }
ZeruzevuraChooserHooks::Factory ZeruzevuraChooserHooks::GetFactory() { return g_chooserFactory; }

CGameponentZeruzevuraChooser::CGameponentZeruzevuraChooser() : CGameponentZeruzevuraChooser(SSettings()) {}

CGameponentZeruzevuraChooser::CGameponentZeruzevuraChooser(const SSettings& settings) : m_settings(settings) {
    m_output.SetPublishName(kPublishName);
    m_output.m_pList = &m_output.m_list;
}

CGameponentZeruzevuraChooser::~CGameponentZeruzevuraChooser() { delete m_pLogic; }

u32 CGameponentZeruzevuraChooser::Initialise(IAllocPool* heap) {
    const u32 result = CGameModeGameponentBase::Initialise(heap);
    if (result != 0) return result;
    m_output.m_pList = &m_output.m_list;
    delete m_pLogic;
    m_pLogic = g_chooserFactory ? g_chooserFactory(*this, heap) : nullptr;
    return m_pOutput->Add(&m_output);
}

u32 CGameponentZeruzevuraChooser::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    m_output.m_bUpdated = false;
    if (m_pLogic) m_pLogic->Update(frameTime);
    return result;
}

u32 CGameponentZeruzevuraChooser::Shutdown() {
    m_output.m_list.Clear();
    delete m_pLogic;
    m_pLogic = nullptr;
    return CGameModeGameponentBase::Shutdown();
}

void CGameponentZeruzevuraChooserData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentZeruzevuraChooserData>(kind, payload);
    if (!o || o == this) return;
    m_pList = o->m_pList;
    m_bUpdated = o->m_bUpdated;
}

namespace {
ZeruzevurasHooks::Factory g_zeruzevurasFactory = nullptr;
}  // namespace

void ZeruzevurasHooks::SetFactory(Factory factory) { g_zeruzevurasFactory = factory; }

CGameponentZeruzevuras::CGameponentZeruzevuras(bool premiumShow, bool notPremiumShow)
    : m_abOnDemand{premiumShow, notPremiumShow} {
    m_output.SetPublishName(kPublishName);
    m_output.m_pRecords = &m_records;
}

CGameponentZeruzevuras::~CGameponentZeruzevuras() { delete m_pLogic; }

u32 CGameponentZeruzevuras::Initialise(IAllocPool* heap) {
    u32 result = CGameModeGameponentBase::Initialise(heap);
    for (CGameponent_Data* input : {static_cast<CGameponent_Data*>(&m_guitar), static_cast<CGameponent_Data*>(&m_rulesets),
                                    static_cast<CGameponent_Data*>(&m_track), static_cast<CGameponent_Data*>(&m_chooser)})
        if (result == 0) result = m_pInput->Add(input);
    if (result == 0) result = m_pOutput->Add(&m_output);
    m_output.m_pRecords = &m_records;
    delete m_pLogic;
    m_pLogic = g_zeruzevurasFactory ? g_zeruzevurasFactory(*this, heap) : nullptr;
    return result;
}

u32 CGameponentZeruzevuras::Update(f32 frameTime) {
    const u32 result = CGameModeGameponentBase::Update(frameTime);
    if (m_pLogic) m_pLogic->Update(frameTime);
    return result;
}

u32 CGameponentZeruzevuras::Shutdown() {
    delete m_pLogic;
    m_pLogic = nullptr;
    return CGameModeGameponentBase::Shutdown();
}

void CZeruzevuraRulesetGameponentData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CZeruzevuraRulesetGameponentData>(kind, payload);
    if (!o || o == this) return;
    for (u32 i = 0; i < kRulesets; ++i) {
        m_apRulesets[i] = o->m_apRulesets[i];
        m_aiPlayers[i] = o->m_aiPlayers[i];
        m_abChanged[i] = o->m_abChanged[i];
    }
    m_uRulesetCount = o->m_uRulesetCount;
    m_uPlayerCount = o->m_uPlayerCount;
    m_uChangedCount = o->m_uChangedCount;
}
