/*
 * Registers four telemetry records and one responder requirement with the engine's type system,
 * giving each a factory and a table of named fields. Each Declare function pairs text names with
 * member pointers, and the registrations at the end hand that function over with the factory. The
 * two pointers at the top exist for the linker alone: naming types registered elsewhere keeps
 * those files in the program.
 */
#include "telemetry/records/online_records.h"

namespace {
// The sort value details, an option record made by class name like these,
// are registered in the multiplayer layer's file: this reference links that
// file wherever these records are.
[[gnu::used]] const void* const g_pSortValueDetailsLinked = &CEventDataSortValueDetails::s_TypeInfo;
// The rivals' records likewise, in the rivals' own file.
[[gnu::used]] const void* const g_pRivalsRecordsLinked = &CRivalsPairingMessage::s_TypeInfo;
}  // namespace

namespace {

// Single values go through Declare and the four-element collections through Array, so a field that
// changes from one kind to the other must change its call too.
void DeclareMatchmakingQuery(FieldList& l) {
    using C = CMatchmakingQueryMessage;
    Attributes::Declare<C>(l, "GameType", &C::m_uGameType);
    Attributes::Declare<C>(l, "GameMode", &C::m_iGameMode);
    Attributes::Declare<C>(l, "SubGameMode", &C::m_iSubGameMode);
    Attributes::Declare<C>(l, "QBTVChannelID", &C::m_iQBTVChannelID);
    Attributes::Declare<C>(l, "GameInstrument", &C::m_iGameInstrument);
    Attributes::Declare<C>(l, "MaxNumPlayers", &C::m_uMaxNumPlayers);
    Attributes::Declare<C>(l, "ServerTimeOffset", &C::m_iServerTimeOffset);
    Attributes::Array<C>(l, "FilterParams", &C::m_filterParams);
    Attributes::Array<C>(l, "SortParams", &C::m_sortParams);
    Attributes::Array<C>(l, "SortWeightParams", &C::m_sortWeightParams);
}

void DeclareTotemState(FieldList& l) {
    using C = CTotemStateMessage;
    Attributes::Declare<C>(l, "playerCount", &C::m_uPlayerCount);
    Attributes::Declare<C>(l, "playerLevel", &C::m_uPlayerLevel);
    // The text name and the member name differ. Whoever looks fields up by name depends on the
    // string, so the member can be renamed freely but the string can't.
    Attributes::Declare<C>(l, "loasatarCount", &C::m_uLosertarCount);
}

void DeclareMatchmakingFilter(FieldList& l) {
    using C = CMatchmakingFilterMessage;
    Attributes::Declare<C>(l, "SessionsFound", &C::m_uSessionsFound);
    Attributes::Declare<C>(l, "SessionsRemoved", &C::m_uSessionsRemoved);
    Attributes::Declare<C>(l, "SessionsDeprioritised", &C::m_uSessionsDeprioritised);
}

void DeclareMatchmakingSortValue(FieldList& l) {
    using C = CMatchmakingSortValueMessage;
    Attributes::Array<C>(l, "DesiredSortValues", &C::m_desiredSortValues);
    Attributes::Array<C>(l, "SessionSortValues", &C::m_sessionSortValues);
    Attributes::Declare<C>(l, "PlayerCount", &C::m_uPlayerCount);
    Attributes::Declare<C>(l, "Algorithm", &C::m_szAlgorithm);
}

// The button list is a PodArray, with no fixed size of four as in the matchmaking records. Its
// contents have no effect on IsMet, which returns false whatever was read.
void DeclareInputActivation(FieldList& l) {
    using C = CCorventFacadeTransitionRequirementInputActivation;
    Attributes::Array<C>(l, "Buttons", &C::m_buttons);
}

}  // namespace

ENGINE_REGISTER_TYPE(CTotemStateMessage, nullptr, 0, &MakeInstance<CTotemStateMessage>, &DeclareTotemState);
ENGINE_REGISTER_TYPE(CMatchmakingQueryMessage, nullptr, 0, &MakeInstance<CMatchmakingQueryMessage>,
                     &DeclareMatchmakingQuery);
ENGINE_REGISTER_TYPE(CMatchmakingFilterMessage, nullptr, 0, &MakeInstance<CMatchmakingFilterMessage>,
                     &DeclareMatchmakingFilter);
ENGINE_REGISTER_TYPE(CMatchmakingSortValueMessage, nullptr, 0, &MakeInstance<CMatchmakingSortValueMessage>,
                     &DeclareMatchmakingSortValue);
// Names the requirement type as its parent, where the four records above pass null.
ENGINE_REGISTER_TYPE(CCorventFacadeTransitionRequirementInputActivation, &IGamehaviour_Requirement::s_TypeInfo, 0,
                     &MakeInstance<CCorventFacadeTransitionRequirementInputActivation>, &DeclareInputActivation);
