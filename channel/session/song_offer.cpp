/*
 * Copies the song now playing and acts on that copy, either by posting a favourites event or by
 * opening a dialog or menu for it. OpenDialog refreshes the copy, starts a shop query for the
 * track and then chooses between the catalogue and a dialog. The query's answer lands later in
 * OnShopItemsReady, which stores the shop item id that OnDialogChoice puts into the on-demand
 * request. m_uDialogId links the steps: it is set when a dialog is accepted, blocks a second one
 * and is cleared by the answer.
 */
#include "channel/session/song_offer.h"

#include "channel/session/favourites.h"
#include "channel/session/guide_state.h"
#include "core/event/post_event.h"
#include "core/type/object_cast.h"
#include "game/payload/content_location.h"
#include "game/payload/track_payloads.h"
#include "game/rules/game_mode_gameponents.h"
#include "game/stage/qbtv_game_mode.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

namespace {
// Borrowed, not owned: Install just replaces the pointer, and it is null until the first call.
ISongOfferHost* g_pSongOfferHost = nullptr;
}  // namespace

ISongOfferHost* ISongOfferHost::Current() { return g_pSongOfferHost; }
void ISongOfferHost::Install(ISongOfferHost* host) { g_pSongOfferHost = host; }

CSongOffer::CSongOffer(const CQBTVFavourites* favourites, CQBTVGuideState* guide)
    : m_pFavourites(favourites), m_pGuide(guide) {
    m_ShopItems.m_query.m_uMode = CQBTVShopItemCollection::kQueryTrack;
    m_ShopItems.SetItemType(SongOffer::kShopTracks);
}

CSongOffer::~CSongOffer() {
    // The dialog's answer must not reach a destroyed offer.
    if (m_uDialogId && CDialogManager::Exists()) {
        CDialogManager& dialogs = CDialogManager::Get();
        if (CDialogRequest* shown = dialogs.FindByTicket(m_uDialogId)) {
            // The callback is emptied before the close, because closing a request may itself
            // deliver an answer to it.
            shown->resultCallback = DialogResultFn();
            dialogs.CloseDialog(shown);
        }
    }
    if (CQBTVStore::Exists()) CQBTVStore::Get().ClearShopItems(m_ShopItems);
}

void CSongOffer::RefreshFromPlayingTrack() {
    m_szArtist.Assign("");
    m_szTitle.Assign("");
    m_uTrackId = kNoTrack;
    m_uCoverRevision = 0;
    ISongOfferHost* host = ISongOfferHost::Current();
    ISongOfferHost::SPlayingSong song;
    if (!host || !host->GetPlayingSong(song)) return;
    m_uTrackId = song.m_uTrackId;
    // The source strings hold up to 260 characters; the limits 127 and 255 leave room for the
    // terminator in the 128 and 256 character fields.
    m_szArtist.Assign(song.m_szArtist.c_str(), 127);
    m_szTitle.Assign(song.m_szTitle.c_str(), 255);
    m_uCoverRevision = song.m_uCoverRevision;
}

void CSongOffer::AddToFavourites() {
    RefreshFromPlayingTrack();
    // Nothing plays: there is no song to add.
    if (m_uTrackId == kNoTrack) return;
    // Without a favourites list nothing counts as a favourite yet, so the event is posted for
    // every playing track.
    if (m_pFavourites && m_pFavourites->IsSongFavourite(m_uTrackId)) return;
    CEventDataTrack track;
    track.m_tTrack = HashName::FromValue(m_uTrackId);
    PostEvent(SongOffer::kAddedToFavourites, &track);
}

CSongOffer::SOpened CSongOffer::OpenDialog() {
    SOpened opened;
    RefreshFromPlayingTrack();

    m_ShopItems.m_query.m_uMode = CQBTVShopItemCollection::kQueryTrack;
    m_ShopItems.m_query.m_uTrackId = m_uTrackId;
    m_ShopItems.Lock();
    m_ShopItems.SetItemType(SongOffer::kShopTracks);
    m_ShopItems.m_Completion = CQBTVShopItemCollection::Completion(this, &CSongOffer::OnShopItemsReady);
    m_ShopItems.Unlock();
    // The query starts before the choice below, so the shop id can arrive while the dialog is
    // still open.
    CQBTVStore::Get().QueryShopItems(m_ShopItems);

    IInventory* inventory = InventoryCache::GetInventory();
    const bool pass = inventory && inventory->IsPlayPassActive();
    // A missing inventory counts as no pass and 0 tokens, which leads to the catalogue.
    const u32 tokens = inventory ? inventory->GetPlayTokens() : 0;

    if (!pass && tokens == 0) {
        ISongOfferHost* host = ISongOfferHost::Current();
        const char* catalogue =
            host && host->IsExternalDisplayActive() ? SongOffer::kCatalogueMenu : SongOffer::kCatalogueTouchMenu;
        if (!m_pGuide) return opened;
        // The null entry ends the path of menus to open.
        const char* const path[] = {SongOffer::kMainMenu, catalogue, nullptr};
        m_pGuide->SetGuideVisible(true, 0, false, path);
        CMenuSystem* menus = m_pGuide->GetMenuSystem();
        CSongCatalogueMenu* menu = menus ? ObjectAs<CSongCatalogueMenu>(menus->FindMenu(HashName(catalogue))) : nullptr;
        if (!menu) return opened;
        menu->OpenOnTrack(m_uTrackId, 1);
        opened.m_pMenu = menu;
        return opened;
    }

    // While a dialog is open, a further call returns its ticket instead of stacking another one.
    if (m_uDialogId) {
        opened.m_uDialogId = m_uDialogId;
        return opened;
    }
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign(m_szTitle.c_str());
    r.message.Assign(m_szArtist.c_str());
    CFixedString<260> cover;
    ContentLocation::GetTrackCoverLocation(cover, m_uTrackId, m_uCoverRevision);
    CFixedString<260> image;
    image.Format("img://%s", cover.c_str());
    r.image.Assign(image.c_str(), 255);
    r.resultCallback = DialogResultFn(this, &CSongOffer::OnDialogChoice);
    r.priority = SongOffer::kDialogPriority;
    // Without a pass the tokens must be above 0 here, so the dialog offers "play now"; with a pass
    // it offers the retry option.
    if (!pass) {
        r.AddOptionById(DialogOptions::kCustom01);
        if (CDialogOption* o = r.FindOptionById(DialogOptions::kCustom01)) o->SetText("%s", SongOffer::kPlayNow);
        r.defaultOption = DialogOptions::kCustom01;
    } else {
        r.AddOptionById(DialogOptions::kRetry);
        r.defaultOption = DialogOptions::kRetry;
    }
    r.AddOptionById(DialogOptions::kCancel);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    if (!stored) {
        // A refused request was not taken over by the manager, so its options have to be released
        // here.
        r.ReleaseOptions();
        return opened;
    }
    m_uDialogId = dialogs.GetTicket(stored);
    opened.m_uDialogId = m_uDialogId;
    return opened;
}

void CSongOffer::OnShopItemsReady(i32 result, CQBTVShopItemCollection* collection) {
    if (result != 0 || !collection || collection->GetItemCount() == 0) return;
    IQBTVShop* shop = IQBTVShop::Current();
    SQBTVShopItem item;
    if (shop && shop->DescribeItem(*collection->GetItem(0), item)) m_uShopValue = u32(item.m_iShopItemId);
}

void CSongOffer::OnDialogChoice(CDialogRequest* dialog, u32 choice) {
    // Cleared before the early returns. If a cancel left the old ticket in place, OpenDialog would
    // keep returning it and show no new dialog.
    m_uDialogId = 0;
    if (choice == DialogOptions::kCancel || !dialog || dialog->cancelled) return;
    ISongOfferHost* host = ISongOfferHost::Current();
    // Asked at the moment of the answer, because the game may have changed state while the dialog
    // was open.
    if (!host || !host->CanStartOnDemand()) return;
    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_Tracks;
    request.m_aEntries[0].m_uTrackId = m_uTrackId;
    request.m_aEntries[0].m_uValue = m_uShopValue;
    request.m_aEntries[0].m_bFree = m_bFlag;
    request.m_uEntryCount = 1;
    host->StartOnDemand(request);
    PostEvent(SongOffer::kSongSelected);
    if (m_pGuide) m_pGuide->LeaveGuide(false);
    host->ActivatePlayer();
}
