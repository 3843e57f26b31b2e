#pragma once
// The base of the channel mode's song menus: the songs a derived menu
// loaded, filtered and sorted into at most ten option rows, the playlist
// and the play records of on-demand play, the details dialog's state and
// the song credits. Derived menus fill m_AllSongs and call RefreshSongList.
// Game thread only; the genre query's rows arrive on the database worker.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"
#include "platform/flash/flash_kit.h"
#include "storage/asset/asset_manager.h"
#include "ui/menus/menu.h"

class CDialogRequest;
class CFieldList;
class CMenuOption;
class CSongPreviewTimer;
class CSqlShopItemBase;
class CTrackMenuOption;
struct STrackRecord;

// What the song menus read of a song's shop item (a track item) and of the
// channel session's favourites. The layers that own them install the real
// reader; without one no item reads as a track.
class ISongMenuTracks {
public:
    virtual ~ISongMenuTracks() = default;
    static ISongMenuTracks* Current();
    static void Install(ISongMenuTracks* tracks);

    // The item is a track item: the other accessors are only asked of those.
    virtual bool IsTrack(const CSqlShopItemBase& item) = 0;
    virtual u32 GetTrackId(const CSqlShopItemBase& item) = 0;
    virtual bool IsOwned(const CSqlShopItemBase& item) = 0;
    virtual u32 GetShopItemId(const CSqlShopItemBase& item) = 0;
    virtual const char* GetArtist(const CSqlShopItemBase& item) = 0;
    virtual const char* GetTitle(const CSqlShopItemBase& item) = 0;
    virtual u32 GetReleaseYear(const CSqlShopItemBase& item) = 0;
    virtual u32 GetMasterGenreId(const CSqlShopItemBase& item) = 0;
    // Milliseconds since the epoch.
    virtual i64 GetReleasedToCatalogue(const CSqlShopItemBase& item) = 0;
    virtual u32 GetPrice(const CSqlShopItemBase& item) = 0;
    // Where the preview starts, in seconds.
    virtual f64 GetPreviewTime(const CSqlShopItemBase& item) = 0;

    // The channel session's favourites.
    virtual bool IsFavourite(u32 trackId) = 0;
    virtual bool IsFavouritesQueryRunning() = 0;
    virtual u32 GetFavouriteCount() = 0;
    // The game's tutorial flag.
    virtual bool IsTutorial() { return false; }
};

class CSongMenu : public CMenu {
    ENGINE_TYPE(CSongMenu)
public:
    static constexpr u32 kMaxRows = 10;
    static constexpr u32 kMaxListed = 20;
    static constexpr u32 kNone = 0xFFFFFFFFu;
    static constexpr u32 kDefaultFilterPage = 6;
    // Kill-switch services.
    static constexpr u32 kSongPurchasingService = 14;
    static constexpr u32 kFavouritesService = 20;
    // Navigation codes of the menu.
    static constexpr u32 kCodeFilter = 15;
    static constexpr u32 kCodePlay = 16;
    // Filter dialog answers.
    static constexpr u32 kFilterReset = 0x2000;
    static constexpr u32 kFilterApply = 0x4000;
    static constexpr u32 kNewSongWindowMs = 2419200000u;  // 28 days
    static constexpr const char* kCatalogueMenu = "SongCatalogueMenu";

    // One song of the catalogue the derived menu loaded.
    struct SSongEntry {
        enum EFlags : u32 {
            kInPlaylist = 1u << 0,
            kOwned = 1u << 1,
            kFavourite = 1u << 2,
        };
        CSqlShopItemBase* song = nullptr;  // a track item, not owned
        u32 flags = 0;
        u32 medal = 0;
    };

    // A song the next on-demand play holds.
    struct SPlayRecord {
        u32 trackId = 0;
        u32 shopItemId = 0;
        u8 ownedOrBought = 0;
    };

    // What the list shows or will show.
    struct SSongFilter {
        enum ESort : u32 { kSortArtist = 0, kSortTitle = 1, kSortLatest = 2 };
        u32 reserved = 0;
        u32 favourites = 0;
        u32 genre = 0;
        u32 era = 0;
        u32 artistInitial = 0;  // 1 to 26: "A" to "Z"
        u32 titleInitial = 0;
        u32 owned = 0;
        u32 sort = 0;
        u32 highlight = 0xFFFFFFFFu;
    };

    // Release-year bounds of an era, inclusive; 0 and 0 outside 1 to 10.
    struct SEraBounds {
        u32 lower = 0;
        u32 upper = 0;
    };
    static SEraBounds GetEraBounds(u32 era);
    // The dialog's name of an era: "STR_%u_TO_PRESENT", "STR_%uS" or
    // "STR_%u_TO_%u"; "STR_ALL" for 0.
    static CFixedString<32> GetEraName(u32 era);

    CSongMenu();
    ~CSongMenu() override;
    // "Song Preview Timer"; the derived menus declare the same.
    static void DeclareSongMenuFields(CFieldList& fields);

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // The object the details dialog passes to its panel; none in the base.
    virtual FlashKit::Value GetDetailsDataObject(CSqlShopItemBase* song);
    virtual void OnDetailsDialogShown(u32 dialogId);
    // One option for a row of the list or of the playlist panel; none in
    // the base.
    virtual CMenuOption* CreateTrackOption();

    // The list and its rows.
    void RefreshSongList(const SSongFilter& filter);
    void PopulateRows(u32 firstRow, u32 highlight);
    CMenuOption* GetRowOption(u32 row);
    // The entry a filtered row shows, or null.
    SSongEntry* GetFilteredEntry(u32 row) const;
    // The track option of a row when it has a song, else null.
    CTrackMenuOption* GetRowTrackOption(u32 row) const;
    // The first entry of the full list with that track id, or null.
    SSongEntry* FindEntry(u32 trackId) const;
    // Takes the entry (appended to m_AllSongs; freed on exit).
    void AddSong(CSqlShopItemBase* song);
    // The "no songs in my songs" dialog the profile menu shows.
    static u32 ShowNoMySongsDialog(CMenu* menu, i32 player);
    static void OnNoMySongsAnswer(CDialogRequest* request, u32 result);

    // Filters and sorting.
    void ApplyFilter(const SSongFilter& filter, bool force, bool commitWhenEmpty);
    void ResetFilter();
    void RequestGenres();
    u32 ShowFilterDialog(i32 player, u32 page, bool noExternalDisplay);
    void OnFilterDialogAnswer(CDialogRequest* request, u32 result);
    static bool CompareByArtist(const SSongEntry* a, const SSongEntry* b);
    static bool CompareByTitle(const SSongEntry* a, const SSongEntry* b);
    static bool CompareLatest(const SSongEntry* a, const SSongEntry* b);
    void SortFilteredSongs(u32 sort);

    // Playlist and play tokens.
    void AddToPlaylist(SSongEntry* entry);
    void RemoveFromPlaylist(SSongEntry* entry);
    void ClearPlaylist(bool refresh);
    void ShowPlaylistPanel(bool show);
    void UpdatePlaylistPanelTimer(f32 dt);
    void UpdatePlaylistStats();
    bool IsPlaylistTrack(u32 trackId) const;
    bool IsRowOwnedOrBought(u32 row) const;
    u32 GetPlayCost(u32 row) const;
    void UpdatePlayCost(i32 player);
    bool HasEnoughTokens(i32 player) const;
    void UpdatePlayTokenDisplay();
    void PlayHighlightedSong(i32 player, bool fromDetails);
    void ConfirmAndPlay(i32 player, bool confirmSetList);
    void OnConfirmPlaySetListAnswer(CDialogRequest* request, u32 result);
    void OnInsufficientTokensAnswer(CDialogRequest* request, u32 result);
    void ShowQuitOnDemandDialog(i32 player);
    void OnQuitOnDemandAnswer(CDialogRequest* request, u32 result);
    void PlayWithConfirmation(i32 player);
    void OnSkipConfirmationInput(CDialogRequest* request, u32 code);
    void OnSkipConfirmationAnswer(CDialogRequest* request, u32 result);
    void ShowClearPlaylistConfirmation(i32 player);
    void OnClearPlaylistAnswer(CDialogRequest* request, u32 result);
    void StorePlayRecords();
    void RestorePlaylist();
    void StartOnDemandPlay();
    void OnInventoryUpdated();
    void OnItemAcquired(u32 context, u32 kind, u32 reserved, uptr value);

    // Details, credits, favourites and purchase.
    u32 ShowSongDetailsDialog(i32 player, u32 row);
    void OnDetailsDialogAnswer(CDialogRequest* request, u32 result);
    void OnPlayClearPlaylistInput(CDialogRequest* request, u32 code);
    void OnPlayClearPlaylistAnswer(CDialogRequest* request, u32 result);
    void OnPurchaseAnswer(CDialogRequest* request, u32 result);
    void OnInsufficientFundsAnswer(CDialogRequest* request, u32 result);
    void SetFavourite(bool make, u32 trackId, i32 player, bool refresh);
    void AddFavourite(SSongEntry* entry);
    void RemoveFavourite(SSongEntry* entry);
    void RequestCredits(u32 trackId, CSqlShopItemBase* song);
    u32 ShowCreditsDialog(i32 player);
    void UpdateCredits();
    void OpenSongGoals(i32 player);
    void OpenSongCredits(i32 player);
    void OpenSongLeaderboard(i32 player);

    // Whether no external display is active.
    static bool IsNoExternalDisplay();

    InventoryUpdatedCallback m_InventoryCallback;
    BankBalanceUpdatedCallback m_BankBalanceCallback;
    u32 m_bStartPlayPending = 0;
    u32 m_uSelectedSongId = kNone;
    u32 m_uSelectedRow = 0;
    CSongPreviewTimer* m_pSongPreviewTimer = nullptr;  // "Song Preview Timer", owned
    PodArray<SSongEntry*> m_FilteredSongs;
    PodArray<SSongEntry*> m_AllSongs;  // owned
    Pointer<SqlRequest> m_pGenreRequest;
    PodArray<u32> m_GenreIds;
    u32 m_bGenresLoaded = 0;
    CFixedArray<CMenuOption*, kMaxListed> m_PurchasedOptions;
    CFixedArray<u32, kMaxListed> m_PlaylistIds;
    CFixedArray<CMenuOption*, kMaxListed> m_PlaylistOptions;
    CFixedArray<SPlayRecord, kMaxListed> m_PlayRecords;
    u8 m_bDetailsInPlaylist = 0;
    i32 m_iDetailsPlayRecord = -1;
    f32 m_fPlaylistPanelTimer = 0.0f;
    u8 m_bPlaylistPanelShown = 0;
    u8 m_bDetailsFavourite = 0;
    PodArray<CMenuOption*> m_DerivedOptions;
    SSongFilter m_AppliedFilter;
    SSongFilter m_PendingFilter;
    u32 m_bNewSongsOnly = 0;
    u32 m_bGenreFixed = 0;
    u32 m_bEraFixed = 0;
    u32 m_bReopenFilterDialog = 0;
    u32 m_uFilterDialogPage = kDefaultFilterPage;
    // Open the page's option with its value list shown.
    u8 m_bFilterDialogPageOpen = 0;
    u8 m_bPlayingFromDetails = 0;
    u8 m_bCameFromOtherMenu = 0;
    u32 m_uReturnSongId = kNone;
    u32 m_uPurchaseDialogId = 0;
    Pointer<CAssetManager::CArchiveBatch> m_pCreditsBatch;
    u32 m_eCreditsBatchState = 0;
    STrackRecord* m_pCreditsTrack = nullptr;  // owned
    u32 m_uCreditsDialogId = 0;
    u8 m_bCreditsRequested = 0;
    u8 m_bCreditsShown = 0;
    FlashKit::Value m_PlaylistTracks = FlashKit::Value::Null();  // "Vector.<tdg.ui.menusystem.MenuOption>"
    FlashKit::Value m_LocaleItem = FlashKit::Value::Null();      // "tdg.qbtv.songs.items.SongsLocaleItem"
    FlashKit::Value m_StringVector = FlashKit::Value::Null();    // "Vector.<String>"
    FlashKit::Value m_StatsItem = FlashKit::Value::Null();       // "tdg.qbtv.songs.items.SongStatsItem"
    u32 m_uHighlightedSongRow = kNone;
    u32 m_uFirstRow = 0;
    u32 m_uRefreshRow = 0;
    PodArray<CMenuOption*> m_ExtraOptions;  // owned
    // What the open details dialog's panel reads (its request's record).
    FlashKit::Value m_DetailsDataObject = FlashKit::Value::Null();

private:
    // Cuts the rows to count. The rows cut may still be queued for play or
    // bought: they live on, out of the list, until the menu is left.
    void RetireRowsFrom(u32 count);
    void DestroyRetiredRows();
    PodArray<CMenuOption*> m_RetiredOptions;
    u32 OnGenreRow(SqlStatement* row);
    void OnGenresDone();
    bool m_bItemAcquiredSubscribed = false;
};
