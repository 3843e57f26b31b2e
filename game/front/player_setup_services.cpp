#include "game/front/player_setup_services.h"

#include "game/front/player_setup.h"

void CPlayerSetupBindings::AssignUserToPlayer(u32 slot, u32 user) {
    CPlayerServices::AssignUserToPlayer(slot, user);
    if (CPlayerSetupState* setup = CPlayerSetupState::Get()) setup->SetPlayerUser(slot, user);
}

void CPlayerSetupBindings::ReleasePlayerUser(u32 slot) {
    CPlayerServices::ReleasePlayerUser(slot);
    if (CPlayerSetupState* setup = CPlayerSetupState::Get()) setup->ClearPlayerUser(slot);
}

u32 CPlayerSetupBindings::GetBoundUser(u32 slot) {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    return setup ? setup->GetStoredPlayerUser(slot) : CPlayerServices::GetBoundUser(slot);
}

u32 CPlayerSetupBindings::GetPlayerUser(u32 slot) {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    return setup ? setup->GetPlayerUser(slot) : CPlayerServices::GetPlayerUser(slot);
}

u32 CPlayerSetupBindings::FindMicrophoneUser(u32 slot) {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    return setup ? setup->FindMicrophoneUser(slot) : CPlayerServices::FindMicrophoneUser(slot);
}

void CPlayerSetupBindings::AttachMicrophone(u32 slot) {
    if (CPlayerSetupState* setup = CPlayerSetupState::Get()) setup->AttachMicrophone(slot);
}

bool CPlayerSetupBindings::AssignPendingController() {
    CPlayerSetupState* setup = CPlayerSetupState::Get();
    CHWPeripheral* pending = setup ? setup->GetPendingController() : nullptr;
    return pending && setup->AssignPendingController(pending);
}

void CPlayerSetupBindings::Install() {
    static CPlayerSetupBindings s_bindings;
    CPlayerServices::Install(&s_bindings);
}
