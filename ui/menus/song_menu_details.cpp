// A song's details dialog in the song menus and its answers: play now,
// favourites, the goals, leaderboard and credits of the song, and buying
// it; the loading and display of the song's credits.
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/config/config_document.h"
#include "game/config/game_config.h"
#include "game/config/hud_settings_config.h"
#include "game/config/track_listing.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/payload/track_payloads.h"
#include "game/rules/inventory.h"
#include "game/services/on_demand_play_settings.h"
#include "game/session/players.h"
#include "game/track/track_loaders.h"
#include "game/util/game_utils.h"
#include "game/game.h"
#include "platform/display_host.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/channel_menus.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/option_text.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/online_connection_check.h"
#include "ui/menus/song_credits_menu.h"
#include "ui/menus/song_goals_menu.h"
#include "ui/menus/song_menu.h"
#include "ui/menus/song_menu_dialogs.h"
#include "ui/menus/song_play_services.h"

#include <strings.h>

#include <cstring>
#include <memory>

using FlashKit::Value;
using namespace SongMenuDialogs;

namespace {

// The details dialog's options and the answers its panels may give.
enum EDetailsOption : u32 {
    kPlayNow = 0x10000,
    kFavouriteOrGoals = 0x20000,
    kLeaderboard = 0x40000,
    kCredits = 0x80000,
    // The ids from here on are not options that ShowSongDetailsDialog adds. They reach
    // OnDetailsDialogAnswer only as results, so its switch has to keep a case for each of them.
    kPlayNowClearingPlaylist = 0x100000,
    kToggleFavourite = 0x200000,
    kLeaderboardAnswer = 0x400000,
    kCreditsAnswer = 0x800000,
    kBuy = 0x1000000,
};
// Has the same value as kPlayNow without a clash: this id belongs to the clear-playlist
// confirmation, which has its own callbacks, and is never an option of the details dialog.
constexpr u32 kNeverShowOption = 0x10000;
constexpr u32 kGoalsFeature = 4;
constexpr u32 kCreditsPriority = 1;
constexpr const char* kCreditsPanel = "SongCreditsDialog";
constexpr const char* kConfigName = "Trackconfig.xml";
constexpr const char* kGoalsMenu = "SongGoalsMenu";
constexpr const char* kCreditsMenu = "SongCreditsMenu";
constexpr const char* kLeaderboardMenu = "SongLeaderboardMenu";
constexpr const char* kVantaCashMenu = "QBTVVantaCashMenu";

ISongMenuTracks* Tracks() { return ISongMenuTracks::Current(); }

// Null for a missing option, an option without an item, an item that is no track, or when no track
// reader is installed. A non-null result therefore also proves that Tracks() is non-null, and
// callers rely on this when they use the reader without a check of their own.
CSqlShopItemBase* SongOf(const CTrackMenuOption* option) {
    CSqlShopItemBase* song = option ? option->GetShopItem() : nullptr;
    ISongMenuTracks* tracks = Tracks();
    return song && tracks && tracks->IsTrack(*song) ? song : nullptr;
}

bool IsTutorial() { return Tracks() && Tracks()->IsTutorial(); }

// Without session hooks the service counts as available; only hooks that answer no switch it off.
// IsOnline takes the opposite default, where a missing link means offline.
bool IsFavouritesAvailable() {
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    return !hooks || hooks->IsServiceAvailable(CSongMenu::kFavouritesService);
}

bool IsOnline() {
    IOnlineConnectionLink* link = OnlineConnection::GetLink();
    return link && link->IsOnline();
}

bool IsPlayPassActive() {
    // The inventory is only fetched once the cache reports it ready. Until then the pass counts as
    // inactive, so a song that is not owned shows its token cost.
    IInventory* inventory = InventoryCache::IsInventoryReady() ? InventoryCache::GetInventory() : nullptr;
    return inventory && inventory->IsPlayPassActive();
}

// "img://" and the location of the song's cover.
CFixedString<256> ImageReference(u32 trackId, u32 imageRevision) {
    CFixedString<260> cover;
    ContentLocation::GetTrackCoverLocation(cover, trackId, imageRevision);
    CFixedString<256> image("img://");
    image.Append(cover.c_str());
    return image;
}

// The song's chart archive: the streamed one through the enciphered mount,
// or the local copy when the configuration streams no charts.
CFixedString<260> TrackContentPath(u32 trackId, u32 revision) {
    CFixedString<260> path;
    CGameConfig* config = GameConfig::Get();
    // Only a loaded configuration with StreamMarkup off selects the local archive. With no
    // configuration at all the streamed path is built.
    if (config && !config->StreamMarkup) {
        CFixedString<16> id;
        id.Format("%u", trackId);
        path.Format(TrackLoading::kChannelArchive, id.c_str());
        return path;
    }
    CFixedString<32> key;
    CFixedString<260> streamed;
    // Each step feeds the next: the key goes into the streamed path, and that path into the opened
    // one. The || chain stops at the first failure, and the path is then emptied, which
    // LoadTrackContent takes as "nothing to load".
    if (!ContentKeyName::Make(key, SScheduledTrack::kTrackKind, i32(trackId)) ||
        !TrackLoading::BuildStreamedAssetPath(streamed, TrackLoading::kMediaTemplates[TrackLoading::kMediaMarkup],
                                              trackId, 0, revision, key.c_str()) ||
        !ContentLocation::OpenedPath(path, streamed.c_str(), TrackLoading::kEncipheredMount))
        path.Assign("");
    return path;
}

// Starts loading the song's files; null when nothing could be asked.
Pointer<CAssetManager::CArchiveBatch> LoadTrackContent(u32 trackId, u32 revision) {
    if (!CAssetManager::Exists()) return {};
    const CFixedString<260> path = TrackContentPath(trackId, revision);
    if (path.IsEmpty()) return {};
    CFixedString<64> prefix;
    // The prefix keeps the song's assets apart by track id: track 1234 is loaded under
    // "Tracks/QBTV/1234/".
    prefix.Format("Tracks/QBTV/%u/", trackId);
    return CAssetManager::Get()->LoadBatch(path.c_str(), kCreditsPriority, prefix.c_str(), false);
}

// The path of the batch's "Trackconfig.xml" (the last path element, any case).
struct SConfigFinder {
    CFixedString<260> found;
    void Visit(const Pointer<CAssetArchive>& archive, u32) {
        // Visit runs once per archive of the batch. The first match wins, and later archives are
        // skipped as soon as found is set.
        if (!found.IsEmpty() || !archive) return;
        for (u32 i = 0; i < archive->GetChildCount(); ++i) {
            Pointer<CAsset> child = archive->GetChild(i);
            const char* path = child ? child->GetPath() : nullptr;
            if (!path) continue;
            const char* slash = std::strrchr(path, '/');
            // Compares only what follows the last slash, or the whole path when it has none.
            // "Tracks/QBTV/1234/TRACKCONFIG.XML" matches, while
            // "Tracks/QBTV/1234/old_Trackconfig.xml" does not.
            if (strcasecmp(slash ? slash + 1 : path, kConfigName) != 0) continue;
            found.Assign(path);
            return;
        }
    }
};

// Reads a track configuration outside the listing's own records: an asset
// of a loaded archive from the asset manager, else the file.
STrackRecord* ReadTrackConfig(const char* path) {
    Pointer<CGenericFileContainer> file =
        CAssetManager::Exists() ? CAssetManager::Get()->FindGenericFileDirect(path) : Pointer<CGenericFileContainer>();
    // An asset without a buffer is treated like a missing one, and the path is then read through a
    // track listing instead.
    if (file && file->GetBuffer()) {
        STrackRecord* record = CTrackListing::CreateTrackRecord("na");
        record->configPath.Assign(path);
        CConfigDocument doc;
        // If the document does not parse, the record is still returned with only its path set.
        // UpdateCredits then has a non-null record and does not read the same file again and
        // again.
        if (doc.Parse(file->GetBuffer(), file->GetSize(), path) == CONFIG_OK) record->ReadConfig(doc.FindRoot("Track"));
        return record;
    }
    CTrackListing* listing = TrackListing::Get();
    // Stands in when the game has no track listing. It is created on first need and kept for later
    // calls, so whatever AddTrack leaves in it outlives this function.
    static std::unique_ptr<CTrackListing> s_own;
    if (!listing) {
        if (!s_own) s_own = std::make_unique<CTrackListing>();
        listing = s_own.get();
    }
    return listing->AddTrack("na", path);
}

void PostTrack(const char* name, u32 trackId) {
    // Without an initialised event manager the event is dropped silently. The callers have already
    // changed the entry's flag by then, so the list itself stays up to date.
    if (!EventManager::Instance().IsInitialised()) return;
    CEventDataTrack track;
    track.m_tTrack = HashName::FromValue(trackId);
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&track, kEventArgPayload2));
}

// Whether player 0 has reached the song goals' unlock level.
bool AreGoalsUnlocked() {
    CGamePlayers* players = CGamePlayers::Get();
    // The check is made for player 0, whichever player opened the dialog. A missing player or game
    // UI counts as locked.
    if (!players || !players->GetPlayerAtIndex(0)) return false;
    CGameUI* ui = FindGameUIContainer();
    return ui && ui->IsUIUnlocked(kGoalsFeature);
}

CGenericDialogOption* NewOption(u32 id, const char* text) {
    auto* option = new CGenericDialogOption(id);
    // The text goes through "%s" because SetText takes a format: a percent sign in the text would
    // otherwise be read as a conversion.
    option->SetText("%s", text);
    return option;
}

void AddOwned(CDialogRequest& r, CDialogOption* option) {
    // Hands the option to the request, or deletes it when the request does not take it. The caller
    // must set up the option before this call and not touch it afterwards.
    if (!r.AddOption(option)) delete option;
}

}  // namespace

// ---- the details dialog ----

u32 CSongMenu::ShowSongDetailsDialog(i32 player, u32 row) {
    // Shows the details of the song in the given row and returns the dialog's id, or 0 when the
    // row holds no track. It also records the song's playlist and favourite state in the
    // m_bDetails members, which the answer handler reads later, so those members describe the
    // dialog opened last.
    auto* option = ObjectAs<CTrackMenuOption>(GetOption(row));
    CSqlShopItemBase* song = SongOf(option);
    if (!song) return 0;
    ISongMenuTracks* tracks = Tracks();
    const u32 trackId = tracks->GetTrackId(*song);
    const bool external = DisplayHost::IsExternalDisplayActive();
    const SSongShopFacts facts = SongPlayServices::Describe(song);

    CDialogRequest r = Make(*this, player, tracks->GetTitle(*song), tracks->GetArtist(*song));
    r.panel.Assign(external ? "SongDialog" : "SongDetailsDialog");
    if (!external) {
        m_DetailsDataObject = GetDetailsDataObject(song);
        // The request stores the address of the member, not of a local value, because the dialog's
        // panel reads the object after this function has returned. The member must not be reset
        // while the dialog is open.
        if (m_DetailsDataObject.IsSet()) r.record = &m_DetailsDataObject;
    }
    r.image = ImageReference(trackId, facts.imageRevision);

    m_bDetailsInPlaylist = option->m_bSelectedForPlayList ? 1 : 0;
    m_bDetailsFavourite = option->m_bInFavourites ? 1 : 0;
    // Stays -1 when the song is not in the playlist, or is in it without a play record. With
    // records for tracks 11 and 42, opening track 42 gives 1.
    m_iDetailsPlayRecord = -1;
    if (m_bDetailsInPlaylist)
        for (u32 i = 0; i < m_PlayRecords.Count(); ++i)
            if (m_PlayRecords[i].trackId == trackId) {
                m_iDetailsPlayRecord = i32(i);
                break;
            }

    const bool tutorial = IsTutorial();
    // A song counts as paid for when the shop item is owned or the row's option is marked as in
    // the locker; either one removes the token cost below.
    const bool ownedOrBought = tracks->IsOwned(*song) || option->m_bInLocker;
    CGenericDialogOption* play = NewOption(kPlayNow, "STR_PLAY_NOW");
    // The condition groups as (no pass and not owned) or tutorial. A song that is not owned costs
    // 1 token without the pass and shows no amount with it; in the tutorial 1 is shown even for an
    // owned song.
    play->playTokens = (!IsPlayPassActive() && !ownedOrBought) || tutorial ? 1 : CGenericDialogOption::kNoAmount;
    AddOwned(r, play);
    if (!tutorial) {
        if (external) {
            if (IsFavouritesAvailable())
                AddOwned(r, NewOption(kFavouriteOrGoals,
                                      m_bDetailsFavourite ? "STR_REMOVE_FROM_FAVOURITES" : "STR_ADD_FAVOURITE"));
        } else {
            // The goals option is added even while locked, only disabled, so the dialog keeps the
            // same rows before and after the unlock.
            CGenericDialogOption* goals = NewOption(kFavouriteOrGoals, "STR_QBTV_SONGGOALS");
            goals->enabled = AreGoalsUnlocked() ? 1 : 0;
            AddOwned(r, goals);
        }
        AddOwned(r, NewOption(kLeaderboard, "STR_VIEW_LEADERBOARD"));
        AddOwned(r, NewOption(kCredits, "STR_VIEW_SONG_CREDITS"));
    }
    r.resultCallback = DialogResultFn(this, &CSongMenu::OnDetailsDialogAnswer);
    const u32 id = Show(r);
    OnDetailsDialogShown(id);
    return id;
}

// Acts on the answer to the details dialog. The song is not carried by the request: it is looked
// up again from the player's highlighted row, or row 0 for a player the menu does not serve. The
// highlight must therefore still be on the song whose details were shown. A cancelled dialog, or
// an answer given while offline, changes nothing.
void CSongMenu::OnDetailsDialogAnswer(CDialogRequest* request, u32 result) {
    if (!request || request->cancelled || !IsOnline()) return;
    const i32 player = i32(request->player);
    const u32 row = IsMenuPlayer(player) ? GetHighlight(player) : 0;
    auto* option = ObjectAs<CTrackMenuOption>(GetOption(row));
    CSqlShopItemBase* song = SongOf(option);
    if (!song) return;
    ISongMenuTracks* tracks = Tracks();
    const u32 trackId = tracks->GetTrackId(*song);
    const bool external = DisplayHost::IsExternalDisplayActive();

    switch (result) {
        case kPlayNow:
            PlayHighlightedSong(player, true);
            return;
        case kPlayNowClearingPlaylist: {
            COnDemandPlaySettings& settings = COnDemandPlaySettings::Get();
            // Once the player has chosen not to be asked, the song is played at once, just as for
            // kPlayNow.
            if (!settings.AsksPlayClearsPlaylist()) {
                PlayHighlightedSong(player, true);
                return;
            }
            CDialogRequest r =
                Make(*this, player, "STR_CONFIRM_PLAYSONG_CLEAR_PLAYLIST_TITLE", "STR_CONFIRM_CLEAR_PLAYLIST");
            r.panel.Assign("PlayClearPlaylistDialogue");
            AddOkCancel(r);
            auto* never = new CCheckBoxDialogOption(kNeverShowOption);
            never->SetText("%s", "STR_NEVER_SHOW");
            never->SetChecked(!settings.AsksPlayClearsPlaylist());
            AddOwned(r, never);
            r.inputCallback = DialogInputFn(this, &CSongMenu::OnPlayClearPlaylistInput);
            r.resultCallback = DialogResultFn(this, &CSongMenu::OnPlayClearPlaylistAnswer);
            Show(r);
            return;
        }
        case kFavouriteOrGoals:
        case kToggleFavourite:
            // One id has two meanings: without an external display it opens the goals, with one it
            // toggles the favourite. The display is queried when the answer arrives, not when the
            // dialog was built. kToggleFavourite toggles in both cases.
            if (result == kFavouriteOrGoals && !external) {
                OpenSongGoals(player);
                RefreshHighlight(0, false);
                return;
            }
            // Removal goes through SetFavourite, because a favourites-only list has to be filtered
            // again when a song leaves it. Adding cannot take a row out of such a list, so here
            // the flag is set and the rows are simply filled again.
            if (m_bDetailsFavourite) {
                m_bDetailsFavourite = 0;
                SetFavourite(false, trackId, player, true);
            } else {
                SSongEntry* entry = FindEntry(trackId);
                if (entry && !(entry->flags & SSongEntry::kFavourite)) AddFavourite(entry);
                PopulateRows(m_uRefreshRow, IsMenuPlayer(player) ? GetHighlight(player) : 0);
                UpdateOptions(100);
            }
            if (result == kFavouriteOrGoals) RefreshHighlight(0, false);
            return;
        case kLeaderboard:
        case kLeaderboardAnswer:
            OpenSongLeaderboard(player);
            return;
        case kCredits:
        case kCreditsAnswer:
            RequestCredits(trackId, song);
            return;
        case kBuy: {
            IBankBalance* bank = BankBalanceCache::GetBankBalance();
            // An unknown balance counts as 0, so only a song with price 0 could then be bought.
            // Both sides are compared as i64, which keeps a large u32 price from turning negative.
            // A price equal to the balance is enough; 1200 against 1000 leads to the insufficient
            // funds dialog.
            const i64 balance = bank ? i64(bank->GetBalance(IBankBalance::kVantaCash)) : 0;
            const u32 price = tracks->GetPrice(*song);
            if (i64(price) <= balance) {
                CFixedString<32> grouped;
                char digits[32] = {};
                // Groups the digits by thousands, so a price of 12500 is shown as "12,500".
                GameUtils::FormatGroupedNumber(price, digits, sizeof(digits), ",");
                grouped.Assign(digits);
                // The translation is outside text: its conversions are filled
                // by hand, never handed to printf.
                CGame* game = CGame::GetInstance();
                const char* translation = game ? game->Translate("STR_CONFIRM_ADD_TO_SONG_CLOUD_MESSAGE") : nullptr;
                // Stays empty when there is no game or no translation; the confirmation is then
                // shown with its header and buttons alone.
                CFixedString<768> message;
                if (translation) {
                    const char* args[] = {grouped.c_str()};
                    OptionText::Place(message, translation, args, 1);
                }
                CDialogRequest r = Make(*this, player, "STR_CONFIRMPURCHASE_HEADER", message.c_str());
                AddOkCancel(r);
                r.resultCallback = DialogResultFn(this, &CSongMenu::OnPurchaseAnswer);
                m_uPurchaseDialogId = Show(r);
            } else {
                // Remembers the song for the way back from the shop. OnInsufficientFundsAnswer
                // keeps it on OK and resets it to kNone on any other answer.
                m_uReturnSongId = trackId;
                CDialogRequest r = Make(*this, player, "STR_PURCHASEFAILED_INSUFFICIENTXQ_TITLE",
                                        "STR_PURCHASEFAILED_INSUFFICIENTXQ_MESSAGE");
                AddOkCancel(r);
                r.resultCallback = DialogResultFn(this, &CSongMenu::OnInsufficientFundsAnswer);
                Show(r);
            }
            return;
        }
        default:
            return;
    }
}

void CSongMenu::OnPlayClearPlaylistInput(CDialogRequest* request, u32 code) {
    ToggleCheckBoxOnSelect(request, code, kNeverShowOption);
}

void CSongMenu::OnPlayClearPlaylistAnswer(CDialogRequest* request, u32 result) {
    if (!request) return;
    const i32 player = i32(request->player);
    if (result == DialogOptions::kOk) {
        COnDemandPlaySettings& settings = COnDemandPlaySettings::Get();
        auto* never = ObjectAs<CCheckBoxDialogOption>(request->FindOptionById(kNeverShowOption));
        // The box says "never show" while the setting says "ask", hence the negation: a checked
        // box stores false. Nothing is stored before the settings are loaded, and the choice then
        // holds for this play only.
        if (never && settings.AreSettingsLoaded()) settings.SetAsksPlayClearsPlaylist(!never->checked);
        PlayHighlightedSong(player, true);
    } else if (result == DialogOptions::kCancel) {
        // Cancelling leads back to the details dialog instead of the bare list. The new dialog has
        // a new id, which the preview timer must be told.
        const u32 id = ShowSongDetailsDialog(player, IsMenuPlayer(player) ? GetHighlight(player) : 0);
        if (m_pSongPreviewTimer) m_pSongPreviewTimer->OnPreviewDialogShown(id);
    }
}

// ---- purchase ----

void CSongMenu::OnPurchaseAnswer(CDialogRequest* request, u32 result) {
    // Queues the purchase for the song highlighted now, so the highlight must not have moved since
    // the confirmation opened. The dialog id is cleared at the end on every path, including cancel
    // and a missing request.
    if (request && !request->cancelled && result == DialogOptions::kOk) {
        const i32 player = i32(request->player);
        auto* option = ObjectAs<CTrackMenuOption>(GetOption(IsMenuPlayer(player) ? GetHighlight(player) : 0));
        if (CSqlShopItemBase* song = SongOf(option)) {
            SSongShopFacts facts = SongPlayServices::Describe(song);
            facts.price = Tracks()->GetPrice(*song);
            if (ISongPlayServices* services = ISongPlayServices::Current()) services->QueuePurchase(player, facts, 1);
            // Keeps a raw pointer to the row's option. That holds even if the row is later cut
            // from the list, since cut rows are retired and not destroyed until the menu is left.
            m_PurchasedOptions.PushBack(option);
        }
    }
    m_uPurchaseDialogId = 0;
}

void CSongMenu::OnInsufficientFundsAnswer(CDialogRequest* request, u32 result) {
    const i32 player = request ? i32(request->player) : 0;
    if (result == DialogOptions::kOk) {
        // The shop reopens the song's details when it returns here.
        if (FindMenuOf<CQBTVShopMenu>(*this, kVantaCashMenu)) GoToTransition(*this, kVantaCashMenu, player);
        return;
    }
    // Any answer but OK gives up the trip to the shop: the remembered song is dropped, so that it
    // is not reopened later, and the details dialog is shown again.
    m_uReturnSongId = kNone;
    const u32 id = ShowSongDetailsDialog(player, IsMenuPlayer(player) ? GetHighlight(player) : 0);
    if (m_pSongPreviewTimer) m_pSongPreviewTimer->OnPreviewDialogShown(id);
}

// ---- favourites ----

void CSongMenu::AddFavourite(SSongEntry* entry) {
    // The session's favourites decide, not the entry's flag: a song they already hold is left
    // alone and no event is sent. Only the flag is changed here; the change is announced by the
    // event.
    if (!entry || !entry->song || !Tracks()) return;
    const u32 trackId = Tracks()->GetTrackId(*entry->song);
    if (Tracks()->IsFavourite(trackId)) return;
    entry->flags |= SSongEntry::kFavourite;
    PostTrack("EVENT_SONG_ADDED_TO_FAVOURITES", trackId);
}

void CSongMenu::RemoveFavourite(SSongEntry* entry) {
    if (!entry || !entry->song || !Tracks()) return;
    const u32 trackId = Tracks()->GetTrackId(*entry->song);
    if (!Tracks()->IsFavourite(trackId)) return;
    entry->flags &= ~u32(SSongEntry::kFavourite);
    PostTrack("EVENT_SONG_REMOVED_FROM_FAVOURITES", trackId);
}

// Brings the entry's favourite state to the wanted one and redraws the rows. With refresh set, the
// rows are redrawn even if nothing changed or the track is not in the list.
void CSongMenu::SetFavourite(bool make, u32 trackId, i32 player, bool refresh) {
    SSongEntry* entry = FindEntry(trackId);
    // Compares the flag with the wanted state. A flagged song with make true gives false, and the
    // call ends here unless refresh is set; with make false it gives true and the song is removed.
    const bool changed = entry && ((entry->flags & SSongEntry::kFavourite) != 0) != make;
    if (!changed && !refresh) return;
    if (changed) {
        if (make) {
            AddFavourite(entry);
        } else {
            RemoveFavourite(entry);
            if (m_AppliedFilter.favourites == 1) {
                // The song leaves the favourites-only list: it is filtered
                // again from the top.
                m_uRefreshRow = m_uHighlightedSongRow = m_uFirstRow = 0;
                // ApplyFilter takes its filter by reference, so it is given a copy: it may then
                // write m_AppliedFilter without changing its own argument.
                const SSongFilter applied = m_AppliedFilter;
                ApplyFilter(applied, false, false);
            }
        }
    }
    PopulateRows(m_uRefreshRow, IsMenuPlayer(player) ? GetHighlight(player) : 0);
    UpdateOptions(100);
}

// ---- credits ----

void CSongMenu::RequestCredits(u32 trackId, CSqlShopItemBase* song) {
    // Starts loading the song's files and returns at once; UpdateCredits does the rest on later
    // calls. A new request replaces the batch of the one before.
    const SSongShopFacts facts = SongPlayServices::Describe(song);
    m_pCreditsBatch = LoadTrackContent(trackId, facts.contentRevision);
    m_eCreditsBatchState = m_pCreditsBatch ? u32(m_pCreditsBatch->GetState()) : 0;
    // The previous song's record must go before the next update, since UpdateCredits neither reads
    // a new one nor stops showing the old one while it is set.
    if (m_pCreditsTrack) CTrackListing::DeleteTrackRecord(m_pCreditsTrack);
    m_pCreditsTrack = nullptr;
    m_bCreditsRequested = 1;
    m_bCreditsShown = 0;
}

// The caller needs the returned id in m_uCreditsDialogId: UpdateCredits fills in the text only for
// a dialog that matches both that id and this panel name.
u32 CSongMenu::ShowCreditsDialog(i32 player) {
    CDialogRequest r = Make(*this, player, "", "");
    r.panel.Assign(kCreditsPanel);
    return Show(r);
}

// Advances the credits by polling and is meant to be called repeatedly. The first half turns a
// loaded batch into a track record, the second hands the record's text to the dialog. Loading and
// dialog may finish in either order, as the text is sent only once both are there.
void CSongMenu::UpdateCredits() {
    if (m_pCreditsBatch) {
        const i32 state = m_pCreditsBatch->GetState();
        m_eCreditsBatchState = u32(state);
        if (state == CAssetManager::STATE_CREATED || state >= CAssetManager::STATE_CANCELLED) {
            // Failed or cancelled: no credits.
            m_pCreditsBatch = Pointer<CAssetManager::CArchiveBatch>();
        } else if (state == CAssetManager::STATE_LOADED && !m_pCreditsTrack) {
            // Runs until a record has been read, then the null check above bars it. The delegate
            // points at the local finder, so the visit has to be complete before found is used.
            SConfigFinder finder;
            m_pCreditsBatch->ForEachArchive(
                Delegate<void(const Pointer<CAssetArchive>&, u32)>(&finder, &SConfigFinder::Visit), 0);
            if (!finder.found.IsEmpty()) m_pCreditsTrack = ReadTrackConfig(finder.found.c_str());
        }
    }
    if (!m_pCreditsTrack || m_bCreditsShown || !m_uCreditsDialogId || !CDialogManager::Exists()) return;
    // The text waits until the credits dialog is the one on screen.
    CDialogManager& dialogs = CDialogManager::Get();
    for (u32 p = 0; p < CDialogManager::kPlayers; ++p) {
        CDialogRequest* shown = dialogs.GetShownRequest(i32(p));
        // A dialog that is closing or carries another ticket is passed over. If no player's dialog
        // fits, nothing is marked as shown and the next call tries again.
        if (!shown || shown->closing || dialogs.GetTicket(shown) != m_uCreditsDialogId) continue;
        if (std::strcmp(shown->panel.c_str(), kCreditsPanel) != 0) continue;
        CDialog* dialog = dialogs.GetShownDialog(i32(p));
        auto* data = dialog ? ObjectAs<CDialogScaleformData>(dialog->GetRenderData()) : nullptr;
        if (!data) continue;
        Value panel;
        if (!data->GetPanelObject().GetMember("myPanel", &panel)) continue;
        const Value text(m_pCreditsTrack->credits.c_str());
        Value accepted;
        panel.Invoke("setCreditsText", &accepted, &text, 1);
        // Only a boolean true from the panel counts as delivered. Anything else, such as an
        // undefined result from a panel that is not ready, leaves the flag at 0 and the text is
        // sent again on the next call.
        m_bCreditsShown = accepted.GetType() == FlashKit::VT_Boolean && accepted.GetBool() ? 1 : 0;
        return;
    }
}

// ---- hand-over to the song's other menus ----

namespace {
// The highlighted row's track option with a song, for the hand-overs.
CTrackMenuOption* HighlightedTrack(const CSongMenu& menu, i32 player) {
    auto* option = ObjectAs<CTrackMenuOption>(menu.GetOption(IsMenuPlayer(player) ? menu.GetHighlight(player) : 0));
    // Returns the option only if it holds a track. Callers may pass the result straight to SongOf,
    // which accepts null.
    return SongOf(option) ? option : nullptr;
}

// Gives a null value when the menu has no live Flash data, so the menus that receive it must
// accept null.
Value TrackDetailOption(const CMenu& menu) {
    Value detail = Value::Null();
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(&menu)) flash->GetMember("trackDetailOption", &detail);
    return detail;
}
}  // namespace

void CSongMenu::OpenSongGoals(i32 player) {
    CTrackMenuOption* option = HighlightedTrack(*this, player);
    CSqlShopItemBase* song = SongOf(option);
    if (!song) return;
    ISongMenuTracks* tracks = Tracks();
    const u32 trackId = tracks->GetTrackId(*song);
    // The selection is stored before the goals menu is looked up, so it is updated even when that
    // menu does not exist and no transition follows.
    m_uSelectedSongId = trackId;
    m_uSelectedRow = m_uHighlightedSongRow;
    auto* goals = FindMenuOf<CSongGoalsMenu>(*this, kGoalsMenu);
    if (!goals) return;
    const SSongShopFacts facts = SongPlayServices::Describe(song);
    goals->SetTrackDetails(tracks->GetArtist(*song), tracks->GetTitle(*song),
                           ImageReference(trackId, facts.imageRevision).c_str(), TrackDetailOption(*this));
    // The details and the goals request are handed over before the transition, so the goals menu
    // already has its song when it is entered.
    goals->RequestGoals(trackId);
    GoToTransition(*this, kGoalsMenu, player);
}

void CSongMenu::OpenSongCredits(i32 player) {
    CTrackMenuOption* option = HighlightedTrack(*this, player);
    CSqlShopItemBase* song = SongOf(option);
    if (!song) return;
    ISongMenuTracks* tracks = Tracks();
    const u32 trackId = tracks->GetTrackId(*song);
    m_uSelectedSongId = trackId;
    m_uSelectedRow = m_uHighlightedSongRow;
    auto* credits = FindMenuOf<CSongCreditsMenu>(*this, kCreditsMenu);
    // Returning here also avoids starting a load that no menu would use. The batch below goes
    // directly to the credits menu and is separate from m_pCreditsBatch, which serves the credits
    // dialog.
    if (!credits) return;
    const SSongShopFacts facts = SongPlayServices::Describe(song);
    credits->SetTrack(LoadTrackContent(trackId, facts.contentRevision), tracks->GetArtist(*song),
                      tracks->GetTitle(*song), ImageReference(trackId, facts.imageRevision).c_str());
    GoToTransition(*this, kCreditsMenu, player);
}

void CSongMenu::OpenSongLeaderboard(i32 player) {
    auto* board = FindMenuOf<CSongLeaderboardMenu>(*this, kLeaderboardMenu);
    if (!board) return;
    board->m_bSongSet = 1;
    if (CSqlShopItemBase* song = SongOf(HighlightedTrack(*this, player))) {
        ISongMenuTracks* tracks = Tracks();
        const u32 trackId = tracks->GetTrackId(*song);
        const SSongShopFacts facts = SongPlayServices::Describe(song);
        board->m_szImage.Assign(ImageReference(trackId, facts.imageRevision).c_str());
        board->m_szArtist.Assign(tracks->GetArtist(*song));
        board->m_szTitle.Assign(tracks->GetTitle(*song));
        board->m_iLeaderboardValue = facts.leaderboardId;
        const CLeaderboardConfig* config = LeaderboardConfig::Get();
        // The configuration maps the song's leaderboard id to the one used for queries. Without a
        // configuration the id is used unchanged, so 7 stays 7.
        board->m_iLeaderboardIndex = config ? config->GetQueryLeaderboardId(facts.leaderboardId) : facts.leaderboardId;
    }
    board->m_TrackDetailOption = TrackDetailOption(*this);
    GoToTransition(*this, kLeaderboardMenu, player);
}
