/*
 * Passes frame numbers from producer to consumer through published data, so the update order of
 * linked gameponents can be read back. A gameponent stamps its output with its own frame count in
 * Update, and linked inputs take that stamp in Receive. The consumer's next Update then notes the
 * stamp it found. Linking needs a free input slot, and publishing needs a name set before
 * Initialise. The autoplay and direct listener variants build on this with posted and subscribed
 * events.
 */
#include "game/stage/stage_standins.h"

#include "core/event/event_manager.h"
#include "core/memory/heap_manager.h"
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"

ENGINE_REGISTER_TYPE(CStandInGameponentData, &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CStandInGameponentData>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CStandInInputData, &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CStandInInputData>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CStandInGameponent, &CGameponent_Base::s_TypeInfo, 0, &MakeInstance<CStandInGameponent>,
                     &DeclareNoFields);

void CStandInGameponentData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* from = PayloadAs<CStandInGameponentData>(kind, payload)) {
        m_pszProducer = from->m_pszProducer;
        m_uFrame = from->m_uFrame;
    }
}

void CStandInInputData::Receive(u32, u32 kind, u32, uptr payload) {
    if (!PayloadAs<CGameponent_Data>(kind, payload)) return;
    ++m_uReceived;
    if (const auto* from = PayloadAs<CStandInGameponentData>(kind, payload)) {
        m_uProducerFrame = from->m_uFrame;
        m_pszLastProducer = from->m_pszProducer;
    }
}

// The name pointer is kept, not copied, so the string must outlive the object; null becomes an
// empty string.
CStandInGameponent::CStandInGameponent(const char* standsFor, const char* publishName)
    : m_pszStandsFor(standsFor ? standsFor : "") {
    m_output.m_pszProducer = m_pszStandsFor;
    if (publishName) m_output.SetPublishName(publishName);
}

// The output joins the stream only after the base has initialised without error; a non-zero result
// is passed straight back.
u32 CStandInGameponent::Initialise(IAllocPool* heap) {
    const u32 result = CGameponent_Base::Initialise(heap);
    if (result != 0) return result;
    if (m_output.HasPublishName()) return m_pOutput->Add(&m_output);
    return 0;
}

u32 CStandInGameponent::Update(f32) {
    m_output.m_uFrame = ++m_uFrames;
    // If the producer's frame 5 arrived before this update, 5 is noted; if it arrives afterwards,
    // 4 stays noted while the input already holds 5.
    for (u32 i = 0; i < m_uInputs; ++i) m_aInputs[i].m_uSeenAtUpdate = m_aInputs[i].m_uProducerFrame;
    return 0;
}

u32 CStandInGameponent::LinkInput(const char* publishName, CEventListenerGroup& group) {
    if (m_uInputs >= kMaxInputs) return 1;
    // The group is given this array element's address, so the inputs must stay in place while
    // linked.
    CStandInInputData& input = m_aInputs[m_uInputs];
    m_apszInputNames[m_uInputs] = publishName;
    ++m_uInputs;
    return Gameponent::LinkData(publishName, &input, group);
}

// Values past the fourth are dropped: five given leave a count of 4.
void CStandInGameponent::SetValues(std::initializer_list<i64> values) {
    m_uValues = 0;
    for (i64 v : values)
        if (m_uValues < kMaxValues) m_aiValues[m_uValues++] = v;
}

CStandInGuitarGameponent::CStandInGuitarGameponent() : CStandInGameponent("CGuitarGameponent", StageDataEvents::kGuitar) {}

const void* CStandInGuitarGameponent::GetNoteSource(u32) const { return nullptr; }
i64 CStandInGuitarGameponent::GetPlayerValue(u32, u32) const { return 0; }

CStandInAutoPlayGameponent::CStandInAutoPlayGameponent()
    : CStandInGameponent("CAutoPlayGuitarGameponent", StageDataEvents::kAutoplayInput) {}

CStandInAutoPlayGameponent::~CStandInAutoPlayGameponent() {
    for (SSlot& s : m_aSlots) {
        delete s.reference;
        s.reference = nullptr;
    }
}

void CStandInAutoPlayGameponent::Wire(u32 slot, CPlayer* player, f32 timeStep, const void* noteSource, i64 value0,
                                      i64 value1) {
    if (slot >= kPlayers) return;
    SSlot& s = m_aSlots[slot];
    s.player = player;
    s.timeStep = timeStep;
    s.noteSource = noteSource;
    s.values[0] = value0;
    s.values[1] = value1;
    if (!s.reference) {
        CScopedThreadHeap onHeap(GetHeap());
        s.reference = new SPlayerRef{player};
    }
}

// The base runs first, so frames are counted and stamped even with autoplay off. The configuration
// is read on each update, so a change takes effect at the next one; no configuration means off.
// Two wired slots post two identical events, neither naming its slot.
u32 CStandInAutoPlayGameponent::Update(f32 frameTime) {
    CStandInGameponent::Update(frameTime);
    const CGameConfig* config = GameConfig::Get();
    m_bAutoplay = config && (config->AutoplayGuitar != 0 || config->AutoplayAll != 0);
    if (!m_bAutoplay) return 0;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return 0;
    for (const SSlot& s : m_aSlots)
        if (s.player) events.Post(CEventName(StageDataEvents::kPlayerInputReceived), EventArgNone);
    return 0;
}

CStandInDirectListener::CStandInDirectListener(const char* standsFor, const char* eventName)
    : CStandInGameponent(standsFor, nullptr), m_pszEvent(eventName) {
    // Without an initialised event manager nothing is subscribed, and the flag tells the
    // destructor so.
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Subscribe(m_pszEvent, EventDelegate(this, &CStandInDirectListener::OnEvent));
        m_bSubscribed = true;
    }
}

// The delegate is rebuilt from the same object and method to match the subscribed one, and the
// manager is checked again because it may have shut down first.
CStandInDirectListener::~CStandInDirectListener() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(m_pszEvent, EventDelegate(this, &CStandInDirectListener::OnEvent));
}
