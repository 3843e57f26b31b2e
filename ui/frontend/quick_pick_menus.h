#pragma once
// The quick-play menus that keep a playlist of tracks: the quick-pick
// track list with its playlist and five-row leaderboard panels, the
// playlist page it leads to, and the choice between the two quick-pick game
// modes. The leaderboard rows and the online state come through the
// leaderboard menus' services (ILeaderboardMenuServices). Game thread only.
#include "core/base/types.h"
#include "platform/flash/flash_kit.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu.h"

class CAct;
class CDialogRequest;
class CFestival;
class CLiveSetlist;
class CSongPreviewTimer;
class ILeaderboardMenuAdapter;
struct SLeaderboardMenuRow;
struct STrackRecord;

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
    // A score told after the fill (the player's own best, or the player's
    // leaderboard row).
    void SetPersonalBest(u64 score, u32 difficulty, u32 crowdRating);
    // For a locked song, how to unlock it: the text after the song's key in
    // its entry of the how-to-unlock set list; else empty.
    void GetLockedInfo(CFixedString<64>& out) const;
    // The text after the key (its first 15 characters and one separator) in
    // the first entry of the list that contains the key; else empty.
    static void LockedInfoIn(const CLiveSetlist* list, const char* key, CFixedString<64>& out);
    // Player 0's highlighted option when it carries a track id.
    static CQuickPickMenuOption* HighlightedOf(const CMenu& menu);
    // The track with the act that plays it and that act's festival.
    void BindTrack(STrackRecord* track);
    // Locked unless the track is unlocked by default or in the saved
    // progress; a track whose act is not unlocked is locked and masked.
    void ApplyUnlockState();
    // The track (not owned) with its id; null forgets it.
    void SetTrack(STrackRecord* track);
    STrackRecord* GetTrack() const { return m_pTrack; }

    bool m_bHasTrack = false;
    u32 m_uTrackId = 0;
    bool m_bSelectedForPlaylist = false;
    // The track's act is not unlocked yet: title, artist and pictures masked.
    bool m_bHidden = false;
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

namespace QuickPickMenus {
// "tdg.frontend.menus.data.QPPlaylistStatsData" with the count, the most a
// list holds and the two texts (no duration member when null) to the
// member's "setPlaylistStats"; nothing without a live member.
void SendPlaylistStats(const CMenu& menu, u32 count, const char* formatted, const char* duration);
}  // namespace QuickPickMenus

// What the quick-pick track menus share: the playlist and its panel, the
// five-row leaderboard of the highlighted track with its request delay,
// time-out and offline texts, and the song preview.
class CQuickPickCommonMenu : public CMenu {
    ENGINE_TYPE(CQuickPickCommonMenu)
public:
    enum EFilter : u32 { kFilterTop = 0, kFilterAroundMe = 1 };
    static constexpr u32 kRows = 5;
    static constexpr f32 kDefaultRequestDelay = 0.5f;
    static constexpr f32 kQueryTimeout = 30.0f;
    static constexpr f32 kPlaylistToggleSeconds = 10.0f;
    static constexpr const char* kTimeoutText = "STR_LEADERBOARD_CONNECTION_TIMEOUT";

    CQuickPickCommonMenu() = default;
    ~CQuickPickCommonMenu() override;

    void BindData() override;
    void Update(f32 dt, i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;

    void ShowPlaylist(bool show);
    void UpdatePlaylistStats();
    // Null text: the reason the online service cannot be used.
    void SetOfflineText(const char* text, bool stopTimeout);
    void ClearLeaderboard();
    void SetLeaderboardBusy(bool busy);
    void ShowPersonalBest();
    void RequestLeaderboard(i32 player);
    void OnLeaderboardRows(u32 status, const SLeaderboardMenuRow* rows, u32 count);
    // The playlist figures: "%d/%d" of the count and 10, and the total
    // length as "%dm %02ds".
    static void FormatStats(u32 count, CFixedString<16>& stats);
    static void FormatDuration(u64 milliseconds, CFixedString<32>& out);

    // Made on first use by the installed services; null without them.
    ILeaderboardMenuAdapter* GetAdapter();

    u8 m_bLeaderboardRequestPending = 0;
    f32 m_fLeaderboardRequestCountdown = 0.0f;
    f32 m_fLeaderboardRequestDelay = kDefaultRequestDelay;  // "Leaderboard Request Delay"
    SQuickPlaylist m_playlist;
    i32 m_iCurrentLeaderboardId = -1;
    u32 m_eFilter = kFilterTop;
    i32 m_iPendingQueryId = -1;
    FlashKit::Value m_LeaderboardData;
    FlashKit::Value m_PlaylistIds;
    CSongPreviewTimer* m_pSongPreviewTimer = nullptr;  // "Song Preview Timer", owned
    f32 m_fPlaylistToggleTimer = 0.0f;
    u8 m_bPlaylistShown = 0;
    u8 m_bPlatformSignedIn = 0;
    u8 m_bTimeoutStopped = 0;
    f32 m_fLeaderboardTimeout = -1.0f;

protected:
    CMenuScaleformData* LiveFlash() const;
    void CallFlash(const char* function, const FlashKit::Value* args = nullptr, u32 count = 0);
    // The player's highlighted option when it stands for a track.
    CQuickPickMenuOption* TrackOptionOf(i32 player) const;

private:
    void FillLeaderboardRows(const SLeaderboardMenuRow* rows, u32 count);

    ILeaderboardMenuAdapter* m_pLeaderboardAdapter = nullptr;
};

// The track list "QuickPick": one option per quick-play track, the song
// and playlist dialogs, the full leaderboard and playlist menus, and the
// start of a quick-play game with the playlist or a single track.
class CQuickPickMenu : public CQuickPickCommonMenu {
    ENGINE_TYPE(CQuickPickMenu)
public:
    static constexpr u32 kPlayCode = 16;
    static constexpr u32 kConcertMode = 3;  // the front end's exit kind
    static constexpr f32 kFadeSeconds = 0.3f;
    static constexpr const char* kAllTracksSetlist = "QBLive_Quickplay_AllTracks";
    static constexpr const char* kPlaylistMenu = "QuickPlayPlaylistMenu";
    static constexpr const char* kLeaderboardMenu = "QuickPlayLeaderboardMenu";
    // The song dialog's choices.
    static constexpr u32 kChoice1 = 0x10000, kChoice2 = 0x20000, kChoice3 = 0x40000, kChoice4 = 0x80000;

    CQuickPickMenu();
    ~CQuickPickMenu() override;

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void StartQuickPlay();
    // An index outside the option list means the player's highlighted one.
    void OpenLeaderboard(i32 player, i32 optionIndex);
    // The dialog's ticket; 0 when none was shown.
    u32 ShowSongDialog(i32 player, i32 optionIndex);
    void PlayPlaylist(i32 player);
    void GoToPlaylistMenu(i32 player);
    void GoToLeaderboardMenu(i32 player, i32 optionIndex);
    void OnSongDialogAnswer(CDialogRequest* request, u32 option);
    void OnOfflineWarningAnswer(CDialogRequest* request, u32 option);
    void OnGuitarDisconnected(u32, u32, u32, uptr slot);

    // The Flash callbacks' edits, on player 0's highlighted track.
    void AddHighlightedTrack();
    void RemoveHighlightedTrack();
    void ClearPlaylist();
    void StartNow();

    // -1 before after the "The " rule: artist order, "The " prefixes
    // stripped, case ignored; equal artists give +1.
    static i32 CompareTrackOptionsByArtist(const CQuickPickMenuOption& a, const CQuickPickMenuOption& b);
    static void SortKey(const char* artist, CFixedString<128>& out);

    i32 m_iDialogPlaylistIndex = -1;
    u8 m_bDialogTrackInPlaylist = 0;
    u8 m_bSingleTrackPlay = 0;
    // The next entry empties the playlist; a hand-over to the leaderboard
    // or playlist menu clears it, so that the list survives that visit.
    u8 m_bClearPlaylistOnEntry = 1;
    u32 m_bEntered = 0;

private:
    void AddToPlaylist(CDialogRequest* request);
    void ShowPlaylistFull(u32 player, i32 port);
    void SortOptions();
    void CloseOwnDialogs();
    i32 PortOf(i32 player) const;

    u32 m_uSongDialog = 0;
    u32 m_uOfflineDialog = 0;
};

// The choice between the performance and the score chaser modes: option 0
// and option 1 of the definition, handed to the movie with their own
// image and texts.
class CQuickPickGameModeMenu : public CMenu {
    ENGINE_TYPE(CQuickPickGameModeMenu)
public:
    static constexpr const char* kVectorClass = "Vector.<tdg.ui.menusystem::MenuOption>";
    static constexpr const char* kModeOptionClass = "tdg.frontend.menus.options.QPModeSelectOption";

    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;

    // False when the menu is not drawn by Flash.
    bool BuildOptionVector(FlashKit::Value& out) const;
};
