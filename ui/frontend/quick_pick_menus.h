#pragma once
// The quick-play menus that keep a playlist of tracks: the quick-pick
// track list and the playlist screen it leads to. What they tell the movie
// and what starting a playlist or opening a board does belongs to the
// layers above, reached through IQuickPickMenuServices (none installed:
// nothing is sent or started). Game thread only.
#include "core/base/types.h"
#include "ui/menus/menu.h"

class CQuickPickMenu;
class CQuickPlayPlaylistMenu;

class IQuickPickMenuServices {
public:
    virtual ~IQuickPickMenuServices() = default;
    // The menu's playlist statistics to its movie.
    virtual void SendPlaylistStats(CMenu& menu) = 0;
    virtual void ShowPlaylistPanel(CQuickPickMenu& menu) = 0;
    virtual void StartPlaylist(CQuickPickMenu& menu) = 0;
    virtual void OpenLeaderboard(CQuickPickMenu& menu, u32 trackId, i32 player) = 0;
};

namespace QuickPickMenus {
void Install(IQuickPickMenuServices* services);
IQuickPickMenuServices* Get();
}  // namespace QuickPickMenus

// An option that stands for one track.
class CQuickPickMenuOption : public CMenuOption {
    ENGINE_TYPE(CQuickPickMenuOption)
public:
    bool m_bHasTrack = false;
    u32 m_uTrackId = 0;
};

// At most ten track ids in order; the same track may be listed twice.
struct SQuickPlaylist {
    static constexpr u32 kMax = 10;
    u32 ids[kMax] = {};
    u32 count = 0;
    bool Full() const { return count >= kMax; }
    void Append(u32 id) {
        if (!Full()) ids[count++] = id;
    }
    // The first occurrence out, later ones moved up; false when absent.
    bool RemoveFirst(u32 id);
};

class CQuickPickMenu : public CMenu {
    ENGINE_TYPE(CQuickPickMenu)
public:
    static constexpr u32 kContinueOption = 512;
    // Player 0's highlighted track option; null when the highlight is not one.
    CQuickPickMenuOption* HighlightedTrack() const;
    // A full list shows the playlist-full dialog instead.
    void AddHighlightedTrack();
    void RemoveHighlightedTrack();
    void ClearPlaylist();
    void StartNow();
    void ViewLeaderboard();

    SQuickPlaylist m_playlist;
    bool m_bStartNow = false;
};

class CQuickPlayPlaylistMenu : public CMenu {
    ENGINE_TYPE(CQuickPlayPlaylistMenu)
public:
    // Removing or clearing the last track goes back one menu.
    void RemoveHighlightedTrack();
    void ClearPlaylist();

    SQuickPlaylist m_playlist;
};
