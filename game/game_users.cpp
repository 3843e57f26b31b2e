// The user activation, the online processor's readiness, the cache device,
// the user-to-player bindings and the controller claims of the game object.
// Apart from game.cpp, whose render headers and the input headers declare
// SVec4 each.
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/services/game_data.h"
#include "game/services/game_features.h"
#include "game/services/game_storage.h"
#include "input/input_manager.h"
#include "input/type_ids.h"
#include "input/user_ports.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"

void CGameUserActivationHook::OnActivated(u32 handle) {
    SingleActiveUser::OnActivated(handle);
    if (ServiceRegistry* registry = ServiceRegistry::Instance())
        CGameFeatures::GetLinks().ConfigureFriends(*registry, handle);
}

void CGame::OnOnlineProcessorReady() {
    if (ServiceRegistry* registry = ServiceRegistry::Instance())
        CGameFeatures::GetLinks().OnOnlineProcessorReady(*registry);
}

void CGame::GetCacheDevice(Pointer<CCacheStorageDevice>& out) const {
    out = CGameStorage::GetCacheDevice(FileSystemManager::Get());
}

u32 CGame::GetCacheDeviceStatus() const {
    Pointer<CCacheStorageDevice> device;
    GetCacheDevice(device);
    return device ? device->GetStatus() : 0;
}

void CGame::AssignUserToPlayer(u32 user, u32 player) {
    // The set-up refuses a taken slot, no user and a player past its slots.
    if (CPlayerSetupState* setup = EnsurePlayerSetup()) setup->SetPlayerUser(player, user);
}

void CGame::ReleasePlayerControllerMapping(u32 player) {
    if (CPlayerSetupState* setup = EnsurePlayerSetup()) setup->ClearPlayerUser(player);
}

namespace {
// Store purchases belong to whoever holds the controller now, whether a
// press or a sign-in's claim of port 0 made the claim; a claim that did
// nothing leaves the commerce user as it was.
void GiveCommerceTheBuyer(u32 user) {
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->SetCommerceUserId(user);
}
}  // namespace

u32 CGame::OnControllerActivated(CHWPeripheral* controller) {
    CPlayerSetupState* setup = EnsurePlayerSetup();
    if (!controller || !setup) return 0;
    const u32 holder = m_pUserPorts->FindUserOfController(controller);
    if (holder == CUserPorts::kNoUser) {
        if (!HasPrimaryUser()) return 0;
        const u32 primary = GetPrimaryUserHandle();
        AssignUserToPlayer(primary, 0);
        // The primary user plays with one controller of a kind: the one it
        // held of this kind goes back to the free list.
        if (CRootPort* port = m_pUserPorts->GetUserPort(primary)) {
            const u32 type = controller->GetTypeId();
            // User ports hold hardware peripherals only.
            if (CPeripheral* old = port->FindPeripheral(&type))
                m_pUserPorts->UnassignController(primary, static_cast<CHWPeripheral*>(old));
        }
        m_pUserPorts->AssignController(primary, controller);
        GiveCommerceTheBuyer(primary);
        return 1;
    }
    // Player 0's own user keeps its maps as they are: made again, they would
    // lose its layout and hold state.
    if (setup->GetStoredPlayerUser(0) != holder) {
        ReleasePlayerControllerMapping(0);
        AssignUserToPlayer(holder, 0);
    }
    SetPrimaryUser(i32(holder));
    GiveCommerceTheBuyer(holder);
    return 1;
}

void CGame::ClaimPortZeroControllers() {
    InputManager* input = InputManager::Get();
    if (!input || !m_pUserPorts) return;
    for (const u32 type : {InputType::kTouchscreenIOS, InputType::kGuitar})
        if (auto* controller = dynamic_cast<CHWPeripheral*>(input->QueryPort(&type, 0)))
            OnControllerActivated(controller);
}

u32 CGame::ClaimControllerForPrimaryUser(CHWPeripheral* controller) {
    const i32 before = m_iPrimaryUser;
    const u32 result = OnControllerActivated(controller);
    if (m_iPrimaryUser != before)
        if (IOnlineConnection* online = ServiceRegistry::FindOnlineConnection())
            online->OnPrimaryUserChanged(GetPrimaryUserHandle());
    return result;
}

void CGame::ReleaseInactiveUserControllers() {
    if (!m_pUserPorts) return;
    PodArray<u32> active;
    UserProfileRegistry::Get().GetActiveUsers(active);
    for (u32 slot = 0; slot < CUserPorts::kSlots; ++slot) {
        const u32 user = m_pUserPorts->GetSlotUser(slot);
        if (user == CUserPorts::kNoUser) continue;
        bool listed = false;
        for (u32 i = 0; i < active.Count() && !listed; ++i) listed = active[i] == user;
        if (!listed) m_pUserPorts->ReleaseUserControllers(user);
    }
}

void CGame::EnableOnlineAutoConnect() {
    if (IOnlineConnection* online = ServiceRegistry::FindOnlineConnection()) {
        online->FinishPendingShutdown();
        online->SetAutoConnect(true);
    }
}

void EnableOnlineService() {
    if (IOnlineConnection* online = ServiceRegistry::FindOnlineConnection()) {
        online->FinishPendingShutdown();
        online->SetServiceEnabled(true);
    }
}

bool CGame::IsEulaAccepted() const {
    // The game's own data first; the installed one when it has none.
    CGameData* data = m_pGameData ? m_pGameData : CGameData::Get();
    return data && ::IsEulaAccepted(data->EulaRecord());
}
