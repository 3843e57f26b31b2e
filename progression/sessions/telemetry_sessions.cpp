#include "progression/sessions/telemetry_sessions.h"

#include "core/event/event_manager.h"
#include "core/string/string.h"
#include "game/config/game_config.h"

#include <cstring>

CTelemetrySessionItems::~CTelemetrySessionItems() { UnregisterAll(); }

void CTelemetrySessionItems::AddScalar(const char* name, SAwardValue def) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    SEntry e;
    e.name = name;
    e.value = def;
    if (t) e.scalar.reset(t->MakeScalar(def.eType));
    m_entries.push_back(std::move(e));
}

void CTelemetrySessionItems::AddArray(const char* name, SAwardValue def, u32 count) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    SEntry e;
    e.name = name;
    e.value = def;
    e.count = count;
    if (t) e.array.reset(t->MakeArray(def.eType, count));
    m_entries.push_back(std::move(e));
}

void CTelemetrySessionItems::RegisterAll(const char* group) {
    for (SEntry& e : m_entries) {
        if (e.scalar) {
            e.scalar->Register(e.name, group);
            e.scalar->Set(e.value);
        } else if (e.array) {
            e.array->Register(e.name, group);
            e.array->Resize(e.count);
            for (u32 i = 0; i < e.count; ++i) e.array->SetAt(i, e.value);
        }
    }
}

void CTelemetrySessionItems::UnregisterAll() {
    for (SEntry& e : m_entries) {
        if (e.scalar) e.scalar->Unregister();
        if (e.array) e.array->Unregister();
    }
}

CTelemetrySessionItems::SEntry* CTelemetrySessionItems::Find(const char* name) {
    for (SEntry& e : m_entries)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

namespace {
// The common open: start, register with defaults in a context, ask the
// stored values back. fill runs after registration, before the values
// come back.
template <class Fill>
void OpenItems(CTelemetrySessionItems& items, bool& open, u32 user, const char* session, const char* sub,
               bool global, Fill fill) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    if (!t) return;
    if (!open) {
        if (global) t->PostGlobalSession(0, user, session);
        else t->PostSession(0, user, session, sub);
        void* context = global ? t->CreateGlobalContext(user, session) : t->CreateContext(user, session, sub);
        items.RegisterAll(context ? t->GetContextId(context) : "");
        fill();
        if (global) t->PostGlobalSessionData(0, user, session);
        else t->PostSessionData(0, user, session, sub);
        if (context) t->ReleaseContext(context);
        open = true;
        return;
    }
    if (global) t->PostGlobalSessionData(0, user, session);
    else t->PostSessionData(0, user, session, sub);
}

void CloseItems(CTelemetrySessionItems& items, bool& open, u32 user, const char* session, const char* sub,
                bool global) {
    if (!open) return;
    if (IAwardTelemetry* t = IAwardTelemetry::Get()) {
        if (global) t->PostGlobalSessionData(1, user, session);
        else t->PostSessionData(1, user, session, sub);
        items.UnregisterAll();
        if (global) t->PostGlobalSession(1, user, session);
        else t->PostSession(1, user, session, sub);
    } else {
        items.UnregisterAll();
    }
    open = false;
}

SAwardValue I(i32 v) { return SAwardValue::Of(v); }
}  // namespace

// ---------------------------------------------------------------------------

CSettingsSessions::~CSettingsSessions() = default;

void CSettingsSessions::Build() {
    if (!m_items.Entries().empty()) return;
    m_items.AddArray("TELEMETRY_SETTINGS_DIFFICULTY", I(0), kPlayers);
    m_items.AddArray("TELEMETRY_SETTINGS_LEFTY", I(0), kPlayers);
    m_items.AddArray("TELEMETRY_SETTINGS_DYNAMIC_DIFFICULTY", I(0), kPlayers);
    m_items.AddScalar("TELEMETRY_SETTINGS_SCREEN_GAMMA", SAwardValue::Of(m_fGamma));
    m_items.AddScalar("TELEMETRY_SETTINGS_AUDIO_SYSTEM_SPATIAL_LAYOUT", I(-1));
    m_items.AddScalar("TELEMETRY_SETTINGS_SELECTED_SPEAKERS", I(0));
    m_items.AddScalar("TELEMETRY_SETTINGS_DYNAMIC_RANGE", I(0));
    m_items.AddScalar("TELEMETRY_SETTINGS_VOCALS_USER_TOGGLE", I(1));
    for (const char* n : {"TELEMETRY_SETTINGS_GUITAR_VOLUME", "TELEMETRY_SETTINGS_BAND_VOLUME",
                          "TELEMETRY_SETTINGS_CROWD_VOLUME", "TELEMETRY_SETTINGS_SFX_VOLUME",
                          "TELEMETRY_SETTINGS_MIC_VOLUME"})
        m_items.AddScalar(n, I(10));
    const CGameConfig* c = GameConfig::Get();
    m_items.AddScalar("TELEMETRY_SETTINGS_DEFAULT_QBTV_CHANNEL", I(c ? c->QBTVDefaultChannelID : 0));
    m_items.AddScalar("TELEMETRY_SETTINGS_DEFAULT_VIDEO_LOD_LEVEL", I(0));
    m_items.AddScalar("TELEMETRY_SETTINGS_SHOW_CHANGE_CHANNEL_CONFIRMATION", I(1));
    m_items.AddScalar("TELEMETRY_SETTINGS_QUICK_CHANNEL_CHANGE_ENABLED", I(1));
    m_items.AddScalar("TELEMETRY_SETTINGS_SHOW_PLAYNOW_CLEAR_PLAYLIST_CONFIRMATION", I(1));
    m_items.AddScalar("TELEMETRY_SETTINGS_SHOW_VANTAPOWER_PLAYSONG_CONFIRMATION", I(1));
    m_items.AddScalar("TELEMETRY_SETTINGS_RIVALS_CHALLENGE", I(1));
    m_items.AddScalar("TELEMETRY_SETTINGS_RIVALS_ARENA_ENABLED_NOTIFICATION_SHOWN", I(0));
}

void CSettingsSessions::Open(u32 user) {
    Build();
    OpenItems(m_items, m_bOpen, user, kSession, "", true, [this] {
        const CGameConfig* c = GameConfig::Get();
        if (!c) return;
        const i32 difficulty[kPlayers] = {c->DefaultP1Difficulty, c->DefaultP2Difficulty, c->DefaultP3Difficulty};
        const i32 lefty[kPlayers] = {c->P1LeftyFlip, c->P2LeftyFlip, c->P3LeftyFlip};
        auto* d = m_items.Find("TELEMETRY_SETTINGS_DIFFICULTY");
        auto* l = m_items.Find("TELEMETRY_SETTINGS_LEFTY");
        auto* dd = m_items.Find("TELEMETRY_SETTINGS_DYNAMIC_DIFFICULTY");
        for (u32 i = 0; i < kPlayers; ++i) {
            if (d->array) d->array->SetAt(i, I(difficulty[i]));
            if (l->array) l->array->SetAt(i, I(lefty[i]));
            if (dd->array) dd->array->SetAt(i, I(c->DynamicDifficulty));
        }
    });
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("EVENT_SETTINGS_LOADED"), EventArgNone);
}

void CSettingsSessions::Close(u32 user) { CloseItems(m_items, m_bOpen, user, kSession, "", true); }

i32 CSettingsSessions::GetVocalsUserToggle() const {
    auto* self = const_cast<CSettingsSessions*>(this);
    auto* e = self->m_items.Find("TELEMETRY_SETTINGS_VOCALS_USER_TOGGLE");
    return e && e->scalar && e->scalar->IsRegistered() ? i32(e->scalar->Get().AsI64()) : 1;
}

// ---------------------------------------------------------------------------

CUserSessions::~CUserSessions() = default;

void CUserSessions::Build() {
    if (!m_onboarding.Entries().empty()) return;
    m_onboarding.AddScalar("TELEMETRY_LIVE_ONBOARDING_COMPLETE", I(0));
    m_onboarding.AddScalar("TELEMETRY_LIVE_ONBOARDING_MAIN_MENU_TUTORIAL_COMPLETE", I(0));
    m_onboarding.AddScalar("TELEMETRY_LIVE_ONBOARDING_TOUCH_TUTORIAL_COMPLETE", I(0));
    const CGameConfig* c = GameConfig::Get();
    m_eula.AddScalar(kEulaItem, I(c ? c->EULAVersion : 0));
}

i32 CUserSessions::GetAgreedVersion() {
    if (m_bMarkPending) {
        m_bMarkPending = false;
        MarkOutdated();
    }
    auto* e = m_eula.Find(kEulaItem);
    return e && e->scalar ? i32(e->scalar->Get().AsI64()) : 0;
}

void CUserSessions::Open(u32 user) {
    Build();
    bool onboardingOpen = m_bOpen, eulaOpen = m_bOpen;
    OpenItems(m_onboarding, onboardingOpen, user, kOnboarding, "", false, [] {});
    OpenItems(m_eula, eulaOpen, user, kEula, "", false, [] {});
    m_bOpen = true;
    // The stored value comes back when the game loop next pumps, after
    // which it is compared again: checked only now, an outdated stored
    // agreement would overwrite the mark.
    MarkOutdated();
    m_bMarkPending = true;
}

void CUserSessions::MarkOutdated() {
    auto* e = m_eula.Find(kEulaItem);
    if (!e || !e->scalar || !e->scalar->IsRegistered()) return;
    const i32 agreed = i32(e->scalar->Get().AsI64());
    if (m_iRequiredVersion >= 0 && agreed >= 0 && agreed < m_iRequiredVersion) e->scalar->Set(I(-agreed));
}

void CUserSessions::Close(u32 user) {
    bool onboardingOpen = m_bOpen, eulaOpen = m_bOpen;
    CloseItems(m_onboarding, onboardingOpen, user, kOnboarding, "", false);
    CloseItems(m_eula, eulaOpen, user, kEula, "", false);
    m_bOpen = false;
    m_bMarkPending = false;
}

bool CUserSessions::CheckAgreementVersion(i32 version) {
    if (!m_bOpen) {
        if (m_iRequiredVersion < 0) m_iRequiredVersion = version;
        return false;
    }
    const i32 agreed = GetAgreedVersion();
    if (agreed < 0 || version <= agreed) return false;
    auto* e = m_eula.Find(kEulaItem);
    if (e->scalar && e->scalar->IsRegistered()) e->scalar->Set(I(-agreed));
    return true;
}

void CUserSessions::ResetOnboardingState() {
    m_uOnboarding[0] = m_uOnboarding[1] = 0;
    m_bOnboardingFlag = false;
}
