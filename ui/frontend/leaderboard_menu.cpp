/*
 * Shows a song or concert leaderboard as a paged list of reusable row options, filtered to all
 * players, the player's surroundings or friends. RequestPage turns filter and page into one query
 * to the adapter of the current kind; the answer is copied into that kind's row array and
 * UpdateOptions fills the options from it. One query at most is kept pending, and its id is given
 * up before another is asked. A song board may first run a query for the player's own rank, after
 * which Update switches to the full list.
 */
#include "ui/frontend/leaderboard_menu.h"

#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/config/touch_play.h"
#include "game/game.h"
#include "game/payload/payload_enums.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/util/game_utils.h"
#include "platform/display_host.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <cstring>

using FlashKit::Value;

ENGINE_REGISTER_TYPE(CLeaderboardMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CLeaderboardMenuOption>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CLeaderboardMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CLeaderboardMenu>, &DeclareNoFields);

namespace {

// Borrowed, not owned: Install replaces the pointer without deleting the old one. It may be null,
// which reads as offline and yields no adapters.
ILeaderboardMenuServices* g_services = nullptr;

bool IsOnline() { return g_services && g_services->IsOnline(); }

u32 PrimaryUser() { return CPlayerServices::Get().GetPrimaryUser(); }
using LeaderboardMenus::PrimaryName;
using LeaderboardMenus::PrimaryOnlineId;

// A row is the player's own only by a real online id: rows without one
// (id 0) belong to nobody.
bool IsPrimaryRow(const SLeaderboardMenuRow& row, u64 primary) { return primary != 0 && row.userId == primary; }

bool IsChannelGame() { return CurrentGameType && CurrentGameType->GetTypeIndex() == EGAMETYPEID_QBTV; }

bool ExternalDisplay() { return DisplayHost::IsExternalDisplayActive(); }

}  // namespace

void LeaderboardMenus::Install(ILeaderboardMenuServices* services) { g_services = services; }
ILeaderboardMenuServices* LeaderboardMenus::Get() { return g_services; }

// Gives 0 when nobody is signed in, and IsPrimaryRow never matches that value.
u64 LeaderboardMenus::PrimaryOnlineId() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    return user == CPlayerServices::kNoUser ? 0 : CPlayerServices::Get().GetOnlineUserId(user);
}

const char* LeaderboardMenus::PrimaryName() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    return user == CPlayerServices::kNoUser ? nullptr : UserProfileRegistry::Get().GetUserName(user);
}

// ---- the row option ----

CLeaderboardMenuOption::~CLeaderboardMenuOption() { m_row.SetUndefined(); }

// The given class name is used by the two row layouts, with their own class as the fallback. Those
// layouts also fetch the nested object that FillASObject writes to; the default layout returns
// before that.
void CLeaderboardMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    const bool named = className && *className;
    switch (m_eLayout) {
        case kQuickPlayLayout:
            CQBLiveMenuOption::CreateASObject(renderData, named ? className : kQuickPlayClass);
            break;
        case kTrackLayout:
            CQBLiveMenuOption::CreateASObject(renderData, named ? className : kTrackClass);
            break;
        default:
            CQBLiveMenuOption::CreateASObject(renderData, kDefaultClass);
            return;
    }
    const Value* object = GetASObject();
    if (object->IsObject()) object->GetMember(m_eLayout == kQuickPlayLayout ? "m_item" : "m_details", &m_row);
}

void CLeaderboardMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    // Without the nested object, as in the default layout, there is nothing more to fill than what
    // the base class did.
    if (!m_row.IsObject()) return;
    const char* mine = PrimaryName();
    m_row.SetMember("m_uRank", Value::UInt(u32(m_uRank)));
    // The player is recognised by name here, not by id. It works together with UpdateOptions,
    // which puts PrimaryName() into the row whose online id is the player's.
    m_row.SetMember("m_bIsMe", Value(mine && std::strcmp(mine, m_szPlayerName.c_str()) == 0));
    m_row.SetMember("m_sPlayer", Value(m_szPlayerName.c_str()));
    m_row.SetMember("m_uScore", Value::UInt(u32(m_uScore)));
    m_row.SetMember("m_sDifficulty", Value(GameUtils::GetDifficultyNameId(m_iDifficulty)));
    m_row.SetMember("m_uRating", Value::UInt(0));
}

void CLeaderboardMenuOption::ResetRow() {
    m_uUserId = 0;
    m_uRank = 0;
    m_uScore = 0;
    m_iDifficulty = -1;
    m_szPlayerName.Assign("");
}

// ---- the menu ----

CLeaderboardMenu::CLeaderboardMenu() = default;

CLeaderboardMenu::~CLeaderboardMenu() {
    CloseFilterDialog();
    // An answer still owed must not reach a menu that is gone.
    if (m_iPendingQueryId != kNoQuery) {
        // The pending id belongs to the adapter of the current kind. The members are read directly
        // because GetAdapter could create an adapter during destruction. Giving up the query must
        // come before the deletes.
        if (ILeaderboardMenuAdapter* a = m_eLeaderboardKind == kSong ? m_pSongAdapter : m_pConcertAdapter)
            a->CheckQueryPriority(m_iPendingQueryId);
    }
    delete m_pConcertAdapter;
    delete m_pSongAdapter;
    m_pConcertAdapter = m_pSongAdapter = nullptr;
    m_uConcertRowCount = m_uSongRowCount = 0;
    m_TrackDetailItem.SetUndefined();
    m_StatsItem.SetUndefined();
}

// Created on first use and owned by the menu, which deletes both in its destructor. Without
// services the slot stays null and the next call tries again. Any kind other than kSong gets the
// concert adapter.
ILeaderboardMenuAdapter* CLeaderboardMenu::GetAdapter(u32 kind) {
    ILeaderboardMenuAdapter*& slot = kind == kSong ? m_pSongAdapter : m_pConcertAdapter;
    if (!slot && g_services) slot = g_services->CreateAdapter(kind == kSong ? kSong : kConcert);
    return slot;
}

CMenuScaleformData* CLeaderboardMenu::LiveFlash() const {
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    return flash && flash->IsMemberValid() ? flash : nullptr;
}

void CLeaderboardMenu::SetBusy(bool busy) {
    if (CMenuScaleformData* flash = LiveFlash()) flash->SetMember("leaderboardBusy", Value(busy));
}

void CLeaderboardMenu::SetPlayerMessage(const char* key) {
    CMenuScaleformData* flash = LiveFlash();
    if (!flash) return;
    // A null key is sent as an explicit null value, which is how ClearRows takes a message away.
    const Value message = key ? Value(key) : Value::Null();
    flash->GetMemberObject().Invoke("setPlayerMessage", nullptr, &message, 1);
}

const SLeaderboardMenuRow* CLeaderboardMenu::CurrentRows(u32& count) const {
    count = m_eLeaderboardKind == kSong ? m_uSongRowCount : m_uConcertRowCount;
    return m_eLeaderboardKind == kSong ? m_aSongRows : m_aConcertRows;
}

void CLeaderboardMenu::HideOption(u32 index) {
    CMenuOption* o = GetOption(index);
    if (!o) return;
    // The option stays in the menu and is made visible again by UpdateOptions when a row needs it.
    // Its data is reset so that no old player or score remains in it.
    o->flags = u8(o->flags & ~CMenuOption::kVisible);
    if (auto* row = ObjectAs<CLeaderboardMenuOption>(o)) row->ResetRow();
}

void CLeaderboardMenu::CloseFilterDialog() {
    // Zero means no dialog. The menu keeps a ticket and looks the request up again, so a dialog
    // that has already gone is simply not found.
    if (!m_uFilterDialog || !CDialogManager::Exists()) {
        m_uFilterDialog = 0;
        return;
    }
    CDialogManager& dialogs = CDialogManager::Get();
    // Closed by the menu, not answered: a shown dialog's close would call
    // the answer back.
    if (CDialogRequest* stored = dialogs.FindByTicket(m_uFilterDialog)) {
        stored->resultCallback.Reset();
        dialogs.CloseDialog(stored);
    }
    m_uFilterDialog = 0;
}

void CLeaderboardMenu::SetupLegend(i32) {
    AddLegendItem("2", "STR_BACK");
    AddLegendItem("3", "STR_FILTER");
}

void CLeaderboardMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    CMenuScaleformData* flash = LiveFlash();
    if (!flash) return;
    Value item;
    // The stats object is optional and taken on its own; OnSongResults fills it later if it was
    // found.
    if (flash->HasMember("statsItem") && flash->GetMember("statsItem", &item)) m_StatsItem = item;
    if (!flash->HasMember("m_trackDetailItem") || !flash->GetMember("m_trackDetailItem", &item)) return;
    item.SetMember("m_sSongTitle", Value(m_szSongTitle.c_str()));
    item.SetMember("m_sBandName", Value(m_szBandName.c_str()));
    item.SetMember("m_uIntensity", Value::UInt(m_uIntensity));
    item.SetMember("m_sIcon", Value(m_szTrackIcon.c_str()));
    Value band;
    // The band details are optional, and the rest of the track item is used without them.
    if (item.GetMember("m_bandDetailData", &band) && band.IsObject()) {
        band.SetMember("m_sBandLogo", Value(m_szBandLogo.c_str()));
        band.SetMember("m_sFestivalLogo", Value(m_szFestivalLogo.c_str()));
        band.SetMember("m_sFestivalDetails", Value(m_szFestivalDetails.c_str()));
    }
    // Kept once its fields are written, because OnEnter and UpdateOwnTrackDetails pass it on to
    // buildTrackDetails.
    m_TrackDetailItem = item;
}

void CLeaderboardMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // The page state must be reset before RequestPage, which works out its start rank from
    // m_uPage.
    m_uPage = 0;
    m_uFirstLoadedPage = 0;
    m_uStartRank = 0;
    if (player >= 0 && player < i32(kMenuPlayers)) highlight[player] = 0;
    m_bLeftWhileOffline = 0;
    // A song board whose own rank was not supplied begins with the player filter for a moment. Any
    // other board goes straight to the filter it already has.
    if (m_eLeaderboardKind == kSong && m_eOwnRankSupplied == 0) {
        // The first query finds the player's own rank; the next update
        // loads the list of all players.
        m_eOwnRankRequest = kOwnRankAsked;
        m_eFilter = kFilterPlayer;
    } else {
        m_eOwnRankRequest = kOwnRankNone;
    }
    RequestPage(false, player);
    CMenu::OnEnter(fromMenu, player);
    if (CMenuScaleformData* flash = LiveFlash()) flash->GetMemberObject().Invoke("buildTrackDetails", nullptr, &m_TrackDetailItem, 1);
    UpdateHeader();
    if (!ExternalDisplay()) UpdateFilterButtonText(m_eFilter);
}

void CLeaderboardMenu::OnExit(CMenu* toMenu, i32 player) {
    CloseFilterDialog();
    CMenu::OnExit(toMenu, player);
}

// Cancels the previous read, then asks for the rows of the current filter. With keepRows false the
// old rows are hidden at once and the board shows as busy until an answer or an early return
// clears it.
void CLeaderboardMenu::RequestPage(bool keepRows, i32 player) {
    (void)player;
    m_bKeepRows = keepRows ? 1 : 0;
    if (!keepRows) ClearRows();
    // The list is read from the page before the shown one. If kRowsPerPage were 10, page 3 would
    // ask from rank 10 * 2 + 1 = 21, although its own first rank is 31. Page 0 has no page before
    // it and starts at rank 1.
    m_uStartRank = m_uPage == 0 ? 1 : kRowsPerPage * (m_uPage - 1) + 1;
    // Without a board id no query is made, and rows hidden above stay hidden.
    if (m_iLeaderboardId == -1) return;
    ILeaderboardMenuAdapter* adapter = GetAdapter(m_eLeaderboardKind);
    // The older query is given up before the new one goes out, so that a late answer cannot
    // replace the rows of the new filter or page.
    if (m_iPendingQueryId != kNoQuery) {
        if (adapter) adapter->CheckQueryPriority(m_iPendingQueryId);
        m_iPendingQueryId = kNoQuery;
    }
    if (!keepRows) SetBusy(true);

    SLeaderboardMenuQuery query;
    query.leaderboardId = m_iLeaderboardId;
    query.priority = kQueryPriority;
    switch (m_eFilter) {
        case kFilterPlayer:
            query.kind = SLeaderboardMenuQuery::kAroundUser;
            query.user = PrimaryUser();
            query.count = kRowsPerPage;
            break;
        case kFilterFriends: {
            query.kind = SLeaderboardMenuQuery::kUsers;
            // A null id names nobody: the service would refuse the list.
            if (const u64 own = PrimaryOnlineId()) query.ids[query.idCount++] = own;
            const u32 friends = g_services ? g_services->GetFriendCount() : 0;
            // The player's own id is already in the list, so it keeps its place when friends fill
            // it up to kMaxIds. Friends without an id are passed over and use no slot.
            for (u32 i = 0; i < friends && query.idCount < SLeaderboardMenuQuery::kMaxIds; ++i)
                if (const u64 id = g_services->GetFriendId(i)) query.ids[query.idCount++] = id;
            query.count = query.idCount;
            // With neither an own id nor friends there is nobody to ask about. The board is
            // emptied and no longer busy, since no answer will come to do it.
            if (query.idCount == 0) {
                ClearRows();
                SetBusy(false);
                return;
            }
            break;
        }
        default:
            query.kind = SLeaderboardMenuQuery::kByRank;
            query.startRank = m_uStartRank;
            query.count = kMaxRows;
            break;
    }
    const bool song = m_eLeaderboardKind == kSong;
    // The handler is fixed at the time of asking, so a song answer lands in the song rows and a
    // concert answer in the concert rows.
    const ILeaderboardMenuAdapter::Callback callback =
        song ? ILeaderboardMenuAdapter::Callback(this, &CLeaderboardMenu::OnSongResults)
             : ILeaderboardMenuAdapter::Callback(this, &CLeaderboardMenu::OnConcertResults);
    if (!adapter) {
        // Nothing can answer: the board shows why, as for a refused query.
        callback(0, nullptr, 0);
        return;
    }
    m_iPendingQueryId = adapter->Query(query, callback);
}

bool CLeaderboardMenu::Page(i32 direction, i32 player) {
    // The list around the player is a single block, so paging does not apply to it.
    if (player < 0 || player >= i32(kMenuPlayers) || m_eFilter == kFilterPlayer) return false;
    if (direction > 0) {
        ++m_uPage;
        // Going forward enters the new page at its top, going back enters it at its last option,
        // so the highlight moves on as in one long list.
        highlight[player] = 0;
    } else if (direction < 0 && m_uPage != 0) {
        --m_uPage;
        const u32 options = GetOptionCount();
        highlight[player] = options ? options - 1 : 0;
    } else {
        return false;
    }
    // After page 0 was loaded, m_uFirstLoadedPage is 0 and page 1 is served from the same rows.
    // Going on to page 2 compares 2 with 1 and asks again, this time from page 1.
    if (m_uPage != m_uFirstLoadedPage + 1) {
        RequestPage(false, player);
    } else if (m_iPendingQueryId != kNoQuery) {
        // The loaded rows serve this page: a read still running for another
        // page would replace them, counted from the page shown when it
        // answers, not the one it was asked for.
        if (ILeaderboardMenuAdapter* adapter = GetAdapter(m_eLeaderboardKind))
            adapter->CheckQueryPriority(m_iPendingQueryId);
        m_iPendingQueryId = kNoQuery;
        SetBusy(false);
    }
    UpdatePageScrollInfo();
    UpdateOptions(player);
    OnOptionHighlighted(i32(highlight[player]), player, false);
    return true;
}

void CLeaderboardMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input || player < 0 || player >= i32(kMenuPlayers)) {
        CMenu::HandleInput(input, player, touch);
        return;
    }
    const u32 h = highlight[player];
    // Stepping past the last or first row turns the page. The input is changed to kNone on success
    // so that the base class, called below, does not move the highlight a second time.
    if (input->code == SMenuInput::kNext && m_eFilter != kFilterPlayer && h >= kRowsPerPage - 1) {
        if (Page(+1, player)) input->code = SMenuInput::kNone;
    } else if (input->code == SMenuInput::kPrevious && m_eFilter != kFilterPlayer && m_uPage != 0 && h == 0) {
        if (Page(-1, player)) input->code = SMenuInput::kNone;
    } else if (input->code == 15) {
        // An earlier filter dialog is closed first, so that m_uFilterDialog refers to the one
        // being opened.
        CloseFilterDialog();
        CDialogRequest r;
        r.title.Assign("STR_FILTER");
        r.message.Assign("");
        r.panel.Assign("GenericDialog");
        r.priority = 1;
        r.player = u32(player);
        r.port = owner ? owner->GetStack(player).port : 0;
        const u32 ids[3] = {kFilterOptionAll, kFilterOptionPlayer, kFilterOptionFriends};
        // The ids and kFilterNames run in the same order, and the index pairs each option with its
        // text.
        for (u32 i = 0; i < 3; ++i) {
            r.AddOptionById(ids[i]);
            if (CDialogOption* o = r.FindOptionById(ids[i])) o->text.Assign(kFilterNames[i]);
        }
        r.defaultOption = kFilterOptionAll;
        r.resultCallback = DialogResultFn(this, &CLeaderboardMenu::OnFilterChosen);
        CDialogManager& dialogs = CDialogManager::Get();
        if (CDialogRequest* stored = dialogs.ShowDialog(r)) m_uFilterDialog = dialogs.GetTicket(stored);
    }
    CMenu::HandleInput(input, player, touch);
}

void CLeaderboardMenu::OnFilterChosen(CDialogRequest* request, u32 answer) {
    // The dialog has been answered, so its ticket is dropped before anything else could try to
    // close it.
    m_uFilterDialog = 0;
    const i32 player = request && request->player < kMenuPlayers ? i32(request->player) : 0;
    highlight[player] = 0;
    // An answer that is none of the three leaves the filter as it was, and the board is still
    // reloaded.
    if (answer == kFilterOptionAll) m_eFilter = kFilterAll;
    if (answer == kFilterOptionPlayer) m_eFilter = kFilterPlayer;
    if (answer == kFilterOptionFriends) m_eFilter = kFilterFriends;
    UpdateHeader();
    RequestPage(false, player);
    if (!ExternalDisplay()) UpdateFilterButtonText(m_eFilter);
}

void CLeaderboardMenu::OnConcertResults(u32 status, const SLeaderboardMenuRow* rows, u32 count) {
    m_iPendingQueryId = kNoQuery;
    SetBusy(false);
    m_uConcertRowCount = 0;
    // Rows are copied, up to kMaxRows, so the menu does not depend on the adapter's memory after
    // this call. A status other than 1 or a null list leaves the count at 0.
    for (u32 i = 0; status == 1 && rows && i < count && i < kMaxRows; ++i) m_aConcertRows[m_uConcertRowCount++] = rows[i];
    // Matches the start rank of RequestPage: page 3 was read from page 2, so 2 is stored.
    // UpdateOptions and Page count from this value.
    m_uFirstLoadedPage = m_uPage == 0 ? 0 : m_uPage - 1;
    if (m_uConcertRowCount == 0 || status != 1)
        ShowPlayerMessage();
    else
        UpdateOptions(0);
    UpdateOptions(0);
    UpdatePageScrollInfo();
}

void CLeaderboardMenu::OnSongResults(u32 status, const SLeaderboardMenuRow* rows, u32 count) {
    m_iPendingQueryId = kNoQuery;
    m_bSongFailureShown = 0;
    m_uSongRowCount = 0;
    for (u32 i = 0; status == 1 && rows && i < count && i < kMaxRows; ++i) m_aSongRows[m_uSongRowCount++] = rows[i];
    m_uFirstLoadedPage = m_uPage == 0 ? 0 : m_uPage - 1;
    // Set whatever the status was, so a failed search for the own rank still leads Update on to
    // the full list.
    if (m_eOwnRankRequest == kOwnRankAsked) m_eOwnRankRequest = kOwnRankArrived;

    if (status == 1 && m_uSongRowCount) {
        if (m_eFilter == kFilterPlayer) {
            // Not among the rows: no placing, not one left from another board.
            m_uOwnRank = 0;
            const u64 own = PrimaryOnlineId();
            for (u32 i = 0; i < m_uSongRowCount; ++i)
                if (IsPrimaryRow(m_aSongRows[i], own)) {
                    m_uOwnRank = m_aSongRows[i].rank;
                    break;
                }
        }
        if (m_eOwnRankRequest != kOwnRankArrived) UpdateOptions(0);
    } else {
        // A failed read under another filter keeps the rank found before; it says nothing about
        // the player.
        if (m_eFilter == kFilterPlayer) m_uOwnRank = 0;
        ShowPlayerMessage();
    }
    SetBusy(false);

    if (m_StatsItem.IsObject()) {
        ILeaderboardMenuAdapter* adapter = GetAdapter(kSong);
        const u32 total = adapter ? adapter->GetTotalCount() : 0;
        CHeapString text;
        if (status != 1 || m_uOwnRank == 0) {
            text.Assign("STR_LEADERBOARD_MESSAGE_NO_PLAYER_SCORE");
        } else if (m_uOwnRank == 1) {
            text.Assign("STR_RESULTS_TOP_OF_THE_LEADERBOARD");
        } else {
            u32 percent = 100;
            // Rank 50 of 200 gives 50 / 200 * 100 = 25. An unknown total, or one smaller than the
            // rank, keeps the 100 and avoids a division by zero.
            if (total != 0 && m_uOwnRank <= total) percent = u32(f32(m_uOwnRank) / f32(total) * 100.0f);
            // The translation is outside text: it formats one number and
            // nothing else.
            PlayerText::FormatWithNumber(text, CFrontEndController::Translate("STR_LEADERBOARD_PLACING_FORMAT"), i32(percent));
        }
        m_StatsItem.SetMember("m_sStatusDescr", Value(text.c_str()));
        m_StatsItem.SetMember("m_uTotalPlayers", Value::UInt(total));
        m_StatsItem.SetMember("m_uTotalPlays", Value::UInt(0));
    }
    UpdateOptions(0);
    UpdateOwnTrackDetails();
}

void CLeaderboardMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (m_eLeaderboardKind == kSong) {
        if (m_eOwnRankRequest == kOwnRankArrived) {
            // Cleared before the request so that the switch to the full list is made once and not
            // on every update.
            m_eOwnRankRequest = kOwnRankNone;
            m_eFilter = kFilterAll;
            RequestPage(false, player);
        }
        ILeaderboardMenuAdapter* adapter = GetAdapter(kSong);
        if (adapter && adapter->HasFailed() && !m_bSongFailureShown) {
            // Holds back a repeated message until the next song answer resets it.
            m_bSongFailureShown = 1;
            ShowPlayerMessage();
            adapter->ClearFailure();
        }
        // Song boards end here, so the step back on a lost connection below applies to concert
        // boards.
        return;
    }
    ILeaderboardMenuAdapter* adapter = GetAdapter(kConcert);
    if (adapter && adapter->HasFailed()) {
        ShowPlayerMessage();
        adapter->ClearFailure();
    }
    if (!IsOnline() && !m_bLeftWhileOffline) {
        // Set before leaving so that Back is asked for once per visit; OnEnter clears it.
        m_bLeftWhileOffline = 1;
        if (owner) owner->Back(0);
    }
}

// Maps the loaded rows of the current kind onto the menu options, creating options that are
// missing and hiding those left over.
void CLeaderboardMenu::UpdateOptions(i32 player) {
    u32 count = 0;
    const SLeaderboardMenuRow* rows = CurrentRows(count);
    // Filter 0 shows its page out of the rows loaded from the page before.
    i64 first = 0;
    // With ten rows a page, page 3 loaded from page 2 starts at row (3 - 2) * 10 = 10. Signed
    // 64-bit math lets a page before the loaded ones come out negative, and the loop then shows
    // nothing instead of wrapping to a huge index.
    if (m_eFilter == kFilterAll) first = (i64(m_uPage) - i64(m_uFirstLoadedPage)) * kRowsPerPage;
    u32 shown = 0;
    const u64 own = PrimaryOnlineId();
    CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    for (i64 r = first; count && r >= 0 && r < i64(count) && shown < kRowsPerPage; ++r, ++shown) {
        const SLeaderboardMenuRow& row = rows[r];
        CLeaderboardMenuOption* option = ObjectAs<CLeaderboardMenuOption>(GetOption(shown));
        // A new option is made only past the end of the existing ones. An option of another type
        // in that place is left alone and its row is skipped.
        if (!option && shown >= GetOptionCount()) {
            option = new CLeaderboardMenuOption();
            option->m_eLayout = m_eLeaderboardKind == kSong ? CLeaderboardMenuOption::kTrackLayout
                                                              : CLeaderboardMenuOption::kQuickPlayLayout;
            option->CreateASObject(flash, nullptr);
            AddOption(option);
        }
        if (!option) continue;
        option->flags = u8(option->flags | CMenuOption::kVisible);
        option->m_uUserId = row.userId;
        option->m_uRank = row.rank;
        option->m_uScore = row.score;
        option->m_iDifficulty = row.difficulty;
        option->m_szPlayerName.Assign(row.name.c_str());
        if (IsPrimaryRow(row, own)) {
            // The local profile name replaces the one from the board, which lets FillASObject mark
            // the row as the player's.
            if (const char* mine = PrimaryName()) option->m_szPlayerName.Assign(mine);
            // The highlight follows the player's row on song boards and under the player filter.
            // Elsewhere it stays where paging or input put it.
            if ((m_eLeaderboardKind == kSong || m_eFilter == kFilterPlayer) && player >= 0 &&
                player < i32(kMenuPlayers))
                highlight[player] = shown;
        }
    }
    for (u32 i = shown; i < GetOptionCount(); ++i) HideOption(i);
    RefreshHighlight(0, false);
    CMenu::UpdateOptions(player);
}

void CLeaderboardMenu::UpdatePageScrollInfo() {
    CMenuScaleformData* flash = LiveFlash();
    if (!flash) return;
    ILeaderboardMenuAdapter* concert = GetAdapter(kConcert);
    // The first value is the offset of the page's first row, not the page number: page 2 with ten
    // rows a page sends 20.
    const Value args[2] = {Value::UInt(m_uPage * kRowsPerPage), Value::UInt(concert ? concert->GetTotalCount() : 0)};
    flash->GetMemberObject().Invoke("pageScrollInfo", nullptr, args, 2);
}

void CLeaderboardMenu::ShowPlayerMessage() {
    // Must come first, since ClearRows also takes the message away and would erase one set before
    // it.
    ClearRows();
    const char* message = nullptr;
    if (!IsOnline()) {
        // A retry is started only when the service does not report itself as offline. The
        // unavailable text is chosen either way and takes precedence over the filter messages.
        if (g_services && !g_services->IsOffline()) g_services->RetryConnection();
        message = OnlineText::GetOnlineUnavailableText(g_services ? g_services->GetAvailability() : SOnlineAvailability());
    } else if (m_eFilter == kFilterFriends) {
        message = "STR_LEADERBOARD_MESSAGE_NO_FRIEND_SCORES";
    } else if (m_eFilter == kFilterPlayer) {
        message = "STR_LEADERBOARD_MESSAGE_NO_PLAYER_SCORE";
    }
    // Under the filter for all players, while online, the key is still null and the board stays
    // without a message.
    SetPlayerMessage(message);
    SetBusy(false);
}

void CLeaderboardMenu::ClearRows() {
    SetPlayerMessage(nullptr);
    for (u32 i = 0; i < GetOptionCount(); ++i) HideOption(i);
}

void CLeaderboardMenu::UpdateHeader() {
    CMenuScaleformData* flash = LiveFlash();
    if (!flash) return;
    const char* title = IsChannelGame() ? "STR_QBTV" : "STR_QBLIVE";
    const char* subtitle = nullptr;
    // Without an external display the line under the title names the way of playing, because the
    // filter is shown on the filter button instead. With one, it names the filter.
    if (!ExternalDisplay())
        subtitle = TouchPlay::IsActive() ? "STR_LEADERBOARD_TOUCH" : "STR_LEADERBOARD_GUITAR";
    else
        subtitle = kFilterNames[m_eFilter < 3 ? m_eFilter : 0];
    const Value args[2] = {Value(title), Value(subtitle)};
    flash->GetMemberObject().Invoke("setLeaderboardHeader", nullptr, args, 2);
}

void CLeaderboardMenu::UpdateFilterButtonText(u32 filter) {
    CMenuScaleformData* flash = LiveFlash();
    if (!flash) return;
    static const char* const kNames[3] = {"STR_ALL", "STR_PLAYER", "STR_FRIENDSONLY"};
    // A translation may live in a buffer the next one reuses.
    CFixedString<64> title;
    title.Assign(CFrontEndController::Translate("STR_FILTER"));
    CFixedString<64> text;
    text.Format("%s - %s", title.c_str(), CFrontEndController::Translate(kNames[filter < 3 ? filter : 0]));
    const Value arg(text.c_str());
    flash->GetMemberObject().Invoke("setFilterButtonText", nullptr, &arg, 1);
}

void CLeaderboardMenu::UpdateOwnTrackDetails() {
    const u64 own = PrimaryOnlineId();
    const SLeaderboardMenuRow* mine = nullptr;
    for (u32 i = 0; i < m_uSongRowCount && !mine; ++i)
        if (IsPrimaryRow(m_aSongRows[i], own)) mine = &m_aSongRows[i];
    // When the player is not among the loaded rows, the details shown before stay untouched.
    if (!mine || !m_TrackDetailItem.IsObject()) return;
    Value details;
    if (m_TrackDetailItem.GetMember("m_trackDetails", &details) && details.IsObject()) {
        details.SetMember("m_uScore", Value(f64(mine->score)));
        details.SetMember("m_uCrowdRating", Value::UInt(mine->crowdRating));
        details.SetMember("m_sDifficulty", Value(GameUtils::GetDifficultyNameId(mine->difficulty)));
    }
    // The movie is asked to build the details again after the fields have changed, with the same
    // object that OnEnter passed.
    if (CMenuScaleformData* flash = LiveFlash())
        flash->GetMemberObject().Invoke("buildTrackDetails", nullptr, &m_TrackDetailItem, 1);
}
