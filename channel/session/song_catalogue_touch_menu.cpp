/*
 * Runs a shop-fed song list from entry to exit. OnEnter hides the menu and resets its state,
 * PopulateOptions sends the track query, and OnTrackItemsPopulated turns the answer into
 * m_AllSongs, redraws the flash list, raises m_bOptionsReady and plays the intro. Input is
 * swallowed until that flag and the party passes are both ready, and while a score selection is
 * pending. The entries of m_AllSongs borrow items that belong to m_TrackItems. OnExit and the
 * destructor give those items back through the store.
 */
#include "channel/session/song_catalogue_touch_menu.h"

#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/hud_settings_config.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/menu_system.h"

ENGINE_REGISTER_TYPE(CSongCatalogueTouchMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CSongCatalogueTouchMenu>,
                     &DeclareNoFields);

using FlashKit::Value;

CSongCatalogueTouchMenu::CSongCatalogueTouchMenu() : m_PartyPass(this), m_OwnScores(this) {}

CSongCatalogueTouchMenu::~CSongCatalogueTouchMenu() {
    Post(kExitedEvent);
    // Get() creates the store when there is none, so the Exists() test keeps a late teardown from
    // making a new one just to clear a list.
    if (CQBTVStore::Exists()) CQBTVStore::Get().ClearShopItems(m_TrackItems);
}

void CSongCatalogueTouchMenu::Post(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), EventArgNone);
}

i32 CSongCatalogueTouchMenu::GetOptionLeaderboardId(u32 option) const {
    const CTrackMenuOption* track = ObjectAs<CTrackMenuOption>(GetOption(option));
    CSqlShopItemBase* item = track ? track->GetTrackItem() : nullptr;
    IQBTVShop* shop = IQBTVShop::Current();
    SQBTVShopItem info;
    // A missing track, shop or description ends in -1 here, the same answer as a track whose own
    // board id is -1. The id is read last because DescribeItem has to fill info first.
    if (!item || !shop || !shop->DescribeItem(*item, info) || info.m_iLeaderboardId == -1) return -1;
    const CLeaderboardConfig* config = LeaderboardConfig::Get();
    return config ? config->GetQueryLeaderboardId(info.m_iLeaderboardId) : info.m_iLeaderboardId;
}

void CSongCatalogueTouchMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_PartyPass.QueryPasses();
    m_bOptionsReady = 0;
    m_PartyPass.m_bPassItemsReady = 0;
    SetHighlightedOption(player, 0, false);
    m_Window = SongCatalogueTouch::SWindow();
    m_Window.songCount = u32(m_AllSongs.size());
    CMenu::OnEnter(fromMenu, player);
    Post(kEnteredEvent);
    // Hiding the menu here also arms the intro: OnTrackItemsPopulated plays it only when it finds
    // the menu invisible.
    if (IMenuRenderData* render = GetRenderData()) render->SetVisible(false);
    m_OwnScores.ForgetSongDialog();
    m_OwnScores.ClearCache();
}

void CSongCatalogueTouchMenu::PopulateOptions(i32) {
    m_TrackItems.Lock();
    m_TrackItems.SetItemType(QBTVStore::kTrack);
    // The completion is set under the collection's lock and before the query goes out, so no
    // answer can arrive while it is still unset.
    m_TrackItems.m_Completion =
        CQBTVShopItemCollection::Completion(this, &CSongCatalogueTouchMenu::OnTrackItemsPopulated);
    m_TrackItems.Unlock();
    CQBTVStore::Get().QueryShopItems(m_TrackItems);
}

void CSongCatalogueTouchMenu::OnTrackItemsPopulated(i32 result, CQBTVShopItemCollection* collection) {
    if (result != 0 || !collection) {
        // The same error as the passes': shown, then back one menu.
        m_PartyPass.OnPassItemsPopulated(result == 0 ? 1 : result, nullptr);
        return;
    }
    IQBTVShop* shop = IQBTVShop::Current();
    m_AllSongs.clear();
    for (u32 i = 0; shop && i < collection->GetItemCount(); ++i) {
        CSqlShopItemBase* item = collection->GetItem(i);
        SQBTVShopItem info;
        if (!item || !shop->DescribeItem(*item, info)) continue;
        if (info.m_iKind != QBTVStore::kTrack || info.m_iPurchaseState != 1) continue;
        // The entry keeps a bare pointer. It is good until m_TrackItems is cleared or its next
        // query finishes, because both destroy the items.
        m_AllSongs.push_back({item, 0, 0});
    }
    m_Window = SongCatalogueTouch::SWindow();
    m_Window.songCount = u32(m_AllSongs.size());
    SetHighlightedOption(0, 0, false);
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        Value player = Value::Int(0);
        flash->GetMemberObject().Invoke("populateOptions", nullptr, &player, 1);
    }
    UpdateOptions(0);
    RefreshHighlight(0, false);
    // Raised after the options and the highlight are rebuilt, so HandleInput does not act on a
    // list that is half filled.
    m_bOptionsReady = 1;
    IMenuRenderData* render = GetRenderData();
    // A list that arrives while the menu is already visible just refreshes the rows; the intro and
    // the legend setup are not repeated.
    if (render && !render->IsVisible()) {
        render->SetVisible(true);
        render->PlayIntro(nullptr, 0);
        busy = 0;
        SetupLegend(0);
        ActivateHeaderAndLegend(0);
    }
}

void CSongCatalogueTouchMenu::SetupLegend(i32 player) {
    ClearLegend();
    AddLegendItem("Header_Guitar", "");
    AddLegendItem("Header_TV", "");
    AddLegendItem("Header_Connect", "");
    AddLegendItem("1", "STR_SELECT");
    if (owner && IsMenuPlayer(player) && owner->GetStack(player).depth != 0) AddLegendItem("2", "STR_BACK");
    AddLegendItem("3", "STR_FILTER");
}

void CSongCatalogueTouchMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    m_uPartyPassTimeLeft = SongCatalogueTouch::StepPartyPassTime(m_uPartyPassTimeLeft, dt);
    m_OwnScores.UpdateSelection(dt, player);
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        Value left = Value::UInt(u32(m_uPartyPassTimeLeft));
        flash->GetMemberObject().Invoke("setPartyPassTimeLeft", nullptr, &left, 1);
    }
}

void CSongCatalogueTouchMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input || !IsMenuPlayer(player)) return CMenu::HandleInput(input, player, touch);
    if (!m_bOptionsReady || !m_PartyPass.ArePassesReady() || m_OwnScores.IsWaitingForSelection()) {
        // The base class still gets the call, but with the code blanked, so nothing is selected or
        // scrolled while data is outstanding.
        input->code = SMenuInput::kNone;
        return CMenu::HandleInput(input, player, touch);
    }
    const u32 h = GetHighlight(player);
    m_Window.songCount = u32(m_AllSongs.size());
    if (SongCatalogueTouch::Scroll(input->code, h, m_Window)) {
        // When the window scrolls, the highlight is set again to the same row h, since that row
        // may now stand for another song. The code is then blanked so that the base class does not
        // also move the highlight.
        SetHighlightedOption(player, i32(h), touch);
        input->code = SMenuInput::kNone;
    }
    CMenu::HandleInput(input, player, touch);
}

void CSongCatalogueTouchMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    const bool ready = m_bOptionsReady && GetOptionCount() != 0;
    // The score helper hears of the highlight even before the list is ready, with ready false. A
    // negative index is taken as 0, because a plain cast would turn -1 into 4294967295.
    m_OwnScores.OnOptionHighlighted(u32(index < 0 ? 0 : index), ready);
    if (ready) CMenu::OnOptionHighlighted(index, player, touch);
}

void CSongCatalogueTouchMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const u32 option = u32(index < 0 ? 0 : index);
    m_OwnScores.OnOptionSelected(option, GetOptionLeaderboardId(option));
}

void CSongCatalogueTouchMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    Post(kExitedEvent);
    m_PartyPass.ClearPasses();
    if (CQBTVStore::Exists()) CQBTVStore::Get().ClearShopItems(m_TrackItems);
    m_bOptionsReady = 0;
    // The player number indexes the highlight array, so it is checked first.
    if (IsMenuPlayer(player)) highlight[player] = 0;
    m_OwnScores.SetState(CSongOwnScores::kIdle);
    m_OwnScores.ForgetSongDialog();
    m_OwnScores.ClearCache();
}

void CSongCatalogueTouchMenu::BuyPartyPass() { m_PartyPass.BuyPartyPass(owner); }

void CSongCatalogueTouchMenu::StartSongNow() {
    if (m_uStartOption == kNoStartOption) return;
    const i32 stack = CPartyPassOffer::FindBuyerStack(owner);
    if (stack < 0 || GetHighlight(stack) >= GetOptionCount()) return;
    OnOptionSelected(i32(m_uStartOption), stack);
}
