#pragma once
// Timed subtitles over a concert setlist's crowd and band videos: two files
// per setlist in the game's language, one for the cheering (positive) video
// track and one for the disappointed (negative) one, and each frame the line
// whose time window holds the song time.
#include "core/string/string.h"
#include "ui/frontend/game_ui_element.h"

struct SSubtitleEntry {
    f32 start = 0.0f;
    f32 end = -1.0f;  // -1: to the end of the song
    CFixedString<200> text;
};

struct SSubtitleSet {
    static constexpr u32 kMaxEntries = 100;
    SSubtitleEntry entries[kMaxEntries];
    u32 count = 0;
};

class CGameUISubtitles final : public CGameUIElement {
    ENGINE_TYPE(CGameUISubtitles)
public:
    CGameUISubtitles() = default;
    ~CGameUISubtitles() override;

    void Update(f32 deltaSeconds) override;
    void OnBound() override;
    void OnUnbind() override;

    // The file's lines (the set emptied first); false when it is not XML.
    static bool ParseFile(const char* bytes, u32 size, SSubtitleSet& out);
    // "de", "es", "fr" or "it" for those codes in any case, else "en".
    static const char* LanguageFolder(const char* code);
    // The last line whose window holds t, or null.
    static const SSubtitleEntry* Find(const SSubtitleSet& set, f32 t);

    bool IsSongRunning() const { return m_bSongRunning; }
    bool IsPositiveTrack() const { return m_bPositive; }
    const SSubtitleSet& GetSet(bool positive) const { return positive ? m_positive : m_negative; }
    const char* GetSetlistFolder() const { return m_folder.c_str(); }

private:
    void OnLoadStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnArchiveLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnUnloaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPositive(u32 context, u32 kind, u32 reserved, uptr value);
    void OnNegative(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSetlistFinished(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPaused(u32 context, u32 kind, u32 reserved, uptr value);
    void SubscribeMode(bool on);
    void SubscribeSong(bool on);
    void LoadFile(const char* track, SSubtitleSet& set);
    void Show(bool visible);
    void RemoveMember();

    bool m_bSongRunning = false;
    bool m_bPositive = true;
    SSubtitleSet m_positive;
    SSubtitleSet m_negative;
    CFixedString<260> m_folder;
    bool m_bModeEvents = false;
    bool m_bSongEvents = false;
    bool m_bMemberAdded = false;
};
