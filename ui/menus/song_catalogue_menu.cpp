/*
 * Shows the shop's songs as a scrolling window of option rows over a longer filtered list, with
 * goal medals and a leaderboard beside it. Entering hides the movie; PopulateOptions queries the
 * shop, and OnShopItemsPopulated fills the list, raises m_bOptionsReady and reveals the menu.
 * Until that flag is up, Update and input do little more than call the base. The goals and
 * leaderboard helpers work on their own copies of the menu's state, so the Sync methods must run
 * whenever the list, the window or the leaderboard changes.
 */
#include "ui/menus/song_catalogue_menu.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/goals/song_goals.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/players.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <algorithm>

ENGINE_REGISTER_TYPE(CSongCatalogueMenu, &CSongMenu::s_TypeInfo, 0, &MakeInstance<CSongCatalogueMenu>,
                     &CSongMenu::DeclareSongMenuFields);

using FlashKit::Value;

namespace {

// A missing link anywhere in the chain counts as level 0.
u32 PlayerZeroSuperstarLevel() {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(0) : nullptr;
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar ? superstar->GetStatus() : 0;
}

// Without the UI container the goals stay locked, since the level they need cannot be read.
bool GoalsUnlocked() {
    const CGameUI* ui = FindGameUIContainer();
    return ui && PlayerZeroSuperstarLevel() >= ui->GetUIUnlockLevel(CSongCatalogueMenu::kGoalsFeature);
}

CBatchSongGoalTracker* GoalBatch() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    auto* goals = dynamic_cast<BatchSongGoals*>(registry ? registry->GetFeature(BatchSongGoals::kKey) : nullptr);
    return goals ? &goals->GetBatch() : nullptr;
}

// Every song-goal tracker moves on, and the batch starts over.
void UpdateGoalTrackersAndResetBatch() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    if (auto* goals = dynamic_cast<SongGoals*>(registry ? registry->GetFeature(SongGoals::kKey) : nullptr))
        goals->Update(0.0f);
    if (CBatchSongGoalTracker* batch = GoalBatch()) batch->Reset();
}

// Either sign is enough: parameters already held, or every kAllReady bit set. The masked
// comparison fails if a single one of those bits is missing.
bool ParametersLoaded(const CGameParameters& store) {
    return store.HasParameters() ||
           (store.GetReadiness() & CGameParameters::kAllReady) == CGameParameters::kAllReady;
}

}  // namespace

CSongCatalogueMenu::CSongCatalogueMenu() : m_Goals(this), m_Leaderboard(this, &m_Goals) {}

// The collection's completion is bound to this menu, so the query is released before the object
// goes.
CSongCatalogueMenu::~CSongCatalogueMenu() {
    ReleaseShopItems();
    m_LeaderboardData.SetUndefined();
}

// -1 stands for no leaderboard: no song, or an item that is not a track.
i32 CSongCatalogueMenu::GetLeaderboardId(const CSqlShopItemBase* song) {
    if (!song) return -1;
    const SShopMenuItem info = QBTVShopMenuServices::Describe(song);
    return info.track ? info.leaderboardId : -1;
}

// 0 stands for no song, which is also how m_uSongToHighlight says that nothing was asked for.
u32 CSongCatalogueMenu::GetSongId(const CSqlShopItemBase* song) {
    if (!song) return 0;
    const SShopMenuItem info = QBTVShopMenuServices::Describe(song);
    return info.track ? info.trackId : 0;
}

// Without a live movie the call is dropped, so callers need no test of their own.
void CSongCatalogueMenu::CallFlash(const char* name) const {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) flash->GetMemberObject().Invoke(name);
}

void CSongCatalogueMenu::CallFlash(const char* name, u32 value) const {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        const Value arg = Value::UInt(value);
        flash->GetMemberObject().Invoke(name, nullptr, &arg, 1);
    }
}

// Only two ways into the menu have a breadcrumb. Show and hide both pass through here, so any
// other entry source posts neither.
void CSongCatalogueMenu::PostBreadcrumb(const char* event) const {
    const char* second = m_uEntrySource == kEntryOwnedSongs ? "STR_MY_SONGS"
                         : m_uEntrySource == kEntryNewMusic ? "STR_NEW_MUSIC"
                                                            : nullptr;
    if (!second) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CMenuBreadcrumbEventData crumb;
    crumb.header.Assign("STR_DISCOVER");
    crumb.text.Assign(second);
    crumb.flag = 1;
    events.Post(CEventName(event), SEventArg::Payload(&crumb, kEventArgPayload2));
}

// Row i of m_GoalEntries and of m_Goals.m_Songs is the same song; the shorter length bounds the
// loop. The entries must still be alive, which is why OnExit clears both vectors before the base
// exit.
void CSongCatalogueMenu::WriteBackMedals() {
    const size_t n = std::min(m_GoalEntries.size(), m_Goals.m_Songs.size());
    for (size_t i = 0; i < n; ++i)
        if (m_GoalEntries[i]) m_GoalEntries[i]->medal = m_Goals.m_Songs[i].medal;
}

// Rebuilds the goals' copy of the filtered list. Medals earned since the last copy are saved into
// the entries first, because the new copy is read from them.
void CSongCatalogueMenu::SyncGoalSongs() {
    // The batches write into the medals' copy; the entries keep them.
    WriteBackMedals();
    m_GoalEntries.clear();
    m_Goals.m_Songs.clear();
    for (u32 i = 0; i < m_FilteredSongs.Count(); ++i) {
        SSongEntry* entry = m_FilteredSongs[i];
        SGoalSong song;
        if (entry && entry->song) {
            song.leaderboardId = GetLeaderboardId(entry->song);
            song.songId = GetSongId(entry->song);
            song.medal = entry->medal;
        }
        // Pushed even when the entry has no song, so row numbers keep matching the filtered list.
        m_GoalEntries.push_back(entry);
        m_Goals.m_Songs.push_back(song);
    }
    SyncGoalWindow();
}

// Hands the scroll position to the goals, rebuilding their songs first if the list has changed.
// Only the count and the first entry are compared, so a list that differs further down needs a
// direct SyncGoalSongs call, as UpdateOptions makes. The two methods call each other, but the
// rebuild makes both comparisons match, so this ends after one round.
void CSongCatalogueMenu::SyncGoalWindow() {
    // A filter applied since the last copy changes the list under it.
    if (m_GoalEntries.size() != m_FilteredSongs.Count() ||
        (!m_GoalEntries.empty() && m_GoalEntries[0] != m_FilteredSongs[0]))
        return SyncGoalSongs();
    m_Goals.m_uFirstRow = m_uFirstRow;
    m_Goals.m_uCurrentSong = m_uHighlightedSongRow == kNone ? 0 : m_uHighlightedSongRow;
    m_Goals.m_bGoalsAvailable = m_bGoalsAvailable != 0;
}

// Copies one way, from the helper into the menu's own fields, so it has to follow calls that
// change the helper's state.
void CSongCatalogueMenu::SyncLeaderboardState() {
    m_uShownLeaderboard = m_Leaderboard.GetShownLeaderboard();
    m_uPendingLeaderboardQuery = m_Leaderboard.GetPendingQuery();
    m_bLeaderboardRefresh = m_Leaderboard.IsRefreshPending() ? 1 : 0;
    m_LeaderboardFilter.Select(m_Leaderboard.GetFilter());
}

i32 CSongCatalogueMenu::HighlightedLeaderboardId(i32 player) const {
    if (!IsMenuPlayer(player)) return -1;
    const CTrackMenuOption* track = ObjectAs<CTrackMenuOption>(GetOption(GetHighlight(player)));
    return track ? GetLeaderboardId(track->GetTrackItem()) : -1;
}

// With no shop service to cancel the query, the collection is put back to idle by hand under its
// lock, and the completion is dropped so that it no longer points at this menu.
void CSongCatalogueMenu::ReleaseShopItems() {
    if (IQBTVShopMenuServices* services = IQBTVShopMenuServices::Current()) {
        services->CancelShopQuery(m_ShopItems);
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(m_ShopItems.lock);
    m_ShopItems.items.clear();
    m_ShopItems.kind = CShopMenuItemCollection::kIdle;
    m_ShopItems.pending = false;
    m_ShopItems.completion = CShopMenuItemCollection::Completion();
}

// Only notes the wish; OnShopItemsPopulated acts on it once the rows exist. OnExit clears it, so
// it must be set again for each visit.
void CSongCatalogueMenu::SelectSongOnPopulate(u32 songId, u32 select) {
    m_uSongToHighlight = songId;
    m_bSelectIt = select != 0 ? 1 : 0;
}

// A song that is not among the rows also gives 0, so the caller falls back to the first option.
u32 CSongCatalogueMenu::FindOptionBySongId(u32 songId) const {
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        const CTrackMenuOption* track = ObjectAs<CTrackMenuOption>(GetOption(i));
        const CSqlShopItemBase* song = track ? track->GetTrackItem() : nullptr;
        if (song && GetSongId(song) == songId) return i;
    }
    return 0;
}

CMenuOption* CSongCatalogueMenu::CreateTrackOption() {
    auto* option = new CTrackMenuOption();
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    option->CreateASObject(flash, CTrackMenuOption::kDefaultClass);
    return option;
}

void CSongCatalogueMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_bOptionsReady = 0;
    PostBreadcrumb("EVENT_QBTV_MENU_SHOW_BREADCRUMB");
    // Read on entry and passed on to the goals by SyncGoalWindow.
    m_bGoalsAvailable = GoalsUnlocked() ? 1 : 0;
    m_uHighlightedSongRow = 0;
    m_uFirstRow = 0;
    m_uRefreshRow = 0;
    m_fRefreshTimer = 0.0f;
    m_fImageTimer = 0.0f;
    m_Leaderboard.m_fRefreshTimer = 0.0f;
    TruncateOptions(0);
    CSongMenu::OnEnter(fromMenu, player);
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        flash->GetMember("leaderboardData", &m_LeaderboardData);
    }
    // Hidden until the songs arrive; OnShopItemsPopulated takes an invisible movie as the sign
    // that the intro is still to be played.
    if (IMenuRenderData* render = GetRenderData()) render->SetVisible(false);
    m_Leaderboard.ClearLeaderboard();
    SyncLeaderboardState();
    busy = 0;
    ActivateHeaderAndLegend(player);
}

// Only starts the query; the rows come when the completion calls OnShopItemsPopulated. An earlier
// query is cancelled before the collection is set up again, and the lock is let go before the new
// query begins.
void CSongCatalogueMenu::PopulateOptions(i32) {
    m_bOptionsReady = 0;
    IQBTVShopMenuServices* services = IQBTVShopMenuServices::Current();
    if (services) services->CancelShopQuery(m_ShopItems);
    {
        std::lock_guard<std::recursive_mutex> hold(m_ShopItems.lock);
        m_ShopItems.kind = kTrackItems;
        m_ShopItems.completion = CShopMenuItemCollection::Completion(this, &CSongCatalogueMenu::OnShopItemsPopulated);
    }
    // Without the shop nothing can come: the error is shown as for a failed
    // query rather than leaving the menu waiting for ever.
    if (!services || !services->QueryShopItems(m_ShopItems)) OnShopItemsPopulated(-1);
}

// 0 is success; anything else is a failure, including the -1 PopulateOptions passes itself. On
// failure m_bOptionsReady stays 0 and the movie stays hidden, and closing the dialog leads back
// out of the menu.
void CSongCatalogueMenu::OnShopItemsPopulated(i32 result) {
    if (result != 0) {
        CDialogRequest r;
        r.panel.Assign("GenericDialog");
        r.title.Assign("STR_DIALOG_TITLE_ERROR");
        r.message.Assign("STR_SHOP_ITEMS_POPULATE_ERROR");
        r.AddOptionById(kPopulateErrorOption);
        r.resultCallback = DialogResultFn(this, &CSongCatalogueMenu::OnPopulateErrorClosed);
        // The stored copy takes the options; nobody does when it is refused.
        if (!CDialogManager::Exists() || !CDialogManager::Get().ShowDialog(r)) r.ReleaseOptions();
        return;
    }
    {
        // Held only while the items are read; the highlight, filter and movie calls below run
        // without it.
        std::lock_guard<std::recursive_mutex> hold(m_ShopItems.lock);
        for (CSqlShopItemBase* item : m_ShopItems.items) {
            if (!item) continue;
            const SShopMenuItem info = QBTVShopMenuServices::Describe(item);
            if (info.purchasable && info.track) AddSong(item);
        }
    }
    if (m_AllSongs.Count() != 0) m_uHighlightedSongRow = 0;
    SetHighlightedOption(0, 0, false);
    m_Leaderboard.ClearLeaderboard();
    m_bLeaderboardRefresh = 0;
    // Raised before the highlight and selection below, because OnOptionHighlighted returns at once
    // while it is 0.
    m_bOptionsReady = 1;
    if (CGameData* data = CGameData::Get()) {
        // The offset comes from the game parameters, so until those are loaded a fixed one stands
        // in.
        m_Goals.m_iGoalLeaderboardOffset = ParametersLoaded(data->GetParameters())
                                               ? SongGoalTable::LeaderboardOffset(data->GetParameters())
                                               : kOffsetBeforeParameters;
    }
    RefreshSongList(m_PendingFilter);
    // Has to follow RefreshSongList, since it copies the filtered list.
    SyncGoalSongs();
    if (m_uSongToHighlight != 0) {
        const u32 option = FindOptionBySongId(m_uSongToHighlight);
        SetHighlightedOption(0, i32(option), false);
        if (m_bSelectIt) OnOptionSelected(i32(option), 0);
    }
    IMenuRenderData* render = GetRenderData();
    // A movie already visible means the list was filled again while the menu was open, so the
    // intro is not replayed.
    if (!render || render->IsVisible()) return;
    render->SetVisible(true);
    render->PlayIntro(enteredFrom, 0);
    busy = 0;
    ClearLegend();
    SetupLegend(0);
    ActivateHeaderAndLegend(0);
}

// A missing request is taken as player 0.
void CSongCatalogueMenu::OnPopulateErrorClosed(CDialogRequest* request, u32) {
    const i32 player = request ? i32(request->player) : 0;
    if (owner && IsMenuPlayer(player)) owner->Back(player);
}

// The timers are compared before this frame's dt is added, so an interval that runs out now fires
// on the next call. They restart from 0, and the overshoot is not carried over.
void CSongCatalogueMenu::Update(f32 dt, i32 player) {
    CSongMenu::Update(dt, player);
    if (!m_bOptionsReady) return;
    if (m_fImageTimer > kImageInterval) {
        CallFlash("GetImage");
        m_fImageTimer = 0.0f;
    }
    if (m_fRefreshTimer > kRefreshInterval) {
        m_Leaderboard.RefreshStep(player, HighlightedLeaderboardId(player));
        m_fRefreshTimer = 0.0f;
        SyncLeaderboardState();
    }
    // Before the goals' update, so that it works on the current window and song.
    SyncGoalWindow();
    m_Goals.Update(dt, true);
    m_fRefreshTimer += dt;
    m_fImageTimer += dt;
}

// Two positions are in play: h is the highlighted option row, current the song's row in the
// filtered list, so the window's top song is current - h. In the middle of the window the
// highlight moves; near an edge with more songs beyond it, the window slides and the highlight
// stays on h.
void CSongCatalogueMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input || !IsMenuPlayer(player)) return CSongMenu::HandleInput(input, player, touch);
    if (!m_bOptionsReady || m_bStartPlayPending) {
        // The record is blanked rather than withheld, so the base still gets its call but no code
        // to act on.
        input->code = SMenuInput::kNone;
        return CSongMenu::HandleInput(input, player, touch);
    }
    const u32 h = GetHighlight(player);
    const u32 songs = m_FilteredSongs.Count();
    u32& current = m_uHighlightedSongRow;
    if (current == kNone) current = 0;
    bool moved = false;
    if (input->code == SMenuInput::kPrevious) {
        // current > h means there are songs above the window. With h = 1 and current = 6 the top
        // song is 5, so the rows are refilled from 6 - 1 - 1 = 4.
        if (h < kScrollUpBelow && current != h && current > h) {
            m_uRefreshRow = current - h - 1;
            if (m_uFirstRow > 0) --m_uFirstRow;
            PopulateRows(m_uRefreshRow, h);
            moved = true;
        }
        if (current > 0) --current;
        CallFlash("NavReset");
        CallFlash("SetCurrentOffset", current);
    } else if (input->code == SMenuInput::kNext) {
        // The left side is the row just past the window. With 10 options, h = 7 and 20 songs,
        // current = 7 gives 10 and the window slides to start at row 1; current = 17 gives 20, the
        // end, and it stays.
        if (h >= kScrollDownFrom && GetOptionCount() - h + current < songs) {
            m_uRefreshRow = current + 1 - h;
            ++m_uFirstRow;
            PopulateRows(m_uRefreshRow, h);
            moved = true;
        }
        // The zero test keeps songs - 1 from wrapping around on an empty list.
        if (songs != 0 && current < songs - 1) ++current;
        CallFlash("NavReset");
        CallFlash("SetCurrentOffset", current);
    }
    if (moved) {
        // The window has moved, so the goals need the new first row before they push medals for
        // the visible rows.
        SyncGoalWindow();
        m_Goals.PushMedals(true);
        SetHighlightedOption(player, i32(h), touch);
        if (IMenuAudioData* audio = GetAudioData()) audio->OnNavigation(i32(input->code));
        // The slide has used up this step, so the code is blanked before the base sees it; the
        // audio call above needed it intact.
        input->code = SMenuInput::kNone;
    } else if (input->code == SMenuInput::kBack) {
        PostBreadcrumb("EVENT_QBTV_MENU_HIDE_BREADCRUMB");
    }
    CSongMenu::HandleInput(input, player, touch);
}

// A negative index counts as option 0 for the leaderboard, but the base gets it unchanged. An
// option without a song reports leaderboard -1.
void CSongCatalogueMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    if (!m_bOptionsReady || GetOptionCount() == 0) return;
    const u32 option = u32(index < 0 ? 0 : index);
    const CTrackMenuOption* track = ObjectAs<CTrackMenuOption>(GetOption(option));
    const CSqlShopItemBase* song = track ? track->GetTrackItem() : nullptr;
    m_Leaderboard.OnOptionHighlighted(option, song != nullptr, GetLeaderboardId(song));
    SyncLeaderboardState();
    CallFlash("refreshCurrentOption");
    // Gives the goals the current song row before they react to the new highlight.
    SyncGoalWindow();
    m_Goals.OnHighlightChanged();
    CSongMenu::OnOptionHighlighted(index, player, touch);
    m_bGoalsRefresh = 1;
    m_Goals.m_bGoalsRefresh = true;
}

void CSongCatalogueMenu::UpdateOptions(i32 player) {
    // Here the player argument carries a signal, not a player: only the current option is redrawn,
    // and the goals and medals are left alone.
    if (player == kInventoryRefresh) {
        CallFlash("refreshCurrentOption");
        CSongMenu::UpdateOptions(0);
        return;
    }
    // The filter may have changed the list.
    SyncGoalSongs();
    OnOptionHighlighted(0, player, false);
    if (m_bGoalsAvailable) {
        UpdateGoalTrackersAndResetBatch();
        if (GetOptionCount() != 0) {
            CallFlash("SetNumberOfTracks", m_FilteredSongs.Count());
            CallFlash("SetCurrentOffset", 0);
            // Medals are zeroed in the entries as well as in the goals' copy; otherwise the next
            // rebuild would bring the old ones back. The cleared medals are pushed before a new
            // batch is requested.
            for (u32 i = 0; i < m_FilteredSongs.Count(); ++i)
                if (m_FilteredSongs[i]) m_FilteredSongs[i]->medal = 0;
            for (SGoalSong& song : m_Goals.m_Songs) song.medal = 0;
            m_Goals.PushMedals(true);
            m_Goals.RequestGoalBatch();
        }
        // Created only when there is none yet; later calls keep the existing vector.
        if (m_Goals.m_Medals.IsUndefined() || m_Goals.m_Medals.IsNull()) m_Goals.CreateMedalsVector();
    }
    CSongMenu::UpdateOptions(player);
}

void CSongCatalogueMenu::OnExit(CMenu* toMenu, i32 player) {
    // First, so that no query is left to answer into a menu that is being taken down.
    ReleaseShopItems();
    // The entries go with the song menu's exit.
    m_GoalEntries.clear();
    m_Goals.m_Songs.clear();
    CSongMenu::OnExit(toMenu, player);
    UpdateGoalTrackersAndResetBatch();
    m_Leaderboard.Reset();
    SyncLeaderboardState();
    // The player indexes the highlight array, so an out-of-range value must not reach it.
    if (IsMenuPlayer(player)) highlight[player] = 0;
    // Dropped so that the next visit does not jump to the same song again.
    m_uSongToHighlight = 0;
    m_bSelectIt = 0;
    m_bOptionsReady = 0;
}
