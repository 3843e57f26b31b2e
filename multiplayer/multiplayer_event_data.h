#pragma once
// The registered payloads of the multiplayer session: the abstract bases of
// its event data and options, the player record of the session's join and
// leave events, the session of its connected, disconnected and failed
// events, and the session's averaged sort values.
#include "core/containers/fixed_array.h"
#include "game/payload/option_payloads.h"
#include "multiplayer/session/session_player.h"

// A player who joined or left the session. The record is a copy of the
// session layer's, so that a listener served later still reads that player.
class CMultiplayerEventDataPlayer : public CMultiplayerEventData {
    ENGINE_TYPE(CMultiplayerEventDataPlayer)
public:
    const SSessionPlayer& GetPlayer() const { return m_tPlayer; }
    u64 GetPlayerID() const { return m_tPlayer.m_userId.m_uId; }
    SSessionPlayer m_tPlayer;
};

// The session, by its key, that connected, ended or failed.
class CMultiplayerEventDataSession : public CMultiplayerEventData {
    ENGINE_TYPE(CMultiplayerEventDataSession)
public:
    u32 m_uSessionKey = 0;
};

class CEventDataSortValueDetails : public COptionsEventData {
    ENGINE_TYPE(CEventDataSortValueDetails)
public:
    CFixedSizeArray<f32, 4> m_sortValues;
    u32 m_uPlayerCount = 0;
};
