/*
 * Fills two per-player menus from session data. The options popup sends its movie a numbered role
 * heading, a colour and a player number; the profile page writes level and tier into its VIP cards
 * and shows or hides its song option by service. Both reach the player through the input port on
 * the menu system's stack. Selecting songs with none owned swallows the input and opens a dialog,
 * whose answer may queue a transition to the catalogue.
 */
#include "ui/frontend/channel_profile_menus.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/channel_overview_menus.h"
#include "ui/frontend/content_options.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"

#include <string>

// Registered under the menu base, not the options popup it is built as, with
// the popup's three attributes declared again.
ENGINE_REGISTER_TYPE(CQBTVOptionsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBTVOptionsMenu>,
                     &PopupMenuFields::Declare);
ENGINE_REGISTER_TYPE(CProfileMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CProfileMenu>, &DeclareNoFields);

namespace {

constexpr u32 kGuitarRole = 1;
constexpr u32 kVocalRole = 2;
constexpr u32 kOk = 1;
constexpr u32 kCancel = 256;

// The menu player number is not a player index: it picks a stack, and that stack's input port
// finds the player. Null comes back without session players, without an owner or for a number out
// of range, so callers must test it.
CPlayer* PlayerOnStack(const CMenu& menu, i32 player) {
    const CGamePlayers* players = CGamePlayers::Get();
    if (!players || !menu.owner || !IsMenuPlayer(player)) return nullptr;
    return players->FindPlayerByInputPort(menu.owner->GetStack(player).port);
}

// The translation of the key, or the key itself.
const char* Translated(const char* key) {
    CGame* game = CGame::GetInstance();
    const char* text = game ? game->Translate(key) : CPlayerServices::Get().Translate(key);
    return text ? text : key;
}

// The text with its first "%d", "%i" or "%u" replaced by the number: a
// string table's text is never used as a format.
CFixedString<32> WithNumber(const char* text, i32 number) {
    std::string s = text ? text : "";
    for (const char* spec : {"%d", "%i", "%u"}) {
        const size_t at = s.find(spec);
        if (at == std::string::npos) continue;
        s.replace(at, 2, std::to_string(number));
        // Stopping after one replacement puts the number in once: "Guitarist %d" with 2 becomes
        // "Guitarist 2".
        break;
    }
    CFixedString<32> out;
    out.Assign(s.c_str());
    return out;
}

// Gives the zero-based place of a player index in the role's list, or -1 when it is not there.
// With the list {2, 0}, index 0 is at place 1, which the options heading shows as 2.
i32 PositionInRole(const CGamePlayers& players, u32 role, i32 index) {
    const PodArray<u32>& list = players.GetRoleList(role);
    for (u32 i = 0; i < list.Count(); ++i)
        if (i32(list[i]) == index) return i32(i);
    return -1;
}

void Post(const char* event) {
    EventManager& events = EventManager::Instance();
    // Before the event manager is initialised the event is dropped, not queued.
    if (events.IsInitialised()) events.Post(CEventName(event), EventArgNone);
}

bool SongPurchasingAvailable() {
    IOverviewMenuServices* s = IOverviewMenuServices::Current();
    return s && s->IsServiceAvailable(CProfileMenu::kSongPurchasingService);
}

}  // namespace

// ---- options ----

void CQBTVOptionsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    COptionsMenu::OnEnter(fromMenu, player);
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* who = PlayerOnStack(*this, player);
    if (!players || !who) return;
    const i32 index = who->GetPlayerIndex();
    // Guitar wins for a player who holds both roles; anyone without it is headed as a vocalist.
    const bool guitar = who->HasRole(kGuitarRole);
    const i32 n = PositionInRole(*players, guitar ? kGuitarRole : kVocalRole, index);
    const CFixedString<32> heading = WithNumber(Translated(guitar ? "STR_GUITARISTX" : "STR_VOCALISTX"), n + 1);
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    const FlashKit::Value& member = flash->GetMemberObject();
    const FlashKit::Value info[2] = {FlashKit::Value(heading.c_str()), FlashKit::Value(subTitle.c_str())};
    member.Invoke("buildBGInfo", nullptr, info, 2);
    const u32 guitarists = players->CountActivePlayersInRole(kGuitarRole);
    // Colour 0 stands for the case of at most one active guitarist. With two of them, player index
    // 1 sends colour 2.
    const FlashKit::Value colour = FlashKit::Value::UInt(guitarists > 1 ? u32(index + 1) : 0u);
    member.Invoke("setPlayerColour", nullptr, &colour, 1);
    const FlashKit::Value number[2] = {FlashKit::Value::UInt(u32(index)), FlashKit::Value::UInt(guitarists)};
    member.Invoke("setPlayerNum", nullptr, number, 2);
}

// ---- profile ----

u32 CProfileMenu::StatusOfLevel(u32 level) { return level >= 20 ? 5u : level / 4u; }

void CProfileMenu::UpdateOptions(i32 player) {
    const CPlayer* who = PlayerOnStack(*this, player);
    const CPlayerStatistics* stats = who ? CPlayerStatistics::Of(who) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    // A break anywhere in the chain from player to statistics to superstar data, or a level not
    // yet received, counts as level 0, so the cards are still written.
    const u32 level = superstar && superstar->IsLevelReceived() ? superstar->GetStatus() : 0u;
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* option = GetOption(i);
        if (auto* vip = ObjectAs<CVIPAccessMenuOption>(option)) {
            vip->SetLevel(level);
            vip->SetStatus(StatusOfLevel(level));
        } else if (option->id == HashName("SongCloud")) {
            const bool on = SongPurchasingAvailable();
            // Just the visible bit changes; the option's other flags are kept. This is done ahead
            // of the base update, which then runs with the new flags.
            option->flags = on ? u8(option->flags | CMenuOption::kVisible) : u8(option->flags & ~CMenuOption::kVisible);
        }
    }
    CMenu::UpdateOptions(player);
}

void CProfileMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // HandleInput decides by this menu's owned track count, so a refresh is requested on each
    // entry.
    if (auto* discover = owner ? ObjectAs<CQBTVDiscoverMenu>(owner->FindMenu(HashName("DiscoverMenu"))) : nullptr)
        discover->RefreshOwnedSongs(player);
    Post(kEnteredEvent);
    CMenu::OnEnter(fromMenu, player);
}

void CProfileMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    Post(kExitedEvent);
}

void CProfileMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    const CMenuOption* option = IsMenuPlayer(player) ? GetOption(GetHighlight(player)) : nullptr;
    if (input->code == SMenuInput::kSelect && option && option->id == HashName("SongCloud") && owner) {
        auto* cloud = ObjectAs<CSongCatalogueMenu>(owner->FindMenu(HashName("SongCloudMenu")));
        auto* discover = ObjectAs<CQBTVDiscoverMenu>(owner->FindMenu(HashName("DiscoverMenu")));
        if (cloud && discover) {
            if (discover->GetOwnedTrackCount() != 0) {
                // The player's own songs, nothing else filtered.
                cloud->ResetFilter();
                // The filter has to be reset before this, or the reset would undo the owned
                // setting. All of it is in place before the base class handles the select.
                cloud->m_PendingFilter.owned = 1;
                cloud->m_bNewSongsOnly = 0;
                cloud->m_uEntrySource = CSongCatalogueMenu::kEntryOwnedSongs;
            } else {
                ShowNoMySongsDialog(player);
                // Blanking the code keeps the base handler below from seeing a select, so the
                // dialog is not accompanied by opening the song menu.
                input->code = SMenuInput::kNone;
            }
        }
    }
    CMenu::HandleInput(input, player, touch);
}

void CProfileMenu::ShowNoMySongsDialog(i32 player) {
    CDialogRequest request;
    request.panel.Assign("GenericDialog");
    request.title.Assign("STR_NOT_ADDED_ANY_SONGS_2_MYSNGS");
    request.message.Assign("STR_YOU_CAN_ADD_MORE_SONGS_GO_THERE");
    // A player number out of range falls back to player 0 and port 0. OnNoMySongsAnswer reads this
    // field to know whose menu to move.
    request.player = IsMenuPlayer(player) ? u32(player) : 0;
    request.port = owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;
    request.AddOptionById(kOk);
    request.AddOptionById(kCancel);
    request.defaultOption = kCancel;
    request.resultCallback = DialogResultFn(this, &CProfileMenu::OnNoMySongsAnswer);
    CDialogManager::Get().ShowDialog(request);
}

void CProfileMenu::OnNoMySongsAnswer(CDialogRequest* request, u32 option) {
    if (option != kOk || !owner) return;
    if (auto* catalogue = ObjectAs<CSongCatalogueMenu>(owner->FindMenu(HashName("SongCatalogueMenu"))))
        catalogue->ResetFilter();
    const i32 player = request ? i32(request->player) : 0;
    const HashName target("SongCatalogueMenu");
    // The transition is queued only if this menu has one to the catalogue; otherwise the player
    // stays here with the catalogue's filter already reset.
    if (IsMenuPlayer(player) && FindTransition(target)) SetPendingTransition(player, target);
}
