// The song menus' playlist and its side panel, the play records of the next
// on-demand play, the play cost and token display, the confirmations before
// play and the start of on-demand play.
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/services/on_demand_play_settings.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/qbtv_game_mode.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_menu.h"
#include "ui/menus/song_menu_dialogs.h"
#include "ui/menus/song_play_services.h"

using FlashKit::Value;

namespace {

// Keeps three lists in step: m_PlaylistIds holds the marked songs, m_PlayRecords what the next
// play will contain, and m_PlaylistOptions the options its token cost is counted from. A play
// request enters at PlayWithConfirmation, passes PlayNow and ConfirmAndPlay, and ends by raising
// m_bStartPlayPending, sometimes only after a dialog's callback has resumed it. StartOnDemandPlay
// turns the records into a request, adds the game mode, empties the lists and lowers the flag.
// StorePlayRecords and RestorePlaylist carry the track ids through COnDemandPlaySettings, so a
// queue can be rebuilt from ids alone.
constexpr f32 kPanelSeconds = 10.0f;
// The panel and its statistics show at most this many songs.
constexpr u32 kPanelSongs = 10;
// A marker for the Flash side, not an amount. Code that compares a cost with the tokens must test
// the play pass first, as HasEnoughTokens and ConfirmAndPlay do, since no token count could exceed
// this value.
constexpr u32 kPlayPassCost = 0xFFFFFFFFu;
// Ties the check box made in PlayWithConfirmation to the two callbacks that look it up by id, so
// it must differ from the ids of the other options in that dialog.
constexpr u32 kNeverShowOption = 0x10000;
constexpr u32 kTrackItemType = 10;
constexpr const char* kStatsClass = "tdg.qbtv.songs.items.SongStatsItem";
constexpr const char* kPlayTokensMenu = "QBTVPlayTokensMenu";

ISongMenuTracks* Tracks() { return ISongMenuTracks::Current(); }

// A true result also proves that Tracks() is not null, which is why the helpers below use Tracks()
// without testing it again.
bool IsTrackSong(const CSqlShopItemBase* song) {
    ISongMenuTracks* tracks = Tracks();
    return song && tracks && tracks->IsTrack(*song);
}

u32 TrackIdOf(const CSqlShopItemBase* song) { return IsTrackSong(song) ? Tracks()->GetTrackId(*song) : CSongMenu::kNone; }

bool IsOwnedSong(const CSqlShopItemBase* song) { return IsTrackSong(song) && Tracks()->IsOwned(*song); }

// The game's tutorial flag.
bool IsTutorial() { return Tracks() && Tracks()->IsTutorial(); }

// The track option and its song, when the option holds a track item.
CSqlShopItemBase* SongOf(const CTrackMenuOption* option) {
    // A result that is not null is known to be a track, so callers may pass it on to TrackIdOf or
    // GetShopItemId without another test.
    CSqlShopItemBase* song = option ? option->GetShopItem() : nullptr;
    return IsTrackSong(song) ? song : nullptr;
}

// Until the inventory is ready this is null, and the helpers below then report no play pass and
// zero tokens.
IInventory* ReadyInventory() { return InventoryCache::IsInventoryReady() ? InventoryCache::GetInventory() : nullptr; }

bool IsPlayPassActive() {
    IInventory* inventory = ReadyInventory();
    return inventory && inventory->IsPlayPassActive();
}

u32 PlayTokens() {
    IInventory* inventory = ReadyInventory();
    return inventory ? inventory->GetPlayTokens() : 0;
}

// Does nothing while the menu has no live Flash data, so callers need no check of their own.
void Call(const CMenu& menu, const char* function, const Value* args = nullptr, u32 count = 0) {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(&menu))
        flash->GetMemberObject().Invoke(function, nullptr, args, count);
}

void CallWith(const CMenu& menu, const char* function, const Value& arg) { Call(menu, function, &arg, 1); }

void PostPayload(const char* name, IObject* payload) {
    if (EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload, kEventArgPayload2));
}

}  // namespace

// ---- the dialogs ----

CDialogRequest SongMenuDialogs::Make(const CMenu& menu, i32 player, const char* title, const char* message) {
    // A player outside the menu range becomes player 0, and the port is then taken from that
    // player's stack. Null texts become empty strings.
    CDialogRequest r;
    r.title.Assign(title ? title : "");
    r.message.Assign(message ? message : "");
    r.player = IsMenuPlayer(player) ? u32(player) : 0;
    r.port = menu.owner ? menu.owner->GetStack(i32(r.player)).port : 0;
    return r;
}

// Cancel is the default, so confirming without moving the highlight declines.
void SongMenuDialogs::AddOkCancel(CDialogRequest& r) {
    r.AddOptionById(DialogOptions::kOk);
    r.AddOptionById(DialogOptions::kCancel);
    r.defaultOption = DialogOptions::kCancel;
}

u32 SongMenuDialogs::Show(CDialogRequest& r) {
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    if (!stored) {
        // The dialog manager did not take the request, so its options are still this function's to
        // release. The 0 returned here stands for no ticket.
        r.ReleaseOptions();
        return 0;
    }
    return dialogs.GetTicket(stored);
}

void SongMenuDialogs::ToggleCheckBoxOnSelect(CDialogRequest* request, u32 code, u32 boxId) {
    if (!request) return;
    // Set again on each input, because an earlier toggle may have left it at 0. Selecting the box
    // turns it to 0 and keeps the dialog open; moving to Ok and selecting that finds it back at 1,
    // and the dialog may close.
    request->closeOnSelect = 1;
    if (code != SMenuInput::kSelect || request->highlight >= request->optionCount) return;
    auto* box = ObjectAs<CCheckBoxDialogOption>(request->options[request->highlight]);
    if (!box || box->id != boxId) return;
    box->SetChecked(!box->checked);
    request->closeOnSelect = 0;
    if (CDialogManager::Exists()) CDialogManager::Get().UpdateDialog(request, *request);
}

// Returns false, with nothing changed, for an invalid player or a menu without a transition of
// that name.
bool SongMenuDialogs::GoToTransition(CMenu& menu, const char* name, i32 player) {
    if (!IsMenuPlayer(player)) return false;
    const HashName hash(name);
    SMenuReference* record = menu.FindTransition(hash);
    if (!record) return false;
    record->push = 1;
    menu.SetPendingTransition(player, hash);
    return true;
}

using namespace SongMenuDialogs;

namespace {

// The first row option showing that track.
CTrackMenuOption* FindRowOptionOfTrack(const CMenu& menu, u32 trackId) {
    const u32 rows = menu.GetOptionCount() < CSongMenu::kMaxRows ? menu.GetOptionCount() : CSongMenu::kMaxRows;
    for (u32 row = 0; row < rows; ++row) {
        auto* option = ObjectAs<CTrackMenuOption>(menu.GetOption(row));
        if (CSqlShopItemBase* song = SongOf(option); song && TrackIdOf(song) == trackId) return option;
    }
    return nullptr;
}

// The song's owned flag, else the option's bought byte.
u8 OwnedOrBought(const CTrackMenuOption* option) {
    // Inventory ownership is asked first; the option's own byte covers a song bought in this menu
    // that the inventory does not report as owned. A null option gives 0.
    if (IsOwnedSong(SongOf(option))) return 1;
    return option && option->m_bInLocker ? 1 : 0;
}

// The queued options whose song is neither owned nor bought.
u32 QueuedCost(const CFixedArray<CMenuOption*, CSongMenu::kMaxListed>& queued) {
    u32 cost = 0;
    for (u32 i = 0; i < queued.Count(); ++i) {
        const auto* option = ObjectAs<CTrackMenuOption>(queued[i]);
        if (!option) continue;
        if (!IsOwnedSong(SongOf(option)) && !option->m_bInLocker) ++cost;
    }
    return cost;
}

}  // namespace

// ---- the playlist ----

bool CSongMenu::IsPlaylistTrack(u32 trackId) const {
    for (u32 i = 0; i < m_PlaylistIds.Count(); ++i)
        if (m_PlaylistIds[i] == trackId) return true;
    return false;
}

// Marks the song only; the play records and queued options are left to the caller. It does not
// look for the id first, so callers test kInPlaylist beforehand, as RestorePlaylist does.
void CSongMenu::AddToPlaylist(SSongEntry* entry) {
    if (!entry || !IsTrackSong(entry->song)) return;
    const u32 trackId = TrackIdOf(entry->song);
    m_PlaylistIds.PushBack(trackId);
    entry->flags |= SSongEntry::kInPlaylist;
    // The song may be in the playlist without having a row at the moment, so a missing option is
    // normal.
    if (CTrackMenuOption* option = FindRowOptionOfTrack(*this, trackId)) option->SetSelectedForPlayList(true);
}

void CSongMenu::RemoveFromPlaylist(SSongEntry* entry) {
    if (!entry || !IsTrackSong(entry->song)) return;
    const u32 trackId = TrackIdOf(entry->song);
    for (u32 i = 0; i < m_PlaylistIds.Count(); ++i) {
        if (m_PlaylistIds[i] != trackId) continue;
        // Only the first match is erased, and the loop must stop here because the later ids have
        // moved down by one.
        m_PlaylistIds.EraseAt(i);
        break;
    }
    entry->flags &= ~u32(SSongEntry::kInPlaylist);
    if (CTrackMenuOption* option = FindRowOptionOfTrack(*this, trackId)) option->SetSelectedForPlayList(false);
}

void CSongMenu::ClearPlaylist(bool refresh) {
    m_PlayRecords.Clear();
    m_PlaylistOptions.Clear();
    // Runs backwards because RemoveFromPlaylist erases from this same list. With three ids the
    // order is 2, 1, 0, and erasing the last leaves the indices still to come unchanged. Ids
    // without an entry stay behind for the Clear below.
    for (u32 i = m_PlaylistIds.Count(); i-- > 0;) {
        if (i >= m_PlaylistIds.Count()) continue;
        SSongEntry* entry = FindEntry(m_PlaylistIds[i]);
        if (entry && (entry->flags & SSongEntry::kInPlaylist)) RemoveFromPlaylist(entry);
    }
    m_PlaylistIds.Clear();
    // Has to follow the clearing of the ids: with none left, UpdateOptions empties the panel's
    // track array and goes straight on to the base class.
    if (refresh) UpdateOptions(100);
    // The queue is empty by now, so the cost shown falls back to that of a single row, or to the
    // play pass marker.
    UpdatePlayCost(0);
    CallWith(*this, "setTrackListPlayListLabel", Value(false));
}

// ---- the side panel ----

void CSongMenu::ShowPlaylistPanel(bool show) {
    if (show) {
        // Both early returns leave the timer as it is. When the timer itself asked for the panel
        // it is already below zero, so the alternation rests until a later call gets past these
        // checks.
        if (m_PlayRecords.Count() == 0) return;
        // A single song played straight from the list is no playlist.
        if (m_PlayRecords.Count() == 1 && !IsPlaylistTrack(m_PlayRecords[0].trackId)) return;
    }
    CallWith(*this, "showPlaylist", Value(show));
    // Must come before setPlayListDetails, since it creates m_StatsItem on first use and fills in
    // the counts that are sent.
    UpdatePlaylistStats();
    CallWith(*this, "setPlayListDetails", m_StatsItem);
    CallWith(*this, "SetIsTutorialMode", Value(IsTutorial()));
    m_bPlaylistPanelShown = show ? 1 : 0;
    // Restarted on hiding as well as on showing, which makes the panel alternate: ten seconds
    // visible, ten seconds hidden.
    m_fPlaylistPanelTimer = kPanelSeconds;
}

void CSongMenu::UpdatePlaylistPanelTimer(f32 dt) {
    if (m_fPlaylistPanelTimer <= 0.0f) return;
    m_fPlaylistPanelTimer -= dt;
    // Passes the opposite of the current state. With 0.01 seconds left and a dt of 0.03 the timer
    // reaches -0.02 and the panel flips.
    if (m_fPlaylistPanelTimer < 0.0f) ShowPlaylistPanel(m_bPlaylistPanelShown == 0);
}

void CSongMenu::UpdatePlaylistStats() {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    // The Flash object is created once and reused; later calls only overwrite its members. If the
    // movie or the object cannot be had, the next call tries again.
    if (!m_StatsItem.IsObject()) {
        FlashKit::Movie* movie = CScaleformManager::FindMovie(flash->GetMovieId());
        if (!movie) return;
        movie->CreateObject(&m_StatsItem, kStatsClass);
        if (!m_StatsItem.IsObject()) return;
    }
    // With 14 records the panel reads 10 of 10; the records themselves are not shortened.
    const u32 tracks = m_PlayRecords.Count() < kPanelSongs ? m_PlayRecords.Count() : kPanelSongs;
    m_StatsItem.SetMember("m_uNumbOfTracksInList", Value::UInt(tracks));
    m_StatsItem.SetMember("m_uMaxAllowedInList", Value::UInt(kPanelSongs));
    m_StatsItem.SetMember("m_uTotalPlays", Value::UInt(0));
    m_StatsItem.SetMember("m_uTotalPlayers", Value::UInt(0));
    // The list's length is not known here: it always reads as nothing.
    CFixedString<32> duration;
    duration.Format("%dm %02ds", 0, 0);
    m_StatsItem.SetMember("m_sDurationOfList", Value(duration.c_str()));
}

// ---- the options of the panel ----

void CSongMenu::UpdateOptions(i32 player) {
    // Emptied before the refill, or the tracks of the previous refresh would be listed again.
    if (m_PlaylistTracks.IsObject()) m_PlaylistTracks.RemoveElements();
    if (m_PlaylistIds.Count() == 0) {
        CMenu::UpdateOptions(player);
        return;
    }
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    IInventory* inventory = InventoryCache::GetInventory();
    IBankBalance* bank = BankBalanceCache::GetBankBalance();
    for (u32 i = 0; i < m_PlaylistIds.Count(); ++i) {
        SSongEntry* entry = FindEntry(m_PlaylistIds[i]);
        if (!entry) continue;
        CMenuOption* option = nullptr;
        // Options are reused by position, not by song, so the song is set anew below on each
        // refresh. Positions without a usable option get a new one only below ten: for twelve ids
        // and no options yet, ten are created and the last two get none.
        if (i < m_ExtraOptions.Count() && ObjectAs<CShopMenuOption>(m_ExtraOptions[i])) {
            option = m_ExtraOptions[i];
        } else if (i < kPanelSongs) {
            option = CreateTrackOption();
            if (option) m_ExtraOptions.PushBack(option);
        }
        auto* track = ObjectAs<CTrackMenuOption>(option);
        if (track && entry->song) {
            track->SetSelectedForPlayList((entry->flags & SSongEntry::kInPlaylist) != 0);
            track->SetShopItem(entry->song);
            track->SetInventoryAndBankBalance(inventory, bank);
            // Fills the option's Flash object, which has to happen before the IsSet test below
            // decides whether it joins the track array.
            if (flash) track->FillASObject(flash, player);
        }
        auto* shown = ObjectAs<CQBLiveMenuOption>(option);
        if (shown && m_PlaylistTracks.IsObject() && shown->GetASObject()->IsSet())
            m_PlaylistTracks.PushBack(*shown->GetASObject());
    }
    CallWith(*this, "updatePlayListTracks", m_PlaylistTracks);
    CMenu::UpdateOptions(player);
}

// ---- costs and tokens ----

bool CSongMenu::IsRowOwnedOrBought(u32 row) const {
    const auto* option = ObjectAs<CTrackMenuOption>(GetOption(row));
    if (!option) return false;
    // Without a track item there is nothing to look up in the inventory, so the option's own byte
    // decides.
    if (!SongOf(option)) return option->m_bInLocker;
    // A purchase still waiting for the inventory update counts as bought here. OnInventoryUpdated
    // later sets m_bInLocker on these options and empties the list.
    for (u32 i = 0; i < m_PurchasedOptions.Count(); ++i)
        if (m_PurchasedOptions[i] == option) return true;
    return IsOwnedSong(SongOf(option)) || option->m_bInLocker;
}

// With songs queued the row no longer matters and the whole queue is counted. With an empty queue
// the result is 0 or 1 for the given row, and 0 if the menu has no options.
u32 CSongMenu::GetPlayCost(u32 row) const {
    if (IsPlayPassActive()) return kPlayPassCost;
    if (m_PlaylistOptions.Count() == 0) {
        if (GetOptionCount() == 0) return 0;
        return IsRowOwnedOrBought(row) ? 0 : 1;
    }
    return QueuedCost(m_PlaylistOptions);
}

void CSongMenu::UpdatePlayCost(i32 player) {
    // A value that is no menu player falls back to row 0.
    const u32 row = IsMenuPlayer(player) ? GetHighlight(player) : 0;
    CallWith(*this, "setCostToPlayCurrentItem", Value::UInt(GetPlayCost(row)));
}

// Counts the queued options only, so an empty queue always passes. A queue costing 3 against 2
// tokens gives false.
bool CSongMenu::HasEnoughTokens(i32) const {
    if (IsPlayPassActive()) return true;
    const u32 cost = GetOptionCount() == 0 ? 0 : QueuedCost(m_PlaylistOptions);
    return cost <= PlayTokens();
}

void CSongMenu::UpdatePlayTokenDisplay() {
    // The counter is hidden under a play pass, where GetPlayCost gives its marker instead of a
    // number of tokens.
    CallWith(*this, "setPlayTokensVisible", Value(!IsPlayPassActive()));
    CallWith(*this, "setNumberOfPlayTokens", Value::UInt(PlayTokens()));
}

// ---- playing ----

void CSongMenu::PlayHighlightedSong(i32 player, bool fromDetails) {
    const u32 row = IsMenuPlayer(player) ? GetHighlight(player) : 0;
    auto* option = ObjectAs<CTrackMenuOption>(GetOption(row));
    CSqlShopItemBase* song = SongOf(option);
    // Option and song are read before this call, and passing false avoids a rebuild of the options
    // while the pointer is still in use. Afterwards the queue holds at most the one highlighted
    // song.
    ClearPlaylist(false);
    if (song) {
        const u32 trackId = TrackIdOf(song);
        // The id goes into the records but not into m_PlaylistIds. That difference is how
        // ShowPlaylistPanel and OnQuitOnDemandAnswer recognise a single song played from the list.
        m_PlayRecords.PushBack(SPlayRecord{trackId, Tracks()->GetShopItemId(*song), OwnedOrBought(option)});
        m_PlaylistOptions.PushBack(option);
        m_uReturnSongId = trackId;
    }
    if (m_PlayRecords.Count() != 0) {
        StorePlayRecords();
        ConfirmAndPlay(player, fromDetails);
    }
    // Set whatever fromDetails says and even if no song was found. OnInsufficientTokensAnswer
    // reads it to decide whether to empty the queue.
    m_bPlayingFromDetails = 1;
}

namespace {
// An on-demand play already running asks first.
void StartUnlessOnDemandRuns(CSongMenu& menu, i32 player) {
    ISongPlayServices* services = ISongPlayServices::Current();
    if (services && services->CountOnDemandSongsInProgress() != 0)
        menu.ShowQuitOnDemandDialog(player);
    else
        menu.m_bStartPlayPending = 1;
}
}  // namespace

void CSongMenu::ConfirmAndPlay(i32 player, bool confirmSetList) {
    const u32 tokens = PlayTokens();
    // A play pass skips the token check, the set list question and the question about a running
    // on-demand play.
    if (IsPlayPassActive()) {
        m_bStartPlayPending = 1;
        return;
    }
    // Three queued songs of which one is owned cost 2: with 2 tokens play goes on, with 1 the
    // dialog about insufficient tokens appears. No tokens are deducted here.
    if (QueuedCost(m_PlaylistOptions) <= tokens) {
        // The set list question needs at least two records and a caller that wants it. PlayNow
        // passes false, so the player is not asked twice after the skip confirmation.
        if (m_PlayRecords.Count() >= 2 && confirmSetList) {
            CDialogRequest r = Make(*this, player, "STR_CONFIRM_PLAYSETLIST_TITLE", "STR_CONFIRM_PLAYSETLIST");
            r.AddOptionById(DialogOptions::kYes);
            r.AddOptionById(DialogOptions::kNo);
            r.defaultOption = DialogOptions::kNo;
            r.resultCallback = DialogResultFn(this, &CSongMenu::OnConfirmPlaySetListAnswer);
            Show(r);
        } else {
            StartUnlessOnDemandRuns(*this, player);
        }
        return;
    }
    CDialogRequest r = Make(*this, player, "STR_INSUFFICIENTPLAYTOKENS_TITLE", "STR_INSUFFICIENTPLAYTOKENS_MESSAGE");
    AddOkCancel(r);
    r.resultCallback = DialogResultFn(this, &CSongMenu::OnInsufficientTokensAnswer);
    Show(r);
}

void CSongMenu::OnConfirmPlaySetListAnswer(CDialogRequest* request, u32 result) {
    // Any other answer leaves the queue as it was, so the player can try again.
    if (result == DialogOptions::kYes) StartUnlessOnDemandRuns(*this, request ? i32(request->player) : 0);
}

void CSongMenu::OnInsufficientTokensAnswer(CDialogRequest* request, u32 result) {
    // Comes before the answer is looked at, so a song played through PlayHighlightedSong is
    // dropped on Ok as well as on Cancel.
    if (m_bPlayingFromDetails) ClearPlaylist(false);
    if (result != DialogOptions::kOk) return;
    // The transition is tried only if the token shop menu can be found; otherwise Ok just ends the
    // dialog.
    if (FindMenuOf<CQBTVShopMenu>(*this, kPlayTokensMenu))
        GoToTransition(*this, kPlayTokensMenu, request ? i32(request->player) : 0);
}

void CSongMenu::ShowQuitOnDemandDialog(i32 player) {
    CDialogRequest r = Make(*this, player, "STR_QUIT_ONDEMAND_TITLE", "STR_QUIT_ONDEMAND_PLAY_NEW_MESSAGE");
    AddOkCancel(r);
    r.resultCallback = DialogResultFn(this, &CSongMenu::OnQuitOnDemandAnswer);
    Show(r);
}

void CSongMenu::OnQuitOnDemandAnswer(CDialogRequest*, u32 result) {
    if (result == DialogOptions::kOk) {
        m_bStartPlayPending = 1;
        return;
    }
    // A single song played straight from the list goes again.
    if (m_PlayRecords.Count() == 1 && !IsPlaylistTrack(m_PlayRecords[0].trackId)) ClearPlaylist(true);
}

namespace {
void PlayNow(CSongMenu& menu, i32 player) {
    // An empty queue means the highlighted song is wanted, and PlayHighlightedSong stores its own
    // record before confirming. Otherwise the existing queue is stored first, so that the saved
    // list matches what is about to play.
    if (menu.m_PlayRecords.Count() == 0) {
        menu.PlayHighlightedSong(player, false);
        return;
    }
    menu.StorePlayRecords();
    menu.ConfirmAndPlay(player, false);
}
}  // namespace

void CSongMenu::PlayWithConfirmation(i32 player) {
    COnDemandPlaySettings& settings = COnDemandPlaySettings::Get();
    // With the question switched off, or with a play pass, play starts without this dialog.
    if (!settings.AsksSkipConfirmation() || IsPlayPassActive()) {
        PlayNow(*this, player);
        return;
    }
    CDialogRequest r = Make(*this, player, "",
                            m_PlayRecords.Count() == 0 ? "STR_SKIP_SONG_CONFIRMATION_MESSAGE"
                                                       : "STR_SKIP_PLAYLIST_CONFIRMATION_MESSAGE");
    r.panel.Assign("GenericConfirmNeverShowDialog");
    AddOkCancel(r);
    auto* never = new CCheckBoxDialogOption(kNeverShowOption);
    never->SetText("%s", "STR_NEVER_SHOW");
    // The check box shows the opposite of the setting: it is ticked when the question is switched
    // off.
    never->SetChecked(!settings.AsksSkipConfirmation());
    // An option that was not accepted still belongs to this function and would leak without the
    // delete.
    if (!r.AddOption(never)) delete never;
    r.inputCallback = DialogInputFn(this, &CSongMenu::OnSkipConfirmationInput);
    r.resultCallback = DialogResultFn(this, &CSongMenu::OnSkipConfirmationAnswer);
    Show(r);
}

void CSongMenu::OnSkipConfirmationInput(CDialogRequest* request, u32 code) {
    ToggleCheckBoxOnSelect(request, code, kNeverShowOption);
}

void CSongMenu::OnSkipConfirmationAnswer(CDialogRequest* request, u32 result) {
    if (result != DialogOptions::kOk || !request) return;
    auto* never = ObjectAs<CCheckBoxDialogOption>(request->FindOptionById(kNeverShowOption));
    // The choice is saved only on Ok; ticking the box and then cancelling changes nothing. The
    // option can be missing if the dialog did not accept it.
    if (never && never->checked) COnDemandPlaySettings::Get().SetAsksSkipConfirmation(false);
    PlayNow(*this, i32(request->player));
}

void CSongMenu::ShowClearPlaylistConfirmation(i32 player) {
    CDialogRequest r = Make(*this, player, "STR_CONFIRM_CLEAR_PLAYLIST", "");
    AddOkCancel(r);
    r.resultCallback = DialogResultFn(this, &CSongMenu::OnClearPlaylistAnswer);
    Show(r);
}

void CSongMenu::OnClearPlaylistAnswer(CDialogRequest* request, u32 result) {
    if (result == DialogOptions::kCancel) return;
    ClearPlaylist(false);
    if (owner) owner->Back(request ? i32(request->player) : 0);
}

// ---- the game's play list ----

void CSongMenu::StorePlayRecords() {
    // Replaces the stored list as a whole. Only track ids are kept; shop item ids and ownership
    // are looked up afresh by RestorePlaylist, as they may have changed by then.
    std::vector<u32>& list = COnDemandPlaySettings::Get().m_PlayList;
    list.clear();
    for (u32 i = 0; i < m_PlayRecords.Count(); ++i) list.push_back(m_PlayRecords[i].trackId);
}

void CSongMenu::RestorePlaylist() {
    // Empties the menu's own lists but not the stored one, which is read below.
    ClearPlaylist(true);
    const COnDemandPlaySettings& settings = COnDemandPlaySettings::Get();
    if (IsTutorial() || settings.m_PlayList.empty()) return;
    // A copy, so the loop does not depend on the settings' list staying unchanged while songs are
    // added.
    const std::vector<u32> list = settings.m_PlayList;
    for (u32 trackId : list) {
        CTrackMenuOption* option = FindRowOptionOfTrack(*this, trackId);
        // A stored song without a row now is left out of the queue, while the rest keep their
        // order.
        if (!option) continue;
        SSongEntry* entry = FindEntry(trackId);
        if (entry && !(entry->flags & SSongEntry::kInPlaylist)) AddToPlaylist(entry);
        // Cannot be null: FindRowOptionOfTrack returns only options that hold a track.
        CSqlShopItemBase* song = SongOf(option);
        m_PlaylistOptions.PushBack(option);
        m_PlayRecords.PushBack(SPlayRecord{trackId, Tracks()->GetShopItemId(*song), OwnedOrBought(option)});
    }
}

// ---- on-demand play ----

void CSongMenu::StartOnDemandPlay() {
    CGame* game = CGame::GetInstance();
    // These early returns leave m_bStartPlayPending raised, so a start that comes too early, with
    // a song current or the HUD not settled, remains pending.
    if (!game || !CurrentGameType) return;
    CSongStateMachine* songs = CSongStateMachine::Get();
    if (songs && CSongStateMachine::IsValidIndex(songs->GetCurrentIndex())) return;
    if (HUDAccess::GetHUDSystem() && !HUDAccess::IsHUDSettled()) return;

    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_Tracks;
    // Records beyond kMaxEntries are not sent. The count is written with each entry, so three
    // records end with a count of 3.
    for (u32 i = 0; i < m_PlayRecords.Count() && i < SQBTVOnDemandRequest::kMaxEntries; ++i) {
        request.m_aEntries[i].m_uTrackId = m_PlayRecords[i].trackId;
        request.m_aEntries[i].m_uValue = m_PlayRecords[i].shopItemId;
        request.m_aEntries[i].m_bFree = m_PlayRecords[i].ownedOrBought;
        request.m_uEntryCount = i + 1;
    }
    // Flagging comes before adding, so that the new mode is not among those flagged.
    game->FlagGameModesForDestroy(0);
    game->AddGameMode(new CGameModeQBTVOnDemand(request));

    if (IMenuRenderData* render = GetRenderData()) render->SetVisible(false);
    if (EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName("EVENT_QBTV_SONG_SELECTED"), EventArgNone);
    // The request has copied the records and was handed to the mode above, so the queue can be
    // emptied here but not earlier.
    ClearPlaylist(false);
    if (ISongPlayServices* services = ISongPlayServices::Current()) services->SelectGuideEntry(0);

    if (CGamePlayers* players = CGamePlayers::Get()) {
        // Port 0 is used unless a player's stack has this menu as its current one; the first such
        // player wins.
        i32 port = 0;
        if (owner)
            for (u32 p = 0; p < kMenuPlayers; ++p)
                if (owner->GetStack(i32(p)).current == this) {
                    port = owner->GetStack(i32(p)).port;
                    break;
                }
        CPlayer* player = players->FindPlayerByInputPort(port);
        // Falls back to the first player if nobody is on that port or the player found there lacks
        // the role.
        if (!player || !player->HasRole(1)) player = players->GetPlayerAtIndex(0);
        if (player) player->Activate();
    }
    m_bStartPlayPending = 0;
}

// ---- the inventory ----

void CSongMenu::OnInventoryUpdated() {
    if (ISongPlayServices* services = ISongPlayServices::Current()) services->ReloadFavourites();
    // Without options there is nothing to mark, and the waiting purchases are dropped without a
    // telemetry event.
    if (GetOptionCount() == 0) {
        m_PurchasedOptions.Clear();
        return;
    }
    for (u32 i = 0; i < m_PurchasedOptions.Count(); ++i) {
        auto* option = ObjectAs<CTrackMenuOption>(m_PurchasedOptions[i]);
        if (!option) continue;
        option->m_bInLocker = true;
        CEventDataSongUnlocked bought;
        bought.m_iSongID = i32(TrackIdOf(SongOf(option)));
        bought.m_uKind = 1;
        PostPayload("EVENT_TELEMETRY_SONG_PURCHASED", &bought);
    }
    // Emptied so that the next inventory update does not report the same purchases again.
    m_PurchasedOptions.Clear();
    UpdateOptions(100);
}

void CSongMenu::OnItemAcquired(u32, u32 kind, u32, uptr value) {
    const auto* acquired = PayloadAs<CEventDataInventoryItemAcquired>(kind, value);
    if (!acquired || acquired->m_iItemType != i32(kTrackItemType)) return;
    const u32 item = u32(acquired->m_iItemId);
    // These are -1 and -2 after the cast to unsigned, and they are not compared with any record.
    if (item == 0xFFFFFFFFu || item == 0xFFFFFFFEu) return;
    // There is no break because a song may be queued more than once. The flag set here goes into
    // the request's m_bFree, so a song acquired after queueing is sent as owned.
    for (u32 i = 0; i < m_PlayRecords.Count(); ++i)
        if (m_PlayRecords[i].shopItemId == item) m_PlayRecords[i].ownedOrBought = 1;
}
