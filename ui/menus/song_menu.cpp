/*
 * Runs a menu that lists songs and lets the player preview, pick and play them. AddSong collects
 * entries, RefreshSongList marks them as owned or favourite and applies the pending filter, and
 * PopulateRows binds a window of the filtered songs to a small set of reused options. Track facts
 * come from the installed ISongMenuTracks, which may be absent, so its users test for null.
 * OnEnter decides whether a playlist survives a visit to the shop; OnExit clears the rows first
 * and then deletes the entries. Derived menus supply the row options and the details object.
 */
#include "ui/menus/song_menu.h"

#include "core/event/event_manager.h"
#include "core/string/text_utils.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/track_listing.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "platform/display_host.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_catalogue_menu.h"

#include <cstdio>

namespace {

// Install only stores the pointer and nothing here deletes it, so the installer must keep the
// object alive until it installs another or null.
ISongMenuTracks* g_tracks = nullptr;

constexpr const char* kItemAcquired = "EVENT_INVENTORY_ITEM_ACQUIRED";

// Null when the menu has no Scaleform render data, so each caller tests the result.
CMenuScaleformData* FlashOf(const CMenu& menu) { return ObjectAs<CMenuScaleformData>(menu.GetRenderData()); }

}  // namespace

ISongMenuTracks* ISongMenuTracks::Current() { return g_tracks; }
void ISongMenuTracks::Install(ISongMenuTracks* tracks) { g_tracks = tracks; }

void CSongMenu::DeclareSongMenuFields(CFieldList& f) {
    // The menu owns whatever this field holds, as the destructor deletes it. It may stay null, so
    // each use tests it first.
    Fields::Object(f, "Song Preview Timer", &CSongMenu::m_pSongPreviewTimer);
}

ENGINE_REGISTER_TYPE(CSongMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CSongMenu>, &CSongMenu::DeclareSongMenuFields);

CSongMenu::CSongMenu() {
    m_AppliedFilter = SSongFilter();
    m_PendingFilter = SSongFilter();
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Subscribe(kItemAcquired, EventDelegate(this, &CSongMenu::OnItemAcquired));
        // Remembered so that the destructor unsubscribes only what was really subscribed; a menu
        // made before the event manager is ready gets no such event.
        m_bItemAcquiredSubscribed = true;
    }
}

CSongMenu::~CSongMenu() {
    if (m_bItemAcquiredSubscribed)
        EventManager::Instance().Unsubscribe(kItemAcquired, EventDelegate(this, &CSongMenu::OnItemAcquired));
    if (m_pGenreRequest) {
        if (InventoryCache::IsInventoryReady()) InventoryCache::GetInventory()->CancelRequest(m_pGenreRequest);
        // Without a ready inventory the request may still be queued: its
        // delegates are emptied so that nothing of this menu runs again.
        m_pGenreRequest->Reset();
        m_pGenreRequest = Pointer<SqlRequest>();
    }
    {
        CFixedString<128> name;
        // Built from the menu's id in upper case: "SongMenu" posts EVENT_FE_MENU_SONGMENU_EXITED.
        // It is posted when the menu is destroyed, not from OnExit.
        name.Format("EVENT_FE_MENU_%s_EXITED", id.c_str());
        MakeUpperUtf8(name);
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) events.Post(CEventName(name.c_str()), EventArgNone);
    }
    delete m_pSongPreviewTimer;
    m_pSongPreviewTimer = nullptr;
    if (m_pCreditsTrack) CTrackListing::DeleteTrackRecord(m_pCreditsTrack);
    m_pCreditsTrack = nullptr;
    m_pCreditsBatch = Pointer<CAssetManager::CArchiveBatch>();
    m_PlaylistTracks.SetUndefined();
    m_LocaleItem.SetUndefined();
    m_StringVector.SetUndefined();
    m_StatsItem.SetUndefined();
    // m_AllSongs owns the entries; m_FilteredSongs points to the same ones and is only released,
    // since deleting through both would free them twice.
    for (SSongEntry* entry : m_AllSongs) delete entry;
    m_AllSongs.Release();
    m_FilteredSongs.Release();
    m_GenreIds.Release();
    m_DerivedOptions.Release();
    for (CMenuOption* option : m_ExtraOptions) delete option;
    m_ExtraOptions.Release();
    // Retired rows are no longer among the menu's options, so they need their own deletion.
    DestroyRetiredRows();
    m_RetiredOptions.Release();
    m_PurchasedOptions.Clear();
    m_PlaylistIds.Clear();
    m_PlaylistOptions.Clear();
    m_PlayRecords.Clear();
}

// The plain menu has no details object, shows nothing more with the dialog and makes no rows;
// derived menus override these three.
FlashKit::Value CSongMenu::GetDetailsDataObject(CSqlShopItemBase*) { return FlashKit::Value::Null(); }

void CSongMenu::OnDetailsDialogShown(u32) {}

CMenuOption* CSongMenu::CreateTrackOption() { return nullptr; }

bool CSongMenu::IsNoExternalDisplay() { return !DisplayHost::IsExternalDisplayActive(); }

// Only collects: the entry gets its owned and favourite flags and its place in the list when
// RefreshSongList runs.
void CSongMenu::AddSong(CSqlShopItemBase* song) {
    auto* entry = new SSongEntry;
    entry->song = song;
    m_AllSongs.PushBack(entry);
}

// Null past the end, so PopulateRows can ask for firstRow + row without checking the sum.
CSongMenu::SSongEntry* CSongMenu::GetFilteredEntry(u32 row) const {
    return row < m_FilteredSongs.Count() ? m_FilteredSongs[row] : nullptr;
}

// A linear search by track id over all songs, filtered out or not; of duplicates the first wins.
CSongMenu::SSongEntry* CSongMenu::FindEntry(u32 trackId) const {
    ISongMenuTracks* tracks = ISongMenuTracks::Current();
    if (!tracks) return nullptr;
    for (SSongEntry* entry : m_AllSongs)
        if (entry && entry->song && tracks->GetTrackId(*entry->song) == trackId) return entry;
    return nullptr;
}

// An option without a shop item counts as no track, so callers can dereference GetShopItem() on
// any result that is not null.
CTrackMenuOption* CSongMenu::GetRowTrackOption(u32 row) const {
    auto* option = ObjectAs<CTrackMenuOption>(GetOption(row));
    return option && option->GetShopItem() ? option : nullptr;
}

// ---- life cycle ----

void CSongMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_PurchasedOptions.Clear();
    // The song to return to survives only an entry from the shop. Any other way in, or no previous
    // menu, forgets it, and the playlist is then cleared below.
    if (!fromMenu || !ObjectAs<CQBTVShopMenu>(fromMenu)) m_uReturnSongId = kNone;
    m_InventoryCallback.Bind(CEventCallback::Callback(this, &CSongMenu::OnInventoryUpdated), true);
    m_BankBalanceCallback.Bind(CEventCallback::Callback(this, &CSongMenu::UpdatePlayTokenDisplay), true);
    if (m_uReturnSongId == kNone) {
        ClearPlaylist(false);
        m_bPlayingFromDetails = 0;
    }
    // Stays 0 both for the shop and when there is no previous menu; RefreshSongList then restores
    // the playlist.
    m_bCameFromOtherMenu = fromMenu && fromMenu->GetTypeInfo() != &CQBTVShopMenu::s_TypeInfo ? 1 : 0;
    ShowPlaylistPanel(false);
    CMenu::OnEnter(fromMenu, player);
}

void CSongMenu::OnExit(CMenu* toMenu, i32 player) {
    if (m_pCreditsTrack) CTrackListing::DeleteTrackRecord(m_pCreditsTrack);
    m_pCreditsTrack = nullptr;
    if (m_pCreditsBatch) {
        // A batch still waiting or loading is told to stop; one that
        // finished is only let go.
        if (m_pCreditsBatch->CancelUnsubmitted()) {
            if (CAssetManager::Exists()) CAssetManager::Get()->WakeLoader();
        } else {
            m_pCreditsBatch->Cancel();
        }
        m_pCreditsBatch = Pointer<CAssetManager::CArchiveBatch>();
    }
    StorePlayRecords();
    m_InventoryCallback.Unbind();
    if (m_pSongPreviewTimer) m_pSongPreviewTimer->Stop();

    // Shop items are taken off the rows before the options and, further down, the song entries go,
    // so no row is left holding an item of a deleted entry.
    for (u32 i = 0; i < GetOptionCount(); ++i)
        if (auto* shop = ObjectAs<CShopMenuOption>(GetOption(i))) shop->ClearShopItem();
    for (CMenuOption* option : m_ExtraOptions) {
        if (auto* shop = ObjectAs<CShopMenuOption>(option)) shop->ClearShopItem();
        delete option;
    }
    // The movie's side drops its options while the menu's own still exist; the next line removes
    // those.
    if (CMenuScaleformData* flash = FlashOf(*this)) flash->ClearOptions();
    ClearOptions();
    DestroyRetiredRows();
    m_ExtraOptions.Clear();
    m_PlaylistOptions.Clear();
    m_PurchasedOptions.Clear();
    for (SSongEntry* entry : m_AllSongs) delete entry;
    m_AllSongs.Clear();
    m_FilteredSongs.Clear();
    CMenu::OnExit(toMenu, player);
}

void CSongMenu::CreateRenderMember() {
    // Asked for early because the filter dialog opens only once the genres are loaded.
    RequestGenres();
    CMenu::CreateRenderMember();
    CMenuScaleformData* flash = FlashOf(*this);
    if (!flash) return;
    const u32 movie = flash->GetMovieId();
    // The IsSet tests keep objects made by an earlier call, so each of the three is created once
    // and then reused.
    if (!m_PlaylistTracks.IsSet())
        CScaleformManager::CreateObject(&movie, &m_PlaylistTracks, "Vector.<tdg.ui.menusystem.MenuOption>");
    if (!m_StringVector.IsSet())
        CScaleformManager::CreateObject(&movie, &m_StringVector, "Vector.<String>");
    if (!m_LocaleItem.IsSet())
        CScaleformManager::CreateObject(&movie, &m_LocaleItem, "tdg.qbtv.songs.items.SongsLocaleItem");
}

// ---- the list ----

void CSongMenu::RefreshSongList(const SSongFilter&) {
    ISongMenuTracks* tracks = ISongMenuTracks::Current();
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    // Without session hooks the favourites service counts as available. When it is unavailable
    // every song loses its favourite flag below.
    const bool favourites = !hooks || hooks->IsServiceAvailable(kFavouritesService);
    for (SSongEntry* entry : m_AllSongs) {
        if (!entry || !entry->song || !tracks) continue;
        if (tracks->IsOwned(*entry->song))
            entry->flags |= SSongEntry::kOwned;
        else
            entry->flags &= ~u32(SSongEntry::kOwned);
        if (favourites && tracks->IsFavourite(tracks->GetTrackId(*entry->song)))
            entry->flags |= SSongEntry::kFavourite;
        else
            entry->flags &= ~u32(SSongEntry::kFavourite);
    }
    m_AppliedFilter = m_PendingFilter;
    // Written after the copy, so the last selected song overrides any highlight in the pending
    // filter.
    m_AppliedFilter.highlight = m_uSelectedSongId;
    ApplyFilter(m_AppliedFilter, true, true);
    // The playlist comes back after the filter has chosen the songs and before UpdateOptions
    // redraws them; the highlight goes last, when the rows are up to date.
    if (!m_bCameFromOtherMenu) RestorePlaylist();
    UpdateOptions(0);
    RefreshHighlight(0, false);
}

CMenuOption* CSongMenu::GetRowOption(u32 row) {
    if (row >= kMaxRows) return nullptr;
    if (row < GetOptionCount()) return GetOption(row);
    // Rows grow one at a time: with three options, rows 0 to 2 are reused, row 3 is created and
    // row 5 gives null. Callers must therefore go upwards from row 0.
    if (row != GetOptionCount()) return nullptr;
    CMenuOption* option = CreateTrackOption();
    if (option) AddOption(option);
    return option;
}

void CSongMenu::PopulateRows(u32 firstRow, u32 highlight) {
    IInventory* inventory = InventoryCache::GetInventory();
    IBankBalance* balance = BankBalanceCache::GetBankBalance();
    const u32 count = m_FilteredSongs.Count();
    for (u32 row = 0; row < kMaxRows; ++row) {
        // The list is shorter than the rows. With three songs and eight options, row 3 retires
        // options 3 to 7 and ends the loop.
        if (row >= count) {
            if (GetOptionCount() > count) RetireRowsFrom(count);
            break;
        }
        auto* option = ObjectAs<CTrackMenuOption>(GetRowOption(row));
        // Row r shows filtered song firstRow + r, so scrolling moves the songs through the same
        // options.
        SSongEntry* entry = GetFilteredEntry(firstRow + row);
        if (!option || !entry || !entry->song) continue;
        option->SetSelectedForPlayList((entry->flags & SSongEntry::kInPlaylist) != 0);
        option->m_bInLocker = (entry->flags & SSongEntry::kOwned) != 0;
        option->m_bInFavourites = (entry->flags & SSongEntry::kFavourite) != 0;
        option->SetShopItem(entry->song);
        option->SetInventoryAndBankBalance(inventory, balance);
    }
    // Sent once, after the loop, so the movie sees the rows with their new songs and flags.
    if (IMenuRenderData* render = GetRenderData()) render->PopulateOptions(i32(highlight));
}

// Empty on purpose: PopulateRows fills the options and passes them to the render data itself.
void CSongMenu::PopulateOptions(i32) {}

// The surplus options are moved aside rather than deleted, so a pointer to one stays valid until
// OnExit or the destructor calls DestroyRetiredRows.
void CSongMenu::RetireRowsFrom(u32 count) { DetachOptions(count, m_RetiredOptions); }

void CSongMenu::DestroyRetiredRows() {
    for (CMenuOption* option : m_RetiredOptions) {
        if (auto* shop = ObjectAs<CShopMenuOption>(option)) shop->ClearShopItem();
        delete option;
    }
    // Emptied so that the destructor's call after an OnExit deletes nothing twice.
    m_RetiredOptions.Clear();
}

// ---- per frame and input ----

void CSongMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (m_bStartPlayPending) StartOnDemandPlay();
    if (IsMenuPlayer(player) && m_pSongPreviewTimer) {
        const u32 row = GetHighlight(player);
        // The highlight may lie beyond the rows, as in an empty list; the preview timer then gets
        // no time this frame.
        if (row < GetOptionCount()) {
            auto* option = ObjectAs<CTrackMenuOption>(GetOption(row));
            m_pSongPreviewTimer->Update(dt, option && option->m_bInFavourites);
        }
    }
    UpdatePlaylistPanelTimer(dt);
    UpdateCredits();
    if (m_bCreditsRequested) {
        // Lowered before anything opens, so one request opens the credits once. With an external
        // display they come as a dialog, otherwise as a menu of their own.
        m_bCreditsRequested = 0;
        if (IsNoExternalDisplay())
            OpenSongCredits(player);
        else
            m_uCreditsDialogId = ShowCreditsDialog(player);
    }
    // A reopening asked for before the genres are in waits here until they are.
    if (m_bGenresLoaded && m_bReopenFilterDialog)
        ShowFilterDialog(player, m_uFilterDialogPage, IsNoExternalDisplay());

    ISongMenuTracks* tracks = ISongMenuTracks::Current();
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    const bool favourites = !hooks || hooks->IsServiceAvailable(kFavouritesService);
    // While the favourites query runs a count of 0 proves nothing, so the filter is dropped only
    // after it has finished.
    if (favourites && tracks && !tracks->IsFavouritesQueryRunning() && tracks->GetFavouriteCount() == 0 &&
        m_AppliedFilter.favourites == 1) {
        // The last favourite went elsewhere: the favourites-only list has
        // nothing left to show.
        m_AppliedFilter.favourites = 0;
        ApplyFilter(m_AppliedFilter, false, false);
        UpdateOptions(player);
    }
}

void CSongMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    // Each highlight gives the playlist panel a fresh ten seconds.
    m_fPlaylistPanelTimer = 10.0f;
    const u32 row = index >= 0 ? u32(index) : kNone;
    CTrackMenuOption* option = GetRowTrackOption(row);
    ISongMenuTracks* tracks = ISongMenuTracks::Current();
    if (option && tracks) {
        // The panel follows the highlight but is called only on a change, so moving between two
        // playlist songs does not show it again.
        const bool listed = IsPlaylistTrack(tracks->GetTrackId(*option->GetShopItem()));
        if (listed && !m_bPlaylistPanelShown)
            ShowPlaylistPanel(true);
        else if (!listed && m_bPlaylistPanelShown)
            ShowPlaylistPanel(false);
    }
    if (m_pSongPreviewTimer && option && tracks) {
        // The preview is named by the track id in decimal, so track 1234 becomes "1234". Sixteen
        // characters hold the ten digits of the largest u32 and the terminator.
        CFixedString<16> name;
        name.Format("%u", tracks->GetTrackId(*option->GetShopItem()));
        m_pSongPreviewTimer->SetPendingTrack(name.c_str(), true, tracks->GetPreviewTime(*option->GetShopItem()));
    }
    UpdatePlayCost(player);
}

void CSongMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const u32 row = index >= 0 ? u32(index) : kNone;
    CTrackMenuOption* option = GetRowTrackOption(row);
    ISongMenuTracks* tracks = ISongMenuTracks::Current();
    // kNone when the row holds no track. RefreshSongList uses this id as the filter's highlight,
    // which brings the player back to the song.
    m_uSelectedSongId = option && tracks ? tracks->GetTrackId(*option->GetShopItem()) : kNone;
    m_uSelectedRow = m_uHighlightedSongRow;
    const u32 dialog = ShowSongDetailsDialog(player, row);
    // The timer is given the dialog's id, so the dialog must be shown first.
    if (m_pSongPreviewTimer) m_pSongPreviewTimer->OnPreviewDialogShown(dialog);
}

// The filter and play codes end here and never reach the base class: filter does nothing until the
// genres are loaded, and play works only with an external display.
void CSongMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    switch (input->code) {
        case SMenuInput::kBack:
            if (m_PlayRecords.Count() != 0) {
                // With play records present, back becomes a question about clearing the playlist.
                // The code is blanked so that whoever reads this input next does not also go back.
                input->code = SMenuInput::kNone;
                ShowClearPlaylistConfirmation(player);
                return;
            }
            break;
        case kCodeFilter:
            if (m_bGenresLoaded) ShowFilterDialog(player, kDefaultFilterPage, IsNoExternalDisplay());
            return;
        case kCodePlay:
            if (!IsNoExternalDisplay()) PlayWithConfirmation(player);
            return;
        default:
            break;
    }
    CMenu::HandleInput(input, player, touch);
}

void CSongMenu::SetupLegend(i32 player) {
    AddLegendItem("1", "STR_SELECT");
    ISongMenuTracks* tracks = ISongMenuTracks::Current();
    const bool tutorial = tracks && tracks->IsTutorial();
    // IsMenuPlayer is tested before GetStack, so an unknown player gets no back entry; neither
    // does a menu at the bottom of its stack or a running tutorial.
    const bool canGoBack = owner && IsMenuPlayer(player) && owner->GetStack(player).depth != 0;
    if (!tutorial && canGoBack) AddLegendItem("2", "STR_BACK");
    AddLegendItem("3", "STR_FILTER");
}

// ---- the profile menu's dialog ----

u32 CSongMenu::ShowNoMySongsDialog(CMenu* menu, i32 player) {
    if (!menu) return 0;
    CDialogRequest request;
    request.title.Assign("STR_NOT_ADDED_ANY_SONGS_2_MYSNGS");
    request.message.Assign("STR_YOU_CAN_ADD_MORE_SONGS_GO_THERE");
    request.player = 0;
    if (menu->owner && IsMenuPlayer(player)) request.port = menu->owner->GetStack(player).port;
    request.AddOptionById(DialogOptions::kOk);
    request.AddOptionById(DialogOptions::kCancel);
    request.defaultOption = DialogOptions::kCancel;
    // The player index travels as u32 and is cast back in OnNoMySongsAnswer; a negative index
    // survives the round trip and is refused there.
    request.userWords[0] = u32(player);
    // The answer goes to the song menu found at the time; the caller's menu
    // is remembered by the request.
    request.record = menu;
    // A static function rather than a delegate bound to a menu, so the dialog can be shown from a
    // menu that is not a song menu.
    request.resultCallback = DialogResultFn::FromFunction(&CSongMenu::OnNoMySongsAnswer);
    CDialogRequest* stored = CDialogManager::Get().ShowDialog(request);
    // Zero tells the caller that no dialog was stored.
    return stored ? CDialogManager::Get().GetTicket(stored) : 0;
}

void CSongMenu::OnNoMySongsAnswer(CDialogRequest* request, u32 result) {
    if (!request || result != DialogOptions::kOk) return;
    auto* menu = const_cast<CMenu*>(static_cast<const CMenu*>(request->record));
    const i32 player = i32(request->userWords[0]);
    // The owner and the player are tested again because the answer comes later than the question.
    if (!menu || !menu->owner || !IsMenuPlayer(player)) return;
    if (auto* catalogue = ObjectAs<CSongCatalogueMenu>(menu->owner->FindMenu(HashName(kCatalogueMenu))))
        catalogue->ResetFilter();
    const HashName name(kCatalogueMenu);
    // Only a menu with a transition to the catalogue switches to it; for any other menu the answer
    // has no further effect.
    if (SMenuReference* transition = menu->FindTransition(name)) {
        menu->SetPendingTransition(player, name);
        transition->push = 1;
    }
}
