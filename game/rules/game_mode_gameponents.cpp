/*
 * Adds an idle state to a game mode and keeps an on-demand type's number and name in step.
 */
#include "game/rules/game_mode_gameponents.h"

#include "game/services/persistent_records.h"

CGameModeStateIdle* GameModeGameponents::AddState(CGameModeBase& mode) {
    auto* state = new CGameModeStateIdle(&mode);
    const char* name = CGameModeStateIdle::s_TypeInfo.Name();
    if (CStateStack* machine = mode.GetStateMachine()) {
        // Find runs first so a name already taken keeps its state, and only a successful
        // registration is listed. The new state goes to the mode either way.
        if (name && !machine->Find(name) && machine->Register(name, state)) machine->ListName(name);
    }
    mode.KeepModeState(state);
    return state;
}

namespace {

struct SOnDemandName {
    i32 value;
    const char* name;
};
const SOnDemandName kOnDemandNames[] = {
    {OnDemandTypes::EQBTVOnDemandType_Invalid, "EQBTVOnDemandType_Invalid"},
    {OnDemandTypes::EQBTVOnDemandType_Tracks, "EQBTVOnDemandType_Tracks"},
    {OnDemandTypes::EQBTVOnDemandType_PremiumEntryRequirements, "EQBTVOnDemandType_PremiumEntryRequirements"},
    {OnDemandTypes::EQBTVOnDemandType_PremiumShow, "EQBTVOnDemandType_PremiumShow"},
};

}  // namespace

const char* OnDemandTypes::NameOf(i32 value) {
    const char* found = "";
    u32 matches = 0;
    for (const SOnDemandName& row : kOnDemandNames) {
        if (row.value == value) {
            found = row.name;
            ++matches;
        }
    }
    // An unknown value gives an empty name, and so would one held by two rows, since only a single
    // match counts.
    return matches == 1 ? found : "";
}

void CGameplayData::SetOnDemandType(i32 type) {
    m_iOnDemandType = type;
    m_tOnDemandType.Set(OnDemandTypes::NameOf(type));
}
