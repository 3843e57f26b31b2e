#include "game/rules/remote_event_translator.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

namespace {
bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Records of the guitar-role players: record k is the k-th guitar player's.
template <typename F>
void ForGuitarRecords(SRemotePlayerRecords* records, F f) {
    const CGamePlayers* players = CGamePlayers::Get();
    if (!records || !players) return;
    const u32 n = players->GetRoleCount(kRoleGuitar);
    for (u32 k = 0; k < n && k < records->m_uCount; ++k) f(records->m_aRecords[k].m_update);
}
}  // namespace

CRemoteEventListener::~CRemoteEventListener() {
    if (EventsReady())
        for (u32 i = m_uSubscriptions; i-- > 0;) EventManager::Instance().Unsubscribe(m_apNames[i], m_aHandlers[i]);
    m_uSubscriptions = 0;
}

void CRemoteEventListener::Subscribe(const char* name, const EventDelegate& handler) {
    if (!EventsReady() || m_uSubscriptions >= kMaxSubscriptions) return;
    EventManager::Instance().Subscribe(name, handler);
    m_apNames[m_uSubscriptions] = name;
    m_aHandlers[m_uSubscriptions] = handler;
    ++m_uSubscriptions;
}

CGuitarDataListener::CGuitarDataListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records)
    : CRemoteEventListener(queue, records) {
    m_guitar.SetPublishName(RemoteTranslatorEvents::kGuitar);
    Subscribe(RemoteTranslatorEvents::kGuitar,
              EventDelegate(static_cast<CGameponent_Data*>(&m_guitar), &CGameponent_Data::Receive));
    Subscribe(RemoteTranslatorEvents::kSongBegin, EventDelegate(this, &CGuitarDataListener::OnSongBegin));
}

void CGuitarDataListener::OnSongBegin(u32, u32, u32, uptr) {
    ForGuitarRecords(GetRecords(), [](SRemotePlayerUpdate& r) {
        r.m_iA = 1;
        r.m_uB = 0;
        r.m_iC = kSongStartGemState;
        for (u32& id : r.m_auListed) id = 0xFFFFFFFFu;
        r.m_uListedCount = SRemotePlayerUpdate::kMaxListed;
    });
    for (i32& id : m_aiRing) id = -1;
    m_uCursor = 0;
}

CVantaPowerListener::CVantaPowerListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records)
    : CRemoteEventListener(queue, records) {
    Subscribe(RemoteTranslatorEvents::kVantaActivated, EventDelegate(this, &CVantaPowerListener::OnActivated));
    Subscribe(RemoteTranslatorEvents::kVantaDeactivated, EventDelegate(this, &CVantaPowerListener::OnDeactivated));
    Subscribe(RemoteTranslatorEvents::kSongBegin, EventDelegate(this, &CVantaPowerListener::OnSongBegin));
    Subscribe(RemoteTranslatorEvents::kVantaPower, EventDelegate(this, &CVantaPowerListener::OnVantaPowerData));
}

void CVantaPowerListener::OnActivated(u32, u32 kind, u32, uptr payload) { SetActive(kind, payload, 1); }
void CVantaPowerListener::OnDeactivated(u32, u32 kind, u32, uptr payload) { SetActive(kind, payload, 0); }

void CVantaPowerListener::OnSongBegin(u32, u32, u32, uptr) {
    ForGuitarRecords(GetRecords(), [](SRemotePlayerUpdate& r) { r.m_uFlag1 = 0; });
}

void CVantaPowerListener::SetActive(u32 kind, uptr payload, u8 active) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    SRemotePlayerRecords* records = GetRecords();
    if (!e || e->m_iPlayerIndex != 0 || !e->m_pPlayer || !records) return;
    const CPlayer* p = e->m_pPlayer;
    if (p->GetUserID() == CPlayerServices::kNoUser || !p->HasRole(kRoleGuitar)) return;
    const i32 k = p->GetRoleIndex(kRoleGuitar);
    if (k < 0 || u32(k) >= records->m_uCount) return;
    records->m_aRecords[k].m_update.m_uFlag1 = active;
}

CGameponentRemoteEventTranslator::~CGameponentRemoteEventTranslator() {
    DestroyListeners();
    delete m_pQueue;
    m_pQueue = nullptr;
}

u32 CGameponentRemoteEventTranslator::Initialise(IAllocPool* heap) {
    const u32 result = CGameponent_Base::Initialise(heap);
    ResizeRemotePlayerRecords(SRemotePlayerRecords::kCapacity);
    if (!m_pQueue) m_pQueue = new CDeferredEventQueue();
    return result;
}

u32 CGameponentRemoteEventTranslator::Update(f32 frameTime) {
    if (m_pQueue) m_pQueue->Update(frameTime);
    return 0;
}

u32 CGameponentRemoteEventTranslator::Shutdown() {
    DestroyListeners();
    return CGameponent_Base::Shutdown();
}

void CGameponentRemoteEventTranslator::ResizeRemotePlayerRecords(u32 n) {
    if (n > SRemotePlayerRecords::kCapacity) n = SRemotePlayerRecords::kCapacity;
    for (u32 i = m_records.m_uCount; i < n; ++i) m_records.m_aRecords[i] = SRemotePlayerRecord();
    for (u32 i = n; i < m_records.m_uCount; ++i) m_records.m_aRecords[i].m_uActive = 0;
    m_records.m_uCount = n;
}

bool CGameponentRemoteEventTranslator::Store(CRemoteEventListener* listener) {
    m_aListeners[m_uListenerCount].m_pListener = listener;
    m_aListeners[m_uListenerCount].m_uWord = 0;
    ++m_uListenerCount;
    return true;
}

bool CGameponentRemoteEventTranslator::AddGuitarDataListener() {
    if (m_uListenerCount >= kMaxListeners) return false;
    return Store(new CGuitarDataListener(m_pQueue, &m_records));
}

bool CGameponentRemoteEventTranslator::AddVantaPowerListener() {
    if (m_uListenerCount >= kMaxListeners) return false;
    return Store(new CVantaPowerListener(m_pQueue, &m_records));
}

void CGameponentRemoteEventTranslator::DestroyListeners() {
    for (u32 i = m_uListenerCount; i-- > 0;) {
        delete m_aListeners[i].m_pListener;
        m_aListeners[i] = SListenerEntry();
    }
    m_uListenerCount = 0;
}
