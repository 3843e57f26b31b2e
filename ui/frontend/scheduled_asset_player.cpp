/*
 * Keeps one piece of content as current and follows the event manager to know when it begins and
 * ends. Start puts the handlers on and Stop takes them off and clears the content. In between, a
 * start event replaces the content, while a stop or unload event clears it only if its key matches
 * the stored name. Setting or dropping content puts the play time back to zero.
 */
#include "ui/frontend/scheduled_asset_player.h"

#include "core/event/event_manager.h"
#include "core/xml/xml_parse.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"

#include <cstring>
#include <vector>

CScheduledAssetPlayer::~CScheduledAssetPlayer() { Stop(); }

void CScheduledAssetPlayer::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    for (const char* name : kEvents) {
        // The delegate is rebuilt from the name on both calls, so Unsubscribe gets the same object
        // and method that Subscribe got. The choice must therefore never depend on the on
        // argument.
        EventDelegate d(this, &CScheduledAssetPlayer::OnOther);
        if (!std::strcmp(name, "EVENT_SCHEDULED_ASSET_START")) d = EventDelegate(this, &CScheduledAssetPlayer::OnStart);
        if (!std::strcmp(name, "EVENT_SCHEDULED_ASSET_STOP") || !std::strcmp(name, "EVENT_SCHEDULED_ASSET_UNLOADED"))
            d = EventDelegate(this, &CScheduledAssetPlayer::OnStop);
        if (on)
            events.Subscribe(name, d);
        else
            events.Unsubscribe(name, d);
    }
}

void CScheduledAssetPlayer::Start() {
    if (m_bStarted) return;
    Subscribe(true);
    m_bStarted = true;
}

void CScheduledAssetPlayer::Stop() {
    if (m_bStarted) Subscribe(false);
    m_bStarted = false;
    // Runs even when never started, because SetCurrentContent can fill the content without any
    // event.
    DropCurrentContent();
}

void CScheduledAssetPlayer::DropCurrentContent() {
    m_bHasContent = false;
    m_szName.Assign("");
    m_sCustomData.clear();
    m_fPlayTime = 0.0f;
}

void CScheduledAssetPlayer::SetCurrentContent(const char* name, const char* customXml) {
    m_bHasContent = true;
    m_szName.Assign(name ? name : "");
    m_sCustomData = customXml ? customXml : "";
    m_fPlayTime = 0.0f;
}

void CScheduledAssetPlayer::Update(f32 deltaSeconds) {
    // Time stands still while hidden and goes on from the same value when shown again.
    if (m_bHasContent && m_bShown) m_fPlayTime += deltaSeconds;
}

void CScheduledAssetPlayer::Render() {}

bool CScheduledAssetPlayer::GetCustomFlag(const char* name) const {
    if (!m_bHasContent || m_sCustomData.empty() || !name) return false;
    // The parser gets a writable, terminated copy, so m_sCustomData stays intact for the next
    // call. The copy is declared before the document and so outlives it.
    std::vector<char> text(m_sCustomData.begin(), m_sCustomData.end());
    text.push_back('\0');
    XmlDocument doc;
    try {
        Xml::Parse(doc, text.data());
    } catch (...) {
        return false;
    }
    const XmlElement* root = doc.first_node();
    const XmlElement* flag = root ? root->first_node(name) : nullptr;
    bool value = false;
    return flag && XmlValue::GetBool(flag, value) && value;
}

void CScheduledAssetPlayer::OnStart(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventScheduledAssetStart>(kind, value);
    // The null clears any custom data left from the content before.
    if (e) SetCurrentContent(e->m_tRecord.m_szKeyName.c_str(), nullptr);
}

void CScheduledAssetPlayer::OnStop(u32, u32 kind, u32, uptr value) {
    // Stays null when the payload is of neither type, and the event is then ignored.
    const char* key = nullptr;
    if (const auto* e = PayloadAs<CEventScheduledAssetStop>(kind, value)) key = e->m_tRecord.m_szKeyName.c_str();
    if (const auto* e = PayloadAs<CEventScheduledAssetUnloaded>(kind, value)) key = e->m_tRecord.m_szKeyName.c_str();
    // Only the content that plays stops it.
    if (key && m_bHasContent && std::strcmp(key, m_szName.c_str()) == 0) DropCurrentContent();
}

void CScheduledAssetPlayer::OnOther(u32, u32, u32, uptr) {}
