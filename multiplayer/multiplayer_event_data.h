#pragma once
// The registered payloads of the multiplayer session: the abstract bases of
// its event data and options, and the player record of the session's join
// and leave events.
#include "game/payload/option_payloads.h"

// A player who joined or left the session, by online id.
class CMultiplayerEventDataPlayer : public CMultiplayerEventData {
    ENGINE_TYPE(CMultiplayerEventDataPlayer)
public:
    u64 m_uPlayerID = 0;
};
