#pragma once
// The quick-play menus that keep a playlist of tracks: the quick-pick
// track list and the playlist page it leads to. What the quick-pick menu
// tells the movie and what starting its playlist or opening a board does
// belongs to the layers above, reached through IQuickPickMenuServices (none
// installed: nothing is sent or started). The playlist page shows its
// figures, asks before clearing, offers each song's removal in a song
// dialog, previews the highlighted song and starts play itself. Game
// thread only.
#include "core/base/types.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu.h"

class CAct;
class CDialogRequest;
class CFestival;
class CLiveSetlist;
class CQuickPickMenu;
class CQuickPlayPlaylistMenu;
class CSongPreviewTimer;
struct STrackRecord;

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

// An option that stands for one track of the track listing, or for a
// playlist command (no track).
class CQuickPickMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CQuickPickMenuOption)
public:
    static constexpr const char* kTrackDetailClass = "tdg.frontend.menus.options.QPTrackDetailOption";

    // The default class is the track tile's.
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    // The common members, then the tile's into the object's "m_trackDetail".
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // A score told after the fill (the menus' own figures for the song).
    void SetScoreDetails(u64 score, u32 difficulty, u32 crowdRating);
    // For a locked song, how to unlock it: the text after the song's key in
    // its entry of the how-to-unlock set list; else empty.
    void GetLockedInfo(CFixedString<64>& out) const;
    // The text after the key (its first 15 characters and one separator) in
    // the first entry of the list that contains the key; else empty.
    static void LockedInfoIn(const CLiveSetlist* list, const char* key, CFixedString<64>& out);
    // The track (not owned) with its id; null forgets it.
    void SetTrack(STrackRecord* track);
    STrackRecord* GetTrack() const { return m_pTrack; }

    bool m_bHasTrack = false;
    u32 m_uTrackId = 0;
    bool m_bSelectedForPlaylist = false;
    bool m_bHidden = false;  // title, artist and pictures masked
    u32 m_uItemType = 0;
    CAct* m_pAct = nullptr;            // not owned
    CFestival* m_pFestival = nullptr;  // not owned

private:
    STrackRecord* m_pTrack = nullptr;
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
    bool Contains(u32 id) const;
    // The first occurrence out, later ones moved up; false when absent.
    bool RemoveFirst(u32 id);
    // The entry at the position out, later ones moved up; false past the end.
    bool RemoveAt(u32 position);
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
    // The next entry empties the playlist; a playlist handed over by the
    // playlist page clears it, so that the list survives that visit.
    bool m_bClearPlaylistOnEntry = true;
};

// What the playlist pages share: the playlist, its figures in the movie,
// the preview of the highlighted song, and the hand-over of the list to
// the quick-pick menu.
class CQuickPlayPlaylistCommonMenu : public CMenu {
    ENGINE_TYPE(CQuickPlayPlaylistCommonMenu)
public:
    static constexpr const char* kStatsClass = "tdg.frontend.menus.data.QPPlaylistStatsData";
    static constexpr const char* kQuickPickMenu = "QuickPick";

    CQuickPlayPlaylistCommonMenu() = default;
    ~CQuickPlayPlaylistCommonMenu() override;

    void Update(f32 dt, i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;

    // "STR_PLAYLIST" n/10 to the movie's "setPlaylistStats".
    void UpdatePlaylistStats(i32 player);
    // The figures text: the translated key, a blank, count/10.
    static void FormatStats(u32 count, CFixedString<64>& out);

    SQuickPlaylist m_playlist;
    CSongPreviewTimer* m_pPreviewTimer = nullptr;  // "Song Preview Timer", owned
};

// The playlist page: "ClearPlaylist", then one tile per listed song.
class CQuickPlayPlaylistMenu : public CQuickPlayPlaylistCommonMenu {
    ENGINE_TYPE(CQuickPlayPlaylistMenu)
public:
    static constexpr u32 kStartCode = 16;
    static constexpr u32 kRemoveOption = 0x10000;
    static constexpr u32 kConfirmOption = 1;
    static constexpr u32 kDeclineOption = 0x100;
    static constexpr u32 kTrackItemType = 1;
    static constexpr u32 kConcertMode = 3;  // the front end's mode word
    static constexpr f32 kFadeSeconds = 0.3f;
    static constexpr const char* kClearOptionId = "ClearPlaylist";
    static constexpr const char* kPlaylistOptionId = "Playlist";

    CQuickPlayPlaylistMenu() = default;
    // Its dialogs still queued go without answering a menu that is gone.
    ~CQuickPlayPlaylistMenu() override;

    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // The songs in order to the game's selected tracks, a fade to black and
    // the front end's exit; nothing for an empty list.
    void StartPlaylist();
    // The dialog's ticket; 0 when the option has no track or none was shown.
    u32 ShowSongDialog(i32 player, i32 optionIndex);
    void OnConfirmRemove(CDialogRequest* request, u32 chosen);
    void OnConfirmClear(CDialogRequest* request, u32 chosen);

    // The callbacks' edits: player 0's highlighted song out (back one menu
    // when the list empties), and the whole list out (then back).
    void RemoveHighlightedTrack();
    void ClearPlaylist();

    // The list position of the song whose dialog is open; -1 when none.
    i32 m_iDialogEntry = -1;

private:
    // Removes the list entry; the page is rebuilt, or left when empty.
    void RemoveEntry(u32 position, i32 player);

    // The list position each option stands for (-1: a command).
    i32 m_aOptionEntry[SQuickPlaylist::kMax + 1] = {};
    // The tickets of the last song and clear dialogs shown.
    u32 m_uSongDialog = 0;
    u32 m_uClearDialog = 0;
};
