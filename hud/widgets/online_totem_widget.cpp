#include "hud/widgets/online_totem_widget.h"

#include "core/event/event_manager.h"
#include "hud/hud_types.h"
#include "ui/flash/data_binders.h"

#include <cmath>
#include <cstring>

using FlashKit::Value;

namespace {
void PostEvent(const char* name) {
    EventManager& e = EventManager::Instance();
    if (e.IsInitialised()) e.Post(CEventName(name), EventArgNone);
}
}  // namespace

void COnlineTotemWidget::CallTotem(const char* function, const Value* args, u32 count) const {
    if (m_iMovie == 0) return;
    char path[128];
    std::snprintf(path, sizeof(path), "%s.%s", kTotemPath, function);
    const u32 key = u32(m_iMovie);
    CScaleformManager::Invoke(&key, path, args, count);
}

void COnlineTotemWidget::Bind() {
    u32 key = 0;
    if (!CScaleformManager::FindMovieByFile(kMovieFile, &key)) return;
    m_iMovie = i32(key);
    if (CScaleformManager::GetVariable(&key, &m_totem, kTotemPath) && m_totem.IsObject()) {
        m_totem.GetMember("m_vOnlinePlayers", &m_players);
        m_totem.GetMember("m_localPlayerData", &m_localPlayer);
    }
}

void COnlineTotemWidget::Activate() {
    m_bRevealPending = m_bShowPending = false;
    // The last deactivation let the movie go: found again here, or a show
    // asked for before the first update would be lost.
    if (m_iMovie == 0) Bind();
    if (m_iMovie != 0) {
        m_bReady = true;
        m_bUpdatePending = true;
    }
}

void COnlineTotemWidget::Update(f32 timeStep) {
    CHUDFlashWidget::Update(timeStep);
    if (m_bReady) {
        const i32 s = m_fade.m_iState;
        if (u32(s) <= 5 && s != CHUDFadeTimer::kFrozen && m_bUpdatePending) {
            CallTotem("Update");
            m_bUpdatePending = false;
        }
    } else {
        // Activate looks a missing movie up itself; a held one is bound again.
        if (m_iMovie != 0) Bind();
        Activate();
    }
}

void COnlineTotemWidget::Reset() {
    if (m_bReady) {
        CallTotem("Reset");
        m_uRowsWritten = 0;  // the movie's reset blanks its rows
    }
    FadeReset();
    m_bUpdatePending = true;
}

void COnlineTotemWidget::Release() {
    // Movie objects are never kept across a deactivation.
    m_totem.SetNull();
    m_localPlayer.SetNull();
    m_players.SetNull();
    m_iMovie = 0;
    m_bReady = false;
}

void COnlineTotemWidget::Show(bool immediate) {
    if (!m_bReady) return;
    CallTotem("Activate");
    FadeIn(immediate);
    m_bUpdatePending = true;
    PostEvent(kActivatedEvent);
}

void COnlineTotemWidget::Hide(bool) {
    if (!m_bReady) return;
    CallTotem("Deactivate");
    HideAtOnce();
    PostEvent(kDeactivatedEvent);
}

void COnlineTotemWidget::Conceal(bool immediate) {
    if (!m_bReady) return;
    CallTotem("Hide");
    ConcealFade(immediate);
}

void COnlineTotemWidget::Reveal(bool immediate) {
    if (!m_bReady) return;
    CallTotem("Unhide");
    RevealFade(immediate);
    m_bUpdatePending = true;
}

void COnlineTotemWidget::SetLocalPlayer(const STotemPlayerRecord& r) {
    if (!m_localPlayer.IsObject()) return;
    m_localPlayer.SetMember("name", Value(r.m_szName));
    m_localPlayer.SetMember("score", Value::UInt(r.m_uScore));
    m_localPlayer.SetMember("rank", Value::UInt(r.m_uRank));
}

void COnlineTotemWidget::SetOnlinePlayers(const STotemPlayerList& list) {
    if (!m_players.IsObject()) return;
    const u32 n = list.m_uCount < STotemPlayerList::kMaxEntries ? list.m_uCount : STotemPlayerList::kMaxEntries;
    // The movie is told no count: rows a longer list wrote before are
    // blanked, or it would go on drawing players who have left.
    const STotemPlayerRecord blank;
    const u32 rows = n > m_uRowsWritten ? n : m_uRowsWritten;
    for (u32 i = 0; i < rows; ++i) {
        Value e;
        // Elements beyond the array's length are skipped.
        if (!m_players.GetElement(i, &e) || !e.IsObject()) continue;
        const STotemPlayerRecord& r = i < n ? list.m_aEntries[i] : blank;
        e.SetMember("m_szName", Value(r.m_szName));
        e.SetMember("m_uScore", Value::UInt(r.m_uScore));
        e.SetMember("m_uRank", Value::UInt(r.m_uRank));
        e.SetMember("m_bAheadOfLocalPlayer", Value(r.m_bAheadOfLocalPlayer != 0));
        e.SetMember("m_bAIPlayer", Value(r.m_bAIPlayer != 0));
    }
    m_uRowsWritten = n;
}

void COnlineTotemWidget::OnboardingHighlight(f32 value) {
    const Value args[2] = {Value(1.0), Value(f64(value))};
    CallTotem("onboardingHighlight", args, 2);
}

// ---------------------------------------------------------------- refresh time

bool CTotemRefreshTimeListener::Register() {
    if (m_pConfig) return true;
    CloudConfig* config = CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo);
    if (!config || !config->AddListener(this, HUDNames::CloudCategory().c_str())) return false;
    m_pConfig = config;
    return true;
}

CTotemRefreshTimeListener::~CTotemRefreshTimeListener() {
    // Removed from the instance it was added to (the instances live for the
    // whole run), even once the registry that led to it is gone.
    if (m_pConfig) m_pConfig->RemoveListener(this, HUDNames::CloudCategory().c_str());
}

void CTotemRefreshTimeListener::OnCloudConfigChanged(const XmlElement* element) {
    const XmlElement* e = element ? element->first_node(HUDNames::TotemRefreshKey().c_str()) : nullptr;
    f32 v = 0.0f;
    if (!e || !XmlValue::GetFloat(e, v)) return;
    if (std::isfinite(v) && v > 0.0f) m_fRefreshTime = v;
}
