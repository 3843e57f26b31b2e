/*
 * Registers the long-lived record types with the type system and holds the code behind their
 * lifetimes. The session record listens for the two song events and latches a flag with the help
 * of an installed query; the seasons record builds its seasons in raw storage; the gameplay record
 * registers its two telemetry values as a pair.
 */
#include "game/services/persistent_records.h"

#include "core/event/event_manager.h"

#include <atomic>

namespace {
std::atomic<CPersistentQBTVSessionData::ChannelTypeQuery> g_channelQuery{nullptr};
constexpr const char* kSongEnd = "EVENT_SONG_END";
constexpr const char* kQuitSong = "EVENT_QUIT_SONG";

// Goes through Create rather than MakeInstance, so a session record made by the type system is
// subscribed as well.
IObject* MakeSession() { return CPersistentQBTVSessionData::Create(); }
}  // namespace

ENGINE_REGISTER_TYPE(CPersistentQBTVSessionData, nullptr, 0, &MakeSession, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CSeasonData, nullptr, 0, &MakeInstance<CSeasonData>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPersistentRivalsArenaSeasonsData, nullptr, 0, &MakeInstance<CPersistentRivalsArenaSeasonsData>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPersistentRivalsArenaRankData, nullptr, 0, &MakeInstance<CPersistentRivalsArenaRankData>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CABTestGroupData, nullptr, 0, &MakeInstance<CABTestGroupData>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameplayData, nullptr, 0, &MakeInstance<CGameplayData>, &DeclareNoFields);

void CPersistentQBTVSessionData::SetChannelTypeQuery(ChannelTypeQuery query) { g_channelQuery.store(query); }

CPersistentQBTVSessionData* CPersistentQBTVSessionData::Create() {
    auto* record = new CPersistentQBTVSessionData();
    record->Subscribe();
    return record;
}

void CPersistentQBTVSessionData::Subscribe() {
    EventManager& events = EventManager::Instance();
    // With the event manager not yet initialised the flag stays false, so a later call can still
    // subscribe.
    if (m_bSubscribed || !events.IsInitialised()) return;
    const EventDelegate d(this, &CPersistentQBTVSessionData::OnSongFinished);
    events.Subscribe(kSongEnd, d);
    events.Subscribe(kQuitSong, d);
    m_bSubscribed = true;
}

CPersistentQBTVSessionData::~CPersistentQBTVSessionData() {
    EventManager& events = EventManager::Instance();
    if (!m_bSubscribed || !events.IsInitialised()) return;
    const EventDelegate d(this, &CPersistentQBTVSessionData::OnSongFinished);
    events.Unsubscribe(kSongEnd, d);
    events.Unsubscribe(kQuitSong, d);
}

void CPersistentQBTVSessionData::OnSongFinished(u32, u32, u32, uptr) {
    // The flag only ever goes from false to true here, so once it is set the query is no longer
    // asked.
    if (m_bPlayedChannelSong) return;
    const ChannelTypeQuery query = g_channelQuery.load();
    if (query && query()) m_bPlayedChannelSong = true;
}

CPersistentRivalsArenaSeasonsData::~CPersistentRivalsArenaSeasonsData() {
    // The seasons live in a byte array, so their destructors, which release the content handle,
    // run only through this loop.
    for (u32 i = 0; i < m_uCount; ++i) Slot(i)->~CSeasonData();
    m_uCount = 0;
}

CSeasonData* CPersistentRivalsArenaSeasonsData::AddSeason() {
    if (m_uCount >= kCapacity) return nullptr;
    CSeasonData* season = new (m_aStorage[m_uCount]) CSeasonData();
    ++m_uCount;
    return season;
}

bool CGameplayData::RegisterTelemetry(const char* contextKey) {
    // Starting from nothing registered lets the call be repeated with another key.
    UnregisterTelemetry();
    const char* group = contextKey ? contextKey : "";
    // If the second value is refused the first is already in, which is why the failure path
    // unregisters both.
    if (!m_tSetlistType.Register(kSetlistTypeKey, group) || !m_tOnDemandType.Register(kOnDemandTypeKey, group)) {
        UnregisterTelemetry();
        return false;
    }
    m_bRegistered = true;
    return true;
}

void CGameplayData::UnregisterTelemetry() {
    m_tSetlistType.Unregister();
    m_tOnDemandType.Unregister();
    m_bRegistered = false;
}

void CGameplayData::SetSetlistType(u32 type, const char* name) {
    m_uSetlistType = type;
    m_tSetlistType.Set(name);
}
