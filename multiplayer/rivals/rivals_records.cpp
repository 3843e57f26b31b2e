/*
 * Ties the fields of five record classes to string keys and registers each class with a factory
 * and its declaring function, so that generic code can make and walk a record without knowing its
 * type. The two option records name COptionsEventData as their parent; the three telemetry records
 * have none. Post passes a finished telemetry record on to the reward requests.
 */
#include "multiplayer/rivals/rivals_records.h"

#include "online/clients/reward_requests.h"

namespace {
void DeclareRivalsPairing(FieldList& l) {
    using C = CRivalsPairingMessage;
    Attributes::Declare<C>(l, "roundID", &C::m_uRoundID);
    Attributes::Declare<C>(l, "playersFound", &C::m_uPlayersFound);
    Attributes::Declare<C>(l, "playersConsidered", &C::m_uPlayersConsidered);
    Attributes::Declare<C>(l, "rivalsMode", &C::m_szRivalsMode);
    Attributes::Array<C>(l, "players", &C::m_players);
}

void DeclareRivalsPairList(FieldList& l) {
    using C = CEventDataRivalsPairList;
    // The key is spelled with a space here but as "roundID" in the pairing message; each spelling
    // belongs to its own record's serialised form, so they are not interchangeable.
    Attributes::Declare<C>(l, "round id", &C::m_uRoundId);
    Attributes::Array<C>(l, "player ids", &C::m_playerIds);
}

void DeclareAbortedGameplay(FieldList& l) {
    using C = CEventRivalAbortedGameplay;
    Attributes::Declare<C>(l, "round id", &C::m_uRoundId);
}

void DeclareModuleLog(FieldList& l) {
    using C = CRivalsChangeModuleLogDebugMessage;
    Attributes::Declare<C>(l, "rivalsModuleLog", &C::m_szLog);
}

void DeclareChangeState(FieldList& l) {
    using C = CRivalsChangeStateMessage;
    Attributes::Declare<C>(l, "changingRivalsStateFrom", &C::m_szFrom);
    Attributes::Declare<C>(l, "changingRivalsStateTo", &C::m_szTo);
}
}  // namespace

ENGINE_REGISTER_TYPE(CRivalsPairingMessage, nullptr, 0, &MakeInstance<CRivalsPairingMessage>, &DeclareRivalsPairing);
ENGINE_REGISTER_TYPE(CEventDataRivalsPairList, &COptionsEventData::s_TypeInfo, 0,
                     &MakeInstance<CEventDataRivalsPairList>, &DeclareRivalsPairList);
ENGINE_REGISTER_TYPE(CEventRivalAbortedGameplay, &COptionsEventData::s_TypeInfo, 0,
                     &MakeInstance<CEventRivalAbortedGameplay>, &DeclareAbortedGameplay);
ENGINE_REGISTER_TYPE(CRivalsChangeModuleLogDebugMessage, nullptr, 0, &MakeInstance<CRivalsChangeModuleLogDebugMessage>,
                     &DeclareModuleLog);
ENGINE_REGISTER_TYPE(CRivalsChangeStateMessage, nullptr, 0, &MakeInstance<CRivalsChangeStateMessage>,
                     &DeclareChangeState);

bool RivalsTelemetry::Post(IObject* record) {
    // The record goes with the call: the caller must not use or free it afterwards, whatever the
    // answer.
    return RewardRequests::PostNamed(kProvider, record);
}
