#pragma once
// The channel mode's social messages: at randomly drawn intervals while a
// song plays, a translated "STR_TWEET_<n>" text with the current song's
// artist and title put in, split into a sender and a message and posted as
// EVENT_QBTV_SOCIAL_MESSAGE_RECEIVED.
#include "core/base/types.h"
#include "core/string/string.h"

#include <random>

class CQBTVSocialMessages {
public:
    static constexpr const char* kEvent = "EVENT_QBTV_SOCIAL_MESSAGE_RECEIVED";
    static constexpr const char* kArtistToken = "*ARTIST NAME*";
    static constexpr const char* kSongToken = "*SONG NAME*";
    static constexpr u32 kDefaultSeed = 5489;

    // What the event carries: both point into this object.
    struct SPayload {
        const char* m_pszSender = nullptr;
        const char* m_pszMessage = nullptr;
    };
    // The HUD configuration's timing and message count.
    struct SSettings {
        f32 fTimeBase = 0.0f;
        f32 fTimeSwing = 0.0f;
        f32 fMessageCount = 0.0f;
    };
    using ClockFn = u64 (*)();  // Unix time in milliseconds

    CQBTVSocialMessages();

    // The delay becomes -1 (a new one is drawn at the next update).
    void Reset() { m_fDelay = -1.0f; }
    // HUDSocialMsgTimeBase + HUDSocialMsgTimeSwing x (u - 0.5).
    void DrawDelay();
    // One frame while the song state is `songState`: only states 4 and 5
    // count down and post.
    void Update(f32 step, i32 songState);

    // Builds the text of message `index`; false (sender and message
    // untouched) when the key has no translation or a placeholder cannot
    // be filled.
    bool BuildShareText(i32 index);

    void SetSettings(const SSettings& s) { m_settings = s; }
    // The configured values (HUD common configuration) when it is loaded.
    void LoadSettings();
    void SetClock(ClockFn clock) { m_pClock = clock; }

    f32 GetDelay() const { return m_fDelay; }
    i32 GetLastIndex() const { return m_iLastIndex; }
    const char* GetSender() const { return m_szSender.c_str(); }
    const char* GetMessage() const { return m_szMessage.c_str(); }
    const SPayload& GetPayload() const { return m_payload; }

private:
    f64 NextUnit();

    std::mt19937 m_generator{kDefaultSeed};
    f32 m_fDelay = -1.0f;
    CFixedString<512> m_szMessage;
    CFixedString<64> m_szSender;
    SPayload m_payload;
    i32 m_iLastIndex = -1;
    SSettings m_settings;
    ClockFn m_pClock;
};
