/*
 * Gives the results menus three answers: whether the game is online, a user's online name and
 * whether a player has a connected microphone. The answers are plain functions placed in the
 * menus' hook table, and they look up their services at each call. The microphone answer goes from
 * the player's index to a user port through PlayerRecord() and from there to the peripheral.
 */
#include "app/results_menu_hooks.h"

#include "core/service/service_registry.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "input/input_manager.h"
#include "input/user_ports.h"
#include "input/peripheral.h"
#include "input/type_ids.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "ui/frontend/results_menus.h"

// Without the connection-status feature the game counts as offline.
bool AppResultsMenuHooks::IsOnline() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    if (!registry || !registry->GetFeature(ConnectionStatus::kKey)) return false;
    const CorventProcessor* processor = CorventProcessor::Find();
    return processor && processor->IsOnline();
}

namespace {

// False means that there is no service or that it knows no name; without the service out is not
// touched.
bool OnlineUserName(u32 user, CString& out) {
    const OnlineUserService* service = OnlineUserService::Find();
    return service && service->GetUserName(user, out);
}

// The player's user port: the player set-up knows every player's user
// (player 0 falls back to the primary user); the game data only player 0's.
CRootPort* PlayerRecord(CGame& game, u32 index) {
    // While a player set-up exists its answer is final, even a null one. The game data is asked
    // only when there is no set-up.
    if (CPlayerSetupState* setup = game.GetPlayerSetup()) return setup->GetPlayerUserPort(index);
    CGameData* data = game.GetGameData();
    return data ? data->GetPlayerRecord(game.GetUserPorts(), index, game.GetPrimaryUser()) : nullptr;
}

bool HasConnectedMicrophone(const CPlayer* player) {
    CGame* game = CGame::GetInstance();
    if (!player || !game) return false;
    const i32 index = player->GetPlayerIndex();
    // Tested before the cast: an index of -1 would otherwise become player 4294967295.
    if (index < 0) return false;
    CRootPort* port = PlayerRecord(*game, u32(index));
    if (!port) return false;
    // FindPeripheral() takes the type by address, so the constant is first copied into a local.
    const u32 type = InputType::kMicrophone;
    // Gives null both when the port has no such peripheral and when the object found is not a
    // CHWPeripheral; either counts as no microphone.
    auto* mic = dynamic_cast<CHWPeripheral*>(port->FindPeripheral(&type));
    return mic && mic->IsConnected();
}
}  // namespace

namespace AppResultsMenuHooks {
void Install() {
    // The table is read, changed in three places and written back whole, so hooks set by others
    // are kept.
    SResultsMenuHooks hooks = ResultsMenus::GetHooks();
    hooks.pIsOnline = &IsOnline;
    hooks.pOnlineUserName = &OnlineUserName;
    hooks.pHasConnectedMicrophone = &HasConnectedMicrophone;
    ResultsMenus::SetHooks(hooks);
}

void Uninstall() {
    SResultsMenuHooks hooks = ResultsMenus::GetHooks();
    // Each hook is compared by itself, so one replaced since Install() stays while the others are
    // cleared.
    if (hooks.pIsOnline == &IsOnline) hooks.pIsOnline = nullptr;
    if (hooks.pOnlineUserName == &OnlineUserName) hooks.pOnlineUserName = nullptr;
    if (hooks.pHasConnectedMicrophone == &HasConnectedMicrophone) hooks.pHasConnectedMicrophone = nullptr;
    ResultsMenus::SetHooks(hooks);
}
}  // namespace AppResultsMenuHooks
