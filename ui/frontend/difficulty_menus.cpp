/*
 * Runs the in-game difficulty menu and the two gallery menus. On entry the difficulty menu sets
 * which options are available, highlights the player's difficulty and sends a label and player
 * numbers to its Flash movie. Input is rewritten before the base menu sees it: during a song a
 * select is applied here and closes the pause overlays, otherwise it goes on as a select-and-back.
 * The gallery menu leaves the chosen image in a shared index, which the image menu reads when it
 * is entered.
 */
#include "ui/frontend/difficulty_menus.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/session/pause_controller.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/util/game_utils.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/difficulty_change_dialogs.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"

#include <atomic>
#include <cstdio>

namespace {

// Shared between the two gallery menus; -1 until an image has been selected.
std::atomic<i32> g_iGalleryImage{-1};

// The 1-based place of the player's slot in the role's list; 0 when absent.
u32 PlaceInRole(const CGamePlayers& players, const CPlayer& player, u32 role) {
    // The list holds player indices: with a role list of 3, 1 the player with index 1 gets place
    // 2. The sign is checked before the cast, so a negative index matches nothing and gives 0.
    const i32 slot = player.GetPlayerIndex();
    const PodArray<u32>& list = players.GetRoleList(role);
    for (u32 i = 0; i < list.Count(); ++i)
        if (slot >= 0 && list[i] == u32(slot)) return i + 1;
    return 0;
}

}  // namespace

// The position in kOptionIds is the difficulty, so the third id gives 2; an unknown id gives -1.
i32 DifficultyMenus::DifficultyOfOption(HashName id) {
    for (i32 d = 0; d < 5; ++d)
        if (id == HashName(kOptionIds[d])) return d;
    return -1;
}

void DifficultyMenus::SetPlayerMenuDifficulty(CPlayer* player, i32 difficulty) {
    // Without a player, dynamic difficulty is left alone too.
    if (!player) return;
    player->SetMenuDifficulty(difficulty);
    DifficultyChangeDialogs::SwitchDynamicDifficultyOff();
}

CFixedString<32> DifficultyMenus::FormatLabel(const char* text, u32 number) {
    CFixedString<32> out;
    GameUtils::PlaceNumber(out, text, number, true);
    return out;
}

i32 DifficultyMenus::GetGalleryImageIndex() { return g_iGalleryImage.load(); }
void DifficultyMenus::SetGalleryImageIndex(i32 index) { g_iGalleryImage.store(index); }

// ---- the difficulty menu ----

CPlayer* CDifficultyMenu::FindMenuPlayer(i32 player) const {
    // A null result covers a missing owner, a slot that is not a menu player's and a port without
    // a player; callers have to handle it.
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !owner || !IsMenuPlayer(player)) return nullptr;
    return players->FindPlayerByInputPort(owner->GetStack(player).port);
}

void CDifficultyMenu::EnterOptions(CMenu* fromMenu, i32 player) {
    CPlayer* p = FindMenuPlayer(player);
    CMenu::OnEnter(fromMenu, player);
    const CGameConfig* config = GameConfig::Get();
    const i32 enabled[5] = {config ? config->EnableBeginner : 1, config ? config->EnableEasy : 1,
                            config ? config->EnableMedium : 1, config ? config->EnableHard : 1,
                            config ? config->EnableExpert : 1};
    // Availability goes by position, so the first five options must stand in the order beginner to
    // expert. Without a config all of them are available.
    for (u32 d = 0; d < 5 && d < GetOptionCount(); ++d) {
        CMenuOption* option = GetOption(d);
        if (enabled[d])
            option->flags |= CMenuOption::kAvailable;
        else
            option->flags &= u8(~CMenuOption::kAvailable);
    }

    // Cleared on each entry and set only when the player has no menu difficulty yet. HandleInput
    // reads it to refuse a back during a song.
    m_bMenuDifficultyUnset = false;
    if (p && IsMenuPlayer(player)) {
        i32 d = p->GetMenuDifficulty();
        if (d == -1) {
            d = p->GetDifficulty();
            m_bMenuDifficultyUnset = true;
        }
        // The highlight goes by option id, not by position. With menu difficulty -1 and difficulty
        // 2, the third id is searched for; a value outside 0 to 4, or an id the menu lacks, leaves
        // the highlight as it is.
        const HashName wanted = d >= 0 && d < 5 ? HashName(DifficultyMenus::kOptionIds[d]) : MenuNames::kInvalid;
        for (u32 i = 0; wanted != MenuNames::kInvalid && i < GetOptionCount(); ++i) {
            if (GetOption(i)->id != wanted) continue;
            SetHighlightedOption(player, i32(i), false);
            break;
        }
    }
}

// The number is the player's place among those with the same role, not the player index. Without a
// game to translate, the string key itself is used as the text; without a player the label stays
// empty.
CFixedString<32> CDifficultyMenu::PlayerLabel(const CPlayer* p) const {
    CGamePlayers* players = CGamePlayers::Get();
    CFixedString<32> label;
    if (p && players) {
        const bool guitar = p->HasRole(kRoleGuitar);
        CGame* game = CFrontEndController::CurrentGame();
        const char* key = guitar ? "STR_GUITARISTX" : "STR_VOCALISTX";
        const char* text = game ? game->Translate(key) : key;
        label = DifficultyMenus::FormatLabel(text ? text : key,
                                             PlaceInRole(*players, *p, guitar ? kRoleGuitar : kRoleVocals));
    }
    return label;
}

void CDifficultyMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CPlayer* p = FindMenuPlayer(player);
    const i32 index = p ? p->GetPlayerIndex() : -1;
    EnterOptions(fromMenu, player);

    CGamePlayers* players = CGamePlayers::Get();
    const CFixedString<32> label = PlayerLabel(p);

    // The movie is optional: without live Flash data these calls are skipped, but the swipe-on
    // event below is still posted.
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        const u32 guitarists = players ? players->CountActivePlayersInRole(kRoleGuitar) : 0;
        const u32 dataIndex = index >= 0 ? u32(index) : 0;
        const FlashKit::Value& member = flash->GetMemberObject();
        const FlashKit::Value info[2] = {FlashKit::Value(label.c_str()), FlashKit::Value(title.c_str())};
        member.Invoke("buildBGInfo", nullptr, info, 2);
        // Colour 0 stands for fewer than two active guitarists. With two, the player with index 1
        // gets colour 2. A missing player counts as index 0.
        const FlashKit::Value colour = FlashKit::Value::UInt(guitarists < 2 ? 0 : dataIndex + 1);
        member.Invoke("setPlayerColour", nullptr, &colour, 1);
        const FlashKit::Value num[2] = {FlashKit::Value::UInt(dataIndex), FlashKit::Value::UInt(guitarists)};
        member.Invoke("setPlayerNum", nullptr, num, 2);
    }
    PostEvent("EVENT_QBTV_DIFFICULTY_SWIPEON");
}

void CDifficultyMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    PostEvent("EVENT_QBTV_DIFFICULTY_SWIPEOFF");
}

void CDifficultyMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    CPlayer* p = FindMenuPlayer(player);
    const i32 index = p ? p->GetPlayerIndex() : -1;
    CSongStateMachine* session = CSongStateMachine::Get();
    if (input->code == SMenuInput::kBack) {
        // In a song the player cannot leave without a difficulty.
        if (session && m_bMenuDifficultyUnset) input->code = SMenuInput::kNone;
    } else if (input->code == SMenuInput::kSelect) {
        if (!session) {
            // The selection has to be applied here because the code is cleared below, so the base
            // menu no longer sees a select. The difficulty is set before the overlays close.
            input->code = SMenuInput::kSelectAndBack;
        } else if (IsMenuPlayer(player)) {
            OnOptionSelected(i32(GetHighlight(player)), player);
            if (ISongPauseController* pause = session->GetPauseController()) pause->CloseOverlays(index);
            if (IMenuAudioData* audio = GetAudioData()) audio->OnNavigation(SMenuInput::kSelect);
            input->code = SMenuInput::kNone;
        }
    }
    CMenu::HandleInput(input, player, touch);
}

void CDifficultyMenu::OnOptionSelected(i32 index, i32 player) {
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    const i32 d = option ? DifficultyMenus::DifficultyOfOption(option->id) : -1;
    // An index without an option, or an unknown id, stores -1, the value EnterOptions reads as no
    // menu difficulty.
    DifficultyMenus::SetPlayerMenuDifficulty(FindMenuPlayer(player), d);
}

// ---- the gallery ----

void CGalleryMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // The index is stored before the base menu handles the select, so it is already current if
    // that opens the image menu.
    if (input && input->code == SMenuInput::kSelect && IsMenuPlayer(player))
        DifficultyMenus::SetGalleryImageIndex(i32(GetHighlight(player)));
    CMenu::HandleInput(input, player, touch);
}

void CGalleryImageMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    const auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!flash) return;
    const u32 id = flash->GetMovieId();
    // Frames are one above the image index: image 2 shows frame 3, and the initial -1 gives frame
    // 0.
    const FlashKit::Value frame = FlashKit::Value::UInt(u32(DifficultyMenus::GetGalleryImageIndex() + 1));
    CScaleformManager::Invoke(&id, "_root.GoToFrame", &frame, 1);
}

ENGINE_REGISTER_TYPE(CDifficultyMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CDifficultyMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGalleryMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGalleryMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGalleryImageMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGalleryImageMenu>, &DeclareNoFields);
