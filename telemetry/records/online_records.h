#pragma once
// Online records whose fields hold collections of values: the matchmaking
// and rivals telemetry messages (the reward requests are the online
// layer's, which fills and sends them). Plain data with their fields
// declared in member order; every factory leaves a record at its defaults.
// The senders fill and post them.
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "core/type/object.h"
#include "game/component/gamehaviour.h"
#include "game/rules/score/stats_payloads.h"  // CRewardsProcessEventData_PremiumShowSkipUnlock
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/rivals/rivals_records.h"
#include "online/clients/reward_requests.h"

class CMatchmakingQueryMessage : public IObject {
    ENGINE_TYPE(CMatchmakingQueryMessage)
public:
    u32 m_uGameType = 0;
    i32 m_iGameMode = 0;
    i32 m_iSubGameMode = 0;
    i32 m_iQBTVChannelID = 0;
    i32 m_iGameInstrument = 0;
    u32 m_uMaxNumPlayers = 0;
    i32 m_iServerTimeOffset = 0;
    CFixedSizeArray<i32, 4> m_filterParams;
    CFixedSizeArray<f32, 4> m_sortParams;
    CFixedSizeArray<f32, 4> m_sortWeightParams;
};

// The state of the session's totem at a song's end.
class CTotemStateMessage : public IObject {
    ENGINE_TYPE(CTotemStateMessage)
public:
    u32 m_uPlayerCount = 0;
    u32 m_uPlayerLevel = 0;
    u32 m_uLosertarCount = 0;
};

// What filtering the sessions a search found did to them.
class CMatchmakingFilterMessage : public IObject {
    ENGINE_TYPE(CMatchmakingFilterMessage)
public:
    u32 m_uSessionsFound = 0;
    u32 m_uSessionsRemoved = 0;
    u32 m_uSessionsDeprioritised = 0;
};

class CMatchmakingSortValueMessage : public IObject {
    ENGINE_TYPE(CMatchmakingSortValueMessage)
public:
    CFixedSizeArray<f32, 4> m_desiredSortValues;
    CFixedSizeArray<f32, 4> m_sessionSortValues;
    u32 m_uPlayerCount = 0;
    CFixedString<32> m_szAlgorithm;
};

// A responder requirement read from data; it is never met.
class CCorventFacadeTransitionRequirementInputActivation : public IGamehaviour_Requirement {
    ENGINE_TYPE(CCorventFacadeTransitionRequirementInputActivation)
public:
    bool IsMet(f32) override { return false; }
    PodArray<u32> m_buttons;
};
