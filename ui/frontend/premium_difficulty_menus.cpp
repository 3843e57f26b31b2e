/*
 * Lets a player pick a difficulty for the selected premium show and then starts it as an on-demand
 * game mode. Two menus, a full page and a popup, turn an option's hashed id into a difficulty
 * number, store it on the choosing player and hand over to the shared start code. The difficulty
 * must be stored before the start, because the page reads it back for its reward request. The page
 * also feeds prize details to its options and level, tier and hint text to its Flash movie, while
 * the popup marks options available from the game configuration.
 */
#include "ui/frontend/premium_difficulty_menus.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/type_info.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/qbtv_game_mode.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/difficulty_change_dialogs.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/frontend/premium_shows_menu.h"
#include "ui/menus/menu_system.h"

using FlashKit::Value;

ENGINE_REGISTER_TYPE(CQBTVPremiumShowDifficultyMenu, &CMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVPremiumShowDifficultyMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPremiumRequirementDifficultyMenu, &CQBLivePopupMenu::s_TypeInfo, 0,
                     &MakeInstance<CPremiumRequirementDifficultyMenu>, &DeclareNoFields);

namespace {

constexpr u32 kRoleOne = 1;

void PostPlain(const char* event) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(event), EventArgNone);
}

// Finds the player through the input port of the menu stack, not through the stack number itself.
// Null when the session or the menu's owner is absent, the stack number is not a menu player, or
// no player is found on that port.
CPlayer* StackPlayer(const CMenu& menu, i32 stack) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !menu.owner || !IsMenuPlayer(stack)) return nullptr;
    return players->FindPlayerByInputPort(menu.owner->GetStack(stack).port);
}

// The null test sits in the loop condition, so a null option falls straight through to -1, the
// same answer as an unknown id.
i32 IndexOf(const CMenuOption* option, const char* const* names, u32 count) {
    for (u32 i = 0; option && i < count; ++i)
        if (option->id == HashName(names[i])) return i32(i);
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- shared

CPremiumShowData* PremiumDifficulty::FindSelectedShow() {
    // Looked up again on each call from the game's selected show id, so callers hold no pointer
    // between steps. Null when the owner, its manager or the game is absent.
    IPremiumShowsOwner* owner = PremiumShowsOwner::Get();
    CPremiumShowDataManager* manager = owner ? owner->GetPremiumShowDataManager() : nullptr;
    CGame* game = CGame::GetInstance();
    return manager && game ? manager->FindShow(game->GetSelectedPremiumShow().m_iShowId) : nullptr;
}

// A difficulty of -1 means the option matched no name and leaves the player's setting as it was.
// Dynamic difficulty is switched off in either case, even when no player is found.
void PremiumDifficulty::ApplyDifficulty(const CMenu& menu, i32 stack, i32 difficulty) {
    if (CPlayer* p = StackPlayer(menu, stack)) {
        if (difficulty != -1) p->SetMenuDifficulty(difficulty);
    }
    DifficultyChangeDialogs::SwitchDynamicDifficultyOff();
}

CPlayer* PremiumDifficulty::BeginOnDemandPlay(CMenu& menu, bool announce) {
    CPlayer* player = StackPlayer(menu, 0);
    if (CGame* game = CGame::GetInstance()) {
        // Taken by value before the running modes are flagged for destruction, so the new mode is
        // built from a copy of the request.
        const SQBTVOnDemandRequest start = game->GetOnDemandStart();
        game->FlagGameModesForDestroy(0);
        game->AddGameMode(new CGameModeQBTVOnDemand(start));
    }
    if (announce) PostPlain(kShowStarted);
    if (IMenuRenderData* render = menu.GetRenderData()) render->SetVisible(false);
    IChannelModeHost::Current().SelectEntry(0);
    CGamePlayers* players = CGamePlayers::Get();
    // The player on stack 0 is kept if they hold kRoleOne; otherwise the first player of the
    // session stands in. The result can still be null, so callers must check it.
    if (players && (!player || !player->HasRole(kRoleOne))) player = players->GetPlayerAtIndex(0);
    return player;
}

CPlayer* PremiumDifficulty::StartPremiumShow(CMenu& menu) {
    CPlayer* player = BeginOnDemandPlay(menu, true);
    if (player) player->Activate();
    return player;
}

// ---------------------------------------------------------------- the difficulty page

i32 CQBTVPremiumShowDifficultyMenu::DifficultyOf(const CMenuOption* option) {
    static const char* const kNames[] = {"Easy", "Regular", "Advanced", "Expert"};
    const i32 i = IndexOf(option, kNames, 4);
    // The names start at Easy, so the index is shifted by one to leave 0 for Beginner, which this
    // page does not offer: "Advanced" is index 2 and gives 3. No match stays -1 rather than
    // becoming 0.
    return i < 0 ? -1 : i + 1;
}

// Gathers one first prize and two others, then gives the same three details to each prize option.
// Without a selected show the three default-constructed details are still appended.
void CQBTVPremiumShowDifficultyMenu::SetupPrizes() {
    SPremiumPrizeDetail prizes[3];
    if (const CPremiumShowData* show = PremiumDifficulty::FindSelectedShow()) {
        const SPremiumShowPrize sources[3] = {show->GetFirstPrize(show->GetPrizeVariant() == 1 ? 1 : 0),
                                              show->GetOtherPrize(0), show->GetOtherPrize(1)};
        for (u32 i = 0; i < 3; ++i) {
            prizes[i].imageUrl.Assign(sources[i].m_szImageUrl.c_str());
            prizes[i].info.Assign(sources[i].m_szInfo.c_str());
            prizes[i].type = sources[i].m_iType;
        }
    }
    for (u32 o = 0; o < kPrizeOptions && o < GetOptionCount(); ++o) {
        auto* option = dynamic_cast<CPremiumPrizeMenuOption*>(GetOption(o));
        if (!option) continue;
        // Cleared first because the options are filled on each populate; otherwise the details
        // would pile up.
        option->ClearDetails();
        for (const SPremiumPrizeDetail& p : prizes) option->AppendDetail(p);
    }
}

void CQBTVPremiumShowDifficultyMenu::PopulateOptions(i32 player) {
    SetupPrizes();
    CMenu::PopulateOptions(player);
}

// Builds a fresh info object for the movie from the player's statistics, the on-demand request and
// the highlighted option. It does nothing without a live movie, so it can be called before the
// base OnEnter.
void CQBTVPremiumShowDifficultyMenu::SendPremiumInfo(i32 player) {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash || !IsMenuPlayer(player)) return;
    Value info;
    const u32 movie = flash->GetMovieId();
    if (!CScaleformManager::CreateObject(&movie, &info, kInfoClass)) return;
    const CPlayer* p = StackPlayer(*this, player);
    const CPlayerStatistics* stats = p ? CPlayerStatistics::Of(p) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    if (superstar && superstar->IsLevelReceived()) info.SetMember("m_uLevel", Value::UInt(superstar->GetStatus() + 1));
    CGame* game = CGame::GetInstance();
    const i32 tier = game ? game->GetOnDemandStart().m_aiNumbers[1] : -1;
    // Sent one higher than stored, so a missing game, with tier -1, arrives as 0.
    info.SetMember("m_uTier", Value::UInt(u32(tier + 1)));
    static const char* const kTexts[] = {"STR_PREMIUM_EASYSTATUS", "STR_PREMIUM_MEDIUMSTATUS",
                                         "STR_PREMIUM_HARDSTATUS", "STR_PREMIUM_EXPERTSTATUS"};
    const u32 h = GetHighlight(player);
    const i32 d = DifficultyOf(h < GetOptionCount() ? GetOption(h) : nullptr);
    // Difficulties 1 to 4 map to entries 0 to 3, so "Expert" (4) reads kTexts[3]. The test also
    // keeps -1, from an unknown option or a highlight out of range, away from the array.
    if (d > 0) {
        info.SetMember("m_sInfoText", Value(kTexts[d - 1]));
        info.SetMember("m_sSubInfoText", Value(""));
    }
    flash->GetMemberObject().Invoke("setPremiumInfo", nullptr, &info, 1);
}

void CQBTVPremiumShowDifficultyMenu::OnEnter(CMenu* fromMenu, i32 player) {
    SendPremiumInfo(player);
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        CGame* game = CGame::GetInstance();
        const Value image(game ? game->GetCurrentBackgroundImage() : "");
        flash->GetMemberObject().Invoke("cacheBackgroundImage", nullptr, &image, 1);
    }
    CMenu::OnEnter(fromMenu, player);
}

// The choice is stored on the selecting player, but the reward request carries the difficulty of
// the player the start returned, which may be someone else, or -1 if there is none. With no show
// or owner the play still starts and just the request is skipped.
void CQBTVPremiumShowDifficultyMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* option = index >= 0 && u32(index) < GetOptionCount() ? GetOption(u32(index)) : nullptr;
    PremiumDifficulty::ApplyDifficulty(*this, player, DifficultyOf(option));
    CPlayer* playing = PremiumDifficulty::StartPremiumShow(*this);
    const CPremiumShowData* show = PremiumDifficulty::FindSelectedShow();
    IPremiumShowsOwner* owner = PremiumShowsOwner::Get();
    if (!show || !owner) return;
    owner->RequestPremiumShowReward(show->GetProgrammeId(), playing ? playing->GetMenuDifficulty() : -1,
                                    show->GetTier(), 0);
}

void CQBTVPremiumShowDifficultyMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // The code is read before the base class handles the input, and the info is sent afterwards,
    // so that it describes the highlight as the base class left it.
    const u32 code = input ? input->code : 0;
    CMenu::HandleInput(input, player, touch);
    if (code == SMenuInput::kPrevious || code == SMenuInput::kNext) SendPremiumInfo(player);
}

// ---------------------------------------------------------------- the popup

i32 CPremiumRequirementDifficultyMenu::DifficultyOf(const CMenuOption* option) {
    static const char* const kNames[] = {"Beginner", "Easy", "Medium", "Hard", "Expert"};
    // Here the list includes Beginner, so the index is the difficulty itself: "Medium" gives 2,
    // the same number the page gives "Regular".
    return IndexOf(option, kNames, 5);
}

void CPremiumRequirementDifficultyMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CQBLivePopupMenu::OnEnter(fromMenu, player);
    const CGameConfig* config = GameConfig::Get();
    const i32 enabled[5] = {config ? config->EnableBeginner : 1, config ? config->EnableEasy : 1,
                            config ? config->EnableMedium : 1, config ? config->EnableHard : 1,
                            config ? config->EnableExpert : 1};
    // Availability goes by option position, so the options must be in the order Beginner to
    // Expert. Without a configuration all five count as enabled. The highlight below is matched by
    // option id instead.
    for (u32 d = 0; d < 5 && d < GetOptionCount(); ++d) {
        CMenuOption* option = GetOption(d);
        option->flags = enabled[d] ? u8(option->flags | CMenuOption::kAvailable)
                                   : u8(option->flags & ~CMenuOption::kAvailable);
    }
    if (const CPlayer* p = StackPlayer(*this, player)) {
        const i32 d = p->GetMenuDifficulty();
        for (u32 i = 0; i < GetOptionCount(); ++i) {
            // An unknown option also yields -1, so the check on d stops a player with no
            // difficulty set from matching it.
            if (DifficultyOf(GetOption(i)) == d && d >= 0) {
                SetHighlightedOption(player, i32(i), false);
                break;
            }
        }
    }
    PostPlain(PremiumDifficulty::kSwipeOn);
}

// Posts the counterpart of the event sent at the end of OnEnter, so the two must stay paired.
void CPremiumRequirementDifficultyMenu::OnExit(CMenu* toMenu, i32 player) {
    CQBLivePopupMenu::OnExit(toMenu, player);
    PostPlain(PremiumDifficulty::kSwipeOff);
}

void CPremiumRequirementDifficultyMenu::OnOptionSelected(i32 index, i32 player) {
    // Calls CMenu directly, not the popup base class. Unlike the page, the popup then starts the
    // show without making a reward request.
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* option = index >= 0 && u32(index) < GetOptionCount() ? GetOption(u32(index)) : nullptr;
    PremiumDifficulty::ApplyDifficulty(*this, player, DifficultyOf(option));
    PremiumDifficulty::StartPremiumShow(*this);
}

// Input is dropped without reaching the base classes, so the highlight set in OnEnter is not moved
// from here.
void CPremiumRequirementDifficultyMenu::HandleInput(SMenuInput*, i32, bool) {}
