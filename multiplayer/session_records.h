#pragma once
// The session layer's records of the players in a session, and the payload
// with which it tells that a peer joined, came back or left.
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/rules/player_entries.h"

struct SessionPlayerInfo {
    CCorventUserID m_tUserID;  // the null id in an empty record
    // The first optional value is the player's slot in the session.
    bool m_bHasSlot = false;
    u32 m_uSlot = 0;
    bool m_bHasSecondValue = false;
    u32 m_uSecondValue = 0;
    CFixedString<64> m_szName;
    bool operator==(const SessionPlayerInfo& o) const { return m_tUserID == o.m_tUserID; }
};

class CEventDataSessionPeerAction : public IObject {
    ENGINE_TYPE(CEventDataSessionPeerAction)
public:
    SessionPlayerInfo m_tPlayer;
};
