/*
 * Routes the slot-based player calls to the player set-up or the game data, looking the target up
 * afresh on each call because either can come and go while the installed object stays. Assigning
 * and releasing a user write to the base class as well, so its record can still answer the
 * look-ups that fall back to it.
 */
#include "game/front/player_setup_services.h"

#include "game/front/player_setup.h"
#include "game/services/game_data.h"
#include "input/peripheral.h"

void CPlayerSetupBindings::AssignUserToPlayer(u32 slot, u32 user) {
    CPlayerServices::AssignUserToPlayer(slot, user);
    // The set-up only fills a free slot, so a slot that has a user must be released before another
    // can take it there.
    if (CPlayerSetupState* setup = CPlayerSetupState::Get()) setup->SetPlayerUser(slot, user);
}

void CPlayerSetupBindings::ReleasePlayerUser(u32 slot) {
    CPlayerServices::ReleasePlayerUser(slot);
    if (CPlayerSetupState* setup = CPlayerSetupState::Get()) setup->ClearPlayerUser(slot);
}

u32 CPlayerSetupBindings::GetBoundUser(u32 slot) {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    // Gives the stored binding alone; unlike GetPlayerUser, an empty slot 0 does not fall back to
    // the primary user here.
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
    // A non-null pending controller implies a set-up, so the short circuit also guards the second
    // use of the pointer.
    return pending && setup->AssignPendingController(pending);
}

bool CPlayerSetupBindings::ArePlayerSettingsLoaded() {
    CGameData* data = CGameData::Get();
    return data ? data->LeftyFlipRecord().IsReady() : CPlayerServices::ArePlayerSettingsLoaded();
}

i32 CPlayerSetupBindings::IsLeftyFlip(u32 slot) {
    const CGameData* data = CGameData::Get();
    return data ? data->IsLeftyFlip(slot) : CPlayerServices::IsLeftyFlip(slot);
}

i32 CPlayerSetupBindings::IsLeftyFlipActive(u32 slot) {
    const CGameData* data = CGameData::Get();
    return data ? data->IsLeftyFlipActive(slot) : CPlayerServices::IsLeftyFlipActive(slot);
}

void CPlayerSetupBindings::SetGuitarTemplateLefty(u32 slot, bool lefty) {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    // A missing set-up, port or guitar each ends as a null template, and the call then does
    // nothing.
    if (CGuitarTemplate* guitar = CPlayerSetupState::GuitarTemplateOf(setup ? setup->GetPlayerUserPort(slot) : nullptr))
        guitar->SetLeftyFlip(lefty ? 1 : 0);
}

void CPlayerSetupBindings::SetGuitarTemplateLayout(u32 slot, i32 layout) {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    if (CGuitarTemplate* guitar = CPlayerSetupState::GuitarTemplateOf(setup ? setup->GetPlayerUserPort(slot) : nullptr))
        guitar->SetIndicator(u32(layout));
}

void CPlayerSetupBindings::Install() {
    // The static outlives every call made through the installed pointer, and installing again
    // passes the same object.
    static CPlayerSetupBindings s_bindings;
    CPlayerServices::Install(&s_bindings);
}
