/*
 * Fills the menus shown after a song, a set or a tutorial and acts on the player's choice there.
 * On entry the two score menus cut the menu history, send their figures to the Flash movie, have
 * the awards evaluated and may raise a panel of unlock texts. A choice that leaves is stored as a
 * pending action while the menu system closes, and OnOutroComplete carries it out and resets it.
 * Scores come from the players' statistics unless a hook supplies another source, and the hooks
 * are shared by all the menus here.
 */
#include "ui/frontend/results_menus.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/config/hud_settings_config.h"
#include "game/config/setlists.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/setlist_stats.h"
#include "game/services/festival_access.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_record.h"
#include "render/fade/screen_fade.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {
// The two results menus have declaration functions of their own, empty.
void DeclareResultsFields(FieldList&) {}
void DeclareQuickplayResultsFields(FieldList&) {}
}  // namespace

// Each menu is registered with CMenu as its parent and a maker function, so that a definition file
// can name the class and get an instance of it.
ENGINE_REGISTER_TYPE(CResultsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CResultsMenu>, &DeclareResultsFields);
ENGINE_REGISTER_TYPE(CQuickplayResultsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQuickplayResultsMenu>,
                     &DeclareQuickplayResultsFields);
ENGINE_REGISTER_TYPE(CProgressionMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CProgressionMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CUnlocksMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CUnlocksMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CTutorialResultsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CTutorialResultsMenu>,
                     &DeclareNoFields);

namespace {

// ActionScript class names as the movie knows them. The Vector.<...> forms are typed vectors, so
// what is pushed into one has to be of the class it names: ResultsRowData objects for the rows,
// strings for the unlock texts.
constexpr const char* kResultsData = "tdg.qblive.menus.data.ResultsData";
constexpr const char* kRowData = "tdg.qblive.menus.data.ResultsRowData";
constexpr const char* kRowVector = "Vector.<tdg.qblive.menus.data.ResultsRowData>";
constexpr const char* kBandDetailData = "tdg.common.data.BandDetailData";
constexpr const char* kUnlockedData = "tdg.qblive.menus.data.UnlockedData";
constexpr const char* kStringVector = "Vector.<String>";
// The limit holds for one award, not for the panel: two awards with eight texts each can still
// give twelve lines.
constexpr u32 kMaxUnlockTexts = 6;
// Lowest menu difficulty whose crowd rating also counts towards the act's separate "regular or
// above" best.
constexpr u32 kDifficultyRegular = 2;

// Static storage starts the hooks out empty, and each use tests its pointer first. Without them
// the figures come from the statistics, the menus count as offline, names come from the profile
// registry and no singer's row is shown.
SResultsMenuHooks g_hooks;

// The statistics containers: the guitar or vocal score state's record for
// the song, the track session's results for the set.
class CStatisticsFigures final : public IResultsFigures {
public:
    // Returns false and leaves the result untouched when the player has no statistics of the
    // wanted kind. BuildResults ignores the return value, so such a player still gets a row, with
    // the values SResultsScore starts with.
    bool GetSongScore(const CPlayer* player, bool vocal, SResultsScore& out) override {
        CPlayerStatistics* stats = CPlayerStatistics::Of(player);
        if (!stats) return false;
        const CGuitarScoreState* state = nullptr;
        if (vocal) {
            // For vocals the score state is a part of the vocal statistics; for guitar the
            // statistics object is used as the score state itself.
            if (CVocalStatistics* v = stats->GetVocalStatistics()) state = &v->ScoreState();
        } else {
            state = stats->GetGuitarStatistics();
        }
        if (!state) return false;
        const IGuitarStatsRecord& r = state->Record();
        out.notesHit = r.GetNotesHit();
        out.longestStreak = r.GetHighestStreak();
        out.score = r.GetScore();
        out.stars = r.GetStars();
        out.crowdRating = r.GetCrowdRating();
        return true;
    }
    // The index is a position in the set list, counted from 0. A position past the kept results,
    // or one with nothing recorded, returns false and leaves the result as the caller made it.
    bool GetSetEntry(const CPlayer* player, u32 index, SResultsScore& out) override {
        CPlayerStatistics* stats = CPlayerStatistics::Of(player);
        CTrackSessionStats* set = stats ? stats->GetTrackStats() : nullptr;
        if (!set || index >= CTrackSessionStats::kResults) return false;
        const CTrackSessionStats::SResult& r = set->GetResult(index);
        if (!r.recorded) return false;
        // The track results keep the hit share, not a count of hits.
        out.notesHit = r.hitPercentage;
        out.longestStreak = r.highestStreak;
        out.score = i32(r.score);
        out.stars = r.stars;
        out.crowdRating = r.crowdRating;
        return true;
    }
    // No average is worked out here: the set's crowd rating is taken as the track session keeps
    // it, and 0 stands for a player without one.
    u32 GetAverageOfSetValues(const CPlayer* player) override {
        CPlayerStatistics* stats = CPlayerStatistics::Of(player);
        CTrackSessionStats* set = stats ? stats->GetTrackStats() : nullptr;
        return set ? set->GetSetlistCrowdRating() : 0;
    }
};

// The hook is looked up on every call, so a source set later takes effect at once. The source is
// not owned and must outlive its use; the fallback holds no state, so one static instance serves
// all menus.
IResultsFigures& Figures() {
    static CStatisticsFigures s_statistics;
    return g_hooks.pFigures ? *g_hooks.pFigures : s_statistics;
}

bool IsOnline() { return g_hooks.pIsOnline && g_hooks.pIsOnline(); }

// An object of the named class in the menu's movie; undefined without one.
FlashKit::Value MakeObject(CMenuScaleformData* flash, const char* className) {
    FlashKit::Value out;
    if (!flash) return out;
    const u32 id = flash->GetMovieId();
    CScaleformManager::CreateObject(&id, &out, className);
    return out;
}

// A null argument calls the function with an argument count of 0. Without a live movie the call is
// dropped, so the menus need no test of their own before it.
void CallMember(CMenuScaleformData* flash, const char* function, const FlashKit::Value* arg) {
    if (flash) flash->GetMemberObject().Invoke(function, nullptr, arg, arg ? 1 : 0);
}

// Null text is sent as an empty string, so the member holds a string in either case.
void SetText(const FlashKit::Value& object, const char* member, const char* text) {
    object.SetMember(member, FlashKit::Value(text ? text : ""));
}
void SetUInt(const FlashKit::Value& object, const char* member, u32 value) {
    object.SetMember(member, FlashKit::Value::UInt(value));
}

bool IsOption(const CMenuOption* option, const char* name) { return option && option->id == HashName(name); }

// Takes the available flag away and sets the locked one, leaving the other flags as they are.
// Clearing the text as well leaves the option without a label.
void LockOption(CMenuOption* option, bool clearText) {
    if (!option) return;
    option->flags = u8((option->flags & ~CMenuOption::kAvailable) | CMenuOption::kLocked);
    if (clearText) option->text.Assign("");
}

bool IsAvailableAndUnlocked(const CMenuOption* option) {
    return option && option->HasFlag(CMenuOption::kAvailable) && !option->HasFlag(CMenuOption::kLocked);
}


// The way out of the results for continue and quit. CResultsMenu and CQuickplayResultsMenu write
// the game's m_uResultsExit before calling it.
void OpenGuide() {
    if (CGame* game = CGame::GetInstance()) game->OpenGuide(false);
}
void StartFadeToBlack() {
    if (CGame* game = CGame::GetInstance()) game->StartFadeToBlack();
}

// n counts the players of one role from 0, so guitar 1 is the second guitarist. Null when there
// are no players, which callers take as no row to show.
CPlayer* PlayerForRole(u32 role, u32 n) {
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerForRole(role, n) : nullptr;
}

STrackRecord* FindTrack(const char* name) {
    CTrackListing* listing = TrackListing::Get();
    return listing && name ? listing->FindTrack(name) : nullptr;
}

// Missing data, a missing record, an empty list and a missing entry all give null, which FindTrack
// accepts and turns into no track.
const char* FirstTrackName(const CGameponentDataSetlist* data) {
    const CSetlistRecord* record = data ? data->m_pSetlist : nullptr;
    if (!record || record->m_uCount == 0) return nullptr;
    const SSetlistEntry* entry = record->GetEntry(0);
    return entry ? entry->m_szName.c_str() : nullptr;
}

// The match is exact, unlike the test for repeated texts, which ignores case. Without a game no
// text counts as a festival key.
bool IsFestivalAwardKey(const char* text) {
    const CGame* game = CGame::GetInstance();
    if (!game) return false;
    for (u32 i = 0; i < game->GetAwardIdCount(); ++i)
        if (std::strcmp(game->GetAwardId(i), text) == 0) return true;
    return false;
}

IAwardsManager* Awards() {
    CGameData* data = CGameData::Get();
    return data ? data->GetAwardsManager() : nullptr;
}

RecentAwardQueue* PlayerZeroAwards() {
    IAwardsManager* awards = Awards();
    return awards ? awards->GetRecentAwards(0) : nullptr;
}

// Takes every award out of player 0's queue and collects the unlock texts
// to show: none missing, no festival award key, no repeat (in any case).
std::vector<std::string> TakeUnlockTexts() {
    // Reading empties the queue, so a second call finds nothing until new awards arrive. Whoever
    // calls this must show the texts or lose them.
    std::vector<std::string> texts;
    RecentAwardQueue* queue = PlayerZeroAwards();
    if (!queue) return texts;
    RecentAwardQueue::SEntry entry;
    while (queue->Take(entry)) {
        const CAwardData* award = entry.evaluator ? entry.evaluator->GetAward() : nullptr;
        // The entry has already left the queue here, so one without award data is dropped rather
        // than tried again.
        if (!award) continue;
        const u32 n = std::min(award->m_aNotificationList.Count(), kMaxUnlockTexts);
        for (u32 i = 0; i < n; ++i) {
            const char* text = award->m_aNotificationList[i].c_str();
            if (!text || !*text || IsFestivalAwardKey(text)) continue;
            bool repeat = false;
            // With "STR_A" from one award and "str_a" from the next, the panel lists the text
            // once, in the spelling that came first.
            for (const std::string& t : texts) repeat = repeat || strcasecmp(t.c_str(), text) == 0;
            if (!repeat) texts.emplace_back(text);
        }
    }
    return texts;
}

// Tells that awards are waiting, not that they have text. All of them may be filtered out by
// TakeUnlockTexts, so ShowUnlockPanel can still return false after this returned true.
bool HasRecentAwards() {
    const RecentAwardQueue* queue = PlayerZeroAwards();
    return queue && !queue->IsEmpty();
}

// Both OnEnter methods call this before HasRecentAwards, so that awards queued by the evaluation
// are shown on the same visit.
void EvaluateAwards() {
    IAwardsManager* awards = Awards();
    if (!awards) return;
    awards->EvaluateAwards(HashName("viredarozaz").Value());
    awards->EvaluateAwards(HashName("achievements").Value());
}

// The panel of unlock texts; false (nothing shown) when there are none.
bool ShowUnlockPanel(CMenu& menu, u8& shown, i32 player) {
    // The texts are taken before the legend is touched, so with nothing to show the menu looks as
    // it did before. The queue has been emptied even then.
    const std::vector<std::string> texts = TakeUnlockTexts();
    if (texts.empty()) return false;
    menu.ClearLegend();
    menu.AddLegendItem("1", "STR_CONTINUE");
    menu.ActivateHeaderAndLegend(player);
    // shown is the calling menu's own m_bUnlockShown. It is set even without a live movie, and
    // from then on HandleInput gives back and select to the panel before the options.
    shown = 1;
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(&menu);
    FlashKit::Value unlocked = MakeObject(flash, kUnlockedData);
    FlashKit::Value vector = MakeObject(flash, kStringVector);
    for (const std::string& t : texts) vector.PushBack(FlashKit::Value(t.c_str()));
    unlocked.SetMember("m_vTexts", vector);
    CallMember(flash, "showUnlock", &unlocked);
    return true;
}

void ClearUnlockPanel(CMenu& menu, u8& shown, i32 player) {
    menu.ClearLegend();
    menu.SetupLegend(player);
    menu.ActivateHeaderAndLegend(player);
    shown = 0;
    CallMember(CMenuScaleformData::LiveOf(&menu), "clearUnlock", nullptr);
}

CFestivalStage* StageOf(IFestivalManager& festivals, const CFestival* festival, const CAct* act) {
    return festival && act ? festivals.GetStage(festival, act->m_uStage) : nullptr;
}

// The player must not be null. The registered name is the starting point, and the online name
// replaces it when the user id is not 0xFFFFFFFF, the hook is there, the lookup succeeds and the
// name is not empty.
void PlayerName(const CPlayer* player, CString& out) {
    const u32 user = player->GetUserID();
    const char* registered = UserProfileRegistry::Get().GetUserName(user);
    out.Assign(registered ? registered : "");
    if (user == 0xFFFFFFFFu || !g_hooks.pOnlineUserName) return;
    CHeapString online;
    if (g_hooks.pOnlineUserName(user, online) && !online.IsEmpty()) out.Assign(online.c_str());
}

}  // namespace

// The whole set is replaced at once. To change a single hook, start from a copy of GetHooks, or
// the others are overwritten too.
void ResultsMenus::SetHooks(const SResultsMenuHooks& hooks) { g_hooks = hooks; }
const SResultsMenuHooks& ResultsMenus::GetHooks() { return g_hooks; }

// Empties player 0's stack and cuts each enteredFrom link on it, so that no link leads from the
// results to the menus passed on the way in. Other players' stacks are left alone.
void ResultsMenus::ClearHistory(CMenuSystem* system) {
    if (!system) return;
    CMenuStack& stack = system->GetStack(0);
    for (u32 i = 0; i < stack.depth && i < CMenuStack::kMaxEntries; ++i) {
        if (stack.entries[i]) stack.entries[i]->enteredFrom = nullptr;
        stack.entries[i] = nullptr;
    }
    stack.depth = 0;
    // The current menu stays current; it just loses its link to the menu it was entered from.
    if (stack.current) stack.current->enteredFrom = nullptr;
}

// ---- concert results ----

void CResultsMenu::SetupLegend(i32) {
    if (!m_bUnlockShown) AddLegendItem("1", "STR_SELECT");
}

// The order matters: BuildResults updates the act's progress, EvaluateAwards then judges the
// awards with that progress in place, and the unlock panel comes last, over results that are
// already built.
void CResultsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    ResultsMenus::ClearHistory(owner);
    BuildResults();
    EvaluateAwards();
    if (HasRecentAwards()) ShowUnlocks();
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

// Sends the rows and rating to the movie first, then, if the set belongs to an act, the band
// details, the act's progress and the completion event. A missing guitarist or set list gives an
// empty list of rows, not a skipped screen.
void CResultsMenu::BuildResults() {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    FlashKit::Value results = MakeObject(flash, kResultsData);
    SetText(results, "m_sMessage", "YOU ARE FANTASTIC");
    FlashKit::Value rows = MakeObject(flash, kRowVector);

    CPlayer* guitarist = PlayerForRole(kRoleGuitar, 0);
    const CSetlistRecord* played = m_pSetlist ? m_pSetlist->m_pSetlist : nullptr;
    i32 starTotal = 0;
    u32 rating = 0;
    if (guitarist && played) {
        for (u32 i = 0; i < played->m_uCount && i < CSetlistRecord::kMaxEntries; ++i) {
            const STrackRecord* track = FindTrack(played->GetEntry(i32(i))->m_szName.c_str());
            // A track that is unknown or belongs to the tutorial makes no row, but the position
            // still moves on. In a set of three whose second track is a tutorial, the two rows use
            // set entries 0 and 2.
            if (!track || track->tutorialTrack) continue;
            // Made anew for each track, so a position with nothing recorded shows the initial
            // values and not those of the row before.
            SResultsScore entry;
            // Each row takes the set record's entry of its own position.
            Figures().GetSetEntry(guitarist, i, entry);
            FlashKit::Value row = MakeObject(flash, kRowData);
            SetUInt(row, "m_sScore", u32(entry.score));
            SetUInt(row, "m_sNotesHit", entry.notesHit);
            SetUInt(row, "m_sLongestStreak", entry.longestStreak);
            SetUInt(row, "m_uStars", entry.stars);
            SetUInt(row, "m_uCrowdRating", entry.crowdRating);
            SetText(row, "m_sBandName", track->artist.c_str());
            SetText(row, "m_sSongTitle", track->trackname.c_str());
            rows.PushBack(row);
            // Sums the stars of the rows shown: songs with 5, 4 and 3 stars give 12, which is
            // later offered as the act's best star total.
            starTotal += i32(entry.stars);
        }
    }
    // The rating needs a guitarist but no set list, so it can be shown even when there are no
    // rows.
    if (guitarist) rating = Figures().GetAverageOfSetValues(guitarist);
    results.SetMember("m_vRows", rows);
    SetUInt(results, "m_uAwesomenessRating", rating);
    CallMember(flash, "buildResults", &results);

    IFestivalManager* festivals = FestivalAccess::Get();
    CFestival* actFestival = nullptr;
    CAct* act = festivals && played ? festivals->FindActBySetlist(played->m_szName.c_str(), &actFestival) : nullptr;
    // A set that belongs to no act ends here, with its rows shown but no band details, no progress
    // and no event.
    if (!act) return;

    CGame* game = CGame::GetInstance();
    // The stage and festival texts come from the game's current festival. Without one they are
    // sent as empty strings, while the band's own texts still come from the act.
    const CFestival* current = game ? game->m_pCurrentFestival : nullptr;
    FlashKit::Value band = MakeObject(flash, kBandDetailData);
    SetText(band, "m_sBandLogo", act->m_szLogo.c_str());
    const CFestivalStage* stage = StageOf(*festivals, current, act);
    SetText(band, "m_sStageLogo", stage ? stage->m_szIcon.c_str() : "");
    SetText(band, "m_sStageName", stage ? stage->m_szName.c_str() : "");
    SetText(band, "m_sFestivalLogo", current ? current->m_szLogo.c_str() : "");
    SetText(band, "m_sFestivalDetails", current ? current->m_szLocation.c_str() : "");
    SetUInt(band, "m_uIntensity", act->GetIntensity());
    SetText(band, "m_sTime", act->m_szTime.c_str());
    CallMember(flash, "buildBandDetails", &band);

    IActProgress* progress = festivals->GetActProgress(act);
    bool newlyCompleted = false;
    // Progress that is not ready is left unchanged. The event below is posted all the same, with
    // m_bCompleted false.
    if (progress && progress->IsReady()) {
        newlyCompleted = progress->MarkCompleted();
        progress->RaiseBestStarTotal(starTotal);
        progress->RaiseBestRating(i32(rating));
        // At menu difficulty 1 a rating of 80 is offered to the general best alone; at 2 or above
        // it is offered to both bests.
        if (guitarist && guitarist->GetMenuDifficulty() >= i32(kDifficultyRegular))
            progress->RaiseBestRatingRegularOrAbove(i32(rating));
    }
    // Posted on each visit that has an act. Listeners must read m_bCompleted, which carries
    // MarkCompleted's result, to know whether this visit completed it.
    CEventDataPlayActCompleted completed;
    completed.m_bCompleted = newlyCompleted;
    completed.m_uActIndex = act->m_uActIndex;
    PostEvent("EVENT_ACT_COMPLETED", &completed);
}

void CResultsMenu::ShowUnlocks() {
    // Raised before SetupLegend, which then adds no select item. ShowUnlockPanel puts its own
    // continue item in the legend if there are texts.
    m_bUnlockShown = 1;
    ClearLegend();
    SetupLegend(0);
    ActivateHeaderAndLegend(0);
    if (ShowUnlockPanel(*this, m_bUnlockShown, 0)) return;
    // Nothing to show: a panel flag left set with no panel up would empty
    // the legend and swallow the next select.
    m_bUnlockShown = 0;
    ClearLegend();
    SetupLegend(0);
    ActivateHeaderAndLegend(0);
}

void CResultsMenu::ClearUnlock() { ClearUnlockPanel(*this, m_bUnlockShown, 0); }

void CResultsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // The panel is tested before the options, so a select pressed while it is up closes it and
    // chooses nothing. Back is blanked so that CMenu does not act on it as well.
    if (input && m_bUnlockShown && input->code == SMenuInput::kBack) {
        input->code = SMenuInput::kNone;
        ClearUnlock();
    } else if (input && m_bUnlockShown && input->code == SMenuInput::kSelect) {
        ClearUnlock();
    } else if (input && input->code == SMenuInput::kSelect) {
        // The highlight read is player 0's, whichever player pressed the button.
        const CMenuOption* o = GetOption(GetHighlight(0));
        if (IsOption(o, "Continue") || IsOption(o, "replay")) {
            m_ePendingAction = IsOption(o, "Continue") ? kContinue : kReplay;
            if (owner) owner->CloseAll();
        }
    }
    CMenu::HandleInput(input, player, touch);
}

// The stored choice is carried out here, once the menu has finished leaving the screen. A menu
// closed without a choice has kNone and does nothing more.
void CResultsMenu::OnOutroComplete(CMenu* nextMenu, i32 player) {
    CMenu::OnOutroComplete(nextMenu, player);
    CGame* game = CGame::GetInstance();
    if (m_ePendingAction == kContinue) {
        if (game) {
            const CGameData* data = CGameData::Get();
            // The exit value is 5 after the onboarding set list and 3 otherwise, also when there
            // is no game data. It is written before OpenGuide so that it is in place when the
            // guide opens.
            game->m_uResultsExit = data && data->m_bOnboardingSetlist ? 5 : 3;
        }
        OpenGuide();
    } else if (m_ePendingAction == kReplay) {
        StartFadeToBlack();
    }
    // Reset so that a later outro of the same menu does not repeat the choice.
    m_ePendingAction = kNone;
}

// ---- quick-play results ----

void CQuickplayResultsMenu::SetupLegend(i32) {
    // The leaderboard item follows the stored online state, the same one HandleInput tests, so the
    // button is offered exactly when it is listened to.
    AddLegendItem("1", "STR_SELECT");
    if (m_bOnlineShown) AddLegendItem("3", "STR_LEADERBOARD");
}

// Polls the online state and rebuilds the legend when it changes. While the unlock panel is up the
// new state is not stored, so the difference is still there on the first update after the panel
// closes, and the legend is rebuilt then.
void CQuickplayResultsMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    const u8 online = IsOnline() ? 1 : 0;
    if (online == m_bOnlineShown || m_bUnlockShown) return;
    m_bOnlineShown = online;
    ClearLegend();
    SetupLegend(player);
    ActivateHeaderAndLegend(player);
}

void CQuickplayResultsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    ResultsMenus::ClearHistory(owner);
    // The count includes the song just played and must be set before the menu is entered. After
    // the first of three songs it is 3 and the option reads as next song; after the last it is 1
    // and reads as continue.
    if (CMenuOption* next = FindOption("Continue"))
        next->text.Assign(CFrontEndController::Translate(m_uSongCount >= 2 ? "STR_NEXT_SONG" : "STR_CONTINUE"));
    // After the last song Continue already quits, so a separate Quit option would offer the same
    // thing twice.
    if (m_uSongCount <= 1) LockOption(FindOption("Quit"), true);
    LockOption(FindOption("SongSelect"), true);
    // Offline the option is locked but keeps its label, unlike the two above.
    if (!IsOnline()) LockOption(FindOption("Leaderboard"), false);
    BuildResults();
    EvaluateAwards();
    if (HasRecentAwards()) ShowUnlocks();
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void CQuickplayResultsMenu::BuildResults() {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    CGame* game = CGame::GetInstance();
    STrackRecord* track = FindTrack(FirstTrackName(m_pSetlist));
    // The act is found through the set list the track itself names as its parent, not through the
    // quick-play list. Each step gives null when the one before did, so a song outside any act
    // still gets its result rows.
    const CLiveSetlist* parent = track && game ? game->FindSetlist(track->parentSetlist.c_str()) : nullptr;
    IFestivalManager* festivals = FestivalAccess::Get();
    CFestival* festival = nullptr;
    CAct* act = parent && festivals ? festivals->FindActBySetlist(parent->m_szID.c_str(), &festival) : nullptr;

    // Done before the movie is needed, so the leaderboard gets its song even when this menu has no
    // live movie.
    HandOverToLeaderboard(track, act, festival);

    // track is used below without a test: an act can be found only through a parent set list, and
    // that only through a track.
    if (act && flash) {
        FlashKit::Value trackData;
        // trackData and bandData are objects the movie already holds: they are fetched, filled in
        // and passed back. If the movie lacks one, its part is skipped and the other is still
        // shown.
        if (flash->GetMember("trackData", &trackData)) {
            SetText(trackData, "m_sImage", FirstTrackName(m_pSetlist));
            SetText(trackData, "m_sTrackName", track->trackname.c_str());
            SetText(trackData, "m_sOriginalBand", track->artist.c_str());
            SetText(trackData, "m_sPerformedByLabel", "STR_PERFORMED_BY");
            CFixedString<64> info;
            // A band "Foxes" at a festival "Lakeside" gives "Foxes @ Lakeside". Without a festival
            // the part after the @ stays empty. The result has to fit the 64-character string.
            info.Format("%s @ %s", act->m_szBand.c_str(), festival ? CFrontEndController::Translate(festival->m_szName.c_str()) : "");
            SetText(trackData, "m_sTrackInfo", info.c_str());
            CallMember(flash, "buildTrackDetail", &trackData);
        }
        FlashKit::Value bandData;
        if (flash->GetMember("bandData", &bandData)) {
            SetText(bandData, "m_sBandLogo", act->m_szLogo.c_str());
            SetText(bandData, "m_sBandImage", act->m_szBandImage.c_str());
            SetText(bandData, "m_sBandName", act->m_szBand.c_str());
            SetText(bandData, "m_sFestivalLogo", festival ? festival->m_szLogo.c_str() : "");
            SetText(bandData, "m_sFestivalDetails", festival ? festival->m_szLocation.c_str() : "");
            SetText(bandData, "m_sFestivalName", festival ? festival->m_szName.c_str() : "");
            CallMember(flash, "buildBandDetail", &bandData);
        }
    }
    FlashKit::Value item;
    // This item needs the track but no act; without an act the band pictures are sent empty.
    if (track && flash && flash->GetMember("m_trackDetailItem", &item)) {
        SetText(item, "m_sSongTitle", track->trackname.c_str());
        SetText(item, "m_sBandName", track->artist.c_str());
        SetUInt(item, "m_uIntensity", track->intensity);
        SetText(item, "m_sIcon", track->name.c_str());
        FlashKit::Value band;
        if (item.GetMember("m_bandDetailData", &band)) {
            SetText(band, "m_sBandLogo", act ? act->m_szLogo.c_str() : "");
            SetText(band, "m_sBandImage", act ? act->m_szBandImage.c_str() : "");
        }
    }

    FlashKit::Value results = MakeObject(flash, kResultsData);
    SetText(results, "m_sMessage", "");
    FlashKit::Value rows = MakeObject(flash, kRowVector);
    // Only the first guitarist's row is added with bestStars set, so the act's star total is
    // worked out at most once per build.
    auto addRow = [&](const char* name, const SResultsScore& s, const char* icon, bool bestStars) {
        FlashKit::Value row = MakeObject(flash, kRowData);
        SetText(row, "m_sPlayerName", name);
        SetUInt(row, "m_sNotesHit", s.notesHit);
        SetUInt(row, "m_sLongestStreak", s.longestStreak);
        SetUInt(row, "m_sScore", u32(s.score));
        if (bestStars) UpdateActBestStars(parent, act);
        SetUInt(row, "m_uStars", s.stars);
        SetText(row, "m_sIcon", icon);
        rows.PushBack(row);
    };
    CHeapString name;
    if (CPlayer* first = PlayerForRole(kRoleGuitar, 0)) {
        SResultsScore s;
        Figures().GetSongScore(first, false, s);
        PlayerName(first, name);
        addRow(name.c_str(), s, "guitarIcon", true);
    }
    // The second guitarist is shown as a guest, whatever profile is signed in.
    if (CPlayer* second = PlayerForRole(kRoleGuitar, 1)) {
        SResultsScore s;
        Figures().GetSongScore(second, false, s);
        addRow(CFrontEndController::Translate("STR_PLAYER_GUEST"), s, "guitarIcon", false);
    }
    CPlayer* singer = PlayerForRole(kRoleVocals, 0);
    // A singer gets a row only with a microphone connected. Without the hook that cannot be known,
    // and the row is left out.
    if (singer && g_hooks.pHasConnectedMicrophone && g_hooks.pHasConnectedMicrophone(singer)) {
        SResultsScore s;
        Figures().GetSongScore(singer, true, s);
        PlayerName(singer, name);
        addRow(name.c_str(), s, "micIcon", false);
    }
    results.SetMember("m_vRows", rows);
    CallMember(flash, "buildResults", &results);
}

// The "Leaderboard" option's target, when it is a leaderboard menu of this
// system, shows the song just played; without a track it shows no board.
void CQuickplayResultsMenu::HandOverToLeaderboard(const STrackRecord* track, const CAct* act,
                                                  const CFestival* festival) {
    const CMenuOption* option = FindOption("Leaderboard");
    CMenu* target = option && owner ? owner->FindMenu(option->transition.name) : nullptr;
    // Gives null when the option leads nowhere or to a menu of another class, and nothing is
    // handed over then.
    auto* board = ObjectAs<CLeaderboardMenu>(target);
    if (!board) return;
    const CLeaderboardConfig* config = LeaderboardConfig::Get();
    // Every field is written on each call, with empty or zero values where something is missing,
    // so nothing from an earlier song stays on the board.
    board->m_uTrackId = track ? u32(track->id) : 0;
    board->m_szTrackIcon.Assign(track ? track->name.c_str() : "");
    board->m_szBandName.Assign(track ? track->artist.c_str() : "");
    board->m_szSongTitle.Assign(track ? track->trackname.c_str() : "");
    board->m_uIntensity = track ? track->intensity : 0;
    // -1 means no leaderboard: there is no track or no leaderboard configuration.
    board->m_iLeaderboardId = track && config ? config->GetTrackLeaderboardId(track) : -1;
    board->m_szBandLogo.Assign(act ? act->m_szLogo.c_str() : "");
    board->m_szFestivalLogo.Assign(act && festival ? festival->m_szLogo.c_str() : "");
    board->m_szFestivalDetails.Assign(act && festival ? festival->m_szLocation.c_str() : "");
}

// Adds up the best star result of each track in the set list and offers the sum as the act's best
// total. Tutorial tracks, unknown tracks and tracks without stored stars add nothing.
void CQuickplayResultsMenu::UpdateActBestStars(const CLiveSetlist* setlist, CAct* act) {
    i32 sum = 0;
    if (setlist) {
        const auto& names = setlist->GetTrackNames();
        for (u32 i = 0; i < names.Count(); ++i) {
            const STrackRecord* t = FindTrack(names[i].text);
            if (!t || t->tutorialTrack) continue;
            u32 stars[5] = {};
            if (!Figures().GetTrackBestStars(t->name.c_str(), stars)) continue;
            // Only the highest of the five values counts: 3, 5, 0, 2, 1 adds 5. With a second
            // track whose best is 4, the act's sum is 9.
            sum += i32(*std::max_element(stars, stars + 5));
        }
    }
    IFestivalManager* festivals = FestivalAccess::Get();
    IActProgress* progress = act && festivals ? festivals->GetActProgress(act) : nullptr;
    if (progress && progress->IsReady()) progress->RaiseBestStarTotal(sum);
}

// ShowUnlockPanel sets the flag only when it has texts, so a false result needs no undoing here,
// unlike in CResultsMenu::ShowUnlocks.
void CQuickplayResultsMenu::ShowUnlocks() { ShowUnlockPanel(*this, m_bUnlockShown, 0); }
void CQuickplayResultsMenu::ClearUnlock() { ClearUnlockPanel(*this, m_bUnlockShown, 0); }

void CQuickplayResultsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // Null input ends here, before CMenu sees the call; the other menus here pass it on.
    if (!input) return;
    if (input->code == 15 && m_bOnlineShown) {
        CMenuOption* board = FindOption("Leaderboard");
        // The player number is checked because the pending transition is kept per player. A locked
        // leaderboard option makes the button do nothing.
        if (IsAvailableAndUnlocked(board) && owner && player >= 0 && player < i32(kMenuPlayers)) {
            // The transition goes through this menu's own record for the option's target. Without
            // such a record no transition is requested.
            if (SMenuReference* record = FindTransition(board->transition.name)) {
                SetPendingTransition(player, board->transition.name);
                record->push = 1;
                record->type = board->transition.type;
            }
        }
    } else if (m_bUnlockShown && input->code == SMenuInput::kBack) {
        input->code = SMenuInput::kNone;
        ClearUnlock();
    } else if (m_bUnlockShown && input->code == SMenuInput::kSelect) {
        ClearUnlock();
    } else if (input->code == SMenuInput::kSelect) {
        const CMenuOption* o = GetOption(GetHighlight(0));
        if (IsOption(o, "Continue")) {
            // With a count of 1 or 0 there is no next song, so Continue becomes a quit and the
            // select is blanked before CMenu sees it. With 2 or more it moves on to the next song.
            if (m_uSongCount <= 1) {
                m_ePendingAction = kQuit;
                input->code = SMenuInput::kNone;
            } else {
                // The fade to black starts at once, while the restart request waits for the end of
                // the outro, so the screen is already darkening when the next song is asked for.
                if (CScreenFade* fade = CScreenFade::GetInstance()) {
                    const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                    fade->FadeOut(kFadeSeconds, black, 0.0f, false);
                }
                m_ePendingAction = kNextSong;
            }
        } else if (IsOption(o, "Replay")) {
            m_ePendingAction = kReplay;
        } else if (IsOption(o, "Quit")) {
            if (CGame* game = CGame::GetInstance()) game->m_bSecondGuitaristJoined = false;
            m_ePendingAction = kQuit;
        }
        // Shared by all the choices above. An option that set no action keeps the menus open and
        // is left to CMenu, which gets the input below.
        if (m_ePendingAction != kNone && owner) owner->CloseAll();
    }
    CMenu::HandleInput(input, player, touch);
}

void CQuickplayResultsMenu::OnOutroComplete(CMenu* nextMenu, i32 player) {
    CMenu::OnOutroComplete(nextMenu, player);
    if (m_ePendingAction == kQuit) {
        if (CGame* game = CGame::GetInstance()) {
            // Quitting drops the selected tracks; replay and next song leave the list alone, as
            // they still play from it.
            game->m_aSelectedTrackIds.Clear();
            game->m_uResultsExit = 4;
        }
        OpenGuide();
    } else if (m_ePendingAction == kReplay) {
        StartFadeToBlack();
    } else if (m_ePendingAction == kNextSong) {
        CEventDataGameModeRestart restart;
        restart.m_uReason = 1;
        PostEvent("EVENT_GAMEMODE_REBOOT_REQUESTED", &restart);
    }
    m_ePendingAction = kNone;
}

// ---- continue, restart or quit ----

void CProgressionMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kSelect) {
        const CMenuOption* o = GetOption(GetHighlight(0));
        u32 action = kNone;
        // Continue and Quit both leave through the guide here. An option with neither these names
        // nor Restart is left to CMenu.
        if (IsOption(o, "Continue") || IsOption(o, "Quit")) action = kLeave;
        if (IsOption(o, "Restart")) action = kRestart;
        if (action != kNone) {
            m_ePendingAction = action;
            if (owner) owner->CloseAll();
        }
    }
    CMenu::HandleInput(input, player, touch);
}

void CProgressionMenu::OnOutroComplete(CMenu* nextMenu, i32 player) {
    CMenu::OnOutroComplete(nextMenu, player);
    if (m_ePendingAction == kRestart)
        StartFadeToBlack();
    else if (m_ePendingAction == kLeave)
        OpenGuide();
    m_ePendingAction = kNone;
}

// ---- award notices ----

bool CUnlocksMenu::QueueAward(u32 awardId) {
    // A full queue refuses the new award and keeps the old ones, so the caller must look at the
    // result to know whether the notice will appear.
    if (m_uAwardCount >= kMaxAwards) return false;
    m_aAwardQueue[m_uAwardCount++] = awardId;
    return true;
}

void CUnlocksMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    // Lets Update show the first waiting award. The queue is not cleared, so awards queued before
    // the menu was entered are still shown.
    m_eAwardState = kReady;
}

void CUnlocksMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    // Leaving the ready state below keeps the next update from showing a second award over the
    // first.
    if (m_eAwardState != kReady || m_uAwardCount == 0) return;
    m_eAwardState = kShown;
    m_uCurrentAward = m_aAwardQueue[0];
    if (CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData())) {
        const u32 id = flash->GetMovieId();
        CScaleformManager::InvokeIfAvailable(&id, "_root.showAward");
    }
    // The ranges overlap, hence memmove. The count is at least 1 here, so the subtraction cannot
    // wrap: three waiting awards move two ids forward, and a single one moves nothing.
    std::memmove(m_aAwardQueue, m_aAwardQueue + 1, (m_uAwardCount - 1) * sizeof(u32));
    --m_uAwardCount;
}

void CUnlocksMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kSelect && m_uAwardCount > 0) {
        if (CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData())) {
            const u32 id = flash->GetMovieId();
            CScaleformManager::InvokeIfAvailable(&id, "_root.removeAward");
        }
        m_eAwardState = kRemoved;
        input->code = SMenuInput::kNone;
    }
    CMenu::HandleInput(input, player, touch);
}

// ---- end of the tutorial ----

CTutorialResultsMenu::~CTutorialResultsMenu() {
    // A question still queued must not answer a menu that is gone.
    if (!m_uQuestion || !CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    // The menu keeps a ticket and not a pointer to the request, so a question that has already
    // gone is simply not found.
    if (CDialogRequest* stored = dialogs.FindByTicket(m_uQuestion)) dialogs.CloseDialog(stored);
}

void CTutorialResultsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    ResultsMenus::ClearHistory(owner);
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    FlashKit::Movie* movie = CScaleformManager::FindMovie(flash->GetMovieId());
    if (!movie) return;
    FlashKit::Value status;
    // The movie makes the array itself, and it gets one false for each tutorial section.
    movie->CreateArray(&status);
    for (u32 i = 0; i < kTutorialSections; ++i) status.PushBack(FlashKit::Value(false));
    CallMember(flash, "SetTutorialStatus", &status);
}

void CTutorialResultsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kSelect && player >= 0 && player < i32(kMenuPlayers)) {
        // Reads the highlight of the player who pressed, unlike the other menus here, which read
        // player 0's. The range check above guards this lookup.
        const CMenuOption* o = GetOption(GetHighlight(player));
        if (IsOption(o, "Quit")) {
            if (owner) owner->CloseAll();
            m_ePendingAction = kLeave;
            input->code = SMenuInput::kNone;
        } else {
            CDialogRequest r;
            r.panel.Assign("GenericDialog");
            r.title.Assign("STR_TUTORIAL");
            r.message.Assign("STR_TUTORIAL_REPLAY_SECTION_MESSAGE");
            r.AddOptionById(DialogOptions::kOk);
            r.AddOptionById(DialogOptions::kCancel);
            if (CDialogOption* ok = r.FindOptionById(DialogOptions::kOk)) ok->text.Assign("OK");
            if (CDialogOption* cancel = r.FindOptionById(DialogOptions::kCancel)) cancel->text.Assign("STR_CANCEL");
            r.player = 0;
            r.port = owner ? owner->GetStack(0).port : 0;
            // The callback is bound to this menu, which is why the destructor closes a question
            // that is still open.
            r.resultCallback = DialogResultFn(this, &CTutorialResultsMenu::OnReplayAnswer);
            CDialogManager& dialogs = CDialogManager::Get();
            // The ticket is that of the stored request, not of the local r, which ends with this
            // block. If the dialog is not taken, no ticket is stored.
            if (CDialogRequest* stored = dialogs.ShowDialog(r)) m_uQuestion = dialogs.GetTicket(stored);
        }
    }
    CMenu::HandleInput(input, player, touch);
}

void CTutorialResultsMenu::OnReplayAnswer(CDialogRequest*, u32 answer) {
    // Cleared for any answer, so the destructor does not look for a question that has been
    // answered. Cancel stops after this and leaves the menu open.
    m_uQuestion = 0;
    if (answer != DialogOptions::kOk) return;
    m_ePendingAction = kReplay;
    if (owner) owner->CloseAll();
}

// Replay is set from the dialog's answer and leave from the Quit option, but both wait until here
// to take effect.
void CTutorialResultsMenu::OnOutroComplete(CMenu* nextMenu, i32 player) {
    CMenu::OnOutroComplete(nextMenu, player);
    if (m_ePendingAction == kReplay)
        StartFadeToBlack();
    else if (m_ePendingAction == kLeave)
        OpenGuide();
    m_ePendingAction = kNone;
}
