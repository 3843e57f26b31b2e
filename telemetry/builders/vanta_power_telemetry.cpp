#include "telemetry/builders/vanta_power_telemetry.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_to_hud.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "telemetry/builders/track_stats_telemetry.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"

namespace {
constexpr const char* kDisabled = "EVENT_VANTAPOWER_DISABLED";
constexpr const char* kActivated = "EVENT_VANTAPOWER_ACTIVATED";
constexpr const char* kSectionCompleted = "EVENT_VANTAPOWER_SECTION_COMPLETED";
constexpr const char* kSectionFailed = "EVENT_VANTAPOWER_SECTION_FAILED";
constexpr const char* kPublish = "EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER";

// Only a registered value is written.
template <class V, class T>
void Write(V& value, const T& v) {
    if (value.IsRegistered()) value.SetValue(v);
}
template <class V>
void Add(V& value) {
    if (value.IsRegistered()) value.SetValue(value.Get() + 1);
}
}  // namespace

VantaPowerTelemetry::VantaPowerTelemetry(CPlayer* player)
    : m_pPlayer(player), m_bEnabled(player && player->PostsEvents()) {
    if (!m_bEnabled) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) {
        m_bEnabled = false;
        return;
    }
    events.Subscribe(kDisabled, EventDelegate(this, &VantaPowerTelemetry::OnDisabled));
    events.Subscribe(kActivated, EventDelegate(this, &VantaPowerTelemetry::OnActivated));
    events.Subscribe(kSectionCompleted, EventDelegate(this, &VantaPowerTelemetry::OnSectionCompleted));
    events.Subscribe(kSectionFailed, EventDelegate(this, &VantaPowerTelemetry::OnSectionFailed));
    events.Subscribe(kPublish, EventDelegate(this, &VantaPowerTelemetry::OnPublishData));
    m_bSubscribed = true;
}

VantaPowerTelemetry::~VantaPowerTelemetry() {
    if (m_bSubscribed) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(kPublish, EventDelegate(this, &VantaPowerTelemetry::OnPublishData));
        events.Unsubscribe(kSectionFailed, EventDelegate(this, &VantaPowerTelemetry::OnSectionFailed));
        events.Unsubscribe(kSectionCompleted, EventDelegate(this, &VantaPowerTelemetry::OnSectionCompleted));
        events.Unsubscribe(kActivated, EventDelegate(this, &VantaPowerTelemetry::OnActivated));
        events.Unsubscribe(kDisabled, EventDelegate(this, &VantaPowerTelemetry::OnDisabled));
    }
    Unregister();
}

void VantaPowerTelemetry::Unregister() {
    TelemetryProvider* all[] = {&m_powerName,  &m_stackedUses, &m_activations, &m_failed,
                                &m_completed, &m_role,        &m_playerIndex, &m_name};
    for (TelemetryProvider* p : all) p->Unregister();
}

void VantaPowerTelemetry::Begin() {
    if (!m_bEnabled || m_bBound) return;
    const auto* user = m_pPlayer->Find<CPlayerDataUserID>();
    if (!user) return;
    const auto* index = m_pPlayer->Find<CPlayerDataPlayerIndex>();
    m_iPlayerIndex = index ? index->m_iPlayerIndex : -1;
    const i32 role = m_pPlayer->HasRole(kRoleGuitar) ? 1 : 2;

    const CFixedString<64> type(kSession), instance("");
    TelemetrySession::PostForUser(0, user->m_uHomeUser, type, instance, true);
    TelemetrySessionContext* context = nullptr;
    TelemetrySessionContext::CreateWithId(context, user->m_uHomeUser, type, instance);
    const CFixedString<85> group(context ? TelemetrySessionContext::GetId(context) : "");
    const char* g = group.c_str();
    m_name.Publish("TELEMETRY_VANTAPOWER", g, CFixedString<32>("VantaPower"));
    m_playerIndex.Publish("TELEMETRY_PLAYERINDEX", g, CFixedString<32>(TrackStatsTelemetry::PlayerIndexName(m_iPlayerIndex)));
    m_role.Publish("TELEMETRY_PLAYERROLE", g, CFixedString<32>(TrackStatsTelemetry::RoleName(role)));
    m_completed.Publish("TELEMETRY_VANTAPOWER_SECTIONS_COMPLETED", g, 0);
    m_failed.Publish("TELEMETRY_VANTAPOWER_SECTIONS_FAILED", g, 0);
    m_activations.Publish("TELEMETRY_VANTAPOWER_ACTIVATIONS", g, 0);
    m_stackedUses.Publish("TELEMETRY_VANTAPOWER_STACKED_USES", g, 0);
    m_powerName.Publish("TELEMETRY_VANTAPOWER_NAME", g, CFixedString<32>(""));
    m_bBound = true;
    TelemetrySessionContext::Release(context);
}

void VantaPowerTelemetry::End() {
    if (!m_bEnabled || !m_bBound) return;
    Unregister();
    TelemetrySession::PostForUser(1, m_pPlayer->GetUserID(), CFixedString<64>(kSession), CFixedString<64>(""), true);
    m_bBound = false;
}

void VantaPowerTelemetry::Post() {
    if (!m_bEnabled || !m_bBound) return;
    m_bPostPending = false;
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) {
        log->PostSession(kDataSet);
        ++m_uPosts;
    }
    Write(m_completed, 0u);
    Write(m_failed, 0u);
    Write(m_activations, 0u);
    Write(m_stackedUses, 0u);
}

void VantaPowerTelemetry::Update() {
    if (m_bPostPending) Post();
}

void VantaPowerTelemetry::OnDisabled(u32, u32, u32, uptr) { m_bPostPending = true; }

void VantaPowerTelemetry::OnActivated(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarPlayerVantaPower>(kind, value);
    if (e && e->m_tSlotInfo.m_iPlayerIndex == m_iPlayerIndex) Add(m_activations);
}

void VantaPowerTelemetry::OnSectionCompleted(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    if (e && PlayerPayload::GetPlayerIndex(*e) == m_iPlayerIndex) Add(m_completed);
}

void VantaPowerTelemetry::OnSectionFailed(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataVantaPowerSectionData>(kind, value);
    if (e && PlayerPayload::GetPlayerIndex(*e) == m_iPlayerIndex) Add(m_failed);
}

void VantaPowerTelemetry::OnPublishData(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CGameponentVantaPowerData>(kind, value);
    const CGamePlayers* players = CGamePlayers::Get();
    if (!e || !m_bBound || !players) return;
    const PodArray<u32>& guitars = players->GetRoleList(kRoleGuitar);
    for (u32 i = 0; i < guitars.Count(); ++i) {
        if (i32(guitars[i]) != m_iPlayerIndex) continue;
        // The payload holds a block for each guitar player it knows of.
        if (i >= CGameponentVantaPowerData::kEntries) return;
        const CVantaPowerData& block = e->records[i];
        Write(m_stackedUses, block.slot.m_uStackedUses);
        Write(m_powerName, CFixedString<32>(block.m_name.c_str()));
        return;
    }
}
