/*
 * Posts a sender-and-message event at randomised intervals while the song state is 4 or 5. Update
 * counts the delay down, then picks a text index; BuildShareText translates and fills in that
 * text, and its result goes out as the event's argument. The delay and the index range come from
 * m_settings, which LoadSettings copies from the HUD configuration, and both random draws share
 * one generator.
 */
#include "game/session/qbtv_social.h"

#include "core/event/event_manager.h"
#include "game/config/hud_common_config.h"
#include "game/session/game_type_host.h"
#include "storage/localisation.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {
u64 UnixMs() {
    return u64(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count());
}

IGameTypeHost& Host() {
    static IGameTypeHost s_none;
    IGameTypeHost* h = IGameTypeHost::Get();
    return h ? *h : s_none;
}

// Every occurrence of token replaced by value, scanning on past each
// inserted value (a value holding the token is not expanded again).
void ReplaceAll(std::string& text, const char* token, const std::string& value) {
    const size_t n = std::strlen(token);
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, n, value);
}
}  // namespace

CQBTVSocialMessages::CQBTVSocialMessages() : m_pClock(&UnixMs) {}

f64 CQBTVSocialMessages::NextUnit() { return f64(m_generator()) / 4294967296.0; }

void CQBTVSocialMessages::DrawDelay() {
    // The unit draw is centred on zero, so a base of 10 and a swing of 4 give delays from 8 to
    // about 12.
    m_fDelay = m_settings.fTimeBase + m_settings.fTimeSwing * f32(NextUnit() - 0.5);
}

void CQBTVSocialMessages::LoadSettings() {
    // Without a configuration the settings keep their previous values.
    if (CHUDCommonConfig* c = HUDCommonConfig::Get()) {
        m_settings.fTimeBase = c->settings.HUDSocialMsgTimeBase;
        m_settings.fTimeSwing = c->settings.HUDSocialMsgTimeSwing;
        m_settings.fMessageCount = c->settings.HUDNumSocialMsgs;
    }
}

bool CQBTVSocialMessages::BuildShareText(i32 index) {
    CFixedString<576> key;
    key.Format("STR_TWEET_%d", index);
    // Copied while the table is held: the loading thread may replace it.
    std::string translated;
    if (!CLocalisation::Get().CopyTranslation(key.c_str(), translated)) return false;
    CFixedString<576> formatted;
    formatted.Format("%s", translated.c_str());
    std::string text = formatted.c_str();

    if (text.find(kArtistToken) != std::string::npos) {
        std::string artist = Host().GetCurrentArtist();
        if (artist.empty()) return false;
        // Moves a trailing article to the front: "Band, The" has nine characters, keeps the first
        // four and becomes "The Band".
        if (artist.size() >= 5 && artist.compare(artist.size() - 5, 5, ", The") == 0)
            artist = "The " + artist.substr(0, artist.size() - 5);
        ReplaceAll(text, kArtistToken, artist);
    }
    if (text.find(kSongToken) != std::string::npos) {
        const std::string title = Host().GetCurrentTitle();
        if (title.empty()) return false;
        ReplaceAll(text, kSongToken, title);
    }
    if (text.size() > 575) text.resize(575);

    // The first space divides the text: "@a hello there" gives sender "@a" and message "hello
    // there".
    const size_t space = text.find(' ');
    if (space == std::string::npos) {
        m_szSender.Assign(text.c_str());
        m_szMessage.Assign("");
    } else {
        m_szSender.Assign(text.c_str(), u32(space));
        m_szMessage.Assign(text.c_str() + space + 1);
    }
    // The payload points into the two member strings, so its text changes with the next successful
    // build.
    m_payload.m_pszSender = m_szSender.c_str();
    m_payload.m_pszMessage = m_szMessage.c_str();
    return true;
}

void CQBTVSocialMessages::Update(f32 step, i32 songState) {
    if (songState != 4 && songState != 5) return;
    if (m_fDelay > 0.0f) {
        m_fDelay -= step;
        return;
    }
    // Drawn before the checks below, so a refused, repeated or untranslated message also waits a
    // full delay before the next try.
    DrawDelay();
    if (!Host().AllowsSocialMessages()) return;
    m_generator.seed(u32(m_pClock() & 0xFFFFFFFFu));
    const f64 u = NextUnit();
    const i32 index = i32(f64(m_settings.fMessageCount - 1.0f) * u);
    if (index == m_iLastIndex || !BuildShareText(index)) return;
    m_iLastIndex = index;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName(kEvent), SEventArg::Copied(kEventArgWord, &m_payload, sizeof m_payload));
}
